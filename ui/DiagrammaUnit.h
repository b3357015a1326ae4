#pragma once

#include "ui/ApplicationExit.h"

#include <QDate>
#include <QWidget>

#include <functional>
#include <utility>

class QAction;
class QFileDialog;
class QMenuBar;
class QPlainTextEdit;
class TfrmFIO;
struct TTestRun;

// The results window: the report of the finished test, saved as a text file on request.
class TfrmDiagramma : public QWidget {
    Q_OBJECT
public:
    TfrmDiagramma(const TfrmFIO& testee, const TTestRun& run, TerminateApplication terminate);

    // The folder the last report of this account was saved into, kept between runs by the
    // caller: read each time the save dialog opens before a file is chosen in this run, written
    // after each successful save. Unset, nothing is kept.
    struct LastSaveFolder {
        std::function<QString()> read;
        std::function<void(const QString& folder)> write;
    };
    void setLastSaveFolder(LastSaveFolder folder) { m_lastSaveFolder = std::move(folder); }

    bool isSaved() const { return SavedFlag != 0; }

    // The day the test finished, for the report's date line; today's date when not set.
    void setReportDate(const QDate& date) { m_reportDate = date; }

signals:
    // The report was written to this file.
    void reportSaved(const QString& path);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void createActions();
    void createMenuBar();
    void createSaveDialog();
    void proposeFile();
    QString startFolder() const;

    void FormShow();
    void acFileSaveExecute();
    void saveToChosenFile();
    void acExitExecute();

    const TfrmFIO& m_testee;
    const TTestRun& m_run;
    TerminateApplication m_terminate;
    QDate m_reportDate;
    bool m_reportFilled = false;
    int SavedFlag = 0;             // 1 once the report has been written to a file; never reset
    bool m_closeConfirmed = false; // the user answered Yes to closing the unsaved results

    QFileDialog* SaveDialog1 = nullptr;
    QString m_firstFolder; // where the save dialog opens by default
    LastSaveFolder m_lastSaveFolder;
    QString m_chosenFile; // the file confirmed last in the save dialog, as a full path
    QPlainTextEdit* Memo1;
    QMenuBar* ActionMainMenuBar1;
    QAction* acFileSave;
    QAction* acExit;
};
