#pragma once

#include "journal/CsvExport.h"

#include <QObject>

class JournalListPane;
class QFileDialog;
class QMainWindow;
class QThread;

// What the journal window's File menu does with files: opens another journal, saves the
// result shown as a text report, exports the list to CSV, prints the results selected and
// saves them as PDF. Its dialogs are opened without a nested event loop, so an action a screen
// reader triggers returns at once.
class JournalFileActions : public QObject {
    Q_OBJECT
public:
    // The printed pages show the validity marks under `thresholds`.
    JournalFileActions(QMainWindow& window, JournalListPane& list,
                       const ValidityThresholds& thresholds = {});

    void askJournalFile();
    void askReportPath();
    void askCsvPath(CsvExport::Form form);
    void askPrinter();
    void askPdfPath();

    // True while a CSV export is under way: no other starts meanwhile.
    bool exporting() const { return m_export != nullptr; }
    // An export reads through the list's source: it ends before the source may go.
    void waitForExport();

signals:
    void journalChosen(const QString& path);
    void exportingChanged();
    void failed(const QString& error);
    // Done, but not wholly: `text` says what was left out and why.
    void warned(const QString& text);

private:
    void saveReport(const QString& path);
    void exportCsv(CsvExport::Form form, const QString& path);
    void savePdf(const QString& path);
    QFileDialog* fileDialog(const QString& objectName);

    QMainWindow& m_window;
    JournalListPane& m_list;
    const ValidityThresholds m_thresholds;
    QThread* m_export = nullptr; // the CSV export under way, if any
};
