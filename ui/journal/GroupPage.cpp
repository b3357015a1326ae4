/*
 * Builds the group dialog, reads its results on a worker thread and puts them on the page. The
 * constructor makes the controls first and starts the reading last, because the thread's finished
 * handler ends in showRecords or showError, which write into those controls. showRecords turns the
 * records into m_results, the state from which the circle, the tabs and the row lists are then
 * drawn. The table sorts through its model while m_results.rows keeps its own order, so
 * rowsInTableOrder maps one to the other. The destructor waits for whichever threads still run.
 */
#include "ui/journal/GroupPage.h"

#include "journal/JournalSource.h"
#include "ui/WindowLook.h"
#include "ui/journal/GroupTableModel.h"
#include "ui/journal/ResultsCount.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

#include <memory>

GroupPage::GroupPage(const JournalSource& source, const JournalFilter& filter, QWidget* parent,
                     const GroupPageOptions& options)
    : QDialog(parent)
    , m_source(source)
    , m_filter(filter)
    , m_options(options)
{
    setObjectName(QStringLiteral("groupPage"));
    setWindowTitle(QStringLiteral("%1 — Velmora").arg(titleFor(filter)));
    setSizeGripEnabled(true);
    createControls();
    resize(980, 760);
    // open() returns at once, so a failure reported from a handler does not hold that handler up;
    // WA_DeleteOnClose then frees the box.
    connect(this, &GroupPage::failed, this, [this](const QString& error) {
        auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Velmora"), error,
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        WindowLook::centreOverOwner(box);
        box->open();
    });
    // The line is composed anew from the count line, so a second export replaces the first one's
    // message instead of piling up behind it. The accessible name was set by hand in
    // createControls and no longer follows the text, hence the second call.
    connect(this, &GroupPage::exported, this, [this](qint64 count, const QString& path) {
        m_state->setText(QStringLiteral("%1. Экспортировано: %2 в %3")
                             .arg(countLine(m_results.rows), resultsCount(count),
                                  QDir::toNativeSeparators(path)));
        m_state->setAccessibleName(m_state->text());
    });

    // Read through the source's own connection, like an export, so the window never waits.
    auto records = std::make_shared<QList<JournalRecord>>();
    // Records and error are shared between the worker's function and the finished handler, so they
    // live until the later of the two is gone.
    auto error = std::make_shared<QString>();
    // The worker gets a pointer to the source and its own copy of the filter, not the page, and so
    // touches no widget.
    const JournalSource* from = &m_source;
    m_reading = QThread::create(
        [from, filter, records, error] { *records = from->allRecords(filter, error.get()); });
    m_reading->setParent(this);
    // With the page as context this runs in the page's thread, after allRecords has returned, so
    // the shared values need no lock. Clearing m_reading keeps the destructor from waiting on a
    // thread object that deleteLater has already removed.
    connect(m_reading, &QThread::finished, this, [this, records, error] {
        m_reading->deleteLater();
        m_reading = nullptr;
        // An empty list without an error is an answer too: nothing matches the filter, and
        // showRecords then shows a page of no results.
        if (records->isEmpty() && !error->isEmpty())
            showError(*error);
        else
            showRecords(*records);
    });
    m_reading->start();
}

// Destroying a QThread that still runs aborts the program, and the reading threads are children of
// the page, deleted right after this body. Closing the page early therefore takes as long as the
// read under way. A pointer is null once its handler has run, so finished threads are skipped.
GroupPage::~GroupPage()
{
    if (m_reading)
        m_reading->wait();
    if (m_export)
        m_export->wait();
    if (m_secondReading)
        m_secondReading->wait();
}

// Runs once, before there are results, so the texts set here describe an empty page. The widgets
// start as children of the dialog; adding the layouts below moves those of the body into the
// scroll area and leaves the buttons outside it.
void GroupPage::createControls()
{
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("groupHeading"));
    QFont headingFont = m_heading->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.4);
    headingFont.setBold(true);
    m_heading->setFont(headingFont);
    m_heading->setText(titleFor(m_filter));
    m_heading->setAccessibleName(m_heading->text());

    m_state = new QLabel(QStringLiteral("Чтение результатов..."), this);
    m_state->setObjectName(QStringLiteral("groupState"));
    m_state->setWordWrap(true);
    m_state->setAccessibleName(m_state->text());

    m_chart = new TemperamentChart(this);
    m_chart->setAccessibleName(QStringLiteral("Круг темпераментов группы"));
    // The circle keeps its size hint when the window is resized; the figures beside it take the
    // remaining width.
    m_chart->setFixedSize(m_chart->sizeHint());
    m_chart->setDots({});

    m_temperaments = new QLabel(this);
    m_temperaments->setObjectName(QStringLiteral("groupTemperaments"));
    m_temperaments->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                            Qt::TextSelectableByKeyboard);

    m_scales = new QTableWidget(3, 4, this);
    m_scales->setObjectName(QStringLiteral("groupScales"));
    m_scales->setAccessibleName(QStringLiteral("Шкалы группы"));
    m_scales->setHorizontalHeaderLabels({QStringLiteral("Среднее"),
                                         QStringLiteral("Станд. отклонение"),
                                         QStringLiteral("Мин."), QStringLiteral("Макс.")});
    m_scales->setVerticalHeaderLabels(scaleNames());
    m_scales->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_scales->setTabKeyNavigation(false);
    m_scales->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_scales->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Every cell gets its item now, because showRecords writes through item(row, column), which
    // would be null for a cell never set.
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            auto* cell = new QTableWidgetItem;
            cell->setTextAlignment(Qt::AlignCenter);
            m_scales->setItem(row, column, cell);
        }
    }
    m_scales->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // Never narrower than its figures, which it has no scroll bars for: where the page is, it
    // scrolls instead.
    m_scales->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    m_scales->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scales->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_unplaced = new QLabel(this);
    m_unplaced->setObjectName(QStringLiteral("groupUnplaced"));
    m_unplaced->setWordWrap(true);
    m_unplaced->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_unplaced->setAccessibleName(QStringLiteral("Все числа подписаны на круге"));
    m_unplaced->hide();

    m_unreliable = new QLabel(this);
    m_unreliable->setObjectName(QStringLiteral("groupUnreliable"));
    m_unreliable->setWordWrap(true);
    m_unreliable->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    WindowLook::setTextColour(m_unreliable, WindowLook::Maroon);

    m_tableModel = new GroupTableModel(this);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("groupTable"));
    m_table->setAccessibleName(QStringLiteral("Результаты группы"));
    m_table->setModel(m_tableModel);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setTabKeyNavigation(false);
    m_table->setWordWrap(false);
    // Widths from the font, not from the contents: measuring a thousand rows would cost more
    // than showing them.
    QHeaderView* header = m_table->horizontalHeader();
    const QFontMetrics cells = m_table->fontMetrics();
    // Two average characters and 8 pixels: with an average width of 7 that makes 22.
    const int padding = 2 * cells.averageCharWidth() + 8;
    header->resizeSection(GroupTableModel::Finished,
                          cells.horizontalAdvance(QStringLiteral("00.00.0000 00:00")) + padding);
    // A score is two digits at most in the sample, so it gets the padding twice. With digits 7
    // wide and a padding of 22 the column is 14 + 44 = 58 pixels.
    for (const int score : {int(GroupTableModel::Extraversion), int(GroupTableModel::Neuroticism),
                            int(GroupTableModel::Lie)})
        header->resizeSection(score, cells.horizontalAdvance(QStringLiteral("24")) + 2 * padding);
    header->resizeSection(GroupTableModel::Temperament,
                          cells.horizontalAdvance(QStringLiteral("меланхолик / флегматик")) +
                              padding);
    header->resizeSection(GroupTableModel::Group,
                          cells.horizontalAdvance(QStringLiteral("Группа 10Б")) + padding);
    // The column is hidden, not left out of the model, so the model's column numbers are the same
    // on every page.
    m_table->setColumnHidden(GroupTableModel::Group, !showsGroups(m_filter));
    header->setSectionResizeMode(GroupTableModel::Name, QHeaderView::Stretch);
    m_table->verticalHeader()->setDefaultSectionSize(cells.height() + 6);
    // A class reads best by name; a header click orders it by anything else.
    m_table->setSortingEnabled(true);
    m_table->sortByColumn(GroupTableModel::Name, Qt::AscendingOrder);
    m_table->setMinimumHeight(200);

    const auto button = [this](const QString& objectName, const QString& text) {
        auto* made = new QPushButton(text, this);
        made->setObjectName(objectName);
        made->setAccessibleName(QString(text).remove(u'&'));
        // A push button in a QDialog is an automatic default otherwise, and Enter pressed
        // elsewhere on the page could start printing.
        made->setAutoDefault(false);
        return made;
    };
    m_print = button(QStringLiteral("groupPrint"), QStringLiteral("&Печать..."));
    m_pdf = button(QStringLiteral("groupPdf"), QStringLiteral("Сохранить &как PDF..."));
    m_csv = button(QStringLiteral("groupCsv"), QStringLiteral("&Экспорт в CSV для Excel..."));
    auto* close = button(QStringLiteral("groupClose"), QStringLiteral("&Закрыть"));
    connect(m_print, &QPushButton::clicked, this, &GroupPage::askPrinter);
    connect(m_pdf, &QPushButton::clicked, this, &GroupPage::askPdfPath);
    connect(m_csv, &QPushButton::clicked, this, &GroupPage::askCsvPath);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    m_legend = new QLabel(this);
    m_legend->setObjectName(QStringLiteral("groupLegend"));
    m_legend->setWordWrap(true);
    m_legend->setAccessibleName(QStringLiteral("Вторая группа не выбрана"));
    m_legend->hide();

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("groupTabs"));
    m_tabs->setAccessibleName(QStringLiteral("Таблицы группы"));
    m_tabs->addTab(m_table, QStringLiteral("Результаты"));
    m_tabs->addTab(createValidityTab(), QStringLiteral("Достоверность"));
    m_tabs->addTab(createReliabilityTab(), QStringLiteral("Надёжность шкал"));
    m_tabs->addTab(createComparisonTab(), QStringLiteral("Сравнение групп"));

    auto* figures = new QVBoxLayout;
    figures->addWidget(m_legend);
    figures->addWidget(m_temperaments);
    figures->addWidget(m_scales);
    figures->addWidget(m_unplaced);
    figures->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(m_chart, 0, Qt::AlignTop);
    top->addLayout(figures, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_print);
    buttons->addWidget(m_pdf);
    buttons->addWidget(m_csv);
    buttons->addStretch(1);
    buttons->addWidget(close);
    // What the page shows scrolls where the screen is too small for it, at 125 % or 200 % on a
    // laptop; the buttons stay in view below it.
    auto* body = new QWidget;
    // The scroll area takes ownership of the body in setWidget, which is why it is made without a
    // parent.
    body->setObjectName(QStringLiteral("groupBody"));
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(m_heading);
    bodyLayout->addWidget(m_state);
    bodyLayout->addLayout(top);
    bodyLayout->addWidget(m_unreliable);
    bodyLayout->addWidget(m_tabs, 1);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("groupScroll"));
    scroll->setWidget(body);
    // Lets the body grow with the window, so that the tabs, the one part of it with a stretch, get
    // the extra height. Without this the body would stay at its own size hint.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 1);
    layout->addLayout(buttons);

    // Sets the keyboard's path explicitly: from the tabs to the buttons, in the order they stand
    // on the screen.
    setTabOrder(m_tabs, m_print);
    setTabOrder(m_print, m_pdf);
    setTabOrder(m_pdf, m_csv);
    setTabOrder(m_csv, close);
    updateButtons();
}

// Loaded means that the reading has ended, well or badly, so this sets the flag and emits loaded()
// as showRecords does; whoever waits for the signal is released in both cases.
void GroupPage::showError(const QString& error)
{
    m_loaded = true;
    m_results = {};
    m_state->setText(QStringLiteral("Результаты не прочитаны: %1").arg(error));
    m_state->setAccessibleName(m_state->text());
    m_state->show();
    WindowLook::setTextColour(m_state, WindowLook::Maroon);
    updateButtons();
    emit loaded();
}

void GroupPage::showRecords(const QList<JournalRecord>& records)
{
    // Must come first: showComparison, showFigures and updateButtons below take no rows as
    // arguments but read m_results.
    m_results = GroupResults::of(records, m_options.thresholds);
    const QList<JournalRow>& rows = m_results.rows;
    m_loaded = true;
    const GroupSummary::Summary summary = GroupSummary::summarize(membersOf(rows));

    m_state->setText(countLine(rows));
    m_state->setAccessibleName(m_state->text());
    showComparison(); // the circle, with the second group where there is one
    m_temperaments->setText(temperamentLines(summary).join(u'\n'));
    // The same lines as on the screen, joined by semicolons instead of line breaks so that they
    // are read out as one sentence.
    m_temperaments->setAccessibleName(QStringLiteral("Темпераменты группы: ") +
                                      temperamentLines(summary).join(QStringLiteral("; ")));
    const QList<QStringList> scales = scaleCells(summary);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column)
            m_scales->item(row, column)->setText(scales[row][column]);
    }
    m_scales->setAccessibleDescription(QStringLiteral("Стандартное отклонение выборочное. ") +
                                       scaleLines(summary).join(QStringLiteral("; ")));
    m_unreliable->setText(unreliableLine(summary));
    m_unreliable->setAccessibleName(m_unreliable->text());

    // The model gets the rows in the order of m_results and sorts by places in that list. The two
    // must be replaced together, or order() would point at the wrong rows.
    m_tableModel->setResults(rows, m_results.marks);
    showFigures();
    updateButtons();
    // Sent last, when the tables, the buttons and results() already agree.
    emit loaded();
}

QList<int> GroupPage::tableOrder() const
{
    return m_tableModel->order();
}

// Follows the places given by the model: an order of 2, 0, 1 returns the third row, then the
// first, then the second. A header click changes the answer, so take it afresh for each use.
QList<JournalRow> GroupPage::rowsInTableOrder() const
{
    QList<JournalRow> ordered;
    for (const int index : tableOrder())
        ordered << m_results.rows[index];
    return ordered;
}

// Printing and PDF need at least one row. The CSV button waits for the reading to end and for a
// running export to finish, so it is enabled for an empty group as well. Call this after each
// change of m_results, m_loaded or m_export, since nothing else refreshes the buttons.
void GroupPage::updateButtons()
{
    const bool any = !m_results.rows.isEmpty();
    m_print->setEnabled(any);
    m_pdf->setEnabled(any);
    m_csv->setEnabled(m_loaded && !m_export);
}
