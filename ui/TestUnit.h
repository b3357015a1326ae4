#pragma once

#include "logic/AnswerSheet.h"
#include "ui/ApplicationExit.h"

#include <QElapsedTimer>
#include <QWidget>

class ItemList;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class TfrmDiagramma;
struct TTestRun;

// The question window: the items one at a time, answered "Да" or "Нет".
class TfrmTest : public QWidget {
    Q_OBJECT
public:
    TfrmTest(TTestRun& run, const ItemList& items, TfrmDiagramma* results,
             TerminateApplication terminate);

signals:
    // The 57th answer is in: emitted after this window hides and before the results show.
    void testFinished(const AnswerSheet& answers);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void showCurrentItem();
    bool pressCameTooSoon() const;

    void BitBtn_3Click(const QPushButton* pressed);

    TTestRun& m_run;
    const ItemList& m_items;
    TfrmDiagramma* m_results;
    TerminateApplication m_terminate;
    QElapsedTimer m_itemShown;
    AnswerSheet m_answers;
    bool m_closeConfirmed = false; // the testee answered Yes to closing the test

    QGroupBox* grboxVopros;
    QLabel* lblVopros;
    QGroupBox* GroupBox1;
    QPushButton* BitBtn_3;
    QPushButton* BitBtn_2;
    QFrame* Bevel1;
};
