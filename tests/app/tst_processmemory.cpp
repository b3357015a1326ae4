// Another process of the same account may not read the memory of the program where it can hold
// the journal's keys: the real program, waiting at its password prompt, is tried as a pupil at the
// same account would try it, by opening its /proc/PID/mem. A program of that account that does not
// close itself (sleep) is tried the same way, to show that the test would see a readable one.
// Run as root, both processes become a throwaway account (nobody): the administrator may read
// any process, and that is not what is tried here.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t throwawayId = 65534; // nobody

// The account both processes run as: nobody when the test runs as root, else the test's own.
void becomeTheAccount()
{
    if (::geteuid() != 0)
        return;
    if (::setgroups(0, nullptr) != 0 || ::setgid(throwawayId) != 0 || ::setuid(throwawayId) != 0)
        ::_exit(126);
}

// Starts `argv` on a terminal of its own, as the account; its output is read from `terminal`.
pid_t startOnTerminal(const QStringList& arguments, int* terminal)
{
    std::vector<QByteArray> owned;
    for (const QString& argument : arguments)
        owned.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& each : owned)
        argv.push_back(each.data());
    argv.push_back(nullptr);
    const pid_t child = ::forkpty(terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        becomeTheAccount();
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return child;
}

// Waits until `terminal` shows `prompt`, or 20 s.
bool waitFor(int terminal, const QByteArray& prompt)
{
    QByteArray shown;
    char buffer[1024];
    for (int waited = 0; waited < 200 && !shown.contains(prompt); ++waited) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(terminal, &readable);
        timeval wait{0, 100000};
        if (::select(terminal + 1, &readable, nullptr, nullptr, &wait) > 0) {
            const ssize_t read = ::read(terminal, buffer, sizeof buffer);
            if (read <= 0)
                return false;
            shown.append(buffer, read);
        }
    }
    return shown.contains(prompt);
}

// Whether a process of the account may open `pid`'s memory: 0 where it may, else the errno.
int openMemoryAsTheAccount(pid_t pid)
{
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/mem";
    const pid_t reader = ::fork();
    if (reader == 0) {
        becomeTheAccount();
        const int fd = ::open(path.constData(), O_RDONLY);
        ::_exit(fd >= 0 ? 0 : (errno & 0x7f));
    }
    int status = 0;
    ::waitpid(reader, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The limit on core files of a running process, as /proc/PID/limits gives it ("0" for none).
QByteArray coreLimitOf(pid_t pid)
{
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : limits.readAll().split('\n')) {
        if (line.startsWith("Max core file size"))
            return line.mid(26).simplified().split(' ').value(0);
    }
    return {};
}

} // namespace

class ProcessMemoryTest : public QObject {
    Q_OBJECT
private slots:
    void memoryClosedToTheAccount_data();
    void memoryClosedToTheAccount();
};

void ProcessMemoryTest::memoryClosedToTheAccount_data()
{
    QTest::addColumn<bool>("velmora"); // else sleep
    QTest::addColumn<bool>("readable");
    QTest::newRow("velmora at its password prompt") << true << false;
    QTest::newRow("a program that stays open") << false << true;
}

void ProcessMemoryTest::memoryClosedToTheAccount()
{
    QFETCH(bool, velmora);
    QFETCH(bool, readable);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The account writes the journal here: a throwaway account, a folder it may write.
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777)));
    const QStringList arguments =
        velmora ? QStringList{qEnvironmentVariable("VELMORA_BINARY"),
                              QStringLiteral("--protect-journal"), QStringLiteral("--journal-file"),
                              dir.filePath(QStringLiteral("j.sqlite"))}
                : QStringList{QStringLiteral("/bin/sleep"), QStringLiteral("30")};
    int terminal = -1;
    const pid_t child = startOnTerminal(arguments, &terminal);
    QVERIFY(child > 0);
    const auto ended = qScopeGuard([&] {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(terminal);
    });
    if (velmora)
        QVERIFY2(waitFor(terminal, "пароль журнала: "), "velmora did not ask for the password");
    else
        QTest::qWait(200);
    const int opened = openMemoryAsTheAccount(child);
    if (readable) {
        QCOMPARE(opened, 0);
    } else {
        QVERIFY2(opened == EACCES || opened == EPERM, qPrintable(QString::number(opened)));
        QCOMPARE(coreLimitOf(child), QByteArray("0"));
    }
}

QTEST_GUILESS_MAIN(ProcessMemoryTest)
#include "tst_processmemory.moc"
