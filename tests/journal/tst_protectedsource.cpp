/*
 * Runs a LocalJournalSource over a journal protected by a password and checks what it lists,
 * finds, changes, exports and marks. Before each test a fresh file of 600 results is built: 500
 * written in the clear and then protected, and 100 kept afterwards through ResultKeeper. The tests
 * open that file with the keys protection returned, ask for a list of keys, wait for the signal
 * that carries the whole of it, and turn keys into rows or full records. Several tests also reach
 * the same file through a second journal or keeper, and inner scopes decide when each one closes.
 * The last test repeats its checks on a journal kept in the clear.
 */
#include "JournalFixtures.h"
#include "TestKeys.h"

#include "journal/Journal.h"
#include "journal/JournalProtection.h"
#include "journal/LocalJournalSource.h"
#include "journal/ResultKeeper.h"
#include "journal/SealedContent.h"
#include "vault/OpenedKeys.h"
#include "vault/PasswordKey.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

#include <functional>

namespace {

// Result i has i in its name and gets 60 * i seconds added to its finishing time, so a higher
// number is a newer result. numbered(100, 500) gives 500 to 599 and so carries on from
// numbered(500) with no number repeated.
QList<JournalRecord> numbered(int count, int from = 0)
{
    QList<JournalRecord> records;
    for (int i = from; i < from + count; ++i) {
        records << sampleRecord(i, QStringLiteral("Ученица Номер %1").arg(i));
        records.last().finishedAt = records.last().finishedAt.addSecs(60 * i);
    }
    return records;
}

// The whole list the source answers `query` with, and how many answers came ahead of it.
QList<qint64> keysOf(JournalSource& source, const JournalQuery& query, int* ahead = nullptr,
                     quint64 ticket = 1)
{
    // The spy must exist before the request, or an answer emitted inside requestKeys() would be
    // missed.
    QSignalSpy read(&source, &JournalSource::keysRead);
    // The wait below does not look at the ticket, so tests that ask the same source again pass a
    // new number themselves.
    source.requestKeys(query, ticket);
    // The third argument is true on the answer that holds the whole list; earlier answers hold
    // only its beginning. After 20 seconds without it the result is an empty list and `ahead` is
    // left as it was, so a caller's size check fails instead of the test hanging.
    if (!QTest::qWaitFor([&read] { return !read.isEmpty() && read.constLast().at(2).toBool(); },
                         20000))
        return {};
    if (ahead)
        *ahead = int(read.size()) - 1;
    return read.constLast().at(1).value<QList<qint64>>();
}

// Results at each edge of the marks' rules: runs of one answer either side of 15, of "Да" and of
// "Нет", at the start and the end; "Да" counts either side of 52 and 5; no times recorded.
QList<JournalRecord> atTheRulesEdges()
{
    QList<JournalRecord> records;
    // Each sheet gets its own finishing second from the number of records so far. A lie score of 3
    // stays below the sincerity threshold of 8 and 2500 ms stays above the fast limit of 1100 that
    // the marks test sets, so these sheets differ only in their pattern of answers.
    const auto add = [&records](const std::function<bool(int)>& yes, bool timed = true) {
        JournalRecord record = sampleRecord(int(records.size()), QStringLiteral("На краю правил"));
        record.finishedAt = record.finishedAt.addDays(1).addSecs(int(records.size()));
        record.lie = 3;
        for (int i = 0; i < AnswerKey::ItemCount; ++i) {
            record.answers.answeredYes[i] = yes(i);
            record.answers.responseMs[i] = timed ? 2500 : 0;
        }
        records << record;
    };
    // Outside the run the answers alternate, and a neighbour that happens to agree lengthens it by
    // one. In the first pattern, run 14 covers items 20 to 33, but item 34 is even and also "Да",
    // so 15 stand in a row; run 15 ends at 34 and item 35 breaks it, again 15. In the second, run
    // 14 stays 14 because item 14 is "Да", while run 15 becomes 16. Changing a start or the parity
    // changes these lengths.
    for (const int run : {14, 15, 16}) {
        add([run](int i) { return i >= 20 && i < 20 + run ? true : i % 2 == 0; });
        add([run](int i) { return i < run ? false : i % 2 == 0; });
        add([run](int i) { return i >= 57 - run ? false : i % 2 == 1; });
    }
    // 7 and 57 share no factor, so i * 7 % 57 takes each value from 0 to 56 once and exactly
    // `count` answers are "Да". For 4 they are items 0, 33, 41 and 49, which leaves 32 "Нет" in a
    // row from 1 to 32. Counts of 5 or fewer, and of 52 or more, all bring a run of at least 16
    // this way, so an extreme count here comes together with a long run.
    for (const int count : {4, 5, 6, 51, 52, 53})
        add([count](int i) { return (i * 7) % 57 < count; });
    add([](int i) { return i % 2 == 0; }, false);
    return records;
}

// Keeps the order of the rows, so a comparison with a list of names also checks sorting.
QStringList namesOf(const QList<JournalRow>& rows)
{
    QStringList names;
    for (const JournalRow& row : rows)
        names << row.name;
    return names;
}

} // namespace

// Qt Test runs the private slots as tests. Each one starts from its own journal, so none depends
// on what another changed.
class ProtectedSourceTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function and again before every data row.
    void init();
    void newestFirstThenTheWhole();
    void sealedBoxesKeptUnderTheContentKeyOnceOpened();
    void changesElsewhereFollowed();
    void ownChangesShownAtOnce();
    void damagedResultNamedAndPassedOver();
    void exportOpensEveryResult();
    void validityMarksOfEveryResult_data();
    void validityMarksOfEveryResult();

private:
    QString path() const { return m_dir->filePath(QStringLiteral("journal.sqlite")); }
    std::unique_ptr<LocalJournalSource> openSource();
    // Replacing or destroying the directory object deletes the journal files in it, so a source or
    // journal should not outlive the test that opened it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Set once by init() from the result of protect() and shared with each source, so the tests
    // never have to open the keys with the password again.
    std::shared_ptr<const OpenedKeys> m_keys;
};

void ProtectedSourceTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Results kept in the clear, then protected: each kept under the content key.
    Journal::Opened opened = Journal::open(path());
    QVERIFY(opened.journal->addAll(numbered(500)).ok());
    // The journal is closed before protect() works on the same file by its path.
    opened.journal.reset();
    const JournalProtection::Protected done =
        JournalProtection::protect(path(), QStringLiteral("Пароль психолога"), quickKdf());
    QVERIFY(done.ok());
    m_keys = done.keys;
    // And results kept since, where tests are taken: sealed to the public key alone.
    ResultKeeper keeper(path());
    // Numbers 500 to 599 are the newest results, so the top of a list by finishing time is made up
    // of those kept after protection.
    for (const JournalRecord& record : numbered(100, 500))
        QVERIFY(keeper.keep(record).kept);
}

std::unique_ptr<LocalJournalSource> ProtectedSourceTest::openSource()
{
    Journal::Options readOnly;
    readOnly.access = Journal::Options::Access::ReadOnly;
    Journal::Opened opened = Journal::open(path(), readOnly);
    // QVERIFY returns without a value and cannot be used in a function that returns a pointer, so
    // failure is passed on as null.
    if (!opened.journal)
        return nullptr;
    return std::make_unique<LocalJournalSource>(std::move(opened.journal), m_keys);
}

void ProtectedSourceTest::newestFirstThenTheWhole()
{
    auto source = openSource();
    QVERIFY(source);
    JournalQuery query; // by finishing, newest first
    QSignalSpy read(source.get(), &JournalSource::keysRead);
    source->requestKeys(query, 1);
    // The signals are watched directly here, not through keysOf(), because the first answer is
    // needed as well as the last.
    QTRY_VERIFY(!read.isEmpty() && read.constLast().at(2).toBool());
    const QList<qint64> whole = read.constLast().at(1).value<QList<qint64>>();
    QCOMPARE(whole.size(), 600);
    const QStringList names = namesOf(source->rows(whole.mid(0, 3)));
    QCOMPARE(names.size(), 3);
    QVERIFY(names.contains(QStringLiteral("Ученица Номер 599")));
    // An early answer is not required: if the whole list came as the only answer, there is nothing
    // to compare.
    if (read.size() > 1) {
        // What came ahead is the list's own beginning, as it stays.
        const QList<qint64> ahead = read.constFirst().at(1).value<QList<qint64>>();
        QCOMPARE(ahead.size(), LocalJournalSource::KeysAhead);
        QCOMPARE(ahead, whole.mid(0, ahead.size()));
    }
    // The filter is in lower case while the names have a capital, so matching must ignore case in
    // Cyrillic too. "номер 12" occurs in 12 and in 120 to 129, eleven names; 512 has another digit
    // after the space and stays out.
    query.filter.name = QStringLiteral("номер 12");
    query.sort = {JournalColumn::Name, false};
    QCOMPARE(namesOf(source->rows(keysOf(*source, query, nullptr, 2))),
             (QStringList{"Ученица Номер 12", "Ученица Номер 120", "Ученица Номер 121",
                          "Ученица Номер 122", "Ученица Номер 123", "Ученица Номер 124",
                          "Ученица Номер 125", "Ученица Номер 126", "Ученица Номер 127",
                          "Ученица Номер 128", "Ученица Номер 129"}));
    // Position 10 from the newest is number 599 - 10 = 589. The fixture's first answer time is 400
    // ms plus the number, so 989 ms shows that the full record belongs to the row it was asked for
    // by.
    const QUuid someone = source->rows(whole.mid(10, 1)).first().id;
    const std::optional<JournalRecord> record = source->record(someone);
    QVERIFY(record);
    QCOMPARE(record->answers.responseMs[0], 400 + (599 - 10));
}

void ProtectedSourceTest::sealedBoxesKeptUnderTheContentKeyOnceOpened()
{
    {
        auto source = openSource();
        QCOMPARE(keysOf(*source, {}).size(), 600);
        // The source must stay alive until it reports its results opened; the end of the scope
        // then destroys it before the file is looked at through another journal.
        QTRY_VERIFY(source->opened());
    }
    Journal::Opened opened = Journal::open(path());
    int sealedBoxes = 0;
    // The new form may reach the file after the source has gone, so the file is read again until
    // no sealed box is left. The count restarts on each pass, or boxes seen earlier would keep it
    // above zero.
    QVERIFY(QTest::qWaitFor([&] {
        sealedBoxes = 0;
        opened.journal->readSealed({}, {}, {}, [&](const SealedRow& row) {
            sealedBoxes += SealedContent::formOf(row.content) == SealedContent::Form::SealedBox;
            return true;
        });
        return sealedBoxes == 0;
    }));
    // What was given its new form opens as before.
    auto again = openSource();
    QCOMPARE(keysOf(*again, {}).size(), 600);
    QCOMPARE(again->unopened().size(), 0);
}

void ProtectedSourceTest::changesElsewhereFollowed()
{
    auto source = openSource();
    QCOMPARE(keysOf(*source, {}).size(), 600);
    QVERIFY(!source->changedElsewhere());
    // Number 700 finishes later than 599, so it must appear at the head of the list after the
    // change.
    const JournalRecord newer = numbered(1, 700).first();
    {
        ResultKeeper keeper(path());
        QVERIFY(keeper.keep(newer).kept);
    }
    QVERIFY(source->changedElsewhere());
    const QList<qint64> keys = keysOf(*source, {}, nullptr, 2);
    QCOMPARE(keys.size(), 601);
    // Asking for the keys again is what brings the other writer's result into the list.
    QCOMPARE(source->rows(keys.mid(0, 1)).first().name, newer.name);
    {
        Journal::Opened opened = Journal::open(path());
        QVERIFY(opened.journal->remove({newer.id}).ok());
    }
    QVERIFY(source->changedElsewhere());
    QCOMPARE(keysOf(*source, {}, nullptr, 3).size(), 600);
}

void ProtectedSourceTest::ownChangesShownAtOnce()
{
    auto source = openSource();
    const QList<qint64> keys = keysOf(*source, {});
    const QList<JournalRow> two = source->rows(keys.mid(0, 2));
    QSignalSpy grouped(source.get(), &JournalSource::groupSetFinished);
    source->requestSetGroup({two.at(0).id, two.at(1).id}, QStringLiteral("7Б"));
    // Checked with no wait, so the signal has to be emitted before requestSetGroup() returns.
    QCOMPARE(grouped.size(), 1);
    QCOMPARE(grouped.first().at(2).toString(), QString());
    QCOMPARE(source->groups(), QStringList{QStringLiteral("7Б")});
    JournalQuery inGroup;
    inGroup.filter.groupChoice = GroupChoice::One;
    // The group was set as "7Б" and is asked for as "7б": the choice ignores case, while the
    // record below keeps the spelling it was given.
    inGroup.filter.group = QStringLiteral("7б");
    QCOMPARE(keysOf(*source, inGroup, nullptr, 2).size(), 2);
    QCOMPARE(source->record(two.at(0).id)->group, QStringLiteral("7Б"));
    QSignalSpy removed(source.get(), &JournalSource::removeFinished);
    source->requestRemove({two.at(1).id});
    QCOMPARE(removed.first().at(1).toString(), QString());
    QCOMPARE(keysOf(*source, {}, nullptr, 3).size(), 599);
    QVERIFY(!source->record(two.at(1).id));
}

void ProtectedSourceTest::damagedResultNamedAndPassedOver()
{
    {
        Journal::Opened opened = Journal::open(path());
        QSqlQuery spoil(opened.journal->database());
        // SQLite counts bytes of a blob from 1, so this keeps bytes 1 to 30, puts zero in place of
        // byte 31 and goes on from byte 32. The length stays the same and only the content is
        // spoiled.
        QVERIFY(spoil.exec(QStringLiteral(
            "UPDATE sealed_result SET content = substr(content, 1, 30) || x'00' || "
            "substr(content, 32) WHERE id = 3")));
    }
    auto source = openSource();
    QSignalSpy found(source.get(), &JournalSource::unopenedFound);
    // One result that cannot be opened costs only itself: 600 - 1 = 599 are still listed.
    QCOMPARE(keysOf(*source, {}).size(), 599);
    QTRY_COMPARE(found.size(), 1);
    QVERIFY2(found.first().at(0).toString().contains(QStringLiteral("lab-07")),
             qPrintable(found.first().at(0).toString()));
    QCOMPARE(source->unopened().size(), 1);
}

void ProtectedSourceTest::exportOpensEveryResult()
{
    auto source = openSource();
    JournalFilter filter;
    filter.name = QStringLiteral("номер 5");
    const QString csv = m_dir->filePath(QStringLiteral("export.csv"));
    // No list has been asked for yet, so the export cannot lean on an earlier read; numbers 500 to
    // 599 among its matches were kept after protection.
    const CsvExport::Result result = source->exportCsv(filter, CsvExport::Form::Plain, csv);
    QVERIFY2(result.written, qPrintable(result.error));
    // 5, 50-59 and 500-599.
    QCOMPARE(result.rows, 1 + 10 + 100);
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.contains(QStringLiteral("Ученица Номер 599").toUtf8()));
    QVERIFY(!text.contains(QStringLiteral("Ученица Номер 49,").toUtf8()));
}

// The test runs once for each row. init() runs before both, so the second also has a protected
// journal beside it, which it does not use.
void ProtectedSourceTest::validityMarksOfEveryResult_data()
{
    QTest::addColumn<bool>("sealed");
    QTest::newRow("protected: opened once, and sealed where taken") << true;
    QTest::newRow("kept in the clear") << false;
}

// The list's rows carry the marks and figures their answers give under the thresholds the
// source was given, whichever form the result was kept in, and the list orders by them.
void ProtectedSourceTest::validityMarksOfEveryResult()
{
    QFETCH(bool, sealed);
    ValidityThresholds thresholds;
    thresholds.fastMs = 1100; // the fixture's times run from 400 ms up, later each result
    thresholds.sincerity = 8;
    Journal::Options readOnly;
    readOnly.access = Journal::Options::Access::ReadOnly;
    std::unique_ptr<JournalSource> source;
    if (sealed) {
        Journal::Opened opened = Journal::open(path(), readOnly);
        QVERIFY(opened.journal);
        source =
            std::make_unique<LocalJournalSource>(std::move(opened.journal), m_keys, thresholds);
    } else {
        const QString clear = m_dir->filePath(QStringLiteral("clear.sqlite"));
        // The journal that writes is a temporary and closes at the end of this statement, before
        // the file is opened again for reading only.
        QVERIFY(Journal::open(clear).journal->addAll(numbered(600) + atTheRulesEdges()).ok());
        Journal::Opened opened = Journal::open(clear, readOnly);
        QVERIFY(opened.journal);
        source = std::make_unique<LocalJournalSource>(std::move(opened.journal), thresholds);
    }
    const QList<qint64> keys = keysOf(*source, {{}, {JournalColumn::Validity, false}});
    // The edge sheets number 3 * 3 + 6 + 1 = 16, so the clear journal lists 616.
    QCOMPARE(keys.size(), 600 + (sealed ? 0 : atTheRulesEdges().size()));
    // Rows are looked up by key so that the walk below follows the order of the list of keys,
    // whatever order rows() returns.
    QHash<qint64, JournalRow> rows;
    for (const JournalRow& row : source->rows(keys))
        rows.insert(row.key, row);
    int lastRank = -1;
    QSet<int> marksSeen;
    for (const qint64 key : keys) {
        const JournalRow& row = rows[key];
        const std::optional<JournalRecord> record = source->record(row.id);
        QVERIFY(record);
        // The expected marks are worked out afresh from the full record. Each figure is compared
        // as well as the marks, since two different counts can lead to the same mark.
        const ValidityMarks expected = ValidityMarks::of(record->answers, record->lie, thresholds);
        const ValidityMarks& shown = row.validity;
        QCOMPARE(shown.marks, expected.marks);
        QCOMPARE(shown.fastAnswers, expected.fastAnswers);
        QCOMPARE(shown.timedAnswers, expected.timedAnswers);
        QCOMPARE(shown.medianMs, expected.medianMs);
        QCOMPARE(shown.longestRun, expected.longestRun);
        QCOMPARE(shown.longestRunYes, expected.longestRunYes);
        QCOMPARE(shown.yesCount, expected.yesCount);
        QCOMPARE(shown.reasons(), expected.reasons());
        const int rank = ValidityMarks::rank(shown.marks);
        // Equal ranks may follow one another; only a step down breaks the order.
        QVERIFY2(rank >= lastRank, qPrintable(row.name));
        lastRank = rank;
        marksSeen.insert(int(shown.marks.toInt()));
    }
    // The fixture meets no mark, each of two, and both; at the rules' edges, the others.
    QSet<int> expected{0, ValidityMarks::TooFast, ValidityMarks::Lie,
                       ValidityMarks::TooFast | ValidityMarks::Lie};
    if (!sealed)
        expected << ValidityMarks::SameAnswer
                 << (ValidityMarks::SameAnswer | ValidityMarks::YesOrNoToAll);
    QCOMPARE(marksSeen, expected);
}

// Starts a QCoreApplication, which gives the waits above an event loop without needing a display.
// The moc file is included after it because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_GUILESS_MAIN(ProtectedSourceTest)
#include "tst_protectedsource.moc"
