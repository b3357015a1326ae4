// Kills a program with SIGKILL the moment the X server maps its window of a given title: the
// harshest end a program can meet once that window is on screen.
//
// Usage: e2e_kill_on_map PID TITLE [TIMEOUT_S]
// Prints "watching" once it listens, so that the caller can go on; exits 0 once it has killed,
// 1 when the window did not map in time, 2 on a usage or X error.
//
// A polling loop would let the program run on for up to its interval; here the server tells us:
// we follow every top-level window from its creation and act on its MapNotify.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/types.h>

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "e2e_kill_on_map: %s\n", what);
    std::exit(2);
}

xcb_atom_t atom(xcb_connection_t* x, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, std::strlen(name), name), nullptr);
    if (!reply)
        fail("cannot intern an atom");
    const xcb_atom_t result = reply->atom;
    std::free(reply);
    return result;
}

std::string windowTitle(xcb_connection_t* x, xcb_window_t window, xcb_atom_t netWmName,
                        xcb_atom_t utf8)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        x, xcb_get_property(x, 0, window, netWmName, utf8, 0, 1024), nullptr);
    if (!reply)
        return {};
    std::string title(static_cast<const char*>(xcb_get_property_value(reply)),
                      std::size_t(xcb_get_property_value_length(reply)));
    std::free(reply);
    return title;
}

// Follows the window's own map and property changes; true when it is mapped already, which
// happens when the window manager was quicker than we were.
bool follow(xcb_connection_t* x, xcb_window_t window)
{
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(x, window, XCB_CW_EVENT_MASK, &mask);
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, window), nullptr);
    const bool mapped = attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
    std::free(attributes);
    return mapped;
}

double nowS()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3)
        fail("usage: e2e_kill_on_map PID TITLE [TIMEOUT_S]");
    const pid_t pid = pid_t(std::atol(argv[1]));
    const std::string wanted = argv[2];
    const double deadline = nowS() + (argc > 3 ? std::atof(argv[3]) : 60.0);

    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x))
        fail("cannot connect to the X server");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const xcb_atom_t netWmName = atom(x, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(x, "UTF8_STRING");

    const uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &rootMask);
    // Windows made before we listened are followed too.
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x, xcb_query_tree(x, root), nullptr);
    if (!tree)
        fail("cannot list the top-level windows");
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
        follow(x, children[i]);
    std::free(tree);
    xcb_flush(x);
    std::printf("watching\n");
    std::fflush(stdout);

    const auto killIfWanted = [&](xcb_window_t window) {
        if (windowTitle(x, window, netWmName, utf8) != wanted)
            return false;
        kill(pid, SIGKILL);
        return true;
    };

    pollfd fd{xcb_get_file_descriptor(x), POLLIN, 0};
    while (nowS() < deadline) {
        xcb_generic_event_t* event = xcb_poll_for_event(x);
        if (!event) {
            if (xcb_connection_has_error(x))
                fail("lost the X server");
            poll(&fd, 1, 100);
            continue;
        }
        bool killed = false;
        switch (event->response_type & 0x7f) {
        case XCB_CREATE_NOTIFY: {
            const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
            if (created->parent == root && follow(x, created->window))
                killed = killIfWanted(created->window);
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto* mapped = reinterpret_cast<xcb_map_notify_event_t*>(event);
            killed = killIfWanted(mapped->window);
            break;
        }
        default:
            break;
        }
        std::free(event);
        if (killed) {
            std::printf("killed %ld\n", long(pid));
            // Let go of the server too: a sanitizer build would take the connection for a leak
            // and change the exit code.
            xcb_disconnect(x);
            return 0;
        }
    }
    std::fprintf(stderr, "e2e_kill_on_map: no window \"%s\" mapped in time\n", wanted.c_str());
    xcb_disconnect(x);
    return 1;
}
