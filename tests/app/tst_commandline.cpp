#include "app/CommandLine.h"

#include <QCoreApplication>
#include <QTest>

Q_DECLARE_METATYPE(CommandLine::Mode)

class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3")); }
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void server_data();
    void server();
};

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
    const QString none;
    QTest::newRow("nothing: the test") << QStringList() << Mode::Test << none << false << none
                                       << QDate() << QDate() << false;
    QTest::newRow("no journal for this run")
        << QStringList{"--no-journal"} << Mode::Test << none << true << none << QDate() << QDate()
        << false;
    QTest::newRow("another journal")
        << QStringList{"--journal-file", "/srv/школа 5/journal.sqlite"} << Mode::Test
        << "/srv/школа 5/journal.sqlite" << false << none << QDate() << QDate() << false;
    QTest::newRow("an export") << QStringList{"--export-csv", "класс.csv"} << Mode::ExportCsv
                               << none << false << "класс.csv" << QDate() << QDate() << false;
    QTest::newRow("a plain export of December, two ways of writing a date")
        << QStringList{"--export-csv=out.csv", "--plain", "--from", "2026-12-01", "--to",
                       "31.12.2026"}
        << Mode::ExportCsv << none << false << "out.csv" << QDate(2026, 12, 1)
        << QDate(2026, 12, 31) << true;
    QTest::newRow("one day") << QStringList{"--export-csv", "d.csv", "--from", "5.3.2009", "--to",
                                            "2009-03-05"}
                             << Mode::ExportCsv << none << false << "d.csv" << QDate(2009, 3, 5)
                             << QDate(2009, 3, 5) << false;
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
}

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
    if (mode == CommandLine::Mode::Help)
        QVERIFY(line.message.contains(QStringLiteral("--export-csv")));
    if (mode == CommandLine::Mode::Version)
        QCOMPARE(line.message, QStringLiteral("velmora 1.2.3"));
}

void CommandLineTest::refused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("says");
    QTest::newRow("unknown option") << QStringList{"--bogus"} << "bogus";
    QTest::newRow("a stray argument") << QStringList{"Жуков"} << "Жуков";
    QTest::newRow("export without a file") << QStringList{"--export-csv"} << "export-csv";
    QTest::newRow("export to an empty name") << QStringList{"--export-csv="} << "--export-csv";
    QTest::newRow("an impossible date")
        << QStringList{"--export-csv", "x.csv", "--from", "2026-02-30"} << "2026-02-30";
    QTest::newRow("a date in words")
        << QStringList{"--export-csv", "x.csv", "--to", "вчера"} << "вчера";
    QTest::newRow("from after to") << QStringList{"--export-csv", "x.csv", "--from", "2026-12-02",
                                                  "--to", "2026-12-01"}
                                   << "позже";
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
    QTest::newRow("a server with a password")
        << QStringList{"--journal-server", "host=srv password=x"} << ".pgpass";
    QTest::newRow("a server that cannot be read")
        << QStringList{"--journal-server", "host='srv"} << "--journal-server";
    QTest::newRow("a server and no journal")
        << QStringList{"--journal-server", "lab", "--no-journal"} << "--no-journal";
    QTest::newRow("set up a server and export")
        << QStringList{"--init-server", "lab", "--export-csv", "x.csv"} << "--export-csv";
    QTest::newRow("set up a server without an address") << QStringList{"--init-server"}
                                                        << "init-server";
    QTest::newRow("two starting dates")
        << QStringList{"--export-csv", "x.csv", "--from", "2026-12-01", "--from", "2026-12-05"}
        << "--from указан несколько раз";
    QTest::newRow("two ending dates, the same twice")
        << QStringList{"--export-csv", "x.csv", "--to=2026-12-01", "--to", "2026-12-01"}
        << "--to указан несколько раз";
    QTest::newRow("two exports") << QStringList{"--export-csv", "a.csv", "--export-csv", "b.csv"}
                                 << "--export-csv указан несколько раз";
    QTest::newRow("two journals") << QStringList{"--journal-file", "a.sqlite", "--journal",
                                                 "--journal-file", "b.sqlite"}
                                  << "--journal-file указан несколько раз";
    QTest::newRow("two servers for this run")
        << QStringList{"--journal-server", "lab", "--journal-server", "lab2"}
        << "--journal-server указан несколько раз";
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
    QTEST(line.serverAddress, "address");
}

QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
