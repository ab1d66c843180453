// Draws the main window after a ping run over the fake network into a PNG,
// offscreen, optionally under a dark palette. scripts/theme-screenshots.sh
// runs it at scale 2 and in the dark palette for the README.
// usage: window_shot [--dark] OUTPUT.png
#include "Fakes.h"
#include "mainwindow/MainWindow.h"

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
    const bool dark = argc > 2 && std::strcmp(argv[1], "--dark") == 0;
    const char* out = argv[argc - 1];
    if (argc < 2 || (argc > 2 && !dark)) {
        std::fprintf(stderr, "usage: window_shot [--dark] OUTPUT.png\n");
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
    for (int i = 0; i < 5; ++i) h.icmp.outcomes.push_back(ps::fake::EchoOutcome::reply(198, 18, 3, 2, 0, 1 + i % 3, 32, 61));
    w.btnExecute->click();
    QApplication::processEvents();
    if (!w.grab().save(QString::fromLocal8Bit(out))) {
        std::fprintf(stderr, "window_shot: cannot write %s\n", out);
        return 1;
    }
    return 0;
}
