/*
 * Checks how the program's arguments become a CommandLine, and which group a result is then kept
 * in. Most tests come in pairs: a _data function fills a table, and Qt Test runs the slot of the
 * same name once for each row, which parses the row's arguments and compares the fields. Accepted
 * lines are compared field by field, refused ones by Mode::Error and a piece of the Russian
 * message, so rewording a message can break a row. The last test goes past parsing: it rewrites a
 * settings file in a temporary directory and asks for the group again with the same parsed line.
 */
#include "app/CommandLine.h"
#include "app/RunSetup.h"
#include "vault/KeyFingerprint.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// Columns of a test table are kept as QVariant, which needs these types declared before
// addColumn() and QFETCH name them.
Q_DECLARE_METATYPE(CommandLine::Mode)
Q_DECLARE_METATYPE(GroupChoice)
Q_DECLARE_METATYPE(std::optional<QString>)

class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before the other slots. The version set here is the one accepted() expects
    // in the answer to --version.
    void initTestCase() { QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3")); }
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void server_data();
    void server();
    void group_data();
    void group();
    void groupInHelp();
    void pin_data();
    void pin();
    void groupOfEachResult();
};

// Each row gives its values in the order the columns are added below: arguments, mode, journal
// file, no journal, export path, from, to, plain. A new column needs a value in each row, at the
// same place.
void CommandLineTest::accepted_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLine::Mode>("mode");
    QTest::addColumn<QString>("journalFile");
    QTest::addColumn<bool>("noJournal");
    QTest::addColumn<QString>("exportPath");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<bool>("plain");

    using Mode = CommandLine::Mode;
    // A null QString stands for an option not given. QCOMPARE finds null and empty strings equal,
    // so these rows do not tell the two apart.
    const QString none;
    QTest::newRow("nothing: the test") << QStringList() << Mode::Test << none << false << none
                                       << QDate() << QDate() << false;
    QTest::newRow("no journal for this run")
        << QStringList{"--no-journal"} << Mode::Test << none << true << none << QDate() << QDate()
        << false;
    // The path holds a space and Cyrillic letters: as one argument it has to come back unchanged,
    // neither split nor re-encoded.
    QTest::newRow("another journal")
        << QStringList{"--journal-file", "/srv/школа 5/journal.sqlite"} << Mode::Test
        << "/srv/школа 5/journal.sqlite" << false << none << QDate() << QDate() << false;
    QTest::newRow("an export") << QStringList{"--export-csv", "класс.csv"} << Mode::ExportCsv
                               << none << false << "класс.csv" << QDate() << QDate() << false;
    // Covers both ways of giving a value, --export-csv=out.csv and --from 2026-12-01, and both
    // ways of writing a date: 2026-12-01 and 31.12.2026.
    QTest::newRow("a plain export of December, two ways of writing a date")
        << QStringList{"--export-csv=out.csv", "--plain", "--from", "2026-12-01", "--to",
                       "31.12.2026"}
        << Mode::ExportCsv << none << false << "out.csv" << QDate(2026, 12, 1)
        << QDate(2026, 12, 31) << true;
    // The day comes first in the dotted form and needs no leading zero: 5.3.2009 is 5 March, the
    // same day as 2009-03-05. Equal ends make a valid range of one day; only a later start is
    // refused (see "from after to").
    QTest::newRow("one day") << QStringList{"--export-csv", "d.csv", "--from", "5.3.2009", "--to",
                                            "2009-03-05"}
                             << Mode::ExportCsv << none << false << "d.csv" << QDate(2009, 3, 5)
                             << QDate(2009, 3, 5) << false;
    // A lone dash is taken as the export's value and kept as it is, not read as the start of
    // another option.
    QTest::newRow("an export of another journal")
        << QStringList{"--journal-file", "j.sqlite", "--export-csv", "-"} << Mode::ExportCsv
        << "j.sqlite" << false << "-" << QDate() << QDate() << false;
    QTest::newRow("the journal window") << QStringList{"--journal"} << Mode::JournalWindow << none
                                        << false << none << QDate() << QDate() << false;
    QTest::newRow("the journal window on another journal")
        << QStringList{"--journal", "--journal-file", "/srv/школа 5/journal.sqlite"}
        << Mode::JournalWindow << "/srv/школа 5/journal.sqlite" << false << none << QDate()
        << QDate() << false;
    QTest::newRow("help") << QStringList{"--help"} << Mode::Help << none << false << none
                          << QDate() << QDate() << false;
    QTest::newRow("help, short") << QStringList{"-h"} << Mode::Help << none << false << none
                                 << QDate() << QDate() << false;
    QTest::newRow("version") << QStringList{"--version"} << Mode::Version << none << false << none
                             << QDate() << QDate() << false;
    QTest::newRow("protecting the journal") << QStringList{"--protect-journal"}
                                            << Mode::ProtectJournal << none << false << none
                                            << QDate() << QDate() << false;
    // The password file has no column of its own; accepted() looks for it whenever the arguments
    // name one.
    QTest::newRow("protecting another journal, the password from a file")
        << QStringList{"--protect-journal", "--journal-file", "/srv/j.sqlite", "--password-file",
                       "pw.txt"}
        << Mode::ProtectJournal << "/srv/j.sqlite" << false << none << QDate() << QDate() << false;
    QTest::newRow("an export, the password from a file")
        << QStringList{"--export-csv", "x.csv", "--password-file", "pw.txt"} << Mode::ExportCsv
        << none << false << "x.csv" << QDate() << QDate() << false;
    QTest::newRow("the server's journal, the owner's password from a file")
        << QStringList{"--init-server", "host=db dbname=velmora", "--password-file", "pw.txt"}
        << Mode::InitServer << none << false << none << QDate() << QDate() << false;
}

// The rows hold only what a user types, so the program's name is put in front, where the parser
// expects it. QTEST compares a field with the column of the given name in the current row.
void CommandLineTest::accepted()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Mode, mode);
    const CommandLine line = CommandLine::parse(QStringList{"velmora"} + arguments);
    QCOMPARE(line.mode, mode);
    QTEST(line.journalFile, "journalFile");
    QTEST(line.noJournal, "noJournal");
    QTEST(line.exportPath, "exportPath");
    QTEST(line.exportFilter.from, "from");
    QTEST(line.exportFilter.to, "to");
    QTEST(line.plainCsv, "plain");
    // A fixed name instead of a column: a row that passes --password-file has to call the file
    // pw.txt, or this comparison fails.
    if (arguments.contains(QStringLiteral("--password-file")))
        QCOMPARE(line.passwordFile, QStringLiteral("pw.txt"));
    if (mode == CommandLine::Mode::Help) {
        QVERIFY(line.message.contains(QStringLiteral("--export-csv")));
        // The journal window's own options for the copy it starts anew are not for people.
        QVERIFY(!line.message.contains(QStringLiteral("--reopen")));
        QVERIFY(!line.message.contains(QStringLiteral("--locked-note")));
    }
    // The number comes from initTestCase(), not from the build, so a new release does not change
    // this test.
    if (mode == CommandLine::Mode::Version)
        QCOMPARE(line.message, QStringLiteral("velmora 1.2.3"));
}

// The pin's two commands: the key is their one argument, checked as it is read, and they run
// alone. A refusal names what is wrong; nothing else is ever taken for the key.
void CommandLineTest::pin_data()
{
    // The key column holds raw bytes, while the arguments carry the key as text. An empty key in a
    // PinJournalKey row means that none was typed and it has to be taken from a journal or a
    // server.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLine::Mode>("mode");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("journalFile");
    QTest::addColumn<QString>("refusal"); // a part of the message, for Mode::Error

    using Mode = CommandLine::Mode;
    const QByteArray key(32, '\x5a');
    // The text is made by KeyFingerprint itself, so the accepted rows check a round trip: 32 bytes
    // to text, through the parser, and back to the same 32 bytes.
    const QString text = KeyFingerprint::textOf(key);
    QTest::newRow("the key given") << QStringList{"--pin-journal-key", text} << Mode::PinJournalKey
                                   << key << QString() << QString();
    // The key is a positional argument, not the option's value, so its place relative to
    // --pin-journal-key makes no difference.
    QTest::newRow("the key before the option")
        << QStringList{text, "--pin-journal-key"} << Mode::PinJournalKey << key << QString()
        << QString();
    QTest::newRow("this computer's journal's")
        << QStringList{"--pin-journal-key"} << Mode::PinJournalKey << QByteArray() << QString()
        << QString();
    QTest::newRow("another journal's")
        << QStringList{"--pin-journal-key", "--journal-file", "/srv/j.sqlite"}
        << Mode::PinJournalKey << QByteArray() << "/srv/j.sqlite" << QString();
    // Only the mode, the empty key and the empty journal file are compared here; pin() does not
    // look at the server's address.
    QTest::newRow("the server's") << QStringList{"--pin-journal-key", "--journal-server",
                                                 "host=db dbname=velmora"}
                                  << Mode::PinJournalKey << QByteArray() << QString() << QString();
    QTest::newRow("unpinning") << QStringList{"--unpin-journal-key"} << Mode::UnpinJournalKey
                               << QByteArray() << QString() << QString();

    // One argument with a space in it. The message has to quote it whole, so that the user sees
    // what was taken for a key.
    QTest::newRow("not a key") << QStringList{"--pin-journal-key", "1234 5678"} << Mode::Error
                               << QByteArray() << QString() << "«1234 5678» — не открытый ключ";
    // One character short of a valid text: a damaged key is refused rather than completed or
    // pinned as a shorter one.
    QTest::newRow("a key cut short")
        << QStringList{"--pin-journal-key", text.chopped(1)} << Mode::Error << QByteArray()
        << QString() << "не открытый ключ";
    // At most one key is taken. The second is refused as an extra argument even though it equals
    // the first.
    QTest::newRow("two keys") << QStringList{"--pin-journal-key", text, text} << Mode::Error
                              << QByteArray() << QString() << "Лишний аргумент";
    // A well-formed key does not imply pinning: without the option it is as stray as any other
    // argument.
    QTest::newRow("a key without the option")
        << QStringList{text} << Mode::Error << QByteArray() << QString() << "Лишний аргумент";
    QTest::newRow("a key for unpinning") << QStringList{"--unpin-journal-key", text} << Mode::Error
                                         << QByteArray() << QString() << "Лишний аргумент";
    // A typed key and a journal to read it from are two sources for one value. Either alone is
    // accepted above; together they are refused, so neither silently wins.
    QTest::newRow("a key and a journal to take it from")
        << QStringList{"--pin-journal-key", text, "--journal-file", "j.sqlite"} << Mode::Error
        << QByteArray() << QString() << "--journal-file исключают";
    QTest::newRow("pinning and unpinning")
        << QStringList{"--pin-journal-key", "--unpin-journal-key"} << Mode::Error << QByteArray()
        << QString() << "--pin-journal-key и --unpin-journal-key";
    QTest::newRow("pinning and protecting")
        << QStringList{"--pin-journal-key", "--protect-journal"} << Mode::Error << QByteArray()
        << QString() << "исключают друг друга";
    QTest::newRow("pinning with the journal window")
        << QStringList{"--journal", "--unpin-journal-key"} << Mode::Error << QByteArray()
        << QString() << "исключают друг друга";
    // The address is checked while the line is parsed, before any connection, and the message
    // starts its reason with the option's name and a colon.
    QTest::newRow("a server that cannot be read")
        << QStringList{"--pin-journal-key", "--journal-server", "password=x host=db"} << Mode::Error
        << QByteArray() << QString() << "--journal-server:";
}

void CommandLineTest::pin()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Mode, mode);
    QFETCH(QString, refusal);
    const CommandLine line = CommandLine::parse(QStringList{"velmora"} + arguments);
    // QVERIFY2 rather than QCOMPARE: when a row expected to pass is refused, the failure prints
    // the parser's own reason.
    QVERIFY2(line.mode == mode, qPrintable(line.message));
    if (mode == CommandLine::Mode::Error) {
        // An empty refusal would match any message, so a Mode::Error row has to fill that column
        // in.
        QVERIFY2(line.message.contains(refusal), qPrintable(line.message));
        // The key and journal file of a refused line are not compared; those rows leave both
        // columns empty.
        return;
    }
    QTEST(line.pinKey, "key");
    QTEST(line.journalFile, "journalFile");
}

void CommandLineTest::refused_data()
{
    // The says column is a fragment the message must contain: mostly the option or value at fault,
    // and a longer phrase where the reason itself matters.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("says");
    QTest::newRow("unknown option") << QStringList{"--bogus"} << "bogus";
    QTest::newRow("a stray argument") << QStringList{"Жуков"} << "Жуков";
    QTest::newRow("export without a file") << QStringList{"--export-csv"} << "export-csv";
    // An empty value after the equals sign is a different case from a missing one in the row
    // above: the option is complete, but names no file.
    QTest::newRow("export to an empty name") << QStringList{"--export-csv="} << "--export-csv";
    // Well formed but not in the calendar: a date has to exist, and is not moved on to 2 March.
    QTest::newRow("an impossible date")
        << QStringList{"--export-csv", "x.csv", "--from", "2026-02-30"} << "2026-02-30";
    QTest::newRow("a date in words")
        << QStringList{"--export-csv", "x.csv", "--to", "вчера"} << "вчера";
    QTest::newRow("from after to") << QStringList{"--export-csv", "x.csv", "--from", "2026-12-02",
                                                  "--to", "2026-12-01"}
                                   << "позже";
    // A date or --plain shapes an export, so without --export-csv it is refused instead of being
    // ignored.
    QTest::newRow("a date without an export") << QStringList{"--from", "2026-12-01"} << "--from";
    QTest::newRow("plain without an export") << QStringList{"--plain"} << "--plain";
    QTest::newRow("export with no journal")
        << QStringList{"--export-csv", "x.csv", "--no-journal"} << "--no-journal";
    QTest::newRow("a journal and no journal")
        << QStringList{"--journal-file", "j.sqlite", "--no-journal"} << "--no-journal";
    QTest::newRow("a journal without a name") << QStringList{"--journal-file="} << "--journal-file";
    QTest::newRow("the journal window and an export")
        << QStringList{"--journal", "--export-csv", "x.csv"} << "--export-csv";
    QTest::newRow("the journal window and no journal")
        << QStringList{"--no-journal", "--journal"} << "--no-journal";
    QTest::newRow("the journal window and an export's option")
        << QStringList{"--journal", "--plain"} << "--plain";
    // A password in the address is refused, and the message points to .pgpass, the file where
    // PostgreSQL's client library looks passwords up.
    QTest::newRow("a server with a password")
        << QStringList{"--journal-server", "host=srv password=x"} << ".pgpass";
    // The quote is never closed, so the connection string cannot be split into its keys and
    // values.
    QTest::newRow("a server that cannot be read")
        << QStringList{"--journal-server", "host='srv"} << "--journal-server";
    QTest::newRow("a server and no journal")
        << QStringList{"--journal-server", "lab", "--no-journal"} << "--no-journal";
    QTest::newRow("set up a server and export")
        << QStringList{"--init-server", "lab", "--export-csv", "x.csv"} << "--export-csv";
    QTest::newRow("set up a server without an address") << QStringList{"--init-server"}
                                                        << "init-server";
    // A password file goes with an export, --protect-journal or --init-server, as accepted_data()
    // shows; with the plain test it is refused.
    QTest::newRow("a password file for the test")
        << QStringList{"--password-file", "pw.txt"} << "--password-file";
    // --reopen and --locked-note belong to the journal window, so they are refused in the other
    // modes, though the help does not list them.
    QTest::newRow("the journal to reopen, for the test")
        << QStringList{"--reopen", "/j.sqlite"} << "--reopen";
    QTest::newRow("a lock note, for an export")
        << QStringList{"--export-csv", "x.csv", "--locked-note", "x"} << "--locked-note";
    QTest::newRow("a password file for the journal window")
        << QStringList{"--journal", "--password-file", "pw.txt"} << "--password-file";
    QTest::newRow("a password file without a name")
        << QStringList{"--protect-journal", "--password-file="} << "--password-file";
    // From here on come options given twice. They are refused outright, so the last value never
    // quietly replaces the first.
    QTest::newRow("two password files")
        << QStringList{"--protect-journal", "--password-file", "a", "--password-file", "b"}
        << "--password-file указан несколько раз";
    QTest::newRow("protecting and exporting")
        << QStringList{"--protect-journal", "--export-csv", "x.csv"} << "--export-csv";
    QTest::newRow("protecting no journal") << QStringList{"--protect-journal", "--no-journal"}
                                           << "--no-journal";
    QTest::newRow("protecting with the journal window")
        << QStringList{"--protect-journal", "--journal"} << "--journal";
    QTest::newRow("two starting dates")
        << QStringList{"--export-csv", "x.csv", "--from", "2026-12-01", "--from", "2026-12-05"}
        << "--from указан несколько раз";
    // Even the same date twice is refused, and mixing --to=DATE with --to DATE does not hide it:
    // occurrences are counted, not differing values.
    QTest::newRow("two ending dates, the same twice")
        << QStringList{"--export-csv", "x.csv", "--to=2026-12-01", "--to", "2026-12-01"}
        << "--to указан несколько раз";
    QTest::newRow("two exports") << QStringList{"--export-csv", "a.csv", "--export-csv", "b.csv"}
                                 << "--export-csv указан несколько раз";
    // --journal stands between the two --journal-file options: the repeat is found when they are
    // apart, and the similar name is not counted with them.
    QTest::newRow("two journals") << QStringList{"--journal-file", "a.sqlite", "--journal",
                                                 "--journal-file", "b.sqlite"}
                                  << "--journal-file указан несколько раз";
    QTest::newRow("two servers for this run")
        << QStringList{"--journal-server", "lab", "--journal-server", "lab2"}
        << "--journal-server указан несколько раз";
    // One letter over the limit: 61 against 60. The letter is Cyrillic and takes two bytes in
    // UTF-8, so the limit is seen to count characters.
    QTest::newRow("a group too long")
        << QStringList{"--group", QString(61, u'Я')} << "--group: Название группы длиннее 60";
    // U+200B is a zero-width space. Kept in a name, it would make two groups that look the same on
    // screen but compare as different.
    QTest::newRow("a group with an invisible sign")
        << QStringList{"--export-csv", "x.csv", "--group", "7\u200bБ"} << "непечатаемый";
    // Extra spaces in a name are tidied up (group_data), but a tab is refused, not turned into a
    // space.
    QTest::newRow("a group with a tab")
        << QStringList{"--group", "7\tБ"} << "--group: В названии группы есть непечатаемый знак.";
    QTest::newRow("two groups") << QStringList{"--group", "7Б", "--group=8А"}
                                << "--group указан несколько раз";
    QTest::newRow("a group and no journal")
        << QStringList{"--no-journal", "--group", "7Б"} << "--group и --no-journal";
    // The message has to speak of the current group, not merely say that the options exclude each
    // other.
    QTest::newRow("a group for the journal window")
        << QStringList{"--journal", "--group", "7Б"} << "Текущая группа";
    QTest::newRow("set up a server and a group")
        << QStringList{"--init-server", "lab", "--group", "7Б"} << "--group";
    QTest::newRow("two servers to set up")
        << QStringList{"--init-server", "a", "--init-server", "b"}
        << "--init-server указан несколько раз";
}

void CommandLineTest::refused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, says);
    const CommandLine line = CommandLine::parse(QStringList{"velmora"} + arguments);
    QCOMPARE(line.mode, CommandLine::Mode::Error);
    // The fragment guards against a line refused for the wrong reason; on a mismatch the whole
    // message is printed.
    QVERIFY2(line.message.contains(says), qPrintable(line.message));
}

void CommandLineTest::server_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLine::Mode>("mode");
    QTest::addColumn<QString>("address");
    using Mode = CommandLine::Mode;
    QTest::newRow("a service for this run")
        << QStringList{"--journal-server", "lab"} << Mode::Test << "lab";
    QTest::newRow("a connection string for this run")
        << QStringList{"--journal-server", "host=srv dbname=velmora user=lab sslmode=verify-full"}
        << Mode::Test << "host=srv dbname=velmora user=lab sslmode=verify-full";
    QTest::newRow("set up a server") << QStringList{"--init-server", "postgresql://admin@srv/velmora"}
                                     << Mode::InitServer << "postgresql://admin@srv/velmora";
}

void CommandLineTest::server()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Mode, mode);
    const CommandLine line = CommandLine::parse(QStringList{"velmora"} + arguments);
    QCOMPARE(line.mode, mode);
    // Both --journal-server and --init-server put the address in this one field; the mode tells
    // what it is for.
    QTEST(line.serverAddress, "address");
}

// --group means two things. For a test it sets the group of the run's results (runGroup); for an
// export it filters what is written (choice and exported). Each row checks both sides, so a value
// that lands in the wrong one is caught.
void CommandLineTest::group_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLine::Mode>("mode");
    QTest::addColumn<std::optional<QString>>("runGroup");
    QTest::addColumn<GroupChoice>("choice");
    QTest::addColumn<QString>("exported");
    using Mode = CommandLine::Mode;
    // An optional without a value means that --group was not given. One holding an empty text
    // means "in no group", and the comparison of optionals keeps the two apart.
    const std::optional<QString> settings; // the settings' current group
    QTest::newRow("a test: the settings say")
        << QStringList() << Mode::Test << settings << GroupChoice::Any << QString();
    // Spaces at the ends go and a run inside becomes one: "  7Б,   осень 2026 " is kept as "7Б,
    // осень 2026".
    QTest::newRow("a test in a group, spaces as kept")
        << QStringList{"--group", "  7Б,   осень 2026 "} << Mode::Test
        << std::optional<QString>(QStringLiteral("7Б, осень 2026")) << GroupChoice::Any
        << QString();
    // The empty name is given on purpose and overrides the settings, so the optional has to hold a
    // value.
    QTest::newRow("a test in no group, whatever the settings")
        << QStringList{"--group", ""} << Mode::Test << std::optional<QString>(QString())
        << GroupChoice::Any << QString();
    QTest::newRow("a test in a group, another journal")
        << QStringList{"--journal-file", "j.sqlite", "--group=8А"} << Mode::Test
        << std::optional<QString>(QStringLiteral("8А")) << GroupChoice::Any << QString();
    // The filter's name is tidied like a test's, " 7Б " to "7Б", so that it can match the group as
    // it was kept. The run's own group stays unset.
    QTest::newRow("an export of one group")
        << QStringList{"--export-csv", "7b.csv", "--group", " 7Б "} << Mode::ExportCsv << settings
        << GroupChoice::One << "7Б";
    // An empty --group picks the results without a group, GroupChoice::None. Leaving the option
    // out picks everything, GroupChoice::Any, as the next row shows.
    QTest::newRow("an export of the results in no group")
        << QStringList{"--group=", "--export-csv", "none.csv", "--plain"} << Mode::ExportCsv
        << settings << GroupChoice::None << QString();
    QTest::newRow("an export of every group")
        << QStringList{"--export-csv", "all.csv"} << Mode::ExportCsv << settings << GroupChoice::Any
        << QString();
}

void CommandLineTest::group()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Mode, mode);
    const CommandLine line = CommandLine::parse(QStringList{"velmora"} + arguments);
    QVERIFY2(line.mode == mode, qPrintable(line.message));
    QTEST(line.group, "runGroup");
    QTEST(line.exportFilter.groupChoice, "choice");
    QTEST(line.exportFilter.group, "exported");
}

void CommandLineTest::groupInHelp()
{
    const CommandLine line = CommandLine::parse({"velmora", "--help"});
    QVERIFY(line.message.contains(QStringLiteral("--group <ТЕКСТ>")));
    // The help has to explain the empty value, since its meaning for an export cannot be guessed
    // from the option's name.
    QVERIFY(line.message.contains(QStringLiteral("--group \"\" — только результаты без группы")));
}

// One parsed line is asked for its group again and again while the settings change beneath it,
// which shows that the group is looked up for each result and not fixed at the start.
void CommandLineTest::groupOfEachResult()
{
    QTemporaryDir config;
    QVERIFY(config.isValid());
    // Moves the user's settings into the temporary directory, so the test neither reads nor
    // changes real ones. It has to come before the first groupForResult(), as setPath() does not
    // affect QSettings objects that already exist.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    const QString file = QDir(config.path()).filePath(QStringLiteral("Velmora/Velmora.conf"));
    // QFile creates a file but not its directories, so the one for Velmora.conf is made first.
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    // The journal window, another program, changes the file between two results.
    const auto settingsSay = [&file](const QByteArray& lines) {
        // Truncating drops the lines of the call before, so the file holds just what this call
        // writes. The file is closed as the lambda ends, before the next groupForResult() reads
        // it.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write("[General]\n" + lines);
    };
    const CommandLine fromSettings = CommandLine::parse({"velmora"});
    // There is no settings file yet: no group is the answer, not an error.
    QCOMPARE(groupForResult(fromSettings), QString());
    // The bytes D0 91 are the letter Б in UTF-8, written raw as a person's text editor would leave
    // them.
    settingsSay("group=7\xD0\x91\n");
    QCOMPARE(groupForResult(fromSettings), QStringLiteral("7Б"));
    // The comma has no quotes around it, and QSettings reads such a value as a list of two texts.
    // The group still has to come back whole, as "10А, весна".
    settingsSay("group=10\xD0\x90, \xD0\xB2\xD0\xB5\xD1\x81\xD0\xBD\xD0\xB0\n");
    QCOMPARE(groupForResult(fromSettings), QStringLiteral("10А, весна"));
    // --group holds for the whole run, whatever the settings say.
    QCOMPARE(groupForResult(CommandLine::parse({"velmora", "--group", "8А"})),
             QStringLiteral("8А"));
    // The file still says "10А, весна" here, so an empty result shows that the empty --group wins
    // over it.
    QCOMPARE(groupForResult(CommandLine::parse({"velmora", "--group", ""})), QString());
    // A name no group may have, written by hand, is none: the result is kept in no group.
    settingsSay("group=7\\t\xD0\x91\n");
    // The file holds a backslash and a t, which the INI format reads back as a tab. The same name
    // after --group stops the program at the start; here the result is still kept.
    QCOMPARE(groupForResult(fromSettings), QString());
    // The file is there but has no group line, as the rewrite removed it: the answer is the same
    // as with no file.
    settingsSay("journal=true\n");
    QCOMPARE(groupForResult(fromSettings), QString());
}

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
