#pragma once

#include <QString>
#include <QStringList>

class JournalWindow;
class SingleInstance;

// Once a journal open with its password is locked, the journal window's process ends and starts
// anew, locked: what was opened (names, scores, answers, the keys, the password typed) leaves no
// trace in a process's memory that outlives the lock, however many copies Qt made of it. The
// new copy shows the same journal, in the same place, with the same note on its lock pane.
namespace JournalRelaunch {

// The arguments the new copy starts with: the program's own, less what an earlier relaunch
// added, then the journal shown where it is not the one they name, and the note.
QStringList argumentsFor(const QStringList& arguments, const QString& shownJournal,
                         const QString& startJournal, const QString& note);

// Hands the single instance over and starts the new copy; true when it started, and this process
// is then to end. False, with the instance taken back, where it could not start: the window then
// goes on locked in this process.
bool start(JournalWindow& window, SingleInstance& instance, const QString& startJournal,
           const QString& note);

} // namespace JournalRelaunch
