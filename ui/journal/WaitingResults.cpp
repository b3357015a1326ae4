/*
 * Brings waiting results into the journal at the current path, at once and then on a timer, with
 * one worker thread at a time. The worker touches no member; its finished signal is handled in
 * this object's thread.
 */
#include "ui/journal/WaitingResults.h"

#include "journal/KeeperThread.h"
#include "journal/PendingResults.h"
#include "journal/ResultKeeper.h"

#include <QThread>

#include <memory>

WaitingResults::WaitingResults(std::optional<QByteArray> pinnedKey, QObject* parent)
    : QObject(parent)
    , m_pinnedKey(std::move(pinnedKey))
{
    // As often as a test offers them to the journal again.
    m_again.setInterval(KeeperThread::defaultRetryIntervalMs);
    connect(&m_again, &QTimer::timeout, this, &WaitingResults::bringIn);
}

WaitingResults::~WaitingResults()
{
    // Destroying a QThread that still runs would abort the program.
    if (m_work)
        m_work->wait();
}

void WaitingResults::lookBeside(const QString& journalPath)
{
    if (journalPath != m_path)
        m_said.clear();
    m_path = journalPath;
    if (m_path.isEmpty()) {
        m_again.stop();
        return;
    }
    m_again.start();
    bringIn();
}

void WaitingResults::bringIn()
{
    // Listing the folder is all a look costs while nothing waits.
    if (m_work || m_path.isEmpty() || !PendingResults::anyWaiting(m_path))
        return;
    auto sentence = std::make_shared<QString>();
    const QString path = m_path;
    m_work = QThread::create([path, sentence, pin = m_pinnedKey] {
        *sentence = ResultKeeper::bringInWaiting(path, pin);
    });
    m_work->setParent(this);
    connect(m_work, &QThread::finished, this, [this, path, sentence] {
        m_work->deleteLater();
        m_work = nullptr;
        // A sentence about a path since left is dropped, and a repeated one is not emitted again.
        // An empty one is stored, so the same trouble is told anew if it returns.
        if (path != m_path || *sentence == m_said)
            return;
        m_said = *sentence;
        if (!m_said.isEmpty())
            emit stillWaiting(m_said);
    });
    m_work->start();
}
