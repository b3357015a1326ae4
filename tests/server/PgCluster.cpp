/*
 * Builds, runs and tears down a private PostgreSQL server by driving command-line tools as child
 * processes. The first start() goes through create(), which makes the certificates, runs initdb,
 * writes the access rules and picks a port; later starts reuse that folder and port. Nearly every
 * tool goes through run(), whose exit status decides success, while the server itself stays in
 * m_server until stop() or kill() clears it. When the caller is root, initdb and postgres are
 * switched to an unprivileged user, so files they must own or read are handed over first.
 */
#include "PgCluster.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t nobody = 65534; // Debian's nobody and nogroup

bool asRoot()
{
    return ::geteuid() == 0;
}

int freePort()
{
    // Listening on port 0 lets the kernel choose an unused port. The probe closes when it leaves
    // scope, which frees the number for postgres to bind.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Without root this succeeds and changes nothing, because the server then runs as the same user
// who made the file.
bool giveToServerUser(const QString& path)
{
    return !asRoot() || ::chown(QFile::encodeName(path).constData(), nobody, nobody) == 0;
}

// The processes whose parent is `pid`: the server's backends and helpers.
QList<pid_t> childrenOf(pid_t pid)
{
    QList<pid_t> children;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t candidate = entry.toInt(&number);
        if (!number)
            continue;
        QFile stat(proc.filePath(entry + QStringLiteral("/stat")));
        // A process can end between the listing and this open; it is then simply passed over.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // "pid (comm) state ppid ...": the name may hold spaces, so read after its last ')'.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // For "812 (postgres) S 790 ..." the text after ") " splits into "S", "790" and so on, so
        // index 1 is the parent's pid.
        if (fields.size() > 1 && fields.at(1).toInt() == pid)
            children << candidate;
    }
    return children;
}

// Reaps a killed server process. It was the postmaster's; with the postmaster gone it is ours,
// since we are a subreaper (the system's first process may never reap it).
void reap(pid_t pid, const QDeadlineTimer& deadline)
{
    while (!deadline.hasExpired()) {
        const pid_t done = ::waitpid(pid, nullptr, WNOHANG);
        // waitpid gives 0 while the child still runs, and ECHILD while it is not ours. In the
        // second case signal 0 tests whether the pid still exists: if it does, it may yet be
        // handed to us, so the loop tries again.
        if (done == pid || (done < 0 && errno == ECHILD && ::kill(pid, 0) != 0))
            return;
        QThread::msleep(5);
    }
}

} // namespace

PgCluster::PgCluster()
    : m_folder(QDir::tempPath() + QStringLiteral("/velmora-pg-XXXXXX"))
{
    // The server's processes that a kill orphans come to us to be reaped.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
}

// The body runs before the members are destroyed, so the server is gone before m_folder removes
// the files under it.
PgCluster::~PgCluster()
{
    kill();
}

QString PgCluster::binary(const QString& name)
{
    return QStringLiteral("/usr/lib/postgresql/15/bin/") + name;
}

// Builds the arguments for setpriv, not for the program itself: callers start "setpriv" with this
// list. The "--" ends setpriv's own options, so that the "-D" of initdb or postgres is not read as
// one of them.
QStringList PgCluster::asServerUser(const QString& program, const QStringList& arguments) const
{
    // The server also dies with whoever started it, so a crashed test leaves no server behind.
    QStringList command = {QStringLiteral("--pdeathsig"), QStringLiteral("KILL")};
    if (asRoot())
        command << QStringLiteral("--reuid=%1").arg(nobody)
                << QStringLiteral("--regid=%1").arg(nobody) << QStringLiteral("--clear-groups");
    return command << QStringLiteral("--") << program << arguments;
}

// Runs a tool to its end and succeeds only on a normal exit with code 0. `error` must not be null
// and is written only on failure; `output`, if given, receives the trimmed text either way, with
// the error stream mixed in.
bool PgCluster::run(const QString& program, const QStringList& arguments, QString* error,
                    const QByteArray& input, QString* output) const
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The openssl calls name their files relatively ("ca.key", "server.csr"), so they land in the
    // cluster's folder because of this.
    process.setWorkingDirectory(folder());
    process.start(program, arguments);
    if (!input.isEmpty())
        process.write(input);
    // End of input is what lets a tool reading standard input finish; psql with "-f -" would
    // otherwise wait for more statements.
    process.closeWriteChannel();
    const bool finished = process.waitForFinished(120000);
    const QString printed = QString::fromLocal8Bit(process.readAll());
    if (output)
        *output = printed.trimmed();
    if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    *error = QStringLiteral("%1 failed: %2").arg(program, printed);
    return false;
}

bool PgCluster::makeCertificates(QString* error)
{
    const QString openssl = QStringLiteral("openssl");
    // "-nodes" leaves the private keys unencrypted, so neither openssl nor the server has to ask
    // for a passphrase.
    const QStringList ecKey = {
        QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    for (const QString& authority : {QStringLiteral("ca"), QStringLiteral("other-ca")}) {
        if (!run(openssl,
                 QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey +
                     QStringList{QStringLiteral("-keyout"), authority + QStringLiteral(".key"),
                                 QStringLiteral("-out"), authority + QStringLiteral(".crt"),
                                 QStringLiteral("-days"), QStringLiteral("2"),
                                 QStringLiteral("-subj"),
                                 QStringLiteral("/CN=Velmora test ") + authority},
                 error))
            return false;
    }
    if (!writeFile(folder() + QStringLiteral("/server.ext"), "subjectAltName=DNS:localhost\n"))
        return false;
    // Each step needs the one before: the key and request, then the signature by "ca", then the
    // key's mode and owner. Postgres refuses a key file that is open to other users, and the
    // server's user has to be able to read it.
    return run(openssl,
               QStringList{QStringLiteral("req")} + ecKey +
                   QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"),
                               QStringLiteral("-out"), QStringLiteral("server.csr"),
                               QStringLiteral("-subj"), QStringLiteral("/CN=localhost")},
               error) &&
           run(openssl,
               {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.crt"),
                QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
                QStringLiteral("server.crt"), QStringLiteral("-days"), QStringLiteral("2"),
                QStringLiteral("-extfile"), QStringLiteral("server.ext")},
               error) &&
           QFile::setPermissions(folder() + QStringLiteral("/server.key"),
                                 QFile::ReadOwner | QFile::WriteOwner) &&
           giveToServerUser(folder() + QStringLiteral("/server.key"));
}

bool PgCluster::create(QString* error)
{
    // The folder changes owner before initdb runs, since initdb creates "data" inside it as the
    // server's user.
    if (!m_folder.isValid() || !giveToServerUser(folder())) {
        *error = QStringLiteral("no temporary folder for the cluster");
        return false;
    }
    if (!makeCertificates(error))
        return false;
    if (!run(QStringLiteral("setpriv"),
             asServerUser(binary(QStringLiteral("initdb")),
                          {QStringLiteral("-D"), folder() + QStringLiteral("/data"),
                           QStringLiteral("-U"), superuser(), QStringLiteral("-A"),
                           QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                           QStringLiteral("--no-locale"), QStringLiteral("--no-sync")}),
             error))
        return false;
    // The socket trusts the test; TCP asks one role for its password and trusts the others,
    // whose TLS is what those cases look at.
    const QByteArray hba = "local all all trust\n"
                           "host all " +
                           passwordRole().toUtf8() +
                           " 127.0.0.1/32 scram-sha-256\n"
                           "host all all 127.0.0.1/32 trust\n";
    const QString hbaPath = folder() + QStringLiteral("/data/pg_hba.conf");
    if (!writeFile(hbaPath, hba) || !giveToServerUser(hbaPath)) {
        *error = QStringLiteral("pg_hba.conf not written");
        return false;
    }
    // Chosen once and kept, so addresses built from port() still hold after a stop() or kill() and
    // a new start().
    m_port = freePort();
    m_created = true;
    return true;
}

bool PgCluster::start(const Options& options, QString* error)
{
    if (!m_created && !create(error))
        return false;
    const QStringList settings = {
        QStringLiteral("listen_addresses=127.0.0.1"),
        QStringLiteral("unix_socket_directories=") + folder(),
        QStringLiteral("port=%1").arg(m_port),
        QStringLiteral("max_connections=60"),
        QStringLiteral("fsync=") + QLatin1String(options.fsync ? "on" : "off"),
        QStringLiteral("ssl=on"),
        QStringLiteral("ssl_cert_file=") + folder() + QStringLiteral("/server.crt"),
        QStringLiteral("ssl_key_file=") + folder() + QStringLiteral("/server.key"),
    };
    QStringList arguments = {QStringLiteral("-D"), folder() + QStringLiteral("/data")};
    // Settings given with "-c" override postgresql.conf, so the file initdb wrote stays untouched
    // and `options` can differ from one start to the next.
    for (const QString& setting : settings)
        arguments << QStringLiteral("-c") << setting;
    m_server = std::make_unique<QProcess>();
    m_server->setStandardOutputFile(folder() + QStringLiteral("/server.log"), QIODevice::Append);
    m_server->setStandardErrorFile(folder() + QStringLiteral("/server.log"), QIODevice::Append);
    // setpriv replaces itself with postgres and keeps its pid, so processId() is the postmaster's;
    // stop() and kill() signal it directly.
    m_server->start(QStringLiteral("setpriv"),
                    asServerUser(binary(QStringLiteral("postgres")), arguments));
    if (!m_server->waitForStarted()) {
        *error = QStringLiteral("postgres did not start");
        return false;
    }
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        QString ignored;
        if (m_server->state() != QProcess::Running)
            break;
        // A failure here only means the server is not accepting connections yet, so its message is
        // dropped and the loop asks again after 50 ms.
        if (run(binary(QStringLiteral("pg_isready")),
                {QStringLiteral("-q"), QStringLiteral("-h"), folder(), QStringLiteral("-p"),
                 QString::number(m_port), QStringLiteral("-d"), QStringLiteral("postgres"),
                 QStringLiteral("-U"), superuser()},
                &ignored))
            break;
        QThread::msleep(50);
    }
    if (!running()) {
        QFile log(folder() + QStringLiteral("/server.log"));
        log.open(QIODevice::ReadOnly);
        *error =
            QStringLiteral("postgres is not running: ") + QString::fromLocal8Bit(log.readAll());
        return false;
    }
    QString roles;
    // The role lives in the data folder and outlasts a restart, so it is created only when this
    // query prints nothing. The quote in the password is doubled for SQL: Right-Pass'1 is sent as
    // 'Right-Pass''1'.
    if (sql(QStringLiteral("postgres"),
            QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = '%1'").arg(passwordRole()),
            &roles) &&
        roles.isEmpty())
        return sql(
            QStringLiteral("postgres"),
            QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'")
                .arg(passwordRole(), QString(rolePassword()).replace(u'\'', QStringLiteral("''"))));
    return true;
}

bool PgCluster::running() const
{
    return m_server && m_server->state() == QProcess::Running;
}

void PgCluster::stop()
{
    if (!running())
        return;
    ::kill(pid_t(m_server->processId()), SIGINT); // the server's "fast" shutdown
    // After 30 s without an exit the member kill() takes over, not the system call; it clears
    // m_server itself, and the reset below then does nothing.
    if (!m_server->waitForFinished(30000))
        kill();
    m_server.reset();
}

void PgCluster::kill()
{
    if (!m_server)
        return;
    if (running()) {
        const pid_t postmaster = pid_t(m_server->processId());
        // The postmaster's children first, seen while it still owns them, then the postmaster.
        const QList<pid_t> children = childrenOf(postmaster);
        ::kill(postmaster, SIGSTOP); // no new backend starts while its siblings die
        // The stopped postmaster can neither replace these processes nor react to their deaths.
        for (const pid_t child : children)
            ::kill(child, SIGKILL);
        // Catches a backend forked after the first listing but before the stop. If 811 and 812
        // were listed and 815 then started, only this second look finds 815.
        for (const pid_t child : childrenOf(postmaster))
            ::kill(child, SIGKILL);
        ::kill(postmaster, SIGKILL);
        m_server->waitForFinished(30000);
        // The orphans become ours only once the postmaster is dead, so they are reaped after it,
        // all within one shared 10 s limit. Waiting matters for the next start: postgres refuses a
        // data folder whose old processes still hold its shared memory.
        const QDeadlineTimer deadline(10000);
        for (const pid_t child : children)
            reap(child, deadline);
    }
    m_server.reset();
}

// libpq takes a host that begins with "/" as a socket directory, giving for example
// "host=/tmp/velmora-pg-abc123 port=40001 dbname=case_1 user=velmora_admin". roleAddress() swaps
// the role by replacing the "user=" text, so that part must keep this exact form.
QString PgCluster::socketAddress(const QString& database) const
{
    return QStringLiteral("host=%1 port=%2 dbname=%3 user=%4")
        .arg(folder())
        .arg(m_port)
        .arg(database, superuser());
}

// Feeds the statements to psql on standard input. ON_ERROR_STOP turns a failed statement into a
// non-zero exit, which run() needs to see it; statements before the failing one stay committed
// unless the SQL opens its own transaction. "-A -t" leave bare values, so a caller can compare the
// output or test it for emptiness.
bool PgCluster::sql(const QString& database, const QString& statements, QString* output)
{
    QString error;
    const bool ok = run(
        binary(QStringLiteral("psql")),
        {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
         QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), folder(),
         QStringLiteral("-p"), QString::number(m_port), QStringLiteral("-U"), superuser(),
         QStringLiteral("-d"), database, QStringLiteral("-f"), QStringLiteral("-")},
        &error, statements.toUtf8(), output);
    // The server's refusal reaches the caller only through this warning, whose text the tests
    // match with ignoreMessage.
    if (!ok)
        qWarning("%s", qPrintable(error));
    return ok;
}

bool PgCluster::createDatabase(const QString& name)
{
    // Doubling the quotes keeps the name one identifier: a"b becomes "a""b".
    return sql(QStringLiteral("postgres"),
               QStringLiteral("CREATE DATABASE \"%1\"")
                   .arg(QString(name).replace(u'"', QStringLiteral("\"\""))));
}
