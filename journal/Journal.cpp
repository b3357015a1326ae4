// The journal's file: opening it (its header looked at first, JournalHeader), its layout brought up
// to date, and the writing of results; the key set and sealing are JournalSealed.cpp's, reading
// JournalReading.cpp's.
#include "journal/Journal.h"

#include "journal/JournalHeader.h"
#include "journal/JournalLocation.h"
#include "journal/JournalSchema.h"
#include "journal/OpenedReading.h"
#include "journal/JournalSqlite.h"
#include "journal/PinnedKey.h"
#include "journal/SealedContent.h"
#include "journal/SqliteFile.h"
#include "logic/SaveTarget.h"

#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QUrl>
#include <QtEndian>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>

namespace {

using namespace JournalSqlite;


// The first layout that keeps every result sealed.
constexpr int oneFormVersion = 8;

QString newConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("velmora-journal-%1").arg(++counter);
}

} // namespace

Journal::Journal(QString path, QString connectionName)
    : m_path(std::move(path))
    , m_connectionName(std::move(connectionName))
{
}

Journal::~Journal()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        // The last connection to close copies the write-ahead log into the file; into a damaged
        // file nothing may be written, so the log stays beside it and goes where the file goes.
        if (m_leaveAsFound && db.isOpen()) {
            if (sqlite3* handle = sqliteHandle(db))
                sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    // What this connection wrote into the log must not go with the file either: the next
    // program to read the file would copy it in.
    if (m_leaveAsFound)
        m_logFound.restore(m_path);
}

JournalError Journal::leftAsFoundIf(const JournalError& error)
{
    if (error.replaceable())
        leaveAsFound();
    return error;
}

QSqlDatabase Journal::database() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

Journal::Opened Journal::open(const QString& path, const Options& options)
{
    // Whatever this process saves at the user's choice from now on, it is never this journal.
    SaveTarget::keepOut(path);
    Opened opened = openUndiagnosed(path, options);
    opened.error = diagnose(opened.error, path);
    return opened;
}

Journal::Opened Journal::openUndiagnosed(const QString& path, const Options& options)
{
    using Access = Options::Access;
    const QFileInfo file(path);
    if (options.access == Access::Creating) {
        if (JournalError error = JournalLocation::prepare(path); !error.ok())
            return {nullptr, error};
    } else if (!file.isFile() || (options.access == Access::ReadOnly && file.size() == 0)) {
        // An empty file is a journal that was made and never written: nothing is kept in it.
        return {nullptr, {JournalProblem::Missing, QString()}};
    }
    if (JournalError error = JournalHeader::check(path); !error.ok())
        return {nullptr, error};

    std::unique_ptr<Journal> journal(new Journal(path, newConnectionName()));
    journal->m_readOnly = options.access == Access::ReadOnly;
    journal->m_pinnedKey = options.pinnedKey;
    journal->m_logFound = LogFoundBeside::look(path);
    QSqlDatabase db =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), journal->m_connectionName);
    if (!db.isValid())
        return {nullptr,
                {JournalProblem::Other,
                 QStringLiteral("нет драйвера SQLite для Qt (пакет libqt6sql6-sqlite)")}};
    QString connectOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(options.busyTimeoutMs);
    if (options.vfs.isEmpty() && options.access == Access::Creating) {
        db.setDatabaseName(path);
    } else {
        // Through a URI, whose mode keeps SQLite from making a file that went away meanwhile.
        QUrl uri = QUrl::fromLocalFile(file.absoluteFilePath());
        QStringList query;
        if (!options.vfs.isEmpty())
            query << QStringLiteral("vfs=") + options.vfs;
        if (options.access != Access::Creating)
            query << (options.access == Access::ReadOnly ? QStringLiteral("mode=ro")
                                                         : QStringLiteral("mode=rw"));
        uri.setQuery(query.join(u'&'));
        db.setDatabaseName(uri.toString(QUrl::FullyEncoded));
        connectOptions += QStringLiteral(";QSQLITE_OPEN_URI");
        if (options.access == Access::ReadOnly)
            connectOptions += QStringLiteral(";QSQLITE_OPEN_READONLY");
    }
    db.setConnectOptions(connectOptions);
    if (!db.open()) {
        const JournalError error = errorOf(db.lastError(), path);
        // Gone between the look and the opening.
        if (options.access != Access::Creating && !QFileInfo::exists(path))
            return {nullptr, {JournalProblem::Missing, QString()}};
        return {nullptr, error};
    }

    int version = 0;
    if (JournalError error = journal->checkOwnership(&version); !error.ok())
        return {nullptr, journal->leftAsFoundIf(error)};
    if (journal->m_readOnly) {
        QSqlQuery mode(journal->database());
        journal->m_wal = mode.exec(QStringLiteral("PRAGMA journal_mode")) && mode.next() &&
                         mode.value(0).toString().compare(u"wal", Qt::CaseInsensitive) == 0;
        mode.finish();
        // An older layout is brought up to date once, and a journal is given keys of its own,
        // as any opening that writes would; then it is read as it is now.
        if (version < JournalSchema::currentVersion() || !journal->keepsKeys()) {
            journal.reset();
            Options writable = options;
            writable.access = Access::Existing;
            if (Opened updated = openUndiagnosed(path, writable); !updated.journal)
                return updated;
            return openUndiagnosed(path, options);
        }
        if (JournalError error = journal->loadKeys(); !error.ok())
            return {nullptr, journal->leftAsFoundIf(error)};
        return {std::move(journal), JournalError()};
    }
    // Ours, and about to be written: a journal copied in readable by others is made private, and
    // so are the logs SQLite makes for it from now on, which take its mode.
    JournalLocation::keepToOwner(path);
    if (JournalError error = journal->configure(); !error.ok())
        return {nullptr, journal->leftAsFoundIf(error)};
    if (version < JournalSchema::currentVersion()) {
        if (JournalError error = journal->migrateFrom(version); !error.ok())
            return {nullptr, journal->leftAsFoundIf(error)};
    }
    if (JournalError error = journal->loadKeys(); !error.ok())
        return {nullptr, journal->leftAsFoundIf(error)};
    return {std::move(journal), JournalError()};
}

bool Journal::keepsKeys()
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    return query.exec(QStringLiteral("SELECT 1 FROM journal_key")) && query.next();
}

JournalError Journal::checkOwnership(int* version)
{
    // SQLite's own reading is the one that counts: a write-ahead log may hold a newer header
    // than the file does. Reading the schema also finds a damaged first page.
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (JournalError error = exec(query, QStringLiteral("PRAGMA application_id")); !error.ok())
        return error;
    query.next();
    const qint32 applicationId = query.value(0).toInt();
    if (JournalError error = exec(query, QStringLiteral("PRAGMA user_version")); !error.ok())
        return error;
    query.next();
    *version = query.value(0).toInt();
    if (JournalError error = exec(query, QStringLiteral("SELECT count(*) FROM sqlite_schema"));
        !error.ok())
        return error;
    query.next();
    const int objects = query.value(0).toInt();
    query.finish();

    if (applicationId != JournalSchema::ApplicationId && (applicationId != 0 || objects > 0))
        return {JournalProblem::Foreign, QString()};
    if (*version > JournalSchema::currentVersion())
        return JournalHeader::newerVersion(*version);
    return {};
}

JournalError Journal::configure()
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (JournalError error = exec(query, QStringLiteral("PRAGMA journal_mode=WAL")); !error.ok())
        return error;
    m_wal = query.next() && query.value(0).toString().compare(u"wal", Qt::CaseInsensitive) == 0;
    query.finish();
    if (!m_wal) {
        // The file system would not give SQLite its shared memory: keep a rollback journal.
        if (JournalError error = exec(query, QStringLiteral("PRAGMA journal_mode=DELETE"));
            !error.ok())
            return error;
        query.finish();
    }
    for (const char* pragma :
         {"PRAGMA synchronous=FULL", "PRAGMA foreign_keys=ON", "PRAGMA secure_delete=ON"}) {
        if (JournalError error = exec(query, QLatin1String(pragma)); !error.ok())
            return error;
    }
    return {};
}

JournalError Journal::migrateFrom(int version)
{
    JournalError error = inTransaction([this, &version] {
        QSqlQuery query(database());
        // Read again with the write lock held: another program may have brought the journal up
        // to date since it was first read, and a step must never run twice.
        query.setForwardOnly(true);
        if (JournalError error = exec(query, QStringLiteral("PRAGMA user_version")); !error.ok())
            return error;
        version = query.next() ? query.value(0).toInt() : version;
        query.finish();
        if (version > JournalSchema::currentVersion())
            return JournalHeader::newerVersion(version);
        for (int next = version + 1; next <= JournalSchema::currentVersion(); ++next) {
            if (const QSqlError error = JournalSchema::runStep(database(), next); error.isValid())
                return errorOf(error, m_path);
        }
        if (JournalError error =
                exec(query,
                     QStringLiteral("PRAGMA application_id=%1").arg(JournalSchema::ApplicationId));
            !error.ok())
            return error;
        return exec(query,
                    QStringLiteral("PRAGMA user_version=%1").arg(JournalSchema::currentVersion()));
    });
    // The layouts before one form of storage kept results in the clear: their pages are zeroed
    // already, and the file is written anew without them (a new journal too, without the pages
    // of the older steps' tables). Another program reading the journal may keep the old pages in
    // the log a while: they go when it closes the journal.
    if (error.ok() && version < oneFormVersion)
        eraseOldCopies();
    return error;
}

JournalError Journal::inTransaction(const std::function<JournalError()>& work)
{
    QSqlQuery query(database());
    // IMMEDIATE takes the write lock at once, so a busy journal fails here, before any work.
    if (JournalError error = exec(query, QStringLiteral("BEGIN IMMEDIATE")); !error.ok())
        return error;
    JournalError error = work();
    if (error.ok())
        error = exec(query, QStringLiteral("COMMIT"));
    if (!error.ok())
        query.exec(QStringLiteral("ROLLBACK"));
    return error;
}

JournalError Journal::add(const JournalRecord& record)
{
    return addAll({record});
}

JournalError Journal::addAll(const QList<JournalRecord>& records)
{
    return diagnose(addUndiagnosed(records), m_path);
}

JournalError Journal::addUndiagnosed(const QList<JournalRecord>& records)
{
    // Under a pin, never under another key.
    if (JournalError refused = PinnedKey::refusal(m_pinnedKey, m_keys); !refused.ok())
        return refused;
    // Sealed before the transaction, so that the write lock is held for the writing alone.
    QList<SealedRow> rows;
    if (JournalError error = sealedRowsOf(records, &rows); !error.ok())
        return error;
    return inTransaction([this, &records, &rows] {
        // Another connection may have protected the journal since this one read its keys (a
        // test kept open while the psychologist protects it): looked at again with the write
        // lock held, a result then goes in sealed to the keys in force, never to erased ones.
        const QByteArray sealedTo = m_keys ? m_keys->publicKey() : QByteArray();
        if (JournalError error = loadKeys(); !error.ok())
            return error;
        if (JournalError refused = PinnedKey::refusal(m_pinnedKey, m_keys); !refused.ok())
            return refused;
        if (!m_keys || m_keys->publicKey() != sealedTo) {
            rows.clear();
            if (JournalError error = sealedRowsOf(records, &rows); !error.ok())
                return error;
        }
        return insertSealed(rows);
    });
}

JournalError Journal::startWriteAheadLog()
{
    if (!m_wal)
        return {};
    return inTransaction([this] {
        QSqlQuery query(database());
        return exec(query,
                    QStringLiteral("PRAGMA user_version=%1").arg(JournalSchema::currentVersion()));
    });
}

JournalError Journal::setReportPath(const JournalRecord& record)
{
    return inTransaction([this, &record] {
        // As for a new result: protected meanwhile, the record is sealed anew to the keys in force.
        if (JournalError error = loadKeys(); !error.ok())
            return error;
        if (JournalError refused = PinnedKey::refusal(m_pinnedKey, m_keys); !refused.ok())
            return refused;
        const QByteArray content = contentOf(record);
        if (content.isEmpty())
            return JournalError{JournalProblem::Other,
                                QStringLiteral("результат не удалось запечатать")};
        QSqlQuery query(database());
        query.prepare(QStringLiteral("UPDATE sealed_result SET content = ? WHERE uuid = ?"));
        query.addBindValue(content);
        query.addBindValue(uuidText(record.id));
        return exec(query);
    });
}

JournalError Journal::remove(const QList<QUuid>& ids)
{
    JournalError error = inTransaction([this, &ids] {
        QSqlQuery query(database());
        query.prepare(QStringLiteral("DELETE FROM sealed_result WHERE uuid = ?"));
        // Deleted by the program, a result seen before leaves the index of those with it.
        QSqlQuery seen(database());
        seen.prepare(QStringLiteral("DELETE FROM seen_result WHERE uuid = ?"));
        int removed = 0;
        for (const QUuid& id : ids) {
            query.bindValue(0, uuidText(id));
            if (JournalError failed = exec(query); !failed.ok())
                return failed;
            removed += query.numRowsAffected();
            seen.bindValue(0, uuidText(id));
            if (JournalError failed = exec(seen); !failed.ok())
                return failed;
        }
        // Nothing deleted is no success to report: the results went elsewhere, or the journal
        // is not what the list showed.
        if (removed == 0 && !ids.isEmpty())
            return JournalError{JournalProblem::NoSuchResult, QString()};
        return JournalError();
    });
    if (!error.ok() || !m_wal)
        return error;
    // The log still holds the pages as they were before the deletion: copy the zeroed pages
    // into the file and empty the log, so nothing of the deleted records stays on disk.
    QSqlQuery checkpoint(database());
    checkpoint.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    return error;
}

JournalError Journal::setGroup(const QList<QUuid>& ids, const QString& group, GroupMark mark,
                               const OpenedKeys* keys)
{
    return diagnose(setSealedGroup(ids, group, mark, keys ? keys : m_openedKeys.get()), m_path);
}
