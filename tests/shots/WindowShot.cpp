// Draws the main window after a ping run over the fake network into a PNG,
// offscreen, optionally under a dark palette, or the run's round-trip window
// after a ping of 200. scripts/theme-screenshots.sh runs it at scale 2 and in
// the dark palette for the README.
// usage: window_shot [--dark] [--round-trips] OUTPUT.png
#include "Fakes.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/RoundTripWindow.h"
#include "mainwindow/RoundTripWindows.h"

#include <QApplication>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QStyleFactory>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    bool dark = false, roundTrips = false, bad = argc < 2;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--dark") == 0) dark = true;
        else if (std::strcmp(argv[i], "--round-trips") == 0) roundTrips = true;
        else bad = true;
    }
    const char* out = argv[argc - 1];
    if (bad) {
        std::fprintf(stderr, "usage: window_shot [--dark] [--round-trips] OUTPUT.png\n");
        return 2;
    }
    if (dark) {
        // What a dark desktop theme gives a Qt program: Fusion and a dark palette.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QPalette p(QColor(0x35, 0x35, 0x35), QColor(0x2d, 0x2d, 0x2d));
        p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
        p.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
        QApplication::setPalette(p);
    }
    ps::fake::Harness h;
    ps::MainWindow w(h.control);
    w.Form_Load();
    w.show();
    // A ping run of the lab's target, answered by the fake network.
    w.txtHost->setText(QStringLiteral("target.lab"));
    h.sockets.hosts["target.lab"] = {ps::fake::address(198, 18, 3, 2)};
    h.reverse.names["198.18.3.2"] = "target.lab";
    if (!roundTrips) {
        for (int i = 0; i < 5; ++i)
            h.icmp.outcomes.push_back(ps::fake::EchoOutcome::reply(198, 18, 3, 2, 0, 1 + i % 3, 32, 61));
    } else {
        // 200 requests over a link of some 20 ms that drifts, with bursts of
        // loss and a few unreachable answers.
        w.txtPackets->setText(QStringLiteral("200"));
        unsigned seed = 28;
        for (int i = 0; i < 200; ++i) {
            seed = seed * 1103515245u + 12345u;
            const int noise = int((seed >> 16) % 4000);
            if ((i >= 60 && i < 66) || (seed >> 8) % 40 == 0) {
                h.icmp.outcomes.push_back(ps::fake::EchoOutcome::none());
                continue;
            }
            if (i == 120 || i == 121) {
                h.icmp.outcomes.push_back(ps::fake::EchoOutcome::reply(198, 18, 3, 2, 11003, 0, 0, 61));
                continue;
            }
            const int us = 20000 + 30 * i + noise + ((seed >> 4) % 25 == 0 ? 15000 : 0);
            auto o = ps::fake::EchoOutcome::reply(198, 18, 3, 2, 0, us / 1000, 32, 61);
            o.answer->roundTripUs = std::uint32_t(us);
            h.icmp.outcomes.push_back(o);
        }
    }
    w.btnExecute->click();
    QApplication::processEvents();
    QWidget* shown = &w;
    if (roundTrips) {
        shown = w.roundTrips().show(QStringLiteral("198.18.3.2 target.lab"), QStringLiteral("target.lab (198.18.3.2)"));
        if (!shown) {
            std::fprintf(stderr, "window_shot: no round trips\n");
            return 1;
        }
        shown->resize(720, 420);
        for (int i = 0; i < 10; ++i) QApplication::processEvents();
    }
    if (!shown->grab().save(QString::fromLocal8Bit(out))) {
        std::fprintf(stderr, "window_shot: cannot write %s\n", out);
        return 1;
    }
    return 0;
}
