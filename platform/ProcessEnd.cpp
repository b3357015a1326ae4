/*
 * On Windows, notes the exit code and ends the process with it from an atexit handler; elsewhere
 * just passes the code through.
 */
#include "platform/ProcessEnd.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<bool> codeKnown{false};
std::atomic<int> exitCode{0};

void endOutright()
{
    if (!codeKnown)
        return;
    // TerminateProcess() does not flush the C streams, so buffered output would be lost.
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), UINT(exitCode.load()));
}

} // namespace

void ProcessEnd::arm()
{
    std::atexit(endOutright);
}

int ProcessEnd::leaving(int code)
{
    exitCode = code;
    codeKnown = true;
    return code;
}

#else

void ProcessEnd::arm() {}

int ProcessEnd::leaving(int code)
{
    return code;
}

#endif
