#include "JournalFixtures.h"

#include "journal/Journal.h"
#include "journal/NameKey.h"
#include "journal/OpenedResults.h"
#include "journal/LocalJournalSource.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(JournalQuery)

namespace {

JournalRow rowOf(const JournalRecord& record)
{
    JournalRow row;
    row.id = record.id;
    row.finishedAt = record.finishedAt;
    row.name = record.name;
    row.extraversion = record.extraversion;
    row.neuroticism = record.neuroticism;
    row.lie = record.lie;
    row.hostName = record.hostName;
    row.group = record.group;
    return row;
}

// Results that tell every order and filter apart: groups a code-point order puts wrong, names in
// both letter cases with ё, equal scores, several computers, and days either side of midnight in
// the testee's own time.
QList<JournalRecord> variedResults()
{
    QList<JournalRecord> records = resultsOfManyGroups();
    const QStringList names{"Ёлкина Дарья", "елкин Пётр", "ЩУКИН иван", "Жуков Иван",
                            "Ёж Ёжиков",   "Абрамов",    "а",          ""};
    const QStringList hosts{"lab-07", "lab-01", "Kab-2"};
    for (int i = 0; i < names.size() * 3; ++i) {
        JournalRecord record = sampleRecord(30 + i, names.at(i % names.size()));
        record.hostName = hosts.at(i % hosts.size());
        record.extraversion = i % 4 == 0 ? 12 : (i * 5) % 25;
        record.neuroticism = (i * 3) % 25;
        // Around midnight of 16 December in Moscow, which is 15 December in UTC.
        record.finishedAt = QDateTime(QDate(2026, 12, 16), QTime(0, 0), Qt::OffsetFromUTC, 3 * 3600)
                                .addSecs((i - 12) * 600);
        if (i % 5 == 0)
            record.finishedAt = records.last().finishedAt; // the same moment: the id decides
        records << record;
    }
    return records;
}

} // namespace

class OpenedResultsTest : public QObject {
    Q_OBJECT
private slots:
    void listedAsTheJournalListsThem_data();
    void listedAsTheJournalListsThem();
    void replacedAndRemoved();
    void groupsOneWhateverTheirCase();
    void manyNamesSearchedInParts();
    void validityKeptAndOrdered();
};

void OpenedResultsTest::listedAsTheJournalListsThem_data()
{
    QTest::addColumn<JournalQuery>("query");
    const auto sorted = [](JournalColumn column, bool descending) {
        JournalQuery query;
        query.sort = {column, descending};
        return query;
    };
    for (const auto& [name, column] :
         {std::pair{"finished", JournalColumn::Finished}, std::pair{"name", JournalColumn::Name},
          std::pair{"extraversion", JournalColumn::Extraversion},
          std::pair{"neuroticism", JournalColumn::Neuroticism},
          std::pair{"lie", JournalColumn::Lie},
          std::pair{"temperament", JournalColumn::Temperament},
          std::pair{"host", JournalColumn::Host}, std::pair{"group", JournalColumn::Group}}) {
        QTest::addRow("by %s, up", name) << sorted(column, false);
        QTest::addRow("by %s, down", name) << sorted(column, true);
    }
    JournalQuery search = sorted(JournalColumn::Finished, true);
    for (const char* part : {"ёлк", "ЕЛК", "и", "иван", "ж", "нет такого", "  "}) {
        search.filter.name = QString::fromUtf8(part);
        QTest::addRow("searching \"%s\"", part) << search;
    }
    JournalQuery days = sorted(JournalColumn::Name, false);
    days.filter.from = QDate(2026, 12, 16);
    QTest::newRow("from the testee's 16 December") << days;
    days.filter.from = QDate();
    days.filter.to = QDate(2026, 12, 15);
    QTest::newRow("to the testee's 15 December") << days;
    JournalQuery group = sorted(JournalColumn::Finished, true);
    group.filter.groupChoice = GroupChoice::One;
    group.filter.group = QStringLiteral("7Б");
    QTest::newRow("group 7Б") << group;
    group.filter.group = QStringLiteral("нет такой");
    QTest::newRow("a group there is not") << group;
    group.filter.groupChoice = GroupChoice::None;
    group.filter.name = QStringLiteral("е");
    QTest::newRow("no group, searching") << group;
}

// The opened list of a protected journal orders and filters as the local journal's SQL does, so
// that protecting a journal changes nothing the psychologist sees.
void OpenedResultsTest::listedAsTheJournalListsThem()
{
    QFETCH(JournalQuery, query);
    QTemporaryDir dir;
    const QList<JournalRecord> records = variedResults();
    Journal::Opened opened = Journal::open(dir.filePath(QStringLiteral("journal.sqlite")));
    QVERIFY(opened.journal->addAll(records).ok());
    LocalJournalSource source(std::move(opened.journal));
    QSignalSpy read(&source, &JournalSource::keysRead);
    source.requestKeys(query, 1);
    QTRY_VERIFY(!read.isEmpty() && read.constLast().at(2).toBool());
    // rows() answers in any order: put them back in the keys' own.
    QList<QUuid> expected;
    QHash<qint64, QUuid> byKey;
    for (const JournalRow& row : source.rows(read.constLast().at(1).value<QList<qint64>>()))
        byKey.insert(row.key, row.id);
    for (const qint64 key : read.constLast().at(1).value<QList<qint64>>())
        expected << byKey.value(key);

    // Put in another order than kept, as a protected journal opens its newest first; each with
    // its row's number, which orders results of the same moment as the journal does.
    OpenedResults held;
    for (qsizetype i = records.size() - 1; i >= 0; --i)
        held.put(rowOf(records.at(i)), i);
    QList<QUuid> listed;
    for (const JournalRow& row : held.rows(held.keys(query)))
        listed << row.id;
    QCOMPARE(listed, expected);
}

void OpenedResultsTest::replacedAndRemoved()
{
    OpenedResults results;
    JournalRecord first = sampleRecord(1, QStringLiteral("Ёлкина Дарья"));
    const JournalRecord second = sampleRecord(2, QStringLiteral("Щукин Пётр"));
    const qint64 key = results.put(rowOf(first));
    results.put(rowOf(second));
    first.name = QStringLiteral("Елкина-Смирнова Дарья");
    first.group = QStringLiteral("9А");
    QCOMPARE(results.put(rowOf(first)), key); // the same result keeps its key
    QCOMPARE(results.size(), 2);
    JournalQuery query;
    query.filter.name = QStringLiteral("ёлкина");
    QCOMPARE(results.keys(query), QList<qint64>{key});
    query.filter.name = QStringLiteral("смирн");
    QCOMPARE(results.keys(query), QList<qint64>{key});
    QCOMPARE(results.row(key)->name, first.name);
    QCOMPARE(results.row(key)->group, QStringLiteral("9А"));
    results.remove(first.id);
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.keys(query), QList<qint64>());
    QVERIFY(!results.row(key));
    QVERIFY(!results.keyOf(first.id));
    QCOMPARE(results.ids(), QList<QUuid>{second.id});
    // Many replacements later the names are written anew, and every one is still found.
    for (int i = 0; i < 20000; ++i) {
        JournalRecord again = second;
        again.name = QStringLiteral("Щукин Пётр %1").arg(i);
        results.put(rowOf(again));
    }
    query.filter.name = QStringLiteral("пётр 19999");
    QCOMPARE(results.keys(query).size(), 1);
    query.filter.name = QStringLiteral("пётр 1999");
    QCOMPARE(results.keys(query).size(), 1);
    QCOMPARE(results.size(), 1);
}

void OpenedResultsTest::groupsOneWhateverTheirCase()
{
    OpenedResults results;
    JournalRecord upper = sampleRecord(1);
    upper.group = QStringLiteral("7Б");
    JournalRecord lower = sampleRecord(2);
    lower.group = QStringLiteral(" 7б ");
    JournalRecord other = sampleRecord(3);
    other.group = QStringLiteral("10А");
    for (const JournalRecord& record : {upper, lower, other})
        results.put(rowOf(record));
    QCOMPARE(results.groups(), (QStringList{"7Б", "10А"}));
    QCOMPARE(results.groupSpelling(QStringLiteral("7б")), QStringLiteral("7Б"));
    JournalQuery query;
    query.filter.groupChoice = GroupChoice::One;
    query.filter.group = QStringLiteral("7б");
    QCOMPARE(results.keys(query).size(), 2);
    QCOMPARE(results.rows(results.keys(query)).first().group, QStringLiteral("7Б"));
    // A group that no result held is in any more is not listed.
    results.setGroup(other.id, QStringLiteral("7б"));
    QCOMPARE(results.groups(), QStringList{QStringLiteral("7Б")});
}

// Enough names for the search to be split between threads at keys' beginnings: a name on either
// side of each split is found once, and every name a brute-force look finds.
void OpenedResultsTest::manyNamesSearchedInParts()
{
    OpenedResults results;
    constexpr int count = 100000;
    QStringList names;
    for (int i = 0; i < count; ++i) {
        names << QStringLiteral("Ученица %1 Ёлкина").arg(i);
        JournalRow row;
        row.id = QUuid::createUuid();
        row.finishedAt = QDateTime::fromMSecsSinceEpoch(1700000000000 + i * 1000LL, Qt::UTC);
        row.name = names.last();
        results.put(row, i);
    }
    for (const char* part : {"ёлкина", "ученица 2500", "ца 7", "99999 ё", "нет такой"}) {
        JournalQuery query;
        query.filter.name = part;
        int expected = 0;
        for (const QString& name : names)
            expected += nameKey(name).contains(nameKey(part)) ? 1 : 0;
        QCOMPARE(results.keys(query).size(), expected);
    }
}

// What the list shows of each result's validity comes back as it was put, under the thresholds
// the list was made with; ordered by it, the unmarked come first, then by how many marks each
// meets, and only then by which.
void OpenedResultsTest::validityKeptAndOrdered()
{
    ValidityThresholds thresholds;
    thresholds.fastMs = 1500;
    OpenedResults held(thresholds);
    AnswerSheet hurried; // every answer "Нет" at 0.6 s, the last one's time not recorded
    hurried.responseMs.fill(600);
    hurried.responseMs[56] = 0;
    AnswerSheet attentive;
    for (int i = 0; i < AnswerKey::ItemCount; ++i) {
        attentive.answeredYes[i] = i % 3 == 0;
        attentive.responseMs[i] = 2000 + 10 * i;
    }
    attentive.responseMs[9] = 1300;
    attentive.responseMs[56] = 0; // 56 times: the median falls between two
    const struct {
        const char* name;
        AnswerSheet answers;
        int lie;
    } results[] = {{"Лукавая", attentive, 8}, {"Торопливый", hurried, 2}, {"Спокойный", attentive, 2},
                   {"Торопливая и лукавая", hurried, 9}};
    QHash<QString, ValidityMarks> expected;
    int minute = 0;
    for (const auto& [name, answers, lie] : results) {
        JournalRecord record = sampleRecord(++minute, QString::fromUtf8(name));
        record.finishedAt = record.finishedAt.addSecs(60 * minute);
        record.answers = answers;
        record.lie = lie;
        JournalRow row = rowOf(record);
        row.validity = ValidityMarks::of(answers, lie, thresholds);
        expected.insert(record.name, row.validity);
        held.put(row);
    }
    QStringList names;
    for (const JournalRow& row : held.rows(held.keys({{}, {JournalColumn::Validity, false}}))) {
        names << row.name;
        const ValidityMarks& want = expected.value(row.name);
        QCOMPARE(row.validity.marks, want.marks);
        QCOMPARE(row.validity.medianMs, want.medianMs);
        QCOMPARE(row.validity.reasons(), want.reasons());
        QCOMPARE(row.validity.speedText(), want.speedText());
        QCOMPARE(row.validity.runText(), want.runText());
        QCOMPARE(row.validity.yesText(), want.yesText());
    }
    // One mark of the last kind comes before three of the first kinds.
    QCOMPARE(names, (QStringList{"Спокойный", "Лукавая", "Торопливый", "Торопливая и лукавая"}));
    QCOMPARE(expected.value(QStringLiteral("Торопливый")).marks,
             ValidityMarks::TooFast | ValidityMarks::SameAnswer | ValidityMarks::YesOrNoToAll);
    // A median between two times, kept to the half millisecond.
    QCOMPARE(expected.value(QStringLiteral("Спокойный")).medianMs, std::optional(2275.0));
}

QTEST_MAIN(OpenedResultsTest)
#include "tst_openedresults.moc"
