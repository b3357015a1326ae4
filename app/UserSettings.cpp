#include "app/UserSettings.h"

#include <QSettings>

bool UserSettings::journalEnabled(const QSettings& settings)
{
    return settings.value(QStringLiteral("journal"), true).toBool();
}

QString UserSettings::serverAddress(const QSettings& settings)
{
    return settings.value(QStringLiteral("server")).toString().trimmed();
}
