#include "platform/RussianKeyboard.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>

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
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const quint32 scanCode = key->nativeScanCode();
    if (scanCode < scanCodeOffset())
        return false;
    const QChar letter = letterAt(scanCode - scanCodeOffset());
    if (letter.isNull())
        return false;

    // Decided by the key alone, not by what the layout typed: a layout may leave the key's text
    // empty (a dead key), lowercase under Caps Lock (punctuation keys) or another Cyrillic letter.
    // On the Russian layout Caps Lock capitalises every letter, and Shift inverts it.
    const bool capital = key->modifiers().testFlag(Qt::ShiftModifier) != capsLockWasOn(key);
    const QString russian(capital ? letter.toUpper() : letter);
    // Already the letter: the Russian layout typed it, or it is the press sent below.
    if (key->text() == russian)
        return false;

    QKeyEvent translated(QEvent::KeyPress, key->key(), key->modifiers(), key->nativeScanCode(),
                         key->nativeVirtualKey(), key->nativeModifiers(), russian,
                         key->isAutoRepeat(), quint16(key->count()));
    QCoreApplication::sendEvent(watched, &translated);
    return true;
}
