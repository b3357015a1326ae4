/*
 * Builds the dialog for a journal's first or new password, checks what was typed and passes it on;
 * the work on the journal itself is done by whoever receives passwordChosen. accept() checks the
 * fields, locks the dialog and emits that signal. The receiver reports back through showWorking(),
 * then either showFailure(), which unlocks the fields, or showDone(), which closes the dialog.
 * m_working holds off OK and Cancel in between. m_current and m_changeKeys stay null when a
 * journal is first protected, so the methods test those pointers and not the purpose.
 */
#include "ui/journal/PasswordDialog.h"

#include "journal/JournalProtection.h"
#include "ui/WindowLook.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The field belongs to `parent`, shows its text masked, and is at least as wide as 40 zeros in its
// own font, so a larger font widens it too.
QLineEdit* passwordField(const QString& objectName, const QString& accessibleName, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setAccessibleName(accessibleName);
    field->setEchoMode(QLineEdit::Password);
    field->setMinimumWidth(field->fontMetrics().horizontalAdvance(u'0') * 40);
    return field;
}

} // namespace

PasswordDialog::PasswordDialog(Purpose purpose, QWidget* parent)
    : QDialog(parent)
    , m_purpose(purpose)
{
    const bool protecting = purpose == Purpose::Protect;
    setObjectName(protecting ? QStringLiteral("protectDialog")
                             : QStringLiteral("changePasswordDialog"));
    setWindowTitle(protecting ? QStringLiteral("Защита журнала паролем")
                              : QStringLiteral("Смена пароля журнала"));
    auto* explanation = new QLabel(
        protecting
            ? QStringLiteral(
                  "После защиты результаты журнала откроет только тот, кто знает пароль или код "
                  "восстановления. Компьютер, на котором проходят тест, будет записывать "
                  "результаты, но прочитать их не сможет.\n\nЗапомните пароль. Следом программа "
                  "покажет код восстановления: запишите его или напечатайте. Без пароля и без "
                  "кода результаты не откроет никто, даже разработчики программы.")
            : QStringLiteral("Введите пароль журнала или код восстановления, затем новый пароль. "
                             "Код восстановления останется прежним, если не менять ключи.\n\nБез "
                             "пароля и без кода восстановления пароль не сменить, а результаты "
                             "журнала не откроет никто."),
        this);
    explanation->setObjectName(QStringLiteral("passwordExplanation"));
    explanation->setWordWrap(true);

    auto* form = new QFormLayout;
    if (!protecting) {
        m_current = passwordField(QStringLiteral("currentPassword"),
                                  QStringLiteral("Пароль журнала или код восстановления"), this);
        form->addRow(QStringLiteral("&Пароль или код восстановления:"), m_current);
    }
    m_password = passwordField(QStringLiteral("newPassword"),
                               protecting ? QStringLiteral("Пароль")
                                          : QStringLiteral("Новый пароль"),
                               this);
    m_again = passwordField(QStringLiteral("newPasswordAgain"),
                            protecting ? QStringLiteral("Пароль ещё раз")
                                       : QStringLiteral("Новый пароль ещё раз"),
                            this);
    form->addRow(protecting ? QStringLiteral("П&ароль:") : QStringLiteral("&Новый пароль:"),
                 m_password);
    form->addRow(protecting ? QStringLiteral("Пароль &ещё раз:")
                            : QStringLiteral("Новый пароль &ещё раз:"),
                 m_again);

    // Made here but laid out further down, below the form; it stays null together with
    // m_changeKeys.
    QLabel* keysNote = nullptr;
    if (!protecting) {
        m_changeKeys = new QCheckBox(QStringLiteral("Сменить и &ключи журнала"), this);
        m_changeKeys->setObjectName(QStringLiteral("changeKeys"));
        keysNote = new QLabel(
            QStringLiteral(
                "Новый пароль сам по себе не делает бесполезными копии файла ключей, сделанные "
                "раньше: с ними старый пароль откроет и результаты, записанные после смены. Со "
                "сменой ключей все результаты запечатываются заново новыми ключами, программа "
                "покажет новый код восстановления, а прежние пароль, код и копии ключей не "
                "откроют ничего, что записано после. Если ключ журнала закреплён на компьютерах, "
                "администратор должен закрепить новый ключ заново (velmora --pin-journal-key): "
                "до тех пор эти компьютеры не записывают результаты в журнал."),
            this);
        keysNote->setObjectName(QStringLiteral("changeKeysNote"));
        keysNote->setWordWrap(true);
        // The note is a separate label, so its text is also given to the box, where a screen
        // reader meets it.
        m_changeKeys->setAccessibleDescription(keysNote->text());
        // m_buttons is created only further down. The lambda reads it when the box is toggled, so
        // nothing may toggle the box before the buttons exist.
        connect(m_changeKeys, &QCheckBox::toggled, this, [this](bool keys) {
            m_buttons->button(QDialogButtonBox::Ok)
                ->setText(keys ? QStringLiteral("Сменить пароль и ключи")
                               : QStringLiteral("Сменить пароль"));
        });
    }

    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("passwordProblem"));
    m_problem->setWordWrap(true);
    // Reasons for a failure come from outside the dialog; as plain text, a "<" in one is shown and
    // not taken for markup.
    m_problem->setTextFormat(Qt::PlainText);
    WindowLook::setTextColour(m_problem, WindowLook::Maroon);
    m_problem->hide();

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->setAccessibleName(QStringLiteral("Кнопки"));
    m_buttons->button(QDialogButtonBox::Ok)
        ->setText(protecting ? QStringLiteral("Защитить") : QStringLiteral("Сменить пароль"));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    // The button box closes nothing by itself: both signals go to the overrides below, which
    // decide whether the dialog may close.
    connect(m_buttons, &QDialogButtonBox::accepted, this, &PasswordDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &PasswordDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addLayout(form);
    if (m_changeKeys) {
        layout->addWidget(m_changeKeys);
        layout->addWidget(keysNote);
    }
    layout->addWidget(m_problem);
    layout->addWidget(m_buttons);
    setMaximumWidth(560);
    (m_current ? m_current : m_password)->setFocus();
}

PasswordDialog::~PasswordDialog() = default;

void PasswordDialog::accept()
{
    // accept() is public, so the disabled buttons alone would not keep a second passwordChosen
    // from going out during the work.
    if (m_working)
        return;
    // The checks follow the fields from top to bottom and the first failure ends them. Here the
    // current password is only required not to be empty; whether it is the right one comes back
    // later through showFailure().
    if (m_current && m_current->text().isEmpty())
        return refuse(QStringLiteral("Введите пароль журнала или код восстановления."), m_current);
    const QString password = m_password->text();
    const JournalProtection::PasswordJudgement judged = JournalProtection::judgePassword(password);
    if (judged.refused)
        return refuse(judged.explanation, m_password);
    if (m_again->text() != password)
        return refuse(QStringLiteral("Пароли не совпадают: введите новый пароль ещё раз."),
                      m_again);
    // Locked before the signal goes out: a directly connected slot may finish the work and call
    // showFailure() or showDone() before emit returns. Locking afterwards would undo that and
    // leave the dialog stuck.
    setWorking(true);
    emit passwordChosen(m_current ? m_current->text() : QString(), password);
}

// Esc, Cancel and the window's close button all end up here. During the work they do nothing, so
// the dialog is still there to show the outcome.
void PasswordDialog::reject()
{
    if (!m_working)
        QDialog::reject();
}

// Progress uses the same line as the errors, so the maroon is replaced by the ordinary text colour
// here, and showFailure() puts it back. Locking again after accept() has already done so changes
// nothing.
void PasswordDialog::showWorking(const QString& text)
{
    m_problem->setText(text);
    m_problem->setAccessibleName(text);
    WindowLook::setTextColour(m_problem, palette().color(QPalette::WindowText));
    m_problem->show();
    makeRoomForProblem();
    setWorking(true);
}

void PasswordDialog::showFailure(const QString& why)
{
    // The fields are unlocked first, because refuse() gives one of them the focus and a disabled
    // widget cannot take it.
    setWorking(false);
    WindowLook::setTextColour(m_problem, WindowLook::Maroon);
    refuse(why, m_current ? m_current : m_password);
}

// accept() is the OK button's, which a dialog at work ignores; the work's end closes it here.
void PasswordDialog::showDone()
{
    setWorking(false);
    // With m_working cleared, this class's accept() would check the fields and emit passwordChosen
    // again; the base class's only closes.
    QDialog::accept();
}

// The flag and the enabled state of the controls change only here, so they cannot drift apart.
// m_current and m_changeKeys may be null and are then passed over.
void PasswordDialog::setWorking(bool working)
{
    m_working = working;
    for (QLineEdit* field : {m_current, m_password, m_again}) {
        if (field)
            field->setEnabled(!working);
    }
    if (m_changeKeys)
        m_changeKeys->setEnabled(!working);
    m_buttons->setEnabled(!working);
}

// Said under the fields, and to a screen reader as the field's description.
void PasswordDialog::refuse(const QString& why, QLineEdit* field)
{
    m_problem->setText(why);
    m_problem->setAccessibleName(why);
    m_problem->show();
    makeRoomForProblem();
    field->setAccessibleDescription(why);
    field->setFocus();
    // The refused text is selected, so typing replaces it.
    field->selectAll();
}

// A shown dialog keeps its height when the line under the fields appears, and the layout would
// squeeze the explanation's last line under the first field: it grows instead, at its width.
void PasswordDialog::makeRoomForProblem()
{
    // Showing the label only marks the layout as out of date; without this the height below could
    // be measured without the new line.
    layout()->activate();
    const int needed = heightForWidth(width());
    // Only grows: a dialog 400 high that needs 430 becomes 430, while one that needs 380 stays at
    // 400.
    if (needed > height())
        resize(width(), needed);
}

// False when there is no such box. passwordChosen does not carry this choice, so its receiver asks
// here; a locked box keeps its state, and the answer holds during the work too.
bool PasswordDialog::changesKeys() const
{
    return m_changeKeys && m_changeKeys->isChecked();
}
