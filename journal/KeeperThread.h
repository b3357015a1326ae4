#pragma once

#include "journal/ResultKeeper.h"

#include <QString>
#include <QThread>

#include <future>
#include <memory>

class QObject;
class QTimer;

// A ResultKeeper on a thread of its own, so that opening the journal and waiting for the disk
// never hold up a window. Work is done in the order it is handed over. While results wait beside
// the journal, they are offered to it again every few seconds.
class KeeperThread {
public:
    static constexpr int defaultRetryIntervalMs = 5000;

    // `options` are the keeper's (ResultKeeper), the pinned key among them.
    explicit KeeperThread(QString path, int retryIntervalMs = defaultRetryIntervalMs,
                          Journal::Options options = {});
    // Finishes what was handed over, closes the journal, and ends the thread.
    ~KeeperThread();
    KeeperThread(const KeeperThread&) = delete;
    KeeperThread& operator=(const KeeperThread&) = delete;

    void openAhead();
    // The outcome is ready once the record is on disk, or could not be kept.
    std::future<ResultKeeper::Outcome> keep(const JournalRecord& record);
    // Returns once the path is noted.
    void noteReportSaved(const QUuid& id, const QString& reportPath);

private:
    // Hands the work over and goes on.
    template <typename Work>
    void post(Work work);
    // Hands the work over and waits until it is done.
    template <typename Work>
    void run(Work work);
    // On m_thread: retries while anything waits, and stops once nothing does.
    void retryWhileWaiting();

    QThread m_thread;
    QObject* m_context; // lives in m_thread; deleted when it ends
    QTimer* m_retry;    // a child of m_context
    // Made, used and destroyed on m_thread only: a database connection belongs to its thread.
    std::unique_ptr<ResultKeeper> m_keeper;
    QString m_path;
    Journal::Options m_options;
};
