/*
 * Finds the width of an X11 window's title bar and borders by reading the _NET_FRAME_EXTENTS
 * property from it. extents reads it once; askBeforeShowing first sends the window manager a
 * request, then polls the same property until it appears or the wait runs out. Both pass the raw
 * pixels of readExtents through inWindowPixels, and both give no answer for a window whose
 * platform window is not created yet.
 */
#include "platform/WindowFrame.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWindow>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#endif

#if QT_CONFIG(xcb)
namespace {

// The window manager answers within a round trip or two; this only bounds a slow or silent one.
constexpr int answerWaitMs = 200;
constexpr int pollIntervalMs = 2;

// xcb replies are allocated with malloc and belong to the caller, so free has to release them, not
// delete.
template <typename Reply> using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

// Null when the program runs on another platform plugin, such as Wayland, or has no
// QGuiApplication yet.
xcb_connection_t* x11Connection()
{
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    // The 0 lets the X server create a name it does not know yet, so XCB_ATOM_NONE here means that
    // the reply failed. Each call waits for a round trip.
    const XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t rootOf(xcb_connection_t* connection)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    return screen ? screen->root : xcb_window_t(XCB_WINDOW_NONE);
}

std::optional<QMargins> readExtents(xcb_connection_t* connection, xcb_window_t window)
{
    const xcb_atom_t extents = atom(connection, "_NET_FRAME_EXTENTS");
    const XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4),
            nullptr),
        &std::free);
    // A property that is not set comes back with format 0, which is how the polling in
    // askBeforeShowing sees that there is no answer yet. Four 32-bit values make the 16 bytes.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return std::nullopt;
    // left, right, top, bottom
    const auto* sides = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // QMargins takes left, top, right, bottom, so the middle two change places: 4, 4, 25, 5
    // becomes left 4, top 25, right 4, bottom 5.
    return QMargins(int(sides[0]), int(sides[2]), int(sides[1]), int(sides[3]));
}

// The window system's pixels in the window's own, which Qt's geometry is in: at 125 % a frame of
// 25 pixels takes 20 of the window's.
std::optional<QMargins> inWindowPixels(std::optional<QMargins> frame, const QWindow* window)
{
    const qreal scale = window->devicePixelRatio();
    if (!frame || scale == 1.0)
        return frame;
    const auto scaled = [scale](int side) { return qRound(side / scale); };
    return QMargins(scaled(frame->left()), scaled(frame->top()), scaled(frame->right()),
                    scaled(frame->bottom()));
}

// Whether the window manager says it answers _NET_REQUEST_FRAME_EXTENTS; asked once.
bool answersRequests(xcb_connection_t* connection)
{
    // The static initialiser runs once even if threads meet here, and its result, a failed reply's
    // false included, holds until the program ends.
    static const bool answers = [connection] {
        const xcb_atom_t request = atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
        const xcb_atom_t supported = atom(connection, "_NET_SUPPORTED");
        const XcbReply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(connection,
                                   xcb_get_property(connection, 0, rootOf(connection), supported,
                                                    XCB_ATOM_ATOM, 0, 4096),
                                   nullptr),
            &std::free);
        if (!reply || reply->format != 32 || request == XCB_ATOM_NONE)
            return false;
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        const int count = xcb_get_property_value_length(reply.get()) / 4;
        return std::find(atoms, atoms + count, request) != atoms + count;
    }();
    return answers;
}

} // namespace
#endif

std::optional<QMargins> WindowFrame::extents(const QWindow* window)
{
#if QT_CONFIG(xcb)
    // handle() is tested before winId() is called, because winId() would create the platform
    // window if there were none.
    if (xcb_connection_t* connection = x11Connection(); connection && window->handle())
        return inWindowPixels(readExtents(connection, xcb_window_t(window->winId())), window);
#else
    Q_UNUSED(window);
#endif
    return std::nullopt;
}

std::optional<QMargins> WindowFrame::askBeforeShowing(const QWindow* window)
{
#if QT_CONFIG(xcb)
    xcb_connection_t* connection = x11Connection();
    if (!connection || !window->handle() || !answersRequests(connection))
        return std::nullopt;
    const auto id = xcb_window_t(window->winId());
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = id;
    request.type = atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    // The event goes to the root window, where the window manager listens under these two masks;
    // the window it is about is named inside the event.
    xcb_send_event(connection, 0, rootOf(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(connection);
    // The answer is a property on the window; reading it leaves the program's events alone.
    const QDeadlineTimer deadline(answerWaitMs);
    do {
        if (auto frame = readExtents(connection, id))
            return inWindowPixels(frame, window);
        QThread::msleep(pollIntervalMs);
    } while (!deadline.hasExpired());
#else
    Q_UNUSED(window);
#endif
    return std::nullopt;
}
