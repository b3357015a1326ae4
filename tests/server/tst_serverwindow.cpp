// The journal window on a journal server, against a real PostgreSQL cluster that this test
// starts and removes: every computer's results, the waiting count, the local journal while the
// server does not answer, and deleting with and without the role that may delete.

#include "../journal/JournalFixtures.h"
#include "../ui/ModalAnswers.h"
#include "PgCluster.h"
#include "ServerFixtures.h"

#include "app/JournalWindowProgram.h"
#include "journal/Journal.h"
#include "logic/ItemList.h"
#include "server/ServerJournal.h"
#include "server/ServerJournalSource.h"
#include "server/ServerOrLocalSource.h"
#include "ui/journal/JournalListModel.h"
#include "ui/journal/JournalWindow.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>

#include <memory>

namespace {

// Read again within a second or two, so that the cases need not wait the window's 15 s and 30 s.
constexpr ServerJournalSource::Intervals quickly{std::chrono::milliseconds(500),
                                                 std::chrono::milliseconds(500)};

JournalRecord resultOf(int seed, const QString& name, const QString& host)
{
    JournalRecord record = sampleRecord(seed, name);
    record.finishedAt = record.finishedAt.addSecs(60 * seed);
    record.hostName = host;
    return record;
}

// The journal window on `journalPath`, whose results go to `server`; settings of its own.
struct ServerWindow {
    QTemporaryDir dir;
    const ItemList items = ItemList::builtIn();
    QSettings settings{dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    std::unique_ptr<JournalWindow> window;

    ServerWindow(const QString& journalPath, const ServerAddress& server)
    {
        const auto open = [server](const QString& path) -> JournalWindow::OpenedSource {
            Journal::Opened opened = Journal::open(path);
            if (!opened.journal)
                return {nullptr, opened.error.reason()};
            return {
                std::make_unique<ServerOrLocalSource>(server, std::move(opened.journal), quickly),
                QString()};
        };
        window = std::make_unique<JournalWindow>(open, journalPath, items, settings);
        window->show();
    }

    JournalListModel& model() const { return *window->model(); }
    QLabel* label(const char* name) const { return window->findChild<QLabel*>(name); }
    bool bannerShown() const { return label("serverBanner")->isVisible(); }

    QStringList column(int column) const
    {
        QStringList texts;
        for (int row = 0; row < model().rowCount(); ++row)
            texts << model().index(row, column).data().toString();
        return texts;
    }
};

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
    void selectionAcrossServer_data();
    void selectionAcrossServer();
    void deleting_data();
    void deleting();

private:
    // A fresh database with the journal in it.
    QString newDatabase();
    QString journalPath(int computer) const
    {
        return m_scratch->filePath(QStringLiteral("journal-%1.sqlite").arg(computer));
    }
    // Keeps the results in a computer's journal and sends them as its superuser.
    void keepAndSend(int computer, const QList<JournalRecord>& records, const QString& database);
    qint64 rowsOnServer(const QString& database);

    PgCluster m_cluster;
    std::unique_ptr<QTemporaryDir> m_scratch;
    QTemporaryDir m_passwords;
    int m_databases = 0;
};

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
    if (!m_cluster.running()) {
        QString error;
        QVERIFY2(m_cluster.start(&error), qPrintable(error));
    }
}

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

void ServerWindowTest::keepAndSend(int computer, const QList<JournalRecord>& records,
                                   const QString& database)
{
    Journal::Opened opened = Journal::open(journalPath(computer));
    QVERIFY2(opened.journal, qPrintable(opened.error.reason()));
    QVERIFY(opened.journal->addAll(records).ok());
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

    ServerWindow shown(journalPath(0), addressOf(m_cluster.socketAddress(database)));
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
    QVERIFY(!QFileInfo::exists(ownJournal));

    const ItemList items = ItemList::builtIn();
    QSettings settings(m_scratch->filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    const auto open = [&server, ownJournal](const QString& path) {
        return openJournalSource(path, server, ownJournal);
    };
    JournalWindow window(open, ownJournal, items, settings);
    window.show();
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
    {
        Journal::Opened opened = Journal::open(journalPath(0));
        QVERIFY(opened.journal
                    ->addAll({resultOf(1, QStringLiteral("Первый"), "lab-1"),
                              resultOf(2, QStringLiteral("Второй"), "lab-1")})
                    .ok());
    }
    const ServerAddress address = addressOf(m_cluster.socketAddress(database));
    ServerWindow shown(journalPath(0), address);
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
    const ServerAddress address = addressOf(m_cluster.socketAddress(database));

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
    QCOMPARE(countIn(journalPath(0)), left);
    // Another round sends nothing back.
    QVERIFY(sendRound(journalPath(0), address).error.ok());
    QCOMPARE(rowsOnServer(database), left);
}

QTEST_MAIN(ServerWindowTest)
#include "tst_serverwindow.moc"
