#pragma once

#include "journal/JournalFilter.h"
#include "journal/JournalRow.h"
#include "logic/GroupSummary.h"
#include "logic/ValidityMarks.h"
#include "ui/journal/GroupResults.h"
#include "ui/journal/TemperamentChart.h"

#include <QDialog>

class JournalSource;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableView;
class QTableWidget;
class GroupTableModel;
class QThread;

namespace GroupPagesFigures {
struct Figures;
}

// What the journal window hands the group page beside its source: the rules of the validity
// marks, and the groups a second one can be chosen from to compare with.
struct GroupPageOptions {
    ValidityThresholds thresholds;
    QStringList groups;
};

// A group seen together: one group's results, or those the journal's list shows, on the
// temperament circle, with how many of each temperament, E, N and L as mean, standard deviation,
// minimum and maximum, the unreliable results by name, and a table of the names with their scores,
// temperament and, where they may differ, group, that sorts by any column and marks the results
// with validity marks as the journal's list does (GroupTableModel). It prints, saves as PDF
// (GroupPages) and exports its results as CSV. The results are read through the source away from
// the window's thread; the source must outlive the page. Every part has an accessible name, and
// what the circle shows is said in words. Beside the table, in tabs: the results with validity
// marks and the group's figures with and without them, the scales' reliability in this group, and
// the group compared with a second one chosen from the journal's groups, drawn on the same circle.
class GroupPage : public QDialog {
    Q_OBJECT
public:
    // Starts reading the results `filter` covers.
    GroupPage(const JournalSource& source, const JournalFilter& filter, QWidget* parent = nullptr,
              const GroupPageOptions& options = {});
    ~GroupPage() override;

    // "Группа «7Б»", "Результаты без группы", or "Результаты из списка журнала".
    static QString titleFor(const JournalFilter& filter);
    // Whether the page names each result's group, on screen and on paper: where its results may
    // come from more than one group. One group's page, or the page of those in none, would only
    // repeat the title in every row.
    static bool showsGroups(const JournalFilter& filter);

    // The page's parts in words, for the screen and the printed page alike.
    static QList<GroupSummary::Member> membersOf(const QList<JournalRow>& rows);
    // The group's places on the circle; of them, how many results are marked, from `marked`.
    static QList<TemperamentChart::Dot> dotsOf(const GroupSummary::Summary& summary,
                                               const QList<GroupSummary::Place>& marked = {},
                                               int series = 0);
    // The group's name in a table's heading or the circle's legend: "7Б", "без группы",
    // "список журнала".
    static QString shortTitleFor(const JournalFilter& filter);
    static QString countLine(const QList<JournalRow>& rows); // "25 результатов, 15.12.2026"
    static QStringList temperamentLines(const GroupSummary::Summary& summary);
    static QStringList scaleLines(const GroupSummary::Summary& summary);
    // The scales' table: "Экстраверсия", "Нейротизм", "Искренность", and for each its mean,
    // standard deviation, minimum and maximum as shown ("12,0", "6,6", "3", "21"; "—" without
    // results).
    static const QStringList& scaleNames();
    static QList<QStringList> scaleCells(const GroupSummary::Summary& summary);
    // The unreliable results by name, at most UnreliableNamed of them, the rest counted:
    // "Недостоверные результаты (искренность 7 и выше): А, Б, … и ещё 12." The table marks every
    // one, and a line of thousands of names would cost a large group's page more than its table.
    static constexpr qsizetype UnreliableNamed = 30;
    static QString unreliableLine(const GroupSummary::Summary& summary);
    // The counts the circle left off, for want of a place that reads as their point's alone:
    // "Не подписаны на круге: Э 12, Н 12 — 2." (at most 30 named); empty where there are none.
    static QString unplacedLine(const TemperamentChart::Geometry& geometry);

    // Shows these results; what reading the source ends with.
    void showRecords(const QList<JournalRecord>& records);
    // Compares the page's group with `group` of the journal, read as the page's own results are
    // (the same dates); an empty name ends the comparison. The answer comes through compared().
    void compareWith(const QString& group);
    // Shows why there are none.
    void showError(const QString& error);
    bool isLoaded() const { return m_loaded; }
    // The results in the order the table shows them now.
    QList<JournalRow> rowsInTableOrder() const;
    const GroupResults& results() const { return m_results; }
    // The group compared with, none while there is none.
    const std::optional<GroupResults>& second() const { return m_second; }

    // The page on paper and in a PDF; false, with the reason through failed(), when it could not
    // be written.
    bool savePdf(const QString& path);
    // The page's results as CSV for Excel, on a thread of its own; the answer comes through
    // exported() or failed().
    void exportCsv(const QString& path);
    bool exporting() const { return m_export != nullptr; }

signals:
    void loaded();
    // A comparison was shown or ended.
    void compared();
    void exported(qint64 rows, const QString& path);
    void failed(const QString& error);

private:
    void createControls();
    QWidget* createValidityTab();
    QWidget* createReliabilityTab();
    QWidget* createComparisonTab();
    void showFigures();
    void showComparison();
    void askPrinter();
    void askPdfPath();
    void askCsvPath();
    void updateButtons();
    // The rows' places in m_results, in the order the table shows them.
    QList<int> tableOrder() const;
    // What the printed pages show beyond the table, in the table's order.
    GroupPagesFigures::Figures printedFigures() const;

    const JournalSource& m_source;
    const JournalFilter m_filter;
    const GroupPageOptions m_options;
    GroupResults m_results;
    std::optional<GroupResults> m_second;
    QString m_secondTitle;
    bool m_loaded = false;
    QThread* m_reading = nullptr;
    QThread* m_export = nullptr;
    QThread* m_secondReading = nullptr;

    QLabel* m_heading;
    QLabel* m_state;
    TemperamentChart* m_chart;
    QLabel* m_temperaments;
    QTableWidget* m_scales;
    QLabel* m_unplaced;
    QLabel* m_unreliable;
    QTableView* m_table;
    GroupTableModel* m_tableModel;
    QLabel* m_legend;
    QTabWidget* m_tabs;
    QLabel* m_markedLine;
    QTableWidget* m_marked;
    QTableWidget* m_withoutMarked;
    QLabel* m_reliabilityNote;
    QTableWidget* m_reliability;
    QTableWidget* m_items;
    QComboBox* m_compareWith;
    QLabel* m_comparisonState;
    QTableWidget* m_comparison;
    QPushButton* m_print;
    QPushButton* m_pdf;
    QPushButton* m_csv;
};
