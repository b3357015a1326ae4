#pragma once

#include "journal/JournalSource.h"
#include "journal/SealedRow.h"
#include "logic/ValidityMarks.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <memory>

class Journal;
class OpenedKeys;
class OpenedResults;

// The results of this computer's journal, opened with the psychologist's keys where it is
// protected, and with its own where nobody protected it. Every result is opened
// once, on a thread of its own, into a list held in memory (OpenedResults), which the list then
// searches, filters and sorts; the newest come first, so that the window shows its first rows
// long before a large journal is open. What was sealed where a test was taken is kept under the
// content key from then on, so that the next opening is quicker. A result that does not open is
// passed over and named, and nothing else is lost.
//
// The keys and what was opened go from memory with this source.
class LocalJournalSource final : public JournalSource {
    Q_OBJECT
public:
    // How many of the newest results are opened and sent ahead of the whole list.
    static constexpr int KeysAhead = 256;

    // The validity marks of the list are made under `thresholds`.
    LocalJournalSource(std::unique_ptr<Journal> journal, std::shared_ptr<const OpenedKeys> keys,
                       const ValidityThresholds& thresholds = {}, QObject* parent = nullptr);
    // A journal nobody protected, opened with its own keys.
    explicit LocalJournalSource(std::unique_ptr<Journal> journal,
                                const ValidityThresholds& thresholds = {},
                                QObject* parent = nullptr);
    ~LocalJournalSource() override;

    void requestKeys(const JournalQuery& query, quint64 ticket) override;
    QList<JournalRow> rows(const QList<qint64>& keys) override;
    std::optional<JournalRecord> record(const QUuid& id) override;
    QList<qint64> keysOf(const QList<QUuid>& ids) override;
    void requestRemove(const QList<QUuid>& ids) override;
    void requestSetGroup(const QList<QUuid>& ids, const QString& group) override;
    QStringList groups() override;
    // Waits, on the caller's thread, until every result is open.
    QList<JournalRow> allRows(const JournalFilter& filter, QString* error) const override;
    QList<JournalRecord> allRecords(const JournalFilter& filter, QString* error) const override;
    CsvExport::Result exportCsv(const JournalFilter& filter, CsvExport::Form form,
                                const QString& path) const override;
    bool changedElsewhere() override;
    QString location() const override;

    const QString& path() const { return m_path; }
    const std::shared_ptr<const OpenedKeys>& keys() const { return m_keys; }
    // Whether the journal is protected: its keys are then the psychologist's.
    bool isProtected() const { return m_protected; }
    const ValidityThresholds& validityThresholds() const;
    // The results the journal server has not confirmed yet.
    qint64 unsentCount() const;
    // Whether every result has been opened.
    bool opened() const { return m_opened.load(); }
    // The results that did not open: damaged, or sealed to other keys.
    QList<SealedRow> unopened() const;

private:
    class Loader;

    // Runs `write` on a connection of the journal that may write.
    JournalError written(const std::function<JournalError(Journal&)>& write);
    void noteOwnChange();

    std::unique_ptr<Journal> m_journal; // read-only, for this thread's reading of one record
    const QString m_path;
    const std::shared_ptr<const OpenedKeys> m_keys;
    const bool m_protected;
    // What was opened, shared with the loader; locked for each use.
    mutable QMutex m_lock;
    std::unique_ptr<OpenedResults> m_held;
    QList<SealedRow> m_unopened;
    std::atomic<bool> m_opened = false;
    mutable QWaitCondition m_openedCondition; // with m_lock: every result is open
    qint64 m_changesSeen = -1;
    qint64 m_removalsSeen = -1;

    QThread m_thread;
    std::unique_ptr<Loader> m_loader; // lives on m_thread
    std::shared_ptr<std::atomic<quint64>> m_latestTicket;
};
