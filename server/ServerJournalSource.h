#pragma once

#include "journal/JournalSource.h"
#include "server/ServerAddress.h"
#include "server/ServerError.h"
#include "server/ServerReader.h"

#include <QElapsedTimer>

#include <chrono>
#include <memory>

class OpenedKeys;
struct HeldServerResults;
struct SealedRow;

// Every computer's results, as the journal server holds them, opened with the psychologist's
// keys. The server is read on a thread of its own, and each result opened there once, into a list
// held in memory that searches, filters and sorts as the local journal's does; read again, only
// what changed is opened. The content of the listed results is kept here too, so that drawing
// rows and showing one in detail never wait for the network. A server that cannot be read, or
// whose results these keys do not open, says why through failed(), and is asked again every so
// often.
class ServerJournalSource final : public JournalSource {
    Q_OBJECT
public:
    // The most results one list holds: the newest ones within the filter's dates.
    static constexpr int MostResults = 100000;
    static constexpr std::chrono::seconds DefaultRereadInterval{15};
    static constexpr std::chrono::seconds DefaultRetryInterval{30};

    struct Intervals {
        std::chrono::milliseconds reread = DefaultRereadInterval; // while the server answers
        std::chrono::milliseconds retry = DefaultRetryInterval;   // while it does not
    };

    // `localJournal` is this computer's journal, whose copies of results deleted on the server
    // go with them. `keys` open the server's results; without them no list opens.
    // The validity marks of the list are made under `thresholds`.
    ServerJournalSource(ServerAddress address, QString localJournal,
                        std::shared_ptr<const OpenedKeys> keys, Intervals intervals,
                        const ValidityThresholds& thresholds = {}, QObject* parent = nullptr);
    ServerJournalSource(ServerAddress address, QString localJournal,
                        std::shared_ptr<const OpenedKeys> keys, QObject* parent = nullptr)
        : ServerJournalSource(std::move(address), std::move(localJournal), std::move(keys),
                              Intervals(), {}, parent)
    {
    }
    ~ServerJournalSource() override;

    void requestKeys(const JournalQuery& query, quint64 ticket) override;
    QList<JournalRow> rows(const QList<qint64>& keys) override;
    // Opened here, from the content kept, without the network.
    std::optional<JournalRecord> record(const QUuid& id) override;
    QList<qint64> keysOf(const QList<QUuid>& ids) override;
    void requestRemove(const QList<QUuid>& ids) override;
    // On the server, and this computer's copies with them; needs a role that may change groups.
    void requestSetGroup(const QList<QUuid>& ids, const QString& group) override;
    // The groups of the results listed.
    QStringList groups() override;
    // Among the results listed.
    QList<JournalRow> allRows(const JournalFilter& filter, QString* error) const override;
    QList<JournalRecord> allRecords(const JournalFilter& filter, QString* error) const override;
    // The results listed that `filter` covers, each opened whole from the content kept.
    CsvExport::Result exportCsv(const JournalFilter& filter, CsvExport::Form form,
                                const QString& path) const override;
    bool changedElsewhere() override;
    QString location() const override;
    bool holdsSeveralComputers() const override { return true; }

    // True while a list asked for has not been answered yet.
    bool reading() const { return !m_asked.isEmpty(); }
    // How many contents have been opened since the reading began: a list read again opens only
    // what was added or changed since.
    qint64 contentsOpened() const;

    // Why a refused deletion was refused, for the user who asked for it.
    static QString removeRefusal(const ServerError& error, const ServerAddress& address);
    // Why a refused change of group was refused.
    static QString groupRefusal(const ServerError& error, const ServerAddress& address);

signals:
    // A list was read from the server.
    void reached();
    // The server could not be read; keysRead() follows with the reason, and the results of the
    // last list read are kept.
    void failed(const ServerError& error);

private:
    void take(const QList<qint64>& keys, bool complete);
    // A held result opened whole; with no group where its change of group was not signed.
    bool openHeld(const SealedRow& row, bool groupWithheld, JournalRecord* record) const;
    void fail(const ServerError& error);

    const ServerAddress m_address;
    const Intervals m_intervals;
    const std::shared_ptr<const OpenedKeys> m_keys;
    const std::shared_ptr<HeldServerResults> m_held;
    ServerReader m_reader;

    // The lists asked for and not answered yet, in the order asked: the reader answers in turn.
    QList<quint64> m_asked;
    bool m_reachable = false;
    QString m_toldTrouble; // the last failure whose words went to the error output
    QElapsedTimer m_sinceAnswer;
};
