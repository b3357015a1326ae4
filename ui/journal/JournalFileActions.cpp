/*
 * Runs the journal's file work in two steps: an ask function opens a dialog and returns, and the
 * slot connected to that dialog does the work once a path or printer is accepted. Since time
 * passes between the two, the slots read the selection or current record anew and stop if nothing
 * is left. The file dialogs are kept by the window and used again, so their connections are
 * renewed at each opening. The CSV export runs on a worker thread held in m_export, which also
 * bars a second export; outcomes are told by failed(), warned() or the status bar.
 */
#include "ui/journal/JournalFileActions.h"

#include "journal/JournalSource.h"
#include "logic/ReportFile.h"
#include "logic/ResultReport.h"
#include "logic/SaveTarget.h"
#include "ui/WindowLook.h"
#include "ui/journal/JournalListModel.h"
#include "ui/journal/JournalListPane.h"
#include "ui/journal/PrinterFile.h"
#include "ui/journal/ResultPages.h"
#include "ui/journal/ResultsCount.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QMainWindow>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QStatusBar>
#include <QThread>

#include <memory>

namespace {

// Reads the full records of the selected rows, in the order selectedRows() gives them. A row whose
// record cannot be had is passed over, so the list may be shorter than the selection, or empty.
QList<JournalRecord> selectedRecords(const JournalListPane& list)
{
    QList<JournalRecord> records;
    for (const int row : list.selectedRows()) {
        if (std::optional<JournalRecord> record = list.model()->recordAt(row))
            records << std::move(*record);
    }
    return records;
}

} // namespace

JournalFileActions::JournalFileActions(QMainWindow& window, JournalListPane& list,
                                       const ValidityThresholds& thresholds)
    : QObject(&window)
    , m_window(window)
    , m_list(list)
    , m_thresholds(thresholds)
{
}

// Blocks the calling thread until the worker ends. m_export is not cleared here but by the
// finished handler, which is queued to this object's thread, so exporting() may still say true
// just after the wait.
void JournalFileActions::waitForExport()
{
    if (m_export)
        m_export->wait();
}

// Finds the window's dialog of that name or makes it, so that a dialog opened twice is one object.
// It comes back with the state and connections of its last use: a caller sets what it depends on
// and cuts the old fileSelected connection.
QFileDialog* JournalFileActions::fileDialog(const QString& objectName)
{
    if (auto* existing = m_window.findChild<QFileDialog*>(objectName))
        return existing;
    auto* dialog = new QFileDialog(&m_window);
    dialog->setObjectName(objectName);
    dialog->setSizeGripEnabled(true);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    WindowLook::centreOverOwner(dialog);
    return dialog;
}

void JournalFileActions::askJournalFile()
{
    QFileDialog* dialog = fileDialog(QStringLiteral("openJournalDialog"));
    dialog->setWindowTitle(QStringLiteral("Открыть журнал"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters(
        {QStringLiteral("Журнал Velmora (*.sqlite)"), QStringLiteral("Все файлы (*)")});
    // Without this a dialog opened for the second time would report one choice twice.
    disconnect(dialog, &QFileDialog::fileSelected, nullptr, nullptr);
    connect(dialog, &QFileDialog::fileSelected, this, &JournalFileActions::journalChosen);
    dialog->open();
}

void JournalFileActions::askReportPath()
{
    const std::optional<JournalRecord> record = m_list.currentRecord();
    if (!record)
        return;
    // The same dialog as the results window's: it proposes the testee's name as a .txt file.
    QFileDialog* dialog = fileDialog(QStringLiteral("saveReportDialog"));
    dialog->setWindowTitle(QStringLiteral("Сохранить как"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Added where the name typed has no suffix: "report" becomes "report.txt".
    dialog->setDefaultSuffix(QStringLiteral("txt"));
    dialog->setNameFilter(QStringLiteral("Текстовый файл (TXT) (*.txt)"));
    dialog->selectFile(record->name);
    disconnect(dialog, &QFileDialog::fileSelected, nullptr, nullptr);
    connect(dialog, &QFileDialog::fileSelected, this, &JournalFileActions::saveReport);
    dialog->open();
}

void JournalFileActions::saveReport(const QString& path)
{
    // Read anew, because the dialog was open meanwhile and there may be no current result by now.
    const std::optional<JournalRecord> record = m_list.currentRecord();
    if (!record)
        return;
    const QStringList lines = ResultReport::build(
        record->name, record->dateLine, record->extraversion, record->neuroticism, record->lie);
    // Failure comes back as a value, whose error text is passed on to the user as it is.
    const ReportFile::WriteResult written =
        ReportFile::write(path, lines.join(u'\n'), SaveTarget::Readers::OwnerOnly);
    if (!written.saved) {
        emit failed(written.error);
        return;
    }
    m_window.statusBar()->showMessage(
        QStringLiteral("Отчёт сохранён: %1").arg(QDir::toNativeSeparators(path)), 10000);
}

void JournalFileActions::askCsvPath(CsvExport::Form form)
{
    // Tested here so that no dialog opens in vain, and again in exportCsv(), since the model or
    // m_export may have changed while the dialog was open.
    if (!m_list.model() || m_export)
        return;
    m_list.applyFilter(); // what was typed last counts, even within the pause the list waits for
    QFileDialog* dialog = fileDialog(QStringLiteral("exportDialog"));
    dialog->setWindowTitle(form == CsvExport::Form::Spreadsheet
                               ? QStringLiteral("Экспорт в CSV для Excel")
                               : QStringLiteral("Экспорт в CSV для R и SPSS"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->setNameFilter(QStringLiteral("Таблица CSV (*.csv)"));
    dialog->selectFile(QStringLiteral("журнал.csv"));
    // Matters doubly here: a handler left from an earlier opening would write the same path in the
    // form chosen then.
    disconnect(dialog, &QFileDialog::fileSelected, nullptr, nullptr);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this, form](const QString& path) { exportCsv(form, path); });
    dialog->open();
}

// The export reads through a connection of its own on a thread of its own: a million rows take
// a while, and the window stays usable meanwhile.
void JournalFileActions::exportCsv(CsvExport::Form form, const QString& path)
{
    if (!m_list.model() || m_export)
        return;
    m_window.statusBar()->showMessage(
        QStringLiteral("Экспорт в %1...").arg(QDir::toNativeSeparators(path)));
    // Shared by the worker, which fills it, and the finished handler, which reads it. The handler
    // runs after the worker is done, so the two do not touch it at once and no lock is needed.
    auto result = std::make_shared<CsvExport::Result>();
    // A copy, so that a filter changed during the export does not reach the worker.
    const JournalFilter filter = m_list.model()->query().filter;
    // A bare pointer used on the other thread: it keeps nothing alive, hence waitForExport()
    // before the source is destroyed.
    const JournalSource* source = &m_list.model()->source();
    m_export = QThread::create(
        [source, filter, form, path, result] { *result = source->exportCsv(filter, form, path); });
    m_export->setParent(this); // waited for, and then deleted, with the window
    // With this object as context the handler runs on its thread, not on the worker's, and so may
    // touch the status bar.
    connect(m_export, &QThread::finished, this, [this, result, path] {
        // The thread object is the sender of the signal being handled, so its deletion is put off
        // to the event loop. The pointer is cleared before exportingChanged(), so that exporting()
        // already says false to its slots.
        m_export->deleteLater();
        m_export = nullptr;
        emit exportingChanged();
        m_window.statusBar()->clearMessage();
        if (!result->written) {
            emit failed(result->error);
            return;
        }
        const QString done = QStringLiteral("Экспортировано: %1 в %2")
                                 .arg(resultsCount(result->rows), QDir::toNativeSeparators(path));
        m_window.statusBar()->showMessage(done, 10000);
        // The results that did not open are not in the file: whoever reads it must know.
        if (!result->passedOver.isEmpty())
            emit warned(QStringLiteral("%1.\n\n%2").arg(done, result->passedOver));
    });
    // Sent once m_export is set, so that slots see the export as under way.
    emit exportingChanged();
    m_export->start();
}

void JournalFileActions::askPrinter()
{
    if (m_list.selectedRows().isEmpty())
        return;
    // The dialog holds a bare pointer to the printer, which is used after this function has
    // returned. The copy in the handler below keeps it alive until then.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(QStringLiteral("Velmora"));
    auto* dialog = new QPrintDialog(printer.get(), &m_window);
    dialog->setObjectName(QStringLiteral("printDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, printer] {
        // A text that is not empty is the reason for refusing, and stops the job before a page is
        // painted.
        if (const QString refused = PrinterFile::refusal(*printer); !refused.isEmpty()) {
            emit failed(refused);
            return;
        }
        if (!ResultPages::print(*printer, selectedRecords(m_list), m_thresholds))
            emit failed(QStringLiteral("Не удалось напечатать результаты."));
    });
    dialog->open();
}

void JournalFileActions::askPdfPath()
{
    const QList<int> rows = m_list.selectedRows();
    if (rows.isEmpty())
        return;
    QFileDialog* dialog = fileDialog(QStringLiteral("savePdfDialog"));
    dialog->setWindowTitle(QStringLiteral("Сохранить как PDF"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    dialog->setNameFilter(QStringLiteral("Документ PDF (*.pdf)"));
    const std::optional<JournalRow> first = m_list.model()->rowAt(rows.constFirst());
    // One row selected and readable proposes that person's name; three rows, or one that cannot be
    // read, propose the general word.
    dialog->selectFile(rows.size() == 1 && first ? first->name : QStringLiteral("результаты"));
    disconnect(dialog, &QFileDialog::fileSelected, nullptr, nullptr);
    connect(dialog, &QFileDialog::fileSelected, this, &JournalFileActions::savePdf);
    dialog->open();
}

void JournalFileActions::savePdf(const QString& path)
{
    const QList<JournalRecord> records = selectedRecords(m_list);
    if (records.isEmpty())
        return;
    // Through QSaveFile, unbuffered, as the report is: a failed PDF leaves an old file whole.
    QSaveFile file(path);
    // An empty text means that the file is open; otherwise it is the reason shown to the user.
    if (const QString refused = SaveTarget::open(file, SaveTarget::Readers::OwnerOnly);
        !refused.isEmpty()) {
        emit failed(QStringLiteral("Не удается создать файл \"%1\".\n%2")
                        .arg(QDir::toNativeSeparators(path), refused));
        return;
    }
    // Declared outside the block, because it is looked at after the writer is gone.
    bool painted = false;
    {
        // The inner block ends the writer's life before commit(), which closes the file the writer
        // puts its output in.
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("Velmora %1").arg(QCoreApplication::applicationVersion()));
        writer.setTitle(records.size() == 1 ? records.constFirst().name
                                            : QStringLiteral("Результаты теста Айзенк-EPI"));
        // Set before painting, since it fixes the page's size in device units: one inch is 300 of
        // them.
        writer.setResolution(300);
        painted = ResultPages::print(writer, records, m_thresholds);
    }
    // The order counts: where painting failed, commit() is not reached and the file at the path is
    // not replaced.
    if (!painted || !file.commit()) {
        // Read before cancelWriting(), which puts a message of its own in place of the real
        // reason.
        const QString reason = file.errorString();
        file.cancelWriting();
        emit failed(QStringLiteral("Не удается создать файл \"%1\".\n%2")
                        .arg(QDir::toNativeSeparators(path), reason));
        return;
    }
    m_window.statusBar()->showMessage(
        QStringLiteral("PDF сохранён: %1").arg(QDir::toNativeSeparators(path)), 10000);
}
