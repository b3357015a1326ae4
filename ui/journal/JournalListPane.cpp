#include "ui/journal/JournalListPane.h"

#include "journal/JournalSource.h"
#include "ui/journal/JournalFilterRow.h"
#include "ui/journal/JournalListModel.h"
#include "ui/journal/UnreliableMark.h"

#include <QHeaderView>
#include <QLabel>
#include <QScopedValueRollback>
#include <QSettings>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The layouts of the list before it had its group column, and then its validity column, are not
// restored: the header would put their sections on other columns (the group where the computer
// was, the temperament's width on the validity marks).
const QString columnsKey = QStringLiteral("journalWindow/columnLayout");
const QStringList oldColumnsKeys{QStringLiteral("journalWindow/columns"),
                                 QStringLiteral("journalWindow/listColumns")};
// The list of a server has one column more, the computer's: its layout is kept apart.
const QString serverColumnsKey = QStringLiteral("journalWindow/serverColumnLayout");
const QStringList oldServerColumnsKeys{QStringLiteral("journalWindow/serverColumns"),
                                       QStringLiteral("journalWindow/serverListColumns")};

QString columnsKeyOf(const JournalListModel& model)
{
    return model.showsHosts() ? serverColumnsKey : columnsKey;
}

// The width a column takes at first: enough for what it holds. The group, which comes last and
// takes the rest, has room for its heading.
int firstWidth(int column, const QFontMetrics& metrics)
{
    switch (column) {
    case JournalListModel::Finished:
        return metrics.horizontalAdvance(QStringLiteral("00.00.0000 00:00")) + 16;
    case JournalListModel::Name:
        return metrics.horizontalAdvance(QStringLiteral("Константинопольская Мария Ивановна"));
    case JournalListModel::Extraversion:
    case JournalListModel::Neuroticism:
    case JournalListModel::Lie:
        return metrics.horizontalAdvance(QStringLiteral("00")) + 26;
    case JournalListModel::Validity: // three marks with the warning sign beside
        return metrics.horizontalAdvance(QStringLiteral("быстро, серия, да/нет")) + 40;
    case JournalListModel::Temperament:
        return metrics.horizontalAdvance(QStringLiteral("меланхолик / флегматик")) + 16;
    case JournalListModel::Host:
        return metrics.horizontalAdvance(QStringLiteral("Компьютер")) + 24;
    default:
        return metrics.horizontalAdvance(QStringLiteral("Группа 10Б")) + 16;
    }
}

} // namespace

JournalListPane::JournalListPane(QSettings& settings, QWidget* central)
    : QObject(central)
    , m_settings(settings)
{
    createControls(central);
}

JournalListPane::~JournalListPane() = default;

void JournalListPane::createControls(QWidget* central)
{
    m_filterRow = new JournalFilterRow(central);
    connect(m_filterRow, &JournalFilterRow::changed, this, &JournalListPane::applyFilter);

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
}

QHBoxLayout* JournalListPane::filterRow() const
{
    return m_filterRow->row();
}

void JournalListPane::orderTabs()
{
    m_filterRow->orderTabs(m_table);
}

void JournalListPane::showList(JournalSource& source)
{
    m_model = std::make_unique<JournalListModel>(source);
    m_table->setModel(m_model.get());
    layOutColumns();
    // What the header restored is the order asked for; the list starts newest first.
    m_table->horizontalHeader()->setSortIndicator(JournalListModel::Finished, Qt::DescendingOrder);
    m_table->setSortingEnabled(true);

    connect(m_model.get(), &QAbstractItemModel::modelAboutToBeReset, this,
            &JournalListPane::rememberSelection);
    connect(m_model.get(), &QAbstractItemModel::modelReset, this,
            &JournalListPane::restoreSelection);
    // Rows that come later, or the end of the list, may show what was kept, or show that it is
    // not in the list.
    connect(m_model.get(), &QAbstractItemModel::rowsInserted, this,
            &JournalListPane::restoreSelection);
    connect(m_model.get(), &JournalListModel::listComplete, this,
            &JournalListPane::restoreSelection);
    // A list read anew may follow groups given or taken away: the filter offers the groups there
    // are now.
    connect(m_model.get(), &JournalListModel::listComplete, this,
            [this] { m_filterRow->setGroups(m_model->source().groups()); });
    m_filterRow->setGroups(source.groups());
    connect(m_model.get(), &JournalListModel::readFailed, this, &JournalListPane::readFailed);
    connect(m_model.get(), &JournalListModel::changedElsewhere, this,
            &JournalListPane::changedElsewhere);
    connect(m_model.get(), &JournalListModel::readFailed, this, &JournalListPane::restoreSelection);
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        // The user chose another result: what was kept gives way to it.
        if (!m_selectingRows)
            m_restoring = m_firstList = false;
        emit currentChanged();
    });
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& deselected) {
                // The current row selected or no longer: the detail shows it, or no one.
                const QModelIndex current = m_table->currentIndex();
                if (current.isValid() &&
                    (selected.contains(current) || deselected.contains(current)))
                    emit currentChanged();
                emit selectionChanged();
            });
}

// The columns as the user left them; the first time, wide enough for what they hold.
void JournalListPane::layOutColumns()
{
    QHeaderView* columns = m_table->horizontalHeader();
    m_firstColumns = !columns->restoreState(m_settings.value(columnsKeyOf(*m_model)).toByteArray());
    if (!m_firstColumns)
        return;
    columns->setSectionResizeMode(QHeaderView::Interactive);
    const QFontMetrics metrics = m_table->fontMetrics();
    // The group comes after the temperament, which is as wide as its longest words.
    for (const int column :
         {JournalListModel::Finished, JournalListModel::Name, JournalListModel::Extraversion,
          JournalListModel::Neuroticism, JournalListModel::Lie, JournalListModel::Validity,
          JournalListModel::Temperament, JournalListModel::Group})
        columns->resizeSection(column, firstWidth(column, metrics));
    if (m_model->showsHosts()) {
        // The computer comes right after the time, where it is seen without scrolling; the
        // group stays last and takes the rest.
        columns->moveSection(JournalListModel::Host, JournalListModel::Name);
        emit needsRoomForHosts();
        columns->resizeSection(JournalListModel::Host, firstWidth(JournalListModel::Host, metrics));
    }
    columns->setStretchLastSection(true);
    if (m_listWidth > 0)
        fitColumnsTo(m_listWidth);
}

int JournalListPane::widthToShowGroups() const
{
    const QFontMetrics metrics = m_table->fontMetrics();
    const int last = m_model && m_model->showsHosts() ? int(JournalListModel::Host)
                                                      : int(JournalListModel::Group);
    int width = 2 * m_table->frameWidth() +
                m_table->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_table);
    for (int column = JournalListModel::Finished; column <= last; ++column)
        width += firstWidth(column, metrics);
    return width;
}

void JournalListPane::fitColumnsTo(int listWidth)
{
    m_listWidth = listWidth;
    if (!m_model || !m_firstColumns)
        return;
    // The temperament gives way first, down to one name, then the validity marks, down to one
    // of them, and the testee's name last, down to a third of its width: what a cell cuts short
    // it says in full in its tooltip.
    const QFontMetrics metrics = m_table->fontMetrics();
    int shortfall = std::max(0, widthToShowGroups() - listWidth);
    const int name = firstWidth(JournalListModel::Name, metrics);
    const std::pair<int, int> narrowest[] = {
        {JournalListModel::Temperament,
         metrics.horizontalAdvance(QStringLiteral("меланхолик")) + 16},
        {JournalListModel::Validity, metrics.horizontalAdvance(QStringLiteral("быстро")) + 40},
        {JournalListModel::Name, name / 3},
    };
    for (const auto& [column, least] : narrowest) {
        const int first = firstWidth(column, metrics);
        const int given = std::clamp(shortfall, 0, std::max(0, first - least));
        m_table->horizontalHeader()->resizeSection(column, first - given);
        shortfall -= given;
    }
}

void JournalListPane::keepSelection()
{
    if (m_model)
        rememberSelection();
    m_firstList = !m_restoring;
}

void JournalListPane::dropList()
{
    // The view lets go of the model before the model goes.
    m_table->setModel(nullptr);
    m_model.reset();
}

void JournalListPane::forgetSelection()
{
    m_keptSelection.clear();
    m_keptCurrent.reset();
    m_restoring = false;
}

void JournalListPane::applyFilter()
{
    const JournalFilter filter = m_filterRow->takeFilter();
    if (!m_model)
        return;
    const JournalFilter& shown = m_model->query().filter;
    if (filter.name == shown.name && filter.from == shown.from && filter.to == shown.to &&
        filter.groupChoice == shown.groupChoice && filter.group == shown.group)
        return;
    m_model->setFilter(filter);
    emit listChanged();
}

void JournalListPane::reloadWithoutSelection()
{
    m_table->selectionModel()->clearSelection();
    m_model->refresh();
}

void JournalListPane::saveColumns() const
{
    if (!m_model)
        return;
    m_settings.setValue(columnsKeyOf(*m_model), m_table->horizontalHeader()->saveState());
    for (const QString& old : m_model->showsHosts() ? oldServerColumnsKeys : oldColumnsKeys)
        m_settings.remove(old);
}

void JournalListPane::focusSearch()
{
    m_filterRow->focusSearch();
}

void JournalListPane::showAbsence(const QString& text)
{
    if (!text.isEmpty()) {
        m_absenceNote->setText(text);
        m_absenceNote->setAccessibleName(text);
    }
    m_absenceNote->setVisible(!text.isEmpty());
}

bool JournalListPane::hasSelection() const
{
    return m_model && m_table->selectionModel() && m_table->selectionModel()->hasSelection();
}

// The view keeps a current row of its own where nothing is selected (it makes the first row
// current as it takes the focus after the list was read anew): that row stands for no one, and
// only a current row that is selected is the result the detail shows and the report is saved of.
std::optional<int> JournalListPane::shownRow() const
{
    const QModelIndex current = m_table->currentIndex();
    if (!m_model || !current.isValid() || !m_table->selectionModel()->isRowSelected(current.row()))
        return std::nullopt;
    return current.row();
}

bool JournalListPane::hasCurrent() const
{
    return shownRow().has_value();
}

QList<int> JournalListPane::selectedRows() const
{
    QList<int> rows;
    if (!m_table->selectionModel())
        return rows;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::optional<JournalRow> JournalListPane::selectedAlone() const
{
    if (!m_model || !m_table->selectionModel())
        return std::nullopt;
    // By the selection's ranges, not its rows: a whole journal selected is a million of them.
    const QItemSelection selection = m_table->selectionModel()->selection();
    if (selection.isEmpty())
        return std::nullopt;
    const int row = selection.constFirst().top();
    for (const QItemSelectionRange& range : selection) {
        if (range.top() != row || range.bottom() != row)
            return std::nullopt;
    }
    return m_model->rowAt(row);
}

std::optional<JournalRecord> JournalListPane::currentRecord() const
{
    const std::optional<int> row = shownRow();
    if (!row)
        return std::nullopt;
    return m_model->recordAt(*row);
}

// The results selected are kept by their ids, never by their rows or keys: a list read anew,
// from the server or from this computer's journal, or another journal, shows them elsewhere or
// not at all, and its rows and keys may stand for other people.
void JournalListPane::rememberSelection()
{
    // Enough for any selection made by hand; a million selected at once are not kept.
    constexpr qsizetype keptAtMost = 10000;
    // A list asked for anew before the last one showed what was kept: that still counts.
    if (m_restoring || !m_model)
        return;
    m_keptSelection.clear();
    m_keptCurrent.reset();
    if (const std::optional<int> current = shownRow()) {
        if (const std::optional<JournalRow> row = m_model->rowAt(*current))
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
void JournalListPane::restoreSelection()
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
            emit selectionChanged();
            emit listChanged();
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
    emit currentChanged();
    emit selectionChanged();
    emit listChanged();
}

void JournalListPane::selectRows(const QItemSelection& rows, int currentRow)
{
    QItemSelectionModel* selection = m_table->selectionModel();
    const QScopedValueRollback selecting(m_selectingRows, true);
    selection->select(rows, QItemSelectionModel::ClearAndSelect);
    selection->setCurrentIndex(currentRow >= 0 ? m_model->index(currentRow, 0) : QModelIndex(),
                               QItemSelectionModel::NoUpdate);
    if (currentRow >= 0)
        m_table->scrollTo(m_table->currentIndex());
}
