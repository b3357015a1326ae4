#include "JournalWindowFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QtGui/qpa/qwindowsysteminterface.h>

// The journal window's menus reached by their Russian mnemonics with other keyboard layouts on.
// Keys come in as the window system hands them over, X11 key code and all, so that Qt's own
// shortcuts see them first, as a real key press.

namespace {

// X11's state bit for Alt (Mod1), as a key press carries it in its native modifiers.
constexpr quint32 xAltMask = 0x8;

// X11 key codes of the keys that carry Ф, П, Г and Н on the Russian layout.
constexpr quint32 keyF = 38, keyP = 42, keyG = 30, keyN = 29;

// Qt's key for a Cyrillic letter is its capital's code.
constexpr int russianKey(char16_t capital)
{
    return capital;
}

// One press and release of a key, as the window system delivers it to whichever window has the
// keyboard: an open menu, or the journal window.
void press(Qt::KeyboardModifiers modifiers, quint32 keyCode, int key, const QString& text)
{
    QWidget* popup = QApplication::activePopupWidget();
    QWindow* window = popup ? popup->windowHandle() : QGuiApplication::focusWindow();
    QVERIFY(window);
    const quint32 native = modifiers.testFlag(Qt::AltModifier) ? xAltMask : 0;
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QWindowSystemInterface::handleExtendedKeyEvent(window, type, key, modifiers, keyCode, 0,
                                                       native, text);
        QWindowSystemInterface::flushWindowSystemEvents();
    }
}

QString openMenu()
{
    QWidget* popup = QApplication::activePopupWidget();
    return popup ? popup->objectName() : QString();
}

} // namespace

class JournalMenuKeysTest : public QObject {
    Q_OBJECT
private slots:
    void menuByAlt_data();
    void menuByAlt();
    void itemByPosition();
};

void JournalMenuKeysTest::menuByAlt_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<quint32>("keyCode");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("menu");   // the menu open afterwards, if any
    QTest::addColumn<QString>("search"); // what the search field holds afterwards

    const Qt::KeyboardModifiers alt = Qt::AltModifier;
    QTest::newRow("Alt+Ф on the US layout") << alt << keyF << int(Qt::Key_A) << "a"
                                            << "journalFileMenu"
                                            << "";
    QTest::newRow("Alt+П on the US layout") << alt << keyP << int(Qt::Key_G) << "g"
                                            << "journalEditMenu"
                                            << "";
    QTest::newRow("Alt+Г on the US layout") << alt << keyG << int(Qt::Key_U) << "u"
                                            << "journalGroupMenu"
                                            << "";
    QTest::newRow("Alt+Ф on AZERTY") << alt << keyF << int(Qt::Key_Q) << "q"
                                     << "journalFileMenu"
                                     << "";
    QTest::newRow("Alt+Ф on the Russian layout") << alt << keyF << russianKey(u'Ф') << "ф"
                                                 << "journalFileMenu"
                                                 << "";
    // Not a mnemonic: the keys type in the search field as before.
    QTest::newRow("Ф alone on the US layout")
        << Qt::KeyboardModifiers() << keyF << int(Qt::Key_A) << "a"
        << ""
        << "a";
    QTest::newRow("Ф alone on the Russian layout")
        << Qt::KeyboardModifiers() << keyF << russianKey(u'Ф') << "ф"
        << ""
        << "ф";
}

// Alt with the key of a menu's letter opens that menu on any layout.
void JournalMenuKeysTest::menuByAlt()
{
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(quint32, keyCode);
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(QString, menu);
    QFETCH(QString, search);

    JournalWindowFixture fixture({recordOf(QStringLiteral("Первый"), moscow(1))});
    JournalWindow& window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* field = window.findChild<QLineEdit*>(QStringLiteral("journalSearch"));
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());

    press(modifiers, keyCode, key, text);
    QTRY_COMPARE(openMenu(), menu);
    QCOMPARE(field->text(), search);
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
}

// In an open menu the key of an item's letter chooses it: Alt+П, then Н, on the US layout takes
// the keyboard from the list to the search field.
void JournalMenuKeysTest::itemByPosition()
{
    JournalWindowFixture fixture({recordOf(QStringLiteral("Первый"), moscow(1))});
    JournalWindow& window = *fixture.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* table = window.findChild<QTableView*>(QStringLiteral("journalTable"));
    table->setFocus();
    QTRY_VERIFY(table->hasFocus());

    press(Qt::AltModifier, keyP, Qt::Key_G, QStringLiteral("g"));
    QTRY_COMPARE(openMenu(), QStringLiteral("journalEditMenu"));
    press(Qt::NoModifier, keyN, Qt::Key_Y, QStringLiteral("y"));
    QTRY_COMPARE(openMenu(), QString());
    QTRY_VERIFY(window.findChild<QLineEdit*>(QStringLiteral("journalSearch"))->hasFocus());
}

QTEST_MAIN(JournalMenuKeysTest)
#include "tst_journalmenukeys.moc"
