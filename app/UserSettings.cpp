#include "app/UserSettings.h"

#include "journal/GroupName.h"

#include <QSettings>

bool UserSettings::journalEnabled(const QSettings& settings)
{
    return settings.value(QStringLiteral("journal"), true).toBool();
}

QString UserSettings::serverAddress(const QSettings& settings)
{
    return settings.value(QStringLiteral("server")).toString().trimmed();
}

QString UserSettings::currentGroup(const QSettings& settings)
{
    return GroupName::normalized(settings.value(QStringLiteral("group")).toString());
}

void UserSettings::setCurrentGroup(QSettings& settings, const QString& group)
{
    const QString name = GroupName::normalized(group);
    if (name.isEmpty())
        settings.remove(QStringLiteral("group"));
    else
        settings.setValue(QStringLiteral("group"), name);
}
