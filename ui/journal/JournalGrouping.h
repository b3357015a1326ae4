#pragma once

#include <QObject>
#include <QUuid>

#include <functional>

class JournalListPane;
class QMainWindow;

// Groups from the journal window: the current group, which every result kept on this computer
// receives from now on, and the group of the results selected in the list, given or taken away
// through the list's source, which may answer later, from a server.
class JournalGrouping : public QObject {
    Q_OBJECT
public:
    // How the window reads and changes the current group, kept in the user's settings.
    struct CurrentGroup {
        std::function<QString()> read;
        std::function<void(const QString&)> write;

        bool known() const { return read && write; }
    };

    JournalGrouping(QMainWindow& window, JournalListPane& list, CurrentGroup currentGroup);

    QString currentGroup() const;
    bool knowsCurrentGroup() const { return m_currentGroup.known(); }

    // Shows the current group, to set it or clear it.
    void askCurrentGroup();
    // Asks which group the results selected go to, and puts them in it.
    void askGroup();
    // The results selected are put in no group.
    void removeFromGroup();
    // The source's answer to the change asked for.
    void takeGroupSet(const QList<QUuid>& ids, const QString& group, const QString& error);

    // True from the change asked for until its answer: nothing more is changed meanwhile.
    bool pending() const { return m_pending; }
    // Another journal is shown: no answer is awaited from it.
    void forget() { m_pending = false; }

signals:
    void pendingChanged();
    void currentGroupChanged(const QString& group);
    void failed(const QString& error);

private:
    void setGroupOfSelected(const QString& group);

    QMainWindow& m_window;
    JournalListPane& m_list;
    CurrentGroup m_currentGroup;
    bool m_pending = false; // a change asked for and not answered yet
};
