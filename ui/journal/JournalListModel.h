#pragma once

#include "journal/JournalFilter.h"
#include "journal/JournalRow.h"
#include "logic/ValidityMarks.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QTimer>

#include <optional>

class JournalSource;
struct JournalRecord;

// The journal's results as a table, newest first: date and time, name, the three scores, the
// validity marks beside the sincerity score, the temperament and the group. It holds only the keys of what it shows, in order,
// and reads the rows a page at a time as they are drawn, so that a million results cost little more
// than ten. It looks for results written by other programs about once a second and takes them in by
// itself.
class JournalListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The host comes last, and only where the source holds several computers' results: a list
    // of one computer's journal has the first ColumnCount columns alone.
    enum Column {
        Finished,
        Name,
        Extraversion,
        Neuroticism,
        Lie,
        Validity,
        Temperament,
        Group,
        ColumnCount,
        Host = ColumnCount
    };

    enum Role {
        // True where the result meets any validity mark (ValidityMarks).
        UnreliableRole = Qt::UserRole + 1,
    };

    static constexpr int PageSize = 64;
    static constexpr int PollIntervalMs = 1000;

    // The model reads through `source` and does not own it.
    explicit JournalListModel(JournalSource& source, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    void setFilter(const JournalFilter& filter);
    const JournalQuery& query() const { return m_query; }

    // Reads the list again, keeping what is shown until the new one is there; the rows shown are
    // read anew too, as a result's group may have changed.
    void refresh();
    // False while a list is being read; the rows shown may be only its first ones.
    bool isComplete() const { return m_complete; }

    std::optional<JournalRow> rowAt(int row) const;
    std::optional<JournalRecord> recordAt(int row) const;
    int rowOfKey(qint64 key) const;
    // The rows, in order, that show these results among those listed so far.
    QList<int> rowsOf(const QList<QUuid>& ids) const;

    JournalSource& source() const { return m_source; }
    bool showsHosts() const { return m_showsHosts; }

signals:
    // The whole list for the current filter and order is in.
    void listComplete();
    void readFailed(const QString& error);
    // Another program wrote into the source: the list is being read anew.
    void changedElsewhere();

private:
    void request(bool replaceShown);
    void takeKeys(quint64 ticket, const QList<qint64>& keys, bool complete, const QString& error);
    void replaceKeys(const QList<qint64>& keys);
    const JournalRow* cachedRow(int row) const;
    void pollForChanges();

    JournalSource& m_source;
    const bool m_showsHosts;
    JournalQuery m_query;
    QList<qint64> m_keys;
    bool m_complete = false;
    quint64 m_ticket = 0;
    bool m_replaceShown = true; // the list being read replaces the shown one at its first keys
    bool m_rereadRows = false;  // the rows already read may be out of date once the list is in

    // The rows of one page as read, and how many of its keys the list held then: a page read
    // while it was the last and short is read again once the list has grown into it.
    struct Page {
        qsizetype keysRead = 0;
        QHash<qint64, JournalRow> rows;
    };
    // Pages of rows read so far, by page number; the oldest read are dropped first.
    mutable QHash<int, Page> m_pages;
    mutable QList<int> m_pageOrder;
    QTimer m_poll;
};
