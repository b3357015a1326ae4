#include "ui/DiagrammaUnit.h"

#include "logic/ReportFile.h"
#include "logic/ResultReport.h"
#include "ui/CloseConfirmation.h"
#include "ui/FIOUnit.h"
#include "ui/ModalWindow.h"
#include "ui/WindowLook.h"

#include <QAction>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <utility>

namespace {

// An OK box, opened without waiting for it to be closed.
QMessageBox* openMessage(QMessageBox::Icon icon, const QString& title, const QString& text,
                         QWidget* parent)
{
    // The box deletes itself once closed, so the returned pointer is for connecting to it straight
    // away and not for keeping.
    auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    WindowLook::centreOverOwner(box);
    openModal(box);
    return box;
}

} // namespace

// The testee window and the test run are held by reference and read later, on showing and on
// saving, so both must outlive this window.
TfrmDiagramma::TfrmDiagramma(const TfrmFIO& testee, const TTestRun& run,
                             TerminateApplication terminate)
    : QWidget(nullptr, Qt::Window)
    , m_testee(testee)
    , m_run(run)
    , m_terminate(std::move(terminate))
{
    setObjectName(QStringLiteral("frmDiagramma"));
    setWindowTitle(QStringLiteral("Результаты теста Айзенк-EPI"));
    resize(367, 144);
    setFont(WindowLook::arial(11));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFont(WindowLook::arial(13));
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setAccessibleName(QStringLiteral("Результаты теста"));

    // The actions come first because createMenuBar adds them to the menu, and the layout below
    // needs the finished bar.
    createActions();
    createMenuBar();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(ActionMainMenuBar1);
    layout->addWidget(Memo1);
}

void TfrmDiagramma::createActions()
{
    acFileSave = new QAction(QIcon(QStringLiteral(":/save-16.png")),
                             QStringLiteral("Сохранить как текст..."), this);
    acFileSave->setObjectName(QStringLiteral("acFileSave"));
    connect(acFileSave, &QAction::triggered, this, &TfrmDiagramma::acFileSaveExecute);

    acExit = new QAction(QStringLiteral("Выход"), this);
    acExit->setObjectName(QStringLiteral("acExit"));
    connect(acExit, &QAction::triggered, this, &TfrmDiagramma::acExitExecute);
}

void TfrmDiagramma::createMenuBar()
{
    ActionMainMenuBar1 = new QMenuBar(this);
    ActionMainMenuBar1->setObjectName(QStringLiteral("ActionMainMenuBar1"));
    // Keeps the bar inside the window on platforms that would otherwise move it to the system's
    // own menu bar.
    ActionMainMenuBar1->setNativeMenuBar(false);
    ActionMainMenuBar1->setFixedHeight(24);
    ActionMainMenuBar1->setAccessibleName(QStringLiteral("Меню"));
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    ActionMainMenuBar1->setFont(tahoma);
    ActionMainMenuBar1->setStyleSheet(
        QStringLiteral("QMenuBar::item { spacing: 0px; padding: 4px 8px; }"
                       "QMenuBar::item:selected { background: rgb(226, 225, 219); }"));

    QMenu* fileMenu = ActionMainMenuBar1->addMenu(QStringLiteral("Файл"));
    fileMenu->setObjectName(QStringLiteral("fileMenu"));
    fileMenu->setAccessibleName(fileMenu->title());
    fileMenu->addAction(acFileSave);
    // Added to the bar itself and not to a menu, so one click runs it.
    ActionMainMenuBar1->addAction(acExit);
}

void TfrmDiagramma::createSaveDialog()
{
    // Made when first needed: it is not part of what the testee waits for at start-up.
    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension gets this one: "report" becomes "report.txt".
    SaveDialog1->setDefaultSuffix(QStringLiteral("txt"));
    SaveDialog1->setNameFilter(QStringLiteral("Текстовый файл (TXT) (*.txt)"));
    SaveDialog1->setOption(QFileDialog::HideNameFilterDetails);
    SaveDialog1->setWindowTitle(QStringLiteral("Сохранить как"));
    SaveDialog1->setSizeGripEnabled(true);
    WindowLook::centreOverOwner(SaveDialog1);
    // Taken before the user can browse anywhere, so that proposeFile can return to it.
    m_firstFolder = SaveDialog1->directory().absolutePath();
    connect(SaveDialog1, &QDialog::accepted, this, &TfrmDiagramma::saveToChosenFile);
}

void TfrmDiagramma::proposeFile()
{
    // Whatever was typed or browsed in a dialog that was cancelled is forgotten.
    if (m_chosenFile.isEmpty()) {
        SaveDialog1->setDirectory(startFolder());
        SaveDialog1->selectFile(m_testee.testeeName());
        return;
    }
    // The folder is set apart from the name: Qt's own dialog would take both from a full path,
    // but the native Windows one takes only the name and stays in the folder it was given last.
    const QFileInfo chosen(m_chosenFile);
    SaveDialog1->setDirectory(chosen.absolutePath());
    SaveDialog1->selectFile(chosen.fileName());
}

QString TfrmDiagramma::startFolder() const
{
    if (!m_lastSaveFolder.read)
        return m_firstFolder;
    // Kept in the user's settings, it may have been removed since, or edited by hand.
    const QFileInfo last(m_lastSaveFolder.read());
    if (last.filePath().isEmpty() || !last.isAbsolute() || !last.isDir())
        return m_firstFolder;
    return last.absoluteFilePath();
}

void TfrmDiagramma::FormShow()
{
    const QString name = m_testee.testeeName();
    if (!SaveDialog1)
        createSaveDialog();
    SaveDialog1->selectFile(name);
    // The date is read once, when the report is built, so setReportDate has an effect only before
    // the first show.
    const QDate date = m_reportDate.isValid() ? m_reportDate : QDate::currentDate();
    for (const QString& line : ResultReport::build(name, date, m_run))
        Memo1->appendPlainText(line);
}

void TfrmDiagramma::acFileSaveExecute()
{
    // The report is written once a file is confirmed, in saveToChosenFile().
    if (SaveDialog1->isVisible())
        return;
    proposeFile();
    openModal(SaveDialog1);
}

void TfrmDiagramma::saveToChosenFile()
{
    if (SaveDialog1->selectedFiles().isEmpty())
        return;
    const QString path = SaveDialog1->selectedFiles().constFirst();
    const QDir folder = QFileInfo(path).absoluteDir();
    if (!folder.exists()) {
        // The dialog lets a name in a missing folder through; ask again, as it would for any
        // other name it cannot take.
        const QString missing = QStringLiteral("Папка \"%1\" не существует.\nПроверьте путь.")
                                    .arg(QDir::toNativeSeparators(folder.path()));
        QMessageBox* box =
            openMessage(QMessageBox::Warning, SaveDialog1->windowTitle(), missing, SaveDialog1);
        connect(box, &QDialog::finished, SaveDialog1, [this] { openModal(SaveDialog1); });
        return;
    }
    // Proposed next time, with the suffix the dialog added, whether or not it is saved.
    m_chosenFile = path;
    const ReportFile::WriteResult result =
        ReportFile::write(path, Memo1->toPlainText(), SaveTarget::Readers::AsUsual);
    if (!result.saved) {
        openMessage(QMessageBox::Critical, QStringLiteral("Velmora"), result.error, this);
        return;
    }
    SavedFlag = 1;
    if (m_lastSaveFolder.write)
        m_lastSaveFolder.write(folder.absolutePath());
    emit reportSaved(path);
}

void TfrmDiagramma::acExitExecute()
{
    // Goes through closeEvent, so leaving by the menu meets the same question as the title bar's
    // button.
    close();
}

void TfrmDiagramma::closeEvent(QCloseEvent* event)
{
    if (SavedFlag == 0 && !m_closeConfirmed) {
        // Refused at once, since askToClose returns before there is an answer. Yes sets
        // m_closeConfirmed and calls close() again, and that second event passes the test above
        // and ends the program; No leaves the window open.
        event->ignore();
        askToClose(this, QStringLiteral("Результаты теста не сохранены. Закрыть окно?"), [this] {
            m_closeConfirmed = true;
            close();
        });
        return;
    }
    event->accept();
    m_terminate();
}

void TfrmDiagramma::showEvent(QShowEvent* event)
{
    if (!m_reportFilled) {
        // FormShow appends lines to the memo, so running it on a later show would repeat the
        // report.
        m_reportFilled = true;
        WindowLook::centreOnScreen(this);
        FormShow();
    }
    QWidget::showEvent(event);
}
