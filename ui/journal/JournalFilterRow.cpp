/*
 * Builds the filter controls and turns their state into a JournalFilter on demand. Edits in the
 * controls lead to changed(), which carries no data: the receiver calls takeFilter() to read them.
 * Typing goes through a single-shot timer, so a run of keys gives one signal, while Enter, the
 * check boxes, the dates and the group signal at once. setGroups() renews the group list without a
 * signal, keeping the user's choice.
 */
#include "ui/journal/JournalFilterRow.h"

#include "ui/journal/TypedDateEdit.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

namespace {

// Typing pauses this long before the list is searched again.
constexpr int searchDelayMs = 250;

// Every group, then no group, come first in the list of groups; each group follows them.
constexpr int noGroupIndex = 1;
// Also the number of fixed entries, which setGroups() leaves in place when it empties the rest.
constexpr int firstGroupIndex = 2;

} // namespace

JournalFilterRow::JournalFilterRow(QWidget* central)
    : QObject(central)
{
    auto* searchLabel = new QLabel(QStringLiteral("Поиск по имени:"), central);
    m_search = new QLineEdit(central);
    m_search->setObjectName(QStringLiteral("journalSearch"));
    m_search->setAccessibleName(QStringLiteral("Поиск по имени"));
    m_search->setPlaceholderText(QStringLiteral("любая часть имени"));
    m_search->setClearButtonEnabled(true);
    // The clear button is a child the line edit makes for itself once enabled above, so it is
    // searched for to give it a name a screen reader can say.
    for (QToolButton* clear : m_search->findChildren<QToolButton*>())
        clear->setAccessibleName(QStringLiteral("Очистить поиск"));
    searchLabel->setBuddy(m_search);

    // Read once, so that both fields get the same day even around midnight.
    const QDate today = QDate::currentDate();
    const auto dateEdit = [central, today](const QString& objectName, const QString& name) {
        auto* edit = new TypedDateEdit(today, central);
        edit->setObjectName(objectName);
        edit->setAccessibleName(name);
        edit->setCalendarPopup(true);
        // Matches the boxes, which start unchecked; their toggled signal enables the fields later.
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

    auto* groupLabel = new QLabel(QStringLiteral("Группа:"), central);
    m_group = new QComboBox(central);
    m_group->setObjectName(QStringLiteral("journalGroup"));
    m_group->setAccessibleName(QStringLiteral("Группа"));
    m_group->view()->setAccessibleName(QStringLiteral("Группы"));
    m_group->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // A long group name would otherwise widen the whole row: the box stops at the width of 24
    // capital letters.
    m_group->setMaximumWidth(m_group->fontMetrics().horizontalAdvance(u'М') * 24);
    m_group->addItem(QStringLiteral("Все группы"));
    m_group->addItem(QStringLiteral("Без группы"));
    groupLabel->setBuddy(m_group);

    m_row = new QHBoxLayout;
    m_row->addWidget(searchLabel);
    m_row->addWidget(m_search, 1);
    m_row->addSpacing(12);
    m_row->addWidget(m_fromEnabled);
    m_row->addWidget(m_from);
    m_row->addWidget(m_toEnabled);
    m_row->addWidget(m_to);
    m_row->addSpacing(12);
    m_row->addWidget(groupLabel);
    m_row->addWidget(m_group);

    m_searchDelay = new QTimer(this);
    m_searchDelay->setSingleShot(true);
    m_searchDelay->setInterval(searchDelayMs);
    connect(m_searchDelay, &QTimer::timeout, this, &JournalFilterRow::changed);
    // Starting a running timer sets it back, so the search waits for a pause of the full delay
    // after the last key.
    connect(m_search, &QLineEdit::textChanged, m_searchDelay, qOverload<>(&QTimer::start));
    connect(m_search, &QLineEdit::returnPressed, this, &JournalFilterRow::changed);
    for (QCheckBox* enabled : {m_fromEnabled, m_toEnabled})
        connect(enabled, &QCheckBox::toggled, this, &JournalFilterRow::changed);
    connect(m_fromEnabled, &QCheckBox::toggled, m_from, &QWidget::setEnabled);
    connect(m_toEnabled, &QCheckBox::toggled, m_to, &QWidget::setEnabled);
    for (QDateEdit* edit : {m_from, m_to})
        connect(edit, &QDateEdit::dateChanged, this, &JournalFilterRow::changed);
    connect(m_group, &QComboBox::currentIndexChanged, this, &JournalFilterRow::changed);
}

JournalFilter JournalFilterRow::takeFilter()
{
    // The text is read now, so a signal still waiting would only have the same filter applied
    // again.
    m_searchDelay->stop();
    JournalFilter filter;
    filter.name = m_search->text();
    // An unchecked box leaves its end of the period unset, whatever date the disabled field shows.
    if (m_fromEnabled->isChecked())
        filter.from = m_from->date();
    if (m_toEnabled->isChecked())
        filter.to = m_to->date();
    // Index 0, all groups, meets neither branch and leaves the filter's default choice.
    const int group = m_group->currentIndex();
    if (group == noGroupIndex) {
        filter.groupChoice = GroupChoice::None;
    } else if (group >= firstGroupIndex) {
        filter.groupChoice = GroupChoice::One;
        filter.group = m_group->currentText();
    }
    return filter;
}

void JournalFilterRow::setGroups(const QStringList& groups)
{
    // Told by position and not by text, so a group named like one of the two fixed entries is not
    // mistaken for it.
    const QString chosen =
        m_group->currentIndex() >= firstGroupIndex ? m_group->currentText() : QString();
    // A chosen group that is gone is put last. With groups А and Б and В chosen, the names are А,
    // Б, В, and В is selected again at 2 + 2 = 4.
    QStringList names = groups;
    if (!chosen.isEmpty() && !names.contains(chosen))
        names.append(chosen);
    QStringList shown;
    for (int i = firstGroupIndex; i < m_group->count(); ++i)
        shown << m_group->itemText(i);
    // Nothing is rebuilt for the same names, so an open list is not disturbed.
    if (names == shown)
        return;
    // The same choice before and after: the list is not read anew for it.
    const QSignalBlocker quiet(m_group);
    // Removing the current entry moves the current index, which would signal a change but for the
    // blocker.
    while (m_group->count() > firstGroupIndex)
        m_group->removeItem(firstGroupIndex);
    m_group->addItems(names);
    if (!chosen.isEmpty())
        m_group->setCurrentIndex(firstGroupIndex + int(names.indexOf(chosen)));
}

void JournalFilterRow::focusSearch()
{
    m_search->setFocus(Qt::ShortcutFocusReason);
    m_search->selectAll();
}

void JournalFilterRow::orderTabs(QWidget* next)
{
    // A chain of pairs, where one call's second widget is the next one's first; the calls stay in
    // this order.
    QWidget::setTabOrder(m_search, m_fromEnabled);
    QWidget::setTabOrder(m_fromEnabled, m_from);
    QWidget::setTabOrder(m_from, m_toEnabled);
    QWidget::setTabOrder(m_toEnabled, m_to);
    QWidget::setTabOrder(m_to, m_group);
    QWidget::setTabOrder(m_group, next);
}
