// A protected journal holding a result that does not open with its keys, damaged or sealed to
// other keys: the journal window names it by its date and computer, whether it was there when
// the journal was opened or came while the window was open, and so does the window's export.
#include "JournalWindowFixture.h"
#include "../journal/TestKeys.h"
#include "ModalAnswers.h"

#include "journal/JournalProtection.h"
#include "journal/OpenedReading.h"
#include "journal/SealedContent.h"
#include "vault/OpenedKeys.h"
#include "vault/PasswordKey.h"

#include <QAction>
#include <QMessageBox>
#include <QSqlQuery>

#include <sodium.h>

namespace {

// A result kept at another computer whose journal has keys of its own.
SealedRow foreignResult()
{
    unsigned char publicKey[crypto_box_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_box_SECRETKEYBYTES];
    // The secret key is dropped when this function returns, so no key the tests hold can open the
    // content sealed below.
    crypto_box_keypair(publicKey, secretKey);
    JournalRecord record = recordOf(QStringLiteral("Чужая Ученица"), moscow(20, 11, 45));
    record.hostName = QStringLiteral("lab-13");
    SealedRow row;
    // These four columns stay readable beside the sealed content. They are all there is to tell a
    // result by when its content does not open, so they must match the record.
    row.id = record.id;
    row.finishedAt = record.finishedAt;
    row.programVersion = record.programVersion;
    row.hostName = record.hostName;
    row.content = SealedContent::seal(
        record, QByteArrayView(reinterpret_cast<const char*>(publicKey), sizeof publicKey));
    return row;
}

// The texts of the message boxes the window shows now.
QStringList boxesOf(const QWidget& window)
{
    QStringList texts;
    for (const QMessageBox* box : window.findChildren<QMessageBox*>()) {
        // A box that has been closed can still be a child of the window, so visibility decides and
        // not mere presence.
        if (box->isVisible())
            texts << box->text();
    }
    return texts;
}

bool anyHolds(const QStringList& texts, const QString& part)
{
    // An empty list gives false, which lets a waiting check keep polling until a box appears.
    return std::any_of(texts.cbegin(), texts.cend(),
                       [&part](const QString& text) { return text.contains(part); });
}

} // namespace

class UnopenedResultsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void namedInTheWindow_data();
    void namedInTheWindow();
    void namedByTheExport();

private:
    QString path() const { return m_dir->filePath(QStringLiteral("journal.sqlite")); }
    // False when the journal does not open or the row is not stored.
    bool writeForeign(const SealedRow& row) const;
    std::unique_ptr<JournalWindow> openWindow();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QSettings> m_settings;
    const ItemList m_items = ItemList::builtIn();
    std::shared_ptr<const OpenedKeys> m_keys;
};

// Qt Test runs this before each test function and each data row, so every case starts from its own
// directory with a protected journal of two results that open.
void UnopenedResultsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<QSettings>(m_dir->filePath(QStringLiteral("settings.ini")),
                                             QSettings::IniFormat);
    {
        // The inner scope closes this journal before protect() works on the same path.
        Journal::Opened opened = Journal::open(path());
        QVERIFY(opened.journal);
        QVERIFY(opened.journal
                    ->addAll({recordOf(QStringLiteral("Целая Анна"), moscow(1)),
                              recordOf(QStringLiteral("Целый Пётр"), moscow(2))})
                    .ok());
    }
    const JournalProtection::Protected done =
        JournalProtection::protect(path(), QStringLiteral("Пароль психолога"), quickKdf());
    QVERIFY(done.ok());
    // Kept so that openWindow() can unlock the journal without asking for the password.
    m_keys = done.keys;
}

// Opens the file a second time, independently of any window, and needs no keys: the row arrives
// already sealed. This is how a result can come in while a window has the journal open.
bool UnopenedResultsTest::writeForeign(const SealedRow& row) const
{
    Journal::Options existing;
    existing.access = Journal::Options::Access::Existing;
    Journal::Opened opened = Journal::open(path(), existing);
    return opened.journal && opened.journal->addSealed({row}).ok();
}

// The window on the journal, opened with its keys as the password opens them.
std::unique_ptr<JournalWindow> UnopenedResultsTest::openWindow()
{
    // A local copy lets the lambda share ownership of the keys instead of capturing the test
    // object.
    const std::shared_ptr<const OpenedKeys> keys = m_keys;
    const JournalWindow::OpenSource open = [keys](const QString& at) {
        JournalWindow::OpenedSource opened = JournalWindow::openJournalFile(at);
        // A source with an unlock step gets the keys at once, in place of a password prompt; one
        // without it is passed on as it is.
        return opened.unlock ? opened.unlock(keys) : std::move(opened);
    };
    auto window = std::make_unique<JournalWindow>(open, path(), m_items, *m_settings);
    window->show();
    // Loading may still be going on here, so callers wait for the model to be complete before
    // counting rows.
    return window;
}

void UnopenedResultsTest::namedInTheWindow_data()
{
    QTest::addColumn<QString>("how");
    // Only "damaged" is compared against; any other value takes the path of the foreign row.
    QTest::addColumn<bool>("whileOpen"); // kept after the window opened the journal

    QTest::newRow("sealed to other keys") << "foreign" << false;
    QTest::newRow("sealed to other keys, kept while the window is open") << "foreign" << true;
    QTest::newRow("damaged") << "damaged" << false;
}

void UnopenedResultsTest::namedInTheWindow()
{
    QFETCH(QString, how);
    QFETCH(bool, whileOpen);

    const SealedRow foreign = foreignResult();
    // The row whose description the window is expected to show: the foreign one, unless the
    // damaged case fills in another date and computer below.
    SealedRow named = foreign;
    if (how == QStringLiteral("damaged")) {
        // The first result's content with one byte changed.
        Journal::Opened opened = Journal::open(path());
        QSqlQuery spoil(opened.journal->database());
        // substr counts from 1, so bytes 1 to 30 are kept, byte 31 is replaced and the rest
        // follows from byte 32. The length of the content does not change.
        QVERIFY(spoil.exec(
            QStringLiteral("UPDATE sealed_result SET content = substr(content, 1, 30) || x'00' || "
                           "substr(content, 32) WHERE id = 1")));
        QSqlQuery first(opened.journal->database());
        QVERIFY(first.exec(QStringLiteral("SELECT finished_ms, utc_offset_s, host_name FROM "
                                          "sealed_result WHERE id = 1")) &&
                first.next());
        // The stored offset is applied in seconds, so the time keeps the offset the result was
        // saved with and not that of the machine running the test.
        named.finishedAt = QDateTime::fromMSecsSinceEpoch(
            first.value(0).toLongLong(), Qt::OffsetFromUTC, first.value(1).toInt());
        named.hostName = first.value(2).toString();
    } else if (!whileOpen) {
        QVERIFY(writeForeign(foreign));
    }

    const std::unique_ptr<JournalWindow> window = openWindow();
    QTRY_VERIFY(window->model() && window->model()->isComplete());
    if (whileOpen) {
        // Both readable results are in and no box is up before the foreign row is written, so a
        // box seen afterwards can only come from the new row.
        QTRY_VERIFY(window->model()->rowCount() == 2);
        QVERIFY(boxesOf(*window).isEmpty());
        QVERIFY(writeForeign(foreign));
    }
    const QString described = OpenedReading::describe(named);
    // The box appears from the event loop, hence the polling; on failure the texts actually shown
    // are printed.
    QTRY_VERIFY2(anyHolds(boxesOf(*window), described), qPrintable(boxesOf(*window).join(u'|')));
    QVERIFY(anyHolds(boxesOf(*window), QStringLiteral("повреждённые или запечатанные другим")));
    // Damage takes one of the two original results away, leaving 1. A foreign row is added to them
    // but never becomes a row of the model, so 2 remain.
    QCOMPARE(window->model()->rowCount(), how == QStringLiteral("damaged") ? 1 : 2);
}

// The export from the window writes every result that opens and says which ones it passed over.
void UnopenedResultsTest::namedByTheExport()
{
    const SealedRow foreign = foreignResult();
    QVERIFY(writeForeign(foreign));
    const std::unique_ptr<JournalWindow> window = openWindow();
    QTRY_VERIFY(window->model() && window->model()->isComplete());
    const QString described = OpenedReading::describe(foreign);
    // Named once as the journal opens.
    QTRY_VERIFY(anyHolds(boxesOf(*window), described));
    // The boxes from opening name the same result. They are closed, and their disappearance
    // awaited, so that they are not mistaken for what the export says.
    for (QMessageBox* box : window->findChildren<QMessageBox*>())
        box->close();
    QTRY_VERIFY(boxesOf(*window).isEmpty());

    const QString csv = m_dir->filePath(QStringLiteral("журнал.csv"));
    ModalAnswers answers;
    // The answers are queued before the action is triggered, in the order the dialogs come: first
    // the file to save to, then the closing message.
    answers.thenChooseFile(csv);
    QString said;
    answers.then([&said](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        // A dialog of another kind leaves the text empty, which fails the checks on it below.
        said = box ? box->text() : QString();
        if (box)
            box->accept();
    });
    window->findChild<QAction*>(QStringLiteral("acExportPlain"))->trigger();
    QTRY_VERIFY(answers.settled());
    QVERIFY(answers.unexpected().isEmpty());
    QVERIFY2(said.contains(described), qPrintable(said));
    // Two of the three stored results open; the one passed over is not counted.
    QVERIFY2(said.startsWith(QStringLiteral("Экспортировано: 2 результата в ")), qPrintable(said));
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.contains(QStringLiteral("Целая Анна").toUtf8()));
    // The pupil's name exists only inside the sealed content, so finding it in the file would mean
    // that the content had been read.
    QVERIFY(!text.contains(QStringLiteral("Чужая").toUtf8()));
}

QTEST_MAIN(UnopenedResultsTest)
#include "tst_unopenedresults.moc"
