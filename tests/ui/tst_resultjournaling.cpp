/*
 * Clicks through a whole test in the real windows and checks what ends up in the journal on disk
 * and what the results window tells the testee. Tests prepare the journal's path first, then build
 * a JournaledRun, whose answer() clicks through the items until the results show. The outcome is
 * then read from two sides: the report text and warning box in the window, and the journal file,
 * opened a second time through Journal::open. keptRecord() links the two, as it is the key the
 * stored record is looked up by and is null when nothing was kept.
 */
#include "ModalAnswers.h"

#include "journal/Journal.h"
#include "journal/JournalSchema.h"
#include "logic/AnswerKey.h"
#include "logic/ItemList.h"
#include "logic/ResultReport.h"
#include "logic/TestRun.h"
#include "ui/DiagrammaUnit.h"
#include "ui/FIOUnit.h"
#include "ui/ResultJournaling.h"
#include "ui/TestUnit.h"
#include "vault/JournalKeys.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace {

// A whole test run, wired as the program wires it, with the journal at `journal` (or none).
struct JournaledRun {
    // The order of these members matters: results takes references to testee and run, questions
    // takes run, items and a pointer to results, and journaling takes four of them. Members are
    // built top to bottom and destroyed in reverse, so journaling goes before the objects it was
    // given.
    TTestRun run;
    const ItemList items = ItemList::builtIn();
    TfrmFIO testee{[] {}};
    TfrmDiagramma results{testee, run, [] {}};
    TfrmTest questions{run, items, &results, [] {}};
    ResultJournaling journaling;

    // A journal of std::nullopt runs without a journal. The group function and the pinned key can
    // be left out, which passes an empty function and no pin.
    JournaledRun(const QString& name, std::optional<QString> journal,
                 std::function<QString()> group = {}, std::optional<QByteArray> pinnedKey = {})
        : journaling(testee, run, questions, results, std::move(journal), std::move(group),
                     std::move(pinnedKey))
    {
        testee.findChild<QLineEdit*>(QStringLiteral("edtFIO"))->setText(name);
    }

    // Answers item k "Да" where `pattern[k - 1]` is 'y'; returns once the results are up.
    void answer(const QByteArray& pattern)
    {
        // The window has to be exposed before the simulated clicks are sent to its buttons.
        questions.show();
        QVERIFY(QTest::qWaitForWindowExposed(&questions));
        auto* yes = questions.findChild<QPushButton*>(QStringLiteral("BitBtn_3"));
        auto* no = questions.findChild<QPushButton*>(QStringLiteral("BitBtn_2"));
        for (const char answer : pattern) {
            // Waits just past the double-click interval so that two quick clicks on the same
            // button count as separate answers. With the interval of 1 set in init(), this is 2 ms
            // per item.
            QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 1);
            QTest::mouseClick(answer == 'y' ? yes : no, Qt::LeftButton);
        }
        QTRY_VERIFY(results.isVisible());
    }

    QStringList reportLines() const
    {
        return results.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))
            ->toPlainText()
            .split(u'\n');
    }
};

// Items count from 1 and every third one gets 'n', so the pattern starts "yynyyn". Mixed answers
// would expose a record that is shifted or inverted.
QByteArray alternating()
{
    QByteArray pattern;
    for (int item = 1; item <= AnswerKey::ItemCount; ++item)
        pattern += item % 3 == 0 ? 'n' : 'y';
    return pattern;
}

// Null while no such box exists below `over`. findChild also finds hidden children, so a box that
// was merely closed but not yet destroyed still counts as present.
QMessageBox* journalWarning(const QWidget& over)
{
    return over.findChild<QMessageBox*>(QStringLiteral("journalWarning"));
}

} // namespace

// Qt Test calls init() and cleanup() around every data row, so no journal is carried over from one
// row to the next. A slot ending in _data supplies the rows for the slot it is named after.
class ResultJournalingTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void recordIsWhatTheResultsShow_data();
    void recordIsWhatTheResultsShow();
    void savedReportIsNoted();
    void troubleIsToldOverTheResults_data();
    void troubleIsToldOverTheResults();
    void noJournalKeepsNothing();
    void pinnedKeyTakenAsTheTestFinishes_data();
    void pinnedKeyTakenAsTheTestFinishes();
    void groupAskedAsTheTestFinishes();

private:
    QString journalPath() const { return m_dir->filePath(QStringLiteral("journal.sqlite")); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void ResultJournalingTest::init()
{
    // The default interval would be waited out once per item in answer(); 1 ms keeps a full run
    // short.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(1);
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void ResultJournalingTest::cleanup()
{
    m_dir.reset();
}

void ResultJournalingTest::recordIsWhatTheResultsShow_data()
{
    QTest::addColumn<QByteArray>("pattern");
    QTest::newRow("all Да") << QByteArray(AnswerKey::ItemCount, 'y');
    QTest::newRow("all Нет") << QByteArray(AnswerKey::ItemCount, 'n');
    QTest::newRow("two Да, one Нет") << alternating();
}

void ResultJournalingTest::recordIsWhatTheResultsShow()
{
    QFETCH(QByteArray, pattern);
    // The leading space and the double space are deliberate input: the record must hold the name
    // exactly as typed, neither trimmed nor simplified.
    const QString name = QStringLiteral(" Жуков  Иван");
    JournaledRun test(name, journalPath());
    test.answer(pattern);
    QVERIFY(!journalWarning(test.results));
    QVERIFY(!test.journaling.keptRecord().isNull());

    Journal::Opened opened = Journal::open(journalPath());
    QVERIFY(opened.journal);
    QCOMPARE(opened.journal->count(), 1);
    const std::optional<JournalRecord> record = opened.journal->find(test.journaling.keptRecord());
    QVERIFY(record);
    QCOMPARE(record->name, name);
    // Indexes here start at 0 while items are numbered from 1, so answeredYes[0] belongs to the
    // first item clicked.
    for (int i = 0; i < AnswerKey::ItemCount; ++i) {
        QCOMPARE(record->answers.answeredYes[i], pattern[i] == 'y');
        QVERIFY(record->answers.responseMs[i] >= 1);
    }
    // The record says what the window says: the same five lines come out of it.
    TTestRun scores;
    // Only the three scores are copied into a fresh TTestRun, so the report built below draws on
    // the record alone and not on the run that produced it.
    scores.ExtraversionScore = record->extraversion;
    scores.NeuroticismScore = record->neuroticism;
    scores.LieScore = record->lie;
    QStringList fromRecord = ResultReport::build(record->name, record->finishedAt.date(), scores);
    QCOMPARE(record->dateLine, fromRecord[1]);
    QCOMPARE(fromRecord, test.reportLines());
    QCOMPARE(record->finishedAt.date(), QDate::currentDate());
    QCOMPARE(record->programVersion, QCoreApplication::applicationVersion());
}

void ResultJournalingTest::savedReportIsNoted()
{
    JournaledRun test(QStringLiteral("Жуков Иван"), journalPath());
    test.answer(alternating());
    const QString report = m_dir->filePath(QStringLiteral("Жуков Иван.txt"));
    ModalAnswers modals;
    // The answer is queued before the action is triggered, so it is ready when the file dialog
    // opens.
    modals.thenChooseFile(report);
    test.results.findChild<QAction*>(QStringLiteral("acFileSave"))->trigger();
    QTRY_VERIFY(test.results.isSaved());
    QVERIFY(modals.unexpected().isEmpty());
    Journal::Opened opened = Journal::open(journalPath());
    QCOMPARE(opened.journal->find(test.journaling.keptRecord())->reportPath, report);
}

void ResultJournalingTest::troubleIsToldOverTheResults_data()
{
    // `trouble` picks the obstacle put at the journal's path, `kept` tells whether the result must
    // still be recorded, and `says` is a fragment the warning must contain.
    QTest::addColumn<QString>("trouble");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QString>("says");
    // The one row where the result is still recorded: the warning reports that something was
    // moved, not that the result was lost.
    QTest::newRow("a text file in the journal's place") << "not a database" << true << "перенесён";
    QTest::newRow("a newer version's journal") << "newer" << false << "более новой версией";
    QTest::newRow("a folder in the journal's place") << "folder" << false << "не записан в журнал";
}

void ResultJournalingTest::troubleIsToldOverTheResults()
{
    QFETCH(QString, trouble);
    QFETCH(bool, kept);
    QFETCH(QString, says);
    if (trouble == u"not a database") {
        QFile file(journalPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Жуков;15;24;3\r\n");
    } else if (trouble == u"newer") {
        Journal::Opened opened = Journal::open(journalPath());
        // Marks a valid journal with a schema version one above the current one: were that 3, the
        // file would say 4. `opened` ends with this block, before the run below opens the same
        // path.
        QSqlQuery(opened.journal->database())
            .exec(QStringLiteral("PRAGMA user_version=%1").arg(JournalSchema::currentVersion() + 1));
    } else {
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("journal.sqlite")));
    }

    JournaledRun test(QStringLiteral("Жуков Иван"), journalPath());
    test.answer(alternating());
    QTRY_VERIFY(journalWarning(test.results));
    QMessageBox* warning = journalWarning(test.results);
    QVERIFY2(warning->text().contains(says), qPrintable(warning->text()));
    QCOMPARE(warning->icon(), QMessageBox::Warning);
    // A null key must go with exactly those rows where nothing was kept.
    QCOMPARE(test.journaling.keptRecord().isNull(), !kept);
    // The result is all there, whatever the journal did.
    QCOMPARE(test.reportLines().size(), 5);
    QCOMPARE(test.reportLines().first(), QStringLiteral("Жуков Иван"));
    warning->button(QMessageBox::Ok)->click();
    // Waits until the box is really gone from the window's children, not just hidden.
    QTRY_VERIFY(!journalWarning(test.results));
}

void ResultJournalingTest::pinnedKeyTakenAsTheTestFinishes_data()
{
    QTest::addColumn<QByteArray>("pin");
    QTest::addColumn<QStringList>("says");
    // The pin is 32 bytes of 'a', while the test protects the journal with a key of 32 bytes of
    // 'b', so the two cannot match.
    QTest::newRow("a journal of another key")
        << QByteArray(32, 'a')
        << QStringList{"Ключи журнала на этом компьютере подменены", "сохранён рядом с журналом"};
    QTest::newRow("a pin that is no key")
        << QByteArray() << QStringList{"закреплённым ключом", "Сохраните результат как текст"};
}

// The pin the program read goes with the result to the journal: under it, a journal of another
// key gets nothing, and the warning over the results says why; the result is all there.
void ResultJournalingTest::pinnedKeyTakenAsTheTestFinishes()
{
    QFETCH(QByteArray, pin);
    QFETCH(QStringList, says);
    {
        // The inner scope lets go of this journal before the run opens the same file.
        Journal::Opened opened = Journal::open(journalPath());
        QVERIFY(opened.journal->protect(*JournalKeys::publicOnly(QByteArray(32, 'b'), 1)).ok());
    }
    JournaledRun test(QStringLiteral("Жуков Иван"), journalPath(), {}, pin);
    test.answer(alternating());
    QTRY_VERIFY(journalWarning(test.results));
    QMessageBox* warning = journalWarning(test.results);
    for (const QString& said : says)
        QVERIFY2(warning->text().contains(said), qPrintable(warning->text()));
    QVERIFY(test.journaling.keptRecord().isNull());
    QCOMPARE(test.reportLines().size(), 5);
    QCOMPARE(test.reportLines().first(), QStringLiteral("Жуков Иван"));
    // Reopens the file to make sure that the refused result left no record behind, besides the
    // null key checked above.
    QCOMPARE(Journal::open(journalPath()).journal->count(), 0);
    warning->button(QMessageBox::Ok)->click();
}

void ResultJournalingTest::noJournalKeepsNothing()
{
    JournaledRun test(QStringLiteral("Жуков Иван"), std::nullopt);
    test.answer(alternating());
    QCOMPARE(test.reportLines().size(), 5);
    // A warning that must not appear cannot be polled for, so a late one gets 50 ms to show up
    // before the check.
    QTest::qWait(50);
    QVERIFY(!journalWarning(test.results));
    QVERIFY(test.journaling.keptRecord().isNull());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void ResultJournalingTest::groupAskedAsTheTestFinishes()
{
    QString current = QStringLiteral("7А");
    int asked = 0;
    // Captures by reference, so the function returns whatever `current` holds when it is called,
    // not its value at construction. Both locals are declared before `test` and therefore outlive
    // it.
    JournaledRun test(QStringLiteral("Жуков Иван"), journalPath(), [&] {
        ++asked;
        return current;
    });
    // Changed in the journal window while the testee answers: the result takes the new one.
    current = QStringLiteral("7Б");
    test.answer(alternating());
    QTRY_VERIFY(!test.journaling.keptRecord().isNull());
    // One call, together with the group found in the record, pins down the moment of asking: a
    // call made during construction would have stored "7А".
    QCOMPARE(asked, 1);
    Journal::Opened opened = Journal::open(journalPath());
    QCOMPARE(opened.journal->find(test.journaling.keptRecord())->group, QStringLiteral("7Б"));
}

// Supplies main() with the application object that widgets need. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(ResultJournalingTest)
#include "tst_resultjournaling.moc"
