#pragma once

#include <QObject>

class QAction;
class QMainWindow;

// The journal window's commands and its menu bar. Each action has its text as its accessible
// name and a mnemonic unique in its menu, and most a shortcut that works anywhere in the window;
// the window connects them to the parts that do the work.
class JournalActions : public QObject {
    Q_OBJECT
public:
    // What the actions apply to at the moment.
    struct State {
        bool anySelected = false;  // results selected in the list
        bool current = false;      // a result shown in detail
        bool listShown = false;    // a journal's list, rather than none
        bool exporting = false;    // a CSV export under way
        bool deleting = false;     // a deletion asked for and not answered yet
        bool grouping = false;     // a change of group asked for and not answered yet
        bool currentGroup = false; // the current group can be read and changed
        bool locked = false;       // a protected journal waits for its password
        bool unprotected = false;  // a journal kept in the clear, which can be protected
        bool protectedOpen = false; // a protected journal open with its password
        bool protecting = false;   // protecting or a change of password under way
    };

    explicit JournalActions(QMainWindow& window);

    // Enables each action where it has something to do.
    void update(const State& state);

    QAction* openJournal;
    QAction* protectJournal;
    QAction* changePassword;
    QAction* lockJournal;
    QAction* saveReport;
    QAction* exportExcel;
    QAction* exportPlain;
    QAction* print;
    QAction* savePdf;
    QAction* groupPage;
    QAction* deleteSelected;
    QAction* currentGroup;
    QAction* setGroup;
    QAction* removeFromGroup;
    QAction* find;
    QAction* exit;

private:
    void createMenus(QMainWindow& window);
};
