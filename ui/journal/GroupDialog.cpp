/*
 * Builds the name prompt and decides whether what was typed may leave it. The OK button and the
 * no-group button both end in accept(), which checks the text, maps it to a spelling already in
 * m_groups, and only then emits groupChosen() and closes. A name that fails goes to refuse() and
 * the dialog stays open. The purpose given to the constructor decides whether an empty name counts
 * as an answer.
 */
#include "ui/journal/GroupDialog.h"

#include "journal/GroupName.h"
#include "ui/WindowLook.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

GroupDialog::GroupDialog(Purpose purpose, const QString& prompt, const QString& shown,
                         const QStringList& groups, QWidget* parent)
    : QDialog(parent)
    , m_purpose(purpose)
    , m_groups(groups)
{
    setObjectName(QStringLiteral("groupDialog"));
    setWindowTitle(purpose == Purpose::CurrentGroup ? QStringLiteral("Текущая группа")
                                                    : QStringLiteral("Группа результатов"));

    auto* label = new QLabel(prompt, this);
    label->setObjectName(QStringLiteral("groupPrompt"));
    label->setWordWrap(true);
    // Plain text, so that characters in the prompt that look like markup are shown as they are.
    label->setTextFormat(Qt::PlainText);

    m_name = new QComboBox(this);
    m_name->setObjectName(QStringLiteral("groupName"));
    m_name->setAccessibleName(QStringLiteral("Название группы"));
    m_name->view()->setAccessibleName(QStringLiteral("Группы журнала"));
    m_name->setEditable(true);
    m_name->lineEdit()->setAccessibleName(m_name->accessibleName());
    // Without this, Enter would add the typed text to the list, even a name that accept() then
    // refuses.
    m_name->setInsertPolicy(QComboBox::NoInsert);
    m_name->addItems(groups);
    // Set after addItems(), because filling an empty combo box makes its first item current.
    m_name->setCurrentText(shown);
    // The groups there are suggest themselves as the name is typed, and change nothing typed
    // unless one is chosen.
    m_name->completer()->setCompletionMode(QCompleter::PopupCompletion);
    m_name->lineEdit()->setPlaceholderText(purpose == Purpose::CurrentGroup
                                               ? QStringLiteral("без группы")
                                               : QStringLiteral("например, 7Б"));
    m_name->setMinimumWidth(m_name->fontMetrics().horizontalAdvance(u'М') * 24);
    label->setBuddy(m_name);

    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("groupProblem"));
    m_problem->setWordWrap(true);
    m_problem->setTextFormat(Qt::PlainText);
    WindowLook::setTextColour(m_problem, WindowLook::Maroon);
    m_problem->hide();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setAccessibleName(QStringLiteral("Кнопки"));
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("ОК"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    if (purpose == Purpose::CurrentGroup) {
        QPushButton* none =
            buttons->addButton(QStringLiteral("Без группы"), QDialogButtonBox::ActionRole);
        none->setObjectName(QStringLiteral("noGroupButton"));
        // Keeps Enter with the OK button: a push button in a dialog is otherwise a candidate for
        // the default.
        none->setAutoDefault(false);
        connect(none, &QPushButton::clicked, this, [this] {
            m_name->setCurrentText(QString());
            accept();
        });
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &GroupDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_name);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);
    // Ties the dialog's size to its contents, so it grows when refuse() shows m_problem.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_name->setFocus();
    m_name->lineEdit()->selectAll();
}

QString GroupDialog::typed() const
{
    return m_name->currentText();
}

void GroupDialog::accept()
{
    const QString why = GroupName::problem(typed());
    if (!why.isEmpty())
        return refuse(why);
    // With "7Б" in m_groups, a typed "7б" becomes "7Б", so letter case alone does not start a
    // second group.
    const QString group = GroupName::existingSpelling(GroupName::normalized(typed()), m_groups);
    if (group.isEmpty() && m_purpose == Purpose::SelectedResults)
        return refuse(QStringLiteral("Введите название группы. Чтобы результаты не были ни в "
                                     "одной группе, выберите «Убрать из группы»."));
    // Emitted before the base class closes the dialog, so directly connected slots run while it is
    // still open.
    emit groupChosen(group);
    QDialog::accept();
}

// Said under the field, and to a screen reader as the field's description; the field keeps the
// name for the user to correct.
void GroupDialog::refuse(const QString& why)
{
    m_problem->setText(why);
    m_problem->setAccessibleName(why);
    m_problem->show();
    m_name->setAccessibleDescription(why);
    m_name->lineEdit()->setAccessibleDescription(why);
    m_name->setFocus();
    m_name->lineEdit()->selectAll();
}
