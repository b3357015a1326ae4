#include "ui/journal/JournalWindow.h"

#include "journal/Journal.h"
#include "journal/JournalSource.h"
#include "journal/KeptKeysFile.h"
#include "journal/LocalJournalSource.h"
#include "journal/PinnedKey.h"
#include "ui/WindowLook.h"
#include "ui/journal/GroupPage.h"
#include "ui/journal/IdleLock.h"
#include "ui/journal/JournalActions.h"
#include "ui/journal/JournalDeletion.h"
#include "ui/journal/JournalFileActions.h"
#include "ui/journal/JournalListModel.h"
#include "ui/journal/JournalListPane.h"
#include "ui/journal/JournalLockPane.h"
#include "ui/journal/JournalProtecting.h"
#include "ui/journal/JournalStatus.h"
#include "ui/journal/ResultDetail.h"
#include "ui/journal/WaitingResults.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

const QString geometryKey = QStringLiteral("journalWindow/geometry");
const QString splitterKey = QStringLiteral("journalWindow/splitter");
const QString protectionOfferedKey = QStringLiteral("journalWindow/protectionOffered");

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

JournalWindow::OpenedSource
JournalWindow::openJournalFile(const QString& path, const SourceOf& sourceOf,
                               const ProtectedSourceOf& protectedSourceOf,
                               const ValidityThresholds& thresholds)
{
    Journal::Options options;
    options.access = Journal::Options::Access::ReadOnly;
    Journal::Opened opened = Journal::open(path, options);
    if (opened.error.problem == JournalProblem::Missing)
        return {nullptr, QString(), Absence::NoResultsYet};
    if (!opened.journal)
        return {nullptr, QStringLiteral("Журнал %1 не открыт: %2.")
                             .arg(QDir::toNativeSeparators(path), opened.error.reason())};
    if (opened.journal->isProtected()) {
        OpenedSource locked;
        locked.lockedBy = opened.journal->keys();
        locked.unlock = [path, options, protectedSourceOf,
                         thresholds](std::shared_ptr<const OpenedKeys> keys) -> OpenedSource {
            // Opened anew: the journal may have changed while the password was being typed.
            Journal::Opened again = Journal::open(path, options);
            if (!again.journal)
                return {nullptr, QStringLiteral("Журнал %1 не открыт: %2.")
                                     .arg(QDir::toNativeSeparators(path), again.error.reason())};
            if (protectedSourceOf)
                return {protectedSourceOf(std::move(again.journal), std::move(keys)), QString()};
            return {std::make_unique<LocalJournalSource>(std::move(again.journal),
                                                             std::move(keys), thresholds),
                    QString()};
        };
        return locked;
    }
    OpenedSource clear{sourceOf ? sourceOf(std::move(opened.journal))
                                : std::make_unique<LocalJournalSource>(std::move(opened.journal),
                                                                       thresholds),
                       QString()};
    clear.unprotected = true;
    return clear;
}

JournalWindow::JournalWindow(OpenSource openSource, const QString& path, const ItemList& items,
                             QSettings& settings, JournalGrouping::CurrentGroup currentGroup,
                             Options options)
    : m_openSource(std::move(openSource))
    , m_options(options)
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
    for (QAction* action :
         {m_actions->saveReport, m_actions->print, m_actions->savePdf, m_actions->deleteSelected,
          m_actions->setGroup, m_actions->removeFromGroup})
        table->addAction(action);

    m_detail = new ResultDetail(m_items, m_options.validity);
    auto* detailScroll = new QScrollArea;
    detailScroll->setObjectName(QStringLiteral("detailScroll"));
    detailScroll->setWidget(m_detail);
    detailScroll->setWidgetResizable(true);
    detailScroll->setFrameShape(QFrame::NoFrame);
    detailScroll->setFocusPolicy(Qt::NoFocus);

    m_splitter = new QSplitter(Qt::Horizontal, central);
    m_splitter->setObjectName(QStringLiteral("journalSplitter"));
    m_splitter->addWidget(table);
    m_splitter->addWidget(detailScroll);
    m_splitter->setStretchFactor(0, 3);
    m_splitter->setStretchFactor(1, 2);
    m_splitter->setChildrenCollapsible(false);

    m_status = new JournalStatus(*this, central);
    // The list and its filter, or, while a protected journal is locked, the password in their
    // place.
    m_listPage = new QWidget(central);
    auto* listLayout = new QVBoxLayout(m_listPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addLayout(m_list->filterRow());
    listLayout->addWidget(m_splitter, 1);
    m_lockPane = new JournalLockPane(central);
    m_pages = new QStackedWidget(central);
    m_pages->setObjectName(QStringLiteral("journalPages"));
    m_pages->addWidget(m_listPage);
    m_pages->addWidget(m_lockPane);
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(m_status->serverBanner());
    layout->addWidget(m_status->protectionBanner());
    layout->addWidget(m_status->pinBanner());
    layout->addWidget(m_pages, 1);
    m_protecting = new JournalProtecting(*this);
    m_idle = new IdleLock(m_options.idleLock, this);
    m_waiting = new WaitingResults(m_options.pinnedKey, this);

    m_journalLook = new QTimer(this);
    m_journalLook->setInterval(JournalListModel::PollIntervalMs);
    m_list->orderTabs();

    m_files = new JournalFileActions(*this, *m_list, m_options.validity);
    m_deletion = new JournalDeletion(*this, *m_list);
}

void JournalWindow::connectParts()
{
    const JournalActions& ac = *m_actions;
    connect(ac.openJournal, &QAction::triggered, m_files, &JournalFileActions::askJournalFile);
    connect(ac.protectJournal, &QAction::triggered, this, &JournalWindow::askProtect);
    connect(ac.changePassword, &QAction::triggered, this, &JournalWindow::askChangePassword);
    connect(ac.lockJournal, &QAction::triggered, this, [this] { lock(); });
    connect(m_status, &JournalStatus::protectRequested, this, &JournalWindow::askProtect);
    connect(m_lockPane, &JournalLockPane::unlockRequested, this, [this](const QString& typed) {
        if (m_lockedBy)
            unlockTyped(typed);
    });
    connect(m_protecting, &JournalProtecting::unlocked, this, &JournalWindow::unlockWith);
    connect(m_protecting, &JournalProtecting::refused, m_lockPane, &JournalLockPane::showRefused);
    connect(m_protecting, &JournalProtecting::aboutToProtect, this, &JournalWindow::letGoOfJournal);
    connect(m_protecting, &JournalProtecting::protectedWith, this, &JournalWindow::unlockWith);
    connect(m_protecting, &JournalProtecting::notProtected, this,
            [this] { openJournal(m_path); });
    connect(m_protecting, &JournalProtecting::busyChanged, this, &JournalWindow::updateActions);
    connect(m_protecting, &JournalProtecting::passwordChanged, this, [this] {
        auto* box = new QMessageBox(QMessageBox::Information, title(),
                                    QStringLiteral("Пароль журнала изменён. Код восстановления "
                                                   "остался прежним."),
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        updateActions();
    });
    connect(m_idle, &IdleLock::idle, this, [this] {
        lock(QStringLiteral("Журнал закрыт на пароль сам: к программе не прикасались %1 минут.")
                 .arg(std::chrono::duration_cast<std::chrono::minutes>(m_options.idleLock).count()));
    });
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
    connect(m_waiting, &WaitingResults::stillWaiting, this, &JournalWindow::showWarning);
    connect(m_list, &JournalListPane::currentChanged, this, &JournalWindow::showCurrent);
    connect(m_list, &JournalListPane::selectionChanged, this, &JournalWindow::updateActions);
    connect(m_list, &JournalListPane::listChanged, this, &JournalWindow::updateStatus);
    connect(m_list, &JournalListPane::changedElsewhere, this,
            &JournalWindow::lookForProtection);
    connect(m_list, &JournalListPane::readFailed, this, &JournalWindow::showError);
    // The list needs room for one column more, unless the user has made it already.
    connect(m_list, &JournalListPane::needsRoomForHosts, this, &JournalWindow::giveTheListRoom);
    connect(m_files, &JournalFileActions::journalChosen, this, &JournalWindow::openJournal);
    connect(m_files, &JournalFileActions::exportingChanged, this, &JournalWindow::updateActions);
    connect(m_files, &JournalFileActions::failed, this, &JournalWindow::showError);
    connect(m_files, &JournalFileActions::warned, this, &JournalWindow::showWarning);
    connect(m_deletion, &JournalDeletion::pendingChanged, this, &JournalWindow::updateActions);
    connect(m_deletion, &JournalDeletion::failed, this, &JournalWindow::showError);
    connect(m_grouping, &JournalGrouping::pendingChanged, this, &JournalWindow::updateActions);
    connect(m_grouping, &JournalGrouping::failed, this, &JournalWindow::showError);
    connect(m_grouping, &JournalGrouping::currentGroupChanged, m_status,
            &JournalStatus::showCurrentGroup);
}

void JournalWindow::restoreLayout()
{
    m_geometryKept = restoreGeometry(m_settings.value(geometryKey).toByteArray());
    if (!m_geometryKept)
        resize(1100, 720);
    m_splitter->restoreState(m_settings.value(splitterKey).toByteArray());
}

// The first time the window opens, or where the place it was left in lies outside this screen
// now (another screen, another scale): in the middle of the screen, no larger than it. Placed as
// it is shown, when its frame can be known. A window left maximized is the window system's to
// place (on Windows its frame lies beyond the work area).
void JournalWindow::showEvent(QShowEvent* event)
{
    if (!event->spontaneous() && !m_placed) {
        m_placed = true;
        const QScreen* on = screen();
        const bool maximized = windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
        if (!m_geometryKept ||
            (!maximized && on && !on->availableGeometry().contains(frameGeometry())))
            WindowLook::centreOnScreen(this);
        giveTheListRoom();
    }
    QMainWindow::showEvent(event);
}

// Unless the user has shared it out already: the list as wide as its columns up to the group's,
// where the window has room for that and for the detail beside it (360 pixels show its report
// and its circle whole); in a narrow window, three fifths of it. Where the list is narrower than
// its columns, the names give way first, and the group stays in view.
void JournalWindow::giveTheListRoom()
{
    if (m_settings.contains(splitterKey))
        return;
    const QMargins margins = centralWidget()->layout()->contentsMargins();
    const int room = width() - margins.left() - margins.right() - m_splitter->handleWidth();
    const int list = std::min(m_list->widthToShowGroups(), std::max(room - 360, room * 3 / 5));
    m_splitter->setSizes({list, room - list});
    m_list->fitColumnsTo(list);
}

void JournalWindow::savePlace()
{
    m_settings.setValue(geometryKey, saveGeometry());
    m_settings.setValue(splitterKey, m_splitter->saveState());
    m_list->saveColumns();
    m_settings.sync();
}

void JournalWindow::closeEvent(QCloseEvent* event)
{
    savePlace();
    // What was opened goes from memory with the window.
    letGoOfJournal();
    m_keys.reset();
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

void JournalWindow::openAsked(const QString& path)
{
    comeForward();
    if (QFileInfo(path).absoluteFilePath() == QFileInfo(m_path).absoluteFilePath())
        return;
    const QString shown = QDir::toNativeSeparators(path);
    if (m_lockedBy) {
        showError(QStringLiteral("Журнал %1 не открыт: открытый журнал защищён паролем. Введите "
                                 "пароль, затем выберите «Файл › Открыть журнал».")
                      .arg(shown));
        return;
    }
    if (m_protecting->busy()) {
        showError(QStringLiteral("Журнал %1 не открыт: открытый журнал сейчас защищается паролем.")
                      .arg(shown));
        return;
    }
    // Questions left open over the results shown go, as the journal they ask about does.
    closeDialogs();
    openJournal(path);
}

void JournalWindow::lockForTest()
{
    lock(QStringLiteral("Журнал закрыт на пароль сам: на этом компьютере начался тест."));
}

void JournalWindow::openJournal(const QString& path)
{
    OpenedSource opened = m_openSource(path);
    // Results that a test could not give the journal come in as the window shows it, whether
    // the journal is there yet or not, and locked or not: bringing them in takes no key. Where
    // the settings say to keep nothing, nothing is.
    m_waiting->lookBeside(opened.absent == Absence::SwitchedOff ? QString() : path);
    takeJournal(std::move(opened), path);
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

void JournalWindow::takeJournal(OpenedSource opened, const QString& path)
{
    if (!opened.source && opened.absent == Absence::None && !opened.lockedBy) {
        showError(opened.error);
        if (m_source)
            return; // the journal open so far stays
    }
    m_list->keepSelection();
    letGoOfJournal();
    m_source = std::move(opened.source);
    m_path = path;
    m_absence = opened.absent;
    m_lockedBy = opened.lockedBy;
    m_unlock = std::move(opened.unlock);
    m_unprotected = opened.unprotected && m_source;
    if (!m_source || m_lockedBy)
        m_keys.reset();
    m_deletion->forget();
    m_grouping->forget();
    m_journalLook->stop();
    updateServerState();
    m_status->showUnprotected(m_unprotected);
    // The fingerprint is read off the key set of the locked journal, or of one just protected;
    // it stays while the same journal is open with the same keys (not after a change of keys).
    if (m_lockedBy)
        m_shownKeys = m_lockedBy;
    else if (!m_source || m_unprotected)
        m_shownKeys.reset();
    else if (!m_shownKeys || path != m_fingerprintPath ||
             (m_keys && !JournalProtection::sameKeys(*m_shownKeys, *m_keys)))
        m_shownKeys = JournalProtection::keysOf(path);
    m_fingerprint = m_shownKeys ? JournalProtection::fingerprintOf(*m_shownKeys) : QString();
    m_fingerprintPath = path;
    m_status->showFingerprint(m_fingerprint,
                              m_shownKeys ? PinnedKey::textOf(*m_shownKeys) : QString());
    m_status->showPinWarning(PinnedKey::windowWarning(m_options.pinnedKey, m_shownKeys));
    if (m_lockedBy) {
        m_idle->stop();
        m_pages->setCurrentWidget(m_lockPane);
        m_lockPane->showLocked(QDir::toNativeSeparators(path), std::exchange(m_lockNote, {}));
        m_list->forgetSelection();
        m_detail->showRecord(std::nullopt);
        updateActions();
        m_status->showText(QStringLiteral("Журнал защищён паролем   Журнал: %1")
                               .arg(QDir::toNativeSeparators(path)));
        return;
    }
    m_pages->setCurrentWidget(m_listPage);
    m_list->showAbsence(m_absence == Absence::None          ? QString()
                        : m_absence == Absence::SwitchedOff ? switchedOff()
                                                            : noResultsYet());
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
    connect(m_source.get(), &JournalSource::removeFinished, m_deletion,
            &JournalDeletion::takeRemoval);
    connect(m_source.get(), &JournalSource::groupSetFinished, m_grouping,
            &JournalGrouping::takeGroupSet);
    connect(m_source.get(), &JournalSource::serverStateChanged, this,
            &JournalWindow::updateServerState);
    connect(m_source.get(), &JournalSource::unopenedFound, this, &JournalWindow::showError);
    m_list->applyFilter();
    updateActions();
    updateStatus();
    if (m_keys)
        m_idle->start();
    else
        m_idle->stop();
    // A journal kept in the clear is offered protection the first time the window shows one;
    // declined, the banner goes on saying that anyone at this computer can read it.
    if (m_unprotected && m_options.offerProtection && !m_offeredProtection &&
        !m_settings.value(protectionOfferedKey).toBool()) {
        m_offeredProtection = true;
        m_settings.setValue(protectionOfferedKey, true);
        QTimer::singleShot(0, this, &JournalWindow::askProtect);
    }
}

// The list, the detail, the group page and the source go, and with them whatever was opened.
void JournalWindow::letGoOfJournal()
{
    closeGroupPage();
    m_files->waitForExport();
    m_list->dropList();
    m_detail->showRecord(std::nullopt);
    m_source.reset();
}

void JournalWindow::unlockWith(std::shared_ptr<const OpenedKeys> keys)
{
    OpenedSource opened = m_openSource(m_path);
    if (opened.lockedBy && opened.unlock) {
        m_keys = keys;
        opened = opened.unlock(std::move(keys));
    }
    takeJournal(std::move(opened), m_path);
}

// A key set that is not the pinned one is named for what it is, never as a wrong password: what
// was typed opens the kept copy of the pinned key set instead, where one is kept beside the
// journal, and is never tried on the swapped one. A broken pin keeps nothing from being read.
void JournalWindow::unlockTyped(const QString& typed)
{
    const std::optional<QByteArray>& pin = m_options.pinnedKey;
    if (!PinnedKey::usable(pin) || !PinnedKey::foreign(pin, *m_lockedBy)) {
        m_protecting->unlock(*m_lockedBy, typed);
        return;
    }
    if (const std::optional<JournalKeys> real = KeptKeysFile::readFor(m_path, *pin);
        real && real->hasWrappedKey()) {
        m_protecting->unlock(*real, typed);
        return;
    }
    m_lockPane->showRefused(PinnedKey::swappedSentence(*m_lockedBy, *pin));
}

void JournalWindow::lock(const QString& note)
{
    if (!m_keys)
        return;
    closeDialogs();
    m_keys.reset();
    takeJournal(m_openSource(m_path), m_path);
    showLockNote(note);
    emit lockedAway(note);
}

void JournalWindow::showLockNote(const QString& note)
{
    if (m_lockedBy && !note.isEmpty())
        m_lockPane->showLocked(QDir::toNativeSeparators(m_path), note);
    else
        m_lockNote = note; // for the lock pane, once the journal being opened shows it
}

// Questions and choices left open over the results go with them.
void JournalWindow::closeDialogs()
{
    for (QDialog* dialog : findChildren<QDialog*>()) {
        if (dialog->isVisible())
            dialog->reject();
    }
}

void JournalWindow::askProtect()
{
    if (!m_unprotected || m_protecting->busy())
        return;
    if (const QString refused = PinnedKey::newKeysRefusal(m_options.pinnedKey);
        !refused.isEmpty()) {
        showError(refused);
        return;
    }
    m_protecting->askProtect(m_path, QDir::toNativeSeparators(m_path));
}

void JournalWindow::askChangePassword()
{
    const std::optional<JournalKeys> keys = JournalProtection::keysOf(m_path);
    if (!m_keys || !keys)
        return;
    m_protecting->askChangePassword(m_path, *keys);
}

// With no current row the record is empty, and the detail is given nothing to show.
void JournalWindow::showCurrent()
{
    m_detail->showRecord(m_list->currentRecord());
    updateActions();
}

void JournalWindow::updateActions()
{
    JournalActions::State state;
    state.anySelected = m_list->hasSelection();
    state.current = m_list->hasCurrent();
    state.listShown = m_list->model() != nullptr;
    state.exporting = m_files->exporting();
    state.deleting = m_deletion->pending();
    state.grouping = m_grouping->pending();
    state.currentGroup = m_grouping->knowsCurrentGroup() && !m_lockedBy;
    state.locked = m_lockedBy.has_value();
    state.unprotected = m_unprotected;
    state.protectedOpen = m_keys != nullptr && m_source != nullptr;
    state.protecting = m_protecting->busy();
    m_actions->update(state);
}

void JournalWindow::updateStatus()
{
    // With no list, the text that takeJournal() put in the status bar stays.
    if (JournalListModel* model = m_list->model())
        m_status->showList(*model);
}

// A journal kept in the clear may have been protected meanwhile, by the command line or by a
// computer that took the keys of its journal server: the window then asks for the password.
// Looked for when the journal changed, never as the list is only filtered anew.
void JournalWindow::lookForProtection()
{
    if (m_unprotected && m_source && !m_protecting->busy() && JournalProtection::keysOf(m_path))
        QTimer::singleShot(0, this, [this] { openJournal(m_path); });
}

// On a server: how many of this computer's results wait to be sent, and, while the server does
// not answer, a banner saying why the list is this computer's journal alone.
void JournalWindow::updateServerState()
{
    m_status->showServerState(m_source.get());
    updateStatus();
    lookForProtection();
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

void JournalWindow::showWarning(const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Velmora"), text,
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
    m_list->applyFilter(); // what was typed last counts
    closeGroupPage();
    m_groupPage = new GroupPage(*m_source, m_list->model()->query().filter, this,
                                {ValidityThresholds{}, m_source->groups()});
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
