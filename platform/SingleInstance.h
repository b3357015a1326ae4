#pragma once

#include "platform/InstanceRequest.h"

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

// Keeps Velmora to one copy per user and per display (on Windows, per user and session).
//
// The lock file decides who runs; the local socket is only the way a later copy reaches the
// running one. A later copy must stay cheap: claim() needs no QCoreApplication and never touches
// the display, so main() can call it before building the QApplication.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // name: the instance's key; tests pass their own so that parallel runs never meet.
    explicit SingleInstance(const QString& name = defaultName(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // A name private to this user and this display (WAYLAND_DISPLAY, else DISPLAY, else
    // "default"; on Windows, the session), made only of [A-Za-z0-9_-].
    static QString defaultName();

    // Works without any QCoreApplication. True when this process is now the running copy.
    // When another copy holds the lock, sends it `request` (retrying for a few seconds, as it may
    // not listen yet) and returns false whether or not the request got through; true after all if
    // that copy quits or dies meanwhile and leaves the lock to us. A request that cannot be sent
    // (InstanceRequest::encoded() is empty) only asks the running copy to come forward.
    bool claim(const InstanceRequest& request = InstanceRequest::comeForward());

    // Sends `request` to the copy running under `name`, if one listens, from the event loop of
    // `context`'s thread: nothing waits for it, and where no copy runs nothing happens.
    static void tellWithoutWaiting(const QString& name, const InstanceRequest& request,
                                   QObject* context);

    // Running copy only, once the application object exists: removes a socket left behind by a
    // crashed copy and listens. False when listening fails; the program can still run.
    bool listen();

    // Running copy only: stops listening and lets the lock go, as the copy's end would, so that a
    // copy started next becomes the running one. claim() takes it again.
    void release();

    QString lockFilePath() const;
    QString serverName() const;

signals:
    void comeForwardRequested();
    // A test begins at this computer: whatever is open should lock.
    void lockRequested();
    // Another start was asked to open the journal at `path`, an absolute path. Only a process of
    // this user can connect (the socket and pipe are the user's own).
    void openRequested(const QString& path);

private:
    void acceptConnections();
    void readRequest(QLocalSocket* socket);
    void dropConnection(QLocalSocket* socket);
    bool askRunningCopy(const QByteArray& request);
    bool takeLock();

    QString m_name;
    QString m_runtimeDir;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    // Set when no lock could be made at all: we run unguarded rather than refuse to start.
    bool m_unguarded = false;
};
