#include "platform/Console.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

UINT outputCodePage = 0;

void restoreCodePage()
{
    SetConsoleOutputCP(outputCodePage);
}

// A handle the program can already write to: a file, a pipe or a console it was given.
bool isUsable(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

} // namespace

void Console::useParentConsole()
{
    const bool outUsable = isUsable(STD_OUTPUT_HANDLE);
    const bool errUsable = isUsable(STD_ERROR_HANDLE);
    // Started from Explorer, or detached: there is no console, and what is redirected stays so.
    if (!GetConsoleWindow() && !AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    if (!outUsable)
        (void)std::freopen("CONOUT$", "w", stdout);
    if (!errUsable)
        (void)std::freopen("CONOUT$", "w", stderr);
    // The program writes UTF-8; the console's own code page is given back at the end.
    if (const UINT codePage = GetConsoleOutputCP(); codePage != 0 && codePage != CP_UTF8) {
        outputCodePage = codePage;
        if (SetConsoleOutputCP(CP_UTF8))
            std::atexit(restoreCodePage);
    }
}

#else

void Console::useParentConsole() {}

#endif
