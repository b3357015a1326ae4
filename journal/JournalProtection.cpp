/*
 * Turns a password into a journal's key set and carries that set through protecting, unlocking, a
 * new password and a full change of keys. The set lives both in the journal and in a file beside
 * it, and results waiting beside the journal are sealed to the same public key, so the order of
 * the writes decides what a failure halfway leaves behind. protect() and changeKeys() make a new
 * pair with a new recovery code, while changePassword() takes keys already opened, such as
 * unlock() returns, and keeps the pair. Nothing is remembered between calls: the state is found
 * again from the path.
 */
#include "journal/JournalProtection.h"

#include "journal/Journal.h"
#include "journal/KeptKeysFile.h"
#include "journal/PendingResults.h"
#include "vault/KeyFingerprint.h"
#include "vault/OpenedKeys.h"
#include "vault/PasswordKey.h"
#include "vault/PasswordRules.h"

#include <QFile>

#include <utility>

namespace JournalProtection {

namespace {

// Answers both for a key set that could not be made and for a made one whose opened half
// OpenedKeys::of() returned as null.
JournalError noMemory()
{
    return {JournalProblem::Other,
            QStringLiteral("ключи журнала не удалось создать: не хватило защищённой памяти")};
}

} // namespace

PasswordJudgement judgePassword(const QString& password)
{
    // Only Good passes. The explanation is fetched for every verdict, so its text for Good has to
    // be empty.
    const PasswordRules::Verdict verdict = PasswordRules::judge(password);
    return {verdict != PasswordRules::Verdict::Good, PasswordRules::explanation(verdict)};
}

Protected protect(const QString& path, const QString& password)
{
    // Tuning comes before the journal is looked at, so it is done even for a journal that is then
    // refused.
    return protect(path, password, PasswordKey::tuned(derivationTargetMs));
}

Protected protect(const QString& path, const QString& password, const KdfParameters& kdf)
{
    Protected result;
    // The default options, unlike in the other functions here: a journal that does not exist yet
    // is to be made.
    Journal::Opened opened = Journal::open(path);
    if (!opened.journal) {
        result.error = opened.error;
        return result;
    }
    Journal& journal = *opened.journal;
    // Checked before anything is written: the key file beside a protected journal belongs to the
    // keys in force, and the write below would put another set there.
    if (journal.isProtected()) {
        result.error = {JournalProblem::Other, QStringLiteral("журнал уже защищён паролем")};
        return result;
    }
    JournalKeys::Created created = JournalKeys::create(password, kdf);
    std::shared_ptr<const OpenedKeys> keys =
        created.keys ? OpenedKeys::of(std::move(created.opened)) : nullptr;
    if (!keys) {
        result.error = noMemory();
        return result;
    }
    // Beside the journal first: a result kept while the journal is being protected waits sealed.
    if (const QString error = KeptKeysFile::write(path, *created.keys); !error.isEmpty()) {
        result.error = JournalError::fromSystem(JournalProblem::ReadOnly,
                                                KeptKeysFile::pathFor(path), error);
        return result;
    }
    result.error = journal.protect(*created.keys, keys.get());
    // The journal is asked, not the error, because an error can also come after the keys have
    // taken hold. If they have not, the key file must go, or keysOf() would report keys for an
    // empty journal that never took them.
    if (!journal.isProtected()) {
        QFile::remove(KeptKeysFile::pathFor(path));
        return result;
    }
    // Busy has this meaning only past the check above; with the journal still unprotected it has
    // already been returned as a plain failure.
    result.erasureLeftOver = result.error.problem == JournalProblem::Busy;
    // The sealing runs whatever the step before reported, as it stands in the initializer; only
    // storing its error depends on there being no earlier one.
    if (const QString error = PendingResults::sealAll(path, created.keys->publicKey());
        !error.isEmpty() && result.error.ok())
        result.error = {JournalProblem::Other,
                        QStringLiteral("ожидающий результат не удалось запечатать: %1")
                            .arg(error)};
    // Filled in even when a waiting result could not be sealed: the journal is under these keys by
    // now, and the recovery code is handed out only here.
    result.recoveryCode = created.recoveryCode;
    result.fingerprint = KeyFingerprint::of(created.keys->publicKey());
    result.keyText = KeyFingerprint::textOf(created.keys->publicKey());
    result.keys = std::move(keys);
    return result;
}

std::optional<JournalKeys> keysOf(const QString& path)
{
    Journal::Options readOnly;
    readOnly.access = Journal::Options::Access::ReadOnly;
    Journal::Opened opened = Journal::open(path, readOnly);
    if (opened.journal && opened.journal->isProtected())
        return opened.journal->keys();
    if (opened.journal && opened.journal->count() > 0)
        return std::nullopt; // results kept in the clear: not protected, whatever lies beside
    // Reached when the journal did not open, when it is unprotected and empty, or when count()
    // failed and gave -1.
    return KeptKeysFile::read(path);
}

bool sameKeys(const JournalKeys& keys, const OpenedKeys& opened)
{
    // Only the public halves are compared, so a change of password, which keeps the pair, leaves
    // keys opened earlier matching.
    return keys.publicKey() == opened.publicKey();
}

QString fingerprintOf(const JournalKeys& keys)
{
    return KeyFingerprint::of(keys.publicKey());
}

QString fingerprintOf(const QString& path)
{
    const std::optional<JournalKeys> keys = keysOf(path);
    return keys ? fingerprintOf(*keys) : QString();
}

QString Unlocked::message() const
{
    // Without a default label the compiler can warn of a new Failure left out here; the return
    // after the switch serves a value outside the enumeration.
    switch (failure) {
    case JournalKeys::Failure::None:
        return {};
    case JournalKeys::Failure::WrongSecret:
        return QStringLiteral("Неверный пароль или код восстановления.");
    case JournalKeys::Failure::Damaged:
        return QStringLiteral("Ключи журнала повреждены: журнал не открыть ни паролем, ни кодом "
                              "восстановления.");
    case JournalKeys::Failure::PublicOnly:
        return QStringLiteral("На этом компьютере хранится только открытый ключ журнала: "
                              "результаты открываются на компьютере психолога.");
    case JournalKeys::Failure::NoMemory:
        return QStringLiteral("Не хватило памяти, чтобы проверить пароль. Закройте другие "
                              "программы и попробуйте снова.");
    }
    return {};
}

Unlocked unlock(const JournalKeys& keys, const QString& typed)
{
    Unlocked unlocked;
    JournalKeys::Opened opened = keys.openWithPasswordOrCode(typed);
    unlocked.failure = opened.failure;
    if (!opened.ok())
        return unlocked;
    // A right secret can still fail here: a null from OpenedKeys::of() becomes NoMemory, so null
    // keys never go out with Failure::None.
    unlocked.keys = OpenedKeys::of(std::move(opened.keys));
    if (!unlocked.keys)
        unlocked.failure = JournalKeys::Failure::NoMemory;
    return unlocked;
}

Changed changePassword(const QString& path, const OpenedKeys& keys, const QString& password)
{
    return changePassword(path, keys, password, PasswordKey::tuned(derivationTargetMs));
}

Changed changePassword(const QString& path, const OpenedKeys& keys, const QString& password,
                       const KdfParameters& kdf)
{
    Changed changed;
    // Asked through keysOf(), so the password can be changed even while the key file is all there
    // is.
    const std::optional<JournalKeys> kept = keysOf(path);
    if (!kept || kept->publicKey() != keys.publicKey()) {
        changed.error = {JournalProblem::Other, QStringLiteral("это ключи другого журнала")};
        return changed;
    }
    changed.keys = kept->withPassword(keys.pair(), password, kdf);
    if (!changed.keys) {
        changed.error = noMemory();
        return changed;
    }
    Journal::Options existing;
    existing.access = Journal::Options::Access::Existing;
    Journal::Opened opened = Journal::open(path, existing);
    // Missing is the one opening failure let through, since then only the key file needs the new
    // set. Any other stops before that file is touched, so it does not get ahead of a journal
    // still under the old password.
    if (opened.journal) {
        changed.error = opened.journal->replaceKeys(*changed.keys);
    } else if (opened.error.problem != JournalProblem::Missing) {
        changed.error = opened.error;
    }
    if (!changed.error.ok()) {
        changed.keys.reset();
        return changed;
    }
    // A failure here leaves `keys` filled in beside the error: the journal, where there is one,
    // already holds the new set.
    if (const QString error = KeptKeysFile::write(path, *changed.keys); !error.isEmpty())
        changed.error = JournalError::fromSystem(JournalProblem::ReadOnly,
                                                 KeptKeysFile::pathFor(path), error);
    return changed;
}

Protected changeKeys(const QString& path, const OpenedKeys& keys, const QString& password)
{
    return changeKeys(path, keys, password, PasswordKey::tuned(derivationTargetMs));
}

Protected changeKeys(const QString& path, const OpenedKeys& keys, const QString& password,
                     const KdfParameters& kdf)
{
    Protected result;
    Journal::Options existing;
    existing.access = Journal::Options::Access::Existing;
    Journal::Opened opened = Journal::open(path, existing);
    if (!opened.journal) {
        result.error = opened.error;
        return result;
    }
    Journal& journal = *opened.journal;
    // Taken from the journal itself, not the file beside it, and kept for the replacing of that
    // file at the end.
    const std::optional<JournalKeys> old = journal.keys();
    if (!old || old->publicKey() != keys.publicKey()) {
        result.error = {JournalProblem::Other, QStringLiteral("это ключи другого журнала")};
        return result;
    }
    JournalKeys::Created created = JournalKeys::create(password, kdf);
    // The new pair is needed opened, not just its public key: the journal's change takes it, and
    // so does the way back if that change fails.
    std::shared_ptr<const OpenedKeys> fresh =
        created.keys ? OpenedKeys::of(std::move(created.opened)) : nullptr;
    if (!fresh) {
        result.error = noMemory();
        return result;
    }
    // The results waiting beside the journal first, so that none stays sealed to erased keys;
    // a test finishing meanwhile seals to the old keys, which the journal still holds: its
    // result is sealed anew with the rest.
    if (const QString error = PendingResults::resealAll(path, keys, created.keys->publicKey());
        !error.isEmpty()) {
        result.error = {JournalProblem::Other,
                        QStringLiteral("ожидающий результат не удалось запечатать: %1").arg(error)};
        return result;
    }
    result.error = journal.changeKeys(*created.keys, keys, *fresh);
    // Busy counts as changed, with only the erasure left over. After any other error the waiting
    // results, by now sealed to the new keys, are sealed back to the old ones by swapping the two
    // roles.
    if (!result.error.ok() && result.error.problem != JournalProblem::Busy) {
        PendingResults::resealAll(path, *fresh, keys.publicKey()); // back as they were
        return result;
    }
    result.erasureLeftOver = result.error.problem == JournalProblem::Busy;
    // Last, so that a change that failed above leaves the key file still matching the journal's
    // old keys.
    if (const QString error = KeptKeysFile::replace(path, *old, *created.keys);
        !error.isEmpty() && result.error.ok())
        result.error = JournalError::fromSystem(JournalProblem::ReadOnly,
                                                KeptKeysFile::pathFor(path), error);
    result.recoveryCode = created.recoveryCode;
    result.fingerprint = KeyFingerprint::of(created.keys->publicKey());
    result.keyText = KeyFingerprint::textOf(created.keys->publicKey());
    result.keys = std::move(fresh);
    return result;
}

} // namespace JournalProtection
