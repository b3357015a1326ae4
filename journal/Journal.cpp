#include "journal/Journal.h"

#include "journal/GroupName.h"
#include "journal/JournalLocation.h"
#include "journal/JournalSchema.h"
#include "journal/JournalSql.h"
#include "journal/JournalSqlite.h"
#include "journal/NameKey.h"
#include "journal/PinnedKey.h"
#include "journal/SealedContent.h"
#include "journal/SqliteFile.h"
#include "logic/SaveTarget.h"
#include "logic/Temperament.h"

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


JournalError newerVersion(int version)
{
    return {JournalProblem::Newer,
            QStringLiteral("версия журнала %1, эта программа знает версии до %2")
                .arg(version)
                .arg(JournalSchema::currentVersion())};
}

// Why SQLite would refuse this 100-byte header, by the rules of its file format; empty when the
// header is well-formed. Only then does anything else it says (whose file it is, which version)
// mean something: a header with bytes overwritten says nothing about its owner.
QString headerFault(const QByteArray& header)
{
    const auto byteAt = [&header](int offset) { return int(quint8(header.at(offset))); };
    const int pageSizeField = qFromBigEndian<quint16>(header.constData() + 16);
    const int pageSize = pageSizeField == 1 ? 65536 : pageSizeField;
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
        return QStringLiteral("размер страницы %1").arg(pageSizeField);
    const int writeVersion = byteAt(18);
    const int readVersion = byteAt(19);
    if (writeVersion < 1 || writeVersion > 2 || readVersion < 1 || readVersion > 2)
        return QStringLiteral("версия формата файла %1/%2").arg(writeVersion).arg(readVersion);
    // SQLite needs at least 480 usable bytes on a page.
    if (pageSize - byteAt(20) < 480)
        return QStringLiteral("резерв страницы %1 байт").arg(byteAt(20));
    if (byteAt(21) != 64 || byteAt(22) != 32 || byteAt(23) != 32)
        return QStringLiteral("доли полезной нагрузки %1/%2/%3")
            .arg(byteAt(21))
            .arg(byteAt(22))
            .arg(byteAt(23));
    const quint32 schemaFormat = qFromBigEndian<quint32>(header.constData() + 44);
    if (schemaFormat > 4)
        return QStringLiteral("формат схемы %1").arg(schemaFormat);
    return {};
}

// Files larger than this are not copied into memory to be probed: they are taken at their
// header's word.
constexpr qint64 largestProbedFile = 64 << 20;

// Whether SQLite can read the file as a database at all. A copy of it is read in memory, so that
// nothing about the file changes and no lock or log is touched. Only what SQLite calls damaged or
// not a database is an error here; anything else is left to the opening proper.
JournalError probeReadable(const QString& path, qint64 size)
{
    if (size > largestProbedFile)
        return {};
    const SqliteFile::Read read = SqliteFile::readStart(path, size);
    if (read.size < 0)
        return {};
    const SqliteFile::Verdict verdict = SqliteFile::readInMemory(read.bytes);
    if (verdict.code == 0)
        return {};
    const JournalError error = errorOfCode(verdict.code, verdict.text, path);
    return error.replaceable() ? error : JournalError();
}

// What the file's own header says, read before SQLite opens the file: a file that is not a
// journal of ours, or is a newer one, must not be changed even by opening it in WAL mode. A header
// SQLite would refuse, or a file SQLite cannot read, is damaged whatever its header claims.
// Read through SQLite's file layer: this process may have the journal open already, and a plain
// read would drop that connection's locks (see SqliteFile).
JournalError checkHeader(const QString& path)
{
    const SqliteFile::Read read = SqliteFile::readStart(path, 100);
    if (read.size < 0)
        return JournalError::fromSystem(JournalProblem::ReadOnly, path, read.error);
    const QByteArray& header = read.bytes;
    if (header.isEmpty())
        return {}; // a new journal
    if (header.size() < 100 || !header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return {JournalProblem::NotADatabase, QString()};
    if (const QString fault = headerFault(header); !fault.isEmpty())
        return {JournalProblem::Damaged, QStringLiteral("заголовок: %1").arg(fault)};
    const auto userVersion = qFromBigEndian<qint32>(header.constData() + 60);
    const auto applicationId = qFromBigEndian<qint32>(header.constData() + 68);
    const bool foreign = applicationId != 0 && applicationId != JournalSchema::ApplicationId;
    if (!foreign && userVersion <= JournalSchema::currentVersion())
        return {}; // ours: SQLite's own opening finds any damage
    if (JournalError unreadable = probeReadable(path, read.size); !unreadable.ok())
        return unreadable;
    return foreign ? JournalError{JournalProblem::Foreign, QString()} : newerVersion(userVersion);
}

QString newConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("velmora-journal-%1").arg(++counter);
}

constexpr int summaryColumns = 12;

const QString recordColumns = QStringLiteral(
    "r.uuid, r.finished_ms, r.utc_offset_s, r.date_line, r.name, r.extraversion, r.neuroticism, "
    "r.lie, r.program_version, r.host_name, r.report_path, r.group_name, ");

void readRecord(sqlite3_stmt* statement, JournalRecord& record)
{
    const auto uuid = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    record.id = QUuid::fromString(QLatin1StringView(uuid, sqlite3_column_bytes(statement, 0)));
    record.finishedAt = QDateTime::fromMSecsSinceEpoch(
        sqlite3_column_int64(statement, 1), Qt::OffsetFromUTC, sqlite3_column_int(statement, 2));
    record.dateLine = textAt(statement, 3);
    record.name = textAt(statement, 4);
    record.extraversion = sqlite3_column_int(statement, 5);
    record.neuroticism = sqlite3_column_int(statement, 6);
    record.lie = sqlite3_column_int(statement, 7);
    record.programVersion = textAt(statement, 8);
    record.hostName = textAt(statement, 9);
    record.reportPath = textAt(statement, 10);
    record.group = textAt(statement, 11);
    constexpr int items = AnswerKey::ItemCount;
    for (int i = 0; i < items; ++i) {
        record.answers.answeredYes[i] = sqlite3_column_int(statement, summaryColumns + i) != 0;
        record.answers.responseMs[i] = sqlite3_column_int(statement, summaryColumns + items + i);
    }
}



// A group as the journal keeps it: its normalised name, or NULL for none.
QVariant groupValue(const QString& group)
{
    const QString name = GroupName::normalized(group);
    return name.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(name);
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
    if (JournalError error = checkHeader(path); !error.ok())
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
        if (version < JournalSchema::currentVersion()) {
            // An older layout is brought up to date once, as any opening of it would; then it is
            // read as it is now.
            journal.reset();
            Options writable = options;
            writable.access = Access::Existing;
            if (Opened updated = openUndiagnosed(path, writable); !updated.journal)
                return updated;
            return openUndiagnosed(path, options);
        }
        QSqlQuery mode(journal->database());
        journal->m_wal = mode.exec(QStringLiteral("PRAGMA journal_mode")) && mode.next() &&
                         mode.value(0).toString().compare(u"wal", Qt::CaseInsensitive) == 0;
        mode.finish();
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
        return newerVersion(*version);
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
    return inTransaction([this, version] {
        QSqlQuery query(database());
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
    // Under a pin, never in the clear nor under another key.
    if (JournalError refused = PinnedKey::refusal(m_pinnedKey, m_keys); !refused.ok())
        return refused;
    if (isProtected())
        return sealAndAdd(records);
    return inTransaction([this, &records] {
        // Another connection may have protected the journal since this one read its keys (a
        // test kept open while the psychologist protects it): looked at again with the write
        // lock held, a result then goes in sealed, never in the clear.
        if (JournalError error = loadKeys(); !error.ok())
            return error;
        if (JournalError refused = PinnedKey::refusal(m_pinnedKey, m_keys); !refused.ok())
            return refused;
        if (isProtected()) {
            QList<SealedRow> rows;
            JournalError error = sealedRowsOf(records, &rows);
            return error.ok() ? insertSealed(rows) : error;
        }
        // A class is one group however its name was typed for this run: "7б" joins "7Б".
        QStringList existingGroups;
        if (std::any_of(records.cbegin(), records.cend(),
                        [](const JournalRecord& r) { return !r.group.isEmpty(); }))
            existingGroups = groups();
        QSqlQuery summary(database());
        summary.prepare(QStringLiteral(
            "INSERT INTO result (uuid, finished_ms, utc_offset_s, date_line, name, extraversion, "
            "neuroticism, lie, program_version, host_name, report_path, name_key, temperament, "
            "group_name) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        const QString placeholders = QStringLiteral(", ?").repeated(2 * AnswerKey::ItemCount);
        QSqlQuery answers(database());
        answers.prepare(QStringLiteral("INSERT INTO result_answers (result_id, %1) VALUES (?%2)")
                            .arg(JournalSchema::answerColumnList(), placeholders));
        for (const JournalRecord& record : records) {
            int column = 0;
            for (const QVariant& value :
                 {QVariant(uuidText(record.id)), QVariant(record.finishedAt.toMSecsSinceEpoch()),
                  QVariant(record.finishedAt.offsetFromUtc()), text(record.dateLine),
                  text(record.name), QVariant(record.extraversion), QVariant(record.neuroticism),
                  QVariant(record.lie), text(record.programVersion), text(record.hostName),
                  record.reportPath.isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                              : QVariant(record.reportPath),
                  text(nameKey(record.name)),
                  QVariant(Temperament::sortRank(record.extraversion, record.neuroticism)),
                  groupValue(GroupName::existingSpelling(GroupName::normalized(record.group),
                                                         existingGroups))})
                summary.bindValue(column++, value);
            if (JournalError error = exec(summary); !error.ok())
                return error;

            column = 0;
            answers.bindValue(column++, summary.lastInsertId());
            for (const bool yes : record.answers.answeredYes)
                answers.bindValue(column++, yes ? 1 : 0);
            for (const qint32 ms : record.answers.responseMs)
                answers.bindValue(column++, ms);
            if (JournalError error = exec(answers); !error.ok())
                return error;
        }
        return JournalError();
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
        // As for a new result: protected meanwhile, the record is sealed anew.
        if (JournalError error = loadKeys(); !error.ok())
            return error;
        if (JournalError refused = PinnedKey::refusal(m_pinnedKey, m_keys); !refused.ok())
            return refused;
        QSqlQuery query(database());
        if (isProtected()) {
            const QByteArray content = SealedContent::seal(record, m_keys->publicKey());
            if (content.isEmpty())
                return JournalError{JournalProblem::Other,
                                    QStringLiteral("результат не удалось запечатать")};
            query.prepare(QStringLiteral("UPDATE sealed_result SET content = ? WHERE uuid = ?"));
            query.addBindValue(content);
        } else {
            query.prepare(QStringLiteral("UPDATE result SET report_path = ? WHERE uuid = ?"));
            query.addBindValue(record.reportPath);
        }
        query.addBindValue(uuidText(record.id));
        return exec(query);
    });
}

JournalError Journal::remove(const QList<QUuid>& ids)
{
    JournalError error = inTransaction([this, &ids] {
        QSqlQuery query(database());
        query.setForwardOnly(true);
        query.prepare(
            QStringLiteral("DELETE FROM %1 WHERE uuid = ? RETURNING id")
                .arg(isProtected() ? QStringLiteral("sealed_result") : QStringLiteral("result")));
        int removed = 0;
        QSet<int> shards;
        for (const QUuid& id : ids) {
            query.bindValue(0, uuidText(id));
            if (JournalError failed = exec(query); !failed.ok())
                return failed;
            while (query.next()) {
                ++removed;
                shards.insert(int(query.value(0).toLongLong() % JournalSchema::NameIndexShards));
            }
            query.finish();
        }
        // Nothing deleted is no success to report: the results went elsewhere, or the journal
        // is not what the list showed.
        if (removed == 0 && !ids.isEmpty())
            return JournalError{JournalProblem::NoSuchResult, QString()};
        if (isProtected())
            return JournalError(); // its results are in no name index
        // The name index only marks a deleted entry as gone and keeps the old one until its
        // pieces are merged: merge all of the shards that held a deleted name now, so that no
        // part of it stays.
        for (const int shard : std::as_const(shards)) {
            if (JournalError failed =
                    exec(query, QStringLiteral("INSERT INTO %1 (%1) VALUES ('optimize')")
                                    .arg(JournalSchema::nameIndexTable(shard)));
                !failed.ok())
                return failed;
        }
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
    if (isProtected())
        return diagnose(setSealedGroup(ids, group, mark, keys), m_path);
    const QVariant name = groupValue(group);
    const QVariant changedMs = mark == GroupMark::ForServer
                                   ? QVariant(QDateTime::currentMSecsSinceEpoch())
                                   : QVariant(QMetaType::fromType<qint64>());
    return diagnose(inTransaction([this, &ids, &name, &changedMs] {
                        QSqlQuery query(database());
                        // Made here, a result already in the group is left as it is: there is
                        // no change to tell the server of. Made on the server, every mark goes.
                        query.prepare(
                            QStringLiteral("UPDATE result SET group_name = ?, group_changed_ms = ? "
                                           "WHERE uuid = ?%1")
                                .arg(changedMs.isNull()
                                         ? QString()
                                         : QStringLiteral(" AND group_name IS NOT ?")));
                        QSqlQuery present(database());
                        present.prepare(QStringLiteral("SELECT 1 FROM result WHERE uuid = ?"));
                        int found = 0;
                        for (const QUuid& id : ids) {
                            query.bindValue(0, name);
                            query.bindValue(1, changedMs);
                            query.bindValue(2, uuidText(id));
                            if (!changedMs.isNull())
                                query.bindValue(3, name);
                            if (JournalError error = exec(query); !error.ok())
                                return error;
                            if (query.numRowsAffected() > 0) {
                                ++found;
                                continue;
                            }
                            // Untouched: already in the group, or not in the journal at all.
                            present.bindValue(0, uuidText(id));
                            if (JournalError error = exec(present); !error.ok())
                                return error;
                            found += present.next() ? 1 : 0;
                            present.finish();
                        }
                        if (found == 0 && !ids.isEmpty())
                            return JournalError{JournalProblem::NoSuchResult, QString()};
                        return JournalError();
                    }),
                    m_path);
}

QStringList Journal::groups()
{
    QStringList names;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.exec(
            QStringLiteral("SELECT DISTINCT group_name FROM result WHERE group_name IS NOT NULL")))
        return names;
    while (query.next())
        names << query.value(0).toString();
    GroupName::sortForPeople(names);
    return names;
}

JournalError Journal::readRecords(const QString& condition, const QVariantList& values,
                                  const QString& order,
                                  const std::function<bool(const JournalRecord&)>& visit)
{
    const QByteArray sql =
        QStringLiteral("SELECT %1%2 FROM result r JOIN result_answers a ON a.result_id = r.id%3 "
                       "ORDER BY %4")
            .arg(recordColumns, JournalSchema::answerColumnList(QStringLiteral("a")),
                 condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition, order)
            .toUtf8();
    JournalRecord record;
    return forEachRow(database(), sql, values, m_path, [&](sqlite3_stmt* statement) {
        readRecord(statement, record);
        return visit(record);
    });
}

QList<JournalRecord> Journal::unsent(int limit)
{
    QList<JournalRecord> records;
    readRecords(QStringLiteral("r.server_confirmed_ms IS NULL"), {},
                QStringLiteral("r.id LIMIT %1").arg(qMax(limit, 0)),
                [&records](const JournalRecord& record) {
                    records.append(record);
                    return true;
                });
    return records;
}

qint64 Journal::unsentCount()
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT count(*) FROM %1 WHERE server_confirmed_ms IS NULL")
                        .arg(resultTable())) ||
        !query.next())
        return -1;
    return query.value(0).toLongLong();
}

JournalError Journal::markConfirmed(const QList<QUuid>& ids, const QDateTime& confirmedAt)
{
    return inTransaction([this, &ids, &confirmedAt] {
        QSqlQuery query(database());
        query.prepare(QStringLiteral("UPDATE %1 SET server_confirmed_ms = ? WHERE uuid = ?")
                          .arg(resultTable()));
        for (const QUuid& id : ids) {
            query.bindValue(0, confirmedAt.toMSecsSinceEpoch());
            query.bindValue(1, uuidText(id));
            if (JournalError error = exec(query); !error.ok())
                return error;
        }
        return JournalError();
    });
}

std::optional<JournalRecord> Journal::find(const QUuid& id)
{
    std::optional<JournalRecord> found;
    readRecords(QStringLiteral("r.uuid = ?"), {uuidText(id)}, QStringLiteral("r.id"),
                [&found](const JournalRecord& record) {
                    found = record;
                    return false;
                });
    return found;
}

QList<JournalRecord> Journal::newest(int count)
{
    QList<JournalRecord> records;
    readRecords({}, {},
                QStringLiteral("r.finished_ms DESC, r.id DESC LIMIT %1").arg(qMax(count, 0)),
                [&records](const JournalRecord& record) {
                    records.append(record);
                    return true;
                });
    return records;
}

qint64 Journal::count()
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT count(*) FROM %1").arg(resultTable())) ||
        !query.next())
        return -1;
    return query.value(0).toLongLong();
}

JournalError Journal::forEach(const JournalFilter& filter,
                              const std::function<bool(const JournalRecord&)>& visit)
{
    const JournalSql::Condition where = JournalSql::where(filter);
    return readRecords(where.sql, where.values, QStringLiteral("r.finished_ms, r.id"), visit);
}
