#include "platform/HiddenInput.h"

#include <QtGlobal>

#include <algorithm>
#include <string>

#ifdef Q_OS_WIN
#include <windows.h>

bool HiddenInput::readLine(const QString& prompt, QString* typed)
{
    const HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                  nullptr);
    if (in == INVALID_HANDLE_VALUE)
        return false;
    const HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                   nullptr);
    DWORD mode = 0;
    if (!GetConsoleMode(in, &mode)) {
        CloseHandle(in);
        if (out != INVALID_HANDLE_VALUE)
            CloseHandle(out);
        return false;
    }
    const auto write = [out](const QString& text) {
        if (out == INVALID_HANDLE_VALUE)
            return;
        DWORD written = 0;
        WriteConsoleW(out, reinterpret_cast<const wchar_t*>(text.utf16()), DWORD(text.size()),
                      &written, nullptr);
    };
    write(prompt);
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
    write(QStringLiteral("\r\n"));
    CloseHandle(in);
    if (out != INVALID_HANDLE_VALUE)
        CloseHandle(out);
    const bool got = ended || !line.empty();
    *typed = QString::fromWCharArray(line.data(), qsizetype(line.size()));
    SecureZeroMemory(line.data(), line.size() * sizeof(wchar_t));
    return got;
}

#else
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

bool HiddenInput::readLine(const QString& prompt, QString* typed)
{
    const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0)
        return false;
    termios shown{};
    if (::tcgetattr(terminal, &shown) != 0) {
        ::close(terminal);
        return false;
    }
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
    ::close(terminal);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    const bool got = ended || !line.empty();
    *typed = QString::fromUtf8(line.data(), qsizetype(line.size()));
    std::fill(line.begin(), line.end(), '\0');
    return got;
}

#endif
