/*
 * Opens a PostgreSQL connection through Qt's QPSQL driver and tells why when it cannot. open first
 * makes a trial connection with libpq in probe, which can be cancelled and timed out, and diagnose
 * turns its failure into a ServerProblem; the trial is closed before the driver makes the
 * connection that is kept. Each ServerConnection owns one named entry in Qt's connection registry
 * and removes it when destroyed. LibPq::get must have succeeded before the helpers run, since they
 * use its result unchecked.
 */
#include "server/ServerConnection.h"

#include "platform/Sockets.h"
#include "server/LibPq.h"
#include "server/ServerAddress.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QStringList>

#include <atomic>
#include <vector>

namespace {

// Qt replaces an existing connection when its name is added again, so names must not repeat,
// whichever thread asks.
QString newConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("velmora-server-%1").arg(++counter);
}

using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;

// The SQLSTATE that libpq's verbose messages carry after the severity, as in
// "FATAL:  28P01: password authentication failed": the one part that no translation changes.
QString sqlStateIn(const QString& message)
{
    // In the example above, the colon and spaces after FATAL lead to 28P01. A message made by
    // libpq itself carries no code and gives an empty string, which diagnose tests for.
    static const QRegularExpression pattern(QStringLiteral(":\\s+([0-9][0-9A-Z]{4}):\\s"));
    const QRegularExpressionMatch match = pattern.match(message);
    return match.hasMatch() ? match.captured(1) : QString();
}

// libpq's message on one line, for a message box or a log line, without what its verbose form
// adds for developers: the SQLSTATE and the place in the server's source.
QString readable(QString message, const QString& sqlState)
{
    // simplified() has to come first: it joins the lines, and the pattern then cuts from LOCATION
    // to the end. "FATAL:  28000: no entry" followed by a LOCATION line becomes "FATAL: no entry".
    static const QRegularExpression location(QStringLiteral("\\s*LOCATION:.*$"));
    message = message.simplified().remove(location);
    if (!sqlState.isEmpty())
        message.remove(sqlState + QStringLiteral(": "));
    return message;
}

// The value libpq really uses, with its defaults, environment and service file taken in. The list
// belongs to the caller, so the value is copied before the list is freed.
QByteArray effectiveOption(PGconn* connection, const char* keyword)
{
    const LibPq& pq = *LibPq::get();
    PQconninfoOption* options = pq.conninfo(connection);
    QByteArray value;
    for (const PQconninfoOption* option = options; option && option->keyword; ++option) {
        if (qstrcmp(option->keyword, keyword) == 0 && option->val)
            value = option->val;
    }
    pq.conninfoFree(options);
    return value;
}

// True when none of the host names given resolves; sockets and numeric addresses always do.
bool noHostResolves(const QByteArray& hosts)
{
    if (hosts.isEmpty())
        return false;
    for (const QByteArray& host : hosts.split(',')) {
        if (host.isEmpty() || host.startsWith('/') || host.startsWith('@'))
            return false;
        // One name that resolves, or one failed lookup, rules this cause out: of "a,b" both must
        // be NotFound.
        if (Sockets::lookUp(host) != Sockets::Lookup::NotFound)
            return false;
    }
    return true;
}

// Why a connection that libpq gave up on failed. Its messages are translated into the user's
// language, so the cause is read from what does not change: the server's SQLSTATE, libpq's own
// state, and the name service.
ServerError diagnose(PGconn* connection)
{
    const LibPq& pq = *LibPq::get();
    const QString verbose = QString::fromUtf8(pq.errorMessage(connection));
    const QString state = sqlStateIn(verbose);
    const QString message = readable(verbose, state);
    if (state == u"28P01")
        return {ServerProblem::WrongPassword, message};
    // When the server wants a password and none was found, libpq gives up by itself, without a
    // SQLSTATE; unchecked here, this would end as Unreachable.
    if (pq.connectionNeedsPassword(connection))
        return {ServerProblem::NoPassword, message};
    if (state == u"28000")
        return {ServerProblem::Refused, message};
    if (state == u"3D000")
        return {ServerProblem::NoDatabase, message};
    if (state == u"42501")
        return {ServerProblem::PermissionDenied, message};
    if (state.isEmpty()) {
        // Without a code a certificate failure is recognised by the word in the text, and only
        // where sslmode makes libpq verify the certificate.
        const QByteArray sslMode = effectiveOption(connection, "sslmode");
        const bool verifying = sslMode == "verify-ca" || sslMode == "verify-full";
        if (verifying && (message.contains(u"certificate", Qt::CaseInsensitive) ||
                          message.contains(u"сертификат", Qt::CaseInsensitive)))
            return {ServerProblem::Certificate, message};
        // With hostaddr libpq connects to the numeric address and does not look the host name up.
        if (effectiveOption(connection, "hostaddr").isEmpty() &&
            noHostResolves(effectiveOption(connection, "host")))
            return {ServerProblem::UnknownHost, message};
    }
    return {ServerProblem::Unreachable, message};
}

// Connects with libpq itself first, without blocking, so that a wait for an unreachable server
// can be given up, and so that a failure can be told apart: Qt's driver keeps only the text.
ServerError probe(const ServerAddress& address, const QByteArray& password,
                  const std::atomic<bool>* cancelled)
{
    // libpq takes two parallel arrays ended by null. They hold bare pointers into the address and
    // the password, which must both stay alive until the connection has started.
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    for (const auto& [keyword, value] : address.options()) {
        keywords.push_back(keyword.constData());
        values.push_back(value.constData());
    }
    if (!password.isEmpty()) {
        keywords.push_back("password");
        values.push_back(password.constData());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);

    const LibPq& pq = *LibPq::get();
    const Connection connection(pq.connectStartParams(keywords.data(), values.data(), 0),
                                pq.finish);
    if (!connection)
        return {ServerProblem::Other, QStringLiteral("libpq: out of memory")};
    // Has to be set before the polling, or the server's errors would come without the SQLSTATE
    // that diagnose reads.
    pq.setErrorVerbosity(connection.get(), PQERRORS_VERBOSE);
    if (pq.status(connection.get()) == CONNECTION_BAD)
        return diagnose(connection.get());

    // libpq leaves the connect timeout to whoever polls, so it is kept here.
    const int timeoutS = address.value("connect_timeout").toInt();
    // One deadline covers the whole attempt, all hosts of the address together. A timeout that is
    // 0, negative or missing means waiting without limit, until cancelled.
    const QDeadlineTimer deadline =
        timeoutS > 0 ? QDeadlineTimer(timeoutS * 1000LL) : QDeadlineTimer(QDeadlineTimer::Forever);
    PostgresPollingStatusType status = PGRES_POLLING_WRITING;
    while (status != PGRES_POLLING_OK && status != PGRES_POLLING_FAILED) {
        const bool forReading = status == PGRES_POLLING_READING;
        bool ready = false;
        // Waits in slices of 100 ms, so that a cancellation is noticed within about that time; a
        // slice that runs out goes round again. The socket is asked for anew, since libpq may
        // change it between hosts.
        while (!ready) {
            if (cancelled && cancelled->load())
                return {ServerProblem::Unreachable, QStringLiteral("прервано")};
            if (deadline.hasExpired())
                return {ServerProblem::Unreachable,
                        QStringLiteral("нет ответа за %1 с").arg(timeoutS)};
            const Sockets::Wait wait =
                Sockets::waitFor(pq.socket(connection.get()), forReading, 100);
            if (!wait.error.isEmpty())
                return {ServerProblem::Other, wait.error};
            ready = wait.ready;
        }
        status = pq.connectPoll(connection.get());
    }
    if (status == PGRES_POLLING_FAILED)
        return diagnose(connection.get());
    return {};
}

} // namespace

ServerConnection::ServerConnection(QString connectionName)
    : m_connectionName(std::move(connectionName))
{
}

ServerConnection::~ServerConnection()
{
    {
        // The inner block ends this copy before removeDatabase, which must not find the connection
        // still in use. For the same reason no copy or query made from database() may outlive this
        // object.
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlDatabase ServerConnection::database() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

ServerConnection::Opened ServerConnection::open(const ServerAddress& address,
                                                const std::atomic<bool>* cancelled)
{
    return open(address, QString(), cancelled);
}

ServerConnection::Opened ServerConnection::open(const ServerAddress& address,
                                                const QString& password)
{
    return open(address, password, nullptr);
}

ServerConnection::Opened ServerConnection::open(const ServerAddress& address,
                                                const QString& password,
                                                const std::atomic<bool>* cancelled)
{
    if (!address.isValid())
        return {nullptr, {ServerProblem::BadAddress, QString()}};
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return {nullptr, {ServerProblem::NoDriver, QString()}};
    if (QString why; !LibPq::get(&why))
        return {nullptr, {ServerProblem::NoDriver, why}};
    QByteArray passwordBytes = password.toUtf8();
    const ServerError probed = probe(address, passwordBytes, cancelled);
    // Overwritten only after probe has returned, since libpq is handed a pointer to these bytes.
    passwordBytes.fill('\0');
    if (!probed.ok())
        return {nullptr, probed};

    // Owned from here on, so a failed open below also removes the name. db is declared later and
    // thus destroyed first, as removeDatabase requires.
    std::unique_ptr<ServerConnection> connection(new ServerConnection(newConnectionName()));
    QSqlDatabase db =
        QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection->m_connectionName);
    address.applyTo(db);
    if (!password.isEmpty())
        db.setPassword(password);
    if (!db.open()) {
        ServerError error = ServerError::of(db.lastError());
        if (error.problem == ServerProblem::Other)
            error.problem = ServerProblem::Unreachable;
        return {nullptr, error};
    }
    return {std::move(connection), {}};
}

// Looks at libpq's own record of the connection and sends nothing, so a broken link shows only
// after some use of it has failed. False also where that record cannot be reached.
bool ServerConnection::lost() const
{
    const QVariant handle = database().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "pg_conn*") != 0)
        return false;
    PGconn* connection = *static_cast<PGconn* const*>(handle.constData());
    const LibPq* pq = LibPq::get();
    return connection && pq && pq->status(connection) == CONNECTION_BAD;
}
