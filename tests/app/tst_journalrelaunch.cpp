// The arguments the journal window's process starts anew with once locked: the program's own,
// the journal it showed where they name another, and the note its lock pane showed; nothing an
// earlier start anew added is carried twice.
#include "app/CommandLine.h"
#include "app/JournalRelaunch.h"

#include <QDir>
#include <QTest>

// Each row goes through JournalRelaunch::argumentsFor, and the list it makes is then parsed again,
// so the writing and the reading of these options are held to agree.
class JournalRelaunchTest : public QObject {
    Q_OBJECT
private slots:
    void arguments_data();
    void arguments();
};

void JournalRelaunchTest::arguments_data()
{
    const QString start = QDir::cleanPath(QDir::tempPath() + QStringLiteral("/j.sqlite"));
    // The space and the Cyrillic letters check that a path stays one argument and is not split or
    // changed on the way.
    const QString other =
        QDir::cleanPath(QDir::tempPath() + QStringLiteral("/другой журнал.sqlite"));
    const QString note =
        QStringLiteral("Журнал закрыт на пароль сам: на этом компьютере начался тест.");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("the same journal, locked on request")
        << QStringList{"velmora", "--journal", "--journal-file", start} << start << QString()
        << QStringList{"--journal", "--journal-file", start};
    QTest::newRow("the same journal, with a note")
        << QStringList{"velmora", "--journal", "--journal-file", start} << start << note
        << QStringList{"--journal", "--journal-file", start, "--locked-note", note};
    // The first journal stays under --journal-file and the one shown goes into --reopen, so the
    // two remain apart over any number of starts.
    QTest::newRow("another journal opened in the window")
        << QStringList{"velmora", "--journal", "--journal-file", start} << other << QString()
        << QStringList{"--journal", "--journal-file", start, "--reopen", other};
    // The journal shown is the first one again and there is no note, so both options of the
    // earlier start must go, along with their values.
    QTest::newRow("started anew before, back on the first journal")
        << QStringList{"velmora",  "--journal", "--journal-file", start,
                       "--reopen", other,       "--locked-note",  note}
        << start << QString() << QStringList{"--journal", "--journal-file", start};
    // Here option and value are a single argument, so dropping one must not take the argument
    // after it as well. The new list has them as two arguments each.
    QTest::newRow("started anew before, the options with =")
        << QStringList{"velmora", "--journal",         "--journal-file",
                       start,     "--reopen=" + other, "--locked-note=" + note}
        << other << note << QStringList{"--journal", "--journal-file", start, "--reopen",
                                        other,       "--locked-note",  note};
}

void JournalRelaunchTest::arguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, shown);
    QFETCH(QString, note);
    QFETCH(QStringList, expected);
    // Each row must give --journal-file and its path as separate arguments: were the option not
    // found, indexOf would give -1 and this would pick the program's name.
    const QString start = arguments.at(arguments.indexOf(QStringLiteral("--journal-file")) + 1);
    const QStringList made = JournalRelaunch::argumentsFor(arguments, shown, start, note);
    QCOMPARE(made, expected);
    // And the new copy reads them back as the journal window with what it is to show.
    const CommandLine line = CommandLine::parse(QStringList{QStringLiteral("velmora")} + made);
    QCOMPARE(line.mode, CommandLine::Mode::JournalWindow);
    QCOMPARE(line.lockedNote, note);
    // Nothing is to be reopened when the window showed the journal it was started with.
    QCOMPARE(line.reopenJournal, shown == start ? QString() : shown);
}

QTEST_GUILESS_MAIN(JournalRelaunchTest)
#include "tst_journalrelaunch.moc"
