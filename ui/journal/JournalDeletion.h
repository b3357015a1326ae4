#pragma once

#include <QObject>
#include <QUuid>

class JournalListPane;
class QMainWindow;

// Deleting the results selected in the journal's list: the question first, its answer No by
// default, then the removal through the list's source, which may answer later, from a server.
class JournalDeletion : public QObject {
    Q_OBJECT
public:
    JournalDeletion(QMainWindow& window, JournalListPane& list);

    // Asks whether to delete the results selected, and deletes them on Yes.
    void confirm();
    // The source's answer to the removal asked for.
    void takeRemoval(const QList<QUuid>& ids, const QString& error);

    // True from the removal asked for until its answer: nothing more is deleted meanwhile.
    bool pending() const { return m_deleting; }
    // Another journal is shown: no answer is awaited from it.
    void forget() { m_deleting = false; }

signals:
    void pendingChanged();
    void failed(const QString& error);

private:
    void deleteSelected();

    QMainWindow& m_window;
    JournalListPane& m_list;
    bool m_deleting = false; // a deletion asked for and not answered yet
};
