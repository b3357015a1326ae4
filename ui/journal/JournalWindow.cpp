/*
 * Opens a journal through the function it was given and shows it as a list beside the result
 * chosen in it. The window owns the source, while the list, the file actions and the group page
 * work from it, so changing journals follows a fixed order in takeJournal(): the selection is
 * kept, the page closed, the export waited for and the list dropped before the source is replaced.
 * The parts report by signals, and the window answers by reading their present state into the
 * detail, the actions and the status bar. Where there is no journal yet, a timer asks for it again
 * until the answer changes.
 */
#include "ui/journal/JournalWindow.h"

#include "journal/Journal.h"
#include "journal/JournalSource.h"
#include "journal/SqliteJournalSource.h"
#include "ui/WindowLook.h"
#include "ui/journal/GroupPage.h"
#include "ui/journal/JournalActions.h"
#include "ui/journal/JournalDeletion.h"
#include "ui/journal/JournalFileActions.h"
#include "ui/journal/JournalListModel.h"
#include "ui/journal/JournalListPane.h"
#include "ui/journal/JournalStatus.h"
#include "ui/journal/ResultDetail.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QScrollArea>
#include <QSettings>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString geometryKey = QStringLiteral("journalWindow/geometry");
// Its presence in the settings also means that a splitter position was saved, which keeps the
// wider list for several computers from being imposed.
const QString splitterKey = QStringLiteral("journalWindow/splitter");

} // namespace

QString JournalWindow::title()
{
    return QStringLiteral("Velmora — журнал результатов");
}

// Said both over the empty list and in the status bar, so the two agree.
QString JournalWindow::noResultsYet()
{
    return QStringLiteral("Результатов пока нет");
}

QString JournalWindow::switchedOff()
{
    return QStringLiteral("Журнал отключён в настройках");
}

// Has three outcomes, which takeJournal() tells apart: a source; no source but an absence, where
// the file is missing; or no source and an error text, where the file is there but did not open.
JournalWindow::OpenedSource JournalWindow::openJournalFile(const QString& path,
                                                           const SourceOf& sourceOf)
{
    Journal::Options options;
    options.access = Journal::Options::Access::ReadOnly;
    Journal::Opened opened = Journal::open(path, options);
    // Tested before the general failure: a missing file is no error to report but a journal to
    // wait for.
    if (opened.error.problem == JournalProblem::Missing)
        return {nullptr, QString(), Absence::NoResultsYet};
    if (!opened.journal)
        return {nullptr, QStringLiteral("Журнал %1 не открыт: %2.")
                             .arg(QDir::toNativeSeparators(path), opened.error.reason())};
    // The caller may wrap the open journal in a source of its own, and takes ownership of it;
    // otherwise it is read directly.
    if (sourceOf)
        return {sourceOf(std::move(opened.journal)), QString()};
    return {std::make_unique<SqliteJournalSource>(std::move(opened.journal)), QString()};
}

// The order matters: the actions come first because createControls() puts them on the table, the
// grouping needs the list, and the signals are connected before the journal is opened, so that
// what the first list reports, such as a failed read or the need for more room, reaches the
// window.
JournalWindow::JournalWindow(OpenSource openSource, const QString& path, const ItemList& items,
                             QSettings& settings, JournalGrouping::CurrentGroup currentGroup)
    : m_openSource(std::move(openSource))
    , m_items(items)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("journalWindow"));
    setWindowTitle(title());
    m_actions = new JournalActions(*this);
    createControls();
    m_grouping = new JournalGrouping(*this, *m_list, std::move(currentGroup));
    m_status->showCurrentGroup(m_grouping->currentGroup());
    connectParts();
    restoreLayout();
    openJournal(path);
}

// The window's members are destroyed before its child objects, so without these calls the source
// would go while the list's model still referred to it. The page and the export are ended first,
// for the same reason.
JournalWindow::~JournalWindow()
{
    closeGroupPage();
    m_files->waitForExport();
    m_list->dropList(); // before the source goes
}

JournalListModel* JournalWindow::model() const
{
    return m_list->model();
}

// The list beside the result it shows in detail, the filter row above both, and the banner of
// a server that does not answer above everything.
void JournalWindow::createControls()
{
    auto* central = new QWidget(this);
    setCentralWidget(central);

    m_list = new JournalListPane(m_settings, central);
    QTableView* table = m_list->table();
    // The table's context menu is made of its own actions, so this list and its order are the
    // menu.
    for (QAction* action :
         {m_actions->saveReport, m_actions->print, m_actions->savePdf, m_actions->deleteSelected,
          m_actions->setGroup, m_actions->removeFromGroup})
        table->addAction(action);

    m_detail = new ResultDetail(m_items);
    auto* detailScroll = new QScrollArea;
    detailScroll->setObjectName(QStringLiteral("detailScroll"));
    detailScroll->setWidget(m_detail);
    detailScroll->setWidgetResizable(true);
    detailScroll->setFrameShape(QFrame::NoFrame);
    // The Tab key passes over the scroll area itself.
    detailScroll->setFocusPolicy(Qt::NoFocus);

    m_splitter = new QSplitter(Qt::Horizontal, central);
    m_splitter->setObjectName(QStringLiteral("journalSplitter"));
    m_splitter->addWidget(table);
    m_splitter->addWidget(detailScroll);
    m_splitter->setStretchFactor(0, 3);
    m_splitter->setStretchFactor(1, 2);
    // The same 3 to 2 as the stretch factors, adding up to the 1100 of the default window width.
    m_splitter->setSizes({660, 440});
    m_splitter->setChildrenCollapsible(false);

    m_status = new JournalStatus(*this, central);
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(m_status->serverBanner());
    layout->addLayout(m_list->filterRow());
    layout->addWidget(m_splitter, 1);

    // Made idle: takeJournal() starts it when there are no results yet, and stops it at the next
    // journal taken.
    m_journalLook = new QTimer(this);
    m_journalLook->setInterval(JournalListModel::PollIntervalMs);
    m_list->orderTabs();

    m_files = new JournalFileActions(*this, *m_list);
    m_deletion = new JournalDeletion(*this, *m_list);
}

// These connections are made once, as the parts live as long as the window. Those of the source
// are made in takeJournal(), for each new source.
void JournalWindow::connectParts()
{
    const JournalActions& ac = *m_actions;
    connect(ac.openJournal, &QAction::triggered, m_files, &JournalFileActions::askJournalFile);
    connect(ac.saveReport, &QAction::triggered, m_files, &JournalFileActions::askReportPath);
    connect(ac.exportExcel, &QAction::triggered, m_files,
            [this] { m_files->askCsvPath(CsvExport::Form::Spreadsheet); });
    connect(ac.exportPlain, &QAction::triggered, m_files,
            [this] { m_files->askCsvPath(CsvExport::Form::Plain); });
    connect(ac.print, &QAction::triggered, m_files, &JournalFileActions::askPrinter);
    connect(ac.savePdf, &QAction::triggered, m_files, &JournalFileActions::askPdfPath);
    connect(ac.groupPage, &QAction::triggered, this, &JournalWindow::openGroupPage);
    connect(ac.deleteSelected, &QAction::triggered, m_deletion, &JournalDeletion::confirm);
    connect(ac.currentGroup, &QAction::triggered, m_grouping, &JournalGrouping::askCurrentGroup);
    connect(ac.setGroup, &QAction::triggered, m_grouping, &JournalGrouping::askGroup);
    connect(ac.removeFromGroup, &QAction::triggered, m_grouping, &JournalGrouping::removeFromGroup);
    connect(ac.find, &QAction::triggered, m_list, &JournalListPane::focusSearch);
    connect(ac.exit, &QAction::triggered, this, &QWidget::close);

    connect(m_journalLook, &QTimer::timeout, this, &JournalWindow::lookForJournal);
    connect(m_list, &JournalListPane::currentChanged, this, &JournalWindow::showCurrent);
    connect(m_list, &JournalListPane::selectionChanged, this, &JournalWindow::updateActions);
    connect(m_list, &JournalListPane::listChanged, this, &JournalWindow::updateStatus);
    connect(m_list, &JournalListPane::readFailed, this, &JournalWindow::showError);
    connect(m_list, &JournalListPane::needsRoomForHosts, this, [this] {
        // The list needs room for one column more, unless the user has made it already.
        if (!m_settings.contains(splitterKey))
            m_splitter->setSizes({740, 360});
    });
    connect(m_files, &JournalFileActions::journalChosen, this, &JournalWindow::openJournal);
    connect(m_files, &JournalFileActions::exportingChanged, this, &JournalWindow::updateActions);
    connect(m_files, &JournalFileActions::failed, this, &JournalWindow::showError);
    connect(m_deletion, &JournalDeletion::pendingChanged, this, &JournalWindow::updateActions);
    connect(m_deletion, &JournalDeletion::failed, this, &JournalWindow::showError);
    connect(m_grouping, &JournalGrouping::pendingChanged, this, &JournalWindow::updateActions);
    connect(m_grouping, &JournalGrouping::failed, this, &JournalWindow::showError);
    connect(m_grouping, &JournalGrouping::currentGroupChanged, m_status,
            &JournalStatus::showCurrentGroup);
}

void JournalWindow::restoreLayout()
{
    // Fails on the empty value of a first run, and the window then gets its default size and
    // place.
    if (!restoreGeometry(m_settings.value(geometryKey).toByteArray())) {
        resize(1100, 720);
        WindowLook::centreOnScreen(this);
    }
    // With nothing saved this changes nothing, and the sizes from createControls() stay.
    m_splitter->restoreState(m_settings.value(splitterKey).toByteArray());
}

// The layout is saved here and not in the destructor, which drops the list; without a model
// saveColumns() writes nothing.
void JournalWindow::closeEvent(QCloseEvent* event)
{
    m_settings.setValue(geometryKey, saveGeometry());
    m_settings.setValue(splitterKey, m_splitter->saveState());
    m_list->saveColumns();
    m_settings.sync();
    QMainWindow::closeEvent(event);
}

void JournalWindow::comeForward()
{
    // show() alone leaves a minimised window minimised.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void JournalWindow::openJournal(const QString& path)
{
    takeJournal(m_openSource(path), path);
}

// While there is no journal yet, the window looks for one as often as the list looks for new
// results, and shows it once the first result has been kept in it.
void JournalWindow::lookForJournal()
{
    OpenedSource opened = m_openSource(m_path);
    // Any other answer ends the wait, an error too: takeJournal() stops the timer, so the error is
    // reported once and not at each tick.
    if (opened.absent != Absence::NoResultsYet)
        takeJournal(std::move(opened), m_path);
}

// Puts the outcome of an opening in place of the journal shown. A failed opening leaves an open
// journal untouched; a missing or switched-off journal does replace it, and the window is then
// left without a list. On success the new list is shown with the filter row's present filter.
void JournalWindow::takeJournal(OpenedSource opened, const QString& path)
{
    // No source and no absence means an error. With no journal open before, the work goes on, so
    // that the status bar keeps the error after its box is closed.
    if (!opened.source && opened.absent == Absence::None) {
        showError(opened.error);
        if (m_source)
            return; // the journal open so far stays
    }
    // Comes before dropList(), since the ids of the selected results are read through the old
    // model.
    m_list->keepSelection();
    closeGroupPage();
    m_files->waitForExport();
    m_list->dropList();
    // This destroys the old source, so whatever reads from it must have let go by now.
    m_source = std::move(opened.source);
    // When lookForJournal() calls, `path` is m_path itself; it must not be changed before this.
    m_path = path;
    m_absence = opened.absent;
    // The old source can no longer report how a removal or a change of group ended, so neither is
    // waited for.
    m_deletion->forget();
    m_grouping->forget();
    m_journalLook->stop();
    // Needs the new source in place. There is no model at this point, so the status text is left
    // as it was until it is set below.
    updateServerState();
    m_list->showAbsence(m_absence == Absence::None          ? QString()
                        : m_absence == Absence::SwitchedOff ? switchedOff()
                                                            : noResultsYet());
    // Without a model no signal of the list will follow, so the detail, the actions and the status
    // are set here directly.
    if (!m_source) {
        m_list->forgetSelection();
        m_detail->showRecord(std::nullopt);
        updateActions();
        if (m_absence == Absence::NoResultsYet)
            m_journalLook->start();
        m_status->showText(m_absence == Absence::None ? opened.error
                           : m_absence == Absence::SwitchedOff
                               ? switchedOff()
                               : QStringLiteral("%1   Журнал: %2")
                                     .arg(noResultsYet(), QDir::toNativeSeparators(path)));
        return;
    }

    m_list->showList(*m_source);
    // Connections to the previous source ended with it, so none is doubled.
    connect(m_source.get(), &JournalSource::removeFinished, m_deletion,
            &JournalDeletion::takeRemoval);
    connect(m_source.get(), &JournalSource::groupSetFinished, m_grouping,
            &JournalGrouping::takeGroupSet);
    connect(m_source.get(), &JournalSource::serverStateChanged, this,
            &JournalWindow::updateServerState);
    // The new model knows nothing of what the filter row holds; this carries it over to the new
    // journal.
    m_list->applyFilter();
    updateActions();
    updateStatus();
}

// With no current row the record is empty, and the detail is given nothing to show.
void JournalWindow::showCurrent()
{
    m_detail->showRecord(m_list->currentRecord());
    updateActions();
}

// Collects the whole state afresh from the parts, so it may be called after any change and in any
// order, with or without a list, once the constructor has made the parts.
void JournalWindow::updateActions()
{
    JournalActions::State state;
    state.anySelected = m_list->hasSelection();
    state.current = m_list->hasCurrent();
    state.listShown = m_list->model() != nullptr;
    state.exporting = m_files->exporting();
    state.deleting = m_deletion->pending();
    state.grouping = m_grouping->pending();
    state.currentGroup = m_grouping->knowsCurrentGroup();
    m_actions->update(state);
}

void JournalWindow::updateStatus()
{
    // With no list, the text that takeJournal() put in the status bar stays.
    if (JournalListModel* model = m_list->model())
        m_status->showList(*model);
}

// On a server: how many of this computer's results wait to be sent, and, while the server does
// not answer, a banner saying why the list is this computer's journal alone.
void JournalWindow::updateServerState()
{
    m_status->showServerState(m_source.get());
    // The status text names the journal's location, which is asked of the source again here.
    updateStatus();
}

// open() returns at once and the box deletes itself when closed. Callers such as takeJournal()
// rely on going straight on: a box that waited for its answer would let timers and signals in
// halfway through a change of journal.
void JournalWindow::showError(const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Velmora"), text,
                                QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    WindowLook::centreOverOwner(box);
    box->open();
}

// One group page at a time, for what the filter says now: one group, the results in none, or the
// results listed. A page already open gives way to the new one.
void JournalWindow::openGroupPage()
{
    if (!m_source || !m_list->model())
        return;
    // Must come before the query is read below, as the page takes its filter from the model and
    // not from the filter row.
    m_list->applyFilter(); // what was typed last counts
    closeGroupPage();
    // The page refers to the source without owning it, which is why closeGroupPage() precedes each
    // change of source.
    m_groupPage = new GroupPage(*m_source, m_list->model()->query().filter, this);
    m_groupPage->setAttribute(Qt::WA_DeleteOnClose);
    WindowLook::centreOverOwner(m_groupPage);
    m_groupPage->show();
}

GroupPage* JournalWindow::groupPage() const
{
    return m_groupPage.data();
}

// Deletes the page at once, not later from the event loop, since callers go on to replace or
// destroy the source. With no page open this does nothing.
void JournalWindow::closeGroupPage()
{
    delete m_groupPage.data(); // waits for its reading and export, which use the source
}
