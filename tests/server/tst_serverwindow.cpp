// The journal window on a journal server, against a real PostgreSQL cluster that this test
// starts and removes: every computer's results, the waiting count, the local journal while the
// server does not answer, deleting with and without the role that may delete, and a class
// tested on several computers seen as one group.

#include "../journal/JournalFixtures.h"
#include "../ui/ModalAnswers.h"
#include "PgCluster.h"
#include "ServerFixtures.h"

#include "app/JournalWindowProgram.h"
#include "app/UserSettings.h"
#include "journal/FinishedTest.h"
#include "journal/Journal.h"
#include "journal/ResultKeeper.h"
#include "logic/AnswerKey.h"
#include "logic/GroupSummary.h"
#include "logic/ItemList.h"
#include "logic/ResultReport.h"
#include "logic/TestRun.h"
#include "server/ServerJournal.h"
#include "server/ServerJournalSource.h"
#include "server/ServerOrLocalSource.h"
#include "ui/journal/GroupPage.h"
#include "ui/journal/GroupPages.h"
#include "ui/journal/JournalListModel.h"
#include "ui/journal/JournalWindow.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>

#include <memory>

namespace {

// Read again within a second or two, so that the cases need not wait the window's 15 s and 30 s.
constexpr ServerJournalSource::Intervals quickly{std::chrono::milliseconds(500),
                                                 std::chrono::milliseconds(500)};

// The seed adds that many minutes to the sample's time, so seed 3 finishes 180 s after its sample
// time. The cases count on this: a higher seed is a newer result and stands higher in the list as
// it first opens.
JournalRecord resultOf(int seed, const QString& name, const QString& host)
{
    JournalRecord record = sampleRecord(seed, name);
    record.finishedAt = record.finishedAt.addSecs(60 * seed);
    record.hostName = host;
    return record;
}

// The journal window on `journalPath`, whose results go to `server`; settings of its own.
struct ServerWindow {
    // Members are built in this order and destroyed in reverse. The settings file needs the
    // directory's path, and the window, declared last, goes first, while the items and settings
    // handed to it still exist.
    QTemporaryDir dir;
    const ItemList items = ItemList::builtIn();
    QSettings settings{dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    std::unique_ptr<JournalWindow> window;

    // The window gets a function that opens its source, not a ready source. The function makes a
    // source that talks to the server and holds the local journal to fall back on.
    ServerWindow(const QString& journalPath, const ServerAddress& server)
    {
        // The address is captured by copy, because the window may call this again after the
        // constructor and its arguments are gone.
        const auto open = [server](const QString& path) -> JournalWindow::OpenedSource {
            Journal::Opened opened = Journal::open(path);
            // A journal that does not open gives no source, only the reason as text for the
            // window.
            if (!opened.journal)
                return {nullptr, opened.error.reason()};
            // The source takes over ownership of the journal here, so nothing in this function may
            // use it afterwards.
            return {
                std::make_unique<ServerOrLocalSource>(server, std::move(opened.journal), quickly),
                QString()};
        };
        window = std::make_unique<JournalWindow>(open, journalPath, items, settings);
        window->show();
    }

    JournalListModel& model() const { return *window->model(); }
    // Looks the label up by its object name and gives null if there is none. The callers use the
    // result unchecked, so a label renamed in the window must be renamed here too.
    QLabel* label(const char* name) const { return window->findChild<QLabel*>(name); }
    // isVisible() is true only when the parents are visible as well, so this can answer true only
    // because the constructor shows the window.
    bool bannerShown() const { return label("serverBanner")->isVisible(); }

    // Reads the display text of the rows the model holds at this moment. The list fills from the
    // event loop, so a case that has just caused a reload compares this with a QTRY macro, which
    // asks again until it matches.
    QStringList column(int column) const
    {
        QStringList texts;
        for (int row = 0; row < model().rowCount(); ++row)
            texts << model().index(row, column).data().toString();
        return texts;
    }
};

// A test finished on a computer named `host` at `finishedAt`, its answers made from `seed`, scored
// as the question window scores them, in the group the computer's settings keep as current.
JournalRecord finishedTest(const QString& name, const QDateTime& finishedAt, quint32 seed,
                           const QString& host, const QSettings& settings)
{
    // The run and the answer sheet are filled side by side with the same answers, so the scores
    // taken from one agree with the answers stored from the other.
    TTestRun run;
    AnswerSheet answers;
    for (int item = 0; item < AnswerKey::ItemCount; ++item) {
        // A repeatable pseudo-random step; unsigned arithmetic wraps at 2^32, which is well
        // defined. Bit 16 picks the answer and the bits from 8 up the time, between 400 and 3399
        // ms. Seed 7 becomes 1025555898 at the first item: shifted by 16 it is 15648, even, so
        // yes; shifted by 8 it is 4006077, whose remainder 1077 gives 1477 ms.
        seed = seed * 1664525u + 1013904223u;
        const bool yes = (seed >> 16) % 2 == 0;
        answers.answeredYes[item] = yes;
        answers.responseMs[item] = int(400 + (seed >> 8) % 3000);
        run.recordAnswer(yes ? AnswerKey::Yes : AnswerKey::No);
    }
    // The group is read from the settings during this call, so a case must set the current group
    // before it makes the record; a later change does not touch the record.
    JournalRecord record =
        recordOfFinishedTest(name, finishedAt, ResultReport::dateLine(finishedAt.date()), run,
                             answers, UserSettings::currentGroup(settings));
    // Set last, over whatever host the record came with, so that one machine can play several
    // computers.
    record.hostName = host;
    return record;
}

// Waits at most 30 s and returns what the program wrote to its standard output. A program that
// cannot be started gives no text, so a caller looking for something in the result fails there.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Opens the file anew, apart from a window that may have it open, and so counts what is really
// stored. A journal that does not open gives -1, which no real count can equal.
qint64 countIn(const QString& journalPath)
{
    Journal::Opened opened = Journal::open(journalPath);
    return opened.journal ? opened.journal->count() : -1;
}

} // namespace

// Qt Test runs the private slots: initTestCase() once, then init() before each case and each of
// its data rows, and cleanupTestCase() at the end. The cluster is shared by the cases, so each
// case asks for a database and gets a directory of its own, and no results leak from one into the
// next.
class ServerWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void everyComputersResults();
    void noResultOfItsOwn();
    void waitingCount();
    void serverNotAnswering_data();
    void serverNotAnswering();
    void selectionAcrossServer_data();
    void selectionAcrossServer();
    void deleting_data();
    void deleting();
    void classOnThreeComputers();

private:
    // A fresh database with the journal in it.
    QString newDatabase();
    // One file for each computer number, in the directory of the current case. It only forms the
    // path and creates nothing. serverNotAnswering() looks for "journal-0.sqlite" in the window's
    // status, so the pattern cannot change alone.
    QString journalPath(int computer) const
    {
        return m_scratch->filePath(QStringLiteral("journal-%1.sqlite").arg(computer));
    }
    // Keeps the results in a computer's journal and sends them as its superuser.
    void keepAndSend(int computer, const QList<JournalRecord>& records, const QString& database);
    // Counts the rows of all computers by a direct query, without going through the window's
    // source. A failed query gives -1, so it cannot pass for an empty table.
    qint64 rowsOnServer(const QString& database);

    PgCluster m_cluster;
    // Held by pointer so that init() can replace it; the assignment removes the directory of the
    // case before.
    std::unique_ptr<QTemporaryDir> m_scratch;
    // Unlike m_scratch this stays for the whole run, since the password file is set up once, in
    // initTestCase().
    QTemporaryDir m_passwords;
    // Never reset, because the databases of earlier cases stay in the shared cluster and a
    // repeated name would make CREATE DATABASE fail.
    int m_databases = 0;
};

// If a check fails here, Qt Test runs none of the cases, so they may take a started cluster and a
// password file for granted.
void ServerWindowTest::initTestCase()
{
    QString error;
    QVERIFY2(m_cluster.start(&error), qPrintable(error));
    QVERIFY(usePasswordFile(m_passwords.filePath(QStringLiteral("pgpass"))));
}

void ServerWindowTest::cleanupTestCase()
{
    m_cluster.kill();
}

void ServerWindowTest::init()
{
    m_scratch = std::make_unique<QTemporaryDir>();
    QVERIFY(m_scratch->isValid());
    // Some cases stop the server and start it again themselves. If a check fails in between, the
    // case returns early and leaves the server down, and without this the cases after it would
    // fail too.
    if (!m_cluster.running()) {
        QString error;
        QVERIFY2(m_cluster.start(&error), qPrintable(error));
    }
}

// Returns an empty name when the database or its journal could not be made, which the cases check
// first. The template has to be template0: PostgreSQL refuses a locale that differs from the
// template's when copying any other.
QString ServerWindowTest::newDatabase()
{
    const QString name = QStringLiteral("window_%1").arg(++m_databases);
    // A UTF-8 locale, as Debian makes databases, whose lower() knows Cyrillic for the search.
    if (!m_cluster.sql(QStringLiteral("postgres"),
                       QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 LC_CTYPE 'C.UTF-8' "
                                      "LC_COLLATE 'C.UTF-8'")
                           .arg(name)) ||
        !makeJournal(m_cluster, name))
        return QString();
    return name;
}

// Returns void because the QVERIFY macros leave the function with a plain return. A failure here
// still marks the running case as failed.
void ServerWindowTest::keepAndSend(int computer, const QList<JournalRecord>& records,
                                   const QString& database)
{
    Journal::Opened opened = Journal::open(journalPath(computer));
    QVERIFY2(opened.journal, qPrintable(opened.error.reason()));
    QVERIFY(opened.journal->addAll(records).ok());
    // The journal is closed before the round, which gets only the path and opens the file for
    // itself.
    opened.journal.reset();
    const ServerUpload::Outcome sent =
        sendRound(journalPath(computer), addressOf(m_cluster.socketAddress(database)));
    QVERIFY2(sent.error.ok(), qPrintable(sent.error.reason()));
}

qint64 ServerWindowTest::rowsOnServer(const QString& database)
{
    QString rows;
    if (!m_cluster.sql(database, QStringLiteral("SELECT count(*) FROM velmora_result"), &rows))
        return -1;
    return rows.toLongLong();
}

// Both computers' results, each with its computer, and the window's search, order, detail and
// export on them.
void ServerWindowTest::everyComputersResults()
{
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    keepAndSend(0, {resultOf(1, QStringLiteral("Ёлкина Анна"), QStringLiteral("lab-1"))}, database);
    keepAndSend(1,
                {resultOf(2, QStringLiteral("ЕЛКИН Пётр"), QStringLiteral("lab-2")),
                 resultOf(3, QStringLiteral("Петров Иван"), QStringLiteral("lab-2"))},
                database);

    // Journal 0 holds one of the three results, so the other two rows can come only from the
    // server.
    ServerWindow shown(journalPath(0), addressOf(m_cluster.socketAddress(database)));
    JournalListModel& model = shown.model();
    QTRY_COMPARE(model.rowCount(), 3);
    // The list of a server has one column more than a local one, for the computer.
    QCOMPARE(model.columnCount(), JournalListModel::ColumnCount + 1);
    QCOMPARE(model.headerData(JournalListModel::Host, Qt::Horizontal).toString(),
             QStringLiteral("Компьютер"));
    // Newest first, which here means the seeds 3, 2, 1.
    QCOMPARE(shown.column(JournalListModel::Name),
             (QStringList{"Петров Иван", "ЕЛКИН Пётр", "Ёлкина Анна"}));
    QCOMPARE(shown.column(JournalListModel::Host), (QStringList{"lab-2", "lab-2", "lab-1"}));
    QVERIFY(!shown.bannerShown());
    QVERIFY(shown.label("journalStatus")->text().contains(QStringLiteral("сервер")));

    auto* table = shown.window->findChild<QTableView*>(QStringLiteral("journalTable"));
    // Sorting is set on the header, the way a click on the column would do it, so the path from
    // header to server query is tested as well.
    table->horizontalHeader()->setSortIndicator(JournalListModel::Host, Qt::AscendingOrder);
    QTRY_COMPARE(shown.column(JournalListModel::Host), (QStringList{"lab-1", "lab-2", "lab-2"}));
    // Row 0 is now the result from seed 1. resultOf() changes just the time and the computer, so
    // the answers fetched from the server must equal those of the plain sample.
    QCOMPARE(model.recordAt(0)->answers.responseMs, sampleRecord(1).answers.responseMs);

    // Lower-case "елкин" has to find both "Ёлкина" and "ЕЛКИН": the search ignores case and takes
    // ё and е as one letter. The order by computer stays in force, so lab-1 comes first.
    shown.window->findChild<QLineEdit*>(QStringLiteral("journalSearch"))
        ->setText(QStringLiteral("елкин"));
    QTRY_COMPARE(shown.column(JournalListModel::Name), (QStringList{"Ёлкина Анна", "ЕЛКИН Пётр"}));

    // The export gets the filter the list is using, so it must write the two rows found and leave
    // out the third.
    const CsvExport::Result exported = model.source().exportCsv(
        model.query().filter, CsvExport::Form::Plain, m_scratch->filePath("export.csv"));
    QVERIFY2(exported.written, qPrintable(exported.error));
    QCOMPARE(exported.rows, 2);
}

// The psychologist's computer, which keeps no result itself, lists every computer's results from
// the server, and makes no journal for it.
void ServerWindowTest::noResultOfItsOwn()
{
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    keepAndSend(1, {resultOf(4, QStringLiteral("Сидорова Вера"), QStringLiteral("lab-2"))},
                database);
    const ServerAddress server = addressOf(m_cluster.socketAddress(database));
    const QString ownJournal = journalPath(0);
    // Must hold before the window opens, or the check at the end would say nothing about what the
    // window did.
    QVERIFY(!QFileInfo::exists(ownJournal));

    const ItemList items = ItemList::builtIn();
    QSettings settings(m_scratch->filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    // Uses openJournalSource() and not the ServerWindow helper, because that one calls
    // Journal::open(), which would create the very file this case says must not appear.
    const auto open = [&server, ownJournal](const QString& path) {
        return openJournalSource(path, server, ownJournal);
    };
    JournalWindow window(open, ownJournal, items, settings);
    window.show();
    QTRY_COMPARE(window.model()->rowCount(), 1);
    QCOMPARE(window.model()->index(0, JournalListModel::Name).data().toString(),
             QStringLiteral("Сидорова Вера"));
    // SQLite keeps "-wal" and "-shm" files beside a database in write-ahead mode, so these too
    // would show that a journal had been opened.
    for (const char* suffix : {"", "-wal", "-shm"})
        QVERIFY2(!QFileInfo::exists(ownJournal + suffix), suffix);
}

// This computer's results not yet on the server are counted, and the count falls as they go.
void ServerWindowTest::waitingCount()
{
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    {
        // The inner block closes the journal before the window and the sending round open the same
        // file.
        Journal::Opened opened = Journal::open(journalPath(0));
        QVERIFY(opened.journal
                    ->addAll({resultOf(1, QStringLiteral("Первый"), "lab-1"),
                              resultOf(2, QStringLiteral("Второй"), "lab-1")})
                    .ok());
    }
    const ServerAddress address = addressOf(m_cluster.socketAddress(database));
    ServerWindow shown(journalPath(0), address);
    QLabel* unsent = shown.label("unsentCount");
    // The list has no rows before it is loaded either, so the zero rows below mean something only
    // once loading is complete.
    QTRY_VERIFY(shown.model().isComplete());
    QVERIFY(unsent->isVisible());
    QCOMPARE(unsent->text(), QStringLiteral("Не отправлено на сервер: 2"));
    // The two results are in the local journal, but the list shows what the server has, which is
    // nothing yet.
    QCOMPARE(shown.model().rowCount(), 0);

    // The window is not told of this round. It finds the change when it next reads again, hence
    // the waiting comparisons that follow.
    QVERIFY(sendRound(journalPath(0), address).error.ok());
    QTRY_COMPARE(unsent->text(), QStringLiteral("Не отправлено на сервер: 0"));
    QTRY_COMPARE(shown.model().rowCount(), 2);
}

void ServerWindowTest::serverNotAnswering_data()
{
    QTest::addColumn<bool>("stoppedAtOpen");
    QTest::newRow("stopped before the window opens") << true;
    QTest::newRow("stopped while it is open") << false;
}

// The local journal under a banner with the reason, nothing deleted meanwhile, and the server's
// list again once it answers.
void ServerWindowTest::serverNotAnswering()
{
    QFETCH(bool, stoppedAtOpen);
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    keepAndSend(0, {resultOf(1, QStringLiteral("Здешний"), QStringLiteral("lab-1"))}, database);
    keepAndSend(1, {resultOf(2, QStringLiteral("Соседний"), QStringLiteral("lab-2"))}, database);
    const ServerAddress address = addressOf(m_cluster.socketAddress(database));

    // With the server down already, the window's first attempt fails. In the other data row the
    // list is loaded first and the connection is lost under it.
    if (stoppedAtOpen)
        m_cluster.stop();
    ServerWindow shown(journalPath(0), address);
    QVERIFY(QTest::qWaitForWindowActive(shown.window.get()));
    if (!stoppedAtOpen) {
        QTRY_COMPARE(shown.model().rowCount(), 2);
        QVERIFY(!shown.bannerShown());
        m_cluster.stop();
    }
    // The cause, as a fresh attempt finds it; the server's own words may differ.
    const ServerError refused = ServerJournal::open(address).error;
    // The error is rebuilt without the server's own words, leaving the part of the reason that is
    // the same at each attempt.
    QString reason = ServerError{refused.problem, {}, refused.version}.reason();
    QVERIFY(!reason.isEmpty());
    // The banner starts with the reason as a sentence, so its first letter is a capital. The check
    // above also guards this index, since an empty text has no first character.
    reason[0] = reason[0].toUpper();

    QTRY_VERIFY_WITH_TIMEOUT(shown.bannerShown(), 15000);
    QVERIFY2(shown.label("serverBanner")->text().startsWith(reason),
             qPrintable(shown.label("serverBanner")->text()));
    // The neighbour's result is gone from the list, as this computer's journal never had it.
    QTRY_COMPARE(shown.column(JournalListModel::Name), QStringList{"Здешний"});
    QCOMPARE(shown.column(JournalListModel::Host), QStringList{"lab-1"});
    QVERIFY(shown.label("journalStatus")->text().contains(QStringLiteral("journal-0.sqlite")));
    // The result was sent before the server stopped, so nothing is waiting even though the server
    // cannot be reached.
    QCOMPARE(shown.label("unsentCount")->text(), QStringLiteral("Не отправлено на сервер: 0"));

    // Deleting is refused: the server's copy would stay.
    auto* table = shown.window->findChild<QTableView*>(QStringLiteral("journalTable"));
    table->setFocus();
    table->selectRow(0);
    // The answers have to be lined up before the key is pressed: a modal box holds up the code
    // that opened it until someone answers. Yes is for the question whether to delete, Ok for the
    // message that it was refused.
    ModalAnswers answers;
    answers.thenPress(QMessageBox::Yes);
    answers.thenPress(QMessageBox::Ok);
    QTest::keyClick(table, Qt::Key_Delete);
    QTRY_VERIFY(answers.settled());
    QCOMPARE(answers.seen().size(), 2);
    QVERIFY2(answers.seen().at(1).text.startsWith(QStringLiteral("Результаты не удалены: ")),
             qPrintable(answers.seen().at(1).text));
    QCOMPARE(countIn(journalPath(0)), 1);

    QString error;
    QVERIFY2(m_cluster.start(&error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(!shown.bannerShown(), 15000);
    QTRY_COMPARE(shown.column(JournalListModel::Name), (QStringList{"Соседний", "Здешний"}));
}

void ServerWindowTest::selectionAcrossServer_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("inLocalJournal");
    QTest::newRow("this computer's result") << QStringLiteral("Здешний") << true;
    QTest::newRow("another computer's result") << QStringLiteral("Соседний") << false;
}

// The result selected stays selected, by its id, while the list turns to this computer's
// journal and back to the server's; one the local journal lacks leaves nobody selected or shown.
void ServerWindowTest::selectionAcrossServer()
{
    QFETCH(QString, chosen);
    QFETCH(bool, inLocalJournal);
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    keepAndSend(0, {resultOf(1, QStringLiteral("Здешний"), QStringLiteral("lab-1"))}, database);
    keepAndSend(1, {resultOf(2, QStringLiteral("Соседний"), QStringLiteral("lab-2"))}, database);
    ServerWindow shown(journalPath(0), addressOf(m_cluster.socketAddress(database)));
    QVERIFY(QTest::qWaitForWindowActive(shown.window.get()));
    QTRY_COMPARE(shown.column(JournalListModel::Name), (QStringList{"Соседний", "Здешний"}));
    auto* table = shown.window->findChild<QTableView*>(QStringLiteral("journalTable"));
    auto* report = shown.window->findChild<QPlainTextEdit*>(QStringLiteral("reportLines"));
    // The row is looked up by name: "Соседний" is at row 0 and "Здешний" at row 1. In the local
    // journal "Здешний" moves to row 0, so a selection kept by row number would lose it, or would
    // pass from "Соседний" to the wrong person.
    table->selectRow(shown.column(JournalListModel::Name).indexOf(chosen));

    // Follows the current index, not the selected rows, and gives an empty name when nothing is
    // current. The selected rows are counted separately below, because a view keeps the two apart.
    const auto selectedName = [&]() -> QString {
        if (!table->currentIndex().isValid())
            return QString();
        return shown.model()
            .index(table->currentIndex().row(), JournalListModel::Name)
            .data()
            .toString();
    };
    // The first line of the report is the person's name, or the prompt to choose a result when
    // nobody is shown.
    const auto detailName = [&] { return report->toPlainText().section(u'\n', 0, 0); };
    const QString none = QStringLiteral("Выберите результат в списке.");
    QCOMPARE(selectedName(), chosen);

    m_cluster.stop();
    QTRY_VERIFY_WITH_TIMEOUT(shown.bannerShown(), 15000);
    QTRY_COMPARE(shown.column(JournalListModel::Name), QStringList{"Здешний"});
    QTRY_VERIFY(shown.model().isComplete());
    // The current row, the detail and the selected rows are compared one by one, since any of them
    // could keep the old person after the others have let go.
    QCOMPARE(selectedName(), inLocalJournal ? chosen : QString());
    QCOMPARE(detailName(), inLocalJournal ? chosen : none);
    QCOMPARE(table->selectionModel()->selectedRows().size(), inLocalJournal ? 1 : 0);

    QString error;
    QVERIFY2(m_cluster.start(&error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(!shown.bannerShown(), 15000);
    QTRY_COMPARE(shown.column(JournalListModel::Name), (QStringList{"Соседний", "Здешний"}));
    QTRY_VERIFY(shown.model().isComplete());
    // A selection lost with the local journal stays lost: "Соседний" is listed again but is not
    // chosen anew.
    QCOMPARE(selectedName(), inLocalJournal ? chosen : QString());
    QCOMPARE(detailName(), inLocalJournal ? chosen : none);
    QCOMPARE(table->selectionModel()->selectedRows().size(), inLocalJournal ? 1 : 0);
}

void ServerWindowTest::deleting_data()
{
    QTest::addColumn<bool>("mayDelete");
    QTest::newRow("the role that inserts and reads only") << false;
    QTest::newRow("the role that may delete") << true;
}

void ServerWindowTest::deleting()
{
    QFETCH(bool, mayDelete);
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    const JournalRecord newest = resultOf(2, QStringLiteral("Удаляемый"), "lab-1");
    keepAndSend(0, {resultOf(1, QStringLiteral("Остающийся"), "lab-1"), newest}, database);
    // This grant is the one thing that differs between the two data rows; the role and the address
    // are the same in both.
    if (mayDelete)
        QVERIFY(m_cluster.sql(
            database,
            QStringLiteral("GRANT DELETE ON velmora_result TO %1").arg(PgCluster::passwordRole())));
    const ServerAddress address = leastPrivilegeAddress(m_cluster, database);

    ServerWindow shown(journalPath(0), address);
    QVERIFY(QTest::qWaitForWindowActive(shown.window.get()));
    QTRY_COMPARE(shown.model().rowCount(), 2);
    auto* table = shown.window->findChild<QTableView*>(QStringLiteral("journalTable"));
    table->setFocus();
    table->selectRow(0);
    // Makes sure that the row about to be deleted is the newest result, before the key is pressed.
    QCOMPARE(shown.model().rowAt(0)->id, newest.id);

    ModalAnswers answers;
    answers.thenPress(QMessageBox::Yes);
    // Without the right to delete a second box follows, with the refusal. With it, an extra box
    // would be unexpected and fail the check below.
    if (!mayDelete)
        answers.thenPress(QMessageBox::Ok);
    QTest::keyClick(table, Qt::Key_Delete);
    QTRY_VERIFY(answers.settled());
    QVERIFY(answers.unexpected().isEmpty());

    // One number serves for the server and the local journal, because a deletion takes the result
    // out of both or out of neither: 2 - 1 = 1 when allowed, otherwise 2.
    const qint64 left = mayDelete ? 1 : 2;
    if (mayDelete) {
        QTRY_COMPARE(shown.column(JournalListModel::Name), QStringList{"Остающийся"});
    } else {
        QCOMPARE(answers.seen().size(), 2);
        QCOMPARE(answers.seen().at(1).text, ServerJournalSource::removeRefusal(
                                                {ServerProblem::PermissionDenied, {}, 0}, address));
        QCOMPARE(shown.model().rowCount(), 2);
    }
    QCOMPARE(rowsOnServer(database), left);
    QCOMPARE(countIn(journalPath(0)), left);
    // Another round sends nothing back.
    QVERIFY(sendRound(journalPath(0), address).error.ok());
    QCOMPARE(rowsOnServer(database), left);
}

// A class of 25 tested on three computers of a lab, each keeping its results with the current
// group "7Б" among results of other groups or none, and each sending them with its own sender as
// the lab's role: one computer's window lists the class as one group from the server, its page
// puts the 25 on one circle and on one printed page, and a change of group the psychologist
// makes on the server is seen there.
void ServerWindowTest::classOnThreeComputers()
{
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    // The README's roles, on the socket, which trusts the test: the lab's may insert and read,
    // the psychologist's may also delete and change groups.
    QVERIFY(m_cluster.sql(database, QStringLiteral(R"sql(
DO $$BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'velmora_lab') THEN
        CREATE ROLE velmora_lab LOGIN;
    END IF;
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'velmora_psychologist') THEN
        CREATE ROLE velmora_psychologist LOGIN;
    END IF;
END$$;
GRANT SELECT, INSERT ON velmora_result TO velmora_lab;
GRANT SELECT ON velmora_schema TO velmora_lab;
GRANT SELECT, INSERT, DELETE ON velmora_result TO velmora_psychologist;
GRANT UPDATE (group_name, group_changed_at) ON velmora_result TO velmora_psychologist;
GRANT SELECT ON velmora_schema TO velmora_psychologist;
)sql")));
    const QString superuserAddress = m_cluster.socketAddress(database);
    // Takes the superuser's address and swaps the user name in it, so the roles connect to the
    // same socket and database and differ only in their rights.
    const auto as = [&superuserAddress](const QString& role) {
        QString address = superuserAddress;
        address.replace(QStringLiteral("user=") + PgCluster::superuser(),
                        QStringLiteral("user=") + role);
        return addressOf(address);
    };
    const ServerAddress lab = as(QStringLiteral("velmora_lab"));
    const ServerAddress psychologist = as(QStringLiteral("velmora_psychologist"));
    QVERIFY(lab.isValid() && psychologist.isValid());

    // The lesson: the pupils take the test in turn on lab-1, lab-2 and lab-3. Before it, lab-2
    // kept a result of 7А, and lab-3 one in no group; a result of 7В follows on lab-1.
    const QDateTime lesson(QDate(2026, 12, 15), QTime(9, 0), Qt::OffsetFromUTC, 3 * 3600);
    // Pointers, because QSettings is a QObject and can be neither copied nor moved into a vector.
    // Computer n has its settings at index n - 1.
    std::vector<std::unique_ptr<QSettings>> settings;
    for (int computer = 1; computer <= 3; ++computer)
        settings.push_back(std::make_unique<QSettings>(
            m_scratch->filePath(QStringLiteral("settings-%1.ini").arg(computer)),
            QSettings::IniFormat));
    const auto host = [](int computer) { return QStringLiteral("lab-%1").arg(computer); };
    const auto keep = [&](int computer, const JournalRecord& record) {
        ResultKeeper keeper(journalPath(computer));
        QVERIFY(keeper.keep(record).kept);
    };
    // The order of these steps decides the groups. lab-2 gets 7А before its early result, lab-3
    // has no group yet when its own is made, and the three change to 7Б only after that.
    UserSettings::setCurrentGroup(*settings[1], QStringLiteral("7А"));
    keep(2, finishedTest(QStringLiteral("Утренний Ян"), lesson.addSecs(-3600), 7, host(2),
                         *settings[1]));
    keep(3, finishedTest(QStringLiteral("Одиночкин Лев"), lesson.addSecs(-1800), 8, host(3),
                         *settings[2]));
    for (const auto& each : settings)
        UserSettings::setCurrentGroup(*each, QStringLiteral("7Б"));
    QStringList pupils;
    QHash<QString, QUuid> idOf;
    for (int pupil = 1; pupil <= 25; ++pupil) {
        // Deals the pupils out in turn: 1, 2 and 3 go to lab-1, lab-2 and lab-3, and 4 to lab-1
        // again. Pupil 25 gives 1 + 24 % 3 = 1, so lab-1 has nine of them and the others eight
        // each.
        const int computer = 1 + (pupil - 1) % 3;
        // The number is padded to two digits so that sorting the names as text keeps the order of
        // the pupils, which the comparisons with this list rely on.
        const QString name = QStringLiteral("Ученик %1 7Б").arg(pupil, 2, 10, QLatin1Char('0'));
        // The pupils finish two minutes apart. The last is done at 3000 s, before the result of 7В
        // at 3600 s.
        const JournalRecord record =
            finishedTest(name, lesson.addSecs(120 * pupil), quint32(pupil * 7919), host(computer),
                         *settings[computer - 1]);
        QCOMPARE(record.group, QStringLiteral("7Б"));
        keep(computer, record);
        pupils << name;
        idOf.insert(name, record.id);
    }
    UserSettings::setCurrentGroup(*settings[0], QStringLiteral("7В"));
    keep(1, finishedTest(QStringLiteral("Следующий Лука"), lesson.addSecs(3600), 9, host(1),
                         *settings[0]));
    for (int computer = 1; computer <= 3; ++computer) {
        const ServerUpload::Outcome sent = sendRound(journalPath(computer), lab);
        QVERIFY2(sent.error.ok(), qPrintable(sent.error.reason()));
        // Nothing is left waiting on this computer, so the count on the server below is complete.
        QCOMPARE(sent.waiting, 0);
    }
    QCOMPARE(rowsOnServer(database), 25 + 3);

    // lab-1's window on the server, its group filter on 7Б.
    ServerWindow shown(journalPath(1), lab);
    QVERIFY(QTest::qWaitForWindowExposed(shown.window.get()));
    QTRY_COMPARE(shown.model().rowCount(), 28);
    auto* groups = shown.window->findChild<QComboBox*>(QStringLiteral("journalGroup"));
    // The list of groups arrives on its own, after the window is up. Finding 7В at index 4 means
    // that the three groups are in, after two entries that are not groups of this lesson.
    QTRY_COMPARE(groups->findText(QStringLiteral("7В")), 4);
    QCOMPARE(groups->itemText(2), QStringLiteral("7А"));
    QCOMPARE(groups->itemText(3), QStringLiteral("7Б"));
    groups->setCurrentIndex(3);
    // The new filter is awaited first, because isComplete() might still be true for the list
    // before it.
    QTRY_COMPARE(shown.model().query().filter.group, QStringLiteral("7Б"));
    QTRY_VERIFY(shown.model().isComplete());
    QStringList listed = shown.column(JournalListModel::Name);
    listed.sort();
    QCOMPARE(listed, pupils);
    QStringList hosts = shown.column(JournalListModel::Host);
    hosts.removeDuplicates();
    hosts.sort();
    QCOMPARE(hosts, (QStringList{"lab-1", "lab-2", "lab-3"}));

    // Its page: the 25 on one circle, every one of them counted once.
    QTest::keyClick(shown.window.get(), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    GroupPage* page = shown.window->groupPage();
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(page->isLoaded(), 30000);
    QCOMPARE(page->windowTitle(), QStringLiteral("Группа «7Б» — Velmora"));
    QCOMPARE(page->findChild<QLabel*>(QStringLiteral("groupState"))->text(),
             QStringLiteral("25 результатов, 15.12.2026"));
    const QList<JournalRow> rows = page->rowsInTableOrder();
    QStringList names;
    for (const JournalRow& row : rows)
        names << row.name;
    QCOMPARE(names, pupils); // by name at first
    // Summed up again here from the page's own rows, to have figures to hold against the class and
    // the chart.
    const GroupSummary::Summary summary = GroupSummary::summarize(GroupPage::membersOf(rows));
    QCOMPARE(summary.count, 25);
    // Pupils with the same scores share a place, so the counts are added up; the number of places
    // alone could be less than 25.
    int onCircle = 0;
    for (const GroupSummary::Place& place : summary.places)
        onCircle += place.count;
    QCOMPARE(onCircle, 25);
    int temperaments = 0;
    for (const GroupSummary::TemperamentCount& count : summary.temperaments)
        temperaments += count.count;
    QCOMPARE(temperaments, 25);
    // Painted dots cannot be read back from the widget, so its accessible description is compared
    // with the one made from the summary.
    QCOMPARE(page->findChild<TemperamentChart*>()->accessibleDescription(),
             TemperamentChart::dotsDescription(GroupPage::dotsOf(summary)));

    // One printed A4 page with the whole class on it.
    const QString pdf = m_scratch->filePath(QStringLiteral("7Б.pdf"));
    QVERIFY(page->savePdf(pdf));
    // The saved file is read with the Poppler tools pdfinfo and pdftotext, which must be installed
    // where this test runs.
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    // The line end after the 1 matters: without it 10 or 12 pages would match as well.
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))), qPrintable(info));
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Page size:.*\\(A4\\)"))),
             qPrintable(info));
    const QString text = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    QVERIFY(text.contains(QStringLiteral("Группа «7Б»")));
    for (const QString& pupil : pupils)
        QVERIFY2(text.contains(pupil + u'\n'), qPrintable(pupil));
    for (const char* stranger : {"Утренний", "Одиночкин", "Следующий"})
        QVERIFY2(!text.contains(QString::fromUtf8(stranger)), stranger);

    // The psychologist, at a computer that keeps no result, moves one pupil to 7В on the server;
    // lab-1's window lists the class without them, and 7В with them.
    const QUuid moved = idOf.value(QStringLiteral("Ученик 13 7Б"));
    {
        const auto open = [&psychologist, this](const QString& path) {
            return openJournalSource(path, psychologist, m_scratch->filePath("own.sqlite"));
        };
        const ItemList items = ItemList::builtIn();
        QSettings own(m_scratch->filePath(QStringLiteral("psychologist.ini")),
                      QSettings::IniFormat);
        JournalWindow window(open, m_scratch->filePath("own.sqlite"), items, own);
        QTRY_COMPARE(window.model()->rowCount(), 28);
        // The spy is set up before the request, so that a signal sent at once is not missed.
        QSignalSpy finished(&window.model()->source(), &JournalSource::groupSetFinished);
        window.model()->source().requestSetGroup({moved}, QStringLiteral("7В"));
        // wait() looks for a further signal, so it is called only if none has come yet; otherwise
        // it would use up the whole 30 s and fail.
        if (finished.isEmpty())
            QVERIFY(finished.wait(30000));
        QCOMPARE(finished.constFirst().at(2).toString(), QString());
    }
    // 25 - 1 = 24. lab-1's window learns of the change by reading again, without being told.
    QTRY_COMPARE_WITH_TIMEOUT(shown.model().rowCount(), 24, 15000);
    QTRY_VERIFY(shown.model().isComplete());
    QVERIFY(!shown.column(JournalListModel::Name).contains(QStringLiteral("Ученик 13 7Б")));
    groups->setCurrentIndex(groups->findText(QStringLiteral("7В")));
    QTRY_COMPARE(shown.model().query().filter.group, QStringLiteral("7В"));
    QTRY_VERIFY(shown.model().isComplete());
    QStringList seventhV = shown.column(JournalListModel::Name);
    seventhV.sort();
    QCOMPARE(seventhV, (QStringList{"Следующий Лука", "Ученик 13 7Б"}));
    // lab-1 still holds its own copy in 7Б and sends nothing over the server's change.
    QVERIFY(sendRound(journalPath(1), lab).error.ok());
    QString onServer;
    QVERIFY(m_cluster.sql(database,
                          QStringLiteral("SELECT group_name FROM velmora_result WHERE uuid = '%1'")
                              .arg(moved.toString(QUuid::WithoutBraces)),
                          &onServer));
    QCOMPARE(onServer.trimmed(), QStringLiteral("7В"));
}

// Q_OBJECT stands in this source file and not in a header, so the moc output has to be included
// after the class.
QTEST_MAIN(ServerWindowTest)
#include "tst_serverwindow.moc"
