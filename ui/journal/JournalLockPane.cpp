/*
 * Draws the page that asks for a locked journal's password or recovery code and passes on what was
 * typed. Once the constructor has built the widgets, the pane is ready, checking or refused, and
 * each show method sets the field, the button and the problem line for its own state. submit()
 * moves it to checking and then emits unlockRequested(); the field and the button stay disabled
 * until the owner answers with showRefused() or showLocked().
 */
#include "ui/journal/JournalLockPane.h"

#include "ui/WindowLook.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

JournalLockPane::JournalLockPane(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("journalLockPane"));
    auto* heading = new QLabel(QStringLiteral("Журнал защищён паролем"), this);
    QFont bigger = heading->font();
    bigger.setPointSizeF(bigger.pointSizeF() * 1.4);
    bigger.setBold(true);
    heading->setFont(bigger);
    auto* explanation = new QLabel(
        QStringLiteral("Результаты в этом журнале может открыть только психолог. Введите пароль "
                       "журнала или код восстановления."),
        this);
    explanation->setWordWrap(true);
    m_location = new QLabel(this);
    m_location->setObjectName(QStringLiteral("lockedJournal"));
    // The location is a path, so it is shown as it stands: left to guess, QLabel could take a name
    // with tags in it for rich text.
    m_location->setTextFormat(Qt::PlainText);
    m_location->setWordWrap(true);
    m_location->setAccessibleName(QStringLiteral("Журнал"));
    m_note = new QLabel(this);
    m_note->setAccessibleName(QStringLiteral("Почему журнал закрыт на пароль"));
    m_note->setObjectName(QStringLiteral("lockNote"));
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);

    m_secret = new QLineEdit(this);
    m_secret->setObjectName(QStringLiteral("journalPassword"));
    m_secret->setEchoMode(QLineEdit::Password);
    m_secret->setAccessibleName(QStringLiteral("Пароль или код восстановления"));
    m_secret->setMinimumWidth(m_secret->fontMetrics().horizontalAdvance(u'0') * 48);
    auto* label = new QLabel(QStringLiteral("&Пароль или код восстановления:"), this);
    label->setBuddy(m_secret);
    m_open = new QPushButton(QStringLiteral("&Открыть"), this);
    m_open->setObjectName(QStringLiteral("unlockButton"));
    m_open->setDefault(true);
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("unlockProblem"));
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setWordWrap(true);
    m_problem->setAccessibleName(QStringLiteral("Почему пароль не принят"));
    WindowLook::setTextColour(m_problem, WindowLook::Maroon);
    m_problem->hide();

    auto* field = new QHBoxLayout;
    field->addWidget(m_secret, 1);
    field->addWidget(m_open);
    auto* column = new QVBoxLayout;
    column->addWidget(heading);
    column->addWidget(explanation);
    column->addWidget(m_location);
    column->addWidget(m_note);
    column->addSpacing(12);
    column->addWidget(label);
    column->addLayout(field);
    column->addWidget(m_problem);
    // The box is 560 pixels wide unless the field and the button need more. With a digit 8 pixels
    // wide and a button of 90, 8 × 48 + 90 + 24 = 498, so 560 holds; with a digit of 12, 576 + 90
    // + 24 = 690 wins.
    auto* box = new QWidget(this);
    box->setLayout(column);
    // A fixed width, so that the wrapped explanation is given the height it needs.
    box->setFixedWidth(std::max(560, m_secret->minimumWidth() + m_open->sizeHint().width() + 24));
    // Centred by stretches, not by an alignment, which would take the wrapped text's height from
    // its one-line size.
    auto* across = new QHBoxLayout;
    across->addStretch(1);
    across->addWidget(box);
    across->addStretch(1);
    // Spare height is shared 1 to 2: of 300 pixels, 100 go above the box and 200 below.
    auto* centred = new QVBoxLayout(this);
    centred->addStretch(1);
    centred->addLayout(across);
    centred->addStretch(2);

    connect(m_secret, &QLineEdit::returnPressed, this, &JournalLockPane::submit);
    connect(m_open, &QPushButton::clicked, this, &JournalLockPane::submit);
}

void JournalLockPane::showLocked(const QString& location, const QString& note)
{
    m_location->setText(QStringLiteral("Журнал: %1").arg(location));
    m_location->setAccessibleDescription(m_location->text());
    m_note->setText(note);
    m_note->setAccessibleDescription(note);
    m_note->setVisible(!note.isEmpty());
    m_problem->hide();
    m_secret->clear();
    // Enabled before setFocus() below: a disabled widget does not take the focus.
    m_secret->setEnabled(true);
    m_open->setEnabled(true);
    m_open->setText(QStringLiteral("&Открыть"));
    m_secret->setFocus();
}

void JournalLockPane::showChecking()
{
    m_secret->setEnabled(false);
    m_open->setEnabled(false);
    m_open->setText(QStringLiteral("Проверка…"));
    m_problem->hide();
}

void JournalLockPane::showRefused(const QString& why)
{
    m_problem->setText(why);
    m_problem->setAccessibleDescription(why);
    m_problem->show();
    // The focus goes back to the field, so the reason is attached there too, for a screen reader.
    m_secret->setAccessibleDescription(why);
    m_secret->setEnabled(true);
    m_open->setEnabled(true);
    m_open->setText(QStringLiteral("&Открыть"));
    m_secret->setFocus();
}

void JournalLockPane::submit()
{
    // Enter and the button both lead here. A disabled field means a check is under way, so a
    // second Enter cannot start another.
    if (!m_secret->isEnabled() || m_secret->text().isEmpty())
        return;
    const QString typed = m_secret->text();
    m_secret->clear();
    // Must come before the signal: JournalWindow may answer within the emit, with showRefused()
    // for a swapped key set, and a later showChecking() would disable the field again and hide
    // that answer.
    showChecking();
    emit unlockRequested(typed);
}
