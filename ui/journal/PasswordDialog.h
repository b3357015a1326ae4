#pragma once

#include <QDialog>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;

// Asks for the journal's new password, typed twice: to protect a journal, or to change the
// password of one, with the password in force or the recovery code. A short password or two that
// differ are refused in the dialog; a guessable one is named as weak, and kept once confirmed.
// While the window does the work the dialog waits, and says so; it closes once that succeeds.
class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    enum class Purpose {
        Protect,        // a journal kept in the clear gets its first password
        ChangePassword, // the password in force, or the recovery code, then the new one
    };

    PasswordDialog(Purpose purpose, QWidget* parent);
    ~PasswordDialog() override;

    void accept() override;
    void reject() override;

    // The work is under way; the dialog takes nothing more meanwhile.
    void showWorking(const QString& text);
    // It failed: why, and the fields again.
    void showFailure(const QString& why);
    // It is done: the dialog closes, as accepted.
    void showDone();
    // Changing the password: whether the keys are to be changed with it.
    bool changesKeys() const;

signals:
    // `current` is the password in force or the recovery code (empty for a first password).
    void passwordChosen(const QString& current, const QString& password);

private:
    void refuse(const QString& why, QLineEdit* field);
    void setWorking(bool working);
    void makeRoomForProblem();

    const Purpose m_purpose;
    QLineEdit* m_current = nullptr;
    QLineEdit* m_password;
    QLineEdit* m_again;
    QCheckBox* m_changeKeys = nullptr;
    QLabel* m_problem;
    QDialogButtonBox* m_buttons;
    bool m_working = false;
};
