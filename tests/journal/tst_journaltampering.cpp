// What a pupil at the testing computer's account can do to a journal of 25 results with the
// sqlite3 shell, and what the psychologist then sees in the window's list: every result that was
// tampered with is passed over and named, and every other one is listed as it was.
#include "JournalFixtures.h"
#include "TestKeys.h"

#include "journal/Journal.h"
#include "journal/JournalProtection.h"
#include "journal/LocalJournalSource.h"
#include "journal/SealedContent.h"
#include "vault/OpenedKeys.h"

#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int classSize = 25;

QList<JournalRecord> classOfTwentyFive()
{
    QList<JournalRecord> records;
    for (int i = 0; i < classSize; ++i) {
        records << sampleRecord(i, QStringLiteral("Ученик Класса %1").arg(i));
        records.last().finishedAt = records.last().finishedAt.addSecs(60 * i);
    }
    return records;
}

// Runs `sql` in the sqlite3 shell on the journal, as anyone at the account can.
bool shell(const QString& path, const QString& sql)
{
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path, sql});
    if (!sqlite.waitForFinished(20000) || sqlite.exitCode() != 0) {
        qWarning("sqlite3: %s", sqlite.readAllStandardError().constData());
        return false;
    }
    return true;
}

// The class kept in a journal at `path`, protected with a password where asked: the keys that
// open it, the psychologist's, or none where it is not protected.
std::shared_ptr<const OpenedKeys> keptClass(const QString& path, const QList<JournalRecord>& records,
                                            bool protect)
{
    {
        Journal::Opened opened = Journal::open(path);
        if (!opened.journal || !opened.journal->addAll(records).ok())
            return nullptr;
    }
    if (!protect)
        return nullptr;
    return JournalProtection::protect(path, QStringLiteral("Сирень над рекой 1987"), quickKdf())
        .keys;
}

QString uuidOf(const JournalRecord& record)
{
    return record.id.toString(QUuid::WithoutBraces);
}

} // namespace

class JournalTamperingTest : public QObject {
    Q_OBJECT
private slots:
    void tamperedResultNamedOthersKept_data();
    void tamperedResultNamedOthersKept();
    void seenResultChangedOrDeletedNamed_data();
    void seenResultChangedOrDeletedNamed();
};

void JournalTamperingTest::tamperedResultNamedOthersKept_data()
{
    QTest::addColumn<bool>("protectedJournal");
    // The statement, with %1 for the tampered result's id and %2 for another's.
    QTest::addColumn<QString>("sql");
    const QList<std::pair<const char*, QString>> attacks{
        {"its time moved 14 hours on, by its offset from UTC",
         QStringLiteral("UPDATE sealed_result SET utc_offset_s = utc_offset_s + 50400 "
                        "WHERE uuid = '%1'")},
        {"its time moved a day back",
         QStringLiteral("UPDATE sealed_result SET finished_ms = finished_ms - 86400000 "
                        "WHERE uuid = '%1'")},
        {"its computer renamed",
         QStringLiteral("UPDATE sealed_result SET host_name = 'lab-13' WHERE uuid = '%1'")},
        {"its program version changed",
         QStringLiteral("UPDATE sealed_result SET program_version = '0.1' WHERE uuid = '%1'")},
        {"another result's content put in its place",
         QStringLiteral("UPDATE sealed_result SET content = (SELECT content FROM sealed_result "
                        "WHERE uuid = '%2') WHERE uuid = '%1'")},
        {"its content cut short",
         QStringLiteral("UPDATE sealed_result SET content = substr(content, 1, 200) "
                        "WHERE uuid = '%1'")},
    };
    for (const bool isProtected : {false, true}) {
        for (const auto& [name, sql] : attacks)
            QTest::addRow("%s, %s", isProtected ? "protected" : "never protected", name)
                << isProtected << sql;
    }
}

void JournalTamperingTest::tamperedResultNamedOthersKept()
{
    QFETCH(bool, protectedJournal);
    QFETCH(QString, sql);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    const QList<JournalRecord> records = classOfTwentyFive();
    std::shared_ptr<const OpenedKeys> keys = keptClass(path, records, protectedJournal);
    QVERIFY(!protectedJournal || keys);
    QVERIFY(QFileInfo::exists(path));
    const JournalRecord& tampered = records.at(7);
    QVERIFY(shell(path, sql.arg(uuidOf(tampered), uuidOf(records.at(3)))));

    Journal::Options readOnly;
    readOnly.access = Journal::Options::Access::ReadOnly;
    Journal::Opened opened = Journal::open(path, readOnly);
    QVERIFY(opened.journal);
    QCOMPARE(opened.journal->isProtected(), protectedJournal);
    if (!keys)
        keys = opened.journal->openedKeys();
    LocalJournalSource source(std::move(opened.journal), keys);
    QSignalSpy named(&source, &JournalSource::unopenedFound);
    QString error = QStringLiteral("not cleared");
    const QList<JournalRow> listed = source.allRows({}, &error);
    QCOMPARE(error, QString());

    // The tampered result is not shown as genuine, under its name or any other...
    QCOMPARE(listed.size(), classSize - 1);
    for (const JournalRow& row : listed) {
        QVERIFY(row.id != tampered.id);
        const JournalRecord& kept = records.at(row.name.section(u' ', 2).toInt());
        QCOMPARE(row.id, kept.id);
        QCOMPARE(row.finishedAt, kept.finishedAt);
        QCOMPARE(row.hostName, kept.hostName);
        QCOMPARE(std::tuple(row.extraversion, row.neuroticism, row.lie),
                 std::tuple(kept.extraversion, kept.neuroticism, kept.lie));
    }
    QVERIFY(!source.record(tampered.id));
    // ...it is named, by what is left of it in the clear; nothing else is lost.
    const QList<SealedRow> unopened = source.unopened();
    QCOMPARE(unopened.size(), 1);
    QCOMPARE(unopened.first().id, tampered.id);
    QTRY_COMPARE(named.size(), 1);
    const QString sentence = named.first().first().toString();
    QVERIFY2(sentence.contains(QStringLiteral("Не открылись")) &&
                 sentence.contains(QStringLiteral("(1)")) &&
                 sentence.contains(QStringLiteral("Остальные результаты на месте")),
             qPrintable(sentence));
}

void JournalTamperingTest::seenResultChangedOrDeletedNamed_data()
{
    QTest::addColumn<bool>("protectedJournal");
    QTest::addColumn<QString>("sql"); // %1: the id, %2: a new sealed box for it, in hex
    QTest::addColumn<QString>("named");
    const QString forged = QStringLiteral(
        "UPDATE sealed_result SET content = x'%2' WHERE uuid = '%1'");
    const QString deleted = QStringLiteral("DELETE FROM sealed_result WHERE uuid = '%1'");
    for (const bool isProtected : {false, true}) {
        const char* journal = isProtected ? "protected" : "never protected";
        QTest::addRow("%s, a new sealed box in place of one seen", journal)
            << isProtected << forged << QStringLiteral("изменены вне программы");
        QTest::addRow("%s, one seen deleted", journal)
            << isProtected << deleted << QStringLiteral("удалены вне программы");
    }
}

// Once the psychologist has been shown a result, a pupil's new sealed box in its place (anyone
// with the public key can seal one) is not shown as genuine, and its deletion is named.
void JournalTamperingTest::seenResultChangedOrDeletedNamed()
{
    QFETCH(bool, protectedJournal);
    QFETCH(QString, sql);
    QFETCH(QString, named);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    const QList<JournalRecord> records = classOfTwentyFive();
    std::shared_ptr<const OpenedKeys> keys = keptClass(path, records, protectedJournal);
    QVERIFY(!protectedJournal || keys);
    QVERIFY(QFileInfo::exists(path));
    Journal::Options readOnly;
    readOnly.access = Journal::Options::Access::ReadOnly;
    const auto openSource = [&]() -> std::unique_ptr<LocalJournalSource> {
        Journal::Opened opened = Journal::open(path, readOnly);
        if (!opened.journal)
            return nullptr;
        std::shared_ptr<const OpenedKeys> with = keys ? keys : opened.journal->openedKeys();
        return std::make_unique<LocalJournalSource>(std::move(opened.journal), with);
    };
    {
        // The psychologist is shown the class once.
        const std::unique_ptr<LocalJournalSource> window = openSource();
        QVERIFY(window);
        QString error;
        QCOMPARE(window->allRows({}, &error).size(), classSize);
    }
    // The pupil's own result in the place of one seen: the same id and clear columns, another
    // name and other scores, sealed to the journal's public key as any computer seals.
    const JournalRecord& victim = records.at(11);
    JournalRecord forgery = victim;
    forgery.name = QStringLiteral("Подложный Результат");
    forgery.extraversion = 24;
    const QByteArray publicKey = keys ? keys->publicKey() : [&path] {
        Journal::Opened opened = Journal::open(path);
        return opened.journal->openedKeys()->publicKey();
    }();
    const QByteArray box = SealedContent::seal(forgery, publicKey);
    QVERIFY(!box.isEmpty());
    QVERIFY(shell(path, sql.arg(uuidOf(victim), QString::fromLatin1(box.toHex()))));

    const std::unique_ptr<LocalJournalSource> window = openSource();
    QVERIFY(window);
    QSignalSpy said(window.get(), &JournalSource::unopenedFound);
    QString error;
    const QList<JournalRow> listed = window->allRows({}, &error);
    QCOMPARE(listed.size(), classSize - 1);
    for (const JournalRow& row : listed) {
        QVERIFY(row.id != victim.id);
        QVERIFY(row.name != forgery.name);
    }
    QVERIFY(!window->record(victim.id));
    QTRY_COMPARE(said.size(), 1);
    const QString sentence = said.first().first().toString();
    QVERIFY2(sentence.contains(named) && sentence.contains(QStringLiteral("(1)")) &&
                 sentence.contains(victim.hostName),
             qPrintable(sentence));
    QVERIFY2(!sentence.contains(QStringLiteral("Не открылись")), qPrintable(sentence));
    // The forgery is never given the journal's own form as genuine: its box stays as written.
    if (sql.startsWith(QStringLiteral("UPDATE"))) {
        Journal::Opened opened = Journal::open(path, readOnly);
        QByteArray stored;
        opened.journal->readSealed(QStringLiteral("r.uuid = ?"), {uuidOf(victim)}, QString(),
                                   [&stored](const SealedRow& row) {
                                       stored = row.content;
                                       return false;
                                   });
        QCOMPARE(stored, box);
    }
}

QTEST_GUILESS_MAIN(JournalTamperingTest)
#include "tst_journaltampering.moc"
