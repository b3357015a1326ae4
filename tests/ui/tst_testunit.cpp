/*
 * Drives the questionnaire's windows as a testee would, by mouse and keyboard, and checks the item
 * shown, the running scores, the final report and the closing question. Each test gets a fresh set
 * of windows around one shared run: an answer pressed in the question window changes that run, and
 * the last answer brings up the results, whose text is then read back. Presses are gated by the
 * application-wide double-click interval, so a test must wait past it for a press to count, or
 * lengthen it to see presses ignored.
 */
#include "ModalAnswers.h"

#include "logic/AnswerKey.h"
#include "logic/ItemList.h"
#include "logic/ResultReport.h"
#include "logic/TestRun.h"
#include "ui/DiagrammaUnit.h"
#include "ui/FIOUnit.h"
#include "ui/TestUnit.h"

#include <QApplication>
#include <QDate>
#include <QKeyEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleHints>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <memory>

namespace {

// Short, so that a whole run is answered quickly; every press waits past it.
constexpr int shortInterval = 1;
// Long enough that no test gets past it.
constexpr int longInterval = 10000;

// Ways to answer the whole run. Keyed gives the scoring answer to each keyed item and AgainstKey
// the opposite, so together they reach both ends of every scale.
enum class Pattern { AllYes, AllNo, Keyed, AgainstKey };

// Takes the first set that lists the item. An item in no set gives false, so Keyed answers it Нет
// and AgainstKey answers it Да.
bool keyedYes(int item)
{
    for (const KeyedItems& set : AnswerKey::sets()) {
        if (std::ranges::find(set.items, item) != set.items.end())
            return set.keyedAnswer == AnswerKey::Yes;
    }
    return false;
}

bool answersYes(Pattern pattern, int item)
{
    switch (pattern) {
    case Pattern::AllYes:
        return true;
    case Pattern::AllNo:
        return false;
    case Pattern::Keyed:
        return keyedYes(item);
    case Pattern::AgainstKey:
        return !keyedYes(item);
    }
    // Reached only by a value outside the enumerators; the switch has no default.
    return false;
}

// The three windows of a test run, wired as the program wires them, each counting the times
// it ended the program.
struct Questionnaire {
    // Members are initialised in the order they are declared: the results window needs the testee
    // window and the run, and the question window needs the run, the items and the results window.
    // Keep each above whatever takes it.
    TTestRun run;
    const ItemList items = ItemList::builtIn();
    int testeeTerminations = 0;
    int questionsTerminations = 0;
    int resultsTerminations = 0;
    // The callbacks capture this, so a Questionnaire has to stay at the address where it was
    // built. The fixture holds it through a pointer and never copies or moves it.
    TfrmFIO testee{[this] { ++testeeTerminations; }};
    TfrmDiagramma results{testee, run, [this] { ++resultsTerminations; }};
    TfrmTest questions{run, items, &results, [this] { ++questionsTerminations; }};

    // Found by object name, which ties the tests to those names. findChild gives null when nothing
    // matches, and init() checks these four pointers before a test uses them.
    QGroupBox* progress = questions.findChild<QGroupBox*>(QStringLiteral("grboxVopros"));
    QLabel* item = questions.findChild<QLabel*>(QStringLiteral("lblVopros"));
    QPushButton* yes = questions.findChild<QPushButton*>(QStringLiteral("BitBtn_3"));
    QPushButton* no = questions.findChild<QPushButton*>(QStringLiteral("BitBtn_2"));

    // The testee window is never shown here: the name goes straight into its field, and
    // answerPatterns() expects it back as the first line of the report.
    explicit Questionnaire(const QString& name)
    {
        testee.findChild<QLineEdit*>(QStringLiteral("edtFIO"))->setText(name);
    }

    // Splitting keeps empty parts, so a blank or trailing line in the memo would count towards the
    // five lines answerPatterns() expects.
    QStringList reportLines() const
    {
        return results.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))
            ->toPlainText()
            .split(u'\n');
    }
};

// Presses an answer once the press can no longer be taken for part of a double click.
void answer(QPushButton* button)
{
    // Reads the interval in force now, not a constant. With shortInterval this waits 2 ms an
    // answer; after a switch to longInterval it would wait over ten seconds.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 1);
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

// Lets a Pattern be a column of test data. The macro specialises a Qt template, so it stands at
// global scope, after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Pattern)

class TestUnitTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init() before and cleanup() after each data row, so no row sees the answers of
    // another.
    void init();
    void cleanup();

    void shownFirst();
    void wholeRunByClicks();
    void answerPatterns_data();
    void answerPatterns();
    void keyboardAnswers_data();
    void keyboardAnswers();
    void pressTooSoonIsIgnored_data();
    void pressTooSoonIsIgnored();
    void doubleClickAnswersOnce();
    void heldKeyAnswersOnce();
    void closeConfirmation_data();
    void closeConfirmation();

private:
    std::unique_ptr<Questionnaire> m_q;
};

void TestUnitTest::init()
{
    // The setting belongs to the application and outlives a test, so it is put back here after
    // tests that lengthen it.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(shortInterval);
    m_q = std::make_unique<Questionnaire>(QStringLiteral("Иванов Иван"));
    // A failure here makes Qt Test skip the test function, so the tests can use the pointers
    // unchecked.
    QVERIFY(m_q->progress && m_q->item && m_q->yes && m_q->no);
    QCOMPARE(m_q->yes->text(), QStringLiteral("Да"));
    QCOMPARE(m_q->no->text(), QStringLiteral("Нет"));
}

void TestUnitTest::cleanup()
{
    m_q.reset();
}

void TestUnitTest::shownFirst()
{
    m_q->questions.show();
    // Waits for an active window, not just an exposed one, because focusWidget() is only
    // meaningful once the window has the keyboard focus.
    QVERIFY(QTest::qWaitForWindowActive(&m_q->questions));
    QCOMPARE(m_q->questions.windowTitle(), QStringLiteral("методика Айзенка-EPI"));
    QCOMPARE(m_q->progress->title(), QStringLiteral("1/57"));
    QCOMPARE(m_q->item->text(), m_q->items.item(1));
    QTRY_COMPARE(QApplication::focusWidget(), m_q->yes);
    QVERIFY(!m_q->results.isVisible());
}

void TestUnitTest::wholeRunByClicks()
{
    m_q->questions.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_q->questions));
    // Checks the item before answering it, so a skipped or repeated item fails at its own number.
    // Odd items get Да and even ones Нет, which sends presses through both buttons.
    for (int k = 1; k <= AnswerKey::ItemCount; ++k) {
        QCOMPARE(m_q->progress->title(), QStringLiteral("%1/57").arg(k));
        QCOMPARE(m_q->item->text(), m_q->items.item(k));
        QVERIFY(m_q->questions.isVisible());
        QVERIFY(!m_q->results.isVisible());
        answer(k % 2 ? m_q->yes : m_q->no);
    }
    QVERIFY(!m_q->questions.isVisible());
    QVERIFY(m_q->results.isVisible());
    // The last item's caption stays; the window never shows one past the end.
    QCOMPARE(m_q->progress->title(), QStringLiteral("57/57"));
    // QuestionNo is the item to be answered next: after k answers it is k + 1, so it ends at 58
    // while the caption stays at 57.
    QCOMPARE(m_q->run.QuestionNo, AnswerKey::ItemCount + 1);
    QCOMPARE(m_q->questionsTerminations + m_q->resultsTerminations, 0);
}

void TestUnitTest::answerPatterns_data()
{
    QTest::addColumn<Pattern>("pattern");
    QTest::addColumn<QString>("extraversion");
    QTest::addColumn<QString>("neuroticism");
    QTest::addColumn<QString>("sincerity");

    // The rows check each other: a keyed item scores under just one of the two uniform patterns,
    // so their scores add up to the fully keyed ones: 15 + 9 = 24, 24 + 0 = 24 and 3 + 6 = 9.
    QTest::newRow("all Да") << Pattern::AllYes
                            << QStringLiteral("Экстраверсия: 15 (Потенциальный экстраверт)")
                            << QStringLiteral("Нейротизм: 24 (Сверх дискордант)")
                            << QStringLiteral("Искренность: 3 (Откровенный)");
    QTest::newRow("all Нет") << Pattern::AllNo
                             << QStringLiteral("Экстраверсия: 9 (Потенциальный интроверт)")
                             << QStringLiteral("Нейротизм: 0 (Сверх конкордант)")
                             << QStringLiteral("Искренность: 6 (Ситуативный)");
    QTest::newRow("every keyed answer") << Pattern::Keyed
                                        << QStringLiteral("Экстраверсия: 24 (Сверх экстраверт)")
                                        << QStringLiteral("Нейротизм: 24 (Сверх дискордант)")
                                        << QStringLiteral("Искренность: 9 (Лживый)");
    QTest::newRow("no keyed answer") << Pattern::AgainstKey
                                     << QStringLiteral("Экстраверсия: 0 (Сверх интроверт)")
                                     << QStringLiteral("Нейротизм: 0 (Сверх конкордант)")
                                     << QStringLiteral("Искренность: 0 (Откровенный)");
}

void TestUnitTest::answerPatterns()
{
    QFETCH(Pattern, pattern);
    QFETCH(QString, extraversion);
    QFETCH(QString, neuroticism);
    QFETCH(QString, sincerity);

    // Taken before the run so that one passing midnight still succeeds: the report may carry the
    // date of its start or of its end.
    const QDate started = QDate::currentDate();
    m_q->questions.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_q->questions));
    for (int k = 1; k <= AnswerKey::ItemCount; ++k)
        answer(answersYes(pattern, k) ? m_q->yes : m_q->no);

    QVERIFY(m_q->results.isVisible());
    const QStringList lines = m_q->reportLines();
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[0], QStringLiteral("Иванов Иван"));
    QVERIFY2(lines[1] == ResultReport::dateLine(started) ||
                 lines[1] == ResultReport::dateLine(QDate::currentDate()),
             qPrintable(lines[1]));
    QCOMPARE(lines[2], extraversion);
    QCOMPARE(lines[3], neuroticism);
    QCOMPARE(lines[4], sincerity);
}

void TestUnitTest::keyboardAnswers_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<int>("extraversion");

    // Item 1 scores extraversion when answered Да.
    QTest::newRow("Space on Да") << "BitBtn_3" << Qt::Key_Space << 1;
    QTest::newRow("Enter on Да") << "BitBtn_3" << Qt::Key_Return << 1;
    QTest::newRow("keypad Enter on Нет") << "BitBtn_2" << Qt::Key_Enter << 0;
}

void TestUnitTest::keyboardAnswers()
{
    QFETCH(QString, button);
    QFETCH(Qt::Key, key);
    QFETCH(int, extraversion);

    m_q->questions.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_q->questions));
    // Gets past the guard that starts when an item appears; without the wait the key press could
    // be ignored as too early.
    QTest::qWait(shortInterval + 1);
    // The key goes directly to the named button, whichever one has the focus, so Нет needs no
    // tabbing.
    QTest::keyClick(m_q->questions.findChild<QPushButton*>(button), key);
    QCOMPARE(m_q->progress->title(), QStringLiteral("2/57"));
    QCOMPARE(m_q->item->text(), m_q->items.item(2));
    QCOMPARE(m_q->run.ExtraversionScore, extraversion);
}

void TestUnitTest::pressTooSoonIsIgnored_data()
{
    QTest::addColumn<int>("answeredFirst");

    QTest::newRow("right after the window opened") << 0;
    QTest::newRow("right after an answer") << 1;
    // Leaves the last item on show, where one accepted press would end the run and bring up the
    // results.
    QTest::newRow("right after the 56th answer") << 56;
}

void TestUnitTest::pressTooSoonIsIgnored()
{
    QFETCH(int, answeredFirst);

    m_q->questions.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_q->questions));
    for (int k = 1; k <= answeredFirst; ++k)
        answer(m_q->yes);
    // A copy, since the run itself goes on changing with the windows.
    const TTestRun before = m_q->run;

    // Lengthened only after the answers, as answer() waits out the current interval. The item is
    // already on show by now, so the guard has to go by the interval at the time of the press.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(longInterval);
    QTest::mouseClick(m_q->yes, Qt::LeftButton);
    QTest::mouseClick(m_q->no, Qt::LeftButton);

    // After 56 answers item 57 is on show, and it must still be there after both presses.
    const int shown = answeredFirst + 1;
    QCOMPARE(m_q->progress->title(), QStringLiteral("%1/57").arg(shown));
    QCOMPARE(m_q->item->text(), m_q->items.item(shown));
    QCOMPARE(m_q->run.QuestionNo, before.QuestionNo);
    QCOMPARE(m_q->run.ExtraversionScore, before.ExtraversionScore);
    QCOMPARE(m_q->run.NeuroticismScore, before.NeuroticismScore);
    QCOMPARE(m_q->run.LieScore, before.LieScore);
    QVERIFY(m_q->questions.isVisible());
    QVERIFY(!m_q->results.isVisible());
}

// The guard runs from the item's change, not from the window's opening: a double click long
// after the window opened still answers only the item it was aimed at.
void TestUnitTest::doubleClickAnswersOnce()
{
    // Long enough for both presses of the double click to fall within it. The 1100 ms wait below
    // outlasts the guard on item 1, so the first press counts and the second meets the new guard
    // on item 2.
    constexpr int interval = 1000;
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(interval);
    m_q->questions.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_q->questions));
    QTest::qWait(interval + 100);

    // Through the window, as the window system delivers a double click: press, release,
    // press, release.
    const QPoint onYes = m_q->yes->mapTo(&m_q->questions, m_q->yes->rect().center());
    QTest::mouseDClick(m_q->questions.windowHandle(), Qt::LeftButton, Qt::NoModifier, onYes);
    QCOMPARE(m_q->progress->title(), QStringLiteral("2/57"));
    QCOMPARE(m_q->run.QuestionNo, 2);
    QCOMPARE(m_q->run.ExtraversionScore, 1); // item 1 answered Да
    QCOMPARE(m_q->run.NeuroticismScore, 0);  // item 2 not answered
}

// A held key repeats long after the double-click interval: the repeats answer nothing.
void TestUnitTest::heldKeyAnswersOnce()
{
    m_q->questions.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_q->questions));
    QTest::qWait(shortInterval + 1);
    QTest::keyClick(m_q->yes, Qt::Key_Return);
    QCOMPARE(m_q->run.QuestionNo, 2);
    for (int repeat = 0; repeat < 3; ++repeat) {
        QTest::qWait(shortInterval + 1);
        // The last argument marks the event as an auto-repeat. Each one comes after the interval
        // has passed, so that mark is all that tells it from a fresh press.
        QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(m_q->yes, &repeated);
    }
    QCOMPARE(m_q->run.QuestionNo, 2);
    QCOMPARE(m_q->progress->title(), QStringLiteral("2/57"));
}

void TestUnitTest::closeConfirmation_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("reply");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("requests"); // made one after another, before the answer

    QTest::newRow("No keeps the test") << QMessageBox::No << false << 1;
    QTest::newRow("Yes ends the program") << QMessageBox::Yes << true << 1;
    // A second request while the question is pending must not open another: one reply has to
    // settle both, and a Yes ends the program once, not twice.
    QTest::newRow("asked twice, one question, No") << QMessageBox::No << false << 2;
    QTest::newRow("asked twice, one question, Yes") << QMessageBox::Yes << true << 2;
}

void TestUnitTest::closeConfirmation()
{
    QFETCH(QMessageBox::StandardButton, reply);
    QFETCH(bool, closed);
    QFETCH(int, requests);

    m_q->questions.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_q->questions));
    answer(m_q->yes);
    answer(m_q->yes);
    const TTestRun before = m_q->run;

    ModalAnswers modals;
    // Set up before the first close(), so that the reply is ready when the question opens.
    modals.thenPress(reply);
    // The question is opened without waiting for it: the request itself is refused, and a Yes
    // closes the window afterwards.
    for (int i = 0; i < requests; ++i)
        QVERIFY(!m_q->questions.close());
    QVERIFY(m_q->questions.isVisible());

    // Keeps the event loop running, which lets the question open, take its reply and close the
    // window.
    QTRY_VERIFY(modals.settled());
    QCOMPARE(modals.unexpected(), QStringList());
    QCOMPARE(modals.seen().size(), 1);
    QCOMPARE(modals.seen()[0].title, QStringLiteral("Внимание!"));
    QCOMPARE(modals.seen()[0].text, QStringLiteral("Закрыть тест?"));
    QCOMPARE(modals.seen()[0].icon, QMessageBox::Warning);
    QCOMPARE(m_q->questionsTerminations, closed ? 1 : 0);
    QCOMPARE(m_q->questions.isVisible(), !closed);
    QVERIFY(!m_q->results.isVisible());

    // Holds for Yes as well as No: two answers were given, so item 3 stays current, and closing
    // changes neither the item nor the scores.
    QCOMPARE(m_q->progress->title(), QStringLiteral("3/57"));
    QCOMPARE(m_q->item->text(), m_q->items.item(3));
    QCOMPARE(m_q->run.QuestionNo, before.QuestionNo);
    QCOMPARE(m_q->run.ExtraversionScore, before.ExtraversionScore);
    QCOMPARE(m_q->run.NeuroticismScore, before.NeuroticismScore);
    QCOMPARE(m_q->run.LieScore, before.LieScore);
}

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestUnitTest)
#include "tst_testunit.moc"
