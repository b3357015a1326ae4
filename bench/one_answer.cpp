// What one press of an answer button costs the question window: the answer recorded, the
// progress caption and the next item set. The button repaints itself at once on press and on
// release, and each such repaint also draws what the window has pending, so in a run of presses
// every press pays for drawing one caption and one item. The second row adds a repaint of the
// whole window, the most a press can cost.
// The windows are put together as main.cpp does; the test never reaches its end, so the
// results window never opens.
#include "logic/AnswerKey.h"
#include "logic/ItemList.h"
#include "logic/TestRun.h"
#include "ui/DiagrammaUnit.h"
#include "ui/FIOUnit.h"
#include "ui/TestUnit.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyleHints>
#include <QTest>

#include <memory>

class OneAnswerBench : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void press_data();
    void press();
    void cleanupTestCase();

private:
    void clickNo(bool repaint);

    TTestRun m_run;
    ItemList m_items = ItemList::builtIn();
    std::unique_ptr<TfrmFIO> m_testee;
    std::unique_ptr<TfrmDiagramma> m_results;
    std::unique_ptr<TfrmTest> m_questions;
    QPushButton* m_no = nullptr;
};

void OneAnswerBench::initTestCase()
{
    // Every press is taken at once, however close to the previous one.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);

    const auto ignoreExit = [] {};
    m_testee = std::make_unique<TfrmFIO>(ignoreExit);
    m_results = std::make_unique<TfrmDiagramma>(*m_testee, m_run, ignoreExit);
    m_questions = std::make_unique<TfrmTest>(m_run, m_items, m_results.get(), ignoreExit);
    m_questions->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_questions.get()));

    m_no = m_questions->findChild<QPushButton*>(QStringLiteral("BitBtn_2"));
    QVERIFY(m_no);
}

void OneAnswerBench::press_data()
{
    QTest::addColumn<bool>("repaint");
    QTest::newRow("handling") << false;
    QTest::newRow("handling and repaint") << true;
}

void OneAnswerBench::clickNo(bool repaint)
{
    // Item 57 would finish the test and open the results window: go round the items again.
    if (m_run.QuestionNo >= AnswerKey::ItemCount)
        m_run.QuestionNo = 1;
    QTest::mouseClick(m_no, Qt::LeftButton);
    if (repaint)
        m_questions->repaint();
}

void OneAnswerBench::press()
{
    QFETCH(bool, repaint);
    QBENCHMARK {
        clickNo(repaint);
    }
    // The last press was taken, not ignored, and the window shows where the test now stands.
    const auto* caption = m_questions->findChild<QGroupBox*>(QStringLiteral("grboxVopros"));
    const auto* item = m_questions->findChild<QLabel*>(QStringLiteral("lblVopros"));
    QVERIFY(caption && item);
    QVERIFY(m_run.QuestionNo > 1);
    QCOMPARE(caption->title(), m_run.progressCaption());
    QCOMPARE(item->text(), m_items.item(m_run.QuestionNo));
    QVERIFY(m_questions->isVisible());
    QVERIFY(!m_results->isVisible());
}

void OneAnswerBench::cleanupTestCase()
{
    m_questions.reset();
    m_results.reset();
    m_testee.reset();
}

QTEST_MAIN(OneAnswerBench)
#include "one_answer.moc"
