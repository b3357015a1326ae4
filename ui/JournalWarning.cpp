#include "ui/JournalWarning.h"

#include <QMessageBox>

void showJournalWarning(QWidget* window, const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Velmora"), text,
                                QMessageBox::Ok, window);
    box->setObjectName(QStringLiteral("journalWarning"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
