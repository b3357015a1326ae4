#pragma once

#include <QDialog>

class QFrame;
class QKeyEvent;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// About the project: a picture and the credits. Opened modally from the testee window.
class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void loadContent();

    void btnOKClick();
    bool FormKeyDown(const QKeyEvent* event);

    QLabel* Image1;
    QFrame* Bevel2;
    QPushButton* btnOK;
    QPlainTextEdit* Memo1;
};
