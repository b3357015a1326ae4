/*
 * Walks the accessibility tree of the program's windows, the journal window and the group page,
 * and fails when a control a screen reader would announce has no name. It also compares the names
 * and descriptions that Qt reports with what the windows show. Two helpers do the looking:
 * namelessControls gathers the gaps of one window, and accessibleText reads one text of one
 * object. Qt's change events go through recordNotice into a shared list, which a test clears just
 * before the step whose events it wants to see. Accessibility has to be switched on and the
 * handler installed, in initTestCase, before a window's events can be recorded.
 */
#include "JournalWindowFixture.h"
#include "ProgramWindows.h"

#include "logic/ItemList.h"
#include "logic/NameFilter.h"
#include "logic/Temperament.h"
#include "logic/TestRun.h"
#include "server/ServerAddress.h"
#include "server/ServerOrLocalSource.h"
#include "ui/AboutUnit.h"
#include "ui/DiagrammaUnit.h"
#include "ui/FIOUnit.h"
#include "ui/TestUnit.h"
#include "ui/journal/GroupPage.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyleHints>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

#include <algorithm>
#include <memory>

namespace {

// The roles a screen reader announces by name when the user reaches them.
bool needsName(const QAccessibleInterface* iface)
{
    // The roles listed here need a name even where the keyboard cannot reach them, as with a label
    // or a picture. Another role needs one when it can take the focus.
    switch (iface->role()) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ButtonMenu:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::StaticText:
    case QAccessible::Graphic:
    case QAccessible::Grouping:
    case QAccessible::StatusBar:
    case QAccessible::MenuBar:
    case QAccessible::PopupMenu:
    case QAccessible::MenuItem:
        return true;
    default:
        return iface->state().focusable;
    }
}

// The role is printed as its number in QAccessible::Role. An interface with no QObject behind it,
// as a table's cell may have, shows "?" for its class and an empty name.
QString describe(const QAccessibleInterface* iface)
{
    const QObject* object = iface->object();
    return QStringLiteral("%1 %2 (role %3)")
        .arg(object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("?"),
             object ? object->objectName() : QString())
        .arg(int(iface->role()));
}

// Walks the whole tree under `iface`, hidden parts (a closed menu) included: every interface a
// reader would announce by name and that has none, by its path from the window.
void collectNameless(QAccessibleInterface* iface, const QString& path, QStringList& nameless)
{
    // The path starts empty at the window and grows by one description a level, so that a nameless
    // control can be found even when it has no object name.
    const QString here = path + QLatin1Char('/') + describe(iface);
    // A name made of spaces counts as none. The walk goes on below a nameless control, so one run
    // lists the gaps beneath it too.
    if (needsName(iface) && iface->text(QAccessible::Name).trimmed().isEmpty())
        nameless.append(here);
    // An interface may return null for a child it counts; such a place is skipped.
    for (int i = 0; i < iface->childCount(); ++i) {
        if (QAccessibleInterface* child = iface->child(i))
            collectNameless(child, here, nameless);
    }
}

QStringList namelessControls(QWidget* window)
{
    QStringList nameless;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(window);
    // needsName lists neither the window nor the dialog role, so a missing title has to be looked
    // for apart from the walk.
    if (iface->text(QAccessible::Name).isEmpty())
        nameless.append(describe(iface)); // the window, by its title
    collectNameless(iface, QString(), nameless);
    return nameless;
}

// What Qt tells a screen reader, kept for the test to look at.
struct Notice {
    // Compared by address and never dereferenced, so an entry may outlast its object.
    const QObject* object;
    QAccessible::Event type;
};
// Global because Qt's update handler is a plain function pointer, with no place for a context such
// as the test object.
QList<Notice> notices;

// Copies out the two values the tests compare and keeps no pointer to the event, which belongs to
// the caller and need not live past this call.
void recordNotice(QAccessibleEvent* event)
{
    notices.append({event->object(), event->type()});
}

// True if the event came at least once since the list was last cleared; neither the count nor the
// order is looked at.
bool noticed(const QObject* object, QAccessible::Event type)
{
    return std::any_of(notices.cbegin(), notices.cend(), [&](const Notice& notice) {
        return notice.object == object && notice.type == type;
    });
}

// An object without an interface gives a visible placeholder, so that a comparison fails with a
// readable message where a null pointer would have ended the run.
QString accessibleText(QObject* object, QAccessible::Text which)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(which) : QStringLiteral("<no interface>");
}

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test calls init and cleanup around each test function, and around each data row of one,
    // so no row sees answers given in another.
    void init();
    void cleanup();

    void everyControlIsNamed_data();
    void everyControlIsNamed();
    void questionWindowSpeaksTheItem_data();
    void questionWindowSpeaksTheItem();
    void statusMessageIsSpoken();
    void journalWindowIsNamedAndRead();
    void journalWindowOnServerIsNamedAndRead();
    void groupPageIsNamedAndRead();

private:
    // Made anew by init, so the test run in it begins at the first item each time.
    std::unique_ptr<ProgramWindows> m_program;
};

void AccessibilityTest::initTestCase()
{
    // Offscreen, no screen reader turns accessibility on; without it Qt tells nobody of changes.
    QPlatformAccessibility* platform =
        QGuiApplicationPrivate::platformIntegration()->accessibility();
    QVERIFY(platform);
    platform->setActive(true);
    QVERIFY(QAccessible::isActive());
    QAccessible::installUpdateHandler(recordNotice);
    // The question window holds back an answer that follows too closely on the last. At an
    // interval of 1 ms a wait of 2 ms is enough, and the row of 56 answers spends little more than
    // 112 ms waiting.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(1);
}

void AccessibilityTest::cleanupTestCase()
{
    // From here on nothing is added to the list, whatever Qt still reports while the program ends.
    QAccessible::installUpdateHandler(nullptr);
}

void AccessibilityTest::init()
{
    m_program = std::make_unique<ProgramWindows>();
    m_program->testee.findChild<QLineEdit*>(QStringLiteral("edtFIO"))
        ->setText(QStringLiteral("Иванов Иван"));
    // Building the windows and setting the name may raise notices of their own; the test starts
    // without them.
    notices.clear();
}

void AccessibilityTest::cleanup()
{
    // The windows go first, so that notices raised by their destruction are dropped as well. An
    // address left in the list could otherwise match a new widget that is given the same memory.
    m_program.reset();
    notices.clear();
}

void AccessibilityTest::everyControlIsNamed_data()
{
    addWindowRows();
}

void AccessibilityTest::everyControlIsNamed()
{
    QFETCH(Window, window);

    // The window is shown before the walk because some windows fill themselves as they open, and
    // the walk should see what a user would meet.
    QWidget* shown = m_program->show(window);
    QVERIFY(shown);

    const QStringList nameless = namelessControls(shown);
    // The message lists the path of each nameless control, one to a line, so one failure shows all
    // the gaps of that window.
    QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(QLatin1Char('\n'))));
}

void AccessibilityTest::questionWindowSpeaksTheItem_data()
{
    // The number of answers given before the check, so the item on screen is one further: 0
    // answers show 1/57, and 56 show 57/57.
    QTest::addColumn<int>("answered");

    QTest::newRow("the first item, as the window opens") << 0;
    QTest::newRow("after the first answer") << 1;
    QTest::newRow("the last item") << 56;
}

// The focus stays on an answer button while the items change under it: what the reader reads
// for the focused control must be the item now shown, and the reader must be told it changed.
void AccessibilityTest::questionWindowSpeaksTheItem()
{
    QFETCH(int, answered);

    TfrmTest& questions = m_program->questions;
    auto* progress = questions.findChild<QGroupBox*>(QStringLiteral("grboxVopros"));
    auto* item = questions.findChild<QLabel*>(QStringLiteral("lblVopros"));
    auto* yes = questions.findChild<QPushButton*>(QStringLiteral("BitBtn_3"));
    auto* no = questions.findChild<QPushButton*>(QStringLiteral("BitBtn_2"));
    QVERIFY(progress && item && yes && no);

    questions.show();
    // No widget of the window has the application's focus until the window is active, so the focus
    // check below depends on this wait.
    QVERIFY(QTest::qWaitForWindowActive(&questions));
    QTRY_COMPARE(QApplication::focusWidget(), yes);
    for (int k = 1; k <= answered; ++k) {
        // Cleared before each answer, so that after the loop the list holds the notices of the
        // last change of item alone.
        notices.clear();
        QTest::qWait(2); // past the double-click guard
        // The key goes to whatever holds the focus, and the test never sets the focus back: if an
        // answer moved it off the buttons, the next one would not register and the check below
        // would fail.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        // The run starts at question 1, so the first answer leads to 2 and the 56th to 57.
        QCOMPARE(m_program->run.QuestionNo, k + 1);
    }

    const int shown = answered + 1;
    const QString caption = QStringLiteral("%1/57").arg(shown);
    const QString text = m_program->items.item(shown);
    // Position and item are joined into one description, for example "2/57. " and then the item's
    // text. A reader on the button thus gives both without leaving it.
    const QString spoken = caption + QStringLiteral(". ") + text;

    QCOMPARE(accessibleText(QApplication::focusWidget(), QAccessible::Description), spoken);
    // Both buttons carry the item, since the user may move between them. Their names must stay
    // their own captions, or the reader could not tell yes from no.
    for (QPushButton* button : {yes, no}) {
        QCOMPARE(accessibleText(button, QAccessible::Description), spoken);
        QCOMPARE(accessibleText(button, QAccessible::Name), button->text());
    }
    QCOMPARE(accessibleText(progress, QAccessible::Name), caption);
    QCOMPARE(accessibleText(item, QAccessible::Name), text);

    // With no answer given the item has not changed, and there is no notice to expect.
    if (answered > 0) {
        for (QPushButton* button : {yes, no})
            QVERIFY2(noticed(button, QAccessible::DescriptionChanged), qPrintable(button->text()));
        QVERIFY(noticed(progress, QAccessible::NameChanged));
        QVERIFY(noticed(item, QAccessible::NameChanged));
    }
}

// A refused character beeps and shows a message; a reader hears the message, and the status bar
// keeps a name while there is none.
void AccessibilityTest::statusMessageIsSpoken()
{
    TfrmFIO& testee = m_program->testee;
    auto* status = testee.findChild<QStatusBar*>(QStringLiteral("StatusBar1"));
    auto* name = testee.findChild<QLineEdit*>(QStringLiteral("edtFIO"));
    QVERIFY(status && name);
    testee.show();
    QVERIFY(QTest::qWaitForWindowActive(&testee));
    // Kept to compare with later: the message must appear as the description and leave the name as
    // it was.
    const QString statusName = accessibleText(status, QAccessible::Name);
    QVERIFY(!statusName.isEmpty());
    QCOMPARE(accessibleText(status, QAccessible::Description), QString());

    notices.clear();
    // A digit is not accepted in a name, so this key brings up the refusal message.
    QTest::keyClick(name, Qt::Key_1);
    QCOMPARE(status->currentMessage(), NameFilter::RefusalMessage.toString());
    QCOMPARE(accessibleText(status, QAccessible::Description), status->currentMessage());
    QVERIFY(noticed(status, QAccessible::DescriptionChanged));
    QCOMPARE(accessibleText(status, QAccessible::Name), statusName);

    const QString letter = QStringLiteral("ф");
    // QTest::keyClick takes a Latin character, so the Cyrillic letter is sent as text along with a
    // key code made from its capital. Once it is accepted, the message and the description must
    // both be empty again.
    QTest::sendKeyEvent(QTest::Click, name, Qt::Key(letter.front().toUpper().unicode()), letter,
                        Qt::NoModifier);
    QCOMPARE(status->currentMessage(), QString());
    QCOMPARE(accessibleText(status, QAccessible::Description), QString());
}

// The journal window passes the same walk, with a result shown in detail, and a reader hears
// the list's cells as they are shown, the reason of an unreliable result included.
void AccessibilityTest::journalWindowIsNamedAndRead()
{
    // The first record's lie score of 8 makes it unreliable and it has no group; the second is
    // reliable and in a group. The second was finished a day later and stands in row 0.
    JournalWindowFixture fixture(
        {recordOf(QStringLiteral("Жуков Иван"), moscow(1), 15, 20, 8),
         inGroup(recordOf(QStringLiteral("Ёлкина Дарья"), moscow(2), 9, 4, 2),
                 QStringLiteral("7Б"))});
    JournalWindow& window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(fixture.model().isComplete());
    auto* table = window.findChild<QTableView*>(QStringLiteral("journalTable"));
    QVERIFY(table);
    // The walk has to wait for this, or it would pass over the detail of a result not yet shown.
    QTRY_VERIFY(table->currentIndex().isValid()); // the first result, shown in detail

    const QStringList nameless = namelessControls(&window);
    QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(QLatin1Char('\n'))));

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(table);
    QAccessibleTableInterface* cells = iface ? iface->tableInterface() : nullptr;
    QVERIFY(cells);
    QCOMPARE(cells->rowCount(), 2);
    QCOMPARE(cells->columnCount(), int(JournalListModel::ColumnCount));
    // Goes through the table's accessible interface, as a reader does, and not through the model,
    // so that what is compared is what the view passes on.
    const auto cellText = [&](int row, int column, QAccessible::Text which) {
        QAccessibleInterface* cell = cells->cellAt(row, column);
        return cell ? cell->text(which) : QStringLiteral("<no cell>");
    };
    QCOMPARE(cellText(0, JournalListModel::Name, QAccessible::Name),
             QStringLiteral("Ёлкина Дарья"));
    QCOMPARE(cellText(1, JournalListModel::Name, QAccessible::Name), QStringLiteral("Жуков Иван"));
    QCOMPARE(cellText(1, JournalListModel::Extraversion, QAccessible::Name), QStringLiteral("15"));
    // The cell shows a figure, but its name must also say that the result is unreliable, which a
    // reader could not learn from a colour or a mark.
    QCOMPARE(cellText(1, JournalListModel::Lie, QAccessible::Name),
             QStringLiteral("8, результат ненадёжен"));
    QCOMPARE(cellText(1, JournalListModel::Name, QAccessible::Description),
             QStringLiteral("Отметки достоверности: искренность 8 из 9"));
    // The marks' column says them in words, and that there are none.
    QCOMPARE(cellText(1, JournalListModel::Validity, QAccessible::Name),
             QStringLiteral("Отметки достоверности: искренность 8 из 9"));
    QCOMPARE(cellText(0, JournalListModel::Validity, QAccessible::Name),
             QStringLiteral("Отметок достоверности нет"));
    QCOMPARE(cellText(0, JournalListModel::Temperament, QAccessible::Name),
             QStringLiteral("флегматик"));
    QCOMPARE(cellText(0, JournalListModel::Group, QAccessible::Name), QStringLiteral("7Б"));
    QCOMPARE(cellText(1, JournalListModel::Group, QAccessible::Name), QStringLiteral("без группы"));
    QCOMPARE(
        accessibleText(window.findChild<QWidget*>(QStringLiteral("groupLine")), QAccessible::Name),
        QStringLiteral("Группа: 7Б"));

    // The group dialog too, and why a name is refused.
    window.findChild<QAction*>(QStringLiteral("acSetGroup"))->trigger();
    // The trigger returns with the dialog still open, so the test can go on to fill it in and wait
    // for it to appear.
    auto* dialog = window.findChild<QDialog*>(QStringLiteral("groupDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    dialog->findChild<QComboBox*>(QStringLiteral("groupName"))->setCurrentText(QString(61, u'Я'));
    // Accepting a name of 61 letters must bring up the reason for the refusal. The walk comes
    // after it, so that the line with the reason is checked too.
    dialog->accept();
    const QStringList namelessInDialog = namelessControls(dialog);
    QVERIFY2(namelessInDialog.isEmpty(), qPrintable(namelessInDialog.join(QLatin1Char('\n'))));
    QCOMPARE(accessibleText(dialog->findChild<QWidget*>(QStringLiteral("groupProblem")),
                            QAccessible::Name),
             GroupName::problem(QString(61, u'Я')));
    dialog->reject();

    auto* chart = window.findChild<QWidget*>(QStringLiteral("temperamentChart"));
    QVERIFY(chart);
    // Row 0 is the current result, with extraversion 9 and neuroticism 4, and the chart must
    // describe that point.
    QCOMPARE(accessibleText(chart, QAccessible::Description), Temperament::chartDescription(9, 4));
}

// On a journal server that does not answer, the window shows this computer's journal: the
// banner, the waiting count and the computer column pass the same walk, and a reader hears why.
void AccessibilityTest::journalWindowOnServerIsNamedAndRead()
{
    QString why;
    // A socket folder that does not exist: the server is refused at once, with no network.
    const ServerAddress unreachable = ServerAddress::parse(
        QStringLiteral("host=/nonexistent/velmora-socket dbname=velmora user=velmora_lab"), &why);
    QVERIFY2(unreachable.isValid(), qPrintable(why));
    // Holds the address by reference, so the address is declared before the fixture and outlives
    // the window that uses this function.
    const auto openOnServer = [&unreachable](const QString& path) -> JournalWindow::OpenedSource {
        Journal::Opened opened = Journal::open(path);
        if (!opened.journal)
            return {nullptr, opened.error.reason()};
        return {std::make_unique<ServerOrLocalSource>(unreachable, std::move(opened.journal)),
                QString()};
    };
    // Kept in a variable because the computer's name, compared at the end, is read back from the
    // record itself.
    const QList<JournalRecord> records = {
        recordOf(QStringLiteral("Жуков Иван"), moscow(1), 15, 20, 8),
        recordOf(QStringLiteral("Ёлкина Дарья"), moscow(2), 9, 4, 2)};
    JournalWindowFixture fixture(records, openOnServer);
    JournalWindow& window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* banner = window.findChild<QLabel*>(QStringLiteral("serverBanner"));
    auto* unsent = window.findChild<QLabel*>(QStringLiteral("unsentCount"));
    QVERIFY(banner && unsent);
    // The banner appears after the attempt to reach the server has failed, so it is given 10 s,
    // longer than the usual wait of QTRY_VERIFY.
    QTRY_VERIFY_WITH_TIMEOUT(banner->isVisible(), 10000);
    QTRY_VERIFY(fixture.model().isComplete());
    QTRY_COMPARE(fixture.model().rowCount(), 2);

    const QStringList nameless = namelessControls(&window);
    QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(QLatin1Char('\n'))));
    QCOMPARE(accessibleText(banner, QAccessible::Description), banner->text());
    QVERIFY2(banner->text().contains(QStringLiteral("Показан журнал этого компьютера")),
             qPrintable(banner->text()));
    // Both records were written to the local journal and neither could be sent, hence 2.
    QTRY_COMPARE(accessibleText(unsent, QAccessible::Name),
                 QStringLiteral("Не отправлено на сервер: 2"));

    auto* table = window.findChild<QTableView*>(QStringLiteral("journalTable"));
    QVERIFY(table);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(table);
    QAccessibleTableInterface* cells = iface ? iface->tableInterface() : nullptr;
    QVERIFY(cells);
    // The computer column comes on top of ColumnCount: the window on a plain journal file has
    // exactly ColumnCount columns, and this one has one more.
    QCOMPARE(cells->columnCount(), int(JournalListModel::ColumnCount) + 1);
    QCOMPARE(fixture.model().headerData(JournalListModel::Host, Qt::Horizontal).toString(),
             QStringLiteral("Компьютер"));
    QAccessibleInterface* host = cells->cellAt(0, JournalListModel::Host);
    QVERIFY(host);
    QCOMPARE(host->text(QAccessible::Name), records.last().hostName); // the newest, on top
}

// The group page passes the same walk, and a reader hears what the circle, the figures and the
// unreliable results show: every place of the circle with its count, the temperaments with their
// shares, the scales with their figures.
void AccessibilityTest::groupPageIsNamedAndRead()
{
    JournalWindowFixture fixture({recordOf(QStringLiteral("Жуков Иван"), moscow(1))});
    // Declared before the page, which is given a reference to it, so the page is destroyed first.
    LocalJournalSource source(Journal::open(fixture.journalPath()).journal);
    GroupPage page(source, JournalFilter());
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // The page's own reading of the journal has to be over before showRecords gives it other
    // results, or the late reading could replace them.
    QTRY_VERIFY(page.isLoaded());
    const auto row = [](const QString& name, int extraversion, int neuroticism, int lie) {
        JournalRecord made;
        made.name = name;
        made.finishedAt = moscow(1);
        made.extraversion = extraversion;
        made.neuroticism = neuroticism;
        made.lie = lie;
        // Answers yes at 0, 3, 6 and so on and no elsewhere, so that the record is not one of
        // identical answers, which could be marked as unreliable for that alone.
        for (int i = 0; i < AnswerKey::ItemCount; ++i) // a testee who read and answered
            made.answers.answeredYes[i] = i % 3 == 0;
        return made;
    };
    page.showRecords({row(QStringLiteral("Жуков Иван"), 15, 20, 8),
                      row(QStringLiteral("Ёлкина Дарья"), 9, 4, 2),
                      row(QStringLiteral("Орлов Павел"), 9, 4, 3)});

    const QStringList nameless = namelessControls(&page);
    QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(QLatin1Char('\n'))));

    auto* chart = page.findChild<QWidget*>(QStringLiteral("temperamentChart"));
    QVERIFY(chart);
    // Two of the three records share the place 9 and 4, so the description must give it a count of
    // 2, and 15 and 20 a count of 1.
    const QString places = accessibleText(chart, QAccessible::Description);
    QVERIFY2(places.contains(QStringLiteral("экстраверсия 9, нейротизм 4: 2; экстраверсия 15, "
                                            "нейротизм 20: 1")),
             qPrintable(places));
    // Two of three is 66.7 %, shown rounded as 67 %.
    QVERIFY(accessibleText(page.findChild<QLabel*>(QStringLiteral("groupTemperaments")),
                           QAccessible::Name)
                .contains(QStringLiteral("Флегматик: 2 (67 %)")));
    // Of the lie scores 8, 2 and 3, the 8 makes a result unreliable, so that record must be named
    // here.
    QVERIFY(accessibleText(page.findChild<QLabel*>(QStringLiteral("groupUnreliable")),
                           QAccessible::Name)
                .contains(QStringLiteral("Жуков Иван")));
    // The scores 15, 9 and 9 have the mean 33 / 3 = 11. Their squared deviations 16, 4 and 4 add
    // up to 24, and 24 / 2 = 12 has the root 3.46, shown as 3,5. The divisor is one less than the
    // number of records; dividing by 3 would give 2,8.
    QVERIFY(accessibleText(page.findChild<QTableWidget*>(QStringLiteral("groupScales")),
                           QAccessible::Description)
                .contains(QStringLiteral("Экстраверсия: среднее 11,0, ст. откл. 3,5, от 9 до 15")));
}

// The test class is declared in this source file, so moc's output for it is included after it;
// without that include its meta-object would be missing at link time.
QTEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
