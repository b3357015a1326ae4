/*
 * Only names the library on the given QLibrary; the caller loads it.
 */
#include "platform/SystemLibraries.h"

#include <QLibrary>

void SystemLibraries::nameLibpq(QLibrary& library)
{
#ifdef Q_OS_WIN
    library.setFileName(QStringLiteral("libpq"));
#else
    library.setFileNameAndVersion(QStringLiteral("pq"), 5);
#endif
}
