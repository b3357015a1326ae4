#pragma once

#include "journal/CsvExport.h"
#include "journal/JournalError.h"
#include "journal/JournalFilter.h"
#include "journal/JournalRecord.h"
#include "journal/JournalRow.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// Why the list shows this computer's journal instead of the server's: the cause in words, one
// sentence without a final full stop, and the server's own words, when there are any.
struct SourceTrouble {
    QString reason;
    QString detail;

    bool ok() const { return reason.isEmpty(); }
};

// Where the journal's list takes its results from: the local journal file, or a server. The
// list asks for the keys of what it shows, in order (their number is its length), then for the
// rows of the keys it draws, a page at a time, and for one whole record to show in detail.
class JournalSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts reading the keys `query` covers, in its order, away from the caller's thread; the
    // answer comes through keysRead() with the same ticket. A later request supersedes it.
    virtual void requestKeys(const JournalQuery& query, quint64 ticket) = 0;

    // The rows of these keys, in any order; keys of results gone meanwhile are left out.
    virtual QList<JournalRow> rows(const QList<qint64>& keys) = 0;
    virtual std::optional<JournalRecord> record(const QUuid& id) = 0;
    // The keys under which these results may be listed, in any order; the list finds which of
    // them it holds. Keys are looked up anew each time: one may stand for another result later.
    virtual QList<qint64> keysOf(const QList<QUuid>& ids) = 0;
    // Deletes the results; the answer comes through removeFinished(), at once or later.
    virtual void requestRemove(const QList<QUuid>& ids) = 0;

    // Puts the results in `group`, or in none when it is empty; the answer comes through
    // groupSetFinished(), at once or later.
    virtual void requestSetGroup(const QList<QUuid>& ids, const QString& group);
    // The names of the groups its results belong to, sorted for a person to choose from.
    virtual QStringList groups() { return {}; }
    // Every result `filter` covers, in the order of their finishing, for the group page; `error`
    // says in a sentence why there are none when they could not be read. Safe to call from any
    // thread, like exportCsv().
    virtual QList<JournalRow> allRows(const JournalFilter& filter, QString* error) const;
    // The same results whole, answers and times included, for the group's figures that need
    // them (the validity marks, the scales' reliability). Safe to call from any thread.
    virtual QList<JournalRecord> allRecords(const JournalFilter& filter, QString* error) const;
    // Writes the results `filter` covers as CSV. Safe to call from any thread: it reads through
    // a connection of its own, so a long export holds up nothing else.
    virtual CsvExport::Result exportCsv(const JournalFilter& filter, CsvExport::Form form,
                                        const QString& path) const = 0;

    // Asked about once a second: true when another program has changed the results since.
    virtual bool changedElsewhere() = 0;

    // The file or server, as the user would name it.
    virtual QString location() const = 0;

    // True where the results come from several computers, so that the list names each one's.
    virtual bool holdsSeveralComputers() const { return false; }

    // How many of this computer's results still wait to be sent to the journal server; -1 where
    // results go to no server.
    virtual qint64 waitingForServer() const { return -1; }
    // Why the list shows this computer's journal instead of the server's; none (ok()) while it
    // shows what it should.
    virtual SourceTrouble serverTrouble() const { return {}; }

signals:
    // `complete` false: the first keys of the list, sent ahead so that it can be drawn while
    // the rest is read; the whole list follows under the same ticket. `error` set: none came.
    void keysRead(quint64 ticket, const QList<qint64>& keys, bool complete, const QString& error);
    // `error` empty: the results are gone. Otherwise it says, in a sentence, why none was deleted.
    void removeFinished(const QList<QUuid>& ids, const QString& error);
    // `error` empty: the results are now in `group` (none when empty). Otherwise it says, in a
    // sentence, why none was changed.
    void groupSetFinished(const QList<QUuid>& ids, const QString& group, const QString& error);
    // waitingForServer(), serverTrouble() or location() changed.
    void serverStateChanged();
    // Results that do not open, damaged or sealed to other keys, were passed over; `sentence`
    // names them by when and where they were taken, since nothing else of them can be read.
    void unopenedFound(const QString& sentence);
};
