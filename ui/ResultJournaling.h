#pragma once

#include "journal/ResultKeeper.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <future>
#include <memory>
#include <optional>

class KeeperThread;
class TfrmDiagramma;
class TfrmFIO;
class TfrmTest;
struct AnswerSheet;
struct TTestRun;

// Keeps each finished test in the journal, between the last answer and the results window, and
// says so over the results when it could not. Without a journal it only pins the report's date.
//
// The journal is opened on a thread of its own while the test runs. The record is written there
// while the results window is made ready, and is on disk before that window is mapped.
class ResultJournaling : public QObject {
    Q_OBJECT
public:
    // `group` names the group a result receives, asked anew as each test finishes; none
    // without it. Nothing of it is shown in the test's windows. `pinnedKey` is the journal's
    // key as the administrator pinned it (Journal::Options).
    ResultJournaling(const TfrmFIO& testee, const TTestRun& run, TfrmTest& questions,
                     TfrmDiagramma& results, std::optional<QString> journalPath,
                     std::function<QString()> group = {}, std::optional<QByteArray> pinnedKey = {});
    ~ResultJournaling() override;

    // The record of the finished test, once kept.
    const QUuid& keptRecord() const { return m_keptRecord; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // The finished test is in the journal; a journal server may now be sent a copy.
    void resultKept();

private:
    void keepResult(const AnswerSheet& answers);
    void awaitRecord();
    void noteReportSaved(const QString& path);

    const TfrmFIO& m_testee;
    const TTestRun& m_run;
    TfrmDiagramma& m_results;
    std::function<QString()> m_group;
    std::unique_ptr<KeeperThread> m_keeper;
    std::future<ResultKeeper::Outcome> m_pending;
    QUuid m_pendingRecord;
    QUuid m_keptRecord;
};
