/*
 * Lets a printer without an output file print, and otherwise has SaveTarget prepare that file,
 * turning its refusal into a message.
 */
#include "ui/journal/PrinterFile.h"

#include "logic/SaveTarget.h"

#include <QDir>
#include <QPrinter>

QString PrinterFile::refusal(const QPrinter& printer)
{
    const QString path = printer.outputFileName();
    if (path.isEmpty())
        return {};
    const QString refused = SaveTarget::prepareOwnerOnly(path);
    if (refused.isEmpty())
        return {};
    // One arg() call fills both places, so a "%2" within the path stays as it is.
    return QStringLiteral("Не удается создать файл \"%1\".\n%2")
        .arg(QDir::toNativeSeparators(path), refused);
}
