#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>

#ifdef Q_OS_WIN
#include <windows.h>
#endif
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace std::chrono_literals;

namespace {

// Anything without a line break within this many bytes is not one of ours.
constexpr qsizetype kMaxRequest = InstanceRequest::MaxLine;
// A later copy writes its request right after connecting; a client silent for longer is dropped.
constexpr auto kClientPatience = 3s;
// How long a later copy keeps trying to reach the running one, which may still be starting up.
constexpr auto kForwardDeadline = 4s;
constexpr auto kRetryPause = 50ms;
// The request is a handful of bytes into a local socket; this only guards against a stuck peer.
constexpr auto kWriteDeadline = 1s;

bool isSafeChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'-';
}

// Maps any text to [A-Za-z0-9_-] one-to-one ('_' starts an escape), so that two different
// displays never end up sharing a name. Long values are hashed to keep the socket path well
// below the length a Unix socket address allows.
QString encodedForName(const QString& text)
{
    QString out;
    for (QChar c : text) {
        if (isSafeChar(c)) {
            out += c;
            continue;
        }
        for (char byte : QString(c).toUtf8())
            out += u'_' + QString::number(quint8(byte), 16).rightJustified(2, u'0').toUpper();
    }
    constexpr qsizetype kMaxEncoded = 40;
    if (out.size() > kMaxEncoded) {
        const QByteArray hash = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1);
        out = QLatin1Char('h') + QString::fromLatin1(hash.toHex().left(24));
    }
    return out;
}

[[maybe_unused]] bool isDigits(QStringView text)
{
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

// "host:0.1" -> "host:0"; anything else is left as it is.
[[maybe_unused]] QString withoutScreenNumber(const QString& display)
{
    const qsizetype colon = display.lastIndexOf(u':');
    const qsizetype dot = display.lastIndexOf(u'.');
    if (colon < 0 || dot < colon)
        return display;
    const QStringView view(display);
    if (!isDigits(view.sliced(colon + 1, dot - colon - 1)) || !isDigits(view.sliced(dot + 1)))
        return display;
    return display.left(dot);
}

bool isSafeName(const QString& name)
{
    return !name.isEmpty() && std::all_of(name.cbegin(), name.cend(),
                                          [](QChar c) { return isSafeChar(c) || c == u'_'; });
}

QString userPart()
{
#ifdef Q_OS_UNIX
    return QString::number(::getuid());
#else
    return encodedForName(qEnvironmentVariable("USERNAME", QStringLiteral("user")));
#endif
}

#ifdef Q_OS_WIN
// The Windows session this process belongs to: the desktop a user sits at, one of several when
// users are switched or log in remotely.
QString sessionPart()
{
    DWORD session = 0;
    if (!ProcessIdToSessionId(GetCurrentProcessId(), &session))
        return QStringLiteral("default");
    return QStringLiteral("s") + QString::number(session);
}
#endif

// Where the lock file and, on Unix, the socket go: a folder of this user's own. Windows has no
// runtime folder; the user's local application data (%LOCALAPPDATA%\Velmora) is private to them.
QString runtimeFolder()
{
#ifdef Q_OS_WIN
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    return folder;
#else
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
#endif
}

// Lets the running copy, `pid`, take the foreground when it is asked to come forward: Windows
// gives it only to the process the user has just started, which is this one.
void letComeForward(qint64 pid)
{
#ifdef Q_OS_WIN
    if (pid > 0)
        AllowSetForegroundWindow(DWORD(pid));
#else
    Q_UNUSED(pid);
#endif
}

// The lock files this process holds. A lock file that names this process's id but that none of
// them is was left by a copy that died: the system has given its process id to this one (Windows
// hands out small ids again soon), so the lock looks alive to QLockFile, yet nobody holds it.
QMutex heldLocksMutex;
QSet<QString> heldLocks;

bool isHeldHere(const QString& path)
{
    const QMutexLocker locker(&heldLocksMutex);
    return heldLocks.contains(path);
}

void noteHeld(const QString& path, bool held)
{
    const QMutexLocker locker(&heldLocksMutex);
    if (held)
        heldLocks.insert(path);
    else
        heldLocks.remove(path);
}

} // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent)
    , m_name(isSafeName(name) ? name
                              : encodedForName(name.isEmpty() ? QStringLiteral("default") : name))
    , m_runtimeDir(runtimeFolder())
{
}

SingleInstance::~SingleInstance()
{
    release();
}

void SingleInstance::release()
{
    // Stop listening before unlocking: once the lock is free, the next copy may already have put
    // its own socket at the same path, and closing our server afterwards would remove it.
    delete m_server;
    m_server = nullptr;
    if (m_lock && m_lock->isLocked()) {
        m_lock->unlock();
        noteHeld(lockFilePath(), false);
    }
}

QString SingleInstance::defaultName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("u") + userPart() + u'-' + sessionPart();
#else
    // In a Wayland session DISPLAY is set too (for Xwayland); the Wayland socket names the desktop.
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    QString display;
    if (!wayland.isEmpty()) {
        display = QStringLiteral("wl-") + encodedForName(wayland);
    } else {
        QString x11 = qEnvironmentVariable("DISPLAY");
        // ":0" and ":0.1" are screens of the same X server, which is one desktop.
        x11 = withoutScreenNumber(x11);
        display =
            x11.isEmpty() ? QStringLiteral("default") : QStringLiteral("x-") + encodedForName(x11);
    }
    return QStringLiteral("u") + userPart() + u'-' + display;
#endif
}

QString SingleInstance::lockFilePath() const
{
    if (m_runtimeDir.isEmpty())
        return {};
    return m_runtimeDir + QLatin1String("/velmora-") + m_name + QLatin1String(".lock");
}

QString SingleInstance::serverName() const
{
    if (m_runtimeDir.isEmpty())
        return {};
#ifdef Q_OS_WIN
    // A named pipe: the pipes of all sessions share one namespace, which the name separates.
    return QLatin1String("velmora-") + m_name;
#else
    return m_runtimeDir + QLatin1String("/velmora-") + m_name + QLatin1String(".socket");
#endif
}

bool SingleInstance::claim(const InstanceRequest& request)
{
    if (m_unguarded || (m_lock && m_lock->isLocked()))
        return true;

    // Without a private directory there is nowhere safe to coordinate. Refusing to start would
    // lock the user out of the program, so run without the guard.
    if (m_runtimeDir.isEmpty()) {
        qWarning("SingleInstance: no private runtime directory, running without the one-copy "
                 "check");
        m_unguarded = true;
        return true;
    }

    m_lock = std::make_unique<QLockFile>(lockFilePath());
    // Only a dead owner makes the lock stale: a running copy may hold it for days.
    m_lock->setStaleLockTime(0);
    if (takeLock())
        return true;

    if (m_lock->error() != QLockFile::LockFailedError) {
        qWarning("SingleInstance: cannot create %ls, running without the one-copy check",
                 qUtf16Printable(lockFilePath()));
        m_unguarded = true;
        return true;
    }

    const QByteArray line = request.encoded();
    return askRunningCopy(line.isEmpty() ? InstanceRequest::comeForward().encoded() : line);
}

bool SingleInstance::takeLock()
{
    if (!m_lock->tryLock(0)) {
        qint64 owner = 0;
        if (m_lock->error() != QLockFile::LockFailedError ||
            !m_lock->getLockInfo(&owner, nullptr, nullptr) ||
            owner != QCoreApplication::applicationPid() || isHeldHere(lockFilePath()) ||
            !m_lock->removeStaleLockFile() || !m_lock->tryLock(0))
            return false;
    }
    noteHeld(lockFilePath(), true);
    return true;
}

// Returns true only when the running copy went away while we were trying to reach it, so that
// this copy took the lock over.
bool SingleInstance::askRunningCopy(const QByteArray& request)
{
    const QDeadlineTimer deadline(kForwardDeadline);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(serverName());
        if (socket.waitForConnected(int(std::max<qint64>(deadline.remainingTime(), 1))))
            break;
        socket.abort();
        // The holder may be quitting or may have crashed: then there is nobody to ask, and this
        // copy has to be the one that runs.
        if (takeLock())
            return true;
        if (deadline.hasExpired()) {
            qWarning("SingleInstance: the running copy does not answer at %ls",
                     qUtf16Printable(serverName()));
            return false;
        }
        QThread::msleep(kRetryPause.count());
    }

    qint64 runningPid = 0;
    if (m_lock->getLockInfo(&runningPid, nullptr, nullptr))
        letComeForward(runningPid);
    socket.write(request);
    const QDeadlineTimer writeDeadline(kWriteDeadline);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(std::max<qint64>(writeDeadline.remainingTime(), 1)))) {
            qWarning("SingleInstance: could not send the request to the running copy: %ls",
                     qUtf16Printable(socket.errorString()));
            break;
        }
    }
    socket.disconnectFromServer();
    return false;
}

bool SingleInstance::listen()
{
    if (m_server)
        return true;
    if (m_unguarded)
        return false; // claim() has already said why
    if (!m_lock || !m_lock->isLocked()) {
        qWarning("SingleInstance::listen: only the running copy listens (claim() first)");
        return false;
    }
    if (!QCoreApplication::instance()) {
        qWarning("SingleInstance::listen: needs the application object for its event loop");
        return false;
    }

    // We hold the lock, so no live copy owns this path: a socket there was left by a crash.
    QLocalServer::removeServer(serverName());

    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(serverName())) {
        qWarning("SingleInstance: cannot listen at %ls: %ls", qUtf16Printable(serverName()),
                 qUtf16Printable(server->errorString()));
        delete server;
        return false;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // A client cannot make us buffer more than one request's worth.
        socket->setReadBufferSize(kMaxRequest + 1);

        auto* patience = new QTimer(socket);
        patience->setSingleShot(true);
        connect(patience, &QTimer::timeout, this, [this, socket] { dropConnection(socket); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        patience->start(kClientPatience);
    }
}

void SingleInstance::readRequest(QLocalSocket* socket)
{
    const QByteArray head = socket->peek(kMaxRequest + 1);
    const qsizetype end = head.indexOf('\n');
    if (end < 0) {
        if (head.size() > kMaxRequest)
            dropConnection(socket);
        return;
    }
    const std::optional<InstanceRequest> request =
        InstanceRequest::parse(QByteArrayView(head).first(end + 1));
    dropConnection(socket);
    // Last, with the connection already settled: a slot that opens a dialog runs a nested event
    // loop, which must not bring this socket's data back here for a second signal.
    if (!request)
        return;
    switch (request->kind) {
    case InstanceRequest::Kind::ComeForward:
        emit comeForwardRequested();
        break;
    case InstanceRequest::Kind::Lock:
        emit lockRequested();
        break;
    case InstanceRequest::Kind::Open:
        emit openRequested(request->path);
        break;
    }
}

void SingleInstance::tellWithoutWaiting(const QString& name, const InstanceRequest& request,
                                        QObject* context)
{
    const QString server = SingleInstance(name).serverName();
    const QByteArray line = request.encoded();
    if (server.isEmpty() || line.isEmpty())
        return;
    auto* socket = new QLocalSocket(context);
    // Written once connected; closing waits for the bytes to go. A copy that does not take them
    // within the deadline, and a name nobody listens at, leave nothing behind.
    connect(socket, &QLocalSocket::connected, socket, [socket, line] {
        socket->write(line);
        socket->disconnectFromServer();
    });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::errorOccurred, socket, &QObject::deleteLater);
    QTimer::singleShot(kWriteDeadline, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->connectToServer(server);
}

void SingleInstance::dropConnection(QLocalSocket* socket)
{
    // Each connection is decided once; nothing it does afterwards may reach us again.
    QObject::disconnect(socket, nullptr, this, nullptr);
    const auto timers = socket->findChildren<QTimer*>(Qt::FindDirectChildrenOnly);
    for (QTimer* timer : timers)
        QObject::disconnect(timer, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater();
}
