#pragma once

#include "journal/JournalProtection.h"
#include "ui/journal/PasswordDialog.h"

#include <QObject>
#include <QPointer>

#include <memory>

class OpenedKeys;
class QMainWindow;

// What the journal window does with the journal's password: opening a locked journal with it or
// with the recovery code, protecting a journal kept in the clear (the password asked for twice,
// then the recovery code shown once), and changing the password. The key derivation and the
// sealing of a journal take a second or more: each is done on a thread of its own, and the window
// is told the outcome.
class JournalProtecting : public QObject {
    Q_OBJECT
public:
    explicit JournalProtecting(QMainWindow& window);

    // Checks what was typed against the journal's kept keys; unlocked() or refused() follows.
    void unlock(const JournalKeys& keys, const QString& typed);
    // Asks for a password and protects the journal at `path` with it. The window lets go of the
    // journal when aboutToProtect() comes, and opens it again on protected() or notProtected().
    void askProtect(const QString& path, const QString& location);
    // Asks for the password in force (or the recovery code) and a new one for the journal at
    // `path`, whose keys are `keys`.
    void askChangePassword(const QString& path, const JournalKeys& keys);

    // True while protecting or changing the password is asked for or under way: its dialog is
    // open. busyChanged() says when that begins and ends.
    bool busy() const { return m_dialog && m_dialog->isVisible(); }

signals:
    void unlocked(std::shared_ptr<const OpenedKeys> keys);
    void refused(const QString& why);
    void aboutToProtect();
    void protectedWith(std::shared_ptr<const OpenedKeys> keys);
    void notProtected();
    void passwordChanged();
    // Protecting or changing the password was asked for, or its dialog closed, however it ended.
    void busyChanged();

private:
    // Opens the dialog for `purpose`; `chosen` takes what the user chose in it.
    template <typename Chosen> void openDialog(PasswordDialog::Purpose purpose, Chosen chosen);
    void protect(const QString& path, const QString& location, const QString& password);
    void changeKeys(const QString& path, const JournalKeys& keys, const QString& current,
                    const QString& password);
    void changePassword(const QString& path, const JournalKeys& keys, const QString& current,
                        const QString& password);

    QMainWindow& m_window;
    QPointer<PasswordDialog> m_dialog;
};
