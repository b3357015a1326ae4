/*
 * Carries the group page's current results out to a printer, a PDF or a CSV. Each way starts with
 * a dialog that open() shows without waiting, and the dialog's signal continues the work. Printing
 * and PDF both pass printedFigures to GroupPages::print and so share one layout, while the CSV is
 * built from the filter on a worker thread. Failures go out through the failed signal, and
 * m_export, set while an export runs, keeps a second from starting.
 */
#include "ui/journal/GroupPage.h"

#include "journal/JournalSource.h"
#include "logic/SaveTarget.h"
#include "ui/WindowLook.h"
#include "ui/journal/GroupPages.h"
#include "ui/journal/GroupPagesFigures.h"
#include "ui/journal/PrinterFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThread>

// The group page's printing, PDF and CSV: what it hands to the printer and to files.

void GroupPage::askPrinter()
{
    if (m_results.rows.isEmpty())
        return;
    // The dialog only borrows the printer, so the lambda's copy of the pointer keeps it alive
    // after this method returns, for as long as the connection lasts.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(titleFor(m_filter));
    auto* dialog = new QPrintDialog(printer.get(), this);
    dialog->setObjectName(QStringLiteral("groupPrintDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, printer] {
        if (const QString refused = PrinterFile::refusal(*printer); !refused.isEmpty()) {
            emit failed(refused);
            return;
        }
        // Collected on acceptance, so the paper gets the rows as they stand then, not as they
        // stood when the dialog opened.
        const GroupPagesFigures::Figures figures = printedFigures();
        if (!GroupPages::print(*printer, titleFor(m_filter), figures.results.rows,
                               showsGroups(m_filter), &figures))
            emit failed(QStringLiteral("Не удалось напечатать страницу группы."));
    });
    dialog->open();
}

namespace {

// Finds the owner's dialog by object name or makes it once; the title, suffix and suggested name
// are set anew on each call, as the filter may have changed.
QFileDialog* saveDialog(QWidget* owner, const QString& objectName, const QString& title,
                        const QString& suffix, const QString& filter, const QString& name)
{
    auto* dialog = owner->findChild<QFileDialog*>(objectName);
    if (!dialog) {
        dialog = new QFileDialog(owner);
        dialog->setObjectName(objectName);
        dialog->setSizeGripEnabled(true);
        dialog->setOption(QFileDialog::HideNameFilterDetails);
        WindowLook::centreOverOwner(dialog);
    }
    dialog->setWindowTitle(title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(suffix);
    dialog->setNameFilter(filter);
    dialog->selectFile(name);
    // A reused dialog still has the last call's connection, and callers add theirs again; without
    // this, the third opening would save the chosen file three times.
    QObject::disconnect(dialog, &QFileDialog::fileSelected, nullptr, nullptr);
    return dialog;
}

QString fileNameOf(const JournalFilter& filter)
{
    if (filter.groupChoice == GroupChoice::One) {
        QString name = filter.group;
        // Characters that Windows refuses in file names become underscores: "7А/Б" suggests
        // "7А_Б".
        return name.replace(QRegularExpression(QStringLiteral(R"([\\/:*?"<>|])")),
                            QStringLiteral("_"));
    }
    return QStringLiteral("группа");
}

} // namespace

GroupPagesFigures::Figures GroupPage::printedFigures() const
{
    GroupPagesFigures::Figures figures;
    for (const int index : tableOrder()) {
        // The three lists stay parallel and follow the table: an order of 2, 0 puts row 2 first,
        // and it is printed as number 1. Where answers or marks are shorter than the rows, value()
        // fills in a default.
        figures.results.rows << m_results.rows[index];
        figures.results.answers << m_results.answers.value(index);
        figures.results.marks << m_results.marks.value(index);
    }
    figures.name = shortTitleFor(m_filter);
    figures.second = m_second;
    figures.secondName = m_secondTitle;
    return figures;
}

void GroupPage::askPdfPath()
{
    if (m_results.rows.isEmpty())
        return;
    QFileDialog* dialog = saveDialog(this, QStringLiteral("groupPdfDialog"),
                                     QStringLiteral("Сохранить как PDF"), QStringLiteral("pdf"),
                                     QStringLiteral("Документ PDF (*.pdf)"), fileNameOf(m_filter));
    connect(dialog, &QFileDialog::fileSelected, this, &GroupPage::savePdf);
    dialog->open();
}

bool GroupPage::savePdf(const QString& path)
{
    // Through QSaveFile, as the single results' PDF: a failed one leaves an old file whole.
    QSaveFile file(path);
    if (const QString refused = SaveTarget::open(file, SaveTarget::Readers::OwnerOnly);
        !refused.isEmpty()) {
        emit failed(QStringLiteral("Не удается создать файл \"%1\".\n%2")
                        .arg(QDir::toNativeSeparators(path), refused));
        return false;
    }
    // Declared outside the block, whose end destroys the writer before commit puts the file in
    // place.
    bool painted = false;
    {
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("Velmora %1").arg(QCoreApplication::applicationVersion()));
        writer.setTitle(titleFor(m_filter));
        writer.setResolution(300);
        const GroupPagesFigures::Figures figures = printedFigures();
        painted = GroupPages::print(writer, titleFor(m_filter), figures.results.rows,
                                    showsGroups(m_filter), &figures);
    }
    if (!painted || !file.commit()) {
        // Read before cancelWriting, which may set an error of its own over the real reason.
        const QString reason = file.errorString();
        file.cancelWriting();
        emit failed(QStringLiteral("Не удается создать файл \"%1\".\n%2")
                        .arg(QDir::toNativeSeparators(path), reason));
        return false;
    }
    return true;
}

void GroupPage::askCsvPath()
{
    // Unlike printing and PDF, an empty list may be exported, once it has loaded.
    if (!m_loaded || m_export)
        return;
    QFileDialog* dialog = saveDialog(
        this, QStringLiteral("groupCsvDialog"), QStringLiteral("Экспорт в CSV для Excel"),
        QStringLiteral("csv"), QStringLiteral("Таблица CSV (*.csv)"), fileNameOf(m_filter));
    connect(dialog, &QFileDialog::fileSelected, this, &GroupPage::exportCsv);
    dialog->open();
}

// The same filter as the page's, through the source's own export: the group's column and all.
void GroupPage::exportCsv(const QString& path)
{
    if (m_export)
        return;
    auto result = std::make_shared<CsvExport::Result>();
    const JournalSource* source = &m_source;
    // The worker gets its own copy, since the page's filter may change while the export runs.
    const JournalFilter filter = m_filter;
    m_export = QThread::create([source, filter, path, result] {
        *result = source->exportCsv(filter, CsvExport::Form::Spreadsheet, path);
    });
    m_export->setParent(this);
    connect(m_export, &QThread::finished, this, [this, result, path] {
        m_export->deleteLater();
        // Cleared before the buttons are updated and the signals go out, so that whoever hears
        // them finds no export running.
        m_export = nullptr;
        updateButtons();
        if (!result->written)
            emit failed(result->error);
        else
            emit exported(result->rows, path);
    });
    updateButtons();
    m_export->start();
}
