#include "platform/RussianKeyboard.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>

#include <array>
#include <string_view>

namespace {

// X11's state bits for Shift and Caps Lock, as a key press carries them in its native modifiers.
constexpr quint32 xShiftMask = 0x1;
constexpr quint32 xLockMask = 0x2;

// Keeps the text of every key press it is given, after the keyboard filter has had it, and the
// modifiers of the last one. Asked about input methods, it answers as a text widget does: it
// takes one, and wants no capitals made for it.
class KeyRecorder : public QObject {
public:
    QString typed;
    Qt::KeyboardModifiers modifiers;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::InputMethodQuery) {
            auto* query = static_cast<QInputMethodQueryEvent*>(event);
            query->setValue(Qt::ImEnabled, true);
            query->setValue(Qt::ImHints, int(Qt::ImhNoAutoUppercase));
            query->accept();
            return true;
        }
        if (event->type() != QEvent::KeyPress)
            return QObject::event(event);
        const auto* key = static_cast<QKeyEvent*>(event);
        typed += key->text();
        modifiers = key->modifiers();
        return true;
    }
};

// One key press of the given key and text into `field`, with the modifiers as given.
void pressWith(QObject& field, quint32 scanCode, int key, const QString& text,
               Qt::KeyboardModifiers modifiers, quint32 nativeModifiers)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, scanCode, 0, nativeModifiers, text);
    QCoreApplication::sendEvent(&field, &event);
}

// One key press of the given key and text into `field`, with Shift and Caps Lock as given.
void press(QObject& field, quint32 scanCode, int key, const QString& text, bool shift,
           bool capsLock)
{
    const quint32 native = (shift ? xShiftMask : 0) | (capsLock ? xLockMask : 0);
    pressWith(field, scanCode, key, text, shift ? Qt::ShiftModifier : Qt::NoModifier, native);
}

// A key of a US layout: its X11 key code, what it types alone and with Shift, and the Russian
// letter it carries.
struct UsKey {
    quint32 scanCode;
    char plain;
    char shifted;
    char16_t russian;
};

constexpr std::array<UsKey, 33> letterKeys{{
    {24, 'q', 'Q', u'й'}, {25, 'w', 'W', u'ц'}, {26, 'e', 'E', u'у'},  {27, 'r', 'R', u'к'},
    {28, 't', 'T', u'е'}, {29, 'y', 'Y', u'н'}, {30, 'u', 'U', u'г'},  {31, 'i', 'I', u'ш'},
    {32, 'o', 'O', u'щ'}, {33, 'p', 'P', u'з'}, {34, '[', '{', u'х'},  {35, ']', '}', u'ъ'},
    {38, 'a', 'A', u'ф'}, {39, 's', 'S', u'ы'}, {40, 'd', 'D', u'в'},  {41, 'f', 'F', u'а'},
    {42, 'g', 'G', u'п'}, {43, 'h', 'H', u'р'}, {44, 'j', 'J', u'о'},  {45, 'k', 'K', u'л'},
    {46, 'l', 'L', u'д'}, {47, ';', ':', u'ж'}, {48, '\'', '"', u'э'}, {49, '`', '~', u'ё'},
    {52, 'z', 'Z', u'я'}, {53, 'x', 'X', u'ч'}, {54, 'c', 'C', u'с'},  {55, 'v', 'V', u'м'},
    {56, 'b', 'B', u'и'}, {57, 'n', 'N', u'т'}, {58, 'm', 'M', u'ь'},  {59, ',', '<', u'б'},
    {60, '.', '>', u'ю'},
}};

// What the US layout types on the key: Caps Lock shifts its letters only, and Shift undoes it.
char usText(const UsKey& key, bool shift, bool capsLock)
{
    const bool letter = QChar::fromLatin1(key.plain).isLetter();
    return (shift != (capsLock && letter)) ? key.shifted : key.plain;
}

} // namespace

class RussianKeyboardTest : public QObject {
    Q_OBJECT
private slots:
    void letter_data();
    void letter();
    void otherLayout_data();
    void otherLayout();
    void russianLayoutPasses();
    void keyWithoutLetter_data();
    void keyWithoutLetter();
    void altGr_data();
    void altGr();
    void shortcutLeftAlone_data();
    void shortcutLeftAlone();
    void noInputMethod();
};

void RussianKeyboardTest::letter_data()
{
    QTest::addColumn<quint32>("scanCode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<bool>("capsLock");
    QTest::addColumn<QString>("russian");

    // On the Russian layout Caps Lock capitalises all 33 letters, and Shift inverts either state.
    for (const UsKey& key : letterKeys) {
        const QChar lower(key.russian);
        for (const bool capsLock : {false, true}) {
            for (const bool shift : {false, true}) {
                const QString state =
                    QString::fromLatin1(capsLock ? (shift ? "Caps Lock + Shift" : "Caps Lock")
                                                 : (shift ? "Shift" : "plain"));
                QTest::addRow("%s, %s", qPrintable(QString(lower)), qPrintable(state))
                    << key.scanCode << QString(QChar::fromLatin1(usText(key, shift, capsLock)))
                    << shift << capsLock << QString(shift != capsLock ? lower.toUpper() : lower);
            }
        }
    }
}

void RussianKeyboardTest::letter()
{
    QFETCH(quint32, scanCode);
    QFETCH(QString, text);
    QFETCH(bool, shift);
    QFETCH(bool, capsLock);
    QFETCH(QString, russian);

    KeyRecorder field;
    RussianKeyboard::attach(&field);
    press(field, scanCode, Qt::Key_unknown, text, shift, capsLock);
    QCOMPARE(field.typed, russian);
}

// What other layouts make of the keys counts for nothing: a dead key's empty text, a letter
// Caps Lock leaves small, another Cyrillic layout's letters.
void RussianKeyboardTest::otherLayout_data()
{
    QTest::addColumn<quint32>("scanCode");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<bool>("capsLock");
    QTest::addColumn<QString>("russian");

    QTest::newRow("fr dead ^ on х") << 34u << int(Qt::Key_Dead_Circumflex) << QString() << false
                                    << false << QStringLiteral("х");
    QTest::newRow("fr dead ¨ on Х")
        << 34u << int(Qt::Key_Dead_Diaeresis) << QString() << true << false << QStringLiteral("Х");
    QTest::newRow("es dead ´ on э, Caps Lock")
        << 48u << int(Qt::Key_Dead_Acute) << QString() << false << true << QStringLiteral("Э");
    QTest::newRow("de dead ^ on ё") << 49u << int(Qt::Key_Dead_Circumflex) << QString() << false
                                    << false << QStringLiteral("ё");
    QTest::newRow("fr ù on э, Caps Lock") << 48u << int(Qt::Key_Ugrave) << QStringLiteral("ù")
                                          << false << true << QStringLiteral("Э");
    QTest::newRow("ua і on ы") << 39u << int(0x406) << QStringLiteral("і") << false << false
                               << QStringLiteral("ы");
    QTest::newRow("ua Є on Э") << 48u << int(0x404) << QStringLiteral("Є") << true << false
                               << QStringLiteral("Э");
    QTest::newRow("by ў on щ") << 32u << int(0x40E) << QStringLiteral("ў") << false << false
                               << QStringLiteral("щ");
    QTest::newRow("by і on и") << 56u << int(0x406) << QStringLiteral("і") << false << false
                               << QStringLiteral("и");
    QTest::newRow("bg phonetic в on ц")
        << 25u << int(0x412) << QStringLiteral("в") << false << false << QStringLiteral("ц");
    QTest::newRow("bg phonetic Ч on Ё")
        << 49u << int(0x427) << QStringLiteral("Ч") << true << false << QStringLiteral("Ё");
}

void RussianKeyboardTest::otherLayout()
{
    QFETCH(quint32, scanCode);
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(bool, shift);
    QFETCH(bool, capsLock);
    QFETCH(QString, russian);

    KeyRecorder field;
    RussianKeyboard::attach(&field);
    press(field, scanCode, key, text, shift, capsLock);
    QCOMPARE(field.typed, russian);
}

// A Russian layout has shaped the letter already, Caps Lock and all.
void RussianKeyboardTest::russianLayoutPasses()
{
    KeyRecorder field;
    RussianKeyboard::attach(&field);
    press(field, 47, Qt::Key_unknown, QStringLiteral("Ж"), false, true);
    QCOMPARE(field.typed, QStringLiteral("Ж"));
}

// A key that carries no letter on the Russian layout never types one: it types what the Russian
// layout has there, whatever the layout made of it (another Cyrillic layout's letter, a dead key),
// and a key of the 102 that the Russian layout types nothing on types a character no name takes
// for a letter.
// Keys the layout leaves without a letter or a dead key keep what it typed.
void RussianKeyboardTest::keyWithoutLetter_data()
{
    QTest::addColumn<quint32>("scanCode");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<bool>("capsLock");
    QTest::addColumn<QString>("typed");

    QTest::newRow("bg б on .") << 61u << 0x411 << QStringLiteral("б") << false << false << ".";
    QTest::newRow("bg Б on ,") << 61u << 0x411 << QStringLiteral("Б") << true << false << ",";
    QTest::newRow("bg Б on ., Caps Lock")
        << 61u << 0x411 << QStringLiteral("Б") << false << true << ".";
    QTest::newRow("bg phonetic ю on \\")
        << 51u << 0x42E << QStringLiteral("ю") << false << false << "\\";
    QTest::newRow("bg phonetic Ю on /")
        << 51u << 0x42E << QStringLiteral("Ю") << true << false << "/";
    QTest::newRow("bg ѝ left of я") << 94u << 0x40D << QStringLiteral("ѝ") << false << false << "/";
    QTest::newRow("bg Ѝ left of Я") << 94u << 0x40D << QStringLiteral("Ѝ") << true << false << "|";
    QTest::newRow("de dead ´ on =")
        << 21u << int(Qt::Key_Dead_Acute) << QString() << false << false << "=";
    QTest::newRow("de dead ` on +")
        << 21u << int(Qt::Key_Dead_Grave) << QString() << true << false << "+";
    QTest::newRow("us intl dead ^ on :")
        << 15u << int(Qt::Key_Dead_Circumflex) << QString() << true << false << ":";
    QTest::newRow("us # on №") << 12u << int(Qt::Key_NumberSign) << "#" << true << false
                               << QStringLiteral("№");
    QTest::newRow("fr é on 2") << 11u << int(Qt::Key_Eacute) << QStringLiteral("é") << false
                               << false << "2";
    QTest::newRow("us 1 stays") << 10u << int(Qt::Key_1) << "1" << false << false << "1";
    // Beyond the 102 keys a scan code names no position: what the layout typed stands there,
    // for the name field's own check to take or refuse. Wine numbers a layout's letter keys so
    // where it does not recognise the layout.
    QTest::newRow("jp ろ beyond the 102 keys")
        << 97u << int(Qt::Key_unknown) << QStringLiteral("ろ") << false << false
        << QStringLiteral("ろ");
    QTest::newRow("dead key beyond the 102 keys")
        << 97u << int(Qt::Key_Dead_Acute) << QString() << false << false << QString();
    QTest::newRow("Wine's number for the Russian layout's ж")
        << 125u << 0x416 << QStringLiteral("ж") << false << false << QStringLiteral("ж");
    QTest::newRow("space stays") << 65u << int(Qt::Key_Space) << " " << false << false << " ";
    QTest::newRow("keypad 7 stays") << 79u << int(Qt::Key_7) << "7" << false << false << "7";
    QTest::newRow("arrow stays") << 113u << int(Qt::Key_Left) << QString() << false << false
                                 << QString();
}

void RussianKeyboardTest::keyWithoutLetter()
{
    QFETCH(quint32, scanCode);
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(bool, shift);
    QFETCH(bool, capsLock);
    QFETCH(QString, typed);

    KeyRecorder field;
    RussianKeyboard::attach(&field);
    press(field, scanCode, key, text, shift, capsLock);
    QCOMPARE(field.typed, typed);
}

// AltGr arrives as the third level on layouts that have one, as plain Alt (the right Alt key)
// on layouts that have none, and as Ctrl+Alt on Windows. With a letter key it types that key's
// Russian letter, Shift and Caps Lock as ever, and the press goes on without it: the field
// types it, and judges it, as any letter. Meta is kept from typing the layout's letter alike.
void RussianKeyboardTest::altGr_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<quint32>("nativeModifiers");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Qt::KeyboardModifiers>("left");

    // The ф key (X11 code 38), as bg types it: ь, and ы on its third level.
    QTest::newRow("third level") << QStringLiteral("ы")
                                 << Qt::KeyboardModifiers(Qt::GroupSwitchModifier) << 0x80u
                                 << QStringLiteral("ф") << Qt::KeyboardModifiers();
    QTest::newRow("right Alt") << QStringLiteral("ь") << Qt::KeyboardModifiers(Qt::AltModifier)
                               << 0x8u << QStringLiteral("ф") << Qt::KeyboardModifiers();
    QTest::newRow("Shift + right Alt")
        << QStringLiteral("Ь") << (Qt::ShiftModifier | Qt::AltModifier) << 0x9u
        << QStringLiteral("Ф") << Qt::KeyboardModifiers(Qt::ShiftModifier);
    QTest::newRow("right Alt, Caps Lock")
        << QStringLiteral("Ь") << Qt::KeyboardModifiers(Qt::AltModifier) << 0xAu
        << QStringLiteral("Ф") << Qt::KeyboardModifiers();
    QTest::newRow("Ctrl+Alt") << QStringLiteral("ь") << (Qt::ControlModifier | Qt::AltModifier)
                              << 0xCu << QStringLiteral("ф") << Qt::KeyboardModifiers();
    QTest::newRow("Ctrl+Alt, nothing typed")
        << QString() << (Qt::ControlModifier | Qt::AltModifier) << 0xCu << QStringLiteral("ф")
        << Qt::KeyboardModifiers();
    QTest::newRow("Meta") << QStringLiteral("ь") << Qt::KeyboardModifiers(Qt::MetaModifier) << 0x40u
                          << QStringLiteral("ф") << Qt::KeyboardModifiers();
}

void RussianKeyboardTest::altGr()
{
    QFETCH(QString, text);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(quint32, nativeModifiers);
    QFETCH(QString, typed);
    QFETCH(Qt::KeyboardModifiers, left);

    KeyRecorder field;
    RussianKeyboard::attach(&field);
    pressWith(field, 38, Qt::Key_A, text, modifiers, nativeModifiers);
    QCOMPARE(field.typed, typed);
    QCOMPARE(field.modifiers, left);
}

// Ctrl without Alt makes a shortcut (Ctrl+V pastes), which types nothing: it is left as it came.
void RussianKeyboardTest::shortcutLeftAlone_data()
{
    QTest::addColumn<quint32>("scanCode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");

    QTest::newRow("Ctrl+V") << 55u << QStringLiteral("\x16")
                            << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("bg Ctrl+ь") << 38u << QStringLiteral("ь")
                               << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("Ctrl+Shift+Z") << 52u << QStringLiteral("\x1a")
                                  << (Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("Ctrl+.") << 61u << QStringLiteral(".")
                            << Qt::KeyboardModifiers(Qt::ControlModifier);
}

void RussianKeyboardTest::shortcutLeftAlone()
{
    QFETCH(quint32, scanCode);
    QFETCH(QString, text);
    QFETCH(Qt::KeyboardModifiers, modifiers);

    KeyRecorder field;
    RussianKeyboard::attach(&field);
    pressWith(field, scanCode, Qt::Key_unknown, text, modifiers, 0);
    QCOMPARE(field.typed, text);
    QCOMPARE(field.modifiers, modifiers);
}

// Input methods are told the field takes none (compose would swallow dead keys); its other
// answers stand.
void RussianKeyboardTest::noInputMethod()
{
    KeyRecorder field;
    RussianKeyboard::attach(&field);
    QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImHints);
    QCoreApplication::sendEvent(&field, &query);
    QCOMPARE(query.value(Qt::ImEnabled), QVariant(false));
    QCOMPARE(query.value(Qt::ImHints).toInt(), int(Qt::ImhNoAutoUppercase));
}

QTEST_MAIN(RussianKeyboardTest)
#include "tst_russiankeyboard.moc"
