#pragma once

#include <QObject>

class QKeyEvent;

// Lets a text field take Russian letters whatever keyboard layout the desktop has: each letter
// key gives the letter it carries on the Russian ЙЦУКЕН layout, found by the key's physical
// position alone, whatever the layout made of it: a Latin letter, another Cyrillic layout's
// letter, or nothing at all (a dead key). Shift and Caps Lock choose the capital as they do on
// the Russian layout. No other key types a letter: the digit row and the punctuation keys give
// what the Russian layout has on them, and a letter or a dead key the layout put on any other key
// gives U+FFFD, so that the field refuses each aloud as it refuses every character but a letter.
// AltGr (and Alt or Meta, which a field types with too) changes nothing: with a letter key it
// gives that key's Russian letter, and the press goes on without it. Ctrl shortcuts are left
// alone. The field takes no input method, so that none swallows a dead key or composes it with
// the next one.
class RussianKeyboard : public QObject {
    Q_OBJECT
public:
    // Watches `field` for its key presses. Install it after the field's other key filters:
    // the filter installed last sees a key first, so they get the Russian letter.
    static void attach(QObject* field);

    // The Russian letter on the key with this scan code (a PC keyboard's set 1 code, which
    // Linux shares), in lower case; a null QChar for keys that carry no letter.
    static QChar letterAt(quint32 scanCode);
    // The Russian letter on the key of this press, by its position alone, as letterAt() gives it:
    // what the menus' mnemonics are matched by, whatever the layout typed.
    static QChar letterOf(const QKeyEvent& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit RussianKeyboard(QObject* parent);
};
