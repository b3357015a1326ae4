/*
 * Opens a dialog without a nested event loop, setting modality first because it has no effect on a
 * visible window.
 */
#include "ui/ModalWindow.h"

#include <QDialog>

void openModal(QDialog* dialog)
{
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
}
