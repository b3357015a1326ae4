#include "app/UserSettings.h"

#include "journal/GroupName.h"

#include <QSettings>

bool UserSettings::journalEnabled(const QSettings& settings)
{
    // QVariant reads only empty text, "0" and "false" as false, so "journal=no" still means true.
    return settings.value(QStringLiteral("journal"), true).toBool();
}

QString UserSettings::serverAddress(const QSettings& settings)
{
    return settings.value(QStringLiteral("server")).toString().trimmed();
}

namespace {

// The name as the file has it, before its spaces are tidied.
QString writtenGroup(const QSettings& settings)
{
    // Written by hand, "group=7Б, осень" is read as a list of two: it is the one name still.
    const QVariant value = settings.value(QStringLiteral("group"));
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

} // namespace

QString UserSettings::currentGroup(const QSettings& settings)
{
    const QString written = writtenGroup(settings);
    return GroupName::problem(written).isEmpty() ? GroupName::normalized(written) : QString();
}

QString UserSettings::currentGroupProblem(const QSettings& settings)
{
    return GroupName::problem(writtenGroup(settings));
}

void UserSettings::setCurrentGroup(QSettings& settings, const QString& group)
{
    const QString name = GroupName::normalized(group);
    // Tested after normalizing, so a name reduced to nothing clears the key.
    if (name.isEmpty())
        settings.remove(QStringLiteral("group"));
    else
        settings.setValue(QStringLiteral("group"), name);
}

QString UserSettings::reportFolder(const QSettings& settings)
{
    return settings.value(QStringLiteral("reportFolder")).toString();
}

void UserSettings::setReportFolder(QSettings& settings, const QString& folder)
{
    settings.setValue(QStringLiteral("reportFolder"), folder);
}
