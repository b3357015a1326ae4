#pragma once

#include "journal/JournalFilter.h"

#include <QObject>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QLineEdit;
class QTimer;

// The row above the journal's list that says which results it shows: a search by any part of
// the name, a period from one date, to another, or both, and every group, one group or none. Its
// controls are made in the window's central widget; the window lays out row().
class JournalFilterRow : public QObject {
    Q_OBJECT
public:
    explicit JournalFilterRow(QWidget* central);

    QHBoxLayout* row() const { return m_row; }

    // The filter the controls say; what was typed last counts, even within the pause the list
    // waits for after a key.
    JournalFilter takeFilter();
    void focusSearch();
    // The keyboard goes from the search field through the dates and the group, then on to `next`.
    void orderTabs(QWidget* next);

    // The groups to choose from, sorted; the group chosen stays a choice, even where it is no
    // longer among them.
    void setGroups(const QStringList& groups);

signals:
    // The filter may be another: typing paused, Enter pressed, a date or the group changed.
    void changed();

private:
    QHBoxLayout* m_row;
    QLineEdit* m_search;
    QCheckBox* m_fromEnabled;
    QDateEdit* m_from;
    QCheckBox* m_toEnabled;
    QDateEdit* m_to;
    QComboBox* m_group;
    QTimer* m_searchDelay;
};
