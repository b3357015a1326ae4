#pragma once

#include "ui/ApplicationExit.h"

#include <QWidget>

class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QToolButton;

// The testee window: the testee's name and the instruction. The program's main window.
class TfrmFIO : public QWidget {
    Q_OBJECT
public:
    explicit TfrmFIO(TerminateApplication terminate);

    // The name exactly as typed; the results take it from here.
    QString testeeName() const;

    // Another start of the program asked this copy to come forward.
    void comeForward();

signals:
    void testStarted();
    void aboutRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void createInstruction();
    void setTabOrder();
    void connectHandlers();

    void FormCreate();
    bool edtFIOKeyPress(QChar key);
    // Whether a key press without text came from a key that types a character.
    static bool bringsUnreadableCharacter(const QKeyEvent& key);
    void edtFIOKeyDown(const QKeyEvent* event);
    void edtFIOChange();
    void btnNextClick();
    void btnExitClick();
    void spdbtnAboutClick();
    void refuseCharacter();

    TerminateApplication m_terminate;

    QStatusBar* StatusBar1;
    QPushButton* btnNext;
    QGroupBox* GroupBox1;
    QLabel* Image1;
    QLabel* Label2;
    QLabel* edtFIOLabel;
    QLineEdit* edtFIO;
    QGroupBox* GroupBox2;
    QPlainTextEdit* Memo1;
    QToolButton* spdbtnAbout;
    QPushButton* btnExit;
};
