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
#include <memory>
#include <vector>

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
    void manyProgramsStartOneJournal();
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

// Several programs at once find no journal and each makes it, as a class's computers or a test
// and the journal window beside it do: the layout is made once, the journal has one key set, and
// every result is kept and opens with it.
void JournalSharingTest::manyProgramsStartOneJournal()
{
    constexpr int rounds = 5;
    constexpr int programs = 12;
    for (int round = 0; round < rounds; ++round) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
        std::vector<std::unique_ptr<QProcess>> started;
        for (int i = 0; i < programs; ++i) {
            const JournalRecord record = sampleRecord(i, QStringLiteral("Ученик %1").arg(i));
            QString answers;
            QStringList times;
            for (int item = 0; item < AnswerKey::ItemCount; ++item) {
                answers += record.answers.answeredYes[item] ? u'1' : u'0';
                times << QString::number(record.answers.responseMs[item]);
            }
            const QString line =
                QStringList{record.id.toString(QUuid::WithoutBraces),
                            QString::number(record.finishedAt.toMSecsSinceEpoch()),
                            QString::number(record.finishedAt.offsetFromUtc()), record.dateLine,
                            record.name, QString::number(record.extraversion),
                            QString::number(record.neuroticism), QString::number(record.lie),
                            record.programVersion, record.hostName, QString(), QString(),
                            answers, times.join(u',')}
                    .join(u'\t');
            auto process = std::make_unique<QProcess>();
            process->start(QStringLiteral(JOURNAL_ROWS), {QStringLiteral("--add"), path});
            process->write(line.toUtf8() + '\n');
            // Written now, not when the test comes to wait for this one: they all go at once.
            QVERIFY(process->waitForBytesWritten(10000));
            process->closeWriteChannel();
            started.push_back(std::move(process));
        }
        // A program may find the journal busy past its wait, as a test then keeps its result
        // beside it; nothing else may go wrong.
        int kept = 0;
        for (const std::unique_ptr<QProcess>& process : started) {
            QVERIFY(process->waitForFinished(60000));
            const QString said = QString::fromUtf8(process->readAllStandardError());
            if (process->exitCode() == 0)
                ++kept;
            else
                QVERIFY2(said.contains(QStringLiteral("занят")), qPrintable(said));
        }
        QVERIFY(kept > 0);
        QProcess rows;
        rows.start(QStringLiteral(JOURNAL_ROWS), {path});
        QVERIFY(rows.waitForFinished(60000));
        QCOMPARE(rows.exitCode(), 0);
        // Every result kept opens with the journal's one key set.
        QCOMPARE(rows.readAllStandardOutput().count('\n'), kept);
        QCOMPARE(sqliteShell(path, QStringLiteral("SELECT count(*) FROM sealed_result")),
                 QByteArray::number(kept));
        QCOMPARE(sqliteShell(path, QStringLiteral("SELECT count(*) FROM journal_key")),
                 QByteArray("1"));
    }
}

QTEST_GUILESS_MAIN(JournalSharingTest)
#include "tst_journalsharing.moc"
