#include "app/JournalRelaunch.h"

#include "platform/SingleInstance.h"
#include "ui/journal/JournalWindow.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace JournalRelaunch {

QStringList argumentsFor(const QStringList& arguments, const QString& shownJournal,
                         const QString& startJournal, const QString& note)
{
    QStringList kept;
    // The first argument is the program; each added option takes the argument after it.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QStringLiteral("--reopen") || argument == QStringLiteral("--locked-note")) {
            ++i;
            continue;
        }
        if (argument.startsWith(QStringLiteral("--reopen=")) ||
            argument.startsWith(QStringLiteral("--locked-note=")))
            continue;
        kept << argument;
    }
    if (QFileInfo(shownJournal).absoluteFilePath() != QFileInfo(startJournal).absoluteFilePath())
        kept << QStringLiteral("--reopen") << QFileInfo(shownJournal).absoluteFilePath();
    if (!note.isEmpty())
        kept << QStringLiteral("--locked-note") << note;
    return kept;
}

bool start(JournalWindow& window, SingleInstance& instance, const QString& startJournal,
           const QString& note)
{
    window.savePlace();
    const QStringList arguments =
        argumentsFor(QCoreApplication::arguments(), window.journalPath(), startJournal, note);
    // The new copy must find the lock free, or it would only ask this one to come forward.
    instance.release();
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments)) {
        instance.claim();
        instance.listen();
        return false;
    }
    window.hide();
    return true;
}

} // namespace JournalRelaunch
