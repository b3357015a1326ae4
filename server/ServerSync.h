#pragma once

#include "server/ServerAddress.h"
#include "server/ServerUpload.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

class OpenedKeys;
class QThread;

namespace ServerSyncDetail {
class Worker;
}

// Sends the journal's unsent results to the journal server on a thread of its own, so that no
// window ever waits for the network: at once when asked, and again every few minutes. Each round
// first agrees with the server on the journal's key set (KeysWithServer): without one nothing is
// sent, and the results wait here, sealed where a key set is known. Changes of group made here go
// only once the journal's keys are given (setSigner), which sign them.
class ServerSync : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::minutes DefaultRetryInterval{5};

    // `pinnedKey` is the journal's key the administrator pinned (PinnedKey): a server of another
    // key gets nothing.
    ServerSync(QString journalPath, ServerAddress address,
               std::chrono::milliseconds retryInterval = DefaultRetryInterval,
               std::optional<QByteArray> pinnedKey = {}, QObject* parent = nullptr);
    // Waits a moment for a round in progress to stop between two transactions; a connection
    // attempt is given up at once.
    ~ServerSync() override;

    // Asks for a round; returns at once. Requests made during a round make one more round.
    void sendNow();
    // The journal's keys, opened with the password, for the rounds from the next one on.
    void setSigner(std::shared_ptr<const OpenedKeys> keys);

    const ServerAddress& address() const { return m_address; }

signals:
    // Each round's outcome, on the thread that made this object.
    void roundFinished(const ServerUpload::Outcome& outcome);

private:
    ServerAddress m_address;
    std::shared_ptr<std::atomic<bool>> m_cancelled;
    std::shared_ptr<std::atomic<bool>> m_pending;
    QThread* m_thread = nullptr;
    ServerSyncDetail::Worker* m_worker = nullptr;
    QTimer m_retry;
};
