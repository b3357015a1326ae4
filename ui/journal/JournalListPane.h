#pragma once

#include <QObject>
#include <QUuid>

#include <memory>
#include <optional>

class JournalFilterRow;
class JournalListModel;
class JournalSource;
class QHBoxLayout;
class QItemSelection;
class QLabel;
class QSettings;
class QTableView;
struct JournalRecord;
struct JournalRow;

// The journal window's list: the search field and the date filter, the table of results with
// its model, and the note over the table that says why there is no journal. It keeps the
// results selected by their ids while the list is read anew, and starts a journal just opened
// at its first result. Its controls are made in the window's central widget, which lays out the
// filter row and the table.
class JournalListPane : public QObject {
    Q_OBJECT
public:
    // `settings` keeps the columns' layout between runs.
    JournalListPane(QSettings& settings, QWidget* central);
    ~JournalListPane() override;

    QHBoxLayout* filterRow() const;
    QTableView* table() const { return m_table; }
    JournalListModel* model() const { return m_model.get(); }

    // The list of `source`, its columns as the user left them, the selection kept before it
    // shown again once its rows show it. Filtered once applyFilter() is called.
    void showList(JournalSource& source);
    // The results selected in the list shown stay selected where the next list has them.
    void keepSelection();
    // Lets go of the list shown, before its source goes.
    void dropList();
    // No list follows: nothing kept is selected again.
    void forgetSelection();
    // The list follows what the search field and the dates say now.
    void applyFilter();
    // The results are gone: none is selected, and the list is read anew.
    void reloadWithoutSelection();
    void saveColumns() const;
    // The width the list needs, at its first column widths, to show every column up to the
    // group's whole, its frame and scroll bar included.
    int widthToShowGroups() const;
    // Where the list is to be narrower than that, at its first column widths: the names' column
    // gives way, down to a third of its width, so that the group stays in view.
    void fitColumnsTo(int listWidth);

    void focusSearch();
    // The keyboard goes from the search field through the dates to the list.
    void orderTabs();
    // Why there is no journal, over the empty list; an empty text hides it.
    void showAbsence(const QString& text);

    bool hasSelection() const;
    // Whether a result is shown in detail: the current row, selected.
    bool hasCurrent() const;
    QList<int> selectedRows() const;
    // The result selected, where exactly one is.
    std::optional<JournalRow> selectedAlone() const;
    // The result shown in detail, if any.
    std::optional<JournalRecord> currentRecord() const;

signals:
    void currentChanged();   // another result, or none, to show in detail
    void selectionChanged(); // what the actions apply to may have changed
    void listChanged();      // the count shown, or whether the list is read to its end
    void readFailed(const QString& error);
    void changedElsewhere(); // another program wrote into the journal shown
    // The list of several computers was laid out anew, with a column more: it needs more room.
    void needsRoomForHosts();

private:
    void createControls(QWidget* central);
    void layOutColumns();
    std::optional<int> shownRow() const;
    void rememberSelection();
    void restoreSelection();
    void selectRows(const QItemSelection& rows, int currentRow);

    QSettings& m_settings;
    std::unique_ptr<JournalListModel> m_model;
    // The results selected before the list was read anew, by their ids, and the current one;
    // `m_restoring` while the list has not yet shown whether they are in it.
    QList<QUuid> m_keptSelection;
    std::optional<QUuid> m_keptCurrent;
    bool m_restoring = false;
    bool m_selectingRows = false; // the window, not the user, is changing the selection
    bool m_firstList = false;     // a journal just opened, with nothing selected before it
    bool m_firstColumns = false;  // the columns at their first widths, not as the user left them
    int m_listWidth = 0;          // what fitColumnsTo() was told last

    JournalFilterRow* m_filterRow;
    QTableView* m_table;
    QLabel* m_absenceNote;
};
