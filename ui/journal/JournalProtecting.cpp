/*
 * Runs the slow password work of a journal in the background and reports each outcome by a signal.
 * unlock() needs no dialog; the two ask methods open a PasswordDialog, whose choice leads to
 * protect(), changePassword() or changeKeys(). Sealing follows one order: aboutToProtect(), on
 * which JournalWindow drops its list and source, then the background work, then protectedWith() or
 * notProtected(), on which it opens the journal again. The shared state is m_dialog: busy() is
 * read from it, and it turns null by itself if the dialog is deleted during the work.
 */
#include "ui/journal/JournalProtecting.h"

#include <QDir>

#include "ui/WindowLook.h"
#include "ui/journal/BackgroundWork.h"
#include "ui/journal/PasswordDialog.h"
#include "ui/journal/RecoveryCodeDialog.h"

#include <QMainWindow>

JournalProtecting::JournalProtecting(QMainWindow& window)
    : QObject(&window)
    , m_window(window)
{
}

void JournalProtecting::unlock(const JournalKeys& keys, const QString& typed)
{
    // The work holds copies of the keys and the text: the caller's may be gone before it runs, as
    // JournalWindow can pass a key set local to its own function.
    runInBackground(
        this, [keys, typed] { return JournalProtection::unlock(keys, typed); },
        [this](const JournalProtection::Unlocked& unlocked) {
            // The signal needs this-> below, as the parameter hides the signal of the same name.
            if (unlocked.keys)
                emit this->unlocked(unlocked.keys);
            else
                emit refused(unlocked.message());
        });
}

template <typename Chosen>
void JournalProtecting::openDialog(PasswordDialog::Purpose purpose, Chosen chosen)
{
    m_dialog = new PasswordDialog(purpose, &m_window);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_dialog, &PasswordDialog::passwordChosen, this, std::move(chosen));
    // Declined, failed or done, the dialog holds the window's commands back no longer.
    connect(m_dialog, &QDialog::finished, this, &JournalProtecting::busyChanged);
    WindowLook::centreOverOwner(m_dialog);
    m_dialog->open();
    // Sent after open(), which returns at once: busy() asks whether the dialog is visible, so a
    // listener asking sooner would hear false.
    emit busyChanged();
}

void JournalProtecting::askProtect(const QString& path, const QString& location)
{
    if (busy())
        return;
    openDialog(PasswordDialog::Purpose::Protect,
               [this, path, location](const QString&, const QString& password) {
                   protect(path, location, password);
               });
}

void JournalProtecting::protect(const QString& path, const QString& location,
                                const QString& password)
{
    // Reached from the dialog's own signal, so m_dialog is set here. The callback below comes
    // later, when the dialog may have been closed and deleted, and tests it first.
    m_dialog->showWorking(QStringLiteral("Журнал защищается: результаты запечатываются, их "
                                         "открытые копии стираются. Это займёт немного времени…"));
    // Sent before the work is started: JournalWindow's slot runs within the emit, so its export
    // has been waited for and its source dropped by then.
    emit aboutToProtect();
    runInBackground(
        this, [path, password] { return JournalProtection::protect(path, password); },
        [this, location](JournalProtection::Protected done) {
            if (!done.ok()) {
                if (m_dialog)
                    m_dialog->showFailure(QStringLiteral("Журнал не защищён: %1.")
                                              .arg(done.error.reason()));
                // Sent whether or not the dialog is still there: the journal was let go above, and
                // without this the window would stay empty.
                emit notProtected();
                return;
            }
            if (m_dialog)
                m_dialog->showDone();
            m_dialog.clear(); // done, though its deletion comes later
            auto* code = new RecoveryCodeDialog(done.recoveryCode, location, done.fingerprint,
                                                done.keyText, &m_window);
            code->setAttribute(Qt::WA_DeleteOnClose);
            WindowLook::centreOverOwner(code);
            code->open();
            done.recoveryCode.fill(u'0');
            emit protectedWith(done.keys);
        });
}

void JournalProtecting::changeKeys(const QString& path, const JournalKeys& keys,
                                   const QString& current, const QString& password)
{
    m_dialog->showWorking(QStringLiteral("Пароль проверяется…"));
    // The password or code typed is tried first, with the journal still shown: a wrong one
    // changes nothing and closes nothing.
    runInBackground(
        this, [keys, current] { return JournalProtection::unlock(keys, current); },
        [this, path, password](const JournalProtection::Unlocked& opened) {
            if (!opened.keys) {
                if (m_dialog)
                    m_dialog->showFailure(opened.message());
                // No notProtected() here: aboutToProtect() has not been sent yet, so the window
                // still shows the journal and has nothing to reopen.
                return;
            }
            if (m_dialog)
                m_dialog->showWorking(QStringLiteral(
                    "Ключи журнала меняются: результаты запечатываются заново, прежние копии "
                    "стираются. Это займёт немного времени…"));
            emit aboutToProtect();
            // The captured pointer shares ownership of the opened keys and keeps them alive for
            // this second run, after `opened` has gone.
            runInBackground(
                this,
                [path, keys = opened.keys, password] {
                    return JournalProtection::changeKeys(path, *keys, password);
                },
                [this, path](JournalProtection::Protected done) {
                    if (!done.ok()) {
                        if (m_dialog)
                            m_dialog->showFailure(
                                QStringLiteral("Ключи не изменены: %1.").arg(done.error.reason()));
                        emit notProtected();
                        return;
                    }
                    if (m_dialog)
                        m_dialog->showDone();
                    // Cleared before protectedWith(): JournalWindow updates its actions while it
                    // reopens the journal, and busy() must be false by then.
                    m_dialog.clear();
                    auto* code = new RecoveryCodeDialog(done.recoveryCode,
                                                        QDir::toNativeSeparators(path),
                                                        done.fingerprint, done.keyText, &m_window);
                    code->setAttribute(Qt::WA_DeleteOnClose);
                    WindowLook::centreOverOwner(code);
                    code->open();
                    done.recoveryCode.fill(u'0');
                    emit protectedWith(done.keys);
                });
        });
}

void JournalProtecting::askChangePassword(const QString& path, const JournalKeys& keys)
{
    if (busy())
        return;
    openDialog(PasswordDialog::Purpose::ChangePassword,
               [this, path, keys](const QString& current, const QString& password) {
                   changePassword(path, keys, current, password);
               });
}

void JournalProtecting::changePassword(const QString& path, const JournalKeys& keys,
                                       const QString& current, const QString& password)
{
    // The same dialog offers both ways. New keys mean sealing the results again and a new recovery
    // code; changing the password alone leaves the journal open in the window, so aboutToProtect()
    // is not sent.
    if (m_dialog->changesKeys()) {
        changeKeys(path, keys, current, password);
        return;
    }
    m_dialog->showWorking(QStringLiteral("Пароль проверяется и меняется…"));
    // Joins the failures of both steps in one text: a wrong password gives the message from
    // unlock(), a failed change gives «Пароль не изменён: …», and success an empty string.
    struct Outcome {
        QString failure; // empty: changed
    };
    runInBackground(
        this,
        [path, keys, current, password] {
            const JournalProtection::Unlocked opened = JournalProtection::unlock(keys, current);
            if (!opened.keys)
                return Outcome{opened.message()};
            const JournalProtection::Changed changed =
                JournalProtection::changePassword(path, *opened.keys, password);
            if (!changed.error.ok())
                return Outcome{QStringLiteral("Пароль не изменён: %1.").arg(changed.error.reason())};
            return Outcome{};
        },
        [this](const Outcome& outcome) {
            if (!outcome.failure.isEmpty()) {
                if (m_dialog)
                    m_dialog->showFailure(outcome.failure);
                return;
            }
            if (m_dialog)
                m_dialog->showDone();
            m_dialog.clear();
            emit passwordChanged();
        });
}
