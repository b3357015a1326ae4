#pragma once

#include "journal/CsvExport.h"

#include <QMainWindow>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class ItemList;
class JournalListModel;
class JournalSource;
class QAction;
class QCheckBox;
class QDateEdit;
class QFileDialog;
class QLabel;
class QLineEdit;
class QSettings;
class QSplitter;
class QTableView;
class QThread;
class QTimer;
class ResultDetail;
struct JournalRecord;

// The journal window: every kept result in a list that searches, filters and sorts, one result
// in detail with its temperament circle, and the report, CSV, print, PDF and delete actions.
// Its dialogs are opened without a nested event loop, so an action a screen reader triggers
// returns at once.
class JournalWindow : public QMainWindow {
    Q_OBJECT
public:
    struct OpenedSource {
        std::unique_ptr<JournalSource> source; // null when `error` says why not
        QString error;
    };
    using OpenSource = std::function<OpenedSource(const QString& path)>;

    static QString title();

    // `openSource` opens the journal at a path, the first one and any the user chooses later.
    // `settings` keeps the window's geometry between runs.
    JournalWindow(OpenSource openSource, const QString& path, const ItemList& items,
                  QSettings& settings);
    ~JournalWindow() override;

    // What a second `velmora --journal` asks of this one.
    void comeForward();

    JournalListModel* model() const { return m_model.get(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createActions();
    void createMenus();
    void createControls();
    void restoreLayout();

    void openJournal(const QString& path);
    void applyFilter();
    void showCurrent();
    void updateActions();
    void updateStatus();
    void updateServerState();
    void rememberSelection();
    void restoreSelection();

    QList<int> selectedRows() const;
    QList<JournalRecord> selectedRecords() const;
    std::optional<JournalRecord> currentRecord() const;

    void askJournalFile();
    void askReportPath();
    void saveReport(const QString& path);
    void askCsvPath(CsvExport::Form form);
    void exportCsv(CsvExport::Form form, const QString& path);
    void askPrinter();
    void askPdfPath();
    void savePdf(const QString& path);
    void confirmDelete();
    void deleteSelected();
    void takeRemoval(const QList<QUuid>& ids, const QString& error);
    void waitForExport();

    QFileDialog* fileDialog(const QString& objectName);
    void showError(const QString& text);

    OpenSource m_openSource;
    const ItemList& m_items;
    QSettings& m_settings;
    std::unique_ptr<JournalSource> m_source;
    std::unique_ptr<JournalListModel> m_model;
    QList<qint64> m_keptSelection;
    std::optional<qint64> m_keptCurrent;
    QThread* m_export = nullptr; // the CSV export under way, if any
    bool m_deleting = false;     // a deletion asked for and not answered yet

    QLineEdit* m_search;
    QCheckBox* m_fromEnabled;
    QDateEdit* m_from;
    QCheckBox* m_toEnabled;
    QDateEdit* m_to;
    QTableView* m_table;
    ResultDetail* m_detail;
    QSplitter* m_splitter;
    QLabel* m_status;
    QLabel* m_unsent;       // on a server: this computer's results waiting to be sent
    QLabel* m_serverBanner; // on a server that does not answer: why the list is the local one
    QTimer* m_searchDelay;

    QAction* acOpenJournal;
    QAction* acSaveReport;
    QAction* acExportExcel;
    QAction* acExportPlain;
    QAction* acPrint;
    QAction* acSavePdf;
    QAction* acDelete;
    QAction* acFind;
    QAction* acExit;
};
