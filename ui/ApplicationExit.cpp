#include "ui/ApplicationExit.h"

#include <QCoreApplication>

void terminateApplication()
{
    // exit() rather than quit(): quit() asks every window to close first, and a hidden window
    // that is asked to close would take that for the user's request.
    QCoreApplication::exit(0);
}
