#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Generous: these only bound how long a broken build takes to fail.
constexpr int kLongWaitMs = 30000;

QString uniqueName()
{
    return QStringLiteral("t") + QUuid::createUuid().toString(QUuid::Id128);
}

// Restores an environment variable when the test that changed it ends.
class EnvGuard {
public:
    explicit EnvGuard(const char* name)
        : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            m_saved = qgetenv(name);
    }
    ~EnvGuard()
    {
        if (m_saved)
            qputenv(m_name, *m_saved);
        else
            qunsetenv(m_name);
    }
    // A null value unsets the variable.
    void set(const QString& value) const
    {
        if (value.isNull())
            qunsetenv(m_name);
        else
            qputenv(m_name, value.toLocal8Bit());
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    const char* m_name;
    std::optional<QByteArray> m_saved;
};

// Another Velmora start, in its own process (see si_helper.cpp).
class Copy {
public:
    Copy(const QString& name, int requestsToWaitFor, int seconds)
    {
        m_process.setProgram(QStringLiteral(SI_HELPER));
        m_process.setArguments(
            {name, QString::number(requestsToWaitFor), QString::number(seconds)});
        m_process.start();
    }
    ~Copy()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kLongWaitMs);
        }
    }
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;

    // Blocks the calling thread: only use while this process is not the one that must answer.
    bool waitForLine(const QString& line)
    {
        while (!lines().contains(line)) {
            if (!m_process.waitForReadyRead(kLongWaitMs))
                return false;
        }
        return true;
    }
    bool finish()
    {
        // waitForFinished() reports false for a process that has already been reaped.
        return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(kLongWaitMs);
    }
    QStringList lines()
    {
        m_output += m_process.readAllStandardOutput();
        return QString::fromLocal8Bit(m_output).split(u'\n', Qt::SkipEmptyParts);
    }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_output;
};

mode_t modeOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode;
}

// A client that says what it is told and then stays connected, so that the only way the
// connection ends is the running copy hanging up.
void sendAndHold(QLocalSocket& client, const QList<QByteArray>& pieces)
{
    for (const QByteArray& piece : pieces) {
        client.write(piece);
        // Let the running copy see this piece before the next one arrives.
        QTest::qWait(100);
    }
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void firstCopyRunsAndListens();
    void laterCopyAsksRunningCopyToComeForward();
    void laterCopyGivesUpWhenNobodyAnswers();
    void onlyTheRunningCopyListens();
    void endingReleasesLockAndSocket();
    void nextCopyRunsAfterRunningCopyWasKilled();
    void lockLeftUnderThisProcessIdIsTakenOver();
    void laterCopyRunsWhenRunningCopyQuitsMeanwhile();
    void badClientsAreDroppedWithoutComingForward_data();
    void badClientsAreDroppedWithoutComingForward();
    void requestLinesAreReadStrictly_data();
    void requestLinesAreReadStrictly();
    void laterCopySendsWhatItWasStartedFor_data();
    void laterCopySendsWhatItWasStartedFor();
    void toldWithoutWaiting();
    void filesArePrivateToTheUser();
    void defaultNameSeparatesDesktops_data();
    void defaultNameSeparatesDesktops();
    void anyNameStaysInTheRuntimeDirectory_data();
    void anyNameStaysInTheRuntimeDirectory();
    void oneOfManySimultaneousCopiesRuns();

private:
    QTemporaryDir m_runtimeDir;
    std::unique_ptr<EnvGuard> m_runtimeEnv;
};

void SingleInstanceTest::initTestCase()
{
    QVERIFY(m_runtimeDir.isValid());
    // QStandardPaths rejects a runtime directory that others can enter.
    QFile::setPermissions(m_runtimeDir.path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_runtimeEnv = std::make_unique<EnvGuard>("XDG_RUNTIME_DIR");
    m_runtimeEnv->set(m_runtimeDir.path());
}

void SingleInstanceTest::firstCopyRunsAndListens()
{
    SingleInstance instance(uniqueName());
    QVERIFY(instance.claim());
    // Asking again must not give the lock away or fail.
    QVERIFY(instance.claim());
    QVERIFY(instance.listen());
    QVERIFY(QFileInfo::exists(instance.lockFilePath()));
    QVERIFY(QFileInfo::exists(instance.serverName()));
}

void SingleInstanceTest::laterCopyAsksRunningCopyToComeForward()
{
    const QString name = uniqueName();
    SingleInstance running(name);
    QVERIFY(running.claim());
    QVERIFY(running.listen());
    QSignalSpy comeForward(&running, &SingleInstance::comeForwardRequested);

    // Twice: answering one request must leave the running copy ready for the next.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        Copy later(name, 0, 0);
        QTRY_COMPARE_WITH_TIMEOUT(comeForward.size(), attempt, kLongWaitMs);
        QVERIFY(later.finish());
        QCOMPARE(later.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(later.lines(), QStringList({"claiming", "forwarded"}));
        QCOMPARE(later.process().exitCode(), 0);
        // A later copy starts without an application object; it must not complain about it.
        QCOMPARE(later.process().readAllStandardError(), QByteArray());
    }
    // The later copies must not have taken the running copy's files with them.
    QVERIFY(QFileInfo::exists(running.lockFilePath()));
    QVERIFY(QFileInfo::exists(running.serverName()));
    QCOMPARE(comeForward.size(), 2);
}

void SingleInstanceTest::laterCopyGivesUpWhenNobodyAnswers()
{
    const QString name = uniqueName();
    SingleInstance running(name);
    QVERIFY(running.claim()); // never listens, like a copy that hangs while starting up

    {
        SingleInstance later(name);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("does not answer"));
        QVERIFY(!later.claim());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("only the running copy listens"));
        QVERIFY(!later.listen());
    }
    // Giving up must leave the running copy's lock in place.
    QVERIFY(QFileInfo::exists(running.lockFilePath()));
    QLockFile probe(running.lockFilePath());
    QVERIFY(!probe.tryLock(0));
}

// A copy that died left its lock, and the system has given its process id to this copy: the lock
// names a live process of the same name, yet nobody holds it.
void SingleInstanceTest::lockLeftUnderThisProcessIdIsTakenOver()
{
    const QString name = uniqueName();
    SingleInstance next(name);
    QByteArray leftBehind;
    {
        QLockFile dead(next.lockFilePath());
        QVERIFY(dead.tryLock(0));
        QFile written(next.lockFilePath());
        QVERIFY(written.open(QIODevice::ReadOnly));
        leftBehind = written.readAll();
    }
    QFile left(next.lockFilePath());
    QVERIFY(left.open(QIODevice::WriteOnly | QIODevice::NewOnly));
    left.write(leftBehind);
    left.close();

    QVERIFY(next.claim());
    QVERIFY(next.listen());
    // A second instance in this process still finds the lock held.
    SingleInstance later(name);
    QVERIFY(!later.claim());
}

void SingleInstanceTest::onlyTheRunningCopyListens()
{
    const QString name = uniqueName();
    SingleInstance unclaimed(name);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("only the running copy listens"));
    QVERIFY(!unclaimed.listen());
    QVERIFY(!QFileInfo::exists(unclaimed.serverName()));

    SingleInstance running(name);
    QVERIFY(running.claim());
    QVERIFY(running.listen());
    QSignalSpy comeForward(&running, &SingleInstance::comeForwardRequested);

    // The running copy listens, so a copy in this very thread gets through without our event
    // loop turning; the request is read once it does.
    SingleInstance later(name);
    QVERIFY(!later.claim());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("only the running copy listens"));
    QVERIFY(!later.listen());
    QTRY_COMPARE_WITH_TIMEOUT(comeForward.size(), 1, kLongWaitMs);
}

void SingleInstanceTest::endingReleasesLockAndSocket()
{
    const QString name = uniqueName();
    QString lockPath;
    QString socketPath;
    {
        SingleInstance first(name);
        QVERIFY(first.claim());
        QVERIFY(first.listen());
        lockPath = first.lockFilePath();
        socketPath = first.serverName();
    }
    QVERIFY(!QFileInfo::exists(lockPath));
    QVERIFY(!QFileInfo::exists(socketPath));

    SingleInstance next(name);
    QVERIFY(next.claim());
    QVERIFY(next.listen());
    QSignalSpy comeForward(&next, &SingleInstance::comeForwardRequested);
    Copy later(name, 0, 0);
    QTRY_COMPARE_WITH_TIMEOUT(comeForward.size(), 1, kLongWaitMs);
}

void SingleInstanceTest::nextCopyRunsAfterRunningCopyWasKilled()
{
    const QString name = uniqueName();
    {
        Copy killed(name, 0, 120);
        QVERIFY(killed.waitForLine("running"));
        killed.process().kill();
        QVERIFY(killed.finish());
        QCOMPARE(killed.process().exitStatus(), QProcess::CrashExit);
    }

    SingleInstance next(name);
    // What the killed copy left behind, which must not stand in the way.
    QVERIFY(QFileInfo::exists(next.lockFilePath()));
    QVERIFY(QFileInfo::exists(next.serverName()));

    QVERIFY(next.claim());
    QVERIFY(next.listen());
    QSignalSpy comeForward(&next, &SingleInstance::comeForwardRequested);
    Copy later(name, 0, 0);
    QTRY_COMPARE_WITH_TIMEOUT(comeForward.size(), 1, kLongWaitMs);
    QVERIFY(later.finish());
    QCOMPARE(later.lines(), QStringList({"claiming", "forwarded"}));
}

void SingleInstanceTest::laterCopyRunsWhenRunningCopyQuitsMeanwhile()
{
    const QString name = uniqueName();
    auto running = std::make_unique<SingleInstance>(name);
    QVERIFY(running->claim()); // not listening: the later copy keeps retrying

    Copy later(name, 0, 0);
    QVERIFY(later.waitForLine("claiming"));
    // Most likely the later copy is retrying by now; it must end up running either way.
    QTest::qWait(200);
    running.reset();

    QVERIFY(later.finish());
    QCOMPARE(later.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(later.lines(), QStringList({"claiming", "running", "forwards 0"}));
    QCOMPARE(later.process().exitCode(), 10);
}

void SingleInstanceTest::badClientsAreDroppedWithoutComingForward_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<int>("comesForward");

    // The good requests show that the hang-up seen below is the running copy's decision.
    QTest::newRow("the request") << QList<QByteArray>{"velmora-forward-1\n"} << 1;
    QTest::newRow("the request in pieces") << QList<QByteArray>{"velmora-for", "ward-", "1\n"} << 1;

    QTest::newRow("silent") << QList<QByteArray>{} << 0;
    QTest::newRow("request without line end") << QList<QByteArray>{"velmora-forward-1"} << 0;
    QTest::newRow("other version") << QList<QByteArray>{"velmora-forward-2\n"} << 0;
    QTest::newRow("request with junk before") << QList<QByteArray>{"xvelmora-forward-1\n"} << 0;
    QTest::newRow("request with junk inside")
        << QList<QByteArray>{"velmora-forward-1 please\n"} << 0;
    QTest::newRow("empty line") << QList<QByteArray>{"\n"} << 0;
    QTest::newRow("binary") << QList<QByteArray>{QByteArray("\0\xff\x01\n", 4)} << 0;
    QTest::newRow("long line without end") << QList<QByteArray>{QByteArray(65, 'v')} << 0;
    QTest::newRow("oversized") << QList<QByteArray>{QByteArray(256 * 1024, 'v')} << 0;
    QTest::newRow("request after long junk")
        << QList<QByteArray>{QByteArray(70, 'v') + "velmora-forward-1\n"} << 0;
}

void SingleInstanceTest::badClientsAreDroppedWithoutComingForward()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(int, comesForward);

    const QString name = uniqueName();
    SingleInstance running(name);
    QVERIFY(running.claim());
    QVERIFY(running.listen());
    QSignalSpy comeForward(&running, &SingleInstance::comeForwardRequested);

    QLocalSocket client;
    client.connectToServer(running.serverName());
    QVERIFY(client.waitForConnected(kLongWaitMs));
    sendAndHold(client, pieces);

    // Silent and unfinished clients are only dropped once their time is up.
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), QLocalSocket::UnconnectedState, kLongWaitMs);
    QCOMPARE(comeForward.size(), comesForward);

    // The running copy still answers a proper request, exactly once.
    Copy later(name, 0, 0);
    QTRY_COMPARE_WITH_TIMEOUT(comeForward.size(), comesForward + 1, kLongWaitMs);
    QVERIFY(later.finish());
    QCOMPARE(later.lines(), QStringList({"claiming", "forwarded"}));
    QCOMPARE(comeForward.size(), comesForward + 1);
}

Q_DECLARE_METATYPE(std::optional<InstanceRequest::Kind>)
Q_DECLARE_METATYPE(InstanceRequest)

namespace {

QByteArray openLine(const QByteArray& utf8Path)
{
    return "velmora-open-1 " +
           utf8Path.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) + '\n';
}

const QString cyrillicPath = QStringLiteral("/home/психолог/Журналы 7Б/журнал.sqlite");

} // namespace

void SingleInstanceTest::requestLinesAreReadStrictly_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<std::optional<InstanceRequest::Kind>>("kind"); // none: asks nothing
    QTest::addColumn<QString>("path");
    using Kind = InstanceRequest::Kind;
    const std::optional<Kind> none;

    QTest::newRow("come forward") << QByteArray("velmora-forward-1\n")
                                  << std::optional(Kind::ComeForward) << QString();
    QTest::newRow("lock") << QByteArray("velmora-lock-1\n") << std::optional(Kind::Lock)
                          << QString();
    QTest::newRow("open") << openLine(cyrillicPath.toUtf8()) << std::optional(Kind::Open)
                          << cyrillicPath;

    QTest::newRow("lock of another version") << QByteArray("velmora-lock-2\n") << none << QString();
    QTest::newRow("lock with more after it")
        << QByteArray("velmora-lock-1 now\n") << none << QString();
    QTest::newRow("lock without line end") << QByteArray("velmora-lock-1") << none << QString();
    QTest::newRow("lock ended by CR LF") << QByteArray("velmora-lock-1\r\n") << none << QString();
    QTest::newRow("open without a path") << QByteArray("velmora-open-1 \n") << none << QString();
    QTest::newRow("open with the path in the clear")
        << QByteArray("velmora-open-1 /tmp/j.sqlite\n") << none << QString();
    QTest::newRow("open with two spaces")
        << QByteArray("velmora-open-1  ") + openLine("/tmp/j.sqlite").mid(15) << none << QString();
    QTest::newRow("open with padding")
        << QByteArray("velmora-open-1 ") +
               QByteArray("/tmp/j.sqlite").toBase64(QByteArray::Base64UrlEncoding) + '\n'
        << none << QString();
    QTest::newRow("open in the other base64 alphabet")
        << QByteArray("velmora-open-1 ") +
               QByteArray("/?>").toBase64(QByteArray::OmitTrailingEquals) + '\n'
        << none << QString();
    // "L3" and "L2" both decode to "/": only the spelling the sender makes is taken.
    QTest::newRow("open with a second spelling")
        << QByteArray("velmora-open-1 L3\n") << none << QString();
    QTest::newRow("open of a relative path") << openLine("journal.sqlite") << none << QString();
    QTest::newRow("open of a path with a line end")
        << openLine("/tmp/a\nb.sqlite") << none << QString();
    QTest::newRow("open of a path with NUL")
        << openLine(QByteArray("/tmp/a\0b", 8)) << none << QString();
    QTest::newRow("open of a path not in UTF-8")
        << openLine("/tmp/\xcf\xe5\xf2\xf0.sqlite") << none << QString();
    QTest::newRow("open of the longest path")
        << openLine('/' + QByteArray(InstanceRequest::MaxPath - 1, 'a'))
        << std::optional(Kind::Open) << QString(u'/' + QString(InstanceRequest::MaxPath - 1, u'a'));
    QTest::newRow("open of a path too long")
        << openLine('/' + QByteArray(InstanceRequest::MaxPath, 'a')) << none << QString();
}

// What a running copy is asked, word for word: anything but one of its own lines asks nothing,
// and what it sends is what it reads.
void SingleInstanceTest::requestLinesAreReadStrictly()
{
    QFETCH(QByteArray, line);
    QFETCH(std::optional<InstanceRequest::Kind>, kind);
    QFETCH(QString, path);

    const std::optional<InstanceRequest> read = InstanceRequest::parse(line);
    QCOMPARE(read.has_value(), kind.has_value());
    if (!read)
        return;
    QCOMPARE(read->kind, *kind);
    QCOMPARE(read->path, path);
    QCOMPARE(read->encoded(), line);
}

void SingleInstanceTest::laterCopySendsWhatItWasStartedFor_data()
{
    QTest::addColumn<InstanceRequest>("request");
    QTest::addColumn<QString>("heard"); // the running copy's signal: forward, lock or the path
    QTest::newRow("come forward") << InstanceRequest::comeForward() << "forward";
    QTest::newRow("lock") << InstanceRequest::lock() << "lock";
    QTest::newRow("open") << InstanceRequest::open(cyrillicPath) << cyrillicPath;
    // Nothing else can be sent for it: the running copy is still brought forward.
    QTest::newRow("open of a path that cannot be sent")
        << InstanceRequest::open(QStringLiteral("/tmp/a\nb")) << "forward";
}

// A later copy asks the running one for what it was started for, and for nothing else.
void SingleInstanceTest::laterCopySendsWhatItWasStartedFor()
{
    QFETCH(InstanceRequest, request);
    QFETCH(QString, heard);

    const QString name = uniqueName();
    SingleInstance running(name);
    QVERIFY(running.claim());
    QVERIFY(running.listen());
    QStringList heardNow;
    connect(&running, &SingleInstance::comeForwardRequested, this,
            [&heardNow] { heardNow << QStringLiteral("forward"); });
    connect(&running, &SingleInstance::lockRequested, this,
            [&heardNow] { heardNow << QStringLiteral("lock"); });
    connect(&running, &SingleInstance::openRequested, this,
            [&heardNow](const QString& path) { heardNow << path; });

    // In this process: the request waits in the socket until the running copy's loop reads it.
    SingleInstance later(name);
    QVERIFY(!later.claim(request));
    QTRY_COMPARE_WITH_TIMEOUT(heardNow, QStringList{heard}, kLongWaitMs);
    QTest::qWait(50);
    QCOMPARE(heardNow, QStringList{heard});
}

// Told without waiting, a running copy hears the request; where none runs, nothing happens and
// nothing is left behind.
void SingleInstanceTest::toldWithoutWaiting()
{
    QObject context;
    const QString nobody = uniqueName();
    SingleInstance::tellWithoutWaiting(nobody, InstanceRequest::lock(), &context);
    QTRY_VERIFY(context.findChildren<QLocalSocket*>().isEmpty());
    QVERIFY(!QFileInfo::exists(SingleInstance(nobody).serverName()));

    const QString name = uniqueName();
    SingleInstance running(name);
    QVERIFY(running.claim());
    QVERIFY(running.listen());
    QSignalSpy lock(&running, &SingleInstance::lockRequested);
    QSignalSpy comeForward(&running, &SingleInstance::comeForwardRequested);
    SingleInstance::tellWithoutWaiting(name, InstanceRequest::lock(), &context);
    QTRY_COMPARE_WITH_TIMEOUT(lock.size(), 1, kLongWaitMs);
    QTRY_VERIFY(context.findChildren<QLocalSocket*>().isEmpty());
    QCOMPARE(comeForward.size(), 0);
}

void SingleInstanceTest::filesArePrivateToTheUser()
{
    SingleInstance running(uniqueName());
    QVERIFY(running.claim());
    QVERIFY(running.listen());

    const QString runtimeDir = QDir(m_runtimeDir.path()).canonicalPath();
    QCOMPARE(QFileInfo(running.serverName()).canonicalPath(), runtimeDir);
    QCOMPARE(QFileInfo(running.lockFilePath()).canonicalPath(), runtimeDir);
    QCOMPARE(modeOf(runtimeDir) & 0777, mode_t(0700));

    const mode_t socketMode = modeOf(running.serverName());
    QVERIFY(S_ISSOCK(socketMode));
    QCOMPARE(socketMode & 0077, mode_t(0));
    QFileInfo socketInfo(running.serverName());
    QCOMPARE(socketInfo.ownerId(), uint(::getuid()));
}

void SingleInstanceTest::defaultNameSeparatesDesktops_data()
{
    // (WAYLAND_DISPLAY, DISPLAY) of two starts; a null value means unset.
    QTest::addColumn<QString>("wayland1");
    QTest::addColumn<QString>("x11_1");
    QTest::addColumn<QString>("wayland2");
    QTest::addColumn<QString>("x11_2");
    QTest::addColumn<bool>("same");

    const QString unset;
    QTest::newRow("different X displays") << unset << ":0" << unset << ":1" << false;
    QTest::newRow("X display and no display") << unset << ":0" << unset << unset << false;
    QTest::newRow("remote X display") << unset << "host:0" << unset << ":0" << false;
    QTest::newRow("screens of one X display") << unset << ":0" << unset << ":0.1" << true;
    QTest::newRow("different Wayland displays") << "wayland-0"
                                                << ":0"
                                                << "wayland-1"
                                                << ":0" << false;
    QTest::newRow("Wayland display decides over Xwayland") << "wayland-0"
                                                           << ":0"
                                                           << "wayland-0"
                                                           << ":1" << true;
    QTest::newRow("Wayland display by path")
        << "/run/user/1000/wayland-0" << unset << "/run/user/1000/wayland-1" << unset << false;
    QTest::newRow("long paths differing at the end")
        << "/run/user/1000/some/deeply/nested/compositor/directory/wayland-0" << unset
        << "/run/user/1000/some/deeply/nested/compositor/directory/wayland-1" << unset << false;
    QTest::newRow("values that a plain replacement would merge")
        << unset << "a:0" << unset << "a_0" << false;
    QTest::newRow("non-ASCII display names")
        << "wayland-ä" << unset << "wayland-ö" << unset << false;
    QTest::newRow("same display") << unset << ":0" << unset << ":0" << true;
}

void SingleInstanceTest::defaultNameSeparatesDesktops()
{
    QFETCH(QString, wayland1);
    QFETCH(QString, x11_1);
    QFETCH(QString, wayland2);
    QFETCH(QString, x11_2);
    QFETCH(bool, same);

    const EnvGuard wayland("WAYLAND_DISPLAY");
    const EnvGuard x11("DISPLAY");
    wayland.set(wayland1);
    x11.set(x11_1);
    const QString first = SingleInstance::defaultName();
    wayland.set(wayland2);
    x11.set(x11_2);
    const QString second = SingleInstance::defaultName();

    QCOMPARE(first == second, same);
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_-]+$"));
    QVERIFY2(safe.match(first).hasMatch(), qPrintable(first));
    QVERIFY2(safe.match(second).hasMatch(), qPrintable(second));
}

void SingleInstanceTest::anyNameStaysInTheRuntimeDirectory_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent directory") << "../../etc/velmora";
    QTest::newRow("absolute path") << "/tmp/velmora";
    QTest::newRow("empty") << "";
    QTest::newRow("spaces and colons") << "my copy :0";
}

void SingleInstanceTest::anyNameStaysInTheRuntimeDirectory()
{
    QFETCH(QString, name);
    SingleInstance instance(name);
    const QString runtimeDir = QDir::cleanPath(m_runtimeDir.path());
    QCOMPARE(QFileInfo(instance.serverName()).absolutePath(), runtimeDir);
    QCOMPARE(QFileInfo(instance.lockFilePath()).absolutePath(), runtimeDir);
    QVERIFY(instance.claim());
    QVERIFY(instance.listen());
    QVERIFY(QFileInfo::exists(instance.serverName()));
}

void SingleInstanceTest::oneOfManySimultaneousCopiesRuns()
{
    constexpr int kCopies = 30;
    const QString name = uniqueName();

    // The running copy stays until every other copy has reached it, so no copy can find the
    // lock free merely because the winner already quit.
    std::vector<std::unique_ptr<Copy>> copies;
    for (int i = 0; i < kCopies; ++i)
        copies.push_back(std::make_unique<Copy>(name, kCopies - 1, 60));

    int running = 0;
    int forwarded = 0;
    for (const auto& copy : copies) {
        QVERIFY(copy->finish());
        QCOMPARE(copy->process().exitStatus(), QProcess::NormalExit);
        const QStringList lines = copy->lines();
        if (lines ==
            QStringList({"claiming", "running", QStringLiteral("forwards %1").arg(kCopies - 1)})) {
            QCOMPARE(copy->process().exitCode(), 10);
            ++running;
        } else {
            QCOMPARE(lines, QStringList({"claiming", "forwarded"}));
            QCOMPARE(copy->process().exitCode(), 0);
            ++forwarded;
        }
    }
    QCOMPARE(running, 1);
    QCOMPARE(forwarded, kCopies - 1);
}

// No GUI: nothing may look at the runtime directory before initTestCase() has replaced it.
QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_singleinstance.moc"
