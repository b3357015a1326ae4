/*
 * Tests the window where the testee enters a name: which characters get in, which are refused with
 * a message, and when the test may begin. init() builds a new window for each data row and keeps
 * pointers to its name field, Next button and status bar; most checks are that these three agree
 * after some input. Keys go in by two routes: typeText() sends a character without a scan code, so
 * the character decides, while pressKey() adds the key's position, which picks the letter where
 * that position is a known one. Events are delivered directly, so their effect can be checked on
 * the next line.
 */
#include "ui/FIOUnit.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// Expected in the status bar after refused input. Accepted input has to leave the bar empty, so
// the tests compare it with this text or with an empty string.
const QString refusal = QStringLiteral("Только русские буквы");

// Qt's key code for a character key: the upper-case letter's code, as a keyboard reports it.
Qt::Key keyFor(QChar c)
{
    // я (U+044F) becomes Я (U+042F), so both cases of a letter share one key code, as "a" and "A"
    // share Qt::Key_A. Digits and signs have no upper case and keep their own code.
    return Qt::Key(c.toUpper().unicode());
}

// A key press as the window system delivers it, with the key's physical position.
void pressKey(QWidget* field, const QString& text, quint32 scanCode,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // A dead key comes without text, so there is no character to derive a code from.
    const Qt::Key key = text.size() == 1 ? keyFor(text.front()) : Qt::Key_unknown;
    // Built by hand because QTest's key functions take no scan code. The two zeros are the native
    // virtual key and the native modifiers.
    QKeyEvent press(QEvent::KeyPress, key, modifiers, scanCode, 0, 0, text);
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, scanCode, 0, 0, text);
    QApplication::sendEvent(field, &release);
}

// Types each character as a key press carrying it, as a layout that has the character would.
void typeText(QWidget* field, const QString& text)
{
    // An empty string sends nothing, which start() relies on for its rows with an empty field.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, field, keyFor(c), QString(c), Qt::NoModifier);
}

} // namespace

class FIOUnitTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void titleAndSize();
    void typedCharacter_data();
    void typedCharacter();
    void controlKey_data();
    void controlKey();
    void deletingLastCharacterDisablesNext();
    void start_data();
    void start();
    void paste_data();
    void paste();
    void physicalKey_data();
    void physicalKey();
    void exitButtonTerminates();
    void closingTerminates();
    void aboutButtonAsksForAbout();

private:
    // One test object serves all rows, so init() sets the count back to 0 before the window's
    // callback can add to it.
    int m_terminations = 0;
    std::unique_ptr<TfrmFIO> m_window;
    // The window owns these three widgets. The pointers dangle after cleanup() until the next
    // init() looks them up again.
    QLineEdit* m_name = nullptr;
    QPushButton* m_next = nullptr;
    QStatusBar* m_status = nullptr;
};

void FIOUnitTest::init()
{
    m_terminations = 0;
    m_window = std::make_unique<TfrmFIO>([this] { ++m_terminations; });
    m_name = m_window->findChild<QLineEdit*>(QStringLiteral("edtFIO"));
    m_next = m_window->findChild<QPushButton*>(QStringLiteral("btnNext"));
    m_status = m_window->findChild<QStatusBar*>(QStringLiteral("StatusBar1"));
    // A renamed widget is caught here instead of by a null pointer in a test: Qt Test skips the
    // test function when init() fails.
    QVERIFY(m_name && m_next && m_status);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void FIOUnitTest::cleanup()
{
    m_window.reset();
}

void FIOUnitTest::titleAndSize()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("методика Айзенка-EPI"));
    QCOMPARE(m_window->size(), QSize(448, 358));
    // With minimum and maximum both equal to the size, the window cannot be resized.
    QCOMPARE(m_window->minimumSize(), QSize(448, 358));
    QCOMPARE(m_window->maximumSize(), QSize(448, 358));
    QVERIFY(m_name->text().isEmpty());
    QVERIFY(!m_next->isEnabled());
}

void FIOUnitTest::typedCharacter_data()
{
    QTest::addColumn<QString>("character");
    QTest::addColumn<bool>("accepted");

    // А (U+0410) and я (U+044F) are the ends of the accepted range. Ё (U+0401) and ё (U+0451) lie
    // just outside it and are refused in the last rows.
    QTest::newRow("А, first letter") << QStringLiteral("А") << true;
    QTest::newRow("я, last letter") << QStringLiteral("я") << true;
    QTest::newRow("space") << QStringLiteral(" ") << true;
    // Looks like the Cyrillic а but is U+0061, so it is refused.
    QTest::newRow("Latin letter") << QStringLiteral("a") << false;
    QTest::newRow("digit") << QStringLiteral("7") << false;
    QTest::newRow("hyphen") << QStringLiteral("-") << false;
    QTest::newRow("apostrophe") << QStringLiteral("'") << false;
    QTest::newRow("Ё") << QStringLiteral("Ё") << false;
    QTest::newRow("ё") << QStringLiteral("ё") << false;
}

// Each character goes into an empty field; then an accepted letter follows it.
void FIOUnitTest::typedCharacter()
{
    QFETCH(QString, character);
    QFETCH(bool, accepted);

    typeText(m_name, character);
    QCOMPARE(m_name->text(), accepted ? character : QString());
    QCOMPARE(m_status->currentMessage(), accepted ? QString() : refusal);
    QCOMPARE(m_next->isEnabled(), accepted);

    // Shows that a refusal does not block the field and that its message goes with the next
    // accepted key: after "7" the field holds "Б", after "А" it holds "АБ".
    typeText(m_name, QStringLiteral("Б"));
    QCOMPARE(m_name->text(), (accepted ? character : QString()) + u'Б');
    QCOMPARE(m_status->currentMessage(), QString());
    QVERIFY(m_next->isEnabled());
}

void FIOUnitTest::controlKey_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QString>("text"); // what X11 puts in the key press
    QTest::addColumn<QString>("kept");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<bool>("refused");

    // The field holds "Иван" with the cursor after "И".
    QTest::newRow("Esc is refused") << Qt::Key_Escape << "\x1b" << "Иван" << 1 << true;
    QTest::newRow("left arrow") << Qt::Key_Left << "" << "Иван" << 0 << false;
    QTest::newRow("Home") << Qt::Key_Home << "" << "Иван" << 0 << false;
    QTest::newRow("End") << Qt::Key_End << "" << "Иван" << 4 << false;
    // With the cursor after И, the letter в is removed: "Иан" remains and the cursor stays at 1.
    QTest::newRow("Delete") << Qt::Key_Delete << "\x7f" << "Иан" << 1 << false;
    QTest::newRow("Tab") << Qt::Key_Tab << "\t" << "Иван" << 1 << false;
    // Comes without text, like key 0 below, but has to pass in silence, or the refusal would
    // appear each time Shift goes down for a capital.
    QTest::newRow("Shift alone") << Qt::Key_Shift << "" << "Иван" << 1 << false;
    // A character key whose character the system could not read (Wine without the user's
    // locale sends key 0 without text) is refused aloud, not dropped unseen.
    QTest::newRow("key 0 without text") << Qt::Key(0) << "" << "Иван" << 1 << true;
    QTest::newRow("unknown key without text") << Qt::Key_unknown << "" << "Иван" << 1 << true;
    QTest::newRow("dead key that made no letter") << Qt::Key_Dead_Acute << "" << "Иван" << 1
                                                  << true;
}

void FIOUnitTest::controlKey()
{
    QFETCH(Qt::Key, key);
    QFETCH(QString, text);
    QFETCH(QString, kept);
    QFETCH(int, cursor);
    QFETCH(bool, refused);

    typeText(m_name, QStringLiteral("Иван"));
    // Typing leaves the cursor at 4. At 1 it has letters on both sides, so a move either way or a
    // deletion shows.
    m_name->setCursorPosition(1);
    QTest::sendKeyEvent(QTest::Click, m_name, key, text, Qt::NoModifier);
    QCOMPARE(m_name->text(), kept);
    QCOMPARE(m_name->cursorPosition(), cursor);
    QCOMPARE(m_status->currentMessage(), refused ? refusal : QString());
}

void FIOUnitTest::deletingLastCharacterDisablesNext()
{
    typeText(m_name, QStringLiteral("Ия"));
    // Next has to follow deletions as well as typing: with one letter left it stays enabled, with
    // none it is disabled.
    QTest::keyClick(m_name, Qt::Key_Backspace);
    QCOMPARE(m_name->text(), QStringLiteral("И"));
    QVERIFY(m_next->isEnabled());
    QTest::keyClick(m_name, Qt::Key_Backspace);
    QCOMPARE(m_name->text(), QString());
    QVERIFY(!m_next->isEnabled());
}

void FIOUnitTest::start_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("started");

    QTest::newRow("Enter in an empty field") << QString() << "Return" << false;
    QTest::newRow("keypad Enter in an empty field") << QString() << "Enter" << false;
    // A single space is enough to start, since the condition is that the text is not empty, not
    // that it holds a letter.
    QTest::newRow("Enter with only a space") << QStringLiteral(" ") << "Return" << true;
    QTest::newRow("keypad Enter with a name") << QStringLiteral("Иванов") << "Enter" << true;
    QTest::newRow("button with a name") << QStringLiteral("Иванов Иван") << "button" << true;
    // Next is disabled while the field is empty, so the click does nothing.
    QTest::newRow("button with an empty field") << QString() << "button" << false;
}

void FIOUnitTest::start()
{
    QFETCH(QString, name);
    QFETCH(QString, how);
    QFETCH(bool, started);

    // A spy records signals only from its construction on, so it must exist before the key or
    // click that starts the test.
    QSignalSpy testStarted(m_window.get(), &TfrmFIO::testStarted);
    typeText(m_name, name);
    if (how == u"button")
        QTest::mouseClick(m_next, Qt::LeftButton);
    else
        QTest::keyClick(m_name, how == u"Return" ? Qt::Key_Return : Qt::Key_Enter);

    QCOMPARE(testStarted.count(), started ? 1 : 0);
    // Starting hides the window but does not end the program, so the termination count below stays
    // 0.
    QCOMPARE(m_window->isVisible(), !started);
    QCOMPARE(m_window->testeeName(), name);
    QCOMPARE(m_terminations, 0);
}

void FIOUnitTest::paste_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("kept");

    QTest::newRow("hyphenated surname")
        << QStringLiteral("Римский-Корсаков") << QStringLiteral("РимскийКорсаков");
    QTest::newRow("Russian name") << QStringLiteral("Иванов Иван") << QStringLiteral("Иванов Иван");
    QTest::newRow("Ё") << QStringLiteral("Ёлкин") << QStringLiteral("лкин");
    QTest::newRow("Latin only") << QStringLiteral("Smith") << QString();
    // The break is dropped, not turned into a space, so the two words run together.
    QTest::newRow("line break") << QStringLiteral("Иванов\nИван") << QStringLiteral("ИвановИван");
}

void FIOUnitTest::paste()
{
    QFETCH(QString, pasted);
    QFETCH(QString, kept);

    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(m_name, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(m_name->text(), kept);
    // Losing even one character brings up the refusal: from "Ёлкин" the field takes "лкин" and the
    // message still appears.
    QCOMPARE(m_status->currentMessage(), kept == pasted ? QString() : refusal);
    QCOMPARE(m_next->isEnabled(), !kept.isEmpty());

    // The same through the field's own paste, as the context menu does it.
    m_name->clear();
    // Without this, a refusal left from the first paste could satisfy the check below.
    m_status->clearMessage();
    m_name->paste();
    QCOMPARE(m_name->text(), kept);
    QCOMPARE(m_status->currentMessage(), kept == pasted ? QString() : refusal);
}

void FIOUnitTest::physicalKey_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("scanCode");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("kept");

    // Held in the flags type because a row's value must have exactly its column's type, and
    // Qt::ShiftModifier alone is a plain enum value.
    const Qt::KeyboardModifiers none;
    const Qt::KeyboardModifiers shift(Qt::ShiftModifier);
    const Qt::KeyboardModifiers alt(Qt::AltModifier);

    // Scan codes are X11's: the kernel's key code plus 8.
    QTest::newRow("q gives й") << "q" << 24u << none << QStringLiteral("й");
    QTest::newRow("Q gives Й") << "Q" << 24u << shift << QStringLiteral("Й");
    QTest::newRow("; gives ж") << ";" << 47u << none << QStringLiteral("ж");
    // ":" has no upper or lower case of its own, so the text's case cannot supply the capital Ж.
    QTest::newRow("Shift+: gives Ж") << ":" << 47u << shift << QStringLiteral("Ж");
    QTest::newRow("m gives ь") << "m" << 58u << none << QStringLiteral("ь");
    QTest::newRow("Russian ф on its key")
        << QStringLiteral("ф") << 38u << none << QStringLiteral("ф");
    // The layout's own letter is set aside: і is not a Russian letter, but key 39 is the one that
    // carries ы.
    QTest::newRow("Ukrainian і gives ы")
        << QStringLiteral("і") << 39u << none << QStringLiteral("ы");
    // A dead key types nothing of its own.
    QTest::newRow("dead key gives х") << QString() << 34u << none << QStringLiteral("х");
    QTest::newRow("digit row is refused") << "1" << 10u << none << QString();
    // The key left of 1 carries ё, which the name refuses, whatever the layout has there.
    QTest::newRow("` gives ё, refused") << "`" << 49u << none << QString();
    QTest::newRow("dead key left of 1 gives ё, refused") << QString() << 49u << none << QString();

    // A key with no Russian letter types none, whatever letter the layout has on it; a dead key
    // there is refused aloud like any other key without a letter.
    QTest::newRow("bg б on . is refused") << QStringLiteral("б") << 61u << none << QString();
    QTest::newRow("bg Б on Shift+. is refused") << QStringLiteral("Б") << 61u << shift << QString();
    QTest::newRow("bg phonetic ю on \\ is refused")
        << QStringLiteral("ю") << 51u << none << QString();
    QTest::newRow("bg phonetic Ю on Shift+\\ is refused")
        << QStringLiteral("Ю") << 51u << shift << QString();
    QTest::newRow("bg б on . with right Alt is refused")
        << QStringLiteral("б") << 61u << alt << QString();
    QTest::newRow("Latin letter on a key beyond the 102 is refused")
        << QStringLiteral("q") << 97u << none << QString();
    // Wine numbers a layout's keys so where it does not recognise the layout: the letter the
    // layout typed is taken as it is.
    QTest::newRow("Russian letter on a key beyond the 102 is typed")
        << QStringLiteral("б") << 97u << none << QStringLiteral("б");
    QTest::newRow("de dead ´ is refused") << QString() << 21u << none << QString();
    QTest::newRow("us intl dead ^ on Shift+6 is refused") << QString() << 15u << shift << QString();

    // AltGr with a letter key types that key's Russian letter on every layout: as the third
    // level, as the right Alt of a layout without one (bg), as Ctrl+Alt (Windows).
    QTest::newRow("third level on ф's key gives ф")
        << QStringLiteral("ы") << 38u << Qt::KeyboardModifiers(Qt::GroupSwitchModifier)
        << QStringLiteral("ф");
    QTest::newRow("bg right Alt on ф's key gives ф")
        << QStringLiteral("ь") << 38u << alt << QStringLiteral("ф");
    QTest::newRow("bg phonetic Shift + right Alt on Й's key gives Й")
        << QStringLiteral("Я") << 24u << (Qt::ShiftModifier | Qt::AltModifier)
        << QStringLiteral("Й");
    // Ctrl is held, yet the key must still type, so a combination with Ctrl cannot be treated as a
    // shortcut without looking at Alt.
    QTest::newRow("bg Ctrl+Alt on ф's key gives ф")
        << QStringLiteral("ь") << 38u << (Qt::ControlModifier | Qt::AltModifier)
        << QStringLiteral("ф");
    // Alt does not stop a letter key from typing, while on a key without a letter, as with б on
    // code 61 above, the press is refused.
    QTest::newRow("us right Alt on й's key gives й") << "q" << 24u << alt << QStringLiteral("й");
}

void FIOUnitTest::physicalKey()
{
    QFETCH(QString, text);
    QFETCH(quint32, scanCode);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, kept);

    pressKey(m_name, text, scanCode, modifiers);
    QCOMPARE(m_name->text(), kept);
    // An empty kept stands for a refusal throughout the table, so the expected message can be
    // derived from it.
    QCOMPARE(m_status->currentMessage(), kept.isEmpty() ? refusal : QString());
}

void FIOUnitTest::exitButtonTerminates()
{
    QTest::mouseClick(m_window->findChild<QPushButton*>(QStringLiteral("btnExit")), Qt::LeftButton);
    QCOMPARE(m_terminations, 1);
}

void FIOUnitTest::closingTerminates()
{
    // close() returns true because this window goes without a question. The callback runs once, as
    // it does for the exit button.
    QVERIFY(m_window->close());
    QVERIFY(!m_window->isVisible());
    QCOMPARE(m_terminations, 1);
}

void FIOUnitTest::aboutButtonAsksForAbout()
{
    QSignalSpy aboutRequested(m_window.get(), &TfrmFIO::aboutRequested);
    QTest::mouseClick(m_window->findChild<QToolButton*>(QStringLiteral("spdbtnAbout")),
                      Qt::LeftButton);
    // The window only emits the signal: it stays open and the program goes on, as the next two
    // checks require.
    QCOMPARE(aboutRequested.count(), 1);
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_terminations, 0);
}

QTEST_MAIN(FIOUnitTest)
#include "tst_fiounit.moc"
