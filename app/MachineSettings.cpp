/*
 * Turns the text of the computer-wide settings into checked values: the limits for the validity
 * marks and the journal's pinned public key. Each reader has two forms: one takes the settings and
 * an optional list for complaints, the other opens the settings itself, calls the first and prints
 * the complaints to standard error. A refused limit falls back to its default, but a pin that
 * cannot be read becomes an empty key, not an absent one, so a caller must tell nullopt from an
 * empty array.
 */
#include "app/MachineSettings.h"

#include "platform/MachineWideSettings.h"
#include "vault/KeyFingerprint.h"

#include <QTextStream>

namespace MachineSettings {

ValidityThresholds validityThresholds(const MachineWideSettings& machine, QStringList* problems)
{
    // Begins with the defaults, and the table below points into this object, so a key that is
    // absent or refused leaves its default standing.
    ValidityThresholds thresholds;
    struct Key {
        const char* name;
        qint32* value;
        qint32 lowest;
        qint32 highest;
    };
    // Ranges in which each rule still means something: a quick answer below a minute, a pause
    // from a second, counts among the 57 answers, a sincerity score up to one above the scale's
    // highest (which marks none).
    const Key keys[] = {
        {"fastMs", &thresholds.fastMs, 1, 60000},
        {"fastCount", &thresholds.fastAnswers, 1, 57},
        {"sameRun", &thresholds.sameAnswerRun, 2, 58},
        {"yesHigh", &thresholds.yesAtLeast, 0, 58},
        {"yesLow", &thresholds.yesAtMost, -1, 57},
        {"sincerity", &thresholds.sincerity, 0, 10},
        {"pauseMs", &thresholds.pauseMs, 1000, 86400000},
    };
    for (const Key& key : keys) {
        const QString name = QStringLiteral("validity/") + QLatin1String(key.name);
        if (!machine.contains(name))
            continue;
        // A key that is present but blank gets this far, fails as a number and is reported, unlike
        // an absent one.
        const QString text = machine.value(name).toString().trimmed();
        bool number = false;
        const qint32 value = text.toInt(&number);
        // Both ends of the range are accepted: sameRun=2 and sameRun=58 are taken, sameRun=1 is
        // not. The flag is needed because toInt returns 0 on failure, which lies within the ranges
        // of yesHigh, yesLow and sincerity.
        if (number && value >= key.lowest && value <= key.highest) {
            *key.value = value;
            continue;
        }
        if (problems)
            *problems << QStringLiteral("порог [validity] %1=%2 в %3 не принят: нужно целое число "
                                        "от %4 до %5; действует %6")
                             .arg(QLatin1String(key.name), text, machine.location())
                             .arg(key.lowest)
                             .arg(key.highest)
                             .arg(*key.value);
    }
    return thresholds;
}

ValidityThresholds validityThresholds()
{
    const MachineWideSettings machine;
    QStringList problems;
    const ValidityThresholds thresholds = validityThresholds(machine, &problems);
    QTextStream err(stderr);
    for (const QString& problem : std::as_const(problems))
        err << "velmora: " << problem << Qt::endl;
    return thresholds;
}

std::optional<QByteArray> pinnedKey(const MachineWideSettings& machine, QStringList* problems)
{
    if (!machine.readable()) {
        // A pin may be there: nothing is kept under another key for want of reading it.
        if (problems)
            *problems << QStringLiteral("настройки компьютера %1 не читаются: закреплён ли ключ "
                                        "журнала, неизвестно, и результаты не будут записаны в "
                                        "журнал, пока администратор не разрешит всем их читать")
                             .arg(machine.location());
        return QByteArray();
    }
    const QString text = machine.value(QLatin1String(pinnedKeyName)).toString().trimmed();
    // Blank text means no pin, so it is sorted out before decoding, where an empty result means a
    // pin that spells no key.
    if (text.isEmpty())
        return std::nullopt;
    const QByteArray key = KeyFingerprint::publicKeyOf(text);
    if (key.isEmpty() && problems)
        *problems << QStringLiteral("закреплённый ключ журнала %1=%2 в %3 не читается как ключ: "
                                    "результаты не будут записаны в журнал, пока администратор не "
                                    "закрепит ключ заново (velmora --pin-journal-key)")
                         .arg(QLatin1String(pinnedKeyName), text, machine.location());
    return key;
}

std::optional<QByteArray> pinnedKey()
{
    const MachineWideSettings machine;
    QStringList problems;
    std::optional<QByteArray> key = pinnedKey(machine, &problems);
    QTextStream err(stderr);
    for (const QString& problem : std::as_const(problems))
        err << "velmora: " << problem << Qt::endl;
    return key;
}

} // namespace MachineSettings
