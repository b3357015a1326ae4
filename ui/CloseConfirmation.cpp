/*
 * Keeps at most one open question per window, finding it again by object name among the direct
 * children, and runs the caller's function from the box's finished signal.
 */
#include "ui/CloseConfirmation.h"

#include "ui/ModalWindow.h"
#include "ui/WindowLook.h"

#include <QMessageBox>

#include <utility>

void askToClose(QWidget* window, const QString& question, std::function<void()> onYes)
{
    const QString name = QStringLiteral("closeQuestion");
    for (QMessageBox* asking :
         window->findChildren<QMessageBox*>(name, Qt::FindDirectChildrenOnly)) {
        // An answered box may linger hidden until its deferred deletion, so only a visible one
        // counts.
        if (asking->isVisible()) {
            asking->raise();
            asking->activateWindow();
            return;
        }
    }
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Внимание!"), question,
                                QMessageBox::Yes | QMessageBox::No, window);
    box->setObjectName(name);
    box->setDefaultButton(QMessageBox::Yes);
    box->setAttribute(Qt::WA_DeleteOnClose);
    WindowLook::centreOverOwner(box);
    QObject::connect(box, &QDialog::finished, window, [box, onYes = std::move(onYes)] {
        // Closing the box without Yes leaves onYes uncalled.
        if (box->clickedButton() == box->button(QMessageBox::Yes))
            onYes();
    });
    openModal(box);
}
