#include "ui/journal/JournalFilterRow.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

namespace {

// Typing pauses this long before the list is searched again.
constexpr int searchDelayMs = 250;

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

    m_row = new QHBoxLayout;
    m_row->addWidget(searchLabel);
    m_row->addWidget(m_search, 1);
    m_row->addSpacing(12);
    m_row->addWidget(m_fromEnabled);
    m_row->addWidget(m_from);
    m_row->addWidget(m_toEnabled);
    m_row->addWidget(m_to);

    m_searchDelay = new QTimer(this);
    m_searchDelay->setSingleShot(true);
    m_searchDelay->setInterval(searchDelayMs);
    connect(m_searchDelay, &QTimer::timeout, this, &JournalFilterRow::changed);
    connect(m_search, &QLineEdit::textChanged, m_searchDelay, qOverload<>(&QTimer::start));
    connect(m_search, &QLineEdit::returnPressed, this, &JournalFilterRow::changed);
    for (QCheckBox* enabled : {m_fromEnabled, m_toEnabled})
        connect(enabled, &QCheckBox::toggled, this, &JournalFilterRow::changed);
    connect(m_fromEnabled, &QCheckBox::toggled, m_from, &QWidget::setEnabled);
    connect(m_toEnabled, &QCheckBox::toggled, m_to, &QWidget::setEnabled);
    for (QDateEdit* edit : {m_from, m_to})
        connect(edit, &QDateEdit::dateChanged, this, &JournalFilterRow::changed);
}

JournalFilter JournalFilterRow::takeFilter()
{
    m_searchDelay->stop();
    JournalFilter filter;
    filter.name = m_search->text();
    if (m_fromEnabled->isChecked())
        filter.from = m_from->date();
    if (m_toEnabled->isChecked())
        filter.to = m_to->date();
    return filter;
}

void JournalFilterRow::focusSearch()
{
    m_search->setFocus(Qt::ShortcutFocusReason);
    m_search->selectAll();
}

void JournalFilterRow::orderTabs(QWidget* next)
{
    QWidget::setTabOrder(m_search, m_fromEnabled);
    QWidget::setTabOrder(m_fromEnabled, m_from);
    QWidget::setTabOrder(m_from, m_toEnabled);
    QWidget::setTabOrder(m_toEnabled, m_to);
    QWidget::setTabOrder(m_to, next);
}
