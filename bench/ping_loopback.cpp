// A ping run through the real window (offscreen) to 127.0.0.1, against a bare
// loop that sends the same requests one by one on the same kind of socket;
// then the same run through the ICMP helper against the datagram socket.
// Prints per-request costs and their ratios, by the wall clock and by this
// thread's processor time. Loopback only.
#include "BenchProgram.h"
#include "WindowWatch.h"
#include "mainwindow/RoundTripPlot.h"
#include "mainwindow/RoundTripSeries.h"
#include "mainwindow/RoundTripWindow.h"
#include "mainwindow/RoundTripWindows.h"
#include "platform/qt/FrameClock.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ctime>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The processor time of this thread: on a shared machine it leaves out the
// time other processes held the processor, which the wall clock counts.
double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The processor time of the last bare loop or program run.
double lastCpuSeconds = 0;

// The processor time of the children that ended and were reaped: the
// helpers, each ended and reaped when its run closes its handle.
double childrenCpuSeconds() {
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(r.ru_utime) + seconds(r.ru_stime);
}
double lastChildrenCpuSeconds = 0;

// As root, run in a network namespace of our own: a private loopback, and a
// ping_group_range that lets datagram ICMP sockets open without touching
// the machine's settings.
void privateLoopback() {
    if (::geteuid() != 0) return;
    if (::unshare(CLONE_NEWNET) != 0) {
        std::perror("unshare(CLONE_NEWNET)");
        return;
    }
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    if (::ioctl(s, SIOCGIFFLAGS, &ifr) == 0) {
        ifr.ifr_flags |= IFF_UP;
        ::ioctl(s, SIOCSIFFLAGS, &ifr);
    }
    ::close(s);
    const int f = ::open("/proc/sys/net/ipv4/ping_group_range", O_WRONLY);
    if (f >= 0) {
        const char range[] = "0 2147483647";
        if (::write(f, range, sizeof range - 1) < 0) std::perror("ping_group_range");
        ::close(f);
    }
}

// The bare loop: one datagram ICMP socket, each request sent and its reply
// awaited before the next, with the program's payload and timeout.
double bareLoop(int requests, const QByteArray& payload) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
        std::perror("datagram ICMP socket");
        std::exit(1);
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<unsigned char> packet(sizeof(icmphdr) + size_t(payload.size()));
    std::memcpy(packet.data() + sizeof(icmphdr), payload.constData(), size_t(payload.size()));
    unsigned char reply[2048];
    int answered = 0;
    const auto t0 = Clock::now();
    const double c0 = cpuSeconds();
    for (int i = 0; i < requests; ++i) {
        auto* h = reinterpret_cast<icmphdr*>(packet.data());
        h->type = ICMP_ECHO;
        h->code = 0;
        h->un.echo.sequence = htons(std::uint16_t(i));
        ::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, 2700) == 1) {
            const ssize_t n = ::recv(fd, reply, sizeof reply, 0);
            if (n >= ssize_t(sizeof(icmphdr)) &&
                reinterpret_cast<icmphdr*>(reply)->un.echo.sequence == h->un.echo.sequence) {
                ++answered;
                break;
            }
        }
    }
    const double s = secondsSince(t0);
    lastCpuSeconds = cpuSeconds() - c0;
    ::close(fd);
    if (answered != requests) std::fprintf(stderr, "bare loop: %d of %d answered\n", answered, requests);
    return s;
}

struct Program : ps::bench::Program {
    // The helper's case: the platform class pinned to its last choice.
    ps::LinuxIcmpEcho helperIcmp{ps::LinuxIcmpEcho::Allowed::HelperOnly, PS_HELPER_PATH};

    Program() {
        helperIcmp.setWaits(&net.waits);
        window.Form_Load();
        window.show();
        control<QRadioButton>("Option1(1)")->click();
        control<QLineEdit>("txtIP")->setText(QStringLiteral("127.0.0.1"));
        control<QCheckBox>("chkResolveDNS")->setChecked(false);
        control<QLineEdit>("txtHost")->setText(QStringLiteral("loopback"));
    }

    void throughHelper(bool on) { icmp.to = on ? &helperIcmp : static_cast<ps::IcmpEcho*>(&net.icmp); }

    double ping(int requests) {
        control<QLineEdit>("txtPackets")->setText(QString::number(requests));
        const auto t0 = Clock::now();
        const double c0 = cpuSeconds();
        const double children0 = childrenCpuSeconds();
        control<QPushButton>("btnExecute")->click();
        const double s = secondsSince(t0);
        lastCpuSeconds = cpuSeconds() - c0;
        lastChildrenCpuSeconds = childrenCpuSeconds() - children0;
        // The rows of the last frame come at the frame.
        const QAbstractItemModel* list = control<QTreeView>("ListView1")->model();
        QElapsedTimer shown;
        shown.start();
        while (list->rowCount() < requests && shown.elapsed() < 1000) QCoreApplication::processEvents();
        int ok = 0;
        for (int i = 0; i < list->rowCount(); ++i) ok += list->index(i, 1).data().toString() == "OK";
        if (ok != requests) std::fprintf(stderr, "program: %d of %d rows OK\n", ok, requests);
        return s;
    }
};

}  // namespace

// A run of `requests` watched from outside: the list's paints of its newest
// row (over its first and last 1,000 rows) and the delays of keys and popups.
void windowFigures(Program& program, int requests) {
    ps::bench::NewestRowPaints paints(program.window);
    std::vector<double> keys, popups;
    {
        ps::bench::InputDelays input(program.window);
        program.ping(requests);
        keys = input.keys;
        popups = input.popups;
    }
    using ps::bench::printSpread;
    printSpread("newest-row paint interval, first 1000 rows", paints.intervals(0, 1000));
    printSpread("newest-row paint interval, last 1000 rows", paints.intervals(requests - 1000, requests));
    // A loopback request takes microseconds: 1,000 rows can lie within one frame.
    printSpread("newest-row paint interval, first 5000 rows", paints.intervals(0, 5000));
    printSpread("newest-row paint interval, last 5000 rows", paints.intervals(requests - 5000, requests));
    std::printf("%zu paints of the newest row in %d requests\n", paints.paints.size(), requests);
    printSpread("key press to paint", ps::bench::spread(keys));
    printSpread("context menu to paint", ps::bench::spread(popups));
}

// The run's cost with its branch's round-trip window open against without,
// in turns; the window opens at the run's first frame, when the branch is
// there, as a user's Show Round Trips would find it.
void roundTripWindowCost(Program& program, int requests) {
    std::vector<double> closed, open, closedCpu, openCpu;
    int paints = 0, frames = 0, points = 0;
    double opening = 0;
    for (int round = 0; round < 3; ++round) {
        closed.push_back(program.ping(requests) / requests);
        closedCpu.push_back(lastCpuSeconds / requests);
        QPointer<ps::RoundTripWindow> window;
        QObject watch;
        ps::FrameClock::instance().subscribe(&watch, [&] {
            if (window) return;
            const auto t0 = Clock::now();
            window = program.window.roundTrips().show(QStringLiteral("127.0.0.1 loopback"),
                                                      QStringLiteral("loopback (127.0.0.1)"));
            opening = secondsSince(t0);
        });
        open.push_back(program.ping(requests) / requests);
        openCpu.push_back(lastCpuSeconds / requests);
        if (!window) {
            std::fprintf(stderr, "round trips: no window opened during the run\n");
            return;
        }
        paints = window->plot()->paints();
        frames = window->framesWithNewPoints();
        points = int(window->series().points().size());
        window->close();
    }
    std::printf("%6d requests, median of 3: window closed %8.2f us/request, round-trip window open %8.2f "
                "us/request, open/closed %5.3f\n",
                requests, median(closed) * 1e6, median(open) * 1e6, median(open) / median(closed));
    std::printf("%6d requests, median of 3, processor time: window closed %8.2f us/request, open %8.2f us/request, "
                "open/closed %5.3f\n",
                requests, median(closedCpu) * 1e6, median(openCpu) * 1e6, median(openCpu) / median(closedCpu));
    std::printf("round-trip window, last run: %d paints of the picture, %d frames with new points, %d points; "
                "its opening took %.2f ms\n",
                paints, frames, points, opening * 1e3);
}

// What one pass of the event loop costs a run's yield when nothing is
// pending, against a bare pass of the event loop.
void yieldCost(Program& program) {
    constexpr int passes = 100000;
    const auto time = [](const std::function<void()>& pass) {
        const auto t0 = Clock::now();
        for (int i = 0; i < passes; ++i) pass();
        return secondsSince(t0) / passes * 1e6;
    };
    const double bare = time([] { QCoreApplication::processEvents(); });
    const double paced = time([&] { program.yield.processEvents(); });
    std::printf("idle yield: %.2f us per pass, bare event-loop pass %.2f us\n", paced, bare);
}

// Only a run of `requests`, then the process's peak resident memory.
int memoryRun(int requests) {
    Program program;
    program.ping(requests);
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) std::printf("%d requests, %s\n", requests, line.simplified().constData());
    return 0;
}

int main(int argc, char** argv) {
    privateLoopback();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Packetscopia"));

    if (argc == 3 && std::strcmp(argv[1], "--memory") == 0) return memoryRun(std::atoi(argv[2]));
    Program program;
    {
        // The program must get the same kind of socket as the bare loop, and
        // a failed open would stop the run at a message box.
        ps::LinuxIcmpEcho& icmp = program.net.icmp;
        const ps::IcmpHandle h = icmp.create();
        const bool datagram = icmp.kindOf(h) == ps::LinuxIcmpEcho::SocketKind::Datagram;
        if (h != 0) icmp.close(h);
        if (!datagram) {
            std::fprintf(stderr, "no datagram ICMP socket: run as root, or allow this group in "
                                 "net.ipv4.ping_group_range\n");
            return 1;
        }
    }
    const QByteArray payload = ps::EchoEngine::Pattern().left(32).toLatin1();
    // One warm-up run each, so that first-use costs do not count.
    bareLoop(100, payload);
    program.ping(100);

    // Other counts may be given for profiling; the figures need 1000 and 30000.
    // --no-helper leaves out the helper's rounds, for a profile of the rest.
    std::vector<int> counts;
    bool withHelper = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-helper") == 0) withHelper = false;
        else counts.push_back(std::atoi(argv[i]));
    }
    if (counts.size() < 2) counts = {1000, 30000};
    double perRequest[2] = {};
    int index = 0;
    for (int n : counts) {
        const double bare = bareLoop(n, payload) / n;
        const double bareCpu = lastCpuSeconds / n;
        const double prog = program.ping(n) / n;
        const double progCpu = lastCpuSeconds / n;
        if (index < 2) perRequest[index++] = prog;
        std::printf("%6d requests: program %8.2f us/request, bare loop %6.2f us/request, program/bare %6.2f\n", n,
                    prog * 1e6, bare * 1e6, prog / bare);
        std::printf("%6d requests, processor time: program %8.2f us/request, bare loop %6.2f us/request, "
                    "program/bare %6.2f\n",
                    n, progCpu * 1e6, bareCpu * 1e6, progCpu / bareCpu);
    }
    std::printf("per-request cost of the program, %d vs %d requests: %.2f\n", counts[1], counts[0],
                perRequest[1] / perRequest[0]);
    windowFigures(program, counts[1]);
    roundTripWindowCost(program, counts[1]);
    yieldCost(program);

    if (!withHelper) return 0;
    // The helper against the datagram socket, taken in turns; medians of 5.
    const int n = counts[0];
    program.throughHelper(true);
    program.ping(100);
    std::vector<double> helper, datagram, helperCpu, helperSideCpu, datagramCpu;
    for (int round = 0; round < 5; ++round) {
        program.throughHelper(false);
        datagram.push_back(program.ping(n) / n);
        datagramCpu.push_back(lastCpuSeconds / n);
        program.throughHelper(true);
        helper.push_back(program.ping(n) / n);
        helperCpu.push_back(lastCpuSeconds / n);
        helperSideCpu.push_back(lastChildrenCpuSeconds / n);
    }
    program.throughHelper(false);
    std::printf("%6d requests, median of 5: helper %8.2f us/request, datagram %8.2f us/request, "
                "helper/datagram %5.2f\n",
                n, median(helper) * 1e6, median(datagram) * 1e6, median(helper) / median(datagram));
    std::printf("%6d requests, median of 5, processor time: helper case %8.2f us/request (program %.2f + helper "
                "%.2f), datagram %8.2f us/request\n",
                n, (median(helperCpu) + median(helperSideCpu)) * 1e6, median(helperCpu) * 1e6,
                median(helperSideCpu) * 1e6, median(datagramCpu) * 1e6);

    // Every run opens a handle, which starts a helper, and ends it at its close.
    std::vector<double> starts;
    for (int i = 0; i < 50; ++i) {
        const auto t0 = Clock::now();
        const ps::IcmpHandle h = program.helperIcmp.create();
        if (h == 0 || program.helperIcmp.close(h) == 0) {
            std::fprintf(stderr, "helper: no handle, or a failed close\n");
            return 1;
        }
        starts.push_back(secondsSince(t0));
    }
    std::printf("helper start and end, median of 50: %.2f ms per handle\n", median(starts) * 1e3);
    return 0;
}
