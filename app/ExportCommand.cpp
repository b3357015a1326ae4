#include "app/ExportCommand.h"

#include "app/CommandLine.h"
#include "app/MachineSettings.h"
#include "app/SecretInput.h"
#include "journal/CsvExport.h"
#include "journal/Journal.h"
#include "journal/JournalProtection.h"
#include "journal/OpenedReading.h"
#include "journal/ResultKeeper.h"
#include "logic/SaveTarget.h"

#include <QDir>
#include <QFileInfo>

int runExportCommand(const CommandLine& command, const QString& journalPath, QString* error,
                     QString* warning)
{
    // Refused before the journal is opened or a password asked for: nothing is done at all.
    SaveTarget::keepOut(journalPath);
    if (const QString refused = CsvExport::refusal(command.exportPath); !refused.isEmpty()) {
        *error = refused;
        return ExitCode::Failed;
    }
    // The results waiting beside the journal go into it first, as a test would bring them in,
    // so that the export has them; those that cannot are named.
    const QString waiting = ResultKeeper::bringInWaiting(journalPath, MachineSettings::pinnedKey());
    // An export reads a journal; it never starts an empty one where none was kept.
    if (!QFileInfo(journalPath).isFile()) {
        *error = QStringLiteral("Журнал не найден: %1").arg(QDir::toNativeSeparators(journalPath));
        return ExitCode::Failed;
    }
    Journal::Opened opened = Journal::open(journalPath);
    if (!opened.journal) {
        *error = QStringLiteral("Журнал %1 не открыт: %2.")
                     .arg(QDir::toNativeSeparators(journalPath), opened.error.reason());
        return ExitCode::Failed;
    }
    const CsvExport::Form form =
        command.plainCsv ? CsvExport::Form::Plain : CsvExport::Form::Spreadsheet;
    const ValidityThresholds thresholds = MachineSettings::validityThresholds();
    // A protected journal is read by whoever knows its password or recovery code, and by no one
    // else; the file written is theirs. One nobody protected opens with its own keys.
    std::shared_ptr<const OpenedKeys> keys = opened.journal->openedKeys();
    if (opened.journal->isProtected()) {
        const std::optional<QString> secret = SecretInput::read(
            command.passwordFile, QStringLiteral("Пароль журнала или код восстановления: "), error);
        if (!secret)
            return ExitCode::Failed;
        const JournalProtection::Unlocked unlocked =
            JournalProtection::unlock(*opened.journal->keys(), *secret);
        if (!unlocked.keys) {
            *error = QStringLiteral("Журнал %1 не открыт. %2")
                         .arg(QDir::toNativeSeparators(journalPath), unlocked.message());
            return ExitCode::Failed;
        }
        keys = unlocked.keys;
    }
    QList<SealedRow> unopened;
    const CsvExport::Result result = CsvExport::write(
        [&](const std::function<bool(const JournalRecord&)>& visit) {
            const JournalError read = OpenedReading::forEach(
                *opened.journal, *keys, command.exportFilter, visit, &unopened);
            return read.ok() ? QString() : read.reason();
        },
        form, command.exportPath, thresholds);
    if (!result.written) {
        *error = result.error;
        return ExitCode::Failed;
    }
    QStringList said{OpenedReading::unopenedSentence(unopened), waiting};
    said.removeAll(QString());
    *warning = said.join(u'\n');
    return ExitCode::Done;
}
