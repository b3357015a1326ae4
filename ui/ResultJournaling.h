#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

class ResultKeeper;
class TfrmDiagramma;
class TfrmFIO;
class TfrmTest;
struct AnswerSheet;
struct TTestRun;

// Keeps each finished test in the journal, between the last answer and the results window, and
// says so over the results when it could not. Without a journal it only pins the report's date.
class ResultJournaling : public QObject {
    Q_OBJECT
public:
    ResultJournaling(const TfrmFIO& testee, const TTestRun& run, TfrmTest& questions,
                     TfrmDiagramma& results, std::optional<QString> journalPath);
    ~ResultJournaling() override;

    // The record of the finished test, once kept.
    const QUuid& keptRecord() const { return m_keptRecord; }

private:
    void keepResult(const AnswerSheet& answers);
    void noteReportSaved(const QString& path);

    const TfrmFIO& m_testee;
    const TTestRun& m_run;
    TfrmDiagramma& m_results;
    std::optional<QString> m_journalPath;
    std::unique_ptr<ResultKeeper> m_keeper;
    QUuid m_keptRecord;
};
