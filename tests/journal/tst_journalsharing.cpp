// The journal open in this process while it is opened again here and read by other programs:
// the open connection must keep its hold on the file, so that no other program believes it is
// the last one and takes the write-ahead log away from under it.
#include "JournalFixtures.h"

#include "journal/Journal.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

// Runs one statement in the sqlite3 shell, a program apart, and returns what it printed.
QByteArray sqliteShell(const QString& path, const QString& statement)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {path, statement});
    if (!shell.waitForStarted())
        return "sqlite3 is missing: scripts/setup.sh installs it";
    shell.waitForFinished(30000);
    return (shell.readAllStandardOutput() + shell.readAllStandardError()).trimmed();
}

using Touch = std::function<void(const QString& path)>;

} // namespace

Q_DECLARE_METATYPE(Touch)

class JournalSharingTest : public QObject {
    Q_OBJECT
private slots:
    void openJournalKeepsItsHold_data();
    void openJournalKeepsItsHold();
};

void JournalSharingTest::openJournalKeepsItsHold_data()
{
    QTest::addColumn<Touch>("touch");
    Journal::Options readOnly;
    readOnly.access = Journal::Options::Access::ReadOnly;
    Journal::Options existing;
    existing.access = Journal::Options::Access::Existing;
    QTest::newRow("opened again and closed")
        << Touch([](const QString& path) { QVERIFY(Journal::open(path).journal); });
    QTest::newRow("opened again for an existing journal and closed") << Touch(
        [existing](const QString& path) { QVERIFY(Journal::open(path, existing).journal); });
    QTest::newRow("opened again read-only and closed") << Touch(
        [readOnly](const QString& path) { QVERIFY(Journal::open(path, readOnly).journal); });
    QTest::newRow("written through a second connection") << Touch([](const QString& path) {
        Journal::Opened second = Journal::open(path);
        QVERIFY(second.journal);
        QVERIFY(second.journal->add(sampleRecord(40)).ok());
    });
}

void JournalSharingTest::openJournalKeepsItsHold()
{
    QFETCH(Touch, touch);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    Journal::Opened opened = Journal::open(path);
    QVERIFY(opened.journal);
    QVERIFY(opened.journal->usesWriteAheadLog());
    QVERIFY(opened.journal->add(sampleRecord(1)).ok());
    const qint64 before = opened.journal->count();

    touch(path);
    if (QTest::currentTestFailed())
        return;
    const qint64 touched = opened.journal->count();
    // Another program reads the journal and ends: it must see this process still holding it.
    QCOMPARE(sqliteShell(path, QStringLiteral("SELECT count(*) FROM sealed_result")),
             QByteArray::number(touched));
    QVERIFY2(QFileInfo::exists(path + QStringLiteral("-wal")),
             "the other program took the open journal's write-ahead log away");
    QVERIFY(QFileInfo::exists(path + QStringLiteral("-shm")));

    // The open connection goes on writing and reading, and the other program sees its writes.
    QVERIFY(opened.journal->add(sampleRecord(2)).ok());
    QCOMPARE(opened.journal->count(), touched + 1);
    QVERIFY(touched >= before);
    QCOMPARE(sqliteShell(path, QStringLiteral("SELECT count(*) FROM sealed_result")),
             QByteArray::number(touched + 1));
    opened.journal.reset();
    QCOMPARE(sqliteShell(path, QStringLiteral("PRAGMA integrity_check")), QByteArray("ok"));
}

QTEST_GUILESS_MAIN(JournalSharingTest)
#include "tst_journalsharing.moc"
