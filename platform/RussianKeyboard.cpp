#include "platform/RussianKeyboard.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>

#include <algorithm>
#include <array>

namespace {

// Set 1 scan codes of the three letter rows and the key left of 1, with what the Russian
// layout puts on them.
struct RowOfKeys {
    quint32 firstScanCode;
    std::u16string_view letters;
};
constexpr std::array<RowOfKeys, 3> russianRows{{
    {0x10, u"йцукенгшщзхъ"},
    {0x1E, u"фывапролджэё"}, // 0x29, the last, is the key left of 1
    {0x2C, u"ячсмитьбю"},
}};

// The Russian layout's keys that type something other than a letter: the digit row, the \ key,
// the key right of ю and the key left of я, alone and with Shift. Caps Lock does not change them.
struct KeysWithSigns {
    quint32 firstScanCode;
    std::u16string_view plain;
    std::u16string_view shifted;
};
constexpr std::array<KeysWithSigns, 4> russianSigns{{
    {0x02, u"1234567890-=", u"!\"№;%:?*()_+"},
    {0x2B, u"\\", u"/"},
    {0x35, u".", u","},
    {0x56, u"/", u"|"},
}};

// F12, the last key of the 102-key keyboard in scan code set 1; ЙЦУКЕН's keys all come before.
constexpr quint32 lastKeyOfEveryKeyboard = 0x58;

// What a key types where the Russian layout types nothing: no letter, and no name takes it for
// one.
constexpr QChar nothingRussian = QChar::ReplacementCharacter;

// The modifiers a typed character goes on without: AltGr comes as the third level (X11, Wayland),
// as plain Alt (the right Alt of a layout without a third level) or as Ctrl+Alt (Windows).
constexpr Qt::KeyboardModifiers typingModifiers =
    Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::GroupSwitchModifier;

QChar signAt(quint32 scanCode, bool shift)
{
    for (const KeysWithSigns& row : russianSigns) {
        if (scanCode >= row.firstScanCode && scanCode - row.firstScanCode < row.plain.size())
            return QChar((shift ? row.shifted : row.plain)[scanCode - row.firstScanCode]);
    }
    return QChar();
}

// Ctrl without Alt makes a shortcut (Ctrl+V pastes), for which a text field types nothing.
bool isShortcut(const QKeyEvent* key)
{
    return key->modifiers().testFlag(Qt::ControlModifier) &&
           !key->modifiers().testFlag(Qt::AltModifier);
}

bool isDeadKey(const QKeyEvent* key)
{
    return key->key() >= Qt::Key_Dead_Grave && key->key() <= Qt::Key_Dead_Longsolidusoverlay;
}

// X11 and Wayland number keys as the kernel's code plus 8; Windows hands over the set 1 code.
// The offscreen platform used by tests follows X11.
quint32 scanCodeOffset()
{
    return QGuiApplication::platformName() == u"windows" ? 0 : 8;
}

// Caps Lock as it was when the key went down. Qt has no modifier for it, so it comes from the
// window system's state in the key press: the lock bit on X11 and Wayland (where the offscreen
// platform used by tests follows X11), the Caps Lock flag on Windows.
bool capsLockWasOn(const QKeyEvent* key)
{
    const quint32 lockBit = QGuiApplication::platformName() == u"windows" ? 0x100 : 0x2;
    return key->nativeModifiers() & lockBit;
}

// What the Russian layout types on the key with this scan code (set 1), given the modifiers of
// the press; a null string where what the layout typed may stand.
QString russianText(const QKeyEvent* key, quint32 scanCode)
{
    // Decided by the key alone, not by what the layout typed: a layout may leave the key's text
    // empty (a dead key), lowercase under Caps Lock (punctuation keys), another Cyrillic letter,
    // or a letter where the Russian layout has none. AltGr counts for nothing either.
    const bool shift = key->modifiers().testFlag(Qt::ShiftModifier);
    const QChar letter = RussianKeyboard::letterAt(scanCode);
    if (!letter.isNull()) {
        // On the Russian layout Caps Lock capitalises every letter, and Shift inverts it.
        return QString(shift != capsLockWasOn(key) ? letter.toUpper() : letter);
    }
    const QChar sign = signAt(scanCode, shift);
    if (!sign.isNull())
        return QString(sign);
    // Beyond the keys every keyboard has, a scan code is no position ЙЦУКЕН gives a meaning to:
    // Wine, where it does not recognise the X layout, numbers the letter keys there. What the
    // layout typed stands, and the field's own check refuses what is not a Russian letter.
    if (scanCode > lastKeyOfEveryKeyboard)
        return QString();
    // Elsewhere what the layout typed stands, unless it is a letter or a dead key, neither of
    // which the Russian layout has there.
    const QString text = key->text();
    const bool letterTyped =
        std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
    if (letterTyped || (text.isEmpty() && isDeadKey(key)))
        return QString(nothingRussian);
    return QString();
}

} // namespace

RussianKeyboard::RussianKeyboard(QObject* parent)
    : QObject(parent)
{
}

void RussianKeyboard::attach(QObject* field)
{
    field->installEventFilter(new RussianKeyboard(field));
}

QChar RussianKeyboard::letterAt(quint32 scanCode)
{
    for (const RowOfKeys& row : russianRows) {
        if (scanCode >= row.firstScanCode && scanCode - row.firstScanCode < row.letters.size())
            return QChar(row.letters[scanCode - row.firstScanCode]);
    }
    return QChar();
}

QChar RussianKeyboard::letterOf(const QKeyEvent& key)
{
    const quint32 scanCode = key.nativeScanCode();
    return scanCode < scanCodeOffset() ? QChar() : letterAt(scanCode - scanCodeOffset());
}

bool RussianKeyboard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::InputMethodQuery) {
        // The field takes no input method: the letters come by key position, and an input method
        // (compose, on X11) would swallow a dead key and make the next key an accented letter.
        // A line edit says it takes one whatever its attributes, so the field gives its other
        // answers and this one is put right after it.
        auto* query = static_cast<QInputMethodQueryEvent*>(event);
        if (!query->queries().testFlag(Qt::ImEnabled))
            return false;
        watched->event(query);
        query->setValue(Qt::ImEnabled, false);
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (isShortcut(key))
        return false;
    const quint32 scanCode = key->nativeScanCode();
    if (scanCode < scanCodeOffset())
        return false;
    const QString russian = russianText(key, scanCode - scanCodeOffset());
    if (russian.isNull())
        return false;
    // Already the Russian character, typed plainly: the Russian layout typed it, or it is the
    // press sent below.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~typingModifiers;
    if (key->text() == russian && key->modifiers() == modifiers)
        return false;

    QKeyEvent translated(QEvent::KeyPress, key->key(), modifiers, key->nativeScanCode(),
                         key->nativeVirtualKey(), key->nativeModifiers(), russian,
                         key->isAutoRepeat(), quint16(key->count()));
    QCoreApplication::sendEvent(watched, &translated);
    return true;
}
