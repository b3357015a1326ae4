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

// Keeps the text of every key press it is given, after the keyboard filter has had it. Asked
// about input methods, it answers as a text widget does: it takes one, and wants no capitals
// made for it.
class KeyRecorder : public QObject {
public:
    QString typed;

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
        typed += static_cast<QKeyEvent*>(event)->text();
        return true;
    }
};

// One key press of the given key and text into `field`, with Shift and Caps Lock as given.
void press(QObject& field, quint32 scanCode, int key, const QString& text, bool shift,
           bool capsLock)
{
    const quint32 native = (shift ? xShiftMask : 0) | (capsLock ? xLockMask : 0);
    QKeyEvent event(QEvent::KeyPress, key, shift ? Qt::ShiftModifier : Qt::NoModifier, scanCode, 0,
                    native, text);
    QCoreApplication::sendEvent(&field, &event);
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
