#pragma once

#include "server/ServerError.h"

#include <QString>

#include <atomic>
#include <memory>

class QSqlDatabase;
class ServerAddress;

// One connection to the journal server through Qt's QPSQL driver, made in and used from the
// thread that opened it, as every QSqlDatabase connection must be.
class ServerConnection {
public:
    struct Opened {
        std::unique_ptr<ServerConnection> connection; // null when `error` says why not
        ServerError error;
    };

    // Connects, waiting at most the address's connect timeout; gives up early once `cancelled`
    // is set. A failure names its cause: an unknown host, a wrong password, a certificate that
    // does not verify. The server's journal version is not checked here.
    static Opened open(const ServerAddress& address, const std::atomic<bool>* cancelled = nullptr);
    // The same with a password the user typed or named a file of, where libpq's own files hold
    // none: kept in this process alone, never in the address or the settings.
    static Opened open(const ServerAddress& address, const QString& password);

    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    QSqlDatabase database() const;
    // True once the server or the network has dropped the connection.
    bool lost() const;

private:
    explicit ServerConnection(QString connectionName);
    static Opened open(const ServerAddress& address, const QString& password,
                       const std::atomic<bool>* cancelled);

    QString m_connectionName;
};
