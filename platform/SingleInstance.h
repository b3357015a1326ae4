#pragma once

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
    // When another copy holds the lock, asks it to come forward (retrying for a few seconds, as
    // it may not listen yet) and returns false whether or not the request got through; true after
    // all if that copy quits or dies meanwhile and leaves the lock to us.
    bool claim();

    // Running copy only, once the application object exists: removes a socket left behind by a
    // crashed copy and listens. False when listening fails; the program can still run.
    bool listen();

    QString lockFilePath() const;
    QString serverName() const;

signals:
    void comeForwardRequested();

private:
    void acceptConnections();
    void readRequest(QLocalSocket* socket);
    void dropConnection(QLocalSocket* socket);
    bool askRunningCopy();
    bool takeLock();

    QString m_name;
    QString m_runtimeDir;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    // Set when no lock could be made at all: we run unguarded rather than refuse to start.
    bool m_unguarded = false;
};
