/*
 * Builds the window's actions, puts them in menus and switches them on and off. The constructor
 * makes every action first and only then the menus, which use the stored pointers. Nothing here
 * carries out a command: other code connects to the public actions and calls update() with a full
 * State when circumstances change.
 */
#include "ui/journal/JournalActions.h"

#include "ui/MenuKeysByPosition.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

JournalActions::JournalActions(QMainWindow& window)
    : QObject(&window)
{
    // None of the shortcuts is a key the search field takes for itself (Ctrl+E ends its line on
    // X11).
    const auto make = [&window](const QString& objectName, const QString& text,
                                const QKeySequence& shortcut) {
        // The window is the parent, so it owns the action and deletes it; the public pointers must
        // not be used after the window is gone.
        auto* action = new QAction(text, &window);
        action->setObjectName(objectName);
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        // Added to the window itself as well as to a menu, so that the shortcut does not depend on
        // the menu.
        window.addAction(action);
        return action;
    };
    openJournal = make(QStringLiteral("acOpenJournal"), QStringLiteral("&Открыть журнал..."),
                       QKeySequence::Open);
    // An empty QKeySequence means no shortcut: the command is reached through its menu.
    protectJournal = make(QStringLiteral("acProtectJournal"),
                          QStringLiteral("&Защитить журнал…"), QKeySequence());
    changePassword = make(QStringLiteral("acChangePassword"),
                          QStringLiteral("Сменить паро&ль…"), QKeySequence());
    lockJournal = make(QStringLiteral("acLockJournal"), QStringLiteral("За&блокировать журнал"),
                       QKeySequence(Qt::CTRL | Qt::Key_L));
    saveReport = make(QStringLiteral("acSaveReport"),
                      QStringLiteral("&Сохранить отчёт как текст..."), QKeySequence::Save);
    exportExcel =
        make(QStringLiteral("acExportExcel"), QStringLiteral("&Экспорт в CSV для Excel..."),
             QKeySequence(Qt::CTRL | Qt::Key_T));
    exportPlain =
        make(QStringLiteral("acExportPlain"), QStringLiteral("Экспорт в CSV &для R и SPSS..."),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    print = make(QStringLiteral("acPrint"), QStringLiteral("&Печать..."), QKeySequence::Print);
    savePdf = make(QStringLiteral("acSavePdf"), QStringLiteral("Сохранить &как PDF..."),
                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    groupPage = make(QStringLiteral("acGroupPage"), QStringLiteral("Страница &группы..."),
                     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G));
    deleteSelected = make(QStringLiteral("acDelete"), QStringLiteral("&Удалить выбранные..."),
                          QKeySequence::Delete);
    currentGroup =
        make(QStringLiteral("acCurrentGroup"), QStringLiteral("&Текущая группа…"), QKeySequence());
    setGroup = make(QStringLiteral("acSetGroup"), QStringLiteral("&Поместить в группу…"),
                    QKeySequence(Qt::CTRL | Qt::Key_G));
    // Ctrl+Shift+G opens the group page; taking results out of a group is rarer and is one
    // mnemonic away in the Группы menu.
    removeFromGroup = make(QStringLiteral("acRemoveFromGroup"), QStringLiteral("&Убрать из группы"),
                           QKeySequence());
    find = make(QStringLiteral("acFind"), QStringLiteral("&Найти по имени"), QKeySequence::Find);
    exit = make(QStringLiteral("acExit"), QStringLiteral("&Выход"),
                QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Has to stay last: the pointers have no initial value, and createMenus adds them to the
    // menus.
    createMenus(window);
}

void JournalActions::createMenus(QMainWindow& window)
{
    QMenuBar* bar = window.menuBar();
    bar->setObjectName(QStringLiteral("journalMenuBar"));
    // Keeps the bar inside the window on platforms that would move it to a system-wide one, such
    // as macOS; the F10 action below gives the keyboard focus to this bar.
    bar->setNativeMenuBar(false);
    // Given separately because a menu's title contains the "&" of its mnemonic.
    bar->setAccessibleName(QStringLiteral("Меню"));
    QMenu* file = bar->addMenu(QStringLiteral("&Файл"));
    file->setObjectName(QStringLiteral("journalFileMenu"));
    file->setAccessibleName(QStringLiteral("Файл"));
    file->addAction(openJournal);
    file->addSeparator();
    file->addAction(protectJournal);
    file->addAction(changePassword);
    file->addAction(lockJournal);
    file->addSeparator();
    file->addAction(saveReport);
    file->addAction(exportExcel);
    file->addAction(exportPlain);
    file->addSeparator();
    file->addAction(print);
    file->addAction(savePdf);
    file->addAction(groupPage);
    file->addSeparator();
    file->addAction(exit);
    QMenu* edit = bar->addMenu(QStringLiteral("&Правка"));
    edit->setObjectName(QStringLiteral("journalEditMenu"));
    edit->setAccessibleName(QStringLiteral("Правка"));
    edit->addAction(find);
    edit->addAction(deleteSelected);
    QMenu* groups = bar->addMenu(QStringLiteral("&Группы"));
    groups->setObjectName(QStringLiteral("journalGroupMenu"));
    groups->setAccessibleName(QStringLiteral("Группы"));
    groups->addAction(currentGroup);
    groups->addSeparator();
    groups->addAction(setGroup);
    groups->addAction(removeFromGroup);
    // The mnemonics are Russian letters: they are the keys that carry them on any layout.
    MenuKeysByPosition::attach(&window, bar);

    // F10 takes the keyboard to the menu bar, its first menu open, as on other desktops; Alt
    // does what the style lets it.
    auto* toMenuBar = new QAction(&window);
    toMenuBar->setObjectName(QStringLiteral("acMenuBar"));
    toMenuBar->setShortcut(QKeySequence(Qt::Key_F10));
    toMenuBar->setShortcutContext(Qt::WindowShortcut);
    window.addAction(toMenuBar);
    // The bar is the connection's context object, so the connection ends with the bar and the
    // captured pointers are not used after it.
    connect(toMenuBar, &QAction::triggered, bar, [bar, file] {
        bar->setFocus(Qt::MenuBarFocusReason);
        bar->setActiveAction(file->menuAction());
    });
}

// Sets each action it handles both on and off from the state alone and remembers nothing, so the
// caller must fill in every field that holds, not just the one that changed. A default State
// leaves openJournal and find enabled and the other actions set here disabled; exit is not
// touched.
void JournalActions::update(const State& state)
{
    // A locked journal lets nothing be read or changed, another journal opened included: only
    // its password opens the window to it.
    openJournal->setEnabled(!state.locked && !state.protecting);
    find->setEnabled(!state.locked);
    // While protecting is true, this action and the two below are off together with openJournal,
    // so no second change to the protection can begin during the first.
    protectJournal->setEnabled(state.unprotected && !state.protecting);
    changePassword->setEnabled(state.protectedOpen && !state.protecting);
    lockJournal->setEnabled(state.protectedOpen && !state.protecting);
    // From here on locked is not consulted: these actions follow current, anySelected,
    // currentGroup and listShown, so they are off for a locked journal only if the caller passes
    // those as false.
    saveReport->setEnabled(state.current);
    print->setEnabled(state.anySelected);
    savePdf->setEnabled(state.anySelected);
    // A deletion still waiting for its answer blocks another, but not a change of group, which has
    // its own flag: with results selected and only deleting set, setGroup stays enabled.
    deleteSelected->setEnabled(state.anySelected && !state.deleting);
    currentGroup->setEnabled(state.currentGroup);
    setGroup->setEnabled(state.anySelected && !state.grouping);
    removeFromGroup->setEnabled(state.anySelected && !state.grouping);
    // Both exports share one flag, so either under way disables the two; the group page stays
    // available meanwhile.
    exportExcel->setEnabled(state.listShown && !state.exporting);
    exportPlain->setEnabled(state.listShown && !state.exporting);
    groupPage->setEnabled(state.listShown);
}
