#include "ui/ResultJournaling.h"

#include "journal/FinishedTest.h"
#include "journal/ResultKeeper.h"
#include "logic/ResultReport.h"
#include "ui/DiagrammaUnit.h"
#include "ui/FIOUnit.h"
#include "ui/JournalWarning.h"
#include "ui/TestUnit.h"

#include <QDateTime>
#include <QTimer>

#include <utility>

ResultJournaling::ResultJournaling(const TfrmFIO& testee, const TTestRun& run,
                                   TfrmTest& questions, TfrmDiagramma& results,
                                   std::optional<QString> journalPath)
    : m_testee(testee)
    , m_run(run)
    , m_results(results)
    , m_journalPath(std::move(journalPath))
{
    connect(&questions, &TfrmTest::testFinished, this, &ResultJournaling::keepResult);
    connect(&results, &TfrmDiagramma::reportSaved, this, &ResultJournaling::noteReportSaved);
}

ResultJournaling::~ResultJournaling() = default;

void ResultJournaling::keepResult(const AnswerSheet& answers)
{
    const QDateTime finishedAt = QDateTime::currentDateTime();
    // The report and the record carry the same day, even a moment before midnight.
    m_results.setReportDate(finishedAt.date());
    if (!m_journalPath)
        return;
    m_keeper = std::make_unique<ResultKeeper>(*m_journalPath);
    const JournalRecord record =
        recordOfFinishedTest(m_testee.testeeName(), finishedAt,
                             ResultReport::dateLine(finishedAt.date()), m_run, answers);
    const ResultKeeper::Outcome outcome = m_keeper->keep(record);
    if (outcome.kept)
        m_keptRecord = record.id;
    if (outcome.warning.isEmpty())
        return;
    // Shown once the results window is up, so that the warning sits over the result.
    QTimer::singleShot(0, &m_results, [&results = m_results, text = outcome.warning] {
        showJournalWarning(&results, text);
    });
}

void ResultJournaling::noteReportSaved(const QString& path)
{
    if (m_keeper && !m_keptRecord.isNull())
        m_keeper->noteReportSaved(m_keptRecord, path);
}
