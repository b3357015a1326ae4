#pragma once

#include <QObject>

class QKeyEvent;

// Lets a text field take Russian letters whatever keyboard layout the desktop has: each letter
// key gives the letter it carries on the Russian ЙЦУКЕН layout, found by the key's physical
// position alone, whatever the layout made of it: a Latin letter, another Cyrillic layout's
// letter, or nothing at all (a dead key). Shift and Caps Lock choose the capital as they do on
// the Russian layout. Shortcuts with Ctrl, Alt or Meta are left alone. The field takes no input
// method, so that none swallows a dead key or composes it with the next one.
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
