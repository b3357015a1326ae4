/*
 * Runs a ResultKeeper on one worker thread by queueing lambdas to m_context, an object that lives
 * there. post() returns at once and run() blocks until its work is done; both use the same event
 * queue, so a blocking call also waits for what was posted before it. The keeper is made by
 * whichever of openAhead() or keep() runs first, and both then start or stop the retry timer.
 */
#include "journal/KeeperThread.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <utility>

KeeperThread::KeeperThread(QString path, int retryIntervalMs, Journal::Options options)
    : m_context(new QObject)
    , m_retry(new QTimer(m_context))
    , m_path(std::move(path))
    , m_options(std::move(options))
{
    m_thread.setObjectName(QStringLiteral("journal"));
    m_retry->setInterval(retryIntervalMs);
    QObject::connect(m_retry, &QTimer::timeout, m_context, [this] {
        if (m_keeper)
            m_keeper->bringInPending();
        retryWhileWaiting();
    });
    m_context->moveToThread(&m_thread); // with the timer
    QObject::connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start();
}

KeeperThread::~KeeperThread()
{
    // After whatever is still queued, since quitting would drop it.
    run([this] {
        // The timer and the keeper belong to m_thread, so they are stopped and destroyed there,
        // while its event loop still runs.
        m_retry->stop();
        m_keeper.reset();
    });
    m_thread.quit();
    m_thread.wait();
}

template <typename Work>
void KeeperThread::post(Work work)
{
    QMetaObject::invokeMethod(m_context, std::move(work), Qt::QueuedConnection);
}

template <typename Work>
void KeeperThread::run(Work work)
{
    // Called from m_thread itself this would deadlock, since the thread would wait for its own
    // queue.
    QMetaObject::invokeMethod(m_context, std::move(work), Qt::BlockingQueuedConnection);
}

void KeeperThread::openAhead()
{
    post([this] {
        if (!m_keeper)
            m_keeper = std::make_unique<ResultKeeper>(m_path, m_options);
        m_keeper->openAhead();
        retryWhileWaiting();
    });
}

void KeeperThread::retryWhileWaiting()
{
    if (m_keeper && m_keeper->waiting() > 0) {
        // Starting an active timer would begin its interval anew, so frequent keep() calls could
        // put the retry off again and again.
        if (!m_retry->isActive())
            m_retry->start();
    } else {
        m_retry->stop();
    }
}

std::future<ResultKeeper::Outcome> KeeperThread::keep(const JournalRecord& record)
{
    // A std::promise cannot be copied; the shared pointer keeps the lambda copyable.
    auto promise = std::make_shared<std::promise<ResultKeeper::Outcome>>();
    std::future<ResultKeeper::Outcome> outcome = promise->get_future();
    post([this, record, promise] {
        if (!m_keeper)
            m_keeper = std::make_unique<ResultKeeper>(m_path, m_options);
        promise->set_value(m_keeper->keep(record));
        retryWhileWaiting();
    });
    return outcome;
}

void KeeperThread::noteReportSaved(const QUuid& id, const QString& reportPath)
{
    // With no keeper made yet, this does nothing.
    run([this, id, reportPath] {
        if (m_keeper)
            m_keeper->noteReportSaved(id, reportPath);
    });
}
