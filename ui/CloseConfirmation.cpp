#include "ui/CloseConfirmation.h"

#include <QMessageBox>

bool confirmClose(QWidget* parent, const QString& question)
{
    return QMessageBox::warning(parent, QStringLiteral("Внимание!"), question,
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
           QMessageBox::Yes;
}
