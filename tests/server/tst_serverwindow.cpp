// The journal window on a journal server, against a real PostgreSQL cluster that this test
// starts and removes: every computer's results opened with the psychologist's keys, the waiting
// count, the local journal while the server does not answer or will not be read, deleting with
// and without the role that may delete, and a class tested on several computers seen as one
// group, moved and deleted from the psychologist's window.

#include "../journal/JournalFixtures.h"
#include "../ui/ModalAnswers.h"
#include "PgCluster.h"
#include "ServerFixtures.h"

#include "app/JournalWindowProgram.h"
#include "app/UserSettings.h"
#include "journal/FinishedTest.h"
#include "journal/Journal.h"
#include "journal/KeptKeysFile.h"
#include "journal/OpenedReading.h"
#include "journal/LocalJournalSource.h"
#include "journal/ResultKeeper.h"
#include "journal/SealedContent.h"
#include "logic/AnswerKey.h"
#include "logic/GroupSummary.h"
#include "logic/ItemList.h"
#include "logic/ResultReport.h"
#include "logic/TestRun.h"
#include "server/ServerConnection.h"
#include "server/ServerJournal.h"
#include "server/ServerJournalSource.h"
#include "server/ServerOrLocalSource.h"
#include "server/ServerUpload.h"
#include "ui/journal/GroupPage.h"
#include "ui/journal/GroupPages.h"
#include "ui/journal/JournalListModel.h"
#include "ui/journal/JournalWindow.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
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

// The journal window on `journalPath`, whose results go to `server`, opened with `keys` as the
// psychologist's password opens it; settings of its own.
struct ServerWindow {
    // Members are built in this order and destroyed in reverse. The settings file needs the
    // directory's path, and the window, declared last, goes first, while the items and settings
    // handed to it still exist.
    QTemporaryDir dir;
    const ItemList items = ItemList::builtIn();
    QSettings settings{dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    std::unique_ptr<JournalWindow> window;

    ServerWindow(const QString& journalPath, const ServerAddress& server,
                 std::shared_ptr<const OpenedKeys> keys)
    {
        const auto open = [server, keys](const QString& path) -> JournalWindow::OpenedSource {
            Journal::Opened opened = Journal::open(path);
            if (!opened.journal)
                return {nullptr, opened.error.reason()};
            return {std::make_unique<ServerOrLocalSource>(
                        server,
                        std::make_unique<LocalJournalSource>(std::move(opened.journal), keys),
                        quickly),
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
    void labRoleListsThisComputer();
    void selectionAcrossServer_data();
    void selectionAcrossServer();
    void deleting_data();
    void deleting();
    void classOnThreeComputers();
    void resultThatDoesNotOpenIsNamed();

private:
    // A fresh database with the journal, the psychologist's key set and the roles in it.
    QString newDatabase();
    QString journalPath(int computer) const
    {
        return m_scratch->filePath(QStringLiteral("journal-%1.sqlite").arg(computer));
    }
    ServerAddress as(const QString& database, const QString& role) const
    {
        return roleAddress(m_cluster, database, role);
    }
    // Keeps the results in a computer's protected journal and sends them as the lab's role.
    void keepAndSend(int computer, const QList<JournalRecord>& records, const QString& database);
    qint64 rowsOnServer(const QString& database, const QString& table = "velmora_result");

    PgCluster m_cluster;
    std::unique_ptr<QTemporaryDir> m_scratch;
    QTemporaryDir m_passwords;
    int m_databases = 0;
    TestKeys m_keys;
};

void ServerWindowTest::initTestCase()
{
    QString error;
    QVERIFY2(m_cluster.start(&error), qPrintable(error));
    QVERIFY(usePasswordFile(m_passwords.filePath(QStringLiteral("pgpass"))));
    m_keys = TestKeys::make();
    QVERIFY(m_keys.opened);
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

QString ServerWindowTest::newDatabase()
{
    const QString name = QStringLiteral("window_%1").arg(++m_databases);
    if (!m_cluster.sql(QStringLiteral("postgres"),
                       QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 LC_CTYPE 'C.UTF-8' "
                                      "LC_COLLATE 'C.UTF-8'")
                           .arg(name)) ||
        !makeJournal(m_cluster, name, m_keys.keys))
        return QString();
    return name;
}

void ServerWindowTest::keepAndSend(int computer, const QList<JournalRecord>& records,
                                   const QString& database)
{
    QVERIFY(keepProtected(journalPath(computer), records, m_keys.keys));
    const ServerUpload::Outcome sent = sendRound(journalPath(computer), as(database, labRole()));
    QVERIFY2(sent.error.ok(), qPrintable(sent.error.reason()));
}

qint64 ServerWindowTest::rowsOnServer(const QString& database, const QString& table)
{
    QString rows;
    if (!m_cluster.sql(database, QStringLiteral("SELECT count(*) FROM %1").arg(table), &rows))
        return -1;
    return rows.toLongLong();
}

// Both computers' results, each with its computer, opened on the psychologist's computer, and the
// window's search, order, detail and export on them.
void ServerWindowTest::everyComputersResults()
{
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    keepAndSend(0, {resultOf(1, QStringLiteral("Ёлкина Анна"), QStringLiteral("lab-1"))}, database);
    keepAndSend(1,
                {resultOf(2, QStringLiteral("ЕЛКИН Пётр"), QStringLiteral("lab-2")),
                 resultOf(3, QStringLiteral("Петров Иван"), QStringLiteral("lab-2"))},
                database);

    ServerWindow shown(journalPath(0), as(database, psychologistRole()), m_keys.opened);
    JournalListModel& model = shown.model();
    QTRY_COMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), JournalListModel::ColumnCount + 1);
    QCOMPARE(model.headerData(JournalListModel::Host, Qt::Horizontal).toString(),
             QStringLiteral("Компьютер"));
    QCOMPARE(shown.column(JournalListModel::Name),
             (QStringList{"Петров Иван", "ЕЛКИН Пётр", "Ёлкина Анна"}));
    QCOMPARE(shown.column(JournalListModel::Host), (QStringList{"lab-2", "lab-2", "lab-1"}));
    QVERIFY(!shown.bannerShown());
    QVERIFY(shown.label("journalStatus")->text().contains(QStringLiteral("сервер")));

    auto* table = shown.window->findChild<QTableView*>(QStringLiteral("journalTable"));
    table->horizontalHeader()->setSortIndicator(JournalListModel::Host, Qt::AscendingOrder);
    QTRY_COMPARE(shown.column(JournalListModel::Host), (QStringList{"lab-1", "lab-2", "lab-2"}));
    QCOMPARE(model.recordAt(0)->answers.responseMs, sampleRecord(1).answers.responseMs);

    shown.window->findChild<QLineEdit*>(QStringLiteral("journalSearch"))
        ->setText(QStringLiteral("елкин"));
    QTRY_COMPARE(shown.column(JournalListModel::Name), (QStringList{"Ёлкина Анна", "ЕЛКИН Пётр"}));

    const CsvExport::Result exported = model.source().exportCsv(
        model.query().filter, CsvExport::Form::Plain, m_scratch->filePath("export.csv"));
    QVERIFY2(exported.written, qPrintable(exported.error));
    QCOMPARE(exported.rows, 2);
}

// The psychologist's computer, which keeps no result itself, takes the key set from the server
// in its first round, opens locked, and with the password lists every computer's results from
// the server, making no journal for it.
void ServerWindowTest::noResultOfItsOwn()
{
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    keepAndSend(1, {resultOf(4, QStringLiteral("Сидорова Вера"), QStringLiteral("lab-2"))},
                database);
    const ServerAddress server = as(database, psychologistRole());
    const QString ownJournal = m_scratch->filePath(QStringLiteral("own/journal.sqlite"));
    QVERIFY(!QFileInfo::exists(ownJournal));
    // Nothing to open yet: the window waits for a journal.
    QCOMPARE(openJournalSource(ownJournal, server, ownJournal).absent,
             JournalWindow::Absence::NoResultsYet);
    QVERIFY(sendRound(ownJournal, server).error.ok());
    QVERIFY(KeptKeysFile::read(ownJournal));

    const ItemList items = ItemList::builtIn();
    QSettings settings(m_scratch->filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    const auto open = [&server, ownJournal](const QString& path) {
        return openJournalSource(path, server, ownJournal);
    };
    JournalWindow window(open, ownJournal, items, settings);
    window.show();
    QVERIFY(window.isLocked());
    auto* field = window.findChild<QLineEdit*>(QStringLiteral("journalPassword"));
    field->insert(QStringLiteral("Пароль психолога 2026"));
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!window.isLocked(), 20000);
    QTRY_COMPARE(window.model()->rowCount(), 1);
    QCOMPARE(window.model()->index(0, JournalListModel::Name).data().toString(),
             QStringLiteral("Сидорова Вера"));
    for (const char* suffix : {"", "-wal", "-shm"})
        QVERIFY2(!QFileInfo::exists(ownJournal + suffix), suffix);
}

// This computer's results not yet on the server are counted, and the count falls as they go.
void ServerWindowTest::waitingCount()
{
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    QVERIFY(keepProtected(journalPath(0),
                          {resultOf(1, QStringLiteral("Первый"), "lab-1"),
                           resultOf(2, QStringLiteral("Второй"), "lab-1")},
                          m_keys.keys));
    const ServerAddress address = as(database, psychologistRole());
    ServerWindow shown(journalPath(0), address, m_keys.opened);
    QLabel* unsent = shown.label("unsentCount");
    QTRY_VERIFY(shown.model().isComplete());
    QVERIFY(unsent->isVisible());
    QCOMPARE(unsent->text(), QStringLiteral("Не отправлено на сервер: 2"));
    QCOMPARE(shown.model().rowCount(), 0);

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
    const ServerAddress address = as(database, psychologistRole());

    if (stoppedAtOpen)
        m_cluster.stop();
    ServerWindow shown(journalPath(0), address, m_keys.opened);
    QVERIFY(QTest::qWaitForWindowActive(shown.window.get()));
    if (!stoppedAtOpen) {
        QTRY_COMPARE(shown.model().rowCount(), 2);
        QVERIFY(!shown.bannerShown());
        m_cluster.stop();
    }
    // The cause, as a fresh attempt finds it; the server's own words may differ.
    const ServerError refused = ServerJournal::open(address).error;
    QString reason = ServerError{refused.problem, {}, refused.version}.reason();
    QVERIFY(!reason.isEmpty());
    reason[0] = reason[0].toUpper();

    QTRY_VERIFY_WITH_TIMEOUT(shown.bannerShown(), 15000);
    QVERIFY2(shown.label("serverBanner")->text().startsWith(reason),
             qPrintable(shown.label("serverBanner")->text()));
    QTRY_COMPARE(shown.column(JournalListModel::Name), QStringList{"Здешний"});
    QCOMPARE(shown.column(JournalListModel::Host), QStringList{"lab-1"});
    QVERIFY(shown.label("journalStatus")->text().contains(QStringLiteral("journal-0.sqlite")));
    QCOMPARE(shown.label("unsentCount")->text(), QStringLiteral("Не отправлено на сервер: 0"));

    // Deleting is refused: the server's copy would stay.
    auto* table = shown.window->findChild<QTableView*>(QStringLiteral("journalTable"));
    table->setFocus();
    table->selectRow(0);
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

// On the lab's role the server's results are not to be read, even with the password typed at a
// lab computer: the window lists this computer's journal and says why.
void ServerWindowTest::labRoleListsThisComputer()
{
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    keepAndSend(0, {resultOf(1, QStringLiteral("Здешний"), QStringLiteral("lab-1"))}, database);
    keepAndSend(1, {resultOf(2, QStringLiteral("Соседний"), QStringLiteral("lab-2"))}, database);
    ServerWindow shown(journalPath(0), as(database, labRole()), m_keys.opened);
    QTRY_VERIFY_WITH_TIMEOUT(shown.bannerShown(), 15000);
    QString cause = ServerError{ServerProblem::ContentRefused, {}, 0}.cause();
    cause[0] = cause[0].toUpper();
    QVERIFY2(shown.label("serverBanner")->text().startsWith(cause),
             qPrintable(shown.label("serverBanner")->text()));
    QTRY_COMPARE(shown.column(JournalListModel::Name), QStringList{"Здешний"});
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
    ServerWindow shown(journalPath(0), as(database, psychologistRole()), m_keys.opened);
    QVERIFY(QTest::qWaitForWindowActive(shown.window.get()));
    QTRY_COMPARE(shown.column(JournalListModel::Name), (QStringList{"Соседний", "Здешний"}));
    auto* table = shown.window->findChild<QTableView*>(QStringLiteral("journalTable"));
    auto* report = shown.window->findChild<QPlainTextEdit*>(QStringLiteral("reportLines"));
    table->selectRow(shown.column(JournalListModel::Name).indexOf(chosen));

    const auto selectedName = [&]() -> QString {
        if (!table->currentIndex().isValid())
            return QString();
        return shown.model()
            .index(table->currentIndex().row(), JournalListModel::Name)
            .data()
            .toString();
    };
    const auto detailName = [&] { return report->toPlainText().section(u'\n', 0, 0); };
    const QString none = QStringLiteral("Выберите результат в списке.");
    QCOMPARE(selectedName(), chosen);

    m_cluster.stop();
    QTRY_VERIFY_WITH_TIMEOUT(shown.bannerShown(), 15000);
    QTRY_COMPARE(shown.column(JournalListModel::Name), QStringList{"Здешний"});
    QTRY_VERIFY(shown.model().isComplete());
    QCOMPARE(selectedName(), inLocalJournal ? chosen : QString());
    QCOMPARE(detailName(), inLocalJournal ? chosen : none);
    QCOMPARE(table->selectionModel()->selectedRows().size(), inLocalJournal ? 1 : 0);

    QString error;
    QVERIFY2(m_cluster.start(&error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(!shown.bannerShown(), 15000);
    QTRY_COMPARE(shown.column(JournalListModel::Name), (QStringList{"Соседний", "Здешний"}));
    QTRY_VERIFY(shown.model().isComplete());
    QCOMPARE(selectedName(), inLocalJournal ? chosen : QString());
    QCOMPARE(detailName(), inLocalJournal ? chosen : none);
    QCOMPARE(table->selectionModel()->selectedRows().size(), inLocalJournal ? 1 : 0);
}

void ServerWindowTest::deleting_data()
{
    QTest::addColumn<bool>("mayDelete");
    QTest::newRow("a role that reads but may not delete") << false;
    QTest::newRow("the psychologist's role") << true;
}

// Deleted from the window on the server: gone there, named as erased, and gone from this
// computer's journal with it; a role that may not delete changes nothing anywhere.
void ServerWindowTest::deleting()
{
    QFETCH(bool, mayDelete);
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    const JournalRecord newest = resultOf(2, QStringLiteral("Удаляемый"), "lab-1");
    keepAndSend(0, {resultOf(1, QStringLiteral("Остающийся"), "lab-1"), newest}, database);
    // The password role has the lab's grants; reading is given here, deleting where it may.
    QVERIFY(m_cluster.sql(
        database,
        QStringLiteral("GRANT SELECT ON velmora_result TO %1").arg(PgCluster::passwordRole())));
    if (mayDelete)
        QVERIFY(m_cluster.sql(database,
                              ServerGrants::psychologist(PgCluster::passwordRole()).join(u'\n')));
    const ServerAddress address = passwordRoleAddress(m_cluster, database);

    ServerWindow shown(journalPath(0), address, m_keys.opened);
    QVERIFY(QTest::qWaitForWindowActive(shown.window.get()));
    QTRY_COMPARE(shown.model().rowCount(), 2);
    QVERIFY(!shown.bannerShown());
    auto* table = shown.window->findChild<QTableView*>(QStringLiteral("journalTable"));
    table->setFocus();
    table->selectRow(0);
    QCOMPARE(shown.model().rowAt(0)->id, newest.id);

    ModalAnswers answers;
    answers.thenPress(QMessageBox::Yes);
    if (!mayDelete)
        answers.thenPress(QMessageBox::Ok);
    QTest::keyClick(table, Qt::Key_Delete);
    QTRY_VERIFY(answers.settled());
    QVERIFY(answers.unexpected().isEmpty());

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
    QCOMPARE(rowsOnServer(database, "velmora_erased"), 2 - left);
    QCOMPARE(countIn(journalPath(0)), left);
    // Another round sends nothing back.
    QVERIFY(sendRound(journalPath(0), address).error.ok());
    QCOMPARE(rowsOnServer(database), left);
}

// A class of 25 tested on three computers of a lab, each keeping its results with the current
// group "7Б" among results of other groups or none, in journals kept in the clear until the
// first round takes the server's key set, and each sending them with its own sender as the lab's
// role: the psychologist's window, on a computer that keeps no result, lists the class as one
// group from the server, its page puts the 25 on one circle and on one printed page, and a
// change of group and a deletion made there reach the server and the computer that kept them.
void ServerWindowTest::classOnThreeComputers()
{
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    const ServerAddress lab = as(database, labRole());
    const ServerAddress psychologist = as(database, psychologistRole());

    // The lesson: the pupils take the test in turn on lab-1, lab-2 and lab-3. Before it, lab-2
    // kept a result of 7А, and lab-3 one in no group; a result of 7В follows on lab-1.
    const QDateTime lesson(QDate(2026, 12, 15), QTime(9, 0), Qt::OffsetFromUTC, 3 * 3600);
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
    UserSettings::setCurrentGroup(*settings[1], QStringLiteral("7А"));
    keep(2, finishedTest(QStringLiteral("Утренний Ян"), lesson.addSecs(-3600), 7, host(2),
                         *settings[1]));
    keep(3, finishedTest(QStringLiteral("Одиночкин Лев"), lesson.addSecs(-1800), 8, host(3),
                         *settings[2]));
    for (const auto& each : settings)
        UserSettings::setCurrentGroup(*each, QStringLiteral("7Б"));
    QStringList pupils;
    QHash<QString, QUuid> idOf;
    QHash<QString, int> computerOf;
    for (int pupil = 1; pupil <= 25; ++pupil) {
        const int computer = 1 + (pupil - 1) % 3;
        const QString name = QStringLiteral("Ученик %1 7Б").arg(pupil, 2, 10, QLatin1Char('0'));
        const JournalRecord record =
            finishedTest(name, lesson.addSecs(120 * pupil), quint32(pupil * 7919), host(computer),
                         *settings[computer - 1]);
        QCOMPARE(record.group, QStringLiteral("7Б"));
        keep(computer, record);
        pupils << name;
        idOf.insert(name, record.id);
        computerOf.insert(name, computer);
    }
    UserSettings::setCurrentGroup(*settings[0], QStringLiteral("7В"));
    keep(1, finishedTest(QStringLiteral("Следующий Лука"), lesson.addSecs(3600), 9, host(1),
                         *settings[0]));
    for (int computer = 1; computer <= 3; ++computer) {
        const ServerUpload::Outcome sent = sendRound(journalPath(computer), lab);
        QVERIFY2(sent.error.ok(), qPrintable(sent.error.reason()));
        QCOMPARE(sent.waiting, 0);
    }
    QCOMPARE(tracesIn(m_scratch->path(), {QStringLiteral("Ученик")}), QStringList());
    QCOMPARE(rowsOnServer(database), 25 + 3);

    // The psychologist's window on the server, its group filter on 7Б.
    const QString own = m_scratch->filePath(QStringLiteral("own.sqlite"));
    const ItemList items = ItemList::builtIn();
    QSettings ownSettings(m_scratch->filePath(QStringLiteral("psychologist.ini")),
                          QSettings::IniFormat);
    const auto open = [&psychologist, this](const QString& path) -> JournalWindow::OpenedSource {
        return {std::make_unique<ServerOrLocalSource>(psychologist, path, m_keys.opened, quickly),
                QString()};
    };
    JournalWindow window(open, own, items, ownSettings);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    JournalListModel& model = *window.model();
    const auto column = [&model](int column) {
        QStringList texts;
        for (int row = 0; row < model.rowCount(); ++row)
            texts << model.index(row, column).data().toString();
        return texts;
    };
    QTRY_COMPARE(model.rowCount(), 28);
    auto* groups = window.findChild<QComboBox*>(QStringLiteral("journalGroup"));
    QTRY_COMPARE(groups->findText(QStringLiteral("7В")), 4);
    QCOMPARE(groups->itemText(2), QStringLiteral("7А"));
    QCOMPARE(groups->itemText(3), QStringLiteral("7Б"));
    groups->setCurrentIndex(3);
    QTRY_COMPARE(model.query().filter.group, QStringLiteral("7Б"));
    QTRY_VERIFY(model.isComplete());
    QStringList listed = column(JournalListModel::Name);
    listed.sort();
    QCOMPARE(listed, pupils);
    QStringList hosts = column(JournalListModel::Host);
    hosts.removeDuplicates();
    hosts.sort();
    QCOMPARE(hosts, (QStringList{"lab-1", "lab-2", "lab-3"}));

    // Its page: the 25 on one circle, every one of them counted once.
    QTest::keyClick(&window, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    GroupPage* page = window.groupPage();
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
    const GroupSummary::Summary summary = GroupSummary::summarize(GroupPage::membersOf(rows));
    QCOMPARE(summary.count, 25);
    int onCircle = 0;
    for (const GroupSummary::Place& place : summary.places)
        onCircle += place.count;
    QCOMPARE(onCircle, 25);
    int temperaments = 0;
    for (const GroupSummary::TemperamentCount& count : summary.temperaments)
        temperaments += count.count;
    QCOMPARE(temperaments, 25);
    QCOMPARE(page->findChild<TemperamentChart*>()->accessibleDescription(),
             TemperamentChart::dotsDescription(
                 GroupPage::dotsOf(summary, page->results().markedPlaces())));

    // The whole class on the first printed A4 page, its validity and its scales' reliability
    // on one page each after it.
    const QString pdf = m_scratch->filePath(QStringLiteral("7Б.pdf"));
    QVERIFY(page->savePdf(pdf));
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n"))), qPrintable(info));
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Page size:.*\\(A4\\)"))),
             qPrintable(info));
    const QString text = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    QVERIFY(text.contains(QStringLiteral("Группа «7Б»")));
    QVERIFY(text.contains(QStringLiteral("Надёжность шкал в этой группе")));
    for (const QString& pupil : pupils)
        QVERIFY2(text.contains(pupil + u'\n'), qPrintable(pupil));
    for (const char* stranger : {"Утренний", "Одиночкин", "Следующий"})
        QVERIFY2(!text.contains(QString::fromUtf8(stranger)), stranger);

    // The psychologist moves one pupil to 7В and deletes another, taken on lab-1: the list of 7Б
    // loses both, 7В gains one.
    const QString moved = QStringLiteral("Ученик 13 7Б");
    const QString deleted = QStringLiteral("Ученик 01 7Б");
    QCOMPARE(computerOf.value(deleted), 1);
    QSignalSpy grouped(&model.source(), &JournalSource::groupSetFinished);
    model.source().requestSetGroup({idOf.value(moved)}, QStringLiteral("7в"));
    QVERIFY(grouped.wait(30000));
    QCOMPARE(grouped.constFirst().at(1).toString(), QStringLiteral("7В")); // the group there is
    QCOMPARE(grouped.constFirst().at(2).toString(), QString());
    QSignalSpy removed(&model.source(), &JournalSource::removeFinished);
    model.source().requestRemove({idOf.value(deleted)});
    QVERIFY(removed.wait(30000));
    QCOMPARE(removed.constFirst().at(1).toString(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 23, 15000);
    QTRY_VERIFY(model.isComplete());
    QVERIFY(!column(JournalListModel::Name).contains(moved));
    groups->setCurrentIndex(groups->findText(QStringLiteral("7В")));
    QTRY_COMPARE(model.query().filter.group, QStringLiteral("7В"));
    QTRY_VERIFY(model.isComplete());
    QStringList seventhV = column(JournalListModel::Name);
    seventhV.sort();
    QCOMPARE(seventhV, (QStringList{"Следующий Лука", moved}));
    QCOMPARE(rowsOnServer(database), 27);

    // lab-1 erases its copy of the deleted result, sends nothing back, and sends nothing over the
    // server's change of the one it moved, which it keeps in 7Б as it cannot read the server's.
    QVERIFY(sendRound(journalPath(1), lab).error.ok());
    QCOMPARE(countIn(journalPath(1)), 9 + 1 - 1); // its pupils and Следующий, less the deleted
    QCOMPARE(rowsOnServer(database), 27);
    QCOMPARE(openedOnServer(m_cluster, database, *m_keys.opened).value(idOf.value(moved)).group,
             QStringLiteral("7В"));
}

// A result on the server that the psychologist's keys do not open, sealed at a computer of
// another journal's keys: the window names it by its date and computer, as it lists the rest,
// and so does its export, which passes it over.
void ServerWindowTest::resultThatDoesNotOpenIsNamed()
{
    const QString database = newDatabase();
    QVERIFY(!database.isEmpty());
    keepAndSend(0, {resultOf(1, QStringLiteral("Целая Анна"), QStringLiteral("lab-1"))}, database);
    const TestKeys other = TestKeys::make(QStringLiteral("Чужой пароль 2027"));
    const JournalRecord foreign =
        resultOf(2, QStringLiteral("Чужая Ученица"), QStringLiteral("lab-13"));
    SealedRow sealed;
    sealed.id = foreign.id;
    sealed.finishedAt = foreign.finishedAt;
    sealed.hostName = foreign.hostName;
    sealed.content = SealedContent::seal(foreign, other.keys.publicKey());
    {
        ServerConnection::Opened server =
            ServerConnection::open(addressOf(m_cluster.socketAddress(database)));
        QVERIFY(server.connection);
        QSqlDatabase db = server.connection->database();
        QVERIFY(ServerUpload::insert(db, {sealed}).ok());
    }
    const QString described = OpenedReading::describe(sealed);
    // Named on the error output too, for whoever looks after the lab.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(described)));

    ServerWindow shown(journalPath(0), as(database, psychologistRole()), m_keys.opened);
    const auto said = [&shown] {
        QStringList texts;
        for (const QMessageBox* box : shown.window->findChildren<QMessageBox*>()) {
            if (box->isVisible())
                texts << box->text();
        }
        return texts.join(u'|');
    };
    QTRY_COMPARE(shown.column(JournalListModel::Name), QStringList{QStringLiteral("Целая Анна")});
    QTRY_VERIFY2(said().contains(described), qPrintable(said()));
    for (QMessageBox* box : shown.window->findChildren<QMessageBox*>())
        box->close();

    const CsvExport::Result exported = shown.model().source().exportCsv(
        shown.model().query().filter, CsvExport::Form::Plain, m_scratch->filePath("export.csv"));
    QVERIFY2(exported.written, qPrintable(exported.error));
    QCOMPARE(exported.rows, 1);
    QVERIFY2(exported.passedOver.contains(described), qPrintable(exported.passedOver));
}

// Q_OBJECT stands in this source file and not in a header, so the moc output has to be included
// after the class.
QTEST_MAIN(ServerWindowTest)
#include "tst_serverwindow.moc"
