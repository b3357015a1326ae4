// Starts a program and reports, on one line:
//   map_ms     from just before the fork to the X server mapping the program's first window
//              (the window manager's frame around it, or the window itself without one);
//   paint_ms   when built with the DAMAGE extension: to the first drawing into that window,
//              that is, to the program's first frame on screen;
//   hwm_kb     the program's peak resident memory (VmHWM) once the window has settled;
//   second_ms  with --second: how long a second copy of the same command takes to exit
//              while the first one runs, and second_rc its exit code.
// Then it ends the program and waits for it.
//
// The X server tells us the moment itself: we listen to the root window's children being
// created, reparented, mapped and drawn into, so no polling interval blurs the figure.
//
// Usage: bench_startup_probe [--settle MS] [--timeout MS] [--second] -- PROGRAM [ARGS...]
#include <xcb/xcb.h>
#ifdef VELMORA_BENCH_DAMAGE
#include <xcb/damage.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

double nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "bench_startup_probe: %s\n", what.c_str());
    std::exit(2);
}

struct Options {
    int settleMs = 1000;
    int timeoutMs = 20000;
    bool second = false;
    std::vector<char*> command;
};

Options parse(int argc, char* argv[])
{
    Options options;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg == "--second")
            options.second = true;
        else if (arg == "--settle" && i + 1 < argc)
            options.settleMs = std::atoi(argv[++i]);
        else if (arg == "--timeout" && i + 1 < argc)
            options.timeoutMs = std::atoi(argv[++i]);
        else
            fail("unknown option " + arg);
    }
    for (; i < argc; ++i)
        options.command.push_back(argv[i]);
    if (options.command.empty())
        fail("usage: bench_startup_probe [--settle MS] [--timeout MS] [--second] -- PROGRAM [ARGS...]");
    options.command.push_back(nullptr);
    return options;
}

pid_t launch(const std::vector<char*>& command)
{
    const pid_t pid = fork();
    if (pid < 0)
        fail(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        execvp(command[0], command.data());
        std::fprintf(stderr, "bench_startup_probe: cannot run %s: %s\n", command[0],
                     std::strerror(errno));
        _exit(127);
    }
    return pid;
}

class XWatch {
public:
    XWatch()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            fail("cannot connect to the X display");
        // The program we start must not inherit our connection.
        fcntl(xcb_get_file_descriptor(m_connection), F_SETFD, FD_CLOEXEC);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;

        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        m_pidAtom = internAtom("_NET_WM_PID");
#ifdef VELMORA_BENCH_DAMAGE
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(m_connection, &xcb_damage_id);
        if (damage && damage->present) {
            free(xcb_damage_query_version_reply(
                m_connection, xcb_damage_query_version(m_connection, 1, 1), nullptr));
            m_damageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
        }
#endif
        // A round trip: from here on the server reports every map on the root window.
        free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    ~XWatch() { xcb_disconnect(m_connection); }
    XWatch(const XWatch&) = delete;
    XWatch& operator=(const XWatch&) = delete;

    bool canSeePaint() const { return m_damageEvent >= 0; }

    // The time at which a window of `pid` was first mapped, or nothing when the program ended
    // or the deadline passed first.
    std::optional<double> waitForMap(pid_t pid, double deadlineMs)
    {
        return waitFor(pid, deadlineMs, [this, pid](const xcb_generic_event_t* event) {
            return mapped(event, pid);
        });
    }

    // The time of the first drawing into the window found by waitForMap().
    std::optional<double> waitForPaint(pid_t pid, double deadlineMs)
    {
        const auto painted = [this] {
            const auto found = m_firstDamage.find(m_client);
            return found == m_firstDamage.end() ? std::optional<double>() : found->second;
        };
        if (painted())
            return painted();
        if (!waitFor(pid, deadlineMs, [this](const xcb_generic_event_t*) {
                return m_firstDamage.count(m_client) > 0;
            }))
            return std::nullopt;
        return painted();
    }

private:
    template <typename Done>
    std::optional<double> waitFor(pid_t pid, double deadlineMs, Done done)
    {
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const double at = nowMs();
                std::unique_ptr<xcb_generic_event_t, decltype(&free)> owner(event, &free);
                noteDamage(event, at);
                if (done(event))
                    return at;
            }
            if (xcb_connection_has_error(m_connection))
                fail("lost the X display");
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
                fail("the program ended before showing a window");
            const double left = deadlineMs - nowMs();
            if (left <= 0)
                return std::nullopt;
            pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            poll(&fd, 1, left < 50 ? int(left) + 1 : 50);
        }
    }

    void noteDamage([[maybe_unused]] const xcb_generic_event_t* event, [[maybe_unused]] double at)
    {
#ifdef VELMORA_BENCH_DAMAGE
        const int type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY && m_damageEvent >= 0) {
            // Watched from its birth, so that no drawing into it can come before we look.
            const auto* create = reinterpret_cast<const xcb_create_notify_event_t*>(event);
            xcb_damage_create(m_connection, xcb_generate_id(m_connection), create->window,
                              XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
            xcb_flush(m_connection);
        } else if (type == m_damageEvent) {
            const auto* damage = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
            m_firstDamage.emplace(damage->drawable, at);
        }
#endif
    }

    bool mapped(const xcb_generic_event_t* event, pid_t pid)
    {
        switch (event->response_type & 0x7f) {
        case XCB_REPARENT_NOTIFY: {
            const auto* reparent = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
            if (reparent->parent != m_root)
                m_clientOfFrame[reparent->parent] = reparent->window;
            return false;
        }
        case XCB_MAP_NOTIFY: {
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            // The time is taken already; asking whose window it is costs nothing measured.
            if (windowPid(map->window) == pid) {
                m_client = map->window;
                return true;
            }
            const auto client = m_clientOfFrame.find(map->window);
            if (client == m_clientOfFrame.end() || windowPid(client->second) != pid)
                return false;
            m_client = client->second;
            return true;
        }
        default:
            return false;
        }
    }

    xcb_atom_t internAtom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name),
            nullptr);
        if (!reply)
            fail(std::string("cannot intern ") + name);
        const xcb_atom_t atom = reply->atom;
        free(reply);
        return atom;
    }

    pid_t windowPid(xcb_window_t window)
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1),
            nullptr);
        pid_t pid = -1;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
            pid = pid_t(*static_cast<const uint32_t*>(xcb_get_property_value(reply)));
        free(reply);
        return pid;
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_pidAtom = 0;
    std::map<xcb_window_t, xcb_window_t> m_clientOfFrame;
    xcb_window_t m_client = 0;
    int m_damageEvent = -1;
    std::map<xcb_window_t, double> m_firstDamage;
};

long peakResidentKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

void end(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(10'000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

} // namespace

int main(int argc, char* argv[])
{
    const Options options = parse(argc, argv);
    XWatch watch;

    const double start = nowMs();
    const pid_t pid = launch(options.command);
    const std::optional<double> mappedAt = watch.waitForMap(pid, start + options.timeoutMs);
    if (!mappedAt) {
        end(pid);
        fail("no window within the time allowed");
    }

    std::optional<double> paintedAt;
    if (watch.canSeePaint()) {
        paintedAt = watch.waitForPaint(pid, start + options.timeoutMs);
        if (!paintedAt) {
            end(pid);
            fail("the window was never drawn within the time allowed");
        }
    }

    usleep(useconds_t(options.settleMs) * 1000);
    const long hwm = peakResidentKb(pid);

    double secondMs = -1;
    int secondRc = -1;
    if (options.second) {
        const double secondStart = nowMs();
        const pid_t second = launch(options.command);
        int status = 0;
        waitpid(second, &status, 0);
        secondMs = nowMs() - secondStart;
        secondRc = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    end(pid);

    std::printf("map_ms=%.3f", *mappedAt - start);
    if (paintedAt)
        std::printf(" paint_ms=%.3f", *paintedAt - start);
    std::printf(" hwm_kb=%ld", hwm);
    if (options.second)
        std::printf(" second_ms=%.3f second_rc=%d", secondMs, secondRc);
    std::printf("\n");
    return 0;
}
