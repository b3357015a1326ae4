#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QThread;

// The results waiting beside the journal the window shows, brought into it as a test brings them
// in (ResultKeeper::bringInWaiting): as soon as the window looks at the journal, and again every
// few seconds, on a thread of its own, since the journal may be busy for seconds. The list takes
// them in as it takes in any result written elsewhere.
class WaitingResults : public QObject {
    Q_OBJECT
public:
    explicit WaitingResults(QObject* parent = nullptr);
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
    QTimer m_again;
    QThread* m_work = nullptr; // the bringing in under way, if any
    QString m_said;
};
