// The time from exec to the main window's first map on an X server, and the
// peak resident memory one second later, beside a bare Qt Widgets window of
// the same size from this same program (so the same Qt), taken in turns.
// Run under an X server of its own: xvfb-run -a build-rel/bench/bench_first_paint
#include <QApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A negative ms is the mark for "no window mapped in time"; the size then stays 0 x 0 and no
// memory figure is taken.
struct Start {
    double ms = -1;     // exec to the first map of a window of at least 100 x 100
    long hwmKb = -1;    // VmHWM one second after the map
    int width = 0, height = 0;
};

// Works only while the process still exists, so run() calls it before the kill. For a line such as
// "VmHWM:   51200 kB", atol starts after the six-character label, skips the blanks and stops at
// the unit, giving 51200.
long peakKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// Takes the first large enough map under the root as the child's, whichever client made it, so
// nothing else may open windows on this server meanwhile. The child is killed and reaped before
// the return, so runs never overlap.
Start run(xcb_connection_t* c, const std::vector<std::string>& argv) {
    Start s;
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only when execv fails. _exit leaves out the exit handlers and stdio buffers
        // copied from the parent, which then waits out its 20 seconds without a map.
        _exit(127);
    }
    const auto deadline = t0 + std::chrono::seconds(20);
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (s.ms < 0 && Clock::now() < deadline) {
        // Empties xcb's own queue before poll() sleeps: events already read from the socket would
        // not wake it.
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            // The mask drops the top bit, which marks events sent by another client.
            if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY && s.ms < 0) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(e);
                // Read before the geometry request, whose round trip would otherwise count in the
                // figure.
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, map->window), nullptr);
                if (g && g->width >= 100 && g->height >= 100) {
                    s.ms = ms;
                    s.width = g->width;
                    s.height = g->height;
                }
                std::free(g);
            }
            std::free(e);
        }
        if (s.ms < 0) poll(&fd, 1, 100);
    }
    if (s.ms >= 0) {
        std::this_thread::sleep_for(std::chrono::seconds(1));  // the figure is defined one second after
        s.hwmKb = peakKb(pid);
    }
    // After the reaping, events still queued are discarded, so that a late map from this run is
    // not taken for the next one's.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) std::free(e);
    return s;
}

// Sorts its own copy and needs at least one value. With 10 values the median shown is v[5], the
// sixth smallest.
void print(const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::printf("%-28s min %8.2f  median %8.2f  max %8.2f\n", what, v.front(), v[v.size() / 2], v.back());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--bare") == 0) {
        QApplication app(argc, argv);
        QWidget w;
        w.setFixedSize(std::atoi(argv[2]), std::atoi(argv[3]));
        w.show();
        return QApplication::exec();
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X server: run under xvfb-run -a\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // On the root this reports maps of its direct children, the top-level windows. The flush sends
    // the buffered request before any child starts.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    const std::vector<std::string> program{PS_PROGRAM_PATH};
    const Start first = run(c, program);  // warm-up, and the window's size
    if (first.ms < 0) {
        std::fprintf(stderr, "the program mapped no window\n");
        return 1;
    }
    const std::vector<std::string> bare{argv[0], "--bare", std::to_string(first.width), std::to_string(first.height)};
    run(c, bare);
    std::vector<double> progMs, bareMs, progMb, bareMb, timeRatio, memRatio;
    for (int round = 0; round < 10; ++round) {
        // The initialisers run in order: the program finishes before the bare window starts.
        const Start p = run(c, program), b = run(c, bare);
        if (p.ms < 0 || b.ms < 0) {
            std::fprintf(stderr, "round %d: no map\n", round);
            return 1;
        }
        progMs.push_back(p.ms);
        bareMs.push_back(b.ms);
        progMb.push_back(p.hwmKb / 1024.0);
        bareMb.push_back(b.hwmKb / 1024.0);
        // Ratios are formed within a round, so the printed median is that of paired ratios, not
        // the ratio of the two medians.
        timeRatio.push_back(p.ms / b.ms);
        memRatio.push_back(double(p.hwmKb) / double(b.hwmKb));
    }
    std::printf("window %dx%d, 10 rounds\n", first.width, first.height);
    print("program: exec to map (ms)", progMs);
    print("bare: exec to map (ms)", bareMs);
    print("program/bare time", timeRatio);
    print("program: VmHWM at 1 s (MB)", progMb);
    print("bare: VmHWM at 1 s (MB)", bareMb);
    print("program/bare memory", memRatio);
    xcb_disconnect(c);
    return 0;
}
