#pragma once

#include "journal/JournalProtection.h"
#include "logic/ValidityMarks.h"
#include "ui/journal/JournalGrouping.h"

#include <QMainWindow>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

class GroupPage;
class IdleLock;
class ItemList;
class Journal;
class JournalActions;
class JournalDeletion;
class JournalFileActions;
class JournalListModel;
class JournalListPane;
class JournalSource;
class JournalLockPane;
class JournalProtecting;
class JournalStatus;
class OpenedKeys;
class QSettings;
class QStackedWidget;
class QSplitter;
class QTimer;
class ResultDetail;
class WaitingResults;

// How the journal window treats the journal's protection.
struct JournalWindowOptions {
    // A protected journal open with its password locks itself after this long untouched.
    std::chrono::milliseconds idleLock = std::chrono::minutes(15);
    // A journal kept in the clear is offered protection the first time the window shows one
    // (noted in the settings, journalWindow/protectionOffered).
    bool offerProtection = false;
    // The rules for the validity marks of the detail and the printed pages; the list's come
    // with its source (openJournalFile()).
    ValidityThresholds validity = {};
    // The journal's public key as the administrator pinned it (PinnedKey); none where none is.
    std::optional<QByteArray> pinnedKey;
};

// The journal window: every kept result in a list that searches, filters and sorts, one result
// in detail with its temperament circle, and the report, CSV, print, PDF and delete actions.
// The window opens the journal, lays out its parts, keeps its geometry and connects the parts:
// the menus and shortcuts (JournalActions), the list with its filter (JournalListPane), the
// detail (ResultDetail), the file actions (JournalFileActions), deleting (JournalDeletion), the
// groups (JournalGrouping), and what the window says of the journal (JournalStatus). Its dialogs
// are opened without a nested event loop, so an action a screen reader triggers returns at once.
class JournalWindow : public QMainWindow {
    Q_OBJECT
public:
    // Why there is no journal to show, where nothing went wrong.
    enum class Absence {
        None,
        NoResultsYet, // no journal at the path yet: it is opened once a result is kept there
        SwitchedOff,  // "journal=false" in the settings
    };
    struct OpenedSource;
    // Opens a protected journal once its keys are open.
    using Unlock = std::function<OpenedSource(std::shared_ptr<const OpenedKeys> keys)>;
    struct OpenedSource {
        std::unique_ptr<JournalSource> source; // null when `error` or `absent` says why not
        QString error;
        Absence absent = Absence::None;
        // A protected journal, not yet opened: its key set, for the password to open, and what
        // opens the journal with the keys opened.
        std::optional<JournalKeys> lockedBy = std::nullopt;
        Unlock unlock = {};
        // Results kept in the clear, which anyone at this computer can read: the window says so.
        bool unprotected = false;
    };
    using OpenSource = std::function<OpenedSource(const QString& path)>;
    using SourceOf = std::function<std::unique_ptr<JournalSource>(std::unique_ptr<Journal>)>;
    using ProtectedSourceOf = std::function<std::unique_ptr<JournalSource>(
        std::unique_ptr<Journal>, std::shared_ptr<const OpenedKeys>)>;

    static QString title();
    static QString noResultsYet();
    static QString switchedOff();

    // The journal at `path` as the window reads it: read-only, and never made where there is
    // none. `sourceOf` makes the list's source of a journal kept in the clear, `protectedSourceOf`
    // of a protected one once its keys are open; by default, the journal's own results. A
    // protected journal comes back locked, with what opens it.
    // The list's validity marks, and its export's, are made under `thresholds`.
    static OpenedSource openJournalFile(const QString& path, const SourceOf& sourceOf = {},
                                        const ProtectedSourceOf& protectedSourceOf = {},
                                        const ValidityThresholds& thresholds = {});

    using Options = JournalWindowOptions;

    // `openSource` opens the journal at a path, the first one and any the user chooses later.
    // `settings` keeps the window's geometry between runs. `currentGroup` reads and changes the
    // group results kept on this computer receive; without it, the window offers no such thing.
    JournalWindow(OpenSource openSource, const QString& path, const ItemList& items,
                  QSettings& settings, JournalGrouping::CurrentGroup currentGroup = {},
                  Options options = {});
    ~JournalWindow() override;

    // What a second `velmora --journal` asks of this one.
    void comeForward();
    // What a second `velmora --journal --journal-file PATH` asks: the window comes forward and
    // opens the journal at `path`, as Файл › Открыть журнал does; where that command is not
    // open to the user now (a locked journal, one being protected), it says why instead.
    void openAsked(const QString& path);
    // A test begins at this computer: a journal open with its password locks, as Ctrl+L does,
    // and says why.
    void lockForTest();
    // A protected journal open with its password is locked: what was opened and the keys go
    // from memory, and the password is asked for again. `note` says why, if anything.
    void lock(const QString& note = QString());
    // The note a window started anew locked shows on its lock pane, as the window that locked did.
    void showLockNote(const QString& note);
    // The journal shown.
    const QString& journalPath() const { return m_path; }
    // Keeps the window's place, its splitter and its columns in the settings, as closing does.
    void savePlace();
    // Whether the journal shown is a protected one waiting for its password.
    bool isLocked() const { return m_lockedBy.has_value(); }

    JournalListModel* model() const;
    // The group page open now, if any: the group the filter chooses, or the results listed.
    GroupPage* groupPage() const;

signals:
    // A journal open with its password was locked (lock()), with `note`. Whoever runs the window
    // may end the process and start it anew: what was opened is then gone from memory for good.
    void lockedAway(const QString& note);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void createControls();
    void connectParts();
    void restoreLayout();
    void giveTheListRoom();

    void openJournal(const QString& path);
    void takeJournal(OpenedSource opened, const QString& path);
    void lookForJournal();
    void showCurrent();
    void updateActions();
    void updateStatus();
    void lookForProtection();
    void updateServerState();
    void showError(const QString& text);
    void showWarning(const QString& text);
    void openGroupPage();
    void closeGroupPage();
    void letGoOfJournal();
    void unlockWith(std::shared_ptr<const OpenedKeys> keys);
    void unlockTyped(const QString& typed);
    void askProtect();
    void askChangePassword();
    void closeDialogs();

    OpenSource m_openSource;
    const Options m_options;
    const ItemList& m_items;
    QSettings& m_settings;
    std::unique_ptr<JournalSource> m_source;
    QString m_path; // the journal shown, or looked for
    Absence m_absence = Absence::None;
    QTimer* m_journalLook; // while there is no journal yet: whether there is one now

    JournalActions* m_actions;
    JournalListPane* m_list;
    ResultDetail* m_detail;
    QSplitter* m_splitter;
    JournalStatus* m_status;
    JournalFileActions* m_files;
    JournalDeletion* m_deletion;
    JournalGrouping* m_grouping;
    QPointer<GroupPage> m_groupPage; // reads through m_source: goes before it does

    QStackedWidget* m_pages;
    QWidget* m_listPage;
    JournalLockPane* m_lockPane;
    JournalProtecting* m_protecting;
    IdleLock* m_idle;
    WaitingResults* m_waiting; // results waiting beside the journal shown, brought into it
    std::shared_ptr<const OpenedKeys> m_keys; // the journal's keys, while open with them
    std::optional<JournalKeys> m_lockedBy;    // while locked: the key set the password opens
    Unlock m_unlock;                          // and what opens the journal then
    bool m_unprotected = false;               // a journal kept in the clear is shown
    QString m_lockNote; // said on the lock pane when the journal being opened shows it locked
    QString m_fingerprint;                    // of the key the shown journal is sealed to
    std::optional<JournalKeys> m_shownKeys;   // the shown journal's key set, where protected
    QString m_fingerprintPath;                // the journal it was read for
    bool m_offeredProtection = false;
    bool m_geometryKept = false; // as the window was left last time
    bool m_placed = false;       // on the screen, as it was first shown
};
