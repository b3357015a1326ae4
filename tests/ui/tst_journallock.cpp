#include "JournalWindowFixture.h"
#include "../journal/TestKeys.h"
#include "ModalAnswers.h"

#include "journal/Journal.h"
#include "journal/JournalProtection.h"
#include "journal/KeptKeysFile.h"
#include "ui/journal/GroupPage.h"
#include "ui/journal/JournalListModel.h"
#include "ui/journal/JournalWindow.h"
#include "vault/KeyFingerprint.h"
#include "vault/OpenedKeys.h"
#include "vault/PasswordKey.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTableView>

#include <sodium.h>

namespace {

const QString password = QStringLiteral("Пароль психолога 2026");

QList<JournalRecord> aClass()
{
    return {recordOf(QStringLiteral("Ёлкина Дарья Павловна"), moscow(14)),
            recordOf(QStringLiteral("Щукин Пётр Ильич"), moscow(15)),
            recordOf(QStringLiteral("Жуков Иван Сергеевич"), moscow(16))};
}

// A journal of a class, protected or kept in the clear, and the journal window on it.
struct LockFixture {
    QTemporaryDir dir;
    const ItemList items = ItemList::builtIn();
    std::unique_ptr<QSettings> settings;
    QString recoveryCode;
    std::unique_ptr<JournalWindow> window;

    QString path() const { return dir.filePath(QStringLiteral("journal.sqlite")); }

    LockFixture(bool protect, JournalWindow::Options options = {})
    {
        settings = std::make_unique<QSettings>(dir.filePath(QStringLiteral("settings.ini")),
                                               QSettings::IniFormat);
        Journal::Opened opened = Journal::open(path());
        if (!opened.journal || !opened.journal->addAll(aClass()).ok())
            qFatal("the fixture journal was not written");
        opened.journal.reset();
        if (protect) {
            const JournalProtection::Protected done =
                JournalProtection::protect(path(), password, quickKdf());
            if (!done.ok())
                qFatal("the fixture journal was not protected");
            recoveryCode = done.recoveryCode;
        }
        window = std::make_unique<JournalWindow>(openFixtureSource, path(), items,
                                                 *settings, JournalGrouping::CurrentGroup{},
                                                 options);
        window->show();
    }

    template <typename T = QWidget>
    T* find(const QString& name) const
    {
        return window->findChild<T*>(name);
    }
    QAction* action(const QString& name) const { return find<QAction>(name); }
    bool showsList() const
    {
        return find<QStackedWidget>(QStringLiteral("journalPages"))->currentWidget() !=
               find<QWidget>(QStringLiteral("journalLockPane"));
    }
    // Types into the lock pane and presses Enter, as the psychologist does.
    void typeSecret(const QString& secret) const
    {
        auto* field = find<QLineEdit>(QStringLiteral("journalPassword"));
        field->insert(secret); // QTest types Latin letters alone
        QTest::keyClick(field, Qt::Key_Return);
    }
    // Waits for the list of the whole journal.
    bool listed(int rows) const
    {
        return QTest::qWaitFor(
            [this, rows] {
                return showsList() && window->model() && window->model()->isComplete() &&
                       window->model()->rowCount() == rows;
            },
            20000);
    }
    QString refusal() const { return find<QLabel>(QStringLiteral("unlockProblem"))->text(); }
};

QStringList namesOfClass()
{
    QStringList names;
    for (const JournalRecord& record : aClass())
        names << record.name;
    return names;
}

} // namespace

class JournalLockTest : public QObject {
    Q_OBJECT
private slots:
    void lockedUntilThePasswordOrTheCode_data();
    void lockedUntilThePasswordOrTheCode();
    void lockedWindowChangesNothing();
    void locksItselfWhenUntouched();
    void locksOnRequest();
    void locksWhenATestBegins_data();
    void locksWhenATestBegins();
    void opensTheJournalAnotherStartNames_data();
    void opensTheJournalAnotherStartNames();
    void protectedFromTheBanner();
    void protectionOfferedAsItOpens();
    void protectedElsewhereLocksTheWindow();
    void closingKeepsTheLayoutAndDropsTheList();
    void openedJournalWorksAsBefore();
    void newPasswordJudged_data();
    void newPasswordJudged();
    void passwordChanged();
    void keysChangedWithThePassword();
    void pinNamedAboveTheList_data();
    void pinNamedAboveTheList();
};

void JournalLockTest::lockedUntilThePasswordOrTheCode_data()
{
    QTest::addColumn<QString>("secret"); // "@code": the journal's recovery code
    QTest::addColumn<bool>("opens");
    QTest::newRow("the password") << password << true;
    QTest::newRow("the recovery code") << "@code" << true;
    QTest::newRow("a wrong password") << QStringLiteral("пароль психолога 2026") << false;
    QTest::newRow("a wrong code") << QStringLiteral("1").repeated(40) << false;
}

void JournalLockTest::lockedUntilThePasswordOrTheCode()
{
    QFETCH(QString, secret);
    QFETCH(bool, opens);
    LockFixture fixture(true);
    QVERIFY(fixture.window->isLocked());
    QVERIFY(!fixture.showsList());
    QVERIFY(!fixture.window->model());
    fixture.typeSecret(secret == u"@code" ? fixture.recoveryCode : secret);
    if (opens) {
        QVERIFY(fixture.listed(3));
        QVERIFY(!fixture.window->isLocked());
        JournalListModel& model = *fixture.window->model();
        QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("Жуков Иван Сергеевич"));
        return;
    }
    QTRY_VERIFY(!fixture.refusal().isEmpty());
    QVERIFY(fixture.refusal().contains(QStringLiteral("Неверный пароль")));
    QVERIFY(fixture.window->isLocked());
    QVERIFY(!fixture.window->model());
    // The field is ready for another try.
    QVERIFY(fixture.find<QLineEdit>(QStringLiteral("journalPassword"))->isEnabled());
}

// Reading nothing, the window also changes nothing and opens no other journal.
void JournalLockTest::lockedWindowChangesNothing()
{
    LockFixture fixture(true);
    for (const char* name :
         {"acOpenJournal", "acSaveReport", "acExportExcel", "acExportPlain", "acPrint", "acSavePdf",
          "acGroupPage", "acDelete", "acCurrentGroup", "acSetGroup", "acRemoveFromGroup",
          "acProtectJournal", "acChangePassword", "acLockJournal"})
        QVERIFY2(!fixture.action(QLatin1String(name))->isEnabled(), name);
    QVERIFY(fixture.action(QStringLiteral("acExit"))->isEnabled());
    QVERIFY(!fixture.find<QWidget>(QStringLiteral("protectionBanner"))->isVisible());
}

void JournalLockTest::locksItselfWhenUntouched()
{
    JournalWindow::Options options;
    options.idleLock = std::chrono::milliseconds(600);
    LockFixture fixture(true, options);
    fixture.typeSecret(password);
    QVERIFY(fixture.listed(3));
    // Touched now and then, it stays open.
    for (int i = 0; i < 5; ++i) {
        QTest::qWait(300);
        QTest::mouseMove(fixture.window.get(), QPoint(100 + i * 10, 200));
        QTest::keyClick(fixture.window->findChild<QTableView*>(), Qt::Key_Down);
    }
    QVERIFY(fixture.showsList());
    QTRY_VERIFY_WITH_TIMEOUT(fixture.window->isLocked(), 5000);
    QVERIFY(!fixture.window->model());
    QVERIFY(fixture.find<QLabel>(QStringLiteral("lockNote"))->text().contains(u"не прикасались"));
    fixture.typeSecret(password);
    QVERIFY(fixture.listed(3));
}

void JournalLockTest::locksOnRequest()
{
    LockFixture fixture(true);
    // The key's fingerprint is no secret: the locked window shows it, and so does the opened one.
    const QString fingerprint = JournalProtection::fingerprintOf(fixture.path());
    QVERIFY(!fingerprint.isEmpty());
    auto* shownKey = fixture.find<QLabel>(QStringLiteral("keyFingerprint"));
    QVERIFY(shownKey && shownKey->isVisible());
    QVERIFY2(shownKey->text().contains(fingerprint), qPrintable(shownKey->text()));
    fixture.typeSecret(password);
    QVERIFY(fixture.listed(3));
    QVERIFY(shownKey->isVisible() && shownKey->text().contains(fingerprint));
    QVERIFY(fixture.action(QStringLiteral("acLockJournal"))->isEnabled());
    QTest::keyClick(fixture.window.get(), Qt::Key_L, Qt::ControlModifier);
    QVERIFY(fixture.window->isLocked());
    QVERIFY(!fixture.window->model());
    QVERIFY(!fixture.showsList());
}

enum class Shown { Opened, Locked, Clear };
Q_DECLARE_METATYPE(Shown)

void JournalLockTest::locksWhenATestBegins_data()
{
    QTest::addColumn<Shown>("shown");
    QTest::newRow("open with its password") << Shown::Opened;
    QTest::newRow("locked already") << Shown::Locked;
    // Anyone can read it anyway, and there is no password to open it again with.
    QTest::newRow("kept in the clear: nothing to lock") << Shown::Clear;
}

// A test begins at this computer: a journal open with its password locks at once, as Ctrl+L does,
// and the lock pane says why.
void JournalLockTest::locksWhenATestBegins()
{
    QFETCH(Shown, shown);
    LockFixture fixture(shown != Shown::Clear);
    if (shown == Shown::Opened) {
        fixture.typeSecret(password);
        QVERIFY(fixture.listed(3));
    }
    fixture.window->lockForTest();
    if (shown == Shown::Clear) {
        QVERIFY(fixture.listed(3));
        QVERIFY(!fixture.window->isLocked());
        return;
    }
    QVERIFY(fixture.window->isLocked());
    QVERIFY(!fixture.window->model());
    QVERIFY(!fixture.showsList());
    if (shown == Shown::Opened)
        QVERIFY(fixture.find<QLabel>(QStringLiteral("lockNote"))
                    ->text()
                    .contains(QStringLiteral("на этом компьютере начался тест")));
    fixture.typeSecret(password);
    QVERIFY(fixture.listed(3));
}

enum class Asked { Other, Same };
Q_DECLARE_METATYPE(Asked)

void JournalLockTest::opensTheJournalAnotherStartNames_data()
{
    QTest::addColumn<Shown>("shown");
    QTest::addColumn<Asked>("asked");
    QTest::addColumn<bool>("questionOpen"); // the delete question open over the list
    QTest::addColumn<bool>("opens");
    QTest::newRow("open with its password") << Shown::Opened << Asked::Other << false << true;
    QTest::newRow("kept in the clear") << Shown::Clear << Asked::Other << false << true;
    QTest::newRow("a question open over the list goes with it")
        << Shown::Clear << Asked::Other << true << true;
    QTest::newRow("locked: it stays locked and says why")
        << Shown::Locked << Asked::Other << false << false;
    QTest::newRow("the journal shown: nothing is read anew")
        << Shown::Clear << Asked::Same << false << false;
}

// A second start naming a journal file opens it in the window, as Файл › Открыть журнал does,
// and only where that command is open to the user: a locked journal stays locked.
void JournalLockTest::opensTheJournalAnotherStartNames()
{
    QFETCH(Shown, shown);
    QFETCH(Asked, asked);
    QFETCH(bool, questionOpen);
    QFETCH(bool, opens);

    LockFixture fixture(shown != Shown::Clear);
    if (shown == Shown::Opened)
        fixture.typeSecret(password);
    if (shown != Shown::Locked)
        QVERIFY(fixture.listed(3));
    const QString other = fixture.dir.filePath(QStringLiteral("другой журнал.sqlite"));
    QVERIFY(Journal::open(other)
                .journal->add(recordOf(QStringLiteral("Другой Олег"), moscow(20)))
                .ok());
    const JournalListModel* before = fixture.window->model();

    ModalAnswers answers;
    QString said;
    if (questionOpen) {
        fixture.window->findChild<QTableView*>()->selectRow(0);
        answers.then([&fixture, other](QWidget*) { fixture.window->openAsked(other); });
        fixture.action(QStringLiteral("acDelete"))->trigger();
    } else {
        if (shown == Shown::Locked)
            answers.then([&said](QWidget* box) {
                said = qobject_cast<QMessageBox*>(box)->text();
                qobject_cast<QMessageBox*>(box)->accept();
            });
        fixture.window->openAsked(asked == Asked::Same ? fixture.path() : other);
    }
    QTRY_VERIFY(answers.settled());
    QVERIFY2(answers.unexpected().isEmpty(), qPrintable(answers.unexpected().join(u',')));

    if (opens) {
        QVERIFY(fixture.listed(1));
        QCOMPARE(fixture.window->model()->index(0, JournalListModel::Name).data().toString(),
                 QStringLiteral("Другой Олег"));
        // The question went unanswered: nothing was deleted from either journal.
        QCOMPARE(Journal::open(fixture.path()).journal->count(), 3);
        return;
    }
    if (shown == Shown::Locked) {
        QVERIFY(fixture.window->isLocked());
        QVERIFY2(said.contains(QStringLiteral("не открыт")) &&
                     said.contains(QStringLiteral("защищён паролем")),
                 qPrintable(said));
        fixture.typeSecret(password);
        QVERIFY(fixture.listed(3));
        return;
    }
    QCOMPARE(fixture.window->model(), before);
}

void JournalLockTest::protectedFromTheBanner()
{
    LockFixture fixture(false);
    QVERIFY(fixture.listed(3));
    auto* banner = fixture.find<QWidget>(QStringLiteral("protectionBanner"));
    QVERIFY(banner->isVisible());
    // Sealed all the same, to the journal's own keys, kept unwrapped beside the results.
    QCOMPARE(tracesIn(fixture.dir.path(), namesOfClass()), QStringList());
    QString ownKey;
    {
        const Journal::Opened opened = Journal::open(fixture.path());
        QVERIFY(opened.journal && opened.journal->openedKeys());
        ownKey = QString::fromLatin1(
            opened.journal->openedKeys()->pair().secretKey.view().toByteArray().toBase64());
    }
    QVERIFY(!tracesIn(fixture.dir.path(), {ownKey}).isEmpty());
    QTest::mouseClick(fixture.find<QPushButton>(QStringLiteral("protectButton")), Qt::LeftButton);
    // Guarded: a dialog closed after its work deletes itself.
    const QPointer<QDialog> dialog = fixture.find<QDialog>(QStringLiteral("protectDialog"));
    QVERIFY(dialog && dialog->isVisible());
    const QString chosen = QStringLiteral("Сирень-над-рекой 1987!");
    dialog->findChild<QLineEdit*>(QStringLiteral("newPassword"))->insert(chosen);
    dialog->findChild<QLineEdit*>(QStringLiteral("newPasswordAgain"))->insert(chosen);
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    // The code is shown once the journal is protected; nothing closes it until it is written.
    QDialog* code = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (code = fixture.find<QDialog>(QStringLiteral("recoveryCodeDialog"))) && code->isVisible(),
        20000);
    const QString shown = code->findChild<QLabel*>(QStringLiteral("recoveryCode"))->text();
    QVERIFY2(QRegularExpression(QStringLiteral("^(\\d{5}-){7}\\d{5}$")).match(shown).hasMatch(),
             qPrintable(shown));
    // Beside the code, the new key's fingerprint, which the window's status bar shows from now on.
    const QString fingerprint = JournalProtection::fingerprintOf(fixture.path());
    QVERIFY2(QRegularExpression(QStringLiteral("^(\\d{4} ){5}\\d{4}$")).match(fingerprint).hasMatch(),
             qPrintable(fingerprint));
    QVERIFY(code->findChild<QLabel*>(QStringLiteral("keyFingerprint"))->text().contains(fingerprint));
    // And the key itself, as the administrator pins it on each computer.
    const QString keyText =
        KeyFingerprint::textOf(JournalProtection::keysOf(fixture.path())->publicKey());
    QVERIFY(code->findChild<QLabel*>(QStringLiteral("keyFingerprint"))->text().contains(keyText));
    code->reject();
    QVERIFY(code->isVisible());
    code->findChild<QCheckBox*>(QStringLiteral("codeWrittenDown"))->setChecked(true);
    code->findChild<QPushButton*>(QStringLiteral("codeDone"))->click();
    QTRY_VERIFY(!fixture.find<QDialog>(QStringLiteral("recoveryCodeDialog")));

    // The window goes on with the journal opened with its new keys; no name is left in the clear.
    QVERIFY(fixture.listed(3));
    QVERIFY(fixture.window->findChild<QLabel*>(QStringLiteral("keyFingerprint"))
                ->text()
                .contains(fingerprint));
    // The window's fingerprint copies that key.
    QAction* copyKey = fixture.window->findChild<QAction*>(QStringLiteral("copyPublicKey"));
    QVERIFY(copyKey);
    copyKey->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), keyText);
    QVERIFY(!banner->isVisible());
    QVERIFY(fixture.action(QStringLiteral("acLockJournal"))->isEnabled());
    QCOMPARE(tracesIn(fixture.dir.path(), namesOfClass() << ownKey), QStringList());
    const std::optional<JournalKeys> keys = JournalProtection::keysOf(fixture.path());
    QVERIFY(keys);
    QVERIFY(JournalProtection::unlock(*keys, chosen).keys);
    QVERIFY(JournalProtection::unlock(*keys, shown).keys);
}

// The program offers protection the first time the window shows a journal kept in the clear;
// declined, the banner stays, and the offer is not made again, in this window or the next.
void JournalLockTest::protectionOfferedAsItOpens()
{
    JournalWindow::Options options;
    options.offerProtection = true;
    LockFixture fixture(false, options);
    QVERIFY(fixture.listed(3));
    QDialog* offer = nullptr;
    QTRY_VERIFY((offer = fixture.find<QDialog>(QStringLiteral("protectDialog"))) &&
                offer->isVisible());
    offer->reject();
    QTRY_VERIFY(!fixture.find<QDialog>(QStringLiteral("protectDialog")));
    QVERIFY(fixture.find<QWidget>(QStringLiteral("protectionBanner"))->isVisible());
    // Declined, the offer holds back none of the window's commands: the menu offers protection
    // as the banner does, and another journal can be opened.
    QVERIFY(fixture.action(QStringLiteral("acProtectJournal"))->isEnabled());
    QVERIFY(fixture.action(QStringLiteral("acOpenJournal"))->isEnabled());
    fixture.window->findChild<QAction*>(QStringLiteral("acFind"))->trigger();
    QTest::qWait(50);
    QVERIFY(!fixture.find<QDialog>(QStringLiteral("protectDialog")));
    // Nor the next time the window is opened: it was offered once.
    JournalWindow again(openFixtureSource, fixture.path(), fixture.items, *fixture.settings, {},
                        options);
    again.show();
    QTest::qWait(50);
    QVERIFY(!again.findChild<QDialog*>(QStringLiteral("protectDialog")));
    QVERIFY(again.findChild<QWidget*>(QStringLiteral("protectionBanner"))->isVisible());
    // A protected journal is not offered it.
    LockFixture locked(true, options);
    QTest::qWait(50);
    QVERIFY(!locked.find<QDialog>(QStringLiteral("protectDialog")));
}

// Protected while the window shows it, from the command line or by a computer taking its server's
// keys: what the window showed goes, and the password is asked for.
void JournalLockTest::protectedElsewhereLocksTheWindow()
{
    LockFixture fixture(false);
    QVERIFY(fixture.listed(3));
    QVERIFY(JournalProtection::protect(fixture.path(), password, quickKdf()).ok());
    QTRY_VERIFY_WITH_TIMEOUT(fixture.window->isLocked(), 5000);
    QVERIFY(!fixture.find<QWidget>(QStringLiteral("protectionBanner"))->isVisible());
    fixture.typeSecret(password);
    QVERIFY(fixture.listed(3));
}

// Closing the window lets go of what was opened, once the layout the psychologist gave its list
// is kept for the next time.
void JournalLockTest::closingKeepsTheLayoutAndDropsTheList()
{
    LockFixture fixture(true);
    fixture.typeSecret(password);
    QVERIFY(fixture.listed(3));
    auto* table = fixture.window->findChild<QTableView*>(QStringLiteral("journalTable"));
    table->horizontalHeader()->resizeSection(1, 321);
    fixture.window->close();
    QVERIFY(!fixture.window->model());
    JournalWindow again(openFixtureSource, fixture.path(), fixture.items, *fixture.settings);
    again.show();
    QVERIFY(again.isLocked());
    again.findChild<QLineEdit*>(QStringLiteral("journalPassword"))->insert(password);
    QTest::keyClick(again.findChild<QLineEdit*>(QStringLiteral("journalPassword")), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(again.model() && again.model()->rowCount() == 3, 20000);
    QCOMPARE(again.findChild<QTableView*>(QStringLiteral("journalTable"))
                 ->horizontalHeader()
                 ->sectionSize(1),
             321);
}

// Opened with its password, a protected journal is searched, shown in detail and read on the
// group page as a journal kept in the clear is.
void JournalLockTest::openedJournalWorksAsBefore()
{
    LockFixture fixture(true);
    fixture.typeSecret(password);
    QVERIFY(fixture.listed(3));
    auto* search = fixture.find<QLineEdit>(QStringLiteral("journalSearch"));
    search->setText(QStringLiteral("ЕЛКИНА")); // ё read as е, letter case aside
    QTest::keyClick(search, Qt::Key_Return);
    QVERIFY(fixture.listed(1));
    JournalListModel& model = *fixture.window->model();
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("Ёлкина Дарья Павловна"));
    fixture.find<QTableView>(QStringLiteral("journalTable"))->selectRow(0);
    auto* detail = fixture.find<QPlainTextEdit>(QStringLiteral("reportLines"));
    QTRY_VERIFY(detail && detail->toPlainText().startsWith(QStringLiteral("Ёлкина Дарья Павловна")));
    search->clear();
    QTest::keyClick(search, Qt::Key_Return);
    QVERIFY(fixture.listed(3));
    fixture.action(QStringLiteral("acGroupPage"))->trigger();
    GroupPage* page = fixture.window->groupPage();
    QVERIFY(page);
    if (!page->isLoaded())
        QVERIFY(QSignalSpy(page, &GroupPage::loaded).wait(10000));
    QCOMPARE(page->rowsInTableOrder().size(), 3);
}

void JournalLockTest::newPasswordJudged_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("again");
    QTest::addColumn<QString>("said"); // a part of what the dialog says
    QTest::newRow("too short") << "Сад-7" << "Сад-7" << "не короче 8";
    QTest::newRow("typed differently") << "Сирень-над-рекой 1987!" << "Сирень-над-рекой 1988!"
                                       << "не совпадают";
    QTest::newRow("weak") << "12345678" << "12345678" << "легко подобрать";
}

void JournalLockTest::newPasswordJudged()
{
    QFETCH(QString, first);
    QFETCH(QString, again);
    QFETCH(QString, said);
    LockFixture fixture(false);
    QVERIFY(fixture.listed(3));
    fixture.action(QStringLiteral("acProtectJournal"))->trigger();
    // Guarded: a dialog closed after its work deletes itself.
    const QPointer<QDialog> dialog = fixture.find<QDialog>(QStringLiteral("protectDialog"));
    QVERIFY(dialog);
    dialog->findChild<QLineEdit*>(QStringLiteral("newPassword"))->insert(first);
    dialog->findChild<QLineEdit*>(QStringLiteral("newPasswordAgain"))->insert(again);
    QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    ok->click();
    QVERIFY(dialog->isVisible());
    const QString problem = dialog->findChild<QLabel*>(QStringLiteral("passwordProblem"))->text();
    QVERIFY2(problem.contains(said), qPrintable(problem));
    // The dialog makes room for the line: the explanation keeps every line it has.
    QCoreApplication::processEvents();
    auto* explanation = dialog->findChild<QLabel*>(QStringLiteral("passwordExplanation"));
    QVERIFY(explanation->height() >= explanation->heightForWidth(explanation->width()));
    QVERIFY(explanation->geometry().bottom() <
            dialog->findChild<QLineEdit*>(QStringLiteral("newPassword"))->geometry().top());
    QVERIFY(fixture.find<QWidget>(QStringLiteral("protectionBanner"))->isVisible());
    // Asked again, the dialog refuses again: no password it refused becomes the journal's.
    ok->click();
    QTest::qWait(200);
    QVERIFY(dialog && dialog->isVisible());
    QVERIFY(!fixture.find<QDialog>(QStringLiteral("recoveryCodeDialog")));
    QVERIFY(!JournalProtection::keysOf(fixture.path()));
}

void JournalLockTest::passwordChanged()
{
    LockFixture fixture(true);
    fixture.typeSecret(password);
    QVERIFY(fixture.listed(3));
    fixture.action(QStringLiteral("acChangePassword"))->trigger();
    // Guarded: a dialog closed after its work deletes itself.
    const QPointer<QDialog> dialog = fixture.find<QDialog>(QStringLiteral("changePasswordDialog"));
    QVERIFY(dialog);
    const auto fill = [dialog](const QString& current, const QString& chosen) {
        for (const char* name : {"currentPassword", "newPassword", "newPasswordAgain"}) {
            auto* field = dialog->findChild<QLineEdit*>(QLatin1String(name));
            field->clear();
            field->insert(name == std::string_view("currentPassword") ? current : chosen);
        }
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    };
    const QString chosen = QStringLiteral("Новый пароль: ёлка-2027");
    fill(QStringLiteral("не тот пароль"), chosen);
    QTRY_VERIFY(dialog->findChild<QLabel*>(QStringLiteral("passwordProblem"))
                    ->text()
                    .contains(QStringLiteral("Неверный пароль")));
    QVERIFY(dialog->isVisible());
    fill(fixture.recoveryCode, chosen);
    QMessageBox* told = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(told = fixture.window->findChild<QMessageBox*>(), 20000);
    QVERIFY(told->text().contains(QStringLiteral("Пароль журнала изменён")));
    QVERIFY(!dialog || !dialog->isVisible());
    told->accept();
    fixture.window->lock();
    fixture.typeSecret(password);
    QTRY_VERIFY(fixture.refusal().contains(QStringLiteral("Неверный пароль")));
    fixture.typeSecret(chosen);
    QVERIFY(fixture.listed(3));
}

// With "Сменить и ключи журнала", the window goes on with new keys and shows a new recovery code:
// the old password and code open nothing any more. A wrong password first changes nothing.
void JournalLockTest::keysChangedWithThePassword()
{
    LockFixture fixture(true);
    fixture.typeSecret(password);
    QVERIFY(fixture.listed(3));
    const QString oldFingerprint = JournalProtection::fingerprintOf(fixture.path());
    fixture.action(QStringLiteral("acChangePassword"))->trigger();
    const QPointer<QDialog> dialog = fixture.find<QDialog>(QStringLiteral("changePasswordDialog"));
    QVERIFY(dialog);
    auto* changeKeys = dialog->findChild<QCheckBox*>(QStringLiteral("changeKeys"));
    QVERIFY(changeKeys && !changeKeys->isChecked());
    QVERIFY(changeKeys->accessibleDescription().contains(QStringLiteral("--pin-journal-key")));
    changeKeys->setChecked(true);
    const QString chosen = QStringLiteral("Новый пароль: ёлка-2027");
    const auto fill = [dialog](const QString& current, const QString& again) {
        for (const char* name : {"currentPassword", "newPassword", "newPasswordAgain"}) {
            auto* field = dialog->findChild<QLineEdit*>(QLatin1String(name));
            field->clear();
            field->insert(name == std::string_view("currentPassword") ? current : again);
        }
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    };
    fill(QStringLiteral("не тот пароль"), chosen);
    QTRY_VERIFY(dialog->findChild<QLabel*>(QStringLiteral("passwordProblem"))
                    ->text()
                    .contains(QStringLiteral("Неверный пароль")));
    QVERIFY(fixture.listed(3)); // still shown, nothing let go of
    QCOMPARE(JournalProtection::fingerprintOf(fixture.path()), oldFingerprint);

    fill(password, chosen);
    QDialog* code = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (code = fixture.find<QDialog>(QStringLiteral("recoveryCodeDialog"))) && code->isVisible(),
        30000);
    const QString newCode = code->findChild<QLabel*>(QStringLiteral("recoveryCode"))->text();
    QVERIFY(!newCode.isEmpty() && newCode != fixture.recoveryCode);
    const QString newFingerprint = JournalProtection::fingerprintOf(fixture.path());
    QVERIFY(newFingerprint != oldFingerprint);
    QVERIFY(code->findChild<QLabel*>(QStringLiteral("keyFingerprint"))->text().contains(newFingerprint));
    code->findChild<QCheckBox*>(QStringLiteral("codeWrittenDown"))->setChecked(true);
    code->findChild<QPushButton*>(QStringLiteral("codeDone"))->click();
    QTRY_VERIFY(!fixture.find<QDialog>(QStringLiteral("recoveryCodeDialog")));
    QVERIFY(fixture.listed(3));
    // The status bar names the new key, not the one erased.
    const QString shownKey =
        fixture.window->findChild<QLabel*>(QStringLiteral("keyFingerprint"))->text();
    QVERIFY2(shownKey.contains(newFingerprint) && !shownKey.contains(oldFingerprint),
             qPrintable(shownKey));

    fixture.window->lock();
    auto* field = fixture.find<QLineEdit>(QStringLiteral("journalPassword"));
    for (const QString& old : {password, fixture.recoveryCode}) {
        fixture.typeSecret(old);
        // Each refused in turn: the field comes back, empty, once the derivation is done.
        QTRY_VERIFY_WITH_TIMEOUT(field->isEnabled() && field->text().isEmpty(), 20000);
        QVERIFY(fixture.refusal().contains(QStringLiteral("Неверный пароль")));
    }
    fixture.typeSecret(chosen);
    QVERIFY2(fixture.listed(3), qPrintable(fixture.refusal()));
}

void JournalLockTest::pinNamedAboveTheList_data()
{
    QTest::addColumn<QString>("pin");    // none, the journal's own, or the real key of a journal
                                         // whose key set a pupil swapped
    QTest::addColumn<bool>("realKept");  // the real key set still beside the journal
    QTest::addColumn<QString>("banner"); // a part of the banner's text; empty: no banner
    QTest::addColumn<bool>("opens");     // the psychologist's password opens the list

    QTest::newRow("no pin: anyone can redirect, and how to pin")
        << "none" << true << "sudo velmora --pin-journal-key" << true;
    QTest::newRow("the journal's own key pinned") << "own" << true << QString() << true;
    QTest::newRow("a swapped key set, the real one kept beside")
        << "swapped" << true << "Ключи журнала на этом компьютере подменены" << true;
    QTest::newRow("a swapped key set and the real one gone")
        << "swapped" << false << "Ключи журнала на этом компьютере подменены" << false;
}

// Above the list the window says what the pin says of the journal shown; a key set that is not
// the pinned one is named as swapped, the password is never tried on it, and the real set kept
// beside the journal opens it.
void JournalLockTest::pinNamedAboveTheList()
{
    QFETCH(QString, pin);
    QFETCH(bool, realKept);
    QFETCH(QString, banner);
    QFETCH(bool, opens);
    LockFixture fixture(true);
    const JournalKeys real = *JournalProtection::keysOf(fixture.path());
    fixture.window.reset();
    JournalWindow::Options options;
    if (pin != u"none")
        options.pinnedKey = real.publicKey();
    if (pin == u"swapped") {
        // As a pupil at the same account would, with a password of their own.
        const JournalKeys::Created pupil =
            JournalKeys::create(QStringLiteral("пароль ученика"), quickKdf());
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "pupil");
            db.setDatabaseName(fixture.path());
            QVERIFY(db.open());
            QSqlQuery query(db);
            query.prepare(QStringLiteral("UPDATE journal_key SET keys = ?"));
            query.addBindValue(pupil.keys->toBytes());
            QVERIFY(query.exec());
        }
        QSqlDatabase::removeDatabase(QStringLiteral("pupil"));
        if (!realKept)
            QVERIFY(QFile::remove(KeptKeysFile::pathFor(fixture.path())));
    }
    JournalWindow window(openFixtureSource, fixture.path(), fixture.items, *fixture.settings, {},
                         options);
    window.show();
    QVERIFY(window.isLocked());
    auto* shown = window.findChild<QLabel*>(QStringLiteral("pinBanner"));
    QCOMPARE(shown->isVisible(), !banner.isEmpty());
    QVERIFY2(shown->text().contains(banner), qPrintable(shown->text()));
    if (pin == u"none")
        QVERIFY(shown->text().contains(KeyFingerprint::textOf(real.publicKey())));
    if (pin == u"swapped")
        QVERIFY(shown->text().contains(KeyFingerprint::of(real.publicKey())));

    auto* field = window.findChild<QLineEdit*>(QStringLiteral("journalPassword"));
    field->insert(password);
    QTest::keyClick(field, Qt::Key_Return);
    if (opens) {
        QVERIFY(QTest::qWaitFor([&window] { return !window.isLocked(); }, 20000));
        return;
    }
    auto* refused = window.findChild<QLabel*>(QStringLiteral("unlockProblem"));
    QTRY_VERIFY(!refused->text().isEmpty());
    QVERIFY2(refused->text().contains(QStringLiteral("подменены")), qPrintable(refused->text()));
    QVERIFY(!refused->text().contains(QStringLiteral("Неверный пароль")));
    QVERIFY(window.isLocked());
}

QTEST_MAIN(JournalLockTest)
#include "tst_journallock.moc"
