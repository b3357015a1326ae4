#include "ui/journal/JournalWindow.h"

#include "journal/Journal.h"
#include "journal/JournalSource.h"
#include "journal/SqliteJournalSource.h"
#include "logic/ReportFile.h"
#include "logic/ResultReport.h"
#include "ui/WindowLook.h"
#include "ui/journal/JournalListModel.h"
#include "ui/journal/ResultDetail.h"
#include "ui/journal/ResultPages.h"
#include "ui/journal/UnreliableMark.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColor>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPalette>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Typing pauses this long before the list is searched again.
constexpr int searchDelayMs = 250;

// "1 результат", "3 результата", "5 результатов".
QString resultsCount(qint64 count)
{
    const qint64 lastTwo = count % 100;
    const qint64 last = count % 10;
    QString word = QStringLiteral("результатов");
    if (lastTwo < 11 || lastTwo > 14) {
        if (last == 1)
            word = QStringLiteral("результат");
        else if (last >= 2 && last <= 4)
            word = QStringLiteral("результата");
    }
    return QStringLiteral("%1 %2").arg(QLocale(QLocale::Russian).toString(count), word);
}

const QString geometryKey = QStringLiteral("journalWindow/geometry");
const QString splitterKey = QStringLiteral("journalWindow/splitter");
const QString columnsKey = QStringLiteral("journalWindow/columns");
// The list of a server has one column more, the computer's: its layout is kept apart.
const QString serverColumnsKey = QStringLiteral("journalWindow/serverColumns");

QString columnsKeyOf(const JournalListModel& model)
{
    return model.showsHosts() ? serverColumnsKey : columnsKey;
}

} // namespace

QString JournalWindow::title()
{
    return QStringLiteral("Velmora — журнал результатов");
}

QString JournalWindow::noResultsYet()
{
    return QStringLiteral("Результатов пока нет");
}

QString JournalWindow::switchedOff()
{
    return QStringLiteral("Журнал отключён в настройках");
}

JournalWindow::OpenedSource JournalWindow::openJournalFile(const QString& path,
                                                           const SourceOf& sourceOf)
{
    Journal::Options options;
    options.access = Journal::Options::Access::ReadOnly;
    Journal::Opened opened = Journal::open(path, options);
    if (opened.error.problem == JournalProblem::Missing)
        return {nullptr, QString(), Absence::NoResultsYet};
    if (!opened.journal)
        return {nullptr, QStringLiteral("Журнал %1 не открыт: %2.")
                             .arg(QDir::toNativeSeparators(path), opened.error.reason())};
    if (sourceOf)
        return {sourceOf(std::move(opened.journal)), QString()};
    return {std::make_unique<SqliteJournalSource>(std::move(opened.journal)), QString()};
}

JournalWindow::JournalWindow(OpenSource openSource, const QString& path, const ItemList& items,
                             QSettings& settings)
    : m_openSource(std::move(openSource))
    , m_items(items)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("journalWindow"));
    setWindowTitle(title());
    createActions();
    createMenus();
    createControls();
    restoreLayout();
    openJournal(path);
}

JournalWindow::~JournalWindow()
{
    waitForExport();
    // The view lets go of the model before the model and its source go.
    m_table->setModel(nullptr);
}

// An export reads through the source: it ends before the source may go.
void JournalWindow::waitForExport()
{
    if (m_export)
        m_export->wait();
}

void JournalWindow::createActions()
{
    // Each action has its text as its accessible name, a mnemonic unique in its menu, and a
    // shortcut that works anywhere in the window. None is a key the search field takes for
    // itself (Ctrl+E ends its line on X11).
    const auto make = [this](const QString& objectName, const QString& text,
                             const QKeySequence& shortcut) {
        auto* action = new QAction(text, this);
        action->setObjectName(objectName);
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        return action;
    };
    acOpenJournal = make(QStringLiteral("acOpenJournal"), QStringLiteral("&Открыть журнал..."),
                         QKeySequence::Open);
    acSaveReport = make(QStringLiteral("acSaveReport"),
                        QStringLiteral("&Сохранить отчёт как текст..."), QKeySequence::Save);
    acExportExcel =
        make(QStringLiteral("acExportExcel"), QStringLiteral("&Экспорт в CSV для Excel..."),
             QKeySequence(Qt::CTRL | Qt::Key_T));
    acExportPlain =
        make(QStringLiteral("acExportPlain"), QStringLiteral("Экспорт в CSV &для R и SPSS..."),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    acPrint = make(QStringLiteral("acPrint"), QStringLiteral("&Печать..."), QKeySequence::Print);
    acSavePdf = make(QStringLiteral("acSavePdf"), QStringLiteral("Сохранить &как PDF..."),
                     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    acDelete = make(QStringLiteral("acDelete"), QStringLiteral("&Удалить выбранные..."),
                    QKeySequence::Delete);
    acFind = make(QStringLiteral("acFind"), QStringLiteral("&Найти по имени"), QKeySequence::Find);
    acExit = make(QStringLiteral("acExit"), QStringLiteral("&Выход"),
                  QKeySequence(Qt::CTRL | Qt::Key_Q));

    connect(acOpenJournal, &QAction::triggered, this, &JournalWindow::askJournalFile);
    connect(acSaveReport, &QAction::triggered, this, &JournalWindow::askReportPath);
    connect(acExportExcel, &QAction::triggered, this,
            [this] { askCsvPath(CsvExport::Form::Spreadsheet); });
    connect(acExportPlain, &QAction::triggered, this,
            [this] { askCsvPath(CsvExport::Form::Plain); });
    connect(acPrint, &QAction::triggered, this, &JournalWindow::askPrinter);
    connect(acSavePdf, &QAction::triggered, this, &JournalWindow::askPdfPath);
    connect(acDelete, &QAction::triggered, this, &JournalWindow::confirmDelete);
    connect(acFind, &QAction::triggered, this, [this] {
        m_search->setFocus(Qt::ShortcutFocusReason);
        m_search->selectAll();
    });
    connect(acExit, &QAction::triggered, this, &QWidget::close);
}

void JournalWindow::createMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("journalMenuBar"));
    bar->setNativeMenuBar(false);
    bar->setAccessibleName(QStringLiteral("Меню"));
    QMenu* file = bar->addMenu(QStringLiteral("&Файл"));
    file->setObjectName(QStringLiteral("journalFileMenu"));
    file->setAccessibleName(QStringLiteral("Файл"));
    file->addAction(acOpenJournal);
    file->addSeparator();
    file->addAction(acSaveReport);
    file->addAction(acExportExcel);
    file->addAction(acExportPlain);
    file->addSeparator();
    file->addAction(acPrint);
    file->addAction(acSavePdf);
    file->addSeparator();
    file->addAction(acExit);
    QMenu* edit = bar->addMenu(QStringLiteral("&Правка"));
    edit->setObjectName(QStringLiteral("journalEditMenu"));
    edit->setAccessibleName(QStringLiteral("Правка"));
    edit->addAction(acFind);
    edit->addAction(acDelete);

    // F10 takes the keyboard to the menu bar, its first menu open, as on other desktops; Alt
    // does what the style lets it.
    auto* toMenuBar = new QAction(this);
    toMenuBar->setObjectName(QStringLiteral("acMenuBar"));
    toMenuBar->setShortcut(QKeySequence(Qt::Key_F10));
    toMenuBar->setShortcutContext(Qt::WindowShortcut);
    addAction(toMenuBar);
    connect(toMenuBar, &QAction::triggered, bar, [bar, file] {
        bar->setFocus(Qt::MenuBarFocusReason);
        bar->setActiveAction(file->menuAction());
    });
}

void JournalWindow::createControls()
{
    auto* central = new QWidget(this);
    setCentralWidget(central);

    auto* searchLabel = new QLabel(QStringLiteral("Поиск по имени:"), central);
    m_search = new QLineEdit(central);
    m_search->setObjectName(QStringLiteral("journalSearch"));
    m_search->setAccessibleName(QStringLiteral("Поиск по имени"));
    m_search->setPlaceholderText(QStringLiteral("любая часть имени"));
    m_search->setClearButtonEnabled(true);
    for (QToolButton* clear : m_search->findChildren<QToolButton*>())
        clear->setAccessibleName(QStringLiteral("Очистить поиск"));
    searchLabel->setBuddy(m_search);

    const QDate today = QDate::currentDate();
    const auto dateEdit = [central, today](const QString& objectName, const QString& name) {
        auto* edit = new QDateEdit(today, central);
        edit->setObjectName(objectName);
        edit->setAccessibleName(name);
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        edit->setEnabled(false);
        return edit;
    };
    m_fromEnabled = new QCheckBox(QStringLiteral("с"), central);
    m_fromEnabled->setObjectName(QStringLiteral("journalFromEnabled"));
    m_fromEnabled->setAccessibleName(QStringLiteral("Результаты с даты"));
    m_from = dateEdit(QStringLiteral("journalFrom"), QStringLiteral("Первый день периода"));
    m_toEnabled = new QCheckBox(QStringLiteral("по"), central);
    m_toEnabled->setObjectName(QStringLiteral("journalToEnabled"));
    m_toEnabled->setAccessibleName(QStringLiteral("Результаты по дату"));
    m_to = dateEdit(QStringLiteral("journalTo"), QStringLiteral("Последний день периода"));

    auto* filters = new QHBoxLayout;
    filters->addWidget(searchLabel);
    filters->addWidget(m_search, 1);
    filters->addSpacing(12);
    filters->addWidget(m_fromEnabled);
    filters->addWidget(m_from);
    filters->addWidget(m_toEnabled);
    filters->addWidget(m_to);

    m_table = new QTableView(central);
    m_table->setObjectName(QStringLiteral("journalTable"));
    m_table->setAccessibleName(QStringLiteral("Результаты"));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setTabKeyNavigation(false);
    m_table->setWordWrap(false);
    m_table->setCornerButtonEnabled(false);
    m_table->setItemDelegate(new UnreliableMark(m_table));
    m_table->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (QAction* action : {acSaveReport, acPrint, acSavePdf, acDelete})
        m_table->addAction(action);
    // A million rows of one height cost the header nothing to lay out.
    QHeaderView* rows = m_table->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(m_table->fontMetrics().height() + 8);
    m_absenceNote = new QLabel(m_table->viewport());
    m_absenceNote->setObjectName(QStringLiteral("journalAbsence"));
    m_absenceNote->setAlignment(Qt::AlignCenter);
    m_absenceNote->setWordWrap(true);
    m_absenceNote->setTextFormat(Qt::PlainText);
    m_absenceNote->setEnabled(false); // drawn in the muted colour of a placeholder
    (new QVBoxLayout(m_table->viewport()))->addWidget(m_absenceNote);
    m_absenceNote->hide();
    QHeaderView* columns = m_table->horizontalHeader();
    columns->setSectionsClickable(true);
    columns->setSortIndicatorShown(true);
    columns->setSortIndicator(JournalListModel::Finished, Qt::DescendingOrder);
    columns->setHighlightSections(false);

    m_detail = new ResultDetail(m_items);
    auto* detailScroll = new QScrollArea;
    detailScroll->setObjectName(QStringLiteral("detailScroll"));
    detailScroll->setWidget(m_detail);
    detailScroll->setWidgetResizable(true);
    detailScroll->setFrameShape(QFrame::NoFrame);
    detailScroll->setFocusPolicy(Qt::NoFocus);

    m_splitter = new QSplitter(Qt::Horizontal, central);
    m_splitter->setObjectName(QStringLiteral("journalSplitter"));
    m_splitter->addWidget(m_table);
    m_splitter->addWidget(detailScroll);
    m_splitter->setStretchFactor(0, 3);
    m_splitter->setStretchFactor(1, 2);
    m_splitter->setSizes({660, 440});
    m_splitter->setChildrenCollapsible(false);

    // Said above everything while the list is not the server's it should be.
    m_serverBanner = new QLabel(central);
    m_serverBanner->setObjectName(QStringLiteral("serverBanner"));
    m_serverBanner->setAccessibleName(QStringLiteral("Сервер журнала не отвечает"));
    m_serverBanner->setWordWrap(true);
    m_serverBanner->setTextFormat(Qt::PlainText);
    m_serverBanner->setMargin(8);
    m_serverBanner->setFrameShape(QFrame::StyledPanel);
    m_serverBanner->setAutoFillBackground(true);
    QPalette warning = m_serverBanner->palette();
    warning.setColor(QPalette::Window, QColor(0xff, 0xf1, 0xc4));
    warning.setColor(QPalette::WindowText, Qt::black);
    m_serverBanner->setPalette(warning);
    m_serverBanner->hide();

    auto* layout = new QVBoxLayout(central);
    layout->addWidget(m_serverBanner);
    layout->addLayout(filters);
    layout->addWidget(m_splitter, 1);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("journalStatus"));
    statusBar()->addWidget(m_status, 1);
    m_unsent = new QLabel(this);
    m_unsent->setObjectName(QStringLiteral("unsentCount"));
    m_unsent->setAccessibleName(QStringLiteral("Не отправлено на сервер"));
    m_unsent->hide();
    statusBar()->addPermanentWidget(m_unsent);
    statusBar()->setObjectName(QStringLiteral("journalStatusBar"));
    statusBar()->setAccessibleName(QStringLiteral("Строка состояния"));

    m_searchDelay = new QTimer(this);
    m_searchDelay->setSingleShot(true);
    m_searchDelay->setInterval(searchDelayMs);
    connect(m_searchDelay, &QTimer::timeout, this, &JournalWindow::applyFilter);
    m_journalLook = new QTimer(this);
    m_journalLook->setInterval(JournalListModel::PollIntervalMs);
    connect(m_journalLook, &QTimer::timeout, this, &JournalWindow::lookForJournal);
    connect(m_search, &QLineEdit::textChanged, m_searchDelay, qOverload<>(&QTimer::start));
    connect(m_search, &QLineEdit::returnPressed, this, &JournalWindow::applyFilter);
    for (QCheckBox* enabled : {m_fromEnabled, m_toEnabled})
        connect(enabled, &QCheckBox::toggled, this, &JournalWindow::applyFilter);
    connect(m_fromEnabled, &QCheckBox::toggled, m_from, &QWidget::setEnabled);
    connect(m_toEnabled, &QCheckBox::toggled, m_to, &QWidget::setEnabled);
    for (QDateEdit* edit : {m_from, m_to})
        connect(edit, &QDateEdit::dateChanged, this, &JournalWindow::applyFilter);

    setTabOrder(m_search, m_fromEnabled);
    setTabOrder(m_fromEnabled, m_from);
    setTabOrder(m_from, m_toEnabled);
    setTabOrder(m_toEnabled, m_to);
    setTabOrder(m_to, m_table);
}

void JournalWindow::restoreLayout()
{
    if (!restoreGeometry(m_settings.value(geometryKey).toByteArray())) {
        resize(1100, 720);
        WindowLook::centreOnScreen(this);
    }
    m_splitter->restoreState(m_settings.value(splitterKey).toByteArray());
}

void JournalWindow::closeEvent(QCloseEvent* event)
{
    m_settings.setValue(geometryKey, saveGeometry());
    m_settings.setValue(splitterKey, m_splitter->saveState());
    if (m_model)
        m_settings.setValue(columnsKeyOf(*m_model), m_table->horizontalHeader()->saveState());
    m_settings.sync();
    QMainWindow::closeEvent(event);
}

void JournalWindow::comeForward()
{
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
    if (opened.absent != Absence::NoResultsYet)
        takeJournal(std::move(opened), m_path);
}

void JournalWindow::takeJournal(OpenedSource opened, const QString& path)
{
    if (!opened.source && opened.absent == Absence::None) {
        showError(opened.error);
        if (m_source)
            return; // the journal open so far stays
    }
    // The results selected in the journal shown so far stay selected where the new one has them.
    if (m_model)
        rememberSelection();
    m_firstList = !m_restoring;
    waitForExport();
    m_table->setModel(nullptr);
    m_model.reset();
    m_source = std::move(opened.source);
    m_path = path;
    m_absence = opened.absent;
    m_deleting = false;
    m_journalLook->stop();
    updateServerState();
    showAbsence();
    if (!m_source) {
        m_keptSelection.clear();
        m_keptCurrent.reset();
        m_restoring = false;
        m_detail->showRecord(std::nullopt);
        updateActions();
        if (m_absence == Absence::NoResultsYet)
            m_journalLook->start();
        const QString text = m_absence == Absence::None ? opened.error
                             : m_absence == Absence::SwitchedOff
                                 ? switchedOff()
                                 : QStringLiteral("%1   Журнал: %2")
                                       .arg(noResultsYet(), QDir::toNativeSeparators(path));
        m_status->setText(text);
        m_status->setAccessibleName(text);
        return;
    }

    m_model = std::make_unique<JournalListModel>(*m_source);
    m_table->setModel(m_model.get());
    QHeaderView* columns = m_table->horizontalHeader();
    if (!columns->restoreState(m_settings.value(columnsKeyOf(*m_model)).toByteArray())) {
        columns->setSectionResizeMode(QHeaderView::Interactive);
        const QFontMetrics metrics = m_table->fontMetrics();
        columns->resizeSection(JournalListModel::Finished,
                               metrics.horizontalAdvance(QStringLiteral("00.00.0000 00:00")) + 16);
        columns->resizeSection(JournalListModel::Name, metrics.horizontalAdvance(QStringLiteral(
                                                           "Константинопольская Мария Ивановна")));
        for (int column :
             {JournalListModel::Extraversion, JournalListModel::Neuroticism, JournalListModel::Lie})
            columns->resizeSection(column, metrics.horizontalAdvance(QStringLiteral("00")) + 26);
        if (m_model->showsHosts()) {
            // The computer comes right after the time, where it is seen without scrolling; the
            // temperament stays last and takes the rest.
            columns->moveSection(JournalListModel::Host, JournalListModel::Name);
            // The list needs room for one column more, unless the user has made it already.
            if (!m_settings.contains(splitterKey))
                m_splitter->setSizes({740, 360});
            columns->resizeSection(JournalListModel::Host,
                                   metrics.horizontalAdvance(QStringLiteral("Компьютер")) + 24);
        }
        columns->setStretchLastSection(true);
    }
    // What the header restored is the order asked for; the list starts newest first.
    columns->setSortIndicator(JournalListModel::Finished, Qt::DescendingOrder);
    m_table->setSortingEnabled(true);

    connect(m_model.get(), &QAbstractItemModel::modelAboutToBeReset, this,
            &JournalWindow::rememberSelection);
    connect(m_model.get(), &QAbstractItemModel::modelReset, this, &JournalWindow::restoreSelection);
    // Rows that come later, or the end of the list, may show what was kept, or show that it is
    // not in the list.
    connect(m_model.get(), &QAbstractItemModel::rowsInserted, this,
            &JournalWindow::restoreSelection);
    connect(m_model.get(), &JournalListModel::listComplete, this, &JournalWindow::restoreSelection);
    connect(m_model.get(), &JournalListModel::readFailed, this, &JournalWindow::showError);
    connect(m_model.get(), &JournalListModel::readFailed, this, &JournalWindow::restoreSelection);
    connect(m_source.get(), &JournalSource::removeFinished, this, &JournalWindow::takeRemoval);
    connect(m_source.get(), &JournalSource::serverStateChanged, this,
            &JournalWindow::updateServerState);
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        // The user chose another result: what was kept gives way to it.
        if (!m_selectingRows)
            m_restoring = m_firstList = false;
        showCurrent();
    });
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &JournalWindow::updateActions);
    applyFilter();
    updateActions();
    updateStatus();
}

void JournalWindow::applyFilter()
{
    m_searchDelay->stop();
    if (!m_model)
        return;
    JournalFilter filter;
    filter.name = m_search->text();
    if (m_fromEnabled->isChecked())
        filter.from = m_from->date();
    if (m_toEnabled->isChecked())
        filter.to = m_to->date();
    const JournalFilter& shown = m_model->query().filter;
    if (filter.name == shown.name && filter.from == shown.from && filter.to == shown.to)
        return;
    m_model->setFilter(filter);
    updateStatus();
}

void JournalWindow::showAbsence()
{
    const bool absent = m_absence != Absence::None;
    if (absent) {
        const QString text = m_absence == Absence::SwitchedOff ? switchedOff() : noResultsYet();
        m_absenceNote->setText(text);
        m_absenceNote->setAccessibleName(text);
    }
    m_absenceNote->setVisible(absent);
}

// The results selected are kept by their ids, never by their rows or keys: a list read anew,
// from the server or from this computer's journal, or another journal, shows them elsewhere or
// not at all, and its rows and keys may stand for other people.
void JournalWindow::rememberSelection()
{
    // Enough for any selection made by hand; a million selected at once are not kept.
    constexpr qsizetype keptAtMost = 10000;
    // A list asked for anew before the last one showed what was kept: that still counts.
    if (m_restoring || !m_model)
        return;
    m_keptSelection.clear();
    m_keptCurrent.reset();
    const QModelIndex current = m_table->currentIndex();
    if (current.isValid()) {
        if (const std::optional<JournalRow> row = m_model->rowAt(current.row()))
            m_keptCurrent = row->id;
    }
    if (m_table->selectionModel()) {
        for (const QItemSelectionRange& range : m_table->selectionModel()->selection()) {
            for (int row = range.top(); row <= range.bottom(); ++row) {
                if (m_keptSelection.size() == keptAtMost)
                    break;
                if (const std::optional<JournalRow> shown = m_model->rowAt(row))
                    m_keptSelection << shown->id;
            }
        }
    }
    m_restoring = m_keptCurrent || !m_keptSelection.isEmpty();
}

// After the list was read anew, the same results are selected where they are in it, once the
// rows read so far show them; where the whole list is in without them, nothing is selected and
// no result is shown. A journal just opened, with nothing selected before, starts at its first
// row, so that the keyboard finds a place to start.
void JournalWindow::restoreSelection()
{
    if (!m_model)
        return;
    if (m_restoring) {
        const int currentRow = m_keptCurrent ? m_model->rowsOf({*m_keptCurrent}).value(0, -1) : -1;
        const QList<int> rows = m_model->rowsOf(m_keptSelection);
        const bool allShown =
            m_keptCurrent ? currentRow >= 0 : rows.size() == m_keptSelection.size();
        if (!allShown && !m_model->isComplete()) {
            // The rest of the list may hold them; meanwhile the detail still shows the result
            // that was chosen, and no other row stands in for it.
            updateActions();
            updateStatus();
            return;
        }
        QItemSelection kept;
        for (const int row : rows)
            kept.select(m_model->index(row, 0), m_model->index(row, m_model->columnCount() - 1));
        m_restoring = false;
        selectRows(kept, currentRow);
    } else if (m_firstList && m_model->rowCount() > 0) {
        m_firstList = false;
        selectRows(
            QItemSelection(m_model->index(0, 0), m_model->index(0, m_model->columnCount() - 1)), 0);
    }
    showCurrent();
    updateActions();
    updateStatus();
}

void JournalWindow::selectRows(const QItemSelection& rows, int currentRow)
{
    QItemSelectionModel* selection = m_table->selectionModel();
    const QScopedValueRollback selecting(m_selectingRows, true);
    selection->select(rows, QItemSelectionModel::ClearAndSelect);
    selection->setCurrentIndex(currentRow >= 0 ? m_model->index(currentRow, 0) : QModelIndex(),
                               QItemSelectionModel::NoUpdate);
    if (currentRow >= 0)
        m_table->scrollTo(m_table->currentIndex());
}

void JournalWindow::showCurrent()
{
    m_detail->showRecord(currentRecord());
    updateActions();
}

void JournalWindow::updateActions()
{
    const bool any =
        m_model && m_table->selectionModel() && m_table->selectionModel()->hasSelection();
    const bool current = m_model && m_table->currentIndex().isValid();
    acSaveReport->setEnabled(current);
    acPrint->setEnabled(any);
    acSavePdf->setEnabled(any);
    acDelete->setEnabled(any && !m_deleting);
    acExportExcel->setEnabled(m_model && !m_export);
    acExportPlain->setEnabled(m_model && !m_export);
}

void JournalWindow::updateStatus()
{
    if (!m_model)
        return;
    const JournalFilter& filter = m_model->query().filter;
    const bool filtered = !filter.name.isEmpty() || filter.from.isValid() || filter.to.isValid();
    QString text = m_model->isComplete() ? (filtered ? QStringLiteral("Найдено: %1")
                                                     : QStringLiteral("В журнале: %1"))
                                               .arg(resultsCount(m_model->rowCount()))
                                         : QStringLiteral("Чтение журнала...");
    text += QStringLiteral("   Журнал: ") + m_source->location();
    m_status->setText(text);
    m_status->setAccessibleName(text);
}

// On a server: how many of this computer's results wait to be sent, and, while the server does
// not answer, a banner saying why the list is this computer's journal alone.
void JournalWindow::updateServerState()
{
    const qint64 unsent = m_source ? m_source->waitingForServer() : -1;
    m_unsent->setVisible(unsent >= 0);
    if (unsent >= 0) {
        const QString text = QStringLiteral("Не отправлено на сервер: %1")
                                 .arg(QLocale(QLocale::Russian).toString(unsent));
        m_unsent->setText(text);
        m_unsent->setAccessibleName(text);
    }
    const SourceTrouble trouble = m_source ? m_source->serverTrouble() : SourceTrouble();
    if (!trouble.ok()) {
        // The cause in words, in the banner; the server's or libpq's own words, for whoever
        // looks after the server, in its tooltip.
        QString cause = trouble.reason;
        cause[0] = cause[0].toUpper();
        const QString text = QStringLiteral("%1.\nПоказан журнал этого компьютера. Результаты "
                                            "всех компьютеров появятся, как только сервер "
                                            "журнала ответит.")
                                 .arg(cause);
        m_serverBanner->setText(text);
        m_serverBanner->setToolTip(trouble.detail.isEmpty()
                                       ? QString()
                                       : QStringLiteral("Ответ сервера: %1").arg(trouble.detail));
        m_serverBanner->setAccessibleDescription(text);
    }
    m_serverBanner->setVisible(!trouble.ok());
    updateStatus();
}

QList<int> JournalWindow::selectedRows() const
{
    QList<int> rows;
    if (!m_table->selectionModel())
        return rows;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

QList<JournalRecord> JournalWindow::selectedRecords() const
{
    QList<JournalRecord> records;
    for (const int row : selectedRows()) {
        if (std::optional<JournalRecord> record = m_model->recordAt(row))
            records << std::move(*record);
    }
    return records;
}

std::optional<JournalRecord> JournalWindow::currentRecord() const
{
    if (!m_model || !m_table->currentIndex().isValid())
        return std::nullopt;
    return m_model->recordAt(m_table->currentIndex().row());
}

QFileDialog* JournalWindow::fileDialog(const QString& objectName)
{
    if (auto* existing = findChild<QFileDialog*>(objectName))
        return existing;
    auto* dialog = new QFileDialog(this);
    dialog->setObjectName(objectName);
    dialog->setSizeGripEnabled(true);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    WindowLook::centreOverOwner(dialog);
    return dialog;
}

void JournalWindow::showError(const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Velmora"), text,
                                QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    WindowLook::centreOverOwner(box);
    box->open();
}

void JournalWindow::askJournalFile()
{
    QFileDialog* dialog = fileDialog(QStringLiteral("openJournalDialog"));
    dialog->setWindowTitle(QStringLiteral("Открыть журнал"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters(
        {QStringLiteral("Журнал Velmora (*.sqlite)"), QStringLiteral("Все файлы (*)")});
    disconnect(dialog, &QFileDialog::fileSelected, nullptr, nullptr);
    connect(dialog, &QFileDialog::fileSelected, this, &JournalWindow::openJournal);
    dialog->open();
}

void JournalWindow::askReportPath()
{
    const std::optional<JournalRecord> record = currentRecord();
    if (!record)
        return;
    // The same dialog as the results window's: it proposes the testee's name as a .txt file.
    QFileDialog* dialog = fileDialog(QStringLiteral("saveReportDialog"));
    dialog->setWindowTitle(QStringLiteral("Сохранить как"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(QStringLiteral("txt"));
    dialog->setNameFilter(QStringLiteral("Текстовый файл (TXT) (*.txt)"));
    dialog->selectFile(record->name);
    disconnect(dialog, &QFileDialog::fileSelected, nullptr, nullptr);
    connect(dialog, &QFileDialog::fileSelected, this, &JournalWindow::saveReport);
    dialog->open();
}

void JournalWindow::saveReport(const QString& path)
{
    const std::optional<JournalRecord> record = currentRecord();
    if (!record)
        return;
    const QStringList lines = ResultReport::build(
        record->name, record->dateLine, record->extraversion, record->neuroticism, record->lie);
    const ReportFile::WriteResult written = ReportFile::write(path, lines.join(u'\n'));
    if (!written.saved) {
        showError(written.error);
        return;
    }
    statusBar()->showMessage(
        QStringLiteral("Отчёт сохранён: %1").arg(QDir::toNativeSeparators(path)), 10000);
}

void JournalWindow::askCsvPath(CsvExport::Form form)
{
    if (!m_model || m_export)
        return;
    applyFilter(); // what was typed last counts, even within the pause the list waits for
    QFileDialog* dialog = fileDialog(QStringLiteral("exportDialog"));
    dialog->setWindowTitle(form == CsvExport::Form::Spreadsheet
                               ? QStringLiteral("Экспорт в CSV для Excel")
                               : QStringLiteral("Экспорт в CSV для R и SPSS"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->setNameFilter(QStringLiteral("Таблица CSV (*.csv)"));
    dialog->selectFile(QStringLiteral("журнал.csv"));
    disconnect(dialog, &QFileDialog::fileSelected, nullptr, nullptr);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this, form](const QString& path) { exportCsv(form, path); });
    dialog->open();
}

// The export reads through a connection of its own on a thread of its own: a million rows take
// a while, and the window stays usable meanwhile.
void JournalWindow::exportCsv(CsvExport::Form form, const QString& path)
{
    if (!m_model || m_export)
        return;
    statusBar()->showMessage(QStringLiteral("Экспорт в %1...").arg(QDir::toNativeSeparators(path)));
    auto result = std::make_shared<CsvExport::Result>();
    const JournalFilter filter = m_model->query().filter;
    const JournalSource* source = m_source.get();
    m_export = QThread::create(
        [source, filter, form, path, result] { *result = source->exportCsv(filter, form, path); });
    m_export->setParent(this); // waited for, and then deleted, with the window
    connect(m_export, &QThread::finished, this, [this, result, path] {
        m_export->deleteLater();
        m_export = nullptr;
        updateActions();
        statusBar()->clearMessage();
        if (!result->written) {
            showError(result->error);
            return;
        }
        statusBar()->showMessage(
            QStringLiteral("Экспортировано: %1 в %2")
                .arg(resultsCount(result->rows), QDir::toNativeSeparators(path)),
            10000);
    });
    updateActions();
    m_export->start();
}

void JournalWindow::askPrinter()
{
    if (selectedRows().isEmpty())
        return;
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(QStringLiteral("Velmora"));
    auto* dialog = new QPrintDialog(printer.get(), this);
    dialog->setObjectName(QStringLiteral("printDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, printer] {
        if (!ResultPages::print(*printer, selectedRecords()))
            showError(QStringLiteral("Не удалось напечатать результаты."));
    });
    dialog->open();
}

void JournalWindow::askPdfPath()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    QFileDialog* dialog = fileDialog(QStringLiteral("savePdfDialog"));
    dialog->setWindowTitle(QStringLiteral("Сохранить как PDF"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    dialog->setNameFilter(QStringLiteral("Документ PDF (*.pdf)"));
    const std::optional<JournalRow> first = m_model->rowAt(rows.constFirst());
    dialog->selectFile(rows.size() == 1 && first ? first->name : QStringLiteral("результаты"));
    disconnect(dialog, &QFileDialog::fileSelected, nullptr, nullptr);
    connect(dialog, &QFileDialog::fileSelected, this, &JournalWindow::savePdf);
    dialog->open();
}

void JournalWindow::savePdf(const QString& path)
{
    const QList<JournalRecord> records = selectedRecords();
    if (records.isEmpty())
        return;
    // Through QSaveFile, unbuffered, as the report is: a failed PDF leaves an old file whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        showError(QStringLiteral("Не удается создать файл \"%1\".\n%2")
                      .arg(QDir::toNativeSeparators(path), file.errorString()));
        return;
    }
    bool painted = false;
    {
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("Velmora %1").arg(QCoreApplication::applicationVersion()));
        writer.setTitle(records.size() == 1 ? records.constFirst().name
                                            : QStringLiteral("Результаты теста Айзенк-EPI"));
        writer.setResolution(300);
        painted = ResultPages::print(writer, records);
    }
    if (!painted || !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        showError(QStringLiteral("Не удается создать файл \"%1\".\n%2")
                      .arg(QDir::toNativeSeparators(path), reason));
        return;
    }
    statusBar()->showMessage(QStringLiteral("PDF сохранён: %1").arg(QDir::toNativeSeparators(path)),
                             10000);
}

void JournalWindow::confirmDelete()
{
    const int count = int(selectedRows().size());
    if (count == 0)
        return;
    auto* box = new QMessageBox(
        QMessageBox::Warning, QStringLiteral("Внимание!"),
        QStringLiteral("Удалить из журнала %1? Удалённые результаты восстановить нельзя.")
            .arg(resultsCount(count)),
        QMessageBox::Yes | QMessageBox::No, this);
    box->setObjectName(QStringLiteral("deleteQuestion"));
    box->setDefaultButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    WindowLook::centreOverOwner(box);
    connect(box, &QMessageBox::finished, this, [this, box] {
        if (box->clickedButton() == box->button(QMessageBox::Yes))
            deleteSelected();
    });
    box->open();
}

void JournalWindow::deleteSelected()
{
    QList<QUuid> ids;
    for (const int row : selectedRows()) {
        if (const std::optional<JournalRow> shown = m_model->rowAt(row))
            ids << shown->id;
    }
    if (ids.isEmpty())
        return;
    // The answer may take a while from a server; meanwhile nothing more is deleted.
    m_deleting = true;
    updateActions();
    statusBar()->showMessage(QStringLiteral("Удаление..."));
    m_source->requestRemove(ids);
}

void JournalWindow::takeRemoval(const QList<QUuid>& ids, const QString& error)
{
    m_deleting = false;
    updateActions();
    statusBar()->clearMessage();
    if (!error.isEmpty()) {
        showError(error);
        return;
    }
    m_table->selectionModel()->clearSelection();
    m_model->refresh();
    statusBar()->showMessage(QStringLiteral("Удалено: %1").arg(resultsCount(ids.size())), 10000);
}
