/*
 * Keeps settings for the whole computer in one QSettings store: a registry key on Windows, an ini
 * file elsewhere. Reads go straight to that object. setValue() and remove() change it and then
 * call sync(), which writes the change out and turns the outcome into a bool and a Russian reason.
 * administrator() looks only at the process's rights and does not touch the store.
 */
#include "platform/MachineWideSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_WIN
// The key Qt's system scope reads for the organization "Velmora" and the program "Velmora".
const QString registryKey = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Velmora\\Velmora");
#else
// Where Qt's system scope looks by default for the same organization and program.
const QString systemFile = QStringLiteral("/etc/xdg/Velmora/Velmora.conf");
#endif

} // namespace

MachineWideSettings::MachineWideSettings()
#ifdef Q_OS_WIN
    : m_settings(std::make_unique<QSettings>(registryKey, QSettings::NativeFormat))
#else
    : m_settings(std::make_unique<QSettings>(systemFile, QSettings::IniFormat))
#endif
{
}

MachineWideSettings::MachineWideSettings(const QString& iniPath)
    : m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
}

// Defined here, where QSettings is a complete type, as the unique_ptr needs in order to delete it.
MachineWideSettings::~MachineWideSettings() = default;

std::unique_ptr<MachineWideSettings> MachineWideSettings::forTestsAt(const QString& iniPath)
{
    return std::unique_ptr<MachineWideSettings>(new MachineWideSettings(iniPath));
}

QString MachineWideSettings::location() const
{
    return QDir::toNativeSeparators(m_settings->fileName());
}

QVariant MachineWideSettings::value(const QString& key) const
{
    return m_settings->value(key);
}

bool MachineWideSettings::readable() const
{
    // Only refused access counts; a file that is there but malformed has another status.
    return m_settings->status() != QSettings::AccessError;
}

bool MachineWideSettings::contains(const QString& key) const
{
    return m_settings->contains(key);
}

bool MachineWideSettings::setValue(const QString& key, const QVariant& value, QString* why)
{
    m_settings->setValue(key, value);
    // Synced at once, so that a failed write is reported to this caller; QSettings would otherwise
    // write later, with nobody to tell.
    return sync(why);
}

bool MachineWideSettings::remove(const QString& key, QString* why)
{
    m_settings->remove(key);
    return sync(why);
}

bool MachineWideSettings::sync(QString* why)
{
    m_settings->sync();
#ifndef Q_OS_WIN
    // Read by every account of the computer, whatever the administrator's umask made of it.
    if (m_settings->status() == QSettings::NoError) {
        const QFileInfo file(m_settings->fileName());
        constexpr QFile::Permissions everyoneReads =
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        // The folder also needs the execute bits, without which other accounts could not reach the
        // file in it. The file may not exist, and then only the folder is set. A failure here
        // returns false although the settings themselves are already written.
        if (!QFile::setPermissions(file.absolutePath(), everyoneReads | QFile::ExeOwner |
                                                            QFile::ExeGroup | QFile::ExeOther) ||
            (file.exists() && !QFile::setPermissions(file.absoluteFilePath(), everyoneReads))) {
            if (why)
                *why = QStringLiteral("%1 не сделать читаемым для всех").arg(location());
            return false;
        }
    }
#endif
    if (m_settings->status() == QSettings::NoError)
        return true;
    // `why` may be null. QSettings has only one other error status, a malformed file, hence the
    // second wording.
    if (why)
        *why = m_settings->status() == QSettings::AccessError
                   ? QStringLiteral("нет права записи в %1").arg(location())
                   : QStringLiteral("%1 не прочитать: файл повреждён").arg(location());
    return false;
}

bool MachineWideSettings::administrator()
{
#ifdef Q_OS_WIN
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    // Asks about this process, not the account: an administrator's program started without
    // elevation gets false.
    const bool elevated =
        GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
        elevation.TokenIsElevated != 0;
    CloseHandle(token);
    return elevated;
#else
    // The effective user decides, so a start through sudo counts.
    return geteuid() == 0;
#endif
}
