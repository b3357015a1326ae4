// A pupil at the account the whole class uses, on a lab with a real PostgreSQL cluster that this
// test starts and removes: after 25 testees have taken the test on that account, each with a copy
// of the program's own keeper and sender, nothing the account or the lab's role can reach holds a
// testee's name, in UTF-8, UTF-16 or Windows-1251: not the journal, its log, the key set beside
// it, a result waiting beside it, the settings, libpq's password file, nor a dump of the server
// as the lab's role or as its owner. The journal window and the export refuse without the
// password, though the export takes the result waiting beside the journal into it, sealed, as a
// test would. The psychologist, with the password or the recovery code, has all 25, exact, on
// this computer and from the server, and here the one that waited too.

#include "../journal/JournalFixtures.h"
#include "PgCluster.h"
#include "ServerFixtures.h"

#include "journal/Journal.h"
#include "journal/JournalProtection.h"
#include "journal/PendingResults.h"
#include "journal/ResultKeeper.h"
#include "logic/AnswerKey.h"
#include "logic/ItemList.h"
#include "logic/TestRun.h"
#include "server/ServerJournalSource.h"
#include "server/ServerKeys.h"
#include "journal/SealedContent.h"
#include "ui/journal/JournalWindow.h"
#include "vault/OpenedKeys.h"
#include "vault/PasswordKey.h"

#include <QAction>
#include <QDirIterator>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

const QString password = QStringLiteral("Пароль психолога 2026");

// Twenty-five testees of one class, names of every kind a Russian class has.
QStringList aClass()
{
    const QStringList surnames{"Ёлкина",   "Щукин",    "Жукова",    "Иванов",   "Соколова",
                               "Чернов",   "Лебедева", "Фёдоров",   "Эйдельман", "Юсупова",
                               "Ярославцев", "Цой",    "Шаповалова", "Хромов",   "Гюльбекова"};
    const QStringList given{"Дарья",   "Пётр",   "Анна",  "Илья",   "Мария",
                            "Тимофей", "Алёна",  "Егор",  "Софья",  "Матвей"};
    QStringList names;
    for (int i = 0; i < 25; ++i)
        names << QStringLiteral("%1 %2 %3-я")
                     .arg(surnames.at(i % surnames.size()), given.at(i % given.size()))
                     .arg(i + 1);
    return names;
}

// Scores the answers as the question window does: what a stored result's scores must be.
std::array<int, 3> scoresOf(const AnswerSheet& answers)
{
    TTestRun run;
    for (const bool yes : answers.answeredYes)
        run.recordAnswer(yes ? AnswerKey::Yes : AnswerKey::No);
    return {run.ExtraversionScore, run.NeuroticismScore, run.LieScore};
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file under `folder`, its bytes one after another.
QByteArray bytesUnder(const QString& folder, const QStringList& nameFilters = {})
{
    QByteArray bytes;
    QDirIterator files(folder, nameFilters, QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        bytes += bytesOf(files.next());
    return bytes;
}

using Reach = std::function<QByteArray()>;

} // namespace

Q_DECLARE_METATYPE(Reach)

class PupilAccountTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void pupilFindsNoName_data();
    void pupilFindsNoName();
    void pupilIsRefused();
    void psychologistHasEveryResult_data();
    void psychologistHasEveryResult();

private:
    QString home() const { return m_dir.filePath(QStringLiteral("lab-account")); }
    QString journal() const
    {
        return home() + QStringLiteral("/.local/share/Velmora/journal.sqlite");
    }
    // A copy of the program at the end of a test, on the lab's account.
    int keepAndSend(const QString& name);

    QTemporaryDir m_dir;
    PgCluster m_cluster;
    QString m_database = QStringLiteral("school");
    TestKeys m_keys;
    QString m_recoveryCode;
    QStringList m_names;
    // The journal window open on the lab's computer meanwhile: its connection keeps the log.
    std::unique_ptr<Journal> m_window;
};

void PupilAccountTest::initTestCase()
{
    QVERIFY2(QFileInfo(qEnvironmentVariable("KEEP_AND_SEND")).isExecutable() &&
                 QFileInfo(qEnvironmentVariable("VELMORA_BINARY")).isExecutable(),
             "run through ctest, which sets VELMORA_BINARY and KEEP_AND_SEND");
    QString error;
    QVERIFY2(m_cluster.start(&error), qPrintable(error));
    QVERIFY(m_cluster.createDatabase(m_database));
    // The psychologist protected a journal and set up the server with its key set.
    JournalKeys::Created created = JournalKeys::create(password, quickKdf());
    QVERIFY(created.keys);
    m_keys = {*created.keys, OpenedKeys::of(std::move(created.opened))};
    m_recoveryCode = created.recoveryCode;
    QVERIFY(makeJournal(m_cluster, m_database, m_keys.keys));

    // The lab's account: its settings name the server, libpq's file holds the lab role's
    // password, and the current group is set.
    QVERIFY(QDir().mkpath(home() + QStringLiteral("/.config/Velmora")));
    {
        QSettings settings(home() + QStringLiteral("/.config/Velmora/Velmora.conf"),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("server"),
                          QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=%3 sslmode=disable")
                              .arg(m_cluster.port())
                              .arg(m_database, PgCluster::passwordRole()));
        settings.setValue(QStringLiteral("group"), QStringLiteral("7Б"));
    }
    QFile pgpass(home() + QStringLiteral("/.pgpass"));
    QVERIFY(pgpass.open(QIODevice::WriteOnly));
    pgpass.write(QStringLiteral("*:*:*:%1:%2\n")
                     .arg(PgCluster::passwordRole(), PgCluster::rolePassword())
                     .toUtf8());
    pgpass.close();
    QVERIFY(pgpass.setPermissions(QFile::ReadOwner | QFile::WriteOwner));

    m_names = aClass();
    for (const QString& name : std::as_const(m_names)) {
        QCOMPARE(keepAndSend(name), 0);
        if (!m_window) {
            Journal::Options readOnly;
            readOnly.access = Journal::Options::Access::ReadOnly;
            m_window = std::move(Journal::open(journal(), readOnly).journal);
            QVERIFY(m_window);
        }
    }
    // One more whose journal could not be written: it waits beside it.
    const QString journalAway = journal() + QStringLiteral(".away");
    m_window.reset();
    QVERIFY(QFile::rename(journal(), journalAway));
    QVERIFY(QDir().mkdir(journal()));
    const QString waiting = QStringLiteral("Ожидающая Зинаида 26-я");
    {
        ResultKeeper keeper(journal());
        QVERIFY(keeper.keep(sampleRecord(26, waiting)).pending);
    }
    QVERIFY(QDir(journal()).removeRecursively());
    QVERIFY(QFile::rename(journalAway, journal()));
    Journal::Options readOnly;
    readOnly.access = Journal::Options::Access::ReadOnly;
    m_window = std::move(Journal::open(journal(), readOnly).journal);
    QVERIFY(m_window);
    QCOMPARE(PendingResults::list(journal()).size(), 1);
    m_names << waiting;
}

void PupilAccountTest::cleanupTestCase()
{
    m_window.reset();
}

int PupilAccountTest::keepAndSend(const QString& name)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home());
    environment.remove(QStringLiteral("PGPASSFILE"));
    environment.remove(QStringLiteral("XDG_DATA_HOME"));
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    process.setProcessEnvironment(environment);
    QSettings settings(home() + QStringLiteral("/.config/Velmora/Velmora.conf"),
                       QSettings::IniFormat);
    process.start(qEnvironmentVariable("KEEP_AND_SEND"),
                  {journal(), settings.value(QStringLiteral("server")).toString(), name,
                   QString::number(QDateTime::currentMSecsSinceEpoch())});
    if (!process.waitForFinished(60000))
        return -1;
    // What went wrong, for whoever reads a failed run.
    if (process.exitCode() != 0)
        qWarning("keep_and_send %s: exit %d: %s", qPrintable(name), process.exitCode(),
                 process.readAllStandardError().constData());
    return process.exitCode();
}

void PupilAccountTest::pupilFindsNoName_data()
{
    QTest::addColumn<Reach>("reach");
    QTest::newRow("the journal") << Reach([this] { return bytesOf(journal()); });
    QTest::newRow("its write-ahead log") << Reach([this] {
        return bytesOf(journal() + QStringLiteral("-wal"));
    });
    QTest::newRow("its shared memory") << Reach([this] {
        return bytesOf(journal() + QStringLiteral("-shm"));
    });
    QTest::newRow("the key set beside it") << Reach([this] {
        return bytesOf(journal() + QStringLiteral("-keys"));
    });
    QTest::newRow("a result waiting beside it") << Reach([this] {
        return bytesUnder(QFileInfo(journal()).path(), {QStringLiteral("*-pending-*")});
    });
    QTest::newRow("the settings") << Reach([this] {
        return bytesUnder(home() + QStringLiteral("/.config"));
    });
    QTest::newRow("libpq's password file") << Reach([this] {
        return bytesOf(home() + QStringLiteral("/.pgpass"));
    });
    QTest::newRow("everything in the account's home") << Reach([this] { return bytesUnder(home()); });
    QTest::newRow("the server, as the lab's role reads it, pg_dump too") << Reach([this] {
        // pg_dump as the lab's role stops at the results it may not read: what the role can
        // read is read with psql instead, table by table, the refusal of the rest included.
        QProcess psql;
        psql.setProcessChannelMode(QProcess::MergedChannels);
        psql.start(PgCluster::binary(QStringLiteral("psql")),
                   {QStringLiteral("-X"), QStringLiteral("-h"), m_cluster.folder(),
                    QStringLiteral("-p"), QString::number(m_cluster.port()), QStringLiteral("-U"),
                    PgCluster::passwordRole(), QStringLiteral("-d"), m_database,
                    QStringLiteral("-c"), QStringLiteral("SELECT uuid FROM velmora_result"),
                    QStringLiteral("-c"), QStringLiteral("SELECT * FROM velmora_key"),
                    QStringLiteral("-c"), QStringLiteral("SELECT * FROM velmora_erased"),
                    QStringLiteral("-c"), QStringLiteral("SELECT * FROM velmora_schema"),
                    QStringLiteral("-c"), QStringLiteral("SELECT * FROM velmora_result")});
        psql.waitForFinished(60000);
        const QByteArray read = psql.readAll();
        const Dump dump = dumpAs(m_cluster, m_database, PgCluster::passwordRole());
        // It read the UUIDs, and was refused the rest; so is its dump.
        if (!read.contains("permission denied") || dump.whole)
            return QByteArray();
        return read + dump.bytes + dump.errors.toUtf8();
    });
    QTest::newRow("pg_dump as the owner") << Reach([this] {
        const Dump dump = dumpAs(m_cluster, m_database, PgCluster::superuser());
        return dump.whole ? dump.bytes : QByteArray("the owner's dump failed");
    });
}

void PupilAccountTest::pupilFindsNoName()
{
    QFETCH(Reach, reach);
    const QByteArray bytes = reach();
    // Each place holds something to search: the results are there, only not readable.
    QVERIFY(bytes.size() > 16);
    // The group of the class, typed in the settings by the psychologist, stays readable there;
    // the names of the testees, nowhere.
    QCOMPARE(tracesInBytes(bytes, m_names), QStringList());
    QVERIFY(!bytes.contains("the owner's dump failed"));
}

// What the pupil tries: the journal window and the export, on the account's own journal.
void PupilAccountTest::pupilIsRefused()
{
    QProcess exported;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home());
    exported.setProcessEnvironment(environment);
    exported.setStandardInputFile(QProcess::nullDevice());
    const QString csv = m_dir.filePath(QStringLiteral("pupil.csv"));
    exported.start(qEnvironmentVariable("VELMORA_BINARY"),
                   {QStringLiteral("--export-csv"), csv, QStringLiteral("--journal-file"),
                    journal()});
    QVERIFY(exported.waitForFinished(60000));
    QCOMPARE(exported.exitCode(), 1);
    QVERIFY(!QFileInfo::exists(csv));
    // It took the result waiting beside the journal into it first, as a test would: sealed as
    // it waited, and as unreadable to the pupil there.
    QVERIFY(PendingResults::list(journal()).isEmpty());

    QSettings settings(m_dir.filePath(QStringLiteral("window.ini")), QSettings::IniFormat);
    const ItemList items = ItemList::builtIn();
    JournalWindow window(
        [](const QString& path) { return JournalWindow::openJournalFile(path); }, journal(), items,
        settings);
    window.show();
    QVERIFY(window.isLocked());
    QVERIFY(!window.model());
    // The window's commands, every one but leaving it: its menus themselves stay open to look.
    int commands = 0;
    for (auto* action : window.findChildren<QAction*>()) {
        const QString name = action->objectName();
        if (!name.startsWith(u"ac") || name == u"acExit" || name == u"acMenuBar")
            continue;
        ++commands;
        QVERIFY2(!action->isEnabled(), qPrintable(name));
    }
    QVERIFY(commands > 10);
}

void PupilAccountTest::psychologistHasEveryResult_data()
{
    QTest::addColumn<QString>("secret"); // "@code": the recovery code
    QTest::newRow("with the password") << password;
    QTest::newRow("with the recovery code") << "@code";
}

void PupilAccountTest::psychologistHasEveryResult()
{
    QFETCH(QString, secret);
    if (secret == u"@code")
        secret = m_recoveryCode;
    // The lab's computer keeps the server's public key alone: nothing there to guess the
    // password against. The psychologist's computer takes the whole set from the server, on the
    // psychologist's role, and opens it.
    const std::optional<JournalKeys> kept = JournalProtection::keysOf(journal());
    QVERIFY(kept);
    QVERIFY(kept->sameKeysAs(m_keys.keys));
    QVERIFY(!kept->hasWrappedKey());
    QCOMPARE(JournalProtection::unlock(*kept, secret).failure, JournalKeys::Failure::PublicOnly);
    std::optional<JournalKeys> whole;
    {
        ServerConnection::Opened server =
            ServerConnection::open(roleAddress(m_cluster, m_database, psychologistRole()));
        QVERIFY(server.connection);
        QSqlDatabase database = server.connection->database();
        QVERIFY(ServerKeys::read(database, &whole).ok());
    }
    QVERIFY(whole && whole->hasWrappedKey() && whole->sameKeysAs(m_keys.keys));
    const JournalProtection::Unlocked unlocked = JournalProtection::unlock(*whole, secret);
    QVERIFY(unlocked.keys);
    int unopened = -1;
    const QMap<QUuid, JournalRecord> here = openedHere(journal(), *unlocked.keys, &unopened);
    QCOMPARE(unopened, 0);
    const QMap<QUuid, JournalRecord> onServer =
        openedOnServer(m_cluster, m_database, *unlocked.keys, &unopened);
    QCOMPARE(unopened, 0);
    // Here, the one that waited beside the journal too, brought in by the pupil's export; it has
    // not been sent yet.
    QCOMPARE(here.size(), 26);
    QCOMPARE(onServer.size(), 25);
    QStringList names;
    for (const JournalRecord& record : here) {
        names << record.name;
        if (record.name == m_names.last())
            continue;
        QVERIFY2(onServer.contains(record.id), qPrintable(record.name));
        QVERIFY2(sameOnServer(onServer.value(record.id), record), qPrintable(record.name));
        const std::array<int, 3> scores = scoresOf(record.answers);
        QCOMPARE(record.extraversion, scores[0]);
        QCOMPARE(record.neuroticism, scores[1]);
        QCOMPARE(record.lie, scores[2]);
        QCOMPARE(record.group, QString()); // the keeper was given none: keep_and_send's own
    }
    names.sort();
    QStringList expected = m_names;
    expected.sort();
    QCOMPARE(names, expected);

    // And the journal window of the lab's computer shows them from the server.
    ServerJournalSource window(roleAddress(m_cluster, m_database, psychologistRole()), journal(),
                               unlocked.keys);
    QSignalSpy read(&window, &JournalSource::keysRead);
    window.requestKeys({}, 1);
    QTRY_VERIFY_WITH_TIMEOUT(!read.isEmpty() && read.constLast().at(2).toBool(), 30000);
    QCOMPARE(read.constLast().at(1).value<QList<qint64>>().size(), 25);
}

QTEST_MAIN(PupilAccountTest)
#include "tst_pupilaccount.moc"
