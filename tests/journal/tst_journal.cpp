/*
 * Drives the journal through real files: a row of test data gets a temporary folder of its own, in
 * which a helper makes a journal, damages it, locks it or takes away the right to write. The
 * result then goes in through Journal, ResultKeeper, KeeperThread or LocalJournalSource, and the
 * outcome is checked from outside: by a second connection, the sqlite3 shell, the bytes and modes
 * of the files, and the Russian warning. Order matters throughout: a connection or keeper is
 * closed before its files are compared or its journal is opened afresh, and an obstacle is lifted
 * before the result is looked for.
 */
#include "JournalFixtures.h"

#include "journal/GroupName.h"
#include "journal/Journal.h"
#include "journal/JournalLocation.h"
#include "journal/JournalSchema.h"
#include "journal/KeeperThread.h"
#include "journal/LogFoundBeside.h"
#include "journal/NameKey.h"
#include "journal/PendingResults.h"
#include "journal/ResultKeeper.h"
#include "journal/LocalJournalSource.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>

Q_DECLARE_METATYPE(JournalProblem)
Q_DECLARE_METATYPE(GroupChoice)

// Bytes written over a file at the given offsets, after it is made.
using Patches = QList<std::pair<int, QByteArray>>;
// The alias is needed, not a convenience: the macro takes one argument, and the type written out
// has a comma in it, which the preprocessor would read as two. QFETCH(Patches, patches) depends on
// it for the same reason.
Q_DECLARE_METATYPE(Patches)

namespace {

// Gives the permission bits of a file, or -1 where stat fails. No mode equals -1, so a missing
// file fails a comparison instead of passing for one with no rights.
int modeOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // st_mode holds the kind of file above the permission bits. A regular file with mode 0600
    // reads as 0100600, and the mask leaves 0600; set-user-ID, set-group-ID and the sticky bit
    // stay in, so a stray one would show.
    return int(info.st_mode & 07777);
}

// Runs SQL on a file with a connection of its own, as another program would.
void runSql(const QString& path, const QStringList& statements)
{
    const QString name = QStringLiteral("fixture");
    {
        // The connection and its query live in this inner block so that both are gone before
        // removeDatabase() below. Qt warns of a connection still in use if a copy of it outlives
        // its name, and the name is needed again at the next call.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // A failing QVERIFY records the failure and returns from the function it stands in. In a
        // helper that is the helper alone: the calling test goes on, already marked as failed,
        // with a file that may be half made.
        QVERIFY(db.open());
        QSqlQuery query(db);
        for (const QString& statement : statements)
            QVERIFY2(query.exec(statement), qPrintable(statement));
    }
    // Frees the name "fixture" for the next call. Connections are registered by name for the whole
    // process, so two calls at once would share one entry; the tests make them one after the
    // other.
    QSqlDatabase::removeDatabase(name);
}

// A file that is missing or cannot be read gives an empty array, the same as an empty file.
// unusableFileIsMovedAside leans on this: where no log was found, the expected log is empty and so
// is what is read from the log that must not exist.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A journal of ours holding two records, closed again.
void makeJournal(const QString& path)
{
    Journal::Opened opened = Journal::open(path);
    QVERIFY(opened.journal);
    // The two records are part of what the tests count on: after one more result they expect a
    // count of 3, and after a failed one still 2. Adding a record here means changing those
    // numbers.
    QVERIFY(opened.journal->add(sampleRecord(1)).ok());
    QVERIFY(opened.journal->add(sampleRecord(2)).ok());
}

// The states spoil() can leave a file in. Journal is a sound one, used where the header is patched
// afterwards or the obstacle lies outside the file. The damaged ones are expected to be moved
// aside. Newer, Foreign and ForeignWalLargePages are expected to stay where they are, unless a
// patch also ruins the schema page of a foreign file.
enum class Setup {
    Journal,
    NotADatabase,
    Truncated,
    DamagedPages,
    ResultsPageDamaged,
    ResultsPageDamagedWithLog,
    MagicThenNoise,
    Newer,
    Foreign,
    ForeignWalLargePages
};

// The same seed gives the same bytes on each run, so a row that fails can be run again with the
// very file that failed. bounded(256) yields 0 to 255, the full range of a byte.
QByteArray noise(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

void patch(const QString& path, const Patches& patches)
{
    QFile file(path);
    // ReadWrite keeps what the file holds; WriteOnly by itself would cut it to nothing before the
    // first patch. The bytes are replaced in place, so a patch that ends inside the file leaves
    // its length as it was, and an empty list changes nothing.
    QVERIFY(file.open(QIODevice::ReadWrite));
    for (const auto& [offset, bytes] : patches) {
        QVERIFY(file.seek(offset));
        QCOMPARE(file.write(bytes), bytes.size());
    }
}

// Leaves at `path` a file the journal must not write into as it is.
void spoil(const QString& path, Setup setup)
{
    // The folder must exist before this is called. Journal::open makes the folders it needs, but
    // QFile and the plain connection of runSql() do not, so the callers make the folder first.
    // Nothing stays open on return except what SQLite itself left on disk.
    switch (setup) {
    case Setup::Journal:
        makeJournal(path);
        return;
    case Setup::NotADatabase: {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Фамилия;Экстраверсия\r\nЖуков;15\r\n");
        return;
    }
    case Setup::Truncated:
        makeJournal(path);
        // The header of an SQLite database is 100 bytes long, so 60 bytes end in the middle of it.
        // The 16 bytes of the magic string survive: the file still claims to be a database.
        QVERIFY(QFile::resize(path, 60));
        return;
    case Setup::DamagedPages: {
        makeJournal(path);
        // Every page after the first is overwritten: the tables are there in name only.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        // Page 1 holds the header and the schema table, and ends at byte 4096, so the tables are
        // still listed while their contents are gone. The length stays the same: with ten pages,
        // 40960 bytes, the write below covers 40960 - 4096 = 36864 of them.
        QVERIFY(file.seek(4096));
        file.write(QByteArray(size - 4096, '\xA5'));
        return;
    }
    case Setup::ResultsPageDamaged: {
        makeJournal(path);
        // The table of results alone is overwritten: the journal opens, and a new result fails.
        int page = 0;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "pages");
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec(
                QStringLiteral("SELECT rootpage FROM sqlite_schema WHERE name = 'sealed_result'")));
            QVERIFY(query.next());
            page = query.value(0).toInt();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("pages"));
        // Pages are counted from 1, so page 5 begins at (5 - 1) * 4096 = 16384. The connection
        // that read the number is closed by now; one still open could hold the old page in its
        // cache.
        patch(path, {{(page - 1) * 4096, QByteArray(4096, '\xA5')}});
        return;
    }
    case Setup::ResultsPageDamagedWithLog: {
        spoil(path, Setup::ResultsPageDamaged);
        // Another program's change, left in the log: it closed without copying the log in.
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"), {path});
        QVERIFY2(sqlite.waitForStarted(), "sqlite3 is missing: scripts/setup.sh installs it");
        // SQLite normally copies the log into the database and deletes it when the last connection
        // closes. The first command turns that off for this connection, so the new table and its
        // row stay in the log alone. The journal file itself carries WAL mode over from when it
        // was made, which is why the shell writes a log at all.
        sqlite.write(".dbconfig no_ckpt_on_close on\nCREATE TABLE notes (x);\n"
                     "INSERT INTO notes VALUES (1);\n");
        // The end of its input is what makes the shell leave; without it the wait below would run
        // its full 30 seconds.
        sqlite.closeWriteChannel();
        QVERIFY(sqlite.waitForFinished(30000));
        // Makes sure the log is really there. With an empty one the rows that use this setup would
        // pass or fail as if no other program had written, and would test nothing of their own.
        QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);
        return;
    }
    case Setup::MagicThenNoise: {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The explicit \0 counts and the terminator the compiler adds does not, so the literal is
        // 15 characters and a zero, 16 bytes. With 8192 - 16 = 8176 bytes of noise the file is
        // 8192 long, two pages of 4096: its size gives nothing away.
        file.write(QByteArrayLiteral("SQLite format 3\0") + noise(8192 - 16, 3));
        return;
    }
    case Setup::Newer:
        makeJournal(path);
        // One more than the current version, so the row goes on meaning "newer" when the schema
        // gains a version. The tables are left as this version made them; the number alone has to
        // be enough for the file to be left alone.
        runSql(path,
               {QStringLiteral("PRAGMA user_version=%1").arg(JournalSchema::currentVersion() + 1)});
        return;
    case Setup::Foreign:
        runSql(path, {QStringLiteral("PRAGMA application_id=1234"),
                      QStringLiteral("CREATE TABLE contacts (name TEXT)"),
                      QStringLiteral("INSERT INTO contacts VALUES ('Иванов')")});
        return;
    case Setup::ForeignWalLargePages:
        // 65536-byte pages are written as 1 in the header; WAL sets both format versions to 2.
        runSql(path,
               {QStringLiteral("PRAGMA page_size=65536"), QStringLiteral("PRAGMA journal_mode=WAL"),
                QStringLiteral("PRAGMA application_id=1234"),
                QStringLiteral("CREATE TABLE contacts (name TEXT)")});
        return;
    }
}

bool isRoot()
{
    return ::geteuid() == 0;
}

// What stands in the way of a journal in the journal's place.
enum class Obstacle { None, FolderInPlace, UnwritableFile };

// How causeInRussian makes the keeping of a result fail. Locked needs another process and no more;
// the others need a file system that can be filled or made read-only, so they are skipped unless
// the test runs as root.
enum class Failure { Locked, ReadOnlyJournal, ReadOnlyFolder, NotADatabaseReadOnly, FullDisk };

// A small file system of its own under `mountPoint`, for as long as this lives.
class Tmpfs {
public:
    // A constructor cannot return the failure, so the caller has to ask mounted(). Without that
    // check the files would go into the ordinary folder under the mount point, and the disk that
    // should be full or read-only would be neither.
    Tmpfs(const QString& mountPoint, const char* size)
        : m_point(QFile::encodeName(mountPoint))
    {
        QDir().mkpath(mountPoint);
        const QByteArray options = QByteArray("size=") + size;
        m_mounted = ::mount("tmpfs", m_point.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~Tmpfs()
    {
        // MNT_DETACH takes the mount out of the folder tree even while a file on it is still open,
        // as after a check that ended the test early. A mount left behind would keep the temporary
        // folder from being removed. Where mounting failed, nothing is unmounted, so a mount that
        // was there before is not touched.
        if (m_mounted)
            ::umount2(m_point.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    // A remount keeps the files and changes the flags; source and type are ignored for it, hence
    // the null pointers. Read-only at this level refuses root as well, which mode bits would not
    // do.
    bool makeReadOnly()
    {
        return ::mount(nullptr, m_point.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QByteArray m_point;
    bool m_mounted = false;
};

// A file this process cannot write into, while its folder stays writable, for as long as this
// lives or until restore(). Root writes into a read-only file regardless, so for root the file is
// made unchangeable (chattr +i), where the file system and the process's rights allow it.
class UnwritableFile {
public:
    // Leaves a failure to be asked for with made(): not every file system knows the unchangeable
    // flag, and root in a container may lack the right to set it. A caller that did not ask would
    // test a file that can be written after all.
    explicit UnwritableFile(const QString& path)
        : m_path(QFile::encodeName(path))
    {
        if (::geteuid() != 0) {
            m_made = ::chmod(m_path.constData(), 0400) == 0;
            m_how = "made read-only";
        } else {
            m_made = setImmutable(true);
            m_how = "made unchangeable";
        }
    }
    // Also runs when a failed check ends the test early. An unchangeable file cannot be deleted,
    // even by root, so without this the temporary folder could not be cleared away.
    ~UnwritableFile() { restore(); }
    // A copy would carry m_made with it, and the first of the two to go would make the file
    // writable while the other still counts on it.
    UnwritableFile(const UnwritableFile&) = delete;
    UnwritableFile& operator=(const UnwritableFile&) = delete;

    bool made() const { return m_made; }
    const char* how() const { return m_how; }
    // May be called more than once: m_made is cleared at the end, so after an explicit restore()
    // the destructor finds nothing to do. The mode goes back to 0600, which is what the journal
    // gives its file, not to a remembered one.
    void restore()
    {
        if (!m_made)
            return;
        if (::geteuid() != 0)
            ::chmod(m_path.constData(), 0600);
        else
            setImmutable(false);
        m_made = false;
    }

private:
    bool setImmutable(bool on) const
    {
        // Opened for reading, which is enough for both calls. Opening for writing would fail once
        // the flag is on, and then the flag could not be taken off again.
        const int fd = ::open(m_path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            // The flags are read first and written back whole, so the file keeps its other
            // attributes. With 0x80000 set by the file system, switching 0x10 on gives 0x80010,
            // and switching it off gives 0x80000 again.
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    QByteArray m_path;
    const char* m_how = "";
    // True while the file is held unwritable: set by the constructor if the change succeeded,
    // cleared by restore(). It keeps restore() from altering the mode or flags of a file this
    // object did not change.
    bool m_made = false;
};

// Looks for the 52 unaccented Latin letters and no more; digits, punctuation and Cyrillic letters
// that look like Latin ones do not match. causeInRussian uses it once the quoted file names are
// cut out of the warning.
bool hasLatinLetters(const QString& text)
{
    return text.contains(QRegularExpression(QStringLiteral("[A-Za-z]")));
}

// Another process that takes the journal's write lock and keeps it until told to let go.
class LockHolder {
public:
    explicit LockHolder(const QString& path)
    {
        m_sqlite.start(QStringLiteral("sqlite3"), {path});
        QVERIFY2(m_sqlite.waitForStarted(), "sqlite3 is missing: scripts/setup.sh installs it");
        // BEGIN IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the
        // first write. The INSERT selects with WHERE 0 and so adds no row. The final SELECT is
        // there for its output: reading it back below tells that the shell has got through the
        // lines before it.
        m_sqlite.write("BEGIN IMMEDIATE;\nINSERT INTO sealed_result SELECT * FROM sealed_result "
                       "WHERE 0;\nSELECT 'locked';\n");
        QVERIFY(m_sqlite.waitForReadyRead(10000));
        QCOMPARE(m_sqlite.readAllStandardOutput().trimmed(), QByteArray("locked"));
        // Reached only if the checks above passed: a failing one returns from the constructor and
        // leaves this false. The object exists either way, so each test asks locked() before it
        // relies on the lock.
        m_locked = true;
    }
    ~LockHolder() { release(); }
    bool locked() const { return m_locked; }
    // Gives up the lock and waits up to ten seconds for the process to end, so that the next write
    // does not run into a lock on its way out. The rollback leaves the journal as it was. A second
    // call, such as the destructor's after an explicit release, finds the process gone and
    // returns.
    void release()
    {
        if (m_sqlite.state() == QProcess::NotRunning)
            return;
        m_sqlite.write("ROLLBACK;\n.quit\n");
        m_sqlite.closeWriteChannel();
        m_sqlite.waitForFinished(10000);
    }

private:
    QProcess m_sqlite;
    bool m_locked = false;
};

} // namespace

// A slot with a partner named _data runs once for each row the partner adds, and init() runs
// before each of those runs. So a row starts in an empty folder and cannot see what the row before
// it left.
class JournalTest : public QObject {
    Q_OBJECT
private slots:
    void init();

    void roundTrip_data();
    void roundTrip();
    void reportPathFollowsEachSave();
    void batchIsAllOrNothing();
    void newestAndFilter();
    void modesUnderOpenUmask();
    void everyFolderMadeIsPrivate();
    void copiedInJournalMadePrivate_data();
    void copiedInJournalMadePrivate();
    void writeAheadLogOrRollback_data();
    void writeAheadLogOrRollback();
    void migrationsFromEveryEarlierVersion_data();
    void migrationsFromEveryEarlierVersion();

    void unusableFileIsMovedAside_data();
    void unusableFileIsMovedAside();
    void logInUseIsLeftToItsConnection();
    void fileLeftAlone_data();
    void fileLeftAlone();
    void waitingWarningSaysWhatToDo_data();
    void waitingWarningSaysWhatToDo();
    void busyBeyondTimeout_data();
    void busyBeyondTimeout();
    void waitingResultsBroughtIn_data();
    void waitingResultsBroughtIn();
    void keeperThreadRetriesWhileRunning();
    void readOnlyMount();
    void fullDisk();
    void causeInRussian_data();
    void causeInRussian();
    void deletedRecordLeavesNoTrace();
    void changeOfNoResultSaysSo_data();
    void changeOfNoResultSaysSo();
    void groupChangesAreMarkedForTheServer();
    void sourceChangesGroupsOfAReadOnlyList();
    void sourceRowsByGroup_data();
    void sourceRowsByGroup();
    void listOrderedByGroup_data();
    void listOrderedByGroup();
    void groupTypedInOtherLetterCase_data();
    void groupTypedInOtherLetterCase();

private:
    // The subfolder "data" is not there when a test begins: Journal::open is left to make it, and
    // helpers that write the file themselves need it made first. The tests that need a file system
    // of their own mount it on this very folder.
    QString journalPath() const { return m_dir->filePath(QStringLiteral("data/journal.sqlite")); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void JournalTest::init()
{
    // Replacing the pointer deletes the folder of the run before, with what is in it. The
    // journals, keepers and mounts of that run were local to its test function, so they have been
    // closed or taken away by the time this happens.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void JournalTest::roundTrip_data()
{
    QTest::addColumn<JournalRecord>("record");
    JournalRecord plain = sampleRecord(5);
    QTest::newRow("a test as it finished") << plain;
    JournalRecord hostile =
        sampleRecord(6, QStringLiteral("Robert'); DROP TABLE result;-- \"Бобби\" %s \\0"));
    QTest::newRow("a name full of quotes and SQL") << hostile;
    JournalRecord spaces = sampleRecord(7, QStringLiteral("  Жуков   Иван "));
    QTest::newRow("leading and doubled spaces kept") << spaces;
    // The offset is -5 * 3600 - 1800 = -19800 seconds, five and a half hours behind UTC, so one
    // millisecond past midnight here is 05:30:00.001 in UTC. An offset kept in whole hours, a lost
    // sign or a time cut to seconds would show.
    JournalRecord west = sampleRecord(8);
    west.finishedAt =
        QDateTime(QDate(2026, 1, 1), QTime(0, 0, 0, 1), Qt::OffsetFromUTC, -5 * 3600 - 1800);
    west.reportPath = QStringLiteral("/home/психолог/Жуков Иван.txt");
    QTest::newRow("offset behind UTC, report saved") << west;
    // 24, 0 and 9 are the ends of the scores' ranges, and the times are the largest a qint32
    // holds, 2147483647. A narrower column, or a check that leaves out the end value, would lose
    // or refuse them.
    JournalRecord extremes = sampleRecord(9);
    extremes.extraversion = 24;
    extremes.neuroticism = 0;
    extremes.lie = 9;
    extremes.answers.responseMs.fill(std::numeric_limits<qint32>::max());
    extremes.answers.answeredYes.fill(true);
    QTest::newRow("scores and times at their bounds") << extremes;
    // A default QString is null, which a database driver may bind as NULL. Qt counts null and
    // empty strings as equal, so the record still compares equal when empty texts come back.
    JournalRecord unnamed = sampleRecord(10, QString());
    unnamed.programVersion = QString();
    QTest::newRow("texts never set are kept as empty ones") << unnamed;
    JournalRecord grouped = sampleRecord(11);
    grouped.group = QStringLiteral("7Б, осень 2026");
    QTest::newRow("in a group") << grouped;
}

void JournalTest::roundTrip()
{
    QFETCH(JournalRecord, record);
    {
        // The journal is closed at the end of this block, so the record checked below has been
        // read from the file by a new connection, not from anything the first one remembered.
        Journal::Opened opened = Journal::open(journalPath());
        QVERIFY2(opened.journal, qPrintable(opened.error.reason()));
        const JournalError error = opened.journal->add(record);
        QVERIFY2(error.ok(), qPrintable(error.reason()));
    }
    Journal::Opened reopened = Journal::open(journalPath());
    QVERIFY(reopened.journal);
    QCOMPARE(reopened.journal->count(), 1);
    const std::optional<JournalRecord> found = reopened.journal->find(record.id);
    QVERIFY(found);
    QVERIFY(sameRecord(*found, record));
    // Two QDateTime values are equal when they mean the same instant: midnight at UTC-05:30 equals
    // 05:30 UTC. The offset and the time on the clock are therefore compared by themselves, or a
    // journal that turned them into UTC would pass.
    QCOMPARE(found->finishedAt.offsetFromUtc(), record.finishedAt.offsetFromUtc());
    QCOMPARE(found->finishedAt.time(), record.finishedAt.time());
}

void JournalTest::reportPathFollowsEachSave()
{
    const JournalRecord record = sampleRecord(3);
    ResultKeeper keeper(journalPath());
    QVERIFY(keeper.keep(record).kept);
    for (const QString& saved :
         {QStringLiteral("/tmp/первый.txt"), QStringLiteral("/tmp/второй.txt")}) {
        // Called twice for one result: the later path must replace the earlier. The keeper stays
        // open while another connection reads, so the path has to be committed by the time this
        // returns.
        keeper.noteReportSaved(record.id, saved);
        Journal::Opened reader = Journal::open(journalPath());
        QCOMPARE(reader.journal->find(record.id)->reportPath, saved);
    }
}

void JournalTest::batchIsAllOrNothing()
{
    Journal::Opened opened = Journal::open(journalPath());
    const JournalRecord first = sampleRecord(1);
    JournalRecord again = sampleRecord(2);
    again.id = first.id; // the same result twice: the UUID is unique
    QCOMPARE(opened.journal->addAll({first, again}).problem, JournalProblem::Other);
    // 0 and not 1: the first record would have fitted by itself and went back together with the
    // second. The next call shows that nothing of it stayed, since the same UUID is accepted
    // again.
    QCOMPARE(opened.journal->count(), 0);
    QVERIFY(opened.journal->addAll({first, sampleRecord(3)}).ok());
    QCOMPARE(opened.journal->count(), 2);
}

void JournalTest::newestAndFilter()
{
    Journal::Opened opened = Journal::open(journalPath());
    QVERIFY(opened.journal);
    QList<QUuid> inOrder;
    for (int day = 1; day <= 5; ++day) {
        JournalRecord record = sampleRecord(day);
        // 23:30 at UTC+3 is 20:30 UTC: the testee's own date is the one that counts.
        record.finishedAt =
            QDateTime(QDate(2026, 12, day), QTime(23, 30), Qt::OffsetFromUTC, 3 * 3600);
        QVERIFY(opened.journal->add(record).ok());
        inOrder << record.id;
    }
    // Five results on 1 to 5 December, added in that order: the two newest are those of the 5th
    // and the 4th, later first. These are inOrder[4] and inOrder[3].
    const QList<JournalRecord> newest = opened.journal->newest(2);
    QCOMPARE(newest.size(), 2);
    QCOMPARE(newest[0].id, inOrder[4]);
    QCOMPARE(newest[1].id, inOrder[3]);

    QList<QUuid> seen;
    // Both end dates belong to the range, so of the five days the 2nd, 3rd and 4th are wanted:
    // three records from index 1. They must also arrive from the oldest to the newest, the
    // opposite of newest().
    const JournalFilter days2to4{QDate(2026, 12, 2), QDate(2026, 12, 4), QString()};
    QVERIFY(opened.journal
                ->forEach(days2to4,
                          [&](const JournalRecord& r) {
                              seen << r.id;
                              return true;
                          })
                .ok());
    QCOMPARE(seen, inOrder.mid(1, 3));
}

void JournalTest::modesUnderOpenUmask()
{
    const mode_t previous = ::umask(0);
    ResultKeeper keeper(journalPath());
    // The outcome is stored and checked only once the umask is back. The umask belongs to the
    // whole process, and a check that failed here would return and leave 0 in force for the tests
    // after it. With 0 the system takes no rights away, so the modes seen below are the ones the
    // program asked for.
    const bool kept = keeper.keep(sampleRecord(1)).kept;
    ::umask(previous);
    QVERIFY(kept);
    QCOMPARE(modeOf(QFileInfo(journalPath()).path()), 0700);
    QCOMPARE(modeOf(journalPath()), 0600);
    // The keeper is still open, so its log and shared memory are there to be looked at.
    for (const char* companion : {"-wal", "-shm"}) {
        const QString path = journalPath() + QLatin1String(companion);
        QVERIFY2(QFileInfo::exists(path), companion);
        QCOMPARE(modeOf(path), 0600);
    }
}

// Under umask 000 each folder made for the journal is the user's alone; one that was there is
// left as it was.
void JournalTest::everyFolderMadeIsPrivate()
{
    const QString there = m_dir->filePath(QStringLiteral("there"));
    QVERIFY(QDir().mkdir(there));
    QVERIFY(QFile::setPermissions(there,
                                  QFile::permissions(there) | QFile::ReadOther | QFile::ExeOther));
    // Read back and not assumed, since what mkdir gives depends on the umask of whoever runs the
    // tests. Reading and entering by others was added above, so the mode cannot be 0700: had the
    // program tightened this folder too, the last comparison would fail.
    const int thereMode = modeOf(there);
    const QString path = there + QStringLiteral("/a/b/j.sqlite");
    const mode_t previous = ::umask(0);
    const bool opened = Journal::open(path).journal != nullptr;
    ::umask(previous);
    QVERIFY(opened);
    QCOMPARE(modeOf(there + QStringLiteral("/a")), 0700);
    QCOMPARE(modeOf(there + QStringLiteral("/a/b")), 0700);
    QCOMPARE(modeOf(path), 0600);
    QCOMPARE(modeOf(there), thereMode);
}

void JournalTest::copiedInJournalMadePrivate_data()
{
    // The wanted mode is the copied one without the rights of group and others: 0664 & 0700 =
    // 0600, and 0444 & 0700 = 0400. The last row would catch a program that simply set 0600 and so
    // made a protected file writable.
    QTest::addColumn<int>("copied"); // the mode the journal and its files were copied in with
    QTest::addColumn<int>("mode");   // what they have once the journal is opened for writing
    QTest::newRow("readable by all") << 0644 << 0600;
    QTest::newRow("writable by the group") << 0664 << 0600;
    QTest::newRow("read-only stays read-only") << 0444 << 0400;
}

// A journal copied in from elsewhere, with its log and shared memory and a result waiting,
// all readable by others: opened for writing, each is its owner's alone; the owner's own access
// is left as it was.
void JournalTest::copiedInJournalMadePrivate()
{
    QFETCH(int, copied);
    QFETCH(int, mode);
    makeJournal(journalPath());
    // Another program holds the journal open, so that its log and shared memory stay there.
    const QString name = QStringLiteral("holder");
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        holder.setDatabaseName(journalPath());
        QVERIFY(holder.open());
        // Reading once is what makes SQLite create the log and the shared memory, as the
        // connection alone has not touched the file yet. The query is left unfinished until the
        // modes are checked, which keeps this connection in use.
        QSqlQuery read(holder);
        QVERIFY(read.exec(QStringLiteral("SELECT count(*) FROM sqlite_schema")) && read.next());
        const QString waiting = journalPath() + QStringLiteral("-pending-test.json");
        // Its content is of no interest, only its mode: an empty file named like a waiting result,
        // with "-pending-" after the journal's name, has to be made private along with the others.
        QFile pending(waiting);
        QVERIFY(pending.open(QIODevice::WriteOnly));
        pending.close();
        const QStringList files{journalPath(), journalPath() + QStringLiteral("-wal"),
                                journalPath() + QStringLiteral("-shm"), waiting};
        for (const QString& file : files) {
            QVERIFY2(QFileInfo::exists(file), qPrintable(file));
            QVERIFY(::chmod(QFile::encodeName(file).constData(), mode_t(copied)) == 0);
        }
        Journal::Options options;
        // Whether the journal opens is not asked. A file copied in as 0444 may refuse to be
        // written, depending on who runs the tests, but its mode has to be right in either case.
        options.access = Journal::Options::Access::Existing;
        Journal::open(journalPath(), options);
        for (const QString& file : files)
            QCOMPARE(modeOf(file), mode);
        // Ends the statement before the connection closes at the brace; until then it keeps the
        // log and the shared memory alive for the checks above.
        read.finish();
    }
    QSqlDatabase::removeDatabase(name);
}

void JournalTest::writeAheadLogOrRollback_data()
{
    QTest::addColumn<QString>("vfs");
    QTest::addColumn<bool>("wal");
    QTest::newRow("a local folder") << QString() << true;
    // This locking method of SQLite comes without shared memory, which WAL mode needs, so asking
    // for WAL leaves the database with a rollback journal. It stands in for network folders
    // without needing one.
    QTest::newRow("locks by dot-files, no shared memory")
        << QStringLiteral("unix-dotfile") << false;
}

void JournalTest::writeAheadLogOrRollback()
{
    QFETCH(QString, vfs);
    QFETCH(bool, wal);
    Journal::Options options;
    options.vfs = vfs;
    Journal::Opened opened = Journal::open(journalPath(), options);
    QVERIFY2(opened.journal, qPrintable(opened.error.reason()));
    QCOMPARE(opened.journal->usesWriteAheadLog(), wal);
    const JournalRecord record = sampleRecord(4);
    QVERIFY(opened.journal->add(record).ok());
    QVERIFY(opened.journal->find(record.id));
    QSqlQuery mode(opened.journal->database());
    QVERIFY(mode.exec(QStringLiteral("PRAGMA journal_mode")) && mode.next());
    QCOMPARE(mode.value(0).toString(), wal ? QStringLiteral("wal") : QStringLiteral("delete"));
}

// The loop follows currentVersion(), so a new schema version adds its own row: were the current
// version 3, the rows would be 0, 1 and 2. The current version itself needs none, as nothing is
// migrated from it.
void JournalTest::migrationsFromEveryEarlierVersion_data()
{
    QTest::addColumn<int>("version");
    // Version 0 is a file SQLite has not written yet, or one it made without our tables.
    for (int version = 0; version < JournalSchema::currentVersion(); ++version)
        QTest::addRow("from version %d", version) << version;
}

void JournalTest::migrationsFromEveryEarlierVersion()
{
    QFETCH(int, version);
    const QString name = QStringLiteral("Ёлкина Дарья");
    // For version 0 there is no file at all, and opening the journal makes it from nothing. The
    // other versions get a file with one old result in it, so the later checks of that result are
    // made for them alone.
    if (version > 0) {
        QDir().mkpath(QFileInfo(journalPath()).path());
        const QString connection = QStringLiteral("older");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(journalPath());
            QVERIFY(db.open());
            // Builds the old journal with the program's own steps, stopped at the version wanted.
            // Changing a step that is already in use would change this fixture too, and the test
            // would no longer stand for files made before the change.
            for (int step = 1; step <= version; ++step) {
                const QSqlError error = JournalSchema::runStep(db, step);
                QVERIFY2(!error.isValid(), qPrintable(error.text()));
            }
            // A result kept by that version, written with the columns it had.
            QSqlQuery query(db);
            QVERIFY(query.exec(
                QStringLiteral(
                    "INSERT INTO result (uuid, finished_ms, utc_offset_s, date_line, name, "
                    "extraversion, neuroticism, lie, program_version, host_name) VALUES "
                    "('7f1d7c52-3a4e-4c8e-9a55-0d1f1b2c3d4e', 1797500000000, 10800, '15.12.2026', "
                    "'%1', 15, 20, 3, '1.0.0', 'lab-07')")
                    .arg(name)));
            // From version 2 on, the program wrote the name key itself.
            if (version >= 2)
                QVERIFY(query.exec(
                    QStringLiteral("UPDATE result SET name_key = '%1'").arg(nameKey(name))));
            // The 1 is the id of the result inserted above, the first row of an empty table. After
            // it come two zeros for each question, one for the answer and one for the time, to
            // match the columns that answerColumnList() names.
            QVERIFY(query.exec(QStringLiteral("INSERT INTO result_answers (result_id, %1) VALUES "
                                              "(1%2)")
                                   .arg(JournalSchema::answerColumnList(),
                                        QStringLiteral(", 0").repeated(2 * AnswerKey::ItemCount))));
            QVERIFY(query.exec(
                QStringLiteral("PRAGMA application_id=%1").arg(JournalSchema::ApplicationId)));
            QVERIFY(query.exec(QStringLiteral("PRAGMA user_version=%1").arg(version)));
        }
        QSqlDatabase::removeDatabase(connection);
    }
    // The migration happens inside this call. What follows checks it from several sides: the marks
    // in the header, a new result going in and coming out, the old one intact, and its name gone
    // from the bytes on disk.
    Journal::Opened opened = Journal::open(journalPath());
    QVERIFY2(opened.journal, qPrintable(opened.error.reason()));
    QSqlQuery query(opened.journal->database());
    QVERIFY(query.exec(QStringLiteral("PRAGMA user_version")) && query.next());
    QCOMPARE(query.value(0).toInt(), JournalSchema::currentVersion());
    QVERIFY(query.exec(QStringLiteral("PRAGMA application_id")) && query.next());
    QCOMPARE(query.value(0).toInt(), JournalSchema::ApplicationId);
    JournalRecord record = sampleRecord(11);
    record.group = QStringLiteral("7Б");
    QVERIFY(opened.journal->add(record).ok());
    QVERIFY(sameRecord(*opened.journal->find(record.id), record));
    if (version > 0) {
        // What an older version kept is in no group, and no change of group waits for the server.
        const QUuid old = QUuid::fromString(QStringLiteral("7f1d7c52-3a4e-4c8e-9a55-0d1f1b2c3d4e"));
        const std::optional<JournalRecord> kept = opened.journal->find(old);
        QVERIFY(kept);
        QCOMPARE(kept->group, QString());
        QCOMPARE(kept->name, name);
        QCOMPARE(kept->dateLine, QStringLiteral("15.12.2026"));
        QCOMPARE(kept->finishedAt.offsetFromUtc(), 10800);
        QCOMPARE(std::tuple(kept->extraversion, kept->neuroticism, kept->lie), std::tuple(15, 20, 3));
        QCOMPARE(kept->hostName, QStringLiteral("lab-07"));
        QVERIFY(query.exec(QStringLiteral("SELECT count(*) FROM sealed_result WHERE "
                                          "group_changed_ms IS NOT NULL")) &&
                query.next());
        QCOMPARE(query.value(0).toInt(), 0);
    }
    // Nothing is kept in the clear any more: no table of clear results, no index of names.
    QVERIFY(query.exec(QStringLiteral("SELECT group_concat(name) FROM sqlite_schema WHERE name "
                                      "LIKE 'result%'")) &&
            query.next());
    // The pattern is anchored at the start, so sealed_result does not match it, while result and
    // result_answers would. group_concat over no rows is NULL, which reads as an empty string: the
    // table and the indexes whose names begin so are gone.
    QCOMPARE(query.value(0).toString(), QString());
    QVERIFY(!opened.journal->isProtected());
    QVERIFY(opened.journal->openedKeys());
    // Closed before the folder is searched, so that SQLite has settled its log and the bytes read
    // are those that stay on disk.
    opened.journal.reset();
    for (const QString& file : QDir(QFileInfo(journalPath()).path()).entryList(QDir::Files)) {
        QFile read(QFileInfo(journalPath()).dir().filePath(file));
        QVERIFY(read.open(QIODevice::ReadOnly));
        const QByteArray bytes = read.readAll();
        // Dropping a table is not enough for this: SQLite leaves the old bytes in freed pages
        // until something overwrites them. The files are therefore searched whole, for the name
        // and for its key, as UTF-8, the encoding SQLite stores text in by default.
        QVERIFY2(!bytes.contains(name.toUtf8()), qPrintable(file));
        QVERIFY2(!bytes.contains(nameKey(name).toUtf8()), qPrintable(file));
    }

    // What was kept before the name key existed is found by any part of its name.
    Journal::Opened again = Journal::open(journalPath());
    QStringList found;
    // Neither spelling is the one kept: "ЕЛКИНА" has capitals and Е for Ё, "ёл" a small letter.
    // Both must find "Ёлкина Дарья", whatever version wrote it, so the key has to be worked out
    // for version 1 as well.
    for (const QString& part : {QStringLiteral("ЕЛКИНА"), QStringLiteral("ёл")}) {
        QVERIFY(again.journal
                    ->forEach({QDate(), QDate(), part},
                              [&](const JournalRecord& r) {
                                  found << r.name;
                                  return true;
                              })
                    .ok());
    }
    // The name twice, once for each spelling. From version 0 there is no old result, and the one
    // added above must not match either part, so the list stays empty.
    const QStringList expected = version > 0 ? QStringList{name, name} : QStringList();
    QCOMPARE(found, expected);
}

void JournalTest::unusableFileIsMovedAside_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<Patches>("patches");
    // Whether the keeper opened the journal ahead of the result, as the program does while the
    // test runs, and so started its write-ahead log.
    QTest::addColumn<bool>("openedAhead");
    QTest::newRow("the results' page overwritten")
        << Setup::ResultsPageDamaged << Patches() << false;
    QTest::newRow("the results' page overwritten, the journal opened ahead")
        << Setup::ResultsPageDamaged << Patches() << true;
    QTest::newRow("the results' page overwritten, another program's log beside it")
        << Setup::ResultsPageDamagedWithLog << Patches() << false;
    QTest::newRow("the results' page overwritten, another program's log, opened ahead")
        << Setup::ResultsPageDamagedWithLog << Patches() << true;
    QTest::newRow("not a database, the journal opened ahead")
        << Setup::NotADatabase << Patches() << true;
    QTest::newRow("not a database") << Setup::NotADatabase << Patches() << false;
    QTest::newRow("cut short") << Setup::Truncated << Patches() << false;
    QTest::newRow("pages overwritten") << Setup::DamagedPages << Patches() << false;
    // Leaves the 16 bytes of the magic string and overwrites the rest of the 100-byte header, page
    // size and version numbers included. 16 + 84 = 100, so the schema page behind the header is
    // untouched.
    QTest::newRow("header bytes 16-99 overwritten")
        << Setup::Journal << Patches{{16, noise(84, 16)}} << false;
    QTest::newRow("the magic string, then noise") << Setup::MagicThenNoise << Patches() << false;
    // Each a header SQLite refuses, whose application_id the damage made another program's.
    const std::pair<int, QByteArray> strangeId{68, QByteArray("\x12\x34\x56\x78", 4)};
    // Each patch breaks one rule of the file format. Numbers are stored with the high byte first:
    // 03 E8 is a page size of 1000, 01 00 is 256. Two bytes are needed for the limit of 480: pages
    // of 512 with 0x30 = 48 reserved leave 464. 0x41, 0x21 and 0x1f are 65, 33 and 31, each one
    // off the value required.
    const QList<std::pair<const char*, Patches>> headers = {
        {"page size not a power of two", {{16, QByteArray("\x03\xe8", 2)}}},
        {"page size under 512", {{16, QByteArray("\x01\x00", 2)}}},
        {"write version 3", {{18, QByteArray("\x03", 1)}}},
        {"read version 0", {{19, QByteArray("\x00", 1)}}},
        {"fewer than 480 usable bytes a page", {{16, QByteArray("\x02\x00", 2)}, {20, "\x30"}}},
        {"maximum embedded payload not 64", {{21, "\x41"}}},
        {"minimum embedded payload not 32", {{22, "\x21"}}},
        {"leaf payload not 32", {{23, "\x1f"}}},
        {"schema format 5", {{44, QByteArray("\x00\x00\x00\x05", 4)}}},
    };
    // The foreign application_id goes in with each of them. A program that looked at the id before
    // asking whether the header is sound would take its own damaged journal for another program's
    // and leave it in place, and the result would only wait.
    for (const auto& [name, patches] : headers)
        QTest::addRow("%s", name) << Setup::Journal << (Patches{strangeId} + patches) << false;
    // A well-formed header of another program's, over a first page SQLite cannot read.
    QTest::newRow("another program's header, its schema page overwritten")
        << Setup::Foreign << Patches{{100, QByteArray(400, '\xa5')}} << false;
}

void JournalTest::unusableFileIsMovedAside()
{
    QFETCH(Setup, setup);
    QFETCH(Patches, patches);
    QFETCH(bool, openedAhead);
    QDir().mkpath(QFileInfo(journalPath()).path());
    spoil(journalPath(), setup);
    // Comes after spoil(), which makes the file, and before the bytes are taken as "damaged". For
    // the rows without patches the list is empty and the file stays as spoil() left it.
    patch(journalPath(), patches);
    const QByteArray damaged = bytesOf(journalPath());
    const QStringList before = QDir(QFileInfo(journalPath()).path()).entryList(QDir::Files);
    // The file and its log as found, apart.
    const QString reference = m_dir->filePath(QStringLiteral("found/journal.sqlite"));
    QVERIFY(QDir().mkpath(QFileInfo(reference).path()));
    QVERIFY(QFile::copy(journalPath(), reference));
    // A null array stands for "no log was found", and the checks below ask isNull() to tell which
    // case they are in. The log is read before the keeper starts, since a keeper that opens the
    // journal may write to it.
    const QByteArray log = QFileInfo::exists(journalPath() + QStringLiteral("-wal"))
                               ? bytesOf(journalPath() + QStringLiteral("-wal"))
                               : QByteArray();
    if (!log.isNull())
        QVERIFY(QFile::copy(journalPath() + QStringLiteral("-wal"),
                            reference + QStringLiteral("-wal")));

    const JournalRecord record = sampleRecord(21);
    ResultKeeper::Outcome outcome;
    {
        // The keeper goes out of scope before the folder is looked at, so its connections are
        // closed and what they leave behind on closing is there to be seen.
        ResultKeeper keeper(journalPath());
        if (openedAhead)
            keeper.openAhead();
        outcome = keeper.keep(record);
    }
    QVERIFY2(outcome.kept, qPrintable(outcome.warning));

    // The old file is whole under a name with the date and time, and the warning names it.
    const QDir folder(QFileInfo(journalPath()).path());
    const QStringList aside = folder.entryList({QStringLiteral("journal-повреждён-*.sqlite")});
    QCOMPARE(aside.size(), 1);
    QCOMPARE(bytesOf(folder.filePath(aside.first())), damaged);
    QVERIFY2(outcome.warning.contains(aside.first()), qPrintable(outcome.warning));
    QCOMPARE(before.size(), log.isNull() ? 1 : 3); // nothing else was there to move: the log and
                                                   // its shared memory where found
    // The log found beside the file goes with it as it was found, and no frame of this program's
    // with it: whoever reads the moved file next, here SQLite's own shell, makes of it what it
    // would have made of the file as found.
    const QString moved = folder.filePath(aside.first());
    QCOMPARE(QFileInfo::exists(moved + QStringLiteral("-wal")), !log.isNull());
    QCOMPARE(bytesOf(moved + QStringLiteral("-wal")), log);
    for (const QString& file : {moved, reference}) {
        QProcess sqlite;
        // The exit code is not asked, since the shell may well fail on a damaged file. What counts
        // is the file afterwards: opening a database that has a log can copy the log into it, and
        // the moved file and the reference must come out alike, byte for byte.
        sqlite.start(QStringLiteral("sqlite3"),
                     {file, QStringLiteral("SELECT 1 FROM sqlite_schema")});
        QVERIFY2(sqlite.waitForFinished(30000), "sqlite3 is missing: scripts/setup.sh installs it");
    }
    QCOMPARE(bytesOf(moved), bytesOf(reference));

    Journal::Opened fresh = Journal::open(journalPath());
    QVERIFY(fresh.journal);
    // 1, not 3: the two results of the damaged journal stay in the file moved aside, and the new
    // journal starts with the result that was being kept.
    QCOMPARE(fresh.journal->count(), 1);
    QVERIFY(sameRecord(*fresh.journal->find(record.id), record));
}

// The log a file is left with as it was found stays where another connection uses it: it holds
// that connection's committed changes, which no one else would find without it.
void JournalTest::logInUseIsLeftToItsConnection()
{
    QDir().mkpath(QFileInfo(journalPath()).path());
    makeJournal(journalPath());
    // Looked at while nobody has the journal open and makeJournal() has closed it, so what is
    // remembered is the state before the other connection's log. Restoring that state later must
    // not take the new log away.
    const LogFoundBeside found = LogFoundBeside::look(journalPath());
    const QString name = QStringLiteral("other");
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        other.setDatabaseName(journalPath());
        QVERIFY(other.open());
        QSqlQuery query(other);
        QVERIFY(query.exec(QStringLiteral("CREATE TABLE notes (x)")));
        QVERIFY(query.exec(QStringLiteral("INSERT INTO notes VALUES (7)")));
        QVERIFY(QFileInfo(journalPath() + QStringLiteral("-wal")).size() > 0);

        found.restore(journalPath());
        QProcess reader;
        reader.start(QStringLiteral("sqlite3"),
                     {journalPath(), QStringLiteral("SELECT x FROM notes")});
        QVERIFY2(reader.waitForFinished(30000), "sqlite3 is missing: scripts/setup.sh installs it");
        // The row is committed but not yet in the main file: the other connection is still open,
        // and its few pages are far short of the 1000 at which SQLite copies the log in by itself.
        // Had the log been removed, the reader would find no table of notes.
        QCOMPARE(reader.readAllStandardOutput().trimmed(), QByteArray("7"));
    }
    QSqlDatabase::removeDatabase(name);
}

void JournalTest::fileLeftAlone_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<JournalProblem>("problem");
    QTest::newRow("a newer version's journal") << Setup::Newer << JournalProblem::Newer;
    QTest::newRow("another program's database") << Setup::Foreign << JournalProblem::Foreign;
    QTest::newRow("another program's database, WAL and 64 KiB pages")
        << Setup::ForeignWalLargePages << JournalProblem::Foreign;
}

void JournalTest::fileLeftAlone()
{
    QFETCH(Setup, setup);
    QFETCH(JournalProblem, problem);
    QDir().mkpath(QFileInfo(journalPath()).path());
    spoil(journalPath(), setup);
    // Names and contents of the files before the program has seen them. Journal::open and the
    // keeper both come after this, so a change made by either is caught.
    const auto before = folderContents(QFileInfo(journalPath()).path());

    QCOMPARE(Journal::open(journalPath()).error.problem, problem);
    ResultKeeper::Outcome outcome;
    {
        ResultKeeper keeper(journalPath());
        outcome = keeper.keep(sampleRecord(31));
    }
    QVERIFY(!outcome.kept);
    QVERIFY(outcome.warning.contains(QStringLiteral("не записан в журнал")));
    // The file is as it was; the result waits beside it.
    QVERIFY(outcome.pending);
    auto after = folderContents(QFileInfo(journalPath()).path());
    // One file more and no others: the waiting result. A log, a shared memory file or a copy moved
    // aside would raise the number, and the loop then checks that those that were there hold the
    // same as before.
    QCOMPARE(after.size(), before.size() + 1);
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(after.value(it.key()), it.value());
}

void JournalTest::waitingWarningSaysWhatToDo_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<Obstacle>("obstacle");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("action");
    QTest::newRow("another program's database")
        << Setup::Foreign << Obstacle::None << "принадлежит другой программе"
        << "принадлежит другой программе. Переместите его в другую папку, и при следующем "
           "запуске Velmora начнёт новый журнал";
    QTest::newRow("a folder where the journal should be")
        << Setup::Journal << Obstacle::FolderInPlace << "на месте файла журнала находится папка"
        << "находится папка. Переместите или переименуйте её, и при следующем запуске Velmora "
           "начнёт новый журнал";
    QTest::newRow("a newer version's journal")
        << Setup::Newer << Obstacle::None << "более новой версией"
        << "установите на этом компьютере более новую версию Velmora";
    // The folder takes the waiting result; only the journal's file refuses it.
    QTest::newRow("a journal file that cannot be written")
        << Setup::Journal << Obstacle::UnwritableFile << "файл журнала защищён от записи"
        << "разрешите запись в файл";
}

// A result that cannot go into the journal until the user acts is not promised to go in by
// itself: the warning says where it waits and what to do, and doing it brings it in.
void JournalTest::waitingWarningSaysWhatToDo()
{
    QFETCH(Setup, setup);
    QFETCH(Obstacle, obstacle);
    QFETCH(QString, cause);
    QFETCH(QString, action);
    const QString folder = QFileInfo(journalPath()).path();
    QDir().mkpath(folder);
    std::optional<UnwritableFile> unwritable;
    // A directory under the journal's own name, made in place of the file. The Setup value of that
    // row is not used, since there is no file to spoil.
    if (obstacle == Obstacle::FolderInPlace)
        QVERIFY(QDir().mkpath(journalPath()));
    else
        spoil(journalPath(), setup);
    if (obstacle == Obstacle::UnwritableFile) {
        // Held in an optional outside the keeper's block, so the file stays unwritable while the
        // keeper runs and can be given back below, before the second keeper starts.
        unwritable.emplace(journalPath());
        if (!unwritable->made())
            QSKIP("this file system or this process cannot make a file unchangeable "
                  "(chattr +i needs root and ext4, XFS, Btrfs or a recent tmpfs)");
    }

    const JournalRecord record = sampleRecord(33);
    ResultKeeper::Outcome outcome;
    {
        ResultKeeper keeper(journalPath());
        // Opened ahead, as the program does while a test runs. The obstacle is met here first, and
        // the warning that keep() gives afterwards must still name the cause.
        keeper.openAhead();
        outcome = keeper.keep(record);
    }
    QVERIFY(!outcome.kept);
    QVERIFY(outcome.pending);
    QVERIFY2(outcome.warning.contains(cause), qPrintable(outcome.warning));
    QVERIFY2(outcome.warning.contains(PendingResults::pathFor(journalPath(), record.id)),
             qPrintable(outcome.warning));
    QVERIFY2(outcome.warning.contains(action), qPrintable(outcome.warning));
    // Two sentences that would mislead here: that the result goes in as soon as the journal can
    // take it, though that waits for the user, and that the folder cannot be written, though it
    // has just taken the waiting file.
    QVERIFY2(!outcome.warning.contains(QStringLiteral("как только журнал сможет")),
             qPrintable(outcome.warning));
    QVERIFY2(!outcome.warning.contains(QStringLiteral("папку журнала невозможна")),
             qPrintable(outcome.warning));
    // The remedy for this row is a newer version of the program, which cannot be carried out here,
    // so the test ends with the warning.
    if (setup == Setup::Newer)
        return;

    // Done as the warning says: the next start takes the result into the journal made
    // writable, or into a new one.
    if (unwritable)
        unwritable->restore();
    else
        QVERIFY(QDir().rename(journalPath(), QDir(folder).filePath(QStringLiteral("moved"))));
    {
        ResultKeeper keeper(journalPath());
        // Opening ahead is also what brings in the results waiting beside the journal, so no new
        // result is needed. The journal opened next must hold the record that was refused before.
        keeper.openAhead();
    }
    Journal::Opened fresh = Journal::open(journalPath());
    QVERIFY(fresh.journal);
    QVERIFY(fresh.journal->find(record.id));
}

void JournalTest::busyBeyondTimeout_data()
{
    QTest::addColumn<bool>("restart");
    QTest::newRow("brought in once the lock goes") << false;
    QTest::newRow("brought in at the next start") << true;
}

void JournalTest::busyBeyondTimeout()
{
    QFETCH(bool, restart);
    makeJournal(journalPath());
    LockHolder holder(journalPath());
    QVERIFY(holder.locked());
    // Taken before this process has a connection to the journal, for the reason given further
    // down: reading a file and closing it would drop the locks of a keeper that is already open.
    const auto before = folderContents(QFileInfo(journalPath()).path());

    Journal::Options options;
    // How long a write waits for the lock before it gives up. The holder keeps the lock until it
    // is told otherwise, so a longer wait would change nothing but the time the test takes.
    options.busyTimeoutMs = 200;
    const JournalRecord record = sampleRecord(41);
    // Behind a pointer, so that the row with a restart can destroy this keeper and make another on
    // the same file while the rest of the test stays the same.
    auto keeper = std::make_unique<ResultKeeper>(journalPath(), options);
    const mode_t previous = ::umask(0);
    const ResultKeeper::Outcome outcome = keeper->keep(record);
    ::umask(previous);
    QVERIFY(!outcome.kept);
    QVERIFY2(outcome.warning.contains(QStringLiteral("занят другой программой")),
             qPrintable(outcome.warning));

    // The result waits beside the journal, the user's alone, and the warning says where.
    const QString waiting = PendingResults::pathFor(journalPath(), record.id);
    QVERIFY(outcome.pending);
    QVERIFY2(outcome.warning.contains(waiting), qPrintable(outcome.warning));
    QVERIFY(!outcome.warning.contains(QStringLiteral("Сохраните результат как текст")));
    QCOMPARE(modeOf(waiting), 0600);
    // The number returned is of those still waiting, not of those brought in: 1 while the lock is
    // held, 0 once it is gone. An attempt that fails must leave the waiting file where it is.
    QCOMPARE(keeper->bringInPending(), 1); // still locked

    if (restart) {
        keeper.reset();
        // Read only now: closing a file drops every lock this process holds on it, the open
        // keeper's too.
        QCOMPARE(
            folderContents(QFileInfo(journalPath()).path()).value(QStringLiteral("journal.sqlite")),
            before.value(QStringLiteral("journal.sqlite")));
    }
    holder.release();
    if (restart) {
        keeper = std::make_unique<ResultKeeper>(journalPath(), options);
        keeper->openAhead();
    } else {
        // The same keeper takes the result in once the lock is gone, without a restart. In the
        // other row a new keeper does so in openAhead(), and the checks below hold for both.
        QCOMPARE(keeper->bringInPending(), 0);
    }
    QCOMPARE(keeper->waiting(), 0);
    QVERIFY(!QFileInfo::exists(waiting));
    Journal::Opened after = Journal::open(journalPath());
    QCOMPARE(after.journal->count(), 3);
    QVERIFY(sameRecord(*after.journal->find(record.id), record));
}

void JournalTest::waitingResultsBroughtIn_data()
{
    QTest::addColumn<bool>("alreadyKept");
    QTest::newRow("only beside the journal") << false;
    // Stopped after the journal took it and before its file went: the file goes, the record
    // is not written twice.
    QTest::newRow("in the journal already") << true;
}

void JournalTest::waitingResultsBroughtIn()
{
    QFETCH(bool, alreadyKept);
    makeJournal(journalPath());
    JournalRecord record = sampleRecord(81, QStringLiteral("Ёлкина \"Дарья\""));
    // Half past nine hours behind UTC, -9 * 3600 - 1800 = -34200 seconds. With the quotes and the
    // Ё in the name, the path and the group, this puts the waiting file's own format to the test
    // as well, since the record returns from it and not from memory.
    record.finishedAt =
        QDateTime(QDate(2026, 3, 1), QTime(8, 0), Qt::OffsetFromUTC, -9 * 3600 - 1800);
    record.reportPath = QStringLiteral("/home/психолог/Ёлкина.txt");
    record.group = QStringLiteral("7Б");
    // Makes the state of a program stopped halfway: the record is in the journal and its waiting
    // file is written afterwards, so both exist when the keeper starts.
    if (alreadyKept) {
        Journal::Opened opened = Journal::open(journalPath());
        QVERIFY(opened.journal->add(record).ok());
    }
    // The answer is the text of an error, so an empty one means the file was written.
    QCOMPARE(PendingResults::write(journalPath(), record), QString());
    // Not ours to read: left where it is.
    const QString stranger = PendingResults::pathFor(journalPath(), QUuid::createUuid());
    {
        QFile file(stranger);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Readable as JSON, but its uuid is a number and the rest is missing, so no record can be
        // made of it. It must neither be deleted nor count as waiting, which is why waiting() is 0
        // below while the file still exists.
        file.write("{\"uuid\": 1}");
    }

    ResultKeeper keeper(journalPath());
    keeper.openAhead();
    QCOMPARE(keeper.waiting(), 0);
    QVERIFY(!QFileInfo::exists(PendingResults::pathFor(journalPath(), record.id)));
    QVERIFY(QFileInfo::exists(stranger));
    Journal::Opened after = Journal::open(journalPath());
    // Two from makeJournal() and this one, in both rows. Had the record that was in the journal
    // already been written again, there would be four, or the unique UUID would have refused it
    // and its file would still be there.
    QCOMPARE(after.journal->count(), 3);
    QVERIFY(sameRecord(*after.journal->find(record.id), record));
}

void JournalTest::keeperThreadRetriesWhileRunning()
{
    makeJournal(journalPath());
    LockHolder holder(journalPath());
    QVERIFY(holder.locked());
    const JournalRecord record = sampleRecord(91);
    KeeperThread keeper(journalPath(), 100);
    // keep() answers through a future, and get() waits for it. The lock is still held at this
    // point, so the outcome has to be a result that waits.
    const ResultKeeper::Outcome outcome = keeper.keep(record).get();
    QVERIFY(outcome.pending);

    holder.release();
    const QString waiting = PendingResults::pathFor(journalPath(), record.id);
    // Nothing here asks the keeper to try again: the test only polls for the file to go, for up to
    // 30 seconds. The thread has to notice by itself that the lock is free.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(waiting), 30000);
    Journal::Opened after = Journal::open(journalPath());
    QCOMPARE(after.journal->count(), 3);
    QVERIFY(sameRecord(*after.journal->find(record.id), record));
}

void JournalTest::readOnlyMount()
{
    if (!isRoot())
        QSKIP("mounting a read-only file system needs root; CI runs as root");
    const QString mountPoint = m_dir->filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(mountPoint));
    QVERIFY(::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=4m") ==
            0);
    // Set up right after the mount, ahead of the next check that could end the test early. The
    // mount has to go before the temporary folder can be removed.
    const auto unmount =
        qScopeGuard([&] { ::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH); });
    makeJournal(journalPath());
    // The journal is closed by now, and has to be: the system refuses to make a file system
    // read-only while a file on it is open for writing.
    QVERIFY(::mount(nullptr, QFile::encodeName(mountPoint).constData(), nullptr,
                    MS_REMOUNT | MS_RDONLY, nullptr) == 0);
    const auto before = folderContents(mountPoint);

    ResultKeeper::Outcome outcome;
    {
        ResultKeeper keeper(journalPath());
        outcome = keeper.keep(sampleRecord(51));
    }
    QVERIFY(!outcome.kept);
    // Unlike a locked or foreign journal, this leaves no second place: the waiting file would go
    // into the same folder. The warning must therefore ask the user to save the text instead of
    // promising that the result is kept.
    QVERIFY(!outcome.pending);
    QVERIFY2(outcome.warning.contains(QStringLiteral("не записан в журнал")),
             qPrintable(outcome.warning));
    // Nothing could be kept beside the journal either: the text file is all there will be.
    QVERIFY2(outcome.warning.contains(QStringLiteral("Сохраните результат как текст")),
             qPrintable(outcome.warning));
    QVERIFY2(outcome.warning.contains(QStringLiteral("единственной копией")),
             qPrintable(outcome.warning));
    QCOMPARE(folderContents(mountPoint), before);
}

void JournalTest::fullDisk()
{
    if (!isRoot())
        QSKIP("mounting a small file system needs root; CI runs as root");
    const QString mountPoint = m_dir->filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(mountPoint));
    QVERIFY(::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=4m") ==
            0);
    const auto unmount =
        qScopeGuard([&] { ::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH); });
    makeJournal(journalPath());
    // Whatever room is left goes to another file.
    {
        QFile filler(QDir(mountPoint).filePath(QStringLiteral("filler")));
        // Unbuffered, so a write goes to the file system at once and comes back short or failed
        // when there is no room. With a buffer QFile would accept blocks that do not fit. The loop
        // ends soon: 4 MiB holds at most 1024 blocks of 4096.
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
    }
    const QByteArray journalBefore = bytesOf(journalPath());

    ResultKeeper::Outcome outcome;
    {
        ResultKeeper keeper(journalPath());
        outcome = keeper.keep(sampleRecord(61));
    }
    QVERIFY(!outcome.kept);
    QVERIFY2(outcome.warning.contains(QStringLiteral("не осталось места")),
             qPrintable(outcome.warning));
    QCOMPARE(bytesOf(journalPath()), journalBefore);
    // Gives back the room before the journal is opened again, since opening one in WAL mode needs
    // space for the shared memory. The two old results must still be there.
    QFile::remove(QDir(mountPoint).filePath(QStringLiteral("filler")));
    Journal::Opened after = Journal::open(journalPath());
    QVERIFY(after.journal);
    QCOMPARE(after.journal->count(), 2);
}

void JournalTest::causeInRussian_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QString>("cause");
    // What SQLite or the system said, on standard error: a pattern.
    QTest::addColumn<QString>("original");
    QTest::newRow("locked by another program")
        << Failure::Locked << "журнал занят другой программой"
        << "database is locked";
    QTest::newRow("a journal on a read-only file system")
        << Failure::ReadOnlyJournal << "запись в папку журнала невозможна"
        << "unable to open database file";
    QTest::newRow("a new journal in a read-only folder")
        << Failure::ReadOnlyFolder << "запись в папку журнала невозможна"
        << "Read-only file system";
    QTest::newRow("not a database, and cannot be moved aside")
        << Failure::NotADatabaseReadOnly << "файл журнала не является базой данных"
        << "Read-only file system";
    // SQLite says so when its log cannot grow, and "disk I/O error" when its shared memory
    // cannot: which comes first depends on the room left.
    QTest::newRow("a full disk") << Failure::FullDisk << "на диске не осталось места"
                                 << "(database or disk is full|disk I/O error)";
}

// The warning names the cause in Russian alone; SQLite's or the system's English words, with
// the file, are on standard error for whoever diagnoses the failure.
void JournalTest::causeInRussian()
{
    QFETCH(Failure, failure);
    QFETCH(QString, cause);
    QFETCH(QString, original);
    if (failure != Failure::Locked && !isRoot())
        QSKIP("mounting a file system needs root; CI runs as root");
    const QString folder = QFileInfo(journalPath()).path();
    std::optional<Tmpfs> volume;
    if (failure != Failure::Locked) {
        // Mounted on the journal's own folder before anything is written there, so the files made
        // in the cases below land on the small file system. It is declared outside the switch
        // because it has to last until the end of the test.
        volume.emplace(folder, "4m");
        QVERIFY(volume->mounted());
    }
    std::optional<LockHolder> holder;
    switch (failure) {
    case Failure::Locked:
        makeJournal(journalPath());
        holder.emplace(journalPath());
        QVERIFY(holder->locked());
        break;
    case Failure::ReadOnlyJournal:
        makeJournal(journalPath());
        QVERIFY(volume->makeReadOnly());
        break;
    case Failure::ReadOnlyFolder:
        QVERIFY(volume->makeReadOnly());
        break;
    case Failure::NotADatabaseReadOnly:
        spoil(journalPath(), Setup::NotADatabase);
        QVERIFY(volume->makeReadOnly());
        break;
    case Failure::FullDisk: {
        makeJournal(journalPath());
        QFile filler(QDir(folder).filePath(QStringLiteral("filler")));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        break;
    }
    }

    // Besides hiding the expected line, this makes it compulsory: the test fails if no such
    // warning comes. It must be set before the keeper runs. The folder is escaped because a dot in
    // a path is a wildcard in a pattern; the cause is not, since it may hold alternatives. Both
    // are filled in by one call, so a percent sign in the folder is not replaced a second time.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^velmora: %1/\\S+: .*%2")
                                                .arg(QRegularExpression::escape(folder),
                                                     original)));
    Journal::Options options;
    options.busyTimeoutMs = 200;
    ResultKeeper::Outcome outcome;
    {
        ResultKeeper keeper(journalPath(), options);
        outcome = keeper.keep(sampleRecord(71));
    }
    // Lets the lock go before the checks, so the other process has ended whichever way they turn
    // out. For the other failures the optional is empty and this does nothing.
    holder.reset();
    QVERIFY(!outcome.kept);
    QVERIFY2(outcome.warning.contains(cause), qPrintable(outcome.warning));
    // The files named «…» are the user's own; every word around them is Russian.
    QString words = outcome.warning;
    // Takes out each quoted stretch up to its own closing mark, so of a warning with two file
    // names the words between them stay. A path such as «/tmp/a/journal.sqlite» would otherwise
    // count as Latin letters.
    words.remove(QRegularExpression(QStringLiteral("«[^»]*»")));
    QVERIFY2(!hasLatinLetters(words), qPrintable(outcome.warning));
}

void JournalTest::deletedRecordLeavesNoTrace()
{
    const JournalRecord record = sampleRecord(71, QStringLiteral("Неповторимая Фамилия"));
    Journal::Opened opened = Journal::open(journalPath());
    QVERIFY(opened.journal->add(sampleRecord(72)).ok());
    QVERIFY(opened.journal->add(record).ok());
    // What the journal kept of it, sealed: a copy of these bytes anywhere would still open.
    QByteArray sealed;
    // The bytes have to be fetched before the record is removed, as there is no other way to know
    // what to look for. Returning false stops the reading after the one row that the UUID picks.
    opened.journal->readSealed(QStringLiteral("r.uuid = ?"),
                               {record.id.toString(QUuid::WithoutBraces)}, QString(),
                               [&sealed](const SealedRow& row) {
                                   sealed = row.content;
                                   return false;
                               });
    // More than 64 bytes means the loop below has at least two pieces to look for. Had nothing
    // been read, it would have none, and the test would pass without searching.
    QVERIFY(sealed.size() > 64);
    QVERIFY(opened.journal->remove({record.id}).ok());
    QCOMPARE(opened.journal->count(), 1);
    for (const char* suffix : {"", "-wal"}) {
        const QByteArray bytes = bytesOf(journalPath() + QLatin1String(suffix));
        // Searched in pieces of 32 because a leftover may be broken up: across pages, or partly
        // overwritten. With 100 bytes the pieces begin at 0, 32 and 64, and the last four bytes
        // are not looked for. The journal is still open, so its log is there to be searched too.
        for (qsizetype at = 0; at + 32 <= sealed.size(); at += 32)
            QVERIFY2(!bytes.contains(sealed.mid(at, 32)),
                     qPrintable(QStringLiteral("%1 at %2").arg(QLatin1String(suffix)).arg(at)));
    }
}

namespace {

// What groupStateOf() reads of one result: its group, and the time of a change still to be sent to
// the server. An empty changedMs means that no change waits.
struct GroupState {
    QString group; // group_name, "<NULL>" for none
    std::optional<qint64> changedMs;
};

GroupState groupStateOf(Journal& journal, const QUuid& id)
{
    // The group is read through find(), which opens the sealed record, while the mark is a plain
    // column and is read by SQL on the same connection. Comparing both shows that a change of
    // group and its mark go together.
    const std::optional<JournalRecord> record = journal.find(id);
    QSqlQuery query(journal.database());
    query.prepare(QStringLiteral("SELECT group_changed_ms FROM sealed_result WHERE uuid = ?"));
    query.addBindValue(id.toString(QUuid::WithoutBraces));
    // A result that is not there gives "<missing>", which differs from "<NULL>" for one without a
    // group. A test that expects no group thus fails if the result itself was lost.
    if (!record || !query.exec() || !query.next())
        return {QStringLiteral("<missing>"), std::nullopt};
    GroupState state;
    state.group = record->group.isEmpty() ? QStringLiteral("<NULL>") : record->group;
    // NULL read as a number is 0, which would look like a change made at the start of 1970. The
    // optional stays empty instead.
    if (!query.isNull(0))
        state.changedMs = query.value(0).toLongLong();
    return state;
}

} // namespace

// What is asked of the journal for the given ids. The kept result is in "7Б": SetGroup moves to
// "8А", a real change, while SetSameGroup asks for the group it is in already, which must not be
// taken for a result that is gone.
enum class Change { Remove, SetGroup, SetSameGroup };
Q_DECLARE_METATYPE(Change)

void JournalTest::changeOfNoResultSaysSo_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("includeKept"); // one of the ids is a result the journal holds
    QTest::addColumn<JournalProblem>("problem");
    QTest::newRow("deleting results no longer there")
        << Change::Remove << false << JournalProblem::NoSuchResult;
    QTest::newRow("deleting one there and one gone") << Change::Remove << true << JournalProblem::None;
    QTest::newRow("grouping results no longer there")
        << Change::SetGroup << false << JournalProblem::NoSuchResult;
    QTest::newRow("grouping one there and one gone")
        << Change::SetGroup << true << JournalProblem::None;
    QTest::newRow("grouping a result already in the group")
        << Change::SetSameGroup << true << JournalProblem::None;
}

// A deletion or change that touched no row is not reported as done.
void JournalTest::changeOfNoResultSaysSo()
{
    QFETCH(Change, change);
    QFETCH(bool, includeKept);
    QFETCH(JournalProblem, problem);
    Journal::Opened opened = Journal::open(journalPath());
    QVERIFY(opened.journal);
    JournalRecord kept = sampleRecord(3);
    kept.group = QStringLiteral("7Б");
    QVERIFY(opened.journal->add(kept).ok());
    // A new random UUID that the journal does not hold. It is in the list in each row, so a list
    // with one id there and one gone has to count as done, and fails only if none is there.
    QList<QUuid> ids{QUuid::createUuid()};
    if (includeKept)
        ids << kept.id;
    const JournalError error = change == Change::Remove
                                   ? opened.journal->remove(ids)
                                   : opened.journal->setGroup(
                                         ids, change == Change::SetSameGroup
                                                  ? QStringLiteral("7Б")
                                                  : QStringLiteral("8А"));
    QCOMPARE(error.problem, problem);
    if (!error.ok())
        QCOMPARE(error.reason(), QStringLiteral("этих результатов уже нет в журнале"));
    // The kept result is gone only where it was in the list and the change was a removal. In the
    // other four rows it must still be counted, also after the error.
    QCOMPARE(opened.journal->count(), change == Change::Remove && includeKept ? 0 : 1);
}

void JournalTest::groupChangesAreMarkedForTheServer()
{
    Journal::Opened opened = Journal::open(journalPath());
    Journal& journal = *opened.journal;
    QList<JournalRecord> records;
    for (int i = 0; i < 3; ++i)
        records << sampleRecord(i);
    records[2].group = QStringLiteral("7Б");
    QVERIFY(journal.addAll(records).ok());
    const QUuid a = records[0].id, b = records[1].id, c = records[2].id;
    // Kept with its group: the server gets it with the result, no change waits.
    QVERIFY(!groupStateOf(journal, c).changedMs);

    // The clock is read before and after, and the mark has to lie between the two, ends included,
    // since the whole change can happen within one millisecond.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    // Three ids for three cases: one result without a group, one in "7Б" already, and one the
    // journal does not hold. The spaces around the name must go first, or the second would be seen
    // as changed and marked.
    QVERIFY(journal.setGroup({a, c, QUuid::createUuid()}, QStringLiteral("  7Б  ")).ok());
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    const GroupState first = groupStateOf(journal, a);
    QCOMPARE(first.group, QStringLiteral("7Б"));
    QVERIFY(first.changedMs && *first.changedMs >= before && *first.changedMs <= after);
    // Already in it: nothing changed, nothing to send.
    QVERIFY(!groupStateOf(journal, c).changedMs);
    QCOMPARE(groupStateOf(journal, b).group, QStringLiteral("<NULL>"));
    QVERIFY(!groupStateOf(journal, b).changedMs);

    // Taken out of the group: none is NULL, and the change is marked again.
    QVERIFY(journal.setGroup({a, c}, QString()).ok());
    QCOMPARE(groupStateOf(journal, a).group, QStringLiteral("<NULL>"));
    QCOMPARE(groupStateOf(journal, c).group, QStringLiteral("<NULL>"));
    QVERIFY(groupStateOf(journal, a).changedMs && groupStateOf(journal, c).changedMs);
    QCOMPARE(journal.find(a)->group, QString());

    // A change the server made already clears the marks, also where the group stays.
    QVERIFY(journal.setGroup({a, c}, QString(), Journal::GroupMark::OnServer).ok());
    QVERIFY(!groupStateOf(journal, a).changedMs && !groupStateOf(journal, c).changedMs);
    QVERIFY(journal.setGroup({b}, QStringLiteral("8А"), Journal::GroupMark::OnServer).ok());
    QCOMPARE(groupStateOf(journal, b).group, QStringLiteral("8А"));
    QVERIFY(!groupStateOf(journal, b).changedMs);

    // Held by another program: nothing changes, and the cause says so.
    LockHolder holder(journalPath());
    QVERIFY(holder.locked());
    Journal::Options quick;
    quick.busyTimeoutMs = 50;
    // A second connection with a short wait, so the refusal comes after 50 ms. Opening works
    // although the lock is held, because in WAL mode a writer does not keep others from reading.
    // The first connection then checks that neither result changed.
    Journal::Opened second = Journal::open(journalPath(), quick);
    QCOMPARE(second.journal->setGroup({a, b}, QStringLiteral("9В")).problem, JournalProblem::Busy);
    holder.release();
    QCOMPARE(groupStateOf(journal, a).group, QStringLiteral("<NULL>"));
    QCOMPARE(groupStateOf(journal, b).group, QStringLiteral("8А"));
}

void JournalTest::sourceChangesGroupsOfAReadOnlyList()
{
    QList<JournalRecord> records{sampleRecord(1), sampleRecord(2)};
    {
        Journal::Opened writer = Journal::open(journalPath());
        QVERIFY(writer.journal->addAll(records).ok());
    }
    Journal::Options readOnly;
    readOnly.access = Journal::Options::Access::ReadOnly;
    Journal::Opened opened = Journal::open(journalPath(), readOnly);
    QVERIFY(opened.journal);
    // Takes the journal over, so opened.journal is empty from here on and everything goes through
    // the source. The list was opened for reading only, and yet the change of group below must
    // succeed.
    LocalJournalSource source(std::move(opened.journal));
    QSignalSpy finished(&source, &JournalSource::groupSetFinished);
    const QList<QUuid> ids{records[0].id, records[1].id};

    source.requestSetGroup(ids, QStringLiteral(" 7Б,  осень 2026 "));
    // Counted without running an event loop: the answer has been given by the time the request
    // returns. The second argument of the signal is the group as it was kept, the third the text
    // of an error, empty on success.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished[0][1].toString(), QStringLiteral("7Б, осень 2026"));
    QCOMPARE(finished[0][2].toString(), QString());
    QCOMPARE(source.groups(), QStringList{QStringLiteral("7Б, осень 2026")});
    const QList<JournalRow> rows = source.rows(source.keysOf(ids));
    QCOMPARE(rows.size(), 2);
    for (const JournalRow& row : rows)
        QCOMPARE(row.group, QStringLiteral("7Б, осень 2026"));
    // Its own change is not news from elsewhere.
    QVERIFY(!source.changedElsewhere());

    // A name the journal does not take changes nothing, and says why.
    for (const QString& bad : {QStringLiteral("7Б\t\u200bосень"), QString(61, u'Я')}) {
        const qsizetype answered = finished.size();
        // One name has a tab and a zero-width space in it, the other is 61 letters long. Each must
        // be answered exactly once, with a reason, and the list of groups must stay as it was.
        source.requestSetGroup(ids, bad);
        QCOMPARE(finished.size(), answered + 1);
        const QString error = finished.last()[2].toString();
        QVERIFY2(error.startsWith(QStringLiteral("Группа не изменена")), qPrintable(error));
        QCOMPARE(source.groups(), QStringList{QStringLiteral("7Б, осень 2026")});
    }

    source.requestSetGroup({records[0].id}, QString());
    QCOMPARE(finished.last()[2].toString(), QString());
    QCOMPARE(source.record(records[0].id)->group, QString());
}

void JournalTest::sourceRowsByGroup_data()
{
    QTest::addColumn<GroupChoice>("choice");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("names");
    const QStringList all{"Жуков", "Ёлкина", "Петров", "Жукова"};
    QTest::newRow("every group") << GroupChoice::Any << QString() << QString() << all;
    QTest::newRow("one group") << GroupChoice::One << "7Б" << QString()
                               << QStringList{"Жуков", "Петров"};
    QTest::newRow("no group") << GroupChoice::None << QString() << QString()
                              << QStringList{"Ёлкина"};
    // "жук" fits both Жуков and Жукова, but she is in "8А", so one name is left. The two
    // conditions have to hold together.
    QTest::newRow("one group, a part of a name") << GroupChoice::One << "7Б"
                                                 << "жук" << QStringList{"Жуков"};
    QTest::newRow("a group in other letter case")
        << GroupChoice::One << "7б" << QString() << QStringList{"Жуков", "Петров"};
    QTest::newRow("no part of a group's name")
        << GroupChoice::One << "7" << QString() << QStringList();
}

void JournalTest::sourceRowsByGroup()
{
    QFETCH(GroupChoice, choice);
    QFETCH(QString, group);
    QFETCH(QString, name);
    QFETCH(QStringList, names);
    const QStringList people{"Жуков", "Ёлкина", "Петров", "Жукова"};
    const QStringList groups{"7Б", QString(), "7Б", "8А"};
    QList<JournalRecord> records;
    for (int i = 0; i < people.size(); ++i) {
        records << sampleRecord(i, people[i]);
        records.last().finishedAt = records.last().finishedAt.addSecs(60 * i);
        records.last().group = groups[i];
    }
    Journal::Opened opened = Journal::open(journalPath());
    QVERIFY(opened.journal->addAll(records).ok());
    LocalJournalSource source(std::move(opened.journal));
    JournalFilter filter;
    filter.groupChoice = choice;
    filter.group = group;
    filter.name = name;
    // Starts with a text so that the check below proves allRows() clears it on success, and does
    // not merely leave it alone.
    QString error = QStringLiteral("not cleared");
    const QList<JournalRow> rows = source.allRows(filter, &error);
    QCOMPARE(error, QString());
    QStringList listed;
    for (const JournalRow& row : rows) {
        listed << row.name;
        // Finds the expected group by the person's place in the list above, which works because
        // the four names differ.
        QCOMPARE(row.group, groups[people.indexOf(row.name)]);
    }
    QCOMPARE(listed, names); // in the order of their finishing
}

void JournalTest::listOrderedByGroup_data()
{
    QTest::addColumn<bool>("descending");
    QTest::addColumn<GroupChoice>("choice");
    QTest::addColumn<QStringList>("listed"); // "group=name", from the first row

    const QStringList ascending = resultsOfManyGroupsByGroup();
    // The whole list is turned round, so within one group the results change their order too, not
    // just the groups among themselves.
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    QTest::newRow("ascending") << false << GroupChoice::Any << ascending;
    QTest::newRow("descending") << true << GroupChoice::Any << descending;
    // With a single group there is nothing for the groups to sort by, so the time of finishing
    // decides, and descending it puts N10 before N3.
    QTest::newRow("one group, by its finishing")
        << true << GroupChoice::One << QStringList{"7Б=N10", "7Б=N3"};
}

// The list ordered by group puts the groups in the order the group filter lists them, not in
// the order of their code points ("10А" before "7Б", Latin first, "Ёлки" before "Елки").
void JournalTest::listOrderedByGroup()
{
    QFETCH(bool, descending);
    QFETCH(GroupChoice, choice);
    const QList<JournalRecord> records = resultsOfManyGroups();
    {
        Journal::Opened writer = Journal::open(journalPath());
        QVERIFY(writer.journal->addAll(records).ok());
    }
    Journal::Opened opened = Journal::open(journalPath());
    LocalJournalSource source(std::move(opened.journal));
    JournalQuery query;
    query.sort = {JournalColumn::Group, descending};
    query.filter.groupChoice = choice;
    // Set for all the rows, but it narrows the list only where the choice is One; with Any the
    // results of the other groups must still come.
    query.filter.group = QStringLiteral("7Б");
    QSignalSpy read(&source, &JournalSource::keysRead);
    source.requestKeys(query, 1);
    // Waits for a signal whose third argument says the reading is complete. That last signal is
    // the one used: its second argument is the list of keys, its fourth the text of an error.
    QTRY_VERIFY(!read.isEmpty() && read.last().at(2).toBool());
    QCOMPARE(read.last().at(3).toString(), QString());
    // The rows come in any order; the keys are the list's.
    const QList<qint64> keys = read.last().at(1).value<QList<qint64>>();
    // Rows are looked up by key, so the list can be put together in the order of the keys. A key
    // without a row gives an empty string, which makes the comparison fail instead of going
    // unnoticed.
    QHash<qint64, QString> shown;
    for (const JournalRow& row : source.rows(keys))
        shown.insert(row.key, row.group + u'=' + row.name);
    QStringList listed;
    for (const qint64 key : keys)
        listed << shown.value(key);
    QTEST(listed, "listed");

    // The same order as the filter's.
    QStringList groups;
    // Gets the order of the groups from the expected rows: "7Б=N10" gives "7Б". A group is taken
    // the first time it appears, and results without one are passed over, since the filter's list
    // has no entry for them.
    for (const QString& shown : resultsOfManyGroupsByGroup()) {
        const QString group = shown.section(u'=', 0, 0);
        if (!group.isEmpty() && !groups.contains(group))
            groups << group;
    }
    QCOMPARE(source.groups(), groups);
}

void JournalTest::groupTypedInOtherLetterCase_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("the group there is, in small letters") << "7б осень"
                                                          << "7Б осень";
    QTest::newRow("with ё in capitals") << " ЁЛКИ "
                                        << "Ёлки";
    // Letter case alone joins two names. Searching for a person treats Е and Ё as one letter, but
    // here they make two groups, so "ЕЛКИ" stays a group of its own beside "Ёлки".
    QTest::newRow("Е is not Ё") << "ЕЛКИ"
                                << "ЕЛКИ";
    QTest::newRow("exactly as it is") << "7Б осень"
                                      << "7Б осень";
    QTest::newRow("a new group") << "8в"
                                 << "8в";
}

// A name that differs from a group of the journal in letter case alone is that group: a class
// does not split in two because its letter was typed small once.
void JournalTest::groupTypedInOtherLetterCase()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QList<JournalRecord> records{sampleRecord(1), sampleRecord(2), sampleRecord(3)};
    records[0].group = QStringLiteral("7Б осень");
    records[1].group = QStringLiteral("Ёлки");
    {
        Journal::Opened writer = Journal::open(journalPath());
        QVERIFY(writer.journal->addAll(records).ok());
    }
    Journal::Opened opened = Journal::open(journalPath());
    LocalJournalSource source(std::move(opened.journal));
    QSignalSpy finished(&source, &JournalSource::groupSetFinished);
    source.requestSetGroup({records[2].id}, typed);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished[0][2].toString(), QString());
    QCOMPARE(finished[0][1].toString(), kept);
    QCOMPARE(source.record(records[2].id)->group, kept);
    // The rule by itself, without a journal: spaces are tidied first, then the name is looked up
    // among the groups there are. The order matters for " ЁЛКИ ", which with its spaces would
    // match nothing.
    QCOMPARE(GroupName::existingSpelling(GroupName::normalized(typed),
                                         {QStringLiteral("7Б осень"), QStringLiteral("Ёлки")}),
             kept);

    // A test finished with the group given so (velmora --group, or the settings) joins it too.
    JournalRecord later = sampleRecord(4);
    later.group = typed;
    {
        // The keeper writes while the source still has its journal open. The source must then find
        // the new result, with the group spelled as it is in the journal and not as it was typed.
        ResultKeeper keeper(journalPath());
        QVERIFY(keeper.keep(later).kept);
    }
    QCOMPARE(source.record(later.id)->group, kept);
}

// Makes a main() with a QCoreApplication, so the tests need no display, and runs the slots one
// after the other in this process. The include after it is the code moc makes for a Q_OBJECT class
// declared in a .cpp file; without it the program would not link.
QTEST_GUILESS_MAIN(JournalTest)
#include "tst_journal.moc"
