#include "app/RunSetup.h"

#include "app/CommandLine.h"
#include "app/QtTextGaps.h"
#include "app/UserSettings.h"
#include "journal/JournalLocation.h"
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTextStream>
#include <QTranslator>

#include <cstdio>

void loadRussianTranslation(QTranslator& translator)
{
    if (translator.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&translator);
    // After qtbase_ru, so that it is asked first; it lives as long as the program.
    static QtTextGaps gaps;
    QCoreApplication::installTranslator(&gaps);
    // What Qt words from the locale rather than from a translation, in Russian too: the type
    // names of files in its file dialog ("Текстовый документ"), their sizes and dates. The
    // report's date line keeps the system's format: it asks for the system locale itself.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

std::optional<QString> chosenJournal(const CommandLine& command)
{
    if (command.noJournal)
        return std::nullopt;
    if (!command.journalFile.isEmpty())
        return command.journalFile;
    const QSettings settings(UserSettings::Organization.toString(),
                             UserSettings::Application.toString());
    if (!UserSettings::journalEnabled(settings))
        return std::nullopt;
    return JournalLocation::defaultPath();
}

QString groupForResult(const CommandLine& command)
{
    if (command.group)
        return *command.group;
    // A new QSettings reads the file again when another program has changed it.
    const QSettings settings(UserSettings::Organization.toString(),
                             UserSettings::Application.toString());
    if (const QString why = UserSettings::currentGroupProblem(settings); !why.isEmpty()) {
        // The result is kept all the same, in no group.
        QTextStream(stderr)
            << "velmora: "
            << QStringLiteral("группа из настроек (group=) не используется: %1").arg(why)
            << Qt::endl;
    }
    return UserSettings::currentGroup(settings);
}

std::optional<ServerAddress> chosenServer(const CommandLine& command, bool journalKept)
{
    if (!journalKept)
        return std::nullopt;
    const QSettings settings(UserSettings::Organization.toString(),
                             UserSettings::Application.toString());
    const QString text = command.serverAddress.isEmpty() ? UserSettings::serverAddress(settings)
                                                         : command.serverAddress;
    if (text.isEmpty())
        return std::nullopt;
    QString why;
    ServerAddress address = ServerAddress::parse(text, &why);
    if (!address.isValid()) {
        // The test goes on; the result stays in the journal on this computer.
        QTextStream(stderr) << "velmora: "
                            << QStringLiteral("сервер журнала из настроек не "
                                              "используется: %1.")
                                   .arg(why)
                            << Qt::endl;
        return std::nullopt;
    }
    return address;
}

QString journalWindowInstanceName()
{
    return SingleInstance::defaultName() + QStringLiteral("-journal");
}
