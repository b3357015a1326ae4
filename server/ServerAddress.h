#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

class QSqlDatabase;

// Where the journal server is: libpq's connection string ("host=... dbname=... sslmode=..."), a
// postgresql:// address, or the name of a service in pg_service.conf, as the settings file or the
// command line gives it. It never holds a password: libpq's password file or service file does.
class ServerAddress {
public:
    using Option = std::pair<QByteArray, QByteArray>; // libpq's keyword and its value

    // How long one connection attempt may take when the address does not say.
    static constexpr int DefaultConnectTimeoutS = 5;

    // An address that is not usable leaves `error` saying why, and is invalid.
    static ServerAddress parse(const QString& text, QString* error);

    bool isValid() const { return !m_options.isEmpty(); }
    const QList<Option>& options() const { return m_options; }
    QByteArray value(const QByteArray& keyword) const;

    // Host, port, database, user or service, for messages; nothing secret is ever in it.
    QString description() const;

    // Gives a QPSQL connection this address, each value quoted as one value.
    void applyTo(QSqlDatabase& database) const;

private:
    QList<Option> m_options;
};
