/*
 * Turns the results of the system's resolver and of its poll call into Lookup and Wait, with one
 * branch for Winsock and one for POSIX. The functions share no state, and both block the calling
 * thread: lookUp() until the resolver returns, waitFor() as long as its timeout lets it.
 */
#include "platform/Sockets.h"

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <poll.h>

#include <cerrno>
#include <cstring>
#endif

namespace Sockets {

Lookup lookUp(const QByteArray& host)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int result = ::getaddrinfo(host.constData(), nullptr, &hints, &found);
    // The addresses themselves are not needed, only the result code, so the list is freed before
    // that code is judged.
    if (found)
        ::freeaddrinfo(found);
    if (result == 0)
        return Lookup::Found;
#ifdef Q_OS_WIN
    if (result == WSANOTINITIALISED || result == WSA_NOT_ENOUGH_MEMORY || result == EAI_MEMORY)
        return Lookup::Unknown;
#else
    if (result == EAI_SYSTEM || result == EAI_MEMORY)
        return Lookup::Unknown;
#endif
    return Lookup::NotFound;
}

Wait waitFor(int socket, bool forReading, int timeoutMs)
{
#ifdef Q_OS_WIN
    WSAPOLLFD polled{SOCKET(socket), short(forReading ? POLLRDNORM : POLLWRNORM), 0};
    const int ready = ::WSAPoll(&polled, 1, timeoutMs);
    if (ready < 0)
        return {false, QStringLiteral("WSAPoll: ошибка %1").arg(::WSAGetLastError())};
    return {ready > 0, QString()};
#else
    pollfd polled{socket, short(forReading ? POLLIN : POLLOUT), 0};
    const int ready = ::poll(&polled, 1, timeoutMs);
    if (ready < 0 && errno != EINTR)
        return {false, QString::fromLocal8Bit(std::strerror(errno))};
    // A timeout (0) and an interrupted wait (-1 with EINTR) both end here as not ready with an
    // empty error. A hang-up or a socket error counts as ready, since poll reports those unasked.
    return {ready > 0, QString()};
#endif
}

} // namespace Sockets
