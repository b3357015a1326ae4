/*
 * Exports an existing journal in three steps: find the file, open it, write the CSV in the chosen
 * form. The first step that fails puts its reason in the error text and ends the work with
 * ExitCode::Failed.
 */
#include "app/ExportCommand.h"

#include "app/CommandLine.h"
#include "journal/CsvExport.h"
#include "journal/Journal.h"

#include <QDir>
#include <QFileInfo>

int runExportCommand(const CommandLine& command, const QString& journalPath, QString* error)
{
    // An export reads a journal; it never starts an empty one where none was kept.
    if (!QFileInfo(journalPath).isFile()) {
        *error = QStringLiteral("Журнал не найден: %1").arg(QDir::toNativeSeparators(journalPath));
        return ExitCode::Failed;
    }
    Journal::Opened opened = Journal::open(journalPath);
    // A missing journal is the sign that opening failed, and only then is the error's reason read.
    if (!opened.journal) {
        *error = QStringLiteral("Журнал %1 не открыт: %2.")
                     .arg(QDir::toNativeSeparators(journalPath), opened.error.reason());
        return ExitCode::Failed;
    }
    const CsvExport::Form form =
        command.plainCsv ? CsvExport::Form::Plain : CsvExport::Form::Spreadsheet;
    const CsvExport::Result result =
        CsvExport::write(*opened.journal, command.exportFilter, form, command.exportPath);
    if (!result.written) {
        *error = result.error;
        return ExitCode::Failed;
    }
    return ExitCode::Done;
}
