#include "app/MachineSettings.h"

#include "app/UserSettings.h"

#include <QDir>
#include <QSettings>
#include <QTextStream>

namespace MachineSettings {

ValidityThresholds validityThresholds(const QSettings& machine, QStringList* problems)
{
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
        const QString text = machine.value(name).toString().trimmed();
        bool number = false;
        const qint32 value = text.toInt(&number);
        if (number && value >= key.lowest && value <= key.highest) {
            *key.value = value;
            continue;
        }
        if (problems)
            *problems << QStringLiteral("порог [validity] %1=%2 в %3 не принят: нужно целое число "
                                        "от %4 до %5; действует %6")
                             .arg(QLatin1String(key.name), text,
                                  QDir::toNativeSeparators(machine.fileName()))
                             .arg(key.lowest)
                             .arg(key.highest)
                             .arg(*key.value);
    }
    return thresholds;
}

ValidityThresholds validityThresholds()
{
    const QSettings machine(QSettings::SystemScope, UserSettings::Organization.toString(),
                            UserSettings::Application.toString());
    QStringList problems;
    const ValidityThresholds thresholds = validityThresholds(machine, &problems);
    QTextStream err(stderr);
    for (const QString& problem : std::as_const(problems))
        err << "velmora: " << problem << Qt::endl;
    return thresholds;
}

} // namespace MachineSettings
