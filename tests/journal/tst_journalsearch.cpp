#include "JournalFixtures.h"

#include "journal/Journal.h"
#include "journal/JournalSql.h"
#include "journal/NameKey.h"
#include "journal/SqliteJournalSource.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

// The keys of a search as the journal window's list gets them: its first keys, sent ahead from
// the beginning of the list, and then the whole list, on a journal longer than that beginning,
// checked against every name looked at one by one.

namespace {

// Longer than the beginning a search looks at first, so that the rest of the list is read
// through the name's indexes.
constexpr int resultCount = SqliteJournalSource::SearchHeadRows + 600;

// Most are "Иванова Анна"; every 50th, "Ли Пётр"; every 1000th, "Ёлкин Ли". The oldest few
// hundred have names found nowhere else: "Щукин Олег", and, with their rare letters at the very
// end, where no trigram begins with them, "Ким Лещ", "Ким Ющи" and "Ю". Each result finishes a
// minute after the one before it.
QString nameOf(int i)
{
    if (i % 1000 == 999)
        return QStringLiteral("Ёлкин Ли");
    if (i < 150)
        return QStringLiteral("Щукин Олег");
    if (i < 170)
        return QStringLiteral("Ким Лещ");
    if (i < 190)
        return QStringLiteral("Ким Ющи");
    if (i < 200)
        return QStringLiteral("Ю");
    if (i % 50 == 0)
        return QStringLiteral("Ли Пётр");
    return QStringLiteral("Иванова Анна");
}

// The keys the query covers, in its order, every name looked at: what the list must hold.
QList<qint64> expectedKeys(const QSqlDatabase& db, const JournalQuery& query)
{
    JournalFilter others = query.filter;
    others.name.clear();
    const JournalSql::Condition rest = JournalSql::where(others);
    QSqlQuery select(db);
    select.prepare(QStringLiteral("SELECT r.id, r.name_key FROM result r") + rest.clause() +
                   JournalSql::orderBy(query.sort));
    for (const QVariant& value : rest.values)
        select.addBindValue(value);
    QList<qint64> keys;
    if (!select.exec())
        return keys;
    while (select.next()) {
        if (select.value(1).toString().contains(nameKey(query.filter.name)))
            keys.append(select.value(0).toLongLong());
    }
    return keys;
}

} // namespace

class JournalSearchTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void keysOfASearch_data();
    void keysOfASearch();

private:
    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("journal.sqlite")); }
};

void JournalSearchTest::initTestCase()
{
    QList<JournalRecord> records;
    const QDateTime first(QDate(2026, 9, 1), QTime(8, 0), Qt::OffsetFromUTC, 3 * 3600);
    for (int i = 0; i < resultCount; ++i) {
        JournalRecord record = sampleRecord(i, nameOf(i));
        record.finishedAt = first.addSecs(60LL * i);
        records.append(record);
    }
    Journal::Opened opened = Journal::open(path());
    QVERIFY(opened.journal);
    QVERIFY(opened.journal->addAll(records).ok());
}

void JournalSearchTest::keysOfASearch_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<JournalSort>("sort");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<bool>("ahead"); // first keys are sent before the whole list

    const JournalSort newest;
    const JournalSort byName{JournalColumn::Name, false};
    const QDate open;
    // Most names hold it: the first screen comes from the beginning, the rest in list order.
    QTest::newRow("one letter most names hold") << "а" << newest << open << true;
    QTest::newRow("a syllable most names hold") << "ова" << newest << open << true;
    QTest::newRow("sorted by name") << "ан" << byName << open << true;
    // Some names hold it: the beginning's few, then the rest through the indexes.
    QTest::newRow("a two-letter surname") << "Ли" << newest << open << true;
    QTest::newRow("ё read as е") << "ЕЛКИН" << newest << open << true;
    // Only the oldest hold it: nothing from the beginning, all through the indexes, the ends of
    // the names included.
    QTest::newRow("one letter, at the start, the end and one before")
        << "щ" << newest << open << false;
    QTest::newRow("two letters ending a name") << "ещ" << newest << open << false;
    QTest::newRow("two letters ending a name, sorted by name") << "щи" << byName << open << false;
    QTest::newRow("a whole name of one letter") << "ю" << newest << open << false;
    QTest::newRow("a longer part only the oldest hold") << "щукин" << newest << open << false;
    QTest::newRow("nobody") << "ъ" << newest << open << false;
    // The last day leaves fewer than the beginning holds: it is the whole list.
    QTest::newRow("the last days, read whole from the beginning")
        << "ли" << newest << QDate(2026, 9, 4) << false;
}

void JournalSearchTest::keysOfASearch()
{
    QFETCH(QString, search);
    QFETCH(JournalSort, sort);
    QFETCH(QDate, from);
    QFETCH(bool, ahead);

    JournalQuery query;
    query.filter.name = search;
    query.filter.from = from;
    query.sort = sort;
    Journal::Opened opened = Journal::open(path());
    QVERIFY(opened.journal);
    const QList<qint64> expected = expectedKeys(opened.journal->database(), query);
    QVERIFY(!expected.isEmpty() || search == u"ъ");

    SqliteJournalSource source(std::move(opened.journal));
    QSignalSpy read(&source, &JournalSource::keysRead);
    source.requestKeys(query, 1);
    QTRY_VERIFY(!read.isEmpty() && read.constLast().at(2).toBool());
    const QVariantList whole = read.takeLast();
    QCOMPARE(whole.at(3).toString(), QString());
    QCOMPARE(whole.at(1).value<QList<qint64>>(), expected);
    QCOMPARE(read.size(), ahead ? 1 : 0);
    if (ahead) {
        // The keys sent ahead are the list's own beginning, shown as they will stay.
        const QList<qint64> first = read.constFirst().at(1).value<QList<qint64>>();
        QVERIFY(!first.isEmpty());
        QCOMPARE(first, expected.mid(0, first.size()));
    }
}

QTEST_MAIN(JournalSearchTest)
#include "tst_journalsearch.moc"
