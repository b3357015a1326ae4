#pragma once

#include "journal/JournalFilter.h"
#include "journal/JournalRow.h"
#include "logic/GroupSummary.h"
#include "ui/journal/TemperamentChart.h"

#include <QDialog>

class JournalSource;
class QLabel;
class QPushButton;
class QTableWidget;
class QThread;

// A group seen together: one group's results, or those the journal's list shows, on the
// temperament circle, with how many of each temperament, E, N and L as mean, standard deviation,
// minimum and maximum, the unreliable results by name, and a table of the names with their scores,
// temperament and, where they may differ, group, that sorts by any column. It prints, saves as PDF
// (GroupPages) and exports its results as CSV. The results are read through the source away from
// the window's thread; the source must outlive the page. Every part has an accessible name, and
// what the circle shows is said in words.
class GroupPage : public QDialog {
    Q_OBJECT
public:
    enum Column { Name, Finished, Extraversion, Neuroticism, Lie, Temperament, Group, ColumnCount };

    // Starts reading the results `filter` covers.
    GroupPage(const JournalSource& source, const JournalFilter& filter, QWidget* parent = nullptr);
    ~GroupPage() override;

    // "Группа «7Б»", "Результаты без группы", or "Результаты из списка журнала".
    static QString titleFor(const JournalFilter& filter);
    // Whether the page names each result's group, on screen and on paper: where its results may
    // come from more than one group. One group's page, or the page of those in none, would only
    // repeat the title in every row.
    static bool showsGroups(const JournalFilter& filter);

    // The page's parts in words, for the screen and the printed page alike.
    static QList<GroupSummary::Member> membersOf(const QList<JournalRow>& rows);
    static QList<TemperamentChart::Dot> dotsOf(const GroupSummary::Summary& summary);
    static QString countLine(const QList<JournalRow>& rows); // "25 результатов, 15.12.2026"
    static QStringList temperamentLines(const GroupSummary::Summary& summary);
    static QStringList scaleLines(const GroupSummary::Summary& summary);
    static QString unreliableLine(const GroupSummary::Summary& summary);
    // The counts the circle left off, for want of a place that reads as their point's alone:
    // "Не подписаны на круге: Э 12, Н 12 — 2." (at most 30 named); empty where there are none.
    static QString unplacedLine(const TemperamentChart::Geometry& geometry);

    // Shows these results; what reading the source ends with.
    void showRows(const QList<JournalRow>& rows);
    // Shows why there are none.
    void showError(const QString& error);
    bool isLoaded() const { return m_loaded; }
    // The results in the order the table shows them now.
    QList<JournalRow> rowsInTableOrder() const;

    // The page on paper and in a PDF; false, with the reason through failed(), when it could not
    // be written.
    bool savePdf(const QString& path);
    // The page's results as CSV for Excel, on a thread of its own; the answer comes through
    // exported() or failed().
    void exportCsv(const QString& path);
    bool exporting() const { return m_export != nullptr; }

signals:
    void loaded();
    void exported(qint64 rows, const QString& path);
    void failed(const QString& error);

private:
    void createControls();
    void askPrinter();
    void askPdfPath();
    void askCsvPath();
    void updateButtons();

    const JournalSource& m_source;
    const JournalFilter m_filter;
    QList<JournalRow> m_rows;
    bool m_loaded = false;
    QThread* m_reading = nullptr;
    QThread* m_export = nullptr;

    QLabel* m_heading;
    QLabel* m_state;
    TemperamentChart* m_chart;
    QLabel* m_temperaments;
    QTableWidget* m_scales;
    QLabel* m_unplaced;
    QLabel* m_unreliable;
    QTableWidget* m_table;
    QPushButton* m_print;
    QPushButton* m_pdf;
    QPushButton* m_csv;
};
