#pragma once

#include "journal/JournalSource.h"
#include "server/ServerError.h"
#include "server/ServerJournalSource.h"

#include <atomic>
#include <memory>

#include <functional>

class Journal;
class OpenedKeys;
class LocalJournalSource;

// The journal window's list on a computer whose results go to a journal server: every
// computer's results while the server answers and opens with the psychologist's keys, and this
// computer's journal while it does not, until it does again. It also counts this computer's
// results still waiting to be sent. The local journal's keys are told from the server's by their
// sign: they are negated.
class ServerOrLocalSource final : public JournalSource {
    Q_OBJECT
public:
    // A protected journal opened with its keys: the server's list is opened with the same keys.
    // A journal nobody protected has no keys to open the server's list with: this computer's
    // journal is shown, with the reason.
    ServerOrLocalSource(ServerAddress address, std::unique_ptr<LocalJournalSource> local,
                        ServerJournalSource::Intervals intervals = {}, QObject* parent = nullptr);
    // The same for a journal nobody protected, opened with its own keys.
    ServerOrLocalSource(ServerAddress address, std::unique_ptr<Journal> unprotected,
                        ServerJournalSource::Intervals intervals = {}, QObject* parent = nullptr);
    // On a computer that has kept no result yet, such as the psychologist's own: the server's
    // list all the same, opened with `keys`, and an empty one while the server does not answer.
    // The journal at `localPath` is not made; none of its results can wait for the server.
    // The validity marks of the server's list are made under `thresholds`; beside a journal of
    // this computer, under that journal's.
    ServerOrLocalSource(ServerAddress address, const QString& localPath,
                        std::shared_ptr<const OpenedKeys> keys,
                        ServerJournalSource::Intervals intervals = {},
                        const ValidityThresholds& thresholds = {}, QObject* parent = nullptr);
    ~ServerOrLocalSource() override;

    // This computer's journal beside the server's list: opened with `keys` where it is protected,
    // and the server's list with them; with its own where it is not.
    static std::unique_ptr<ServerOrLocalSource> of(ServerAddress address,
                                                   std::unique_ptr<Journal> local,
                                                   std::shared_ptr<const OpenedKeys> keys,
                                                   const ValidityThresholds& thresholds = {});

    void requestKeys(const JournalQuery& query, quint64 ticket) override;
    QList<JournalRow> rows(const QList<qint64>& keys) override;
    std::optional<JournalRecord> record(const QUuid& id) override;
    QList<qint64> keysOf(const QList<QUuid>& ids) override;
    void requestRemove(const QList<QUuid>& ids) override;
    void requestSetGroup(const QList<QUuid>& ids, const QString& group) override;
    QStringList groups() override;
    QList<JournalRow> allRows(const JournalFilter& filter, QString* error) const override;
    QList<JournalRecord> allRecords(const JournalFilter& filter, QString* error) const override;
    CsvExport::Result exportCsv(const JournalFilter& filter, CsvExport::Form form,
                                const QString& path) const override;
    bool changedElsewhere() override;
    QString location() const override;
    bool holdsSeveralComputers() const override { return true; }
    qint64 waitingForServer() const override { return m_unsent; }
    SourceTrouble serverTrouble() const override;

    // Why nothing is deleted while the server does not answer.
    static QString removeWhileUnreachable(const ServerError& trouble);
    // Why no group changes on a computer without a journal of its own while the server does not
    // answer.
    static QString groupWhileUnreachable(const ServerError& trouble);

    // The server's list, for whoever looks at what it opened.
    const ServerJournalSource& server() const { return *m_server; }

private:
    struct Local {
        std::unique_ptr<JournalSource> source; // null where this computer has no journal
        QString path;
        std::function<qint64()> unsentCount;
        ValidityThresholds thresholds;
    };
    ServerOrLocalSource(ServerAddress address, Local local, std::shared_ptr<const OpenedKeys> keys,
                        ServerJournalSource::Intervals intervals, QObject* parent);
    // The local list, or an empty one where there is no local journal.
    void requestLocalKeys(quint64 ticket);
    void takeServerKeys(quint64 ticket, const QList<qint64>& keys, bool complete,
                        const QString& error);
    void takeLocalKeys(quint64 ticket, const QList<qint64>& keys, bool complete,
                       const QString& error);
    void showServer(bool onServer);
    // Whether the count of this computer's results waiting for the server changed.
    bool countUnsent();
    void takeLocal();

    std::unique_ptr<JournalSource> m_local; // null where this computer has no journal
    std::function<qint64()> m_localUnsent;
    std::unique_ptr<ServerJournalSource> m_server;

    // Read by exports on threads of their own.
    std::atomic<bool> m_onServer = true;
    ServerError m_trouble;
    qint64 m_unsent = 0;

    // The list last asked for, and whether the server was asked for it.
    quint64 m_latestTicket = 0;
    JournalQuery m_latestQuery;
    bool m_latestOnServer = true;
};
