#pragma once

#include "journal/JournalError.h"
#include "journal/JournalFilter.h"
#include "journal/JournalRecord.h"
#include "journal/LogFoundBeside.h"
#include "journal/SealedRow.h"
#include "vault/JournalKeys.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

class OpenedKeys;
class QSqlDatabase;
class QSqlQuery;

// An open results journal: an SQLite file in WAL mode, written one whole record at a time.
// Used from the thread that opened it.
//
// Every journal keeps its key set, and each result's personal content sealed (SealedContent);
// what it keeps in the clear beside the content says only when and where a test was taken.
// A protected journal's private key is wrapped under the psychologist's password and recovery
// code: whatever writes a result needs only the public key, and reading one back takes the
// opened keys. A journal nobody has protected keeps its private key unwrapped (openedKeys()), so
// that it is read and written here without a password, as such a journal is meant to be.
class Journal {
public:
    struct Options {
        int busyTimeoutMs = 3000; // how long to wait for another copy's write to finish
        // SQLite's locking scheme; empty for the platform's own. "unix-dotfile" suits file
        // systems whose locks cannot be trusted, and can have no write-ahead log.
        QString vfs;
        // Creating: the journal and its folder are made where they do not exist yet.
        // Existing: a journal that is not there is not made; Missing says so.
        // ReadOnly: as Existing, and nothing is written: no result, no setting, no newer layout
        // (an older one is brought up to date first, through a connection of its own).
        enum class Access { Creating, Existing, ReadOnly } access = Access::Creating;
        // The public key the administrator pinned (PinnedKey): where set, a result is sealed to it
        // alone, and a journal whose keys are others, or none, takes none.
        std::optional<QByteArray> pinnedKey;
    };

    struct Opened {
        std::unique_ptr<Journal> journal; // null when `error` says why not
        JournalError error;
    };

    // Opens the journal at `path`, creating it and its folder (unless `options` say otherwise), or
    // bringing an older layout up to date. A file of a newer layout, or of another program, is
    // opened for nothing and left exactly as it was; one whose header SQLite would refuse, or that
    // SQLite cannot read, is damaged whatever its header says.
    static Opened open(const QString& path, const Options& options);
    static Opened open(const QString& path) { return open(path, Options()); }

    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    const QString& path() const { return m_path; }
    // False where the file system could not give SQLite its write-ahead log (a network or
    // FAT folder); the journal then uses a rollback journal.
    bool usesWriteAheadLog() const { return m_wal; }
    // Opened with Access::ReadOnly: every write fails.
    bool isReadOnly() const { return m_readOnly; }

    // Writes the record in one transaction; it is on disk when this returns without error.
    // A protected journal keeps it sealed to its public key; one nobody protected, under its
    // content key, which opens faster.
    JournalError add(const JournalRecord& record);
    // Writes all the records in one transaction: all of them are kept, or none is.
    JournalError addAll(const QList<JournalRecord>& records);
    // Writes results sealed elsewhere into the journal as they are, in one transaction.
    JournalError addSealed(const QList<SealedRow>& rows);
    // Notes where the report of `record`, as kept, was saved (`record.reportPath`). A protected
    // journal seals the record anew with it: what keeps a result cannot read it back.
    JournalError setReportPath(const JournalRecord& record);
    // Starts the write-ahead log with a first frame that changes nothing. A fresh log costs its
    // first commit three waits for the disk (the log's header, its folder, the frames); once
    // started, a commit waits once. Done ahead, it takes the two extra waits off a later write.
    JournalError startWriteAheadLog();
    // Deletes the records and every trace of them: their pages are zeroed, and the write-ahead
    // log is emptied into the file.
    JournalError remove(const QList<QUuid>& ids);

    // A protected journal: one whose private key only the psychologist's password or recovery
    // code opens, or whose private key is not kept here at all (a lab computer's).
    bool isProtected() const { return m_keys && !m_keys->keptUnwrapped(); }
    // The key set of a protected journal; none for one nobody protected.
    std::optional<JournalKeys> keys() const
    {
        return isProtected() ? m_keys : std::optional<JournalKeys>();
    }
    // The keys of a journal nobody protected, opened; null for a protected one.
    const std::shared_ptr<const OpenedKeys>& openedKeys() const { return m_openedKeys; }
    // Protects the journal with `keys`: every result it holds is sealed to their public key, or,
    // where the keys are `opened`, kept under their content key; then the keys it had, kept
    // unwrapped, and every copy of what they sealed are erased, from the file, its free pages
    // and its write-ahead log. A journal protected already is left as it is (Other, for other
    // keys). Where another program's reading kept the write-ahead log from being emptied, the
    // journal is protected all the same and Busy says that old copies may be left in the log
    // until that program closes the journal.
    JournalError protect(const JournalKeys& keys, const OpenedKeys* opened = nullptr);
    // A change of keys: every result of the protected journal, opened with `from`, the keys in
    // force, is kept under the content key of `to`, whose kept form is `keys`; then the old keys
    // and every copy of what they sealed are erased, as protecting erases them. Busy as for
    // protect().
    JournalError changeKeys(const JournalKeys& keys, const OpenedKeys& from, const OpenedKeys& to);
    // Keeps `keys`, the same keys under another password, in place of the ones kept.
    JournalError replaceKeys(const JournalKeys& keys);

    // The journal's results that `condition` (SQL over `sealed_result r`, with ? for
    // `values`; empty for all) selects, handed to `visit` in `order` until it returns false.
    JournalError readSealed(const QString& condition, const QVariantList& values,
                            const QString& order,
                            const std::function<bool(const SealedRow&)>& visit);
    // The ids of the journal's results, read from their index alone.
    JournalError sealedIds(const std::function<void(const QUuid&)>& visit);
    // The count of changes made to the journal's results, and of deletions among them.
    struct ChangeCount {
        qint64 changes = -1;
        qint64 removals = -1;
        bool operator==(const ChangeCount&) const = default;
    };
    ChangeCount changeCount();
    // Replaces each result's content with the same content in another form (a sealed box once
    // opened, kept under the content key); a result changed since `changeSeq` is left as it is.
    // Nothing shown changes, so the count of changes does not either.
    struct Reform {
        qint64 key = 0;
        qint64 changeSeq = 0;
        QByteArray content;
    };
    JournalError reform(const QList<Reform>& reforms);

    // The journal server's side of a protected journal (ServerErasure.cpp). The erasures the server
    // announced are carried out here up to this moment, in the server's milliseconds since 1970;
    // none before the first.
    std::optional<qint64> erasedThroughMs();
    JournalError noteErasedThrough(qint64 throughMs);
    // Whether a change of group still has to reach the journal server.
    enum class GroupMark {
        ForServer, // made here: each changed result is marked with the moment of the change
        OnServer,  // made on the server already: the marks are cleared
    };
    // Puts the results in `group` (none when empty), all of them or none, in one transaction.
    // A result already in the group is left as it is; unknown ids are passed over. A protected
    // journal needs its opened `keys` to reach the group inside each result's content.
    JournalError setGroup(const QList<QUuid>& ids, const QString& group,
                          GroupMark mark = GroupMark::ForServer, const OpenedKeys* keys = nullptr);
    // How many results the journal server has not confirmed yet.
    qint64 unsentCount();
    // Notes that the server holds these results, so they are not sent again.
    JournalError markConfirmed(const QList<QUuid>& ids, const QDateTime& confirmedAt);

    // Whether the journal holds the result, whoever can open it.
    bool holds(const QUuid& id);
    qint64 count();

    // The records of a journal nobody protected (a protected one's open through OpenedReading,
    // with its opened keys): the one with `id`, the newest `count`, and those `filter` covers,
    // oldest first, handed to `visit` one at a time until it returns false. Fails where reading
    // fails midway, or the journal is protected.
    std::optional<JournalRecord> find(const QUuid& id);
    QList<JournalRecord> newest(int count);
    JournalError forEach(const JournalFilter& filter,
                         const std::function<bool(const JournalRecord&)>& visit);

    // Closes the file, once this journal is destroyed, without writing anything more into it:
    // the write-ahead log is left beside it, not copied in. For a file found damaged, which is
    // moved aside whole, log and all.
    void leaveAsFound() { m_leaveAsFound = true; }
    // Calls leaveAsFound() where `error` says the file is to be moved aside; returns `error`.
    JournalError leftAsFoundIf(const JournalError& error);

    // The underlying connection, for readers that need their own queries.
    QSqlDatabase database() const;

private:
    Journal(QString path, QString connectionName);

    static Opened openUndiagnosed(const QString& path, const Options& options);
    JournalError addUndiagnosed(const QList<JournalRecord>& records);

    JournalError configure();
    JournalError checkOwnership(int* version);
    JournalError migrateFrom(int version);
    JournalError inTransaction(const std::function<JournalError()>& work);
    JournalError loadKeys();
    // Whether the journal holds a key set, sound or not.
    bool keepsKeys();
    JournalError sealedRowsOf(const QList<JournalRecord>& records, QList<SealedRow>* rows) const;
    // The record's content as this journal keeps it: under the content key where its keys are
    // kept unwrapped, else sealed to the public key. Empty where it could not be sealed.
    QByteArray contentOf(const JournalRecord& record) const;
    // Inside the caller's transaction.
    JournalError insertSealed(const QList<SealedRow>& rows);
    JournalError resealEveryResult(const JournalKeys& keys, const OpenedKeys* from,
                                   const OpenedKeys* opened);
    JournalError eraseOldCopies();
    JournalError setSealedGroup(const QList<QUuid>& ids, const QString& group, GroupMark mark,
                                const OpenedKeys* keys);

    QString m_path;
    QString m_connectionName;
    bool m_wal = false;
    bool m_readOnly = false;
    bool m_leaveAsFound = false;
    LogFoundBeside m_logFound;
    std::optional<JournalKeys> m_keys;
    std::shared_ptr<const OpenedKeys> m_openedKeys; // where m_keys are kept unwrapped
    std::optional<QByteArray> m_pinnedKey;
};
