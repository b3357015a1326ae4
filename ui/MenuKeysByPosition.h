#pragma once

#include <QObject>
#include <QPointer>

class QMenuBar;
class QWidget;

// Lets the keyboard reach a window's menus by their Russian mnemonics whatever layout the desktop
// has, as the name field takes its letters: by the key's physical position on the Russian ЙЦУКЕН
// layout (RussianKeyboard). Alt with the key that carries a menu's letter opens that menu, and in
// an open menu, or in the menu bar reached by F10 or Alt, the key alone chooses the item. Qt
// matches mnemonics by the text a key types, so with a Latin layout on (Windows' usual default)
// Alt+Ф arrives as Alt+A and matched nothing. On the Russian layout the keys are Qt's own.
class MenuKeysByPosition : public QObject {
    Q_OBJECT
public:
    // Watches the key presses bound for `window`, its menu bar and its menus, for as long as the
    // window lives.
    static void attach(QWidget* window, QMenuBar* menuBar);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MenuKeysByPosition(QWidget* window, QMenuBar* menuBar);

    // The menu or menu bar that matches `letter`, pressed in `receiver`, against its mnemonics;
    // none where it is no mnemonic.
    QWidget* mnemonicTarget(QObject* receiver, QChar letter, bool alt) const;

    QPointer<QWidget> m_window;
    QPointer<QMenuBar> m_menuBar;
};
