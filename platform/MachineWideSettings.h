#pragma once

#include <QString>
#include <QVariant>

#include <memory>

class QSettings;

// The settings an administrator gives the whole computer, and nobody else can change: the
// file /etc/xdg/Velmora/Velmora.conf on Linux, the registry key
// HKEY_LOCAL_MACHINE\Software\Velmora\Velmora on Windows.
//
// Always that file or that key. Qt's own system scope on Linux looks along XDG_CONFIG_DIRS, which
// anyone at the shared account can set in its environment, and would then read a file a pupil
// wrote as the computer's settings. Nothing the account can change (its environment, the command
// line, its own settings) moves where these are read from.
class MachineWideSettings {
public:
    // The computer's own settings.
    MachineWideSettings();
    ~MachineWideSettings();
    MachineWideSettings(const MachineWideSettings&) = delete;
    MachineWideSettings& operator=(const MachineWideSettings&) = delete;

    // Where they are read from, as a person would name it.
    QString location() const;
    QVariant value(const QString& key) const;
    // False where the settings are there but this account may not read them: nothing can be said
    // of what they hold.
    bool readable() const;
    bool contains(const QString& key) const;

    // Writes or removes `key` and makes sure it is on disk, or in the registry; false where the
    // settings could not be written (an account that is not the administrator's), `why` saying so.
    bool setValue(const QString& key, const QVariant& value, QString* why);
    bool remove(const QString& key, QString* why);

    // Whether this process runs as the computer's administrator: root on Linux, an elevated
    // process on Windows. Only then may it change these settings.
    static bool administrator();

    // For tests alone: the settings read and written from the INI file at `iniPath`. Used by
    // nothing the program itself compiles.
    static std::unique_ptr<MachineWideSettings> forTestsAt(const QString& iniPath);

private:
    explicit MachineWideSettings(const QString& iniPath);
    bool sync(QString* why);

    std::unique_ptr<QSettings> m_settings;
};
