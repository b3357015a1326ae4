#pragma once

#include "journal/JournalSource.h"
#include "logic/ValidityMarks.h"

#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

class Journal;

// The results of a local journal file. The keys of a query are read on a thread of their own,
// through a connection of its own, so that a million of them never hold up the window; rows and
// records are read on the caller's thread.
class SqliteJournalSource final : public JournalSource {
    Q_OBJECT
public:
    // How many keys are sent ahead of the whole list.
    static constexpr int KeysAhead = 256;
    // How many results at the beginning of the list a search looks at, name by name, for the
    // results it sends ahead of the whole list; a list no longer than that is read this way
    // alone.
    static constexpr int SearchHeadRows = 4096;

    // The validity marks of the list are made under `thresholds`, and so is its export's.
    explicit SqliteJournalSource(std::unique_ptr<Journal> journal,
                                 const ValidityThresholds& thresholds = {},
                                 QObject* parent = nullptr);
    ~SqliteJournalSource() override;

    void requestKeys(const JournalQuery& query, quint64 ticket) override;
    QList<JournalRow> rows(const QList<qint64>& keys) override;
    std::optional<JournalRecord> record(const QUuid& id) override;
    QList<qint64> keysOf(const QList<QUuid>& ids) override;
    void requestRemove(const QList<QUuid>& ids) override;
    JournalError remove(const QList<QUuid>& ids);
    void requestSetGroup(const QList<QUuid>& ids, const QString& group) override;
    QStringList groups() override;
    QList<JournalRow> allRows(const JournalFilter& filter, QString* error) const override;
    QList<JournalRecord> allRecords(const JournalFilter& filter, QString* error) const override;
    CsvExport::Result exportCsv(const JournalFilter& filter, CsvExport::Form form,
                                const QString& path) const override;
    bool changedElsewhere() override;
    QString location() const override;

    const QString& path() const { return m_path; }
    const ValidityThresholds& validityThresholds() const { return m_thresholds; }
    // The results the journal server has not confirmed yet.
    qint64 unsentCount() const;

private:
    class KeyReader;

    qint64 dataVersion();
    // Runs `write` on the journal, through a connection that may write where the list's may not.
    JournalError written(const std::function<JournalError(Journal&)>& write);

    std::unique_ptr<Journal> m_journal;
    const QString m_path; // for connections of other threads
    const ValidityThresholds m_thresholds;
    qint64 m_dataVersion = -1;
    QThread m_thread;
    std::unique_ptr<KeyReader> m_reader; // lives on m_thread
    std::shared_ptr<std::atomic<quint64>> m_latestTicket;
};
