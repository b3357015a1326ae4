/*
 * Builds a warning box over the given window and opens it without blocking the caller.
 */
#include "ui/JournalWarning.h"

#include "ui/WindowLook.h"

#include <QMessageBox>

void showJournalWarning(QWidget* window, const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Velmora"), text,
                                QMessageBox::Ok, window);
    box->setObjectName(QStringLiteral("journalWarning"));
    // No pointer to the box is kept, so it deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    WindowLook::centreOverOwner(box);
    box->open();
}
