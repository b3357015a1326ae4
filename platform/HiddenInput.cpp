#include "platform/HiddenInput.h"

#include <QtGlobal>

#include <algorithm>
#include <string>

#ifdef Q_OS_WIN
#include <windows.h>

namespace {

// The console's input as it was, for the handler of Ctrl+C and of the console's closing, which
// runs on a thread of its own while the line is read.
HANDLE consoleIn = INVALID_HANDLE_VALUE;
DWORD shownMode = 0;

BOOL WINAPI restoreOnInterrupt(DWORD)
{
    SetConsoleMode(consoleIn, shownMode);
    return FALSE; // and the system's own handling ends the program
}

} // namespace

HiddenInput::Outcome HiddenInput::readLine(const QString& prompt, QString* typed)
{
    const HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                  nullptr);
    if (in == INVALID_HANDLE_VALUE)
        return Outcome::NoTerminal;
    const HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                   nullptr);
    DWORD mode = 0;
    if (!GetConsoleMode(in, &mode)) {
        CloseHandle(in);
        if (out != INVALID_HANDLE_VALUE)
            CloseHandle(out);
        return Outcome::NoTerminal;
    }
    const auto write = [out](const QString& text) {
        if (out == INVALID_HANDLE_VALUE)
            return;
        DWORD written = 0;
        WriteConsoleW(out, reinterpret_cast<const wchar_t*>(text.utf16()), DWORD(text.size()),
                      &written, nullptr);
    };
    write(prompt);
    consoleIn = in;
    shownMode = mode;
    SetConsoleCtrlHandler(restoreOnInterrupt, TRUE);
    SetConsoleMode(in, (mode & ~DWORD(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT |
                           ENABLE_PROCESSED_INPUT);
    std::wstring line;
    bool ended = false;
    wchar_t buffer[256];
    DWORD read = 0;
    while (!ended && ReadConsoleW(in, buffer, DWORD(std::size(buffer)), &read, nullptr) &&
           read > 0) {
        for (DWORD i = 0; i < read; ++i) {
            if (buffer[i] == L'\n' || buffer[i] == L'\r') {
                ended = true;
                break;
            }
            line += buffer[i];
        }
    }
    SecureZeroMemory(buffer, sizeof buffer);
    SetConsoleMode(in, mode);
    SetConsoleCtrlHandler(restoreOnInterrupt, FALSE);
    write(QStringLiteral("\r\n"));
    CloseHandle(in);
    if (out != INVALID_HANDLE_VALUE)
        CloseHandle(out);
    // Ctrl+Z and Enter end a console's input: "\x1a" first on the line.
    if (!line.empty() && line.front() == L'\x1a')
        ended = false;
    *typed = ended ? QString::fromWCharArray(line.data(), qsizetype(line.size())) : QString();
    SecureZeroMemory(line.data(), line.size() * sizeof(wchar_t));
    return ended ? Outcome::Typed : Outcome::Cancelled;
}

#else
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <iterator>

namespace {

// The terminal as it was, for the handlers of the signals that end the program while the line is
// read: they show what is typed again first, as the shell expects to find the terminal.
int terminal = -1;
termios shown{};
constexpr int ending[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction before[std::size(ending)];
struct sigaction stopBefore;

extern "C" void restoreAndEnd(int signal)
{
    ::tcsetattr(terminal, TCSAFLUSH, &shown);
    (void)!::write(terminal, "\n", 1);
    for (size_t i = 0; i < std::size(ending); ++i) {
        if (ending[i] == signal)
            ::sigaction(signal, &before[i], nullptr);
    }
    ::raise(signal); // delivered as before once this handler returns
}

} // namespace

HiddenInput::Outcome HiddenInput::readLine(const QString& prompt, QString* typed)
{
    terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0)
        return Outcome::NoTerminal;
    if (::tcgetattr(terminal, &shown) != 0) {
        ::close(terminal);
        terminal = -1;
        return Outcome::NoTerminal;
    }
    struct sigaction restore {};
    restore.sa_handler = restoreAndEnd;
    ::sigemptyset(&restore.sa_mask);
    for (size_t i = 0; i < std::size(ending); ++i)
        ::sigaction(ending[i], &restore, &before[i]);
    // Stopped with Ctrl+Z, the program would leave the shell a terminal that shows nothing typed.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGTSTP, &ignore, &stopBefore);

    termios hidden = shown;
    hidden.c_lflag &= tcflag_t(~ECHO);
    hidden.c_lflag |= ECHONL | ICANON;
    const QByteArray asked = prompt.toUtf8();
    (void)!::write(terminal, asked.constData(), size_t(asked.size()));
    ::tcsetattr(terminal, TCSAFLUSH, &hidden);
    std::string line;
    char c = 0;
    bool ended = false;
    while (::read(terminal, &c, 1) == 1) {
        if (c == '\n') {
            ended = true;
            break;
        }
        line += c;
    }
    ::tcsetattr(terminal, TCSAFLUSH, &shown);
    if (!ended)
        (void)!::write(terminal, "\n", 1); // Enter, which was not pressed, ended the prompt's line
    ::sigaction(SIGTSTP, &stopBefore, nullptr);
    for (size_t i = 0; i < std::size(ending); ++i)
        ::sigaction(ending[i], &before[i], nullptr);
    ::close(terminal);
    terminal = -1;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // Ctrl+D, or a read that failed, ends the input before Enter: what came so far is no password.
    *typed = ended ? QString::fromUtf8(line.data(), qsizetype(line.size())) : QString();
    std::fill(line.begin(), line.end(), '\0');
    return ended ? Outcome::Typed : Outcome::Cancelled;
}

#endif
