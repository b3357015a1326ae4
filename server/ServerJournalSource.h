#pragma once

#include "journal/JournalSource.h"
#include "server/ServerAddress.h"
#include "server/ServerError.h"
#include "server/ServerReader.h"

#include <QElapsedTimer>
#include <QHash>

#include <chrono>

// Every computer's results, as the journal server holds them. The server is read on a thread of
// its own, a whole list at a time, and the list's records are kept here, so that drawing rows and
// showing one in detail never wait for the network. A server that cannot be read says why
// through failed(), and is asked again every so often.
class ServerJournalSource final : public JournalSource {
    Q_OBJECT
public:
    // The most results one list holds: the newest ones the filter covers.
    static constexpr int MostResults = 100000;
    static constexpr std::chrono::seconds DefaultRereadInterval{15};
    static constexpr std::chrono::seconds DefaultRetryInterval{30};

    struct Intervals {
        std::chrono::milliseconds reread = DefaultRereadInterval; // while the server answers
        std::chrono::milliseconds retry = DefaultRetryInterval;   // while it does not
    };

    // `localJournal` is this computer's journal, whose copies of results deleted on the server
    // go with them.
    ServerJournalSource(ServerAddress address, QString localJournal, Intervals intervals,
                        QObject* parent = nullptr);
    ServerJournalSource(ServerAddress address, QString localJournal, QObject* parent = nullptr)
        : ServerJournalSource(std::move(address), std::move(localJournal), Intervals(), parent)
    {
    }

    void requestKeys(const JournalQuery& query, quint64 ticket) override;
    QList<JournalRow> rows(const QList<qint64>& keys) override;
    std::optional<JournalRecord> record(const QUuid& id) override;
    QList<qint64> keysOf(const QList<QUuid>& ids) override;
    void requestRemove(const QList<QUuid>& ids) override;
    // On the server, and this computer's copies with them; needs a role that may change groups.
    void requestSetGroup(const QList<QUuid>& ids, const QString& group) override;
    // The groups on the server when its list was last read.
    QStringList groups() override { return m_groups; }
    QList<JournalRow> allRows(const JournalFilter& filter, QString* error) const override;
    CsvExport::Result exportCsv(const JournalFilter& filter, CsvExport::Form form,
                                const QString& path) const override;
    bool changedElsewhere() override;
    QString location() const override;
    bool holdsSeveralComputers() const override { return true; }

    // True while a list asked for has not been answered yet.
    bool reading() const { return !m_asked.isEmpty(); }

    // Why a refused deletion was refused, for the user who asked for it.
    static QString removeRefusal(const ServerError& error, const ServerAddress& address);
    // Why a refused change of group was refused.
    static QString groupRefusal(const ServerError& error, const ServerAddress& address);

signals:
    // A list was read from the server.
    void reached();
    // The server could not be read; keysRead() follows with the reason, and the records of the
    // last list read are kept.
    void failed(const ServerError& error);

private:
    void take(const QList<JournalRecord>& records, const QStringList& groups);
    void takeGroup(const QList<QUuid>& ids, const QString& group);
    void fail(const ServerError& error);

    const ServerAddress m_address;
    const Intervals m_intervals;
    ServerReader m_reader;

    // The lists asked for and not answered yet, in the order asked: the reader answers in turn.
    struct Asked {
        quint64 ticket;
        JournalSort sort;
    };
    QList<Asked> m_asked;
    bool m_reachable = false;
    QString m_toldTrouble; // the last failure whose words went to the error output
    QElapsedTimer m_sinceAnswer;

    // Keys stay the same for a result from one list to the next, so the list keeps its place.
    QHash<QUuid, qint64> m_keyOf;
    QHash<qint64, JournalRecord> m_records; // those of the last list read
    QStringList m_groups;
};
