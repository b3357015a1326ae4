#include "ui/ResultJournaling.h"

#include "journal/FinishedTest.h"
#include "journal/KeeperThread.h"
#include "logic/ResultReport.h"
#include "ui/DiagrammaUnit.h"
#include "ui/FIOUnit.h"
#include "ui/JournalWarning.h"
#include "ui/TestUnit.h"

#include <QDateTime>
#include <QEvent>
#include <QTimer>
#include <QWindow>

ResultJournaling::ResultJournaling(const TfrmFIO& testee, const TTestRun& run, TfrmTest& questions,
                                   TfrmDiagramma& results, std::optional<QString> journalPath,
                                   std::function<QString()> group,
                                   std::optional<QByteArray> pinnedKey)
    : m_testee(testee)
    , m_run(run)
    , m_results(results)
    , m_group(std::move(group))
{
    connect(&questions, &TfrmTest::testFinished, this, &ResultJournaling::keepResult);
    connect(&results, &TfrmDiagramma::reportSaved, this, &ResultJournaling::noteReportSaved);
    if (journalPath) {
        // Loading the SQLite driver and opening the file cost more than the write itself;
        // done now, they are out of the way long before the 57th answer.
        Journal::Options options;
        options.pinnedKey = std::move(pinnedKey);
        m_keeper = std::make_unique<KeeperThread>(
            *journalPath, KeeperThread::defaultRetryIntervalMs, std::move(options));
        m_keeper->openAhead();
    }
}

ResultJournaling::~ResultJournaling()
{
    awaitRecord();
}

void ResultJournaling::keepResult(const AnswerSheet& answers)
{
    const QDateTime finishedAt = QDateTime::currentDateTime();
    // The report and the record carry the same day, even a moment before midnight.
    m_results.setReportDate(finishedAt.date());
    if (!m_keeper)
        return;
    const JournalRecord record = recordOfFinishedTest(
        m_testee.testeeName(), finishedAt, ResultReport::dateLine(finishedAt.date()), m_run,
        answers, m_group ? m_group() : QString());
    m_pendingRecord = record.id;
    m_pending = m_keeper->keep(record);
    // The results window is built while the record is written; it waits for the record only
    // at the last moment before it is mapped (below).
    m_results.installEventFilter(this);
}

bool ResultJournaling::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show) {
        if (watched == &m_results) {
            // The widget's show event comes before it fills the report; its native window's
            // comes after, right before the window is mapped.
            m_results.removeEventFilter(this);
            if (QWindow* window = m_results.windowHandle())
                window->installEventFilter(this);
            else
                awaitRecord();
        } else {
            watched->removeEventFilter(this);
            awaitRecord();
        }
    }
    return QObject::eventFilter(watched, event);
}

void ResultJournaling::awaitRecord()
{
    if (!m_pending.valid())
        return;
    const ResultKeeper::Outcome outcome = m_pending.get();
    if (outcome.kept) {
        m_keptRecord = m_pendingRecord;
        emit resultKept();
    }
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
