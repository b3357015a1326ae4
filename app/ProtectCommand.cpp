/*
 * Turns an unprotected journal into a password-protected one, running every check that can refuse
 * before the one call that changes the file. The pinned key and the journal's present state are
 * looked at first, then the password is obtained and judged, and only then is the journal
 * protected. Each refusal fills `error` and returns Failed; after success, the recovery code goes
 * to `out` and all other words to `err`.
 */
#include "app/ProtectCommand.h"

#include "app/CommandLine.h"
#include "app/MachineSettings.h"
#include "app/SecretInput.h"
#include "journal/JournalProtection.h"
#include "journal/PinnedKey.h"

#include <QDir>
#include <QTextStream>

int runProtectCommand(const CommandLine& command, const QString& journalPath, QTextStream& out,
                      QTextStream& err, QString* error)
{
    const QString shown = QDir::toNativeSeparators(journalPath);
    // An empty refusal means new keys may be made here.
    if (const QString refused = PinnedKey::newKeysRefusal(MachineSettings::pinnedKey());
        !refused.isEmpty()) {
        *error = QStringLiteral("Журнал %1 не защищён. %2").arg(shown, refused);
        return ExitCode::Failed;
    }
    if (JournalProtection::keysOf(journalPath)) {
        *error = QStringLiteral("Журнал %1 уже защищён паролем: ничего не изменено. Сменить "
                                "пароль можно в окне журнала: «Файл» → «Сменить пароль…».")
                     .arg(shown);
        return ExitCode::Failed;
    }
    // readNew() has already put its reason in `error`, so nothing is added here.
    const std::optional<QString> password = SecretInput::readNew(command.passwordFile, error);
    if (!password)
        return ExitCode::Failed;
    const JournalProtection::PasswordJudgement judged = JournalProtection::judgePassword(*password);
    if (judged.refused) {
        *error = QStringLiteral("Журнал не защищён. %1").arg(judged.explanation);
        return ExitCode::Failed;
    }
    JournalProtection::Protected done = JournalProtection::protect(journalPath, *password);
    if (!done.ok()) {
        *error = QStringLiteral("Журнал %1 не защищён: %2.").arg(shown, done.error.reason());
        return ExitCode::Failed;
    }
    // ok() can hold while `error` still carries a reason: the journal is protected, so this is a
    // warning and the exit code stays Done.
    if (done.erasureLeftOver)
        err << "velmora: " << done.error.reason() << '.' << Qt::endl;
    err << QStringLiteral("Журнал %1 защищён паролем. Ниже код восстановления: запишите его или "
                          "напечатайте и храните отдельно от компьютера. Код открывает журнал, "
                          "как пароль, и больше показан не будет.")
               .arg(shown)
        << Qt::endl;
    out << done.recoveryCode << Qt::endl;
    err << QStringLiteral("Отпечаток ключа журнала: %1. Он не секрет: сверьте его на каждом "
                          "компьютере, где проходят тесты (окно журнала показывает его внизу).")
               .arg(done.fingerprint)
        << Qt::endl;
    // One arg() fills all three %1 places with the same key.
    err << QStringLiteral("Открытый ключ журнала: %1. Его закрепляет администратор каждого "
                          "компьютера: velmora --pin-journal-key %1 (или JOURNAL_KEY=%1 при "
                          "установке .msi).")
               .arg(done.keyText)
        << Qt::endl;
    // Must follow the printing: filled earlier, the code would come out as a row of zeros.
    done.recoveryCode.fill(u'0');
    return ExitCode::Done;
}
