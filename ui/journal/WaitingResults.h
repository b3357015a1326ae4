#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

class QThread;

// The results waiting beside the journal the window shows, brought into it as a test brings them
// in (ResultKeeper::bringInWaiting): as soon as the window looks at the journal, and again every
// few seconds, on a thread of its own, since the journal may be busy for seconds. The list takes
// them in as it takes in any result written elsewhere.
class WaitingResults : public QObject {
    Q_OBJECT
public:
    // Under `pinnedKey` (Journal::Options), they go only into a journal of the pinned key.
    explicit WaitingResults(std::optional<QByteArray> pinnedKey, QObject* parent = nullptr);
    // Waits for the bringing in under way.
    ~WaitingResults() override;

    // The journal beside which to look from now on, looked at at once; none for empty.
    void lookBeside(const QString& journalPath);

signals:
    // Some still wait: `sentence` says how many and why. Said once for each new sentence.
    void stillWaiting(const QString& sentence);

private:
    void bringIn();

    QString m_path;
    std::optional<QByteArray> m_pinnedKey;
    QTimer m_again;
    QThread* m_work = nullptr; // the bringing in under way, if any
    QString m_said;
};
