#include "ui/MenuKeysByPosition.h"

#include "platform/RussianKeyboard.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

namespace {

// True when one of the widget's enabled actions has `letter` as its mnemonic.
bool hasMnemonic(const QWidget* widget, QChar letter)
{
    const QKeySequence wanted = QKeySequence::mnemonic(QStringLiteral("&") + letter);
    const QList<QAction*> actions = widget->actions();
    return std::any_of(actions.begin(), actions.end(), [&wanted](const QAction* action) {
        return action->isVisible() && action->isEnabled() &&
               QKeySequence::mnemonic(action->text()) == wanted;
    });
}

} // namespace

MenuKeysByPosition::MenuKeysByPosition(QWidget* window, QMenuBar* menuBar)
    : QObject(window)
    , m_window(window)
    , m_menuBar(menuBar)
{
}

void MenuKeysByPosition::attach(QWidget* window, QMenuBar* menuBar)
{
    // On the application: a key goes to the focused widget, and the window's own filter would
    // see it only after the search field had typed the Latin letter Alt came with. The filter
    // goes with the window, which owns it.
    qApp->installEventFilter(new MenuKeysByPosition(window, menuBar));
}

QWidget* MenuKeysByPosition::mnemonicTarget(QObject* receiver, QChar letter, bool alt) const
{
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget || !m_window || !m_menuBar)
        return nullptr;
    // A menu is a window of its own: it is the window's when its parents lead to it (the menu
    // bar's menus, a field's context menu). A menu passes the keys it has no item for on to the
    // menu bar it was opened from, so that Alt+П in the Файл menu goes on to Правка.
    if (qobject_cast<QMenu*>(widget) || widget == m_menuBar) {
        bool ours = false;
        for (QObject* owner = widget; owner && !ours; owner = owner->parent())
            ours = owner == m_window;
        return ours && (hasMnemonic(widget, letter) || hasMnemonic(m_menuBar, letter)) ? widget
                                                                                       : nullptr;
    }
    // Elsewhere only Alt with a letter is a mnemonic: the menu bar's, never a dialog's.
    return alt && widget->window() == m_window && hasMnemonic(m_menuBar, letter) ? m_menuBar.data()
                                                                                 : nullptr;
}

bool MenuKeysByPosition::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return false;
    const QChar letter = RussianKeyboard::letterOf(*key);
    // Already the letter: the Russian layout typed it, and Qt matches it itself.
    if (letter.isNull() || key->text().compare(QString(letter), Qt::CaseInsensitive) == 0)
        return false;
    QWidget* target = mnemonicTarget(watched, letter, key->modifiers().testFlag(Qt::AltModifier));
    if (!target)
        return false; // not a mnemonic here: the key types in a field, or is refused there

    // The press as the Russian layout would have made it (Qt names a Cyrillic key by its
    // capital). Sent rather than typed, it goes through Qt's own shortcuts first, where the menu
    // bar's Alt+letter are, and then to the menu or menu bar, which match their items' letters:
    // everything after is as on the Russian layout. Without a key position it is never taken
    // for a press of the key again, here or by Qt.
    QKeyEvent russian(QEvent::KeyPress, letter.toUpper().unicode(), key->modifiers(), 0,
                      key->nativeVirtualKey(), key->nativeModifiers(), QString(letter),
                      key->isAutoRepeat(), quint16(key->count()));
    QCoreApplication::sendEvent(target, &russian);
    return true;
}
