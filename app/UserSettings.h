#pragma once

#include <QString>

class QSettings;

// The user's settings file, in the standard place (~/.config/Velmora/Velmora.conf on Linux).
namespace UserSettings {

inline constexpr QStringView Organization = u"Velmora";
inline constexpr QStringView Application = u"Velmora";

// "journal=false" stops the journal for good; it is kept unless the user says so.
bool journalEnabled(const QSettings& settings);

// "server=..." names the journal server: libpq's connection string or a service name. Empty
// when there is none. Never a password: libpq's ~/.pgpass holds that.
QString serverAddress(const QSettings& settings);

// "group=..." is the group every result kept from now on receives, on this computer, until it is
// cleared; empty for none. Read anew for each result: the journal window may change it meanwhile.
// A name that cannot be a group's (written by hand with a tab in it, say) is none.
QString currentGroup(const QSettings& settings);
// Why "group=..." is not taken, as GroupName::problem() says it; empty when it is.
QString currentGroupProblem(const QSettings& settings);
void setCurrentGroup(QSettings& settings, const QString& group);

// "reportFolder=..." is the folder the last report was saved into from the results window, where
// the next run's save dialog opens. Only the folder: a file's name is a testee's. Whether it is
// still a folder is for whoever opens it to see.
QString reportFolder(const QSettings& settings);
void setReportFolder(QSettings& settings, const QString& folder);

} // namespace UserSettings
