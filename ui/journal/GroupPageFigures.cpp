/*
 * Builds the validity, reliability and comparison tabs and fills them once there are results. The
 * create functions only lay out empty widgets; showFigures fills the first two tabs from m_results
 * after the page's own reading. compareWith reads a second group on a worker thread, stores it in
 * m_second and lets showComparison draw it. showComparison also draws the circle for the page's
 * group alone, so it runs whether or not a second group is there. Tables arrive as ready texts
 * from GroupFigures and go through the one helper, fill.
 */
#include "ui/journal/GroupPage.h"

#include "journal/JournalSource.h"
#include "logic/GroupComparison.h"
#include "logic/ScaleReliability.h"
#include "ui/WindowLook.h"
#include "ui/journal/GroupFigures.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

#include <memory>

// The group page's tabs of figures that rest on the answers: validity, the scales' reliability,
// and the comparison with a second group.

namespace {

const QColor MarkedRow(255, 228, 228);

// The common look of these tables: read-only, selected by rows, as wide as their contents with the
// last column taking the rest. Tab leaves the table instead of walking through its cells.
QTableWidget* figureTable(QWidget* parent, const QString& objectName, const QString& name)
{
    auto* table = new QTableWidget(parent);
    table->setObjectName(objectName);
    table->setAccessibleName(name);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setTabKeyNavigation(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->setWordWrap(false);
    return table;
}

// A table shown whole, its own height, inside the tab's scroll area.
void fitHeight(QTableWidget* table)
{
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
}

// Replaces whatever the table held, so it can be called again for each new group. Besides the
// cells it writes the whole table as one accessible description.
void fill(QTableWidget* table, const GroupFigures::Table& figures)
{
    table->clear();
    // The columns must exist before their labels: setHorizontalHeaderLabels labels just the
    // columns there are, and clear() above removed the old headings but not the old dimensions.
    table->setColumnCount(int(figures.headings.size()));
    table->setHorizontalHeaderLabels(figures.headings);
    table->setRowCount(int(figures.rows.size()));
    for (int row = 0; row < figures.rows.size(); ++row) {
        // value() gives false past the end of the list, so a table that marks nothing may leave
        // `marked` empty.
        const bool marked = figures.marked.value(row);
        for (int column = 0; column < figures.rows[row].size(); ++column) {
            auto* cell = new QTableWidgetItem(figures.rows[row][column]);
            cell->setToolTip(cell->text()); // whole, where the column cuts it short
            // The first column, which names the row, stays left-aligned; the figures after it are
            // centred.
            if (column > 0)
                cell->setTextAlignment(Qt::AlignCenter);
            if (marked)
                cell->setBackground(MarkedRow);
            table->setItem(row, column, cell);
        }
    }
    // Each non-empty cell is said with its heading, if that has one. Headings \"\" and \"Среднее\"
    // over a row \"Нейротизм\", \"12,0\" give \"Нейротизм, Среднее 12,0\"; rows are parted by
    // semicolons.
    QStringList said;
    for (const QStringList& row : figures.rows) {
        QStringList cells;
        for (int column = 0; column < row.size(); ++column) {
            if (!row[column].isEmpty())
                cells << (figures.headings.value(column).isEmpty()
                              ? row[column]
                              : figures.headings[column] + u' ' + row[column]);
        }
        said << cells.join(QStringLiteral(", "));
    }
    table->setAccessibleDescription(said.join(QStringLiteral("; ")));
}

QLabel* note(QWidget* parent, const QString& objectName)
{
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

// An empty text hides the label, so it takes no room in the layout, and a later text brings it
// back. Use this rather than setText, or the accessible name and the visibility fall behind.
void setNote(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setAccessibleName(text.isEmpty() ? QStringLiteral("Пояснений нет") : text);
    label->setVisible(!text.isEmpty());
}

// A tab whose parts scroll together, so that the page stays as tall as it was.
QWidget* scrolled(QWidget* content, const QString& name)
{
    auto* area = new QScrollArea;
    area->setAccessibleName(name);
    area->setWidget(content);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    return area;
}

} // namespace

// Returned without a parent, as the other two tabs are; QTabWidget takes ownership in addTab.
QWidget* GroupPage::createValidityTab()
{
    // The marked results scroll in their table, however many they are; the group's figures
    // with and without them stand beside it.
    auto* content = new QWidget;
    m_markedLine = note(content, QStringLiteral("groupMarkedLine"));
    m_marked = figureTable(content, QStringLiteral("groupMarked"),
                           QStringLiteral("Результаты с отметками достоверности"));
    m_withoutMarked = figureTable(content, QStringLiteral("groupWithoutMarked"),
                                  QStringLiteral("Все результаты и без отмеченных"));
    // Keeps the last column as wide as its figures, where figureTable would have stretched it.
    m_withoutMarked->horizontalHeader()->setStretchLastSection(false);
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(m_markedLine);
    auto* tables = new QHBoxLayout;
    tables->addWidget(m_marked, 1);
    tables->addWidget(m_withoutMarked, 1);
    layout->addLayout(tables, 1);
    return content;
}

QWidget* GroupPage::createReliabilityTab()
{
    auto* content = new QWidget;
    auto* heading = new QLabel(GroupFigures::ReliabilityHeading, content);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    heading->setAccessibleName(heading->text());
    m_reliabilityNote = note(content, QStringLiteral("groupReliabilityNote"));
    WindowLook::setTextColour(m_reliabilityNote, WindowLook::Maroon);
    m_reliability =
        figureTable(content, QStringLiteral("groupReliability"), GroupFigures::ReliabilityHeading);
    // With its own scroll bar off, the table relies on the scroll area around the tab to reach its
    // lower rows.
    fitHeight(m_reliability);
    m_items = figureTable(content, QStringLiteral("groupItems"),
                          QStringLiteral("Вопросы шкал в этой группе"));
    fitHeight(m_items);
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(heading);
    layout->addWidget(m_reliabilityNote);
    layout->addWidget(m_reliability);
    layout->addWidget(m_items);
    layout->addStretch(1);
    return scrolled(content, GroupFigures::ReliabilityHeading);
}

QWidget* GroupPage::createComparisonTab()
{
    auto* content = new QWidget;
    auto* label = new QLabel(QStringLiteral("Сравнить с &группой:"), content);
    m_compareWith = new QComboBox(content);
    m_compareWith->setObjectName(QStringLiteral("groupCompareWith"));
    m_compareWith->setAccessibleName(QStringLiteral("Сравнить с группой"));
    m_compareWith->view()->setAccessibleName(QStringLiteral("Группы журнала"));
    label->setBuddy(m_compareWith);
    // This entry carries no data, so choosing it passes an empty name to compareWith, which ends
    // the comparison.
    m_compareWith->addItem(QStringLiteral("(не сравнивать)"));
    for (const QString& group : m_options.groups) {
        // A page of one group does not offer that group: for 7Б out of 7А, 7Б and 8В the list
        // holds 7А and 8В. A page of the journal's list, or of those without a group, offers every
        // one.
        if (m_filter.groupChoice != GroupChoice::One || group != m_filter.group)
            m_compareWith->addItem(group, group);
    }
    // The first entry is always there, so a count of 1 means there is no group to choose.
    m_compareWith->setEnabled(m_compareWith->count() > 1);
    // activated comes from the user's choice alone. The setCurrentIndex calls in compareWith do
    // not send it, so they cannot start another reading.
    connect(m_compareWith, &QComboBox::activated, this,
            [this](int index) { compareWith(m_compareWith->itemData(index).toString()); });
    m_comparisonState = note(content, QStringLiteral("groupComparisonState"));
    m_comparison = figureTable(content, QStringLiteral("groupComparison"),
                               QStringLiteral("Сравнение двух групп"));
    fitHeight(m_comparison);
    m_comparison->hide();
    auto* choice = new QHBoxLayout;
    choice->addWidget(label);
    choice->addWidget(m_compareWith, 1);
    auto* layout = new QVBoxLayout(content);
    layout->addLayout(choice);
    layout->addWidget(m_comparisonState);
    layout->addWidget(m_comparison);
    layout->addStretch(1);
    return scrolled(content, QStringLiteral("Сравнение групп"));
}

// Works from m_results alone and must run again whenever that changes.
void GroupPage::showFigures()
{
    const GroupSummary::Summary all = GroupSummary::summarize(membersOf(m_results.rows));
    const QList<JournalRow> unmarked = m_results.unmarkedRows();
    // The marked are counted as the difference: 25 results with 23 unmarked give 2.
    setNote(m_markedLine, GroupFigures::markedLine(m_results.rows.size() - unmarked.size(),
                                                   m_results.rows.size()));
    fill(m_marked, GroupFigures::markedTable(m_results.rows, m_results.marks));
    m_marked->setVisible(m_marked->rowCount() > 0);
    fill(m_withoutMarked,
         GroupFigures::withAndWithoutMarked(all, GroupSummary::summarize(membersOf(unmarked))));

    const ScaleReliability reliability = ScaleReliability::of(m_results.answers);
    setNote(m_reliabilityNote, GroupFigures::reliabilityNote(reliability));
    fill(m_reliability, GroupFigures::reliabilityTable(reliability));
    fill(m_items, GroupFigures::itemTable(reliability));
    // With too few results both tables are hidden, and the note above them gives the reason.
    m_reliability->setVisible(reliability.enough());
    m_items->setVisible(reliability.enough());
}

void GroupPage::compareWith(const QString& group)
{
    // One second reading at a time: a call made meanwhile is dropped, and no compared() answers it
    // separately.
    if (m_secondReading)
        return;
    if (group.isEmpty()) {
        m_second.reset();
        m_secondTitle.clear();
        m_compareWith->setCurrentIndex(0);
        showComparison();
        emit compared();
        return;
    }
    // Starts from the page's own filter, so the dates carry over. The name is cleared because a
    // search by name on the journal's list would otherwise cut the second group down to the few
    // that match it.
    JournalFilter filter = m_filter;
    filter.name.clear();
    filter.groupChoice = GroupChoice::One;
    filter.group = group;
    setNote(m_comparisonState, QStringLiteral("Чтение результатов группы «%1»...").arg(group));
    // Disabled until the handler below runs, so that the box cannot show a choice that the check
    // above would drop.
    m_compareWith->setEnabled(false);
    auto records = std::make_shared<QList<JournalRecord>>();
    auto error = std::make_shared<QString>();
    const JournalSource* from = &m_source;
    m_secondReading = QThread::create(
        [from, filter, records, error] { *records = from->allRecords(filter, error.get()); });
    m_secondReading->setParent(this);
    // Runs in the page's thread once the worker is done. m_secondReading is cleared before
    // compared() is sent, so a listener may ask for the next group straight away.
    connect(m_secondReading, &QThread::finished, this, [this, records, error, group] {
        m_secondReading->deleteLater();
        m_secondReading = nullptr;
        m_compareWith->setEnabled(true);
        // Brings the box in line when the call came from code and not from the box. findData gives
        // -1 for a group that is not listed, and max turns that into the first entry.
        m_compareWith->setCurrentIndex(std::max(0, m_compareWith->findData(group)));
        if (records->isEmpty() && !error->isEmpty()) {
            // A failed reading also drops the comparison shown before. The message has to follow
            // showComparison, which without a second group empties the same label.
            m_second.reset();
            showComparison();
            setNote(m_comparisonState,
                    QStringLiteral("Результаты группы «%1» не прочитаны: %2").arg(group, *error));
        } else {
            // The page's own thresholds are used, so both groups are marked by the same rules.
            m_second = GroupResults::of(*records, m_options.thresholds);
            m_secondTitle = group;
            showComparison();
        }
        emit compared();
    });
    m_secondReading->start();
}

// Redraws everything that depends on the pair of groups from m_results and m_second. The second
// group may arrive before the page's own results; showRecords calls this again, which completes
// the picture.
void GroupPage::showComparison()
{
    const GroupSummary::Summary summary = GroupSummary::summarize(membersOf(m_results.rows));
    QList<TemperamentChart::Dot> dots = dotsOf(summary, m_results.markedPlaces());
    const QString first = shortTitleFor(m_filter);
    if (m_second) {
        // Series 1 sets the second group's dots apart from the first's, which use the default 0.
        dots +=
            dotsOf(GroupSummary::summarize(membersOf(m_second->rows)), m_second->markedPlaces(), 1);
        // The comparison takes all rows of both groups, those with validity marks included.
        const GroupComparison comparison =
            GroupComparison::of(membersOf(m_results.rows), membersOf(m_second->rows));
        fill(m_comparison, GroupFigures::comparisonTable(comparison, first, m_secondTitle));
        setNote(m_comparisonState, GroupFigures::comparisonNote());
        // The label shows this as HTML, so the names are escaped; a \"<\" in a group's name would
        // otherwise be read as a tag. The colours come from the chart's own constants, so the
        // legend follows a change there.
        m_legend->setText(
            QStringLiteral("<span style=\"color:%1\">●</span> %2 (%3) &nbsp; "
                           "<span style=\"color:%4\">■</span> %5 (%6)")
                .arg(TemperamentChart::PointColour.name(), first.toHtmlEscaped())
                .arg(m_results.rows.size())
                .arg(TemperamentChart::SecondColour.name(), m_secondTitle.toHtmlEscaped())
                .arg(m_second->rows.size()));
        m_legend->setAccessibleName(
            QStringLiteral("Круги — %1, квадраты — %2").arg(first, m_secondTitle));
    } else {
        setNote(m_comparisonState, {});
    }
    // The table keeps its old cells while hidden; the next comparison overwrites them.
    m_comparison->setVisible(m_second.has_value());
    m_legend->setVisible(m_second.has_value());
    m_chart->setDots(dots);
    m_chart->setToolTip(m_chart->accessibleDescription());
    // Asked after setDots, because which counts find no place depends on the dots of both groups.
    m_unplaced->setText(unplacedLine(m_chart->chartGeometry()));
    m_unplaced->setAccessibleName(m_unplaced->text().isEmpty()
                                      ? QStringLiteral("Все числа подписаны на круге")
                                      : m_unplaced->text());
    m_unplaced->setVisible(!m_unplaced->text().isEmpty());
}
