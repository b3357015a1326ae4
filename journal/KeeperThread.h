#pragma once

#include "journal/ResultKeeper.h"

#include <QString>
#include <QThread>

#include <future>
#include <memory>

class QObject;

// A ResultKeeper on a thread of its own, so that opening the journal and waiting for the disk
// never hold up a window. Work is done in the order it is handed over.
class KeeperThread {
public:
    explicit KeeperThread(QString path);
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

    QThread m_thread;
    QObject* m_context; // lives in m_thread; deleted when it ends
    // Made, used and destroyed on m_thread only: a database connection belongs to its thread.
    std::unique_ptr<ResultKeeper> m_keeper;
    QString m_path;
};
