#include "journal/SqliteJournalSource.h"

#include "journal/GroupName.h"
#include "journal/Journal.h"
#include "journal/JournalSchema.h"
#include "journal/JournalSql.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// How often a long read looks whether it has been superseded.
constexpr int rowsBetweenChecks = 4096;

// The list's columns, and the answers with their times for the validity marks.
const QString rowColumns = QStringLiteral("r.id, r.uuid, r.finished_ms, r.utc_offset_s, r.name, "
                                          "r.extraversion, r.neuroticism, r.lie, "
                                          "r.host_name, r.group_name, ") +
                           JournalSchema::answerColumnList(QStringLiteral("a"));
const QString rowTables =
    QStringLiteral(" FROM result r JOIN result_answers a ON a.result_id = r.id");
constexpr int answersAt = 10;

JournalRow rowAt(const QSqlQuery& query, const ValidityThresholds& thresholds)
{
    JournalRow row;
    row.key = query.value(0).toLongLong();
    row.id = QUuid::fromString(query.value(1).toString());
    row.finishedAt = QDateTime::fromMSecsSinceEpoch(query.value(2).toLongLong(), Qt::OffsetFromUTC,
                                                    query.value(3).toInt());
    row.name = query.value(4).toString();
    row.extraversion = query.value(5).toInt();
    row.neuroticism = query.value(6).toInt();
    row.lie = query.value(7).toInt();
    row.hostName = query.value(8).toString();
    row.group = query.value(9).toString();
    AnswerSheet sheet;
    for (int i = 0; i < AnswerKey::ItemCount; ++i) {
        sheet.answeredYes[i] = query.value(answersAt + i).toInt() != 0;
        sheet.responseMs[i] = query.value(answersAt + AnswerKey::ItemCount + i).toInt();
    }
    row.validity = ValidityMarks::of(sheet, row.lie, thresholds);
    return row;
}

} // namespace

// Reads lists of keys on the source's thread, through a journal connection of its own that it
// opens on first use and closes on that same thread.
class SqliteJournalSource::KeyReader {
public:
    KeyReader(QString path, Journal::Options options, const ValidityThresholds& thresholds,
              std::shared_ptr<std::atomic<quint64>> latestTicket)
        : m_path(std::move(path))
        , m_options(std::move(options))
        , m_thresholds(thresholds)
        , m_latestTicket(std::move(latestTicket))
    {
    }

    QObject context; // moved to the thread: what queued calls to this reader run in

    using Deliver =
        std::function<void(const QList<qint64>& keys, bool complete, const QString& error)>;

    void read(const JournalQuery& query, quint64 ticket, const Deliver& deliver)
    {
        if (superseded(ticket))
            return;
        if (!m_journal) {
            Journal::Opened opened = Journal::open(m_path, m_options);
            if (!opened.journal) {
                deliver({}, true, opened.error.reason());
                return;
            }
            m_journal = std::move(opened.journal);
            // It reads each list once, front to back: a small page cache serves it as well as
            // a large one, and keeps a million keys from costing more memory than the keys.
            QSqlQuery(m_journal->database()).exec(QStringLiteral("PRAGMA cache_size = -256"));
        }
        QList<qint64> keys;
        bool sentAhead = false;
        JournalSql::NameSearch nameSearch = JournalSql::NameSearch::Indexed;
        const auto groups = [this] { return m_journal->groups(); };
        if (!query.filter.name.isEmpty()) {
            // A search's first results come from the head of the list, each name in it looked
            // at: a part that many names hold fills the first screen from a few thousand rows,
            // where the name's index would first find every result, which for a part of one or
            // two letters (too short for the trigram index) means reading every name, and for
            // a part most names hold, most of the journal, to be sorted before the first row.
            const Head head = readHead(query, groups);
            if (!head.error.isEmpty()) {
                deliver({}, true, head.error);
                return;
            }
            if (head.rowsRead < SearchHeadRows) { // the head was the whole list
                deliver(head.keys, true, QString());
                return;
            }
            if (!head.keys.isEmpty()) {
                deliver(head.keys, false, QString());
                sentAhead = true;
            }
            if (superseded(ticket))
                return;
            // Where most names hold the part, the index would return most of the journal and
            // then sort it: reading the list in its order, each name looked at, costs less.
            if (head.keys.size() * 2 >= head.rowsRead)
                nameSearch = JournalSql::NameSearch::EachName;
        }
        std::optional<QStringList> trigrams;
        if (nameSearch == JournalSql::NameSearch::Indexed && !query.filter.name.isEmpty() &&
            JournalSql::isShortPart(query.filter.name))
            trigrams = trigramsBeginningWith(query.filter.name);
        keys.reserve(KeysAhead);
        for (const JournalSql::Part& part :
             JournalSql::listing(query, groups, nameSearch, trigrams, m_thresholds)) {
            QSqlQuery select(m_journal->database());
            select.setForwardOnly(true);
            select.prepare(QStringLiteral("SELECT r.id FROM result r") + part.where.clause() +
                           part.orderBy);
            for (const QVariant& value : part.where.values)
                select.addBindValue(value);
            if (!select.exec()) {
                deliver({}, true, select.lastError().text());
                return;
            }
            while (select.next()) {
                keys.append(select.value(0).toLongLong());
                if (keys.size() == KeysAhead && !sentAhead) {
                    deliver(keys.mid(0), false, QString());
                    sentAhead = true;
                    // Reserved to the count, so that a long list never holds two copies of
                    // itself as it grows. Counted once the first keys are on their way, and not
                    // for a search, whose count costs as much as the search itself.
                    if (query.filter.name.isEmpty()) {
                        const JournalSql::Condition where = JournalSql::where(query.filter);
                        if (const qint64 total = count(where); total > keys.size())
                            keys.reserve(total);
                    }
                }
                if (keys.size() % rowsBetweenChecks == 0 && superseded(ticket))
                    return;
            }
            if (select.lastError().isValid()) {
                deliver({}, true, select.lastError().text());
                return;
            }
        }
        deliver(keys, true, QString());
    }

    void close()
    {
        m_journal.reset();
        m_vocabulary.reset();
    }

    qint64 count(const JournalSql::Condition& where)
    {
        QSqlQuery count(m_journal->database());
        count.setForwardOnly(true);
        count.prepare(QStringLiteral("SELECT count(*) FROM result r") + where.clause());
        for (const QVariant& value : where.values)
            count.addBindValue(value);
        return count.exec() && count.next() ? count.value(0).toLongLong() : -1;
    }

private:
    // The beginning of a search's list (JournalSql::searchHead).
    struct Head {
        QList<qint64> keys; // of the results in it whose names hold the part, in order
        int rowsRead = 0;   // fewer than SearchHeadRows: the head was the whole list
        QString error;
    };

    // Reads the parts of the list without its name part, in turn, until SearchHeadRows results.
    Head readHead(const JournalQuery& query, const std::function<QStringList()>& groups)
    {
        Head head;
        JournalQuery others = query;
        others.filter.name.clear();
        for (const JournalSql::Part& part : JournalSql::listing(
                 others, groups, JournalSql::NameSearch::Indexed, std::nullopt, m_thresholds)) {
            const JournalSql::Statement statement =
                JournalSql::searchHead(part, query.filter.name, SearchHeadRows - head.rowsRead);
            QSqlQuery select(m_journal->database());
            select.setForwardOnly(true);
            select.prepare(statement.sql);
            for (const QVariant& value : statement.values)
                select.addBindValue(value);
            if (!select.exec()) {
                head.error = select.lastError().text();
                return head;
            }
            while (select.next()) {
                ++head.rowsRead;
                if (select.value(1).toInt() != 0)
                    head.keys.append(select.value(0).toLongLong());
            }
            if (select.lastError().isValid()) {
                head.error = select.lastError().text();
                return head;
            }
            if (head.rowsRead >= SearchHeadRows)
                break;
        }
        return head;
    }

    // The terms of the trigram index that begin with a short part of a name, read from the
    // index's vocabulary, a table of this connection alone; none known where it cannot be read.
    std::optional<QStringList> trigramsBeginningWith(const QString& name)
    {
        QSqlQuery query(m_journal->database());
        QStringList vocabularies;
        for (const QString& table : JournalSchema::nameIndexTables())
            vocabularies << QStringLiteral("temp.%1_terms").arg(table);
        if (!m_vocabulary) {
            m_vocabulary = true;
            for (const QString& table : JournalSchema::nameIndexTables()) {
                if (!query.exec(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS temp.%1_terms "
                                               "USING fts5vocab(main, '%1', 'row')")
                                    .arg(table))) {
                    m_vocabulary = false;
                    break;
                }
            }
        }
        if (!*m_vocabulary)
            return std::nullopt;
        const JournalSql::Statement statement =
            JournalSql::trigramsBeginningWith(name, vocabularies);
        query.setForwardOnly(true);
        query.prepare(statement.sql);
        for (const QVariant& value : statement.values)
            query.addBindValue(value);
        if (!query.exec())
            return std::nullopt;
        QStringList terms;
        while (query.next())
            terms << query.value(0).toString();
        if (query.lastError().isValid())
            return std::nullopt;
        return terms;
    }

    bool superseded(quint64 ticket) const { return m_latestTicket->load() != ticket; }

    QString m_path;
    Journal::Options m_options;
    const ValidityThresholds m_thresholds;
    std::shared_ptr<std::atomic<quint64>> m_latestTicket;
    std::unique_ptr<Journal> m_journal;
    std::optional<bool> m_vocabulary; // whether the trigram index's vocabulary can be read
};

namespace {

// How the source's other connections open its journal: as its own was, and never making it.
Journal::Options optionsOf(const Journal& journal)
{
    Journal::Options options;
    options.access = journal.isReadOnly() ? Journal::Options::Access::ReadOnly
                                          : Journal::Options::Access::Existing;
    return options;
}

} // namespace

SqliteJournalSource::SqliteJournalSource(std::unique_ptr<Journal> journal,
                                         const ValidityThresholds& thresholds, QObject* parent)
    : JournalSource(parent)
    , m_journal(std::move(journal))
    , m_path(m_journal->path())
    , m_thresholds(thresholds)
    , m_latestTicket(std::make_shared<std::atomic<quint64>>(0))
{
    m_reader =
        std::make_unique<KeyReader>(m_path, optionsOf(*m_journal), m_thresholds, m_latestTicket);
    m_reader->context.moveToThread(&m_thread);
    m_thread.setObjectName(QStringLiteral("journal keys"));
    m_thread.start();
    m_dataVersion = dataVersion();
}

SqliteJournalSource::~SqliteJournalSource()
{
    m_latestTicket->store(std::numeric_limits<quint64>::max()); // ends a read under way
    QMetaObject::invokeMethod(
        &m_reader->context, [reader = m_reader.get()] { reader->close(); },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void SqliteJournalSource::requestKeys(const JournalQuery& query, quint64 ticket)
{
    m_latestTicket->store(ticket);
    KeyReader* reader = m_reader.get();
    QMetaObject::invokeMethod(&reader->context, [this, reader, query, ticket] {
        reader->read(
            query, ticket,
            [this, ticket](const QList<qint64>& keys, bool complete, const QString& error) {
                QMetaObject::invokeMethod(
                    this,
                    [this, ticket, keys, complete, error] {
                        emit keysRead(ticket, keys, complete, error);
                    },
                    Qt::QueuedConnection);
            });
    });
}

QList<JournalRow> SqliteJournalSource::rows(const QList<qint64>& keys)
{
    QList<JournalRow> rows;
    if (keys.isEmpty())
        return rows;
    QSqlQuery query(m_journal->database());
    query.setForwardOnly(true);
    const QString placeholders = QStringLiteral(", ?").repeated(keys.size()).mid(2);
    query.prepare(
        QStringLiteral("SELECT %1%2 WHERE r.id IN (%3)").arg(rowColumns, rowTables, placeholders));
    for (const qint64 key : keys)
        query.addBindValue(key);
    if (!query.exec())
        return rows;
    rows.reserve(keys.size());
    while (query.next())
        rows.append(rowAt(query, m_thresholds));
    return rows;
}

std::optional<JournalRecord> SqliteJournalSource::record(const QUuid& id)
{
    return m_journal->find(id);
}

QList<qint64> SqliteJournalSource::keysOf(const QList<QUuid>& ids)
{
    QList<qint64> keys;
    QSqlQuery query(m_journal->database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT id FROM result WHERE uuid = ?"));
    for (const QUuid& id : ids) {
        query.bindValue(0, id.toString(QUuid::WithoutBraces));
        if (query.exec() && query.next())
            keys.append(query.value(0).toLongLong());
    }
    return keys;
}

void SqliteJournalSource::requestRemove(const QList<QUuid>& ids)
{
    const JournalError error = remove(ids);
    emit removeFinished(
        ids,
        error.ok() ? QString() : QStringLiteral("Результаты не удалены: %1.").arg(error.reason()));
}

JournalError SqliteJournalSource::remove(const QList<QUuid>& ids)
{
    return written([&ids](Journal& journal) { return journal.remove(ids); });
}

JournalError SqliteJournalSource::written(const std::function<JournalError(Journal&)>& write)
{
    JournalError error;
    if (m_journal->isReadOnly()) {
        // The list is read through a connection that writes nothing: a change takes one that
        // may, for as long as it lasts.
        Journal::Options writable;
        writable.access = Journal::Options::Access::Existing;
        Journal::Opened opened = Journal::open(m_path, writable);
        error = opened.journal ? write(*opened.journal) : opened.error;
    } else {
        error = write(*m_journal);
    }
    m_dataVersion = dataVersion(); // our own change is not news
    return error;
}

void SqliteJournalSource::requestSetGroup(const QList<QUuid>& ids, const QString& group)
{
    const QString name = GroupName::existingSpelling(GroupName::normalized(group), groups());
    QString error = GroupName::problem(group);
    if (error.isEmpty()) {
        const JournalError failed =
            written([&ids, &name](Journal& journal) { return journal.setGroup(ids, name); });
        if (!failed.ok())
            error = QStringLiteral("Группа не изменена: %1.").arg(failed.reason());
    } else {
        error = QStringLiteral("Группа не изменена. %1").arg(error);
    }
    emit groupSetFinished(ids, name, error);
}

QStringList SqliteJournalSource::groups()
{
    return m_journal->groups();
}

QList<JournalRow> SqliteJournalSource::allRows(const JournalFilter& filter, QString* error) const
{
    QList<JournalRow> rows;
    const auto failed = [&rows, error](const QString& why) {
        if (error)
            *error = why;
        rows.clear();
        return rows;
    };
    Journal::Opened opened = Journal::open(m_path, optionsOf(*m_journal));
    if (!opened.journal)
        return failed(QStringLiteral("Журнал %1 не открыт: %2.")
                          .arg(QDir::toNativeSeparators(m_path), opened.error.reason()));
    const JournalSql::Condition where = JournalSql::where(filter);
    QSqlQuery query(opened.journal->database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1%2").arg(rowColumns, rowTables) + where.clause() +
                  QStringLiteral(" ORDER BY r.finished_ms, r.id"));
    for (const QVariant& value : where.values)
        query.addBindValue(value);
    if (!query.exec())
        return failed(QStringLiteral("Журнал %1 не прочитан: %2.")
                          .arg(QDir::toNativeSeparators(m_path), query.lastError().text()));
    while (query.next())
        rows.append(rowAt(query, m_thresholds));
    if (query.lastError().isValid())
        return failed(QStringLiteral("Журнал %1 не прочитан: %2.")
                          .arg(QDir::toNativeSeparators(m_path), query.lastError().text()));
    if (error)
        error->clear();
    return rows;
}

QList<JournalRecord> SqliteJournalSource::allRecords(const JournalFilter& filter,
                                                     QString* error) const
{
    QList<JournalRecord> records;
    Journal::Opened opened = Journal::open(m_path, optionsOf(*m_journal));
    JournalError failed = opened.error;
    if (opened.journal)
        failed = opened.journal->forEach(filter, [&records](const JournalRecord& record) {
            records.append(record);
            return true;
        });
    if (!failed.ok()) {
        records.clear();
        if (error)
            *error = QStringLiteral("Журнал %1 не прочитан: %2.")
                         .arg(QDir::toNativeSeparators(m_path), failed.reason());
    } else if (error) {
        error->clear();
    }
    return records;
}

CsvExport::Result SqliteJournalSource::exportCsv(const JournalFilter& filter, CsvExport::Form form,
                                                 const QString& path) const
{
    Journal::Opened opened = Journal::open(m_path, optionsOf(*m_journal));
    if (!opened.journal)
        return {false, 0,
                QStringLiteral("Журнал %1 не открыт: %2.")
                    .arg(QDir::toNativeSeparators(m_path), opened.error.reason())};
    return CsvExport::write(*opened.journal, filter, form, path, m_thresholds);
}

bool SqliteJournalSource::changedElsewhere()
{
    const qint64 version = dataVersion();
    if (version == m_dataVersion)
        return false;
    m_dataVersion = version;
    return true;
}

qint64 SqliteJournalSource::unsentCount() const
{
    return m_journal->unsentCount();
}

QString SqliteJournalSource::location() const
{
    return QDir::toNativeSeparators(m_path);
}

// SQLite's count of commits by other connections to the file: reading it costs no disk access.
qint64 SqliteJournalSource::dataVersion()
{
    QSqlQuery query(m_journal->database());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("PRAGMA data_version")) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}
