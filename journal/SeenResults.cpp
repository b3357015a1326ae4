/*
 * Remembers a keyed MAC of each result once it has been opened, and tells later whether that
 * result was altered or has vanished. SeenCheck::load() must come first: it fills m_seen through
 * read(), and without it the other checks let everything pass. admit() then compares a row's MAC,
 * as macOf() computes it, with the stored one, gathering unseen results in m_new and altered ones
 * in m_changed, while findRemoved() gathers the missing ones. m_named is shared by these checks,
 * so that one result is not reported twice. takeSentence() turns what was gathered into text for
 * the user, and note() writes entries to the table.
 */
#include "journal/SeenResults.h"

#include "journal/Journal.h"
#include "journal/JournalSqlite.h"
#include "journal/OpenedReading.h"
#include "vault/OpenedKeys.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtEndian>

#include <sodium.h>
#include <sqlite3.h>

using namespace JournalSqlite;

namespace SeenResults {

namespace {

constexpr int macBytes = crypto_generichash_BYTES; // 32
// 2500 entries, for instance, are committed as 1000, 1000 and 500.
constexpr int entriesPerTransaction = 1000;

void absorb(crypto_generichash_state& state, QByteArrayView bytes)
{
    // Each part led by its length, so that no two ways of cutting the same bytes agree.
    unsigned char length[8];
    qToLittleEndian<quint64>(quint64(bytes.size()), length);
    crypto_generichash_update(&state, length, sizeof length);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(bytes.data()),
                              size_t(bytes.size()));
}

void absorbNumber(crypto_generichash_state& state, qint64 value)
{
    // Eight bytes in a fixed order, so that the MAC of a result is the same whatever the machine's
    // byte order.
    unsigned char bytes[8];
    qToLittleEndian<qint64>(value, bytes);
    absorb(state, QByteArrayView(bytes, sizeof bytes));
}

QString named(const QString& start, const QStringList& described)
{
    // At most ten are spelled out: of 12 results the sentence gives the count 12, ten descriptions
    // and "и ещё 2".
    QStringList shown = described.mid(0, 10);
    QString list = shown.join(QStringLiteral("; "));
    if (described.size() > shown.size())
        list += QStringLiteral(" и ещё %1").arg(described.size() - shown.size());
    // The list is put in last, so that a percent sign within a description is not taken for a
    // place marker by a later arg().
    return QStringLiteral("%1 (%2): %3.").arg(start).arg(described.size()).arg(list);
}

} // namespace

// The label, the fields and their order are all part of the stored value: change any of them and
// results noted before no longer match, so admit() refuses them. The group is not absorbed, so a
// result that differs in its group alone keeps its MAC. Empty where libsodium fails, which admit()
// lets through.
QByteArray macOf(const OpenedKeys& keys, const SealedRow& row, const SealedContent::Summary& summary)
{
    crypto_generichash_state state;
    if (crypto_generichash_init(&state, keys.seenKey().data(), keys.seenKey().size(), macBytes) != 0)
        return {};
    absorb(state, QByteArrayView("velmora seen result/1"));
    absorb(state, row.id.toRfc4122());
    absorbNumber(state, row.finishedAt.toMSecsSinceEpoch());
    absorbNumber(state, row.finishedAt.offsetFromUtc());
    absorb(state, row.hostName.toUtf8());
    absorb(state, row.programVersion.toUtf8());
    absorb(state, summary.name.toUtf8());
    absorbNumber(state, summary.extraversion);
    absorbNumber(state, summary.neuroticism);
    absorbNumber(state, summary.lie);
    for (int i = 0; i < AnswerKey::ItemCount; ++i) {
        absorbNumber(state, summary.answers.answeredYes[i] ? 1 : 0);
        absorbNumber(state, summary.answers.responseMs[i]);
    }
    QByteArray mac(macBytes, Qt::Uninitialized);
    if (crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(mac.data()),
                                 size_t(mac.size())) != 0)
        return {};
    return mac;
}

JournalError read(Journal& journal, QHash<QUuid, Entry>* entries)
{
    entries->clear();
    return forEachRow(journal.database(),
                      QByteArrayLiteral(
                          "SELECT uuid, finished_ms, utc_offset_s, host_name, mac FROM seen_result"),
                      {}, journal.path(), [entries](sqlite3_stmt* statement) {
                          Entry entry;
                          entry.id = QUuid::fromString(textAt(statement, 0));
                          entry.finishedAt = QDateTime::fromMSecsSinceEpoch(
                              sqlite3_column_int64(statement, 1), Qt::OffsetFromUTC,
                              sqlite3_column_int(statement, 2));
                          entry.hostName = textAt(statement, 3);
                          // Copied, since SQLite's pointer holds only until the statement moves
                          // on.
                          entry.mac = QByteArray(
                              static_cast<const char*>(sqlite3_column_blob(statement, 4)),
                              sqlite3_column_bytes(statement, 4));
                          // A row whose uuid does not parse is passed over; its null id could
                          // stand for no result.
                          if (!entry.id.isNull())
                              entries->insert(entry.id, entry);
                          return true;
                      });
}

// Begins its own transactions, so it must not be called inside one. When a batch fails, that batch
// is rolled back and the earlier ones stay committed.
JournalError note(Journal& journal, const QList<Entry>& entries)
{
    QSqlQuery query(journal.database());
    for (qsizetype at = 0; at < entries.size(); at += entriesPerTransaction) {
        // Takes the write lock at once, so that a busy journal is met here and not halfway through
        // the batch.
        if (JournalError error = exec(query, QStringLiteral("BEGIN IMMEDIATE")); !error.ok())
            return error;
        QSqlQuery insert(journal.database());
        insert.prepare(QStringLiteral("INSERT OR REPLACE INTO seen_result (uuid, finished_ms, "
                                      "utc_offset_s, host_name, mac) VALUES (?, ?, ?, ?, ?)"));
        JournalError failed;
        for (const Entry& entry : entries.mid(at, entriesPerTransaction)) {
            insert.bindValue(0, uuidText(entry.id));
            insert.bindValue(1, entry.finishedAt.toMSecsSinceEpoch());
            insert.bindValue(2, entry.finishedAt.offsetFromUtc());
            insert.bindValue(3, text(entry.hostName));
            insert.bindValue(4, entry.mac);
            if (failed = exec(insert); !failed.ok())
                break;
        }
        if (!failed.ok()) {
            query.exec(QStringLiteral("ROLLBACK"));
            return failed;
        }
        if (JournalError error = exec(query, QStringLiteral("COMMIT")); !error.ok()) {
            // A COMMIT that fails, on a busy database for instance, can leave the transaction
            // open, and the next BEGIN would then be refused.
            query.exec(QStringLiteral("ROLLBACK"));
            return error;
        }
    }
    return {};
}

QString changedSentence(const QList<SealedRow>& rows)
{
    if (rows.isEmpty())
        return {};
    QStringList described;
    for (const SealedRow& row : rows)
        described << OpenedReading::describe(row);
    return named(QStringLiteral("Результаты, которые уже были открыты, изменены вне программы и "
                                "не показаны"),
                 described);
}

QString removedSentence(const QList<Entry>& entries)
{
    if (entries.isEmpty())
        return {};
    QStringList described;
    for (const Entry& entry : entries) {
        // Only the moment and the computer's name are known of a removed result; the row's other
        // fields keep their defaults.
        SealedRow row;
        row.finishedAt = entry.finishedAt;
        row.hostName = entry.hostName;
        described << OpenedReading::describe(row);
    }
    return named(QStringLiteral("Результаты, которые уже были открыты, удалены вне программы"),
                 described);
}

} // namespace SeenResults

void SeenCheck::load(Journal& journal)
{
    QHash<QUuid, SeenResults::Entry> seen;
    m_loaded = SeenResults::read(journal, &seen).ok();
    if (m_loaded)
        m_seen = std::move(seen);
}

// False only where the result was seen before with another MAC. The stored MAC is not replaced
// then, so the altered row is refused again each time it comes.
bool SeenCheck::admit(const SealedRow& row, const QByteArray& mac)
{
    if (!m_loaded || mac.isEmpty())
        return true;
    const auto found = m_seen.constFind(row.id);
    if (found == m_seen.cend()) {
        const SeenResults::Entry entry{row.id, row.finishedAt, row.hostName, mac};
        // Entered in m_seen at once, so that the same row coming again is compared and not added
        // to m_new a second time.
        m_seen.insert(row.id, entry);
        m_new.append(entry);
        return true;
    }
    if (found->mac == mac) {
        m_named.remove(row.id); // put back as it was seen: nothing to name any more
        return true;
    }
    if (!m_named.contains(row.id)) {
        m_named.insert(row.id);
        m_changed.append(row);
    }
    return false;
}

// Works without a MAC: a row whose id was seen before counts as changed, and true is returned even
// if it was named already.
bool SeenCheck::changedIfSeen(const SealedRow& row)
{
    if (!m_loaded || !m_seen.contains(row.id))
        return false;
    if (!m_named.contains(row.id)) {
        m_named.insert(row.id);
        m_changed.append(row);
    }
    return true;
}

// `present` has to hold the ids of the whole journal, since a seen id left out of it is reported
// as removed. A result already named as changed is not named here too.
void SeenCheck::findRemoved(const QSet<QUuid>& present)
{
    if (!m_loaded)
        return;
    for (const SeenResults::Entry& entry : std::as_const(m_seen)) {
        if (!present.contains(entry.id) && !m_named.contains(entry.id)) {
            m_named.insert(entry.id);
            m_removed.append(entry);
        }
    }
}

QString SeenCheck::takeSentence()
{
    // The lists are emptied as they are read, so a second call gives an empty string unless
    // something new was found; m_named stays, which keeps the same results from being gathered
    // again.
    QStringList sentences{SeenResults::changedSentence(std::exchange(m_changed, {})),
                          SeenResults::removedSentence(std::exchange(m_removed, {}))};
    // An empty sentence would otherwise leave a stray space in the joined text.
    sentences.removeAll(QString());
    return sentences.join(u' ');
}
