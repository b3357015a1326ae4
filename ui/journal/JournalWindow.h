#pragma once

#include "journal/CsvExport.h"

#include <QMainWindow>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class ItemList;
class Journal;
class JournalListModel;
class JournalSource;
class QAction;
class QCheckBox;
class QDateEdit;
class QFileDialog;
class QItemSelection;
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
    // Why there is no journal to show, where nothing went wrong.
    enum class Absence {
        None,
        NoResultsYet, // no journal at the path yet: it is opened once a result is kept there
        SwitchedOff,  // "journal=false" in the settings
    };
    struct OpenedSource {
        std::unique_ptr<JournalSource> source; // null when `error` or `absent` says why not
        QString error;
        Absence absent = Absence::None;
    };
    using OpenSource = std::function<OpenedSource(const QString& path)>;
    using SourceOf = std::function<std::unique_ptr<JournalSource>(std::unique_ptr<Journal>)>;

    static QString title();
    static QString noResultsYet();
    static QString switchedOff();

    // The journal at `path` as the window reads it: read-only, and never made where there is
    // none. `sourceOf` makes the list's source of it; by default, the journal's own results.
    static OpenedSource openJournalFile(const QString& path, const SourceOf& sourceOf = {});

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
    void takeJournal(OpenedSource opened, const QString& path);
    void lookForJournal();
    void showAbsence();
    void applyFilter();
    void showCurrent();
    void updateActions();
    void updateStatus();
    void updateServerState();
    void rememberSelection();
    void restoreSelection();
    void selectRows(const QItemSelection& rows, int currentRow);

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
    // The results selected before the list was read anew, by their ids, and the current one;
    // `m_restoring` while the list has not yet shown whether they are in it.
    QList<QUuid> m_keptSelection;
    std::optional<QUuid> m_keptCurrent;
    bool m_restoring = false;
    bool m_selectingRows = false; // the window, not the user, is changing the selection
    bool m_firstList = false;     // a journal just opened, with nothing selected before it
    QString m_path;               // the journal shown, or looked for
    Absence m_absence = Absence::None;
    QTimer* m_journalLook;       // while there is no journal yet: whether there is one now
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
    QLabel* m_absenceNote;  // over the empty list, where there is no journal: why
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
