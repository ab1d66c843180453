// The cost of one Add call (a list row and a tree line) through the real
// widgets, with 100, 1,000 and 30,000 nodes already in the history tree.
// Each call is followed by a yield, as in a run, so the views' own relayout
// and repaint count too. The ratio of the largest to the smallest cost
// should stay near 1.
#include "Fakes.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/QtHistoryTree.h"
#include "mainwindow/QtResultList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace ps;

namespace {

constexpr int LinesPerTarget = 9;  // a 9-request ping: a branch of 10 nodes
constexpr int Measured = 300;
constexpr int Rounds = 5;
// A reply as a run adds it: its line counts in the target's totals.
const EchoLine Reply{EchoLine::Status::Ok, 1};

struct Figures {
    double addUs;    // the Add call alone
    double totalUs;  // the Add call and the yield after it
    double firstUs;  // a run's first message on a known target (branch replaced), with its yield
};

void pingRun(MainWindow& w, const QString& host, int lines) {
    w.txtHost->setText(host);
    w.txtIP->setText(QStringLiteral("198.18.0.1"));
    w.resultList()->clearRows();  // each run starts with an empty list
    w.results().beginRun();
    for (int i = 1; i <= lines; ++i)
        fake::addLine(w.results(), w, ResultLine::Kind::Ping,
                      ResultRow{QString::number(i), QStringLiteral("OK"), QStringLiteral("198.18.0.1"), host,
                                QStringLiteral("1")},
                      QStringLiteral("  Reply: Bytes = 32 RTT = 1ms TTL = 64"), Reply);
}

// The row of a reply, made before the Add as the reply's interpretation makes it.
ResultRow replyRow(const QString& host) {
    return ResultRow{QStringLiteral("1"), QStringLiteral("OK"), QStringLiteral("198.18.0.1"), host,
                     QStringLiteral("1")};
}

// The Add: the line made of the row and the boxes' texts, read after the
// reply's yield, into the window's sinks.
void addReply(MainWindow& w, const ResultRow& row) {
    fake::addLine(w.results(), w, ResultLine::Kind::Ping, row, QStringLiteral("  Reply: Bytes = 32 RTT = 1ms TTL = 64"),
                  Reply);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

Figures measure(int nodes) {
    fake::Harness h;
    MainWindow w(h.control);
    w.results().list.SetupListView();
    w.show();
    for (int t = 0; w.historyTree()->count() < nodes; ++t) {
        const int missing = nodes - w.historyTree()->count();
        if (missing >= 2) {
            pingRun(w, QStringLiteral("host%1.lab").arg(t), std::min(LinesPerTarget, missing - 1));
        } else {  // a lone target node
            w.txtHost->setText(QStringLiteral("lone%1.lab").arg(t));
            w.results().beginRun();
            fake::addLine(w.results(), w, ResultLine::Kind::Dns, ResultRow{}, QString());
        }
    }
    QApplication::processEvents();

    std::vector<double> add, total, first;
    for (int round = 0; round < Rounds; ++round) {
        {
            // A new run on a target in the middle of the tree.
            w.txtHost->setText(QStringLiteral("host%1.lab").arg(nodes / 20 + round));
            const ResultRow row = replyRow(QStringLiteral("host%1.lab").arg(nodes / 20 + round));
            w.results().beginRun();
            QElapsedTimer clock;
            clock.start();
            addReply(w, row);
            QApplication::processEvents();
            first.push_back(double(clock.nsecsElapsed()) / 1000.0);
        }
        // A fresh run on one more target: its branch grows by one line per call.
        pingRun(w, QStringLiteral("measured%1.lab").arg(round), 1);
        const ResultRow row = replyRow(QStringLiteral("measured%1.lab").arg(round));
        QApplication::processEvents();
        QElapsedTimer clock;
        qint64 addNs = 0;
        clock.start();
        for (int i = 0; i < Measured; ++i) {
            QElapsedTimer one;
            one.start();
            addReply(w, row);
            addNs += one.nsecsElapsed();
            QApplication::processEvents();
        }
        total.push_back(double(clock.nsecsElapsed()) / Measured / 1000.0);
        add.push_back(double(addNs) / Measured / 1000.0);
        // Leave the tree at its size for the next round.
        w.historyTree()->remove(QStringLiteral("198.18.0.1 measured%1.lab").arg(round));
    }
    return {median(add), median(total), median(first)};
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);

    // One size on the command line measures only that one (for profiling).
    std::vector<int> sizes{100, 1000, 30000};
    if (argc > 1) sizes = {std::max(1, std::atoi(argv[1]))};
    std::vector<Figures> figures;
    std::printf("%10s %16s %22s %28s\n", "nodes", "Add call (us)", "Add call + yield (us)",
                "first message + yield (us)");
    for (int n : sizes) {
        figures.push_back(measure(n));
        std::printf("%10d %16.2f %22.2f %28.2f\n", n, figures.back().addUs, figures.back().totalUs,
                    figures.back().firstUs);
    }
    auto ratio = [&figures](double Figures::*f) {
        double lo = figures.front().*f, hi = lo;
        for (const Figures& x : figures) {
            lo = std::min(lo, x.*f);
            hi = std::max(hi, x.*f);
        }
        return hi / lo;
    };
    std::printf("ratio largest/smallest: Add call %.2f, Add call + yield %.2f, first message %.2f\n",
                ratio(&Figures::addUs), ratio(&Figures::totalUs), ratio(&Figures::firstUs));
    return 0;
}
