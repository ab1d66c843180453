// The longest gap of the event loop while a run waits, through the real
// window (offscreen): three silent echo requests, a forward lookup against
// a name server that never answers, and 1,000 loopback pings. Run in the lab:
//
//   bash tests/lab/lab.sh run -- build-test/bench/bench_wait_gaps
//
// (it enters the lab's dead-name-server namespace itself). Goal: at most
// 16 ms for the first two.
#include "BenchProgram.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

struct Program : ps::bench::Program {
    Program() {
        net.serve([this] { return !runs.life().alive(); });
        window.Form_Load();
        window.show();
    }

    // Runs one Execute with a 1 ms timer beating; the longest time between beats in ms.
    double longestGap(int tab, bool nameMode, const QString& target, int packets) {
        control<QTabBar>("TabStrip1")->setCurrentIndex(tab - 1);
        control<QRadioButton>(nameMode ? "Option1(0)" : "Option1(1)")->click();
        control<QLineEdit>(nameMode ? "txtHost" : "txtIP")->setText(target);
        control<QCheckBox>("chkResolveDNS")->setChecked(false);
        control<QLineEdit>("txtPackets")->setText(QString::number(packets));
        QElapsedTimer clock;
        qint64 last = 0, longest = 0;
        QTimer beat;
        beat.setTimerType(Qt::PreciseTimer);
        beat.setInterval(1);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        beat.start();
        clock.start();
        control<QPushButton>("btnExecute")->click();
        longest = std::max(longest, clock.nsecsElapsed() - last);  // up to the run's end
        return double(longest) / 1e6;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const char* silent = std::getenv("LAB_SILENT_ADDR");
    const char* deadNs = std::getenv("LAB_DEAD_DNS_NS");
    const char* missing = std::getenv("LAB_NXDOMAIN_NAME");
    if (!silent || !deadNs || !missing) {
        std::fprintf(stderr, "run in the lab: bash tests/lab/lab.sh run -- %s\n", argv[0]);
        return 1;
    }
    // The dead name server is that of another name for the lab's client network.
    if (!std::getenv("PS_BENCH_DEAD_DNS")) {
        setenv("PS_BENCH_DEAD_DNS", "1", 1);
        std::vector<char*> args{const_cast<char*>("ip"), const_cast<char*>("netns"), const_cast<char*>("exec"),
                                const_cast<char*>(deadNs)};
        for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("ip", args.data());
        std::perror("ip netns exec");
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Packetscopia"));
    Program program;
    program.longestGap(1, false, QStringLiteral("127.0.0.1"), 100);  // warm-up
    std::printf("longest event-loop gap, three silent echo requests:      %8.1f ms\n",
                program.longestGap(1, false, QString::fromLocal8Bit(silent), 3));
    std::printf("longest event-loop gap, lookup against a dead name server: %6.1f ms\n",
                program.longestGap(3, true, QString::fromLocal8Bit(missing), 1));
    std::printf("longest event-loop gap, 1,000 loopback pings:            %8.1f ms\n",
                program.longestGap(1, false, QStringLiteral("127.0.0.1"), 1000));
    return 0;
}
