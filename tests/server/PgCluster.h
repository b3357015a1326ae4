#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class QProcess;

// A throwaway PostgreSQL cluster in a temporary folder, for tests and benchmarks: made with
// Debian's initdb, run as an unprivileged user when we are root (initdb and postgres refuse
// root), listening on a socket in its folder and on 127.0.0.1 only, with TLS from a certificate
// authority of its own. The server dies with the process that started it, and the folder goes
// with this object.
class PgCluster {
public:
    struct Options {
        bool fsync = false; // a test's crash is a killed process, which loses nothing unsynced
    };

    PgCluster();
    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    // Creates the cluster on the first call, then starts the server and waits until it answers.
    bool start(const Options& options, QString* error);
    bool start(QString* error) { return start(Options(), error); }
    // A fast shutdown, as an administrator's "systemctl stop" would do.
    void stop();
    // SIGKILL for the server and every one of its processes at once, as a power cut would.
    void kill();
    bool running() const;

    QString folder() const { return m_folder.path(); }
    int port() const { return m_port; }
    static QString superuser() { return QStringLiteral("velmora_admin"); }
    // The role that must give a password over TCP (pg_hba: scram-sha-256), and its password.
    static QString passwordRole() { return QStringLiteral("velmora_pw"); }
    static QString rolePassword() { return QStringLiteral("Right-Pass'1"); }
    QString caCertificate() const { return folder() + QStringLiteral("/ca.crt"); }
    // An authority that signed nothing the server shows.
    QString otherCaCertificate() const { return folder() + QStringLiteral("/other-ca.crt"); }

    // libpq's address of a database through the cluster's socket, as the superuser.
    QString socketAddress(const QString& database) const;

    // Runs SQL through psql as the superuser; statements are separate transactions.
    bool sql(const QString& database, const QString& statements, QString* output = nullptr);
    // Creates an empty database.
    bool createDatabase(const QString& name);

    static QString binary(const QString& name);

private:
    bool create(QString* error);
    bool makeCertificates(QString* error);
    QStringList asServerUser(const QString& program, const QStringList& arguments) const;
    bool run(const QString& program, const QStringList& arguments, QString* error,
             const QByteArray& input = {}, QString* output = nullptr) const;

    QTemporaryDir m_folder;
    int m_port = 0;
    bool m_created = false;
    std::unique_ptr<QProcess> m_server;
};
