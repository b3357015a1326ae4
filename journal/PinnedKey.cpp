/*
 * Judges a journal's key set against the pinned public key and words the outcome for the user.
 * Each function is a plain decision on its arguments, and only keysToProtectWith() reads from
 * disk. A pin has three states, none, broken and usable, and the functions that tell them apart
 * test them in that order, before comparing keys.
 */
#include "journal/PinnedKey.h"

#include "journal/KeptKeysFile.h"
#include "vault/KeyFingerprint.h"

namespace PinnedKey {

// False both for no pin and for a broken one, so a caller that treats these differently must test
// `pin` itself first.
bool usable(const Pin& pin)
{
    return pin && !KeyFingerprint::of(*pin).isEmpty();
}

// Compares bytes without asking whether the pin is a key at all; refusal() and windowWarning()
// therefore ask usable() before this, to name a broken pin as broken.
bool foreign(const Pin& pin, const JournalKeys& keys)
{
    return pin && keys.publicKey() != *pin;
}

JournalError refusal(const Pin& pin, const std::optional<JournalKeys>& keys)
{
    if (!pin)
        return {};
    if (!usable(pin))
        return {JournalProblem::PinUnusable, QString()};
    // A journal nobody protected keeps keys of its own, which are not the pinned one either.
    if (!keys || keys->keptUnwrapped())
        return {JournalProblem::KeysSwapped,
                QStringLiteral("журнал не защищён закреплённым ключом")};
    if (foreign(pin, *keys))
        return {JournalProblem::KeysSwapped, QString()};
    return {};
}

// Without a pin, whatever key set is kept beside the journal is taken. Under a pin, a kept copy is
// asked for by the pinned key, and a broken pin gives none, without falling back on the kept set.
std::optional<JournalKeys> keysToProtectWith(const QString& journalPath, const Pin& pin)
{
    if (!pin)
        return KeptKeysFile::read(journalPath);
    if (!usable(pin))
        return std::nullopt;
    if (std::optional<JournalKeys> kept = KeptKeysFile::readFor(journalPath, *pin))
        return kept;
    // Enough to seal to; the private key stays with the psychologist.
    return JournalKeys::publicOnly(*pin, 0);
}

QString textOf(const JournalKeys& keys)
{
    return KeyFingerprint::textOf(keys.publicKey());
}

QString windowWarning(const Pin& pin, const std::optional<JournalKeys>& shown)
{
    // Comes before the pin is looked at, so a journal without protection gets no warning even when
    // the pin is broken.
    if (!shown)
        return {};
    if (!pin)
        return QStringLiteral(
                   "Ключ журнала на этом компьютере не закреплён: любой, кто работает за этим "
                   "компьютером, может подменить ключи журнала, и следующие результаты будут "
                   "запечатаны чужим ключом. Администратор закрепляет ключ командой «sudo velmora "
                   "--pin-journal-key %1» (в Windows — в командной строке администратора или "
                   "JOURNAL_KEY=%1 при установке .msi).")
            .arg(textOf(*shown));
    if (!usable(pin))
        return QStringLiteral("Ключ журнала, закреплённый в настройках компьютера, повреждён: "
                              "результаты тестов не записываются в журнал. Администратору нужно "
                              "закрепить ключ заново: velmora --pin-journal-key.");
    if (foreign(pin, *shown))
        return swappedSentence(*shown, *pin);
    return {};
}

QString newKeysRefusal(const Pin& pin)
{
    if (!pin)
        return {};
    // A broken pin refuses new keys as well; the text then just leaves out the fingerprint.
    return QStringLiteral("На этом компьютере администратор закрепил ключ журнала%1: результаты "
                          "запечатываются только им, и журнал с новыми ключами не получил бы ни "
                          "одного. Журнал защищается на компьютере психолога; ключ с него "
                          "администратор закрепляет здесь (velmora --pin-journal-key).")
        .arg(usable(pin) ? QStringLiteral(" (отпечаток %1)").arg(KeyFingerprint::of(*pin))
                         : QString());
}

QString swappedSentence(const JournalKeys& found, const QByteArray& pin)
{
    return QStringLiteral("Ключи журнала на этом компьютере подменены: у ключа журнала отпечаток "
                          "%1, а администратор закрепил ключ с отпечатком %2. Это не ошибка "
                          "пароля: кто-то заменил ключи журнала. Новые результаты запечатываются "
                          "только закреплённым ключом, и открыть их может только психолог. "
                          "Сообщите об этом психологу и администратору компьютера.")
        .arg(KeyFingerprint::of(found.publicKey()), KeyFingerprint::of(pin));
}

} // namespace PinnedKey
