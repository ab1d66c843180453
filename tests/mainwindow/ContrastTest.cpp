// Legibility in a light and in a dark palette, measured on what the widgets
// really paint: the disabled target field, where a run shows the other form
// of the target, and every caption and text of the Ping tab.
#include "WindowFixture.h"
#include "mainwindow/QtHistoryTree.h"
#include "mainwindow/QtResultList.h"
#include "mainwindow/RoundTripPlot.h"
#include "mainwindow/RoundTripWindow.h"
#include "mainwindow/RoundTripWindows.h"
#include "engine/ReplyInterpreter.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QStyleFactory>

#include <cmath>
#include <cstdio>

namespace ps::test {
namespace {

// Relative luminance as WCAG defines it, from 0 for black to 1 for white. Each channel is made
// linear before weighting, because sRGB values do not grow in proportion to light.
double luminance(QRgb c) {
    const auto linear = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(c)) + 0.7152 * linear(qGreen(c)) + 0.0722 * linear(qBlue(c));
}

// The order of the arguments does not matter. Equal colours give 1, and black against white gives
// 1.05 / 0.05 = 21, the largest ratio possible.
double contrast(QRgb a, QRgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A dark desktop theme as Qt applications get it: Fusion with a dark palette
// whose other shades Qt derives from the button and window colours.
QPalette darkPalette() {
    // The first colour is the button's, the second the window's.
    QPalette p(QColor(0x35, 0x35, 0x35), QColor(0x2d, 0x2d, 0x2d));
    // Base is the background of text fields and views, set apart from the window colour.
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    p.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    return p;
}

// The painted text's strongest contrast against the colour at `backdrop`:
// the cores of the glyphs carry the text colour itself.
double paintedContrast(QWidget* w, QPoint backdrop, QRect textArea) {
    // Format_RGB32 makes every pixel a plain opaque colour. The grab also paints the window
    // background behind a label, so its backdrop can be sampled from the same image.
    const QImage img = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Callers pass widget coordinates, but the image is in device pixels: at scale 2 the point
    // (10, 5) is read at (20, 10).
    const qreal dpr = img.devicePixelRatio();
    const QRgb bg = img.pixel((QPointF(backdrop) * dpr).toPoint());
    // 1 is the ratio of a colour to itself, so an area with no text in it returns 1 and fails the
    // callers' 4.5 limit.
    double best = 1;
    const QRect area((QPointF(textArea.topLeft()) * dpr).toPoint(), (QSizeF(textArea.size()) * dpr).toSize());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) best = std::max(best, contrast(img.pixel(x, y), bg));
    // Smoothed glyph edges are blends with the backdrop and score lower, which is why the maximum
    // is taken and not an average.
    return best;
}

// The parameter is true for the dark palette. Each test builds a window of its own under the
// chosen palette.
class Contrast : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // Style and palette belong to the whole application, so they are set before the window is
        // built and its widgets take their colours from them.
        if (GetParam()) {
            QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
            QApplication::setPalette(darkPalette());
        }
        win = std::make_unique<MainWindow>(h.control);
        win->Form_Load();
        win->show();
    }
    void TearDown() override {
        // The window goes first, so that it does not live through the palette change; the palette
        // must be put back or later tests in this process would inherit the dark one.
        win.reset();
        QApplication::setPalette(QApplication::style()->standardPalette());
    }
    const char* paletteName() const { return GetParam() ? "dark" : "light"; }

    // Declared before the window, which is built on its control, so that it is destroyed after it.
    fake::Harness h;
    std::unique_ptr<MainWindow> win;
};

TEST_P(Contrast, DisabledTargetFieldKeepsItsGreyAndReadableText) {
    MainWindow& w = *win;
    for (QLineEdit* f : {w.txtIP, w.txtHost}) {
        f->setText(QStringLiteral("198.18.0.1 gw.lab"));
        const bool hostDisabled = f == w.txtHost;
        // Option 1 disables the host field and option 0 the address field; the assertion below
        // confirms it.
        w.SetOptions(hostDisabled ? 1 : 0);
        SCOPED_TRACE(f->objectName().toStdString());
        ASSERT_FALSE(f->isEnabled());
        // Taken from the application's palette and not from the field's own, so the expected grey
        // does not depend on what the window set on the field.
        const QColor grey = QApplication::palette(f).color(QPalette::Midlight);
        const QPalette p = f->palette();
        EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Base), grey);
        const double designed = contrast(p.color(QPalette::Disabled, QPalette::Text).rgb(), grey.rgb());
        // What reaches the screen: the field's grey, and text on it that reads.
        const QImage img = f->grab().toImage();
        // Near the right edge at mid-height, clear of both the frame and the short text, which
        // starts at the left.
        const QPoint inside(f->width() - 6, f->height() / 2);
        EXPECT_EQ(img.pixelColor((QPointF(inside) * img.devicePixelRatio()).toPoint()).rgb(), grey.rgb());
        const double painted = paintedContrast(f, inside, QRect(2, 2, f->width() / 2, f->height() - 4));
        std::printf("%s %s: text %s on %s, %.2f:1 (painted %.2f:1)\n", paletteName(),
                    qPrintable(f->objectName()),
                    qPrintable(p.color(QPalette::Disabled, QPalette::Text).name()), qPrintable(grey.name()),
                    designed, painted);
        // 4.5:1 is the WCAG AA minimum for normal text. The palette's colours and the painted
        // pixels are both held to it, since a style may paint something other than the palette
        // says.
        EXPECT_GE(designed, 4.5);
        EXPECT_GE(painted, 4.5);
    }
}

TEST_P(Contrast, EveryTextReads) {
    MainWindow& w = *win;
    // An empty field would paint no glyphs to measure.
    w.txtHost->setText(QStringLiteral("localhost"));
    QWidget* texts[] = {w.lblHost,    w.lblIP,  w.lblPackets, w.lblPacketSize, w.lblTimeout, w.lblTTL,
                        w.chkResolveDNS, w.btnExecute, w.Command, w.txtHost, w.txtPackets, w.txtTTL};
    for (QWidget* c : texts) {
        SCOPED_TRACE(c->objectName().toStdString());
        ASSERT_TRUE(c->isVisible());
        // The backdrop: the control's own corner for fields and buttons, the
        // window behind a label or a check box's caption.
        const bool framed = qobject_cast<QLineEdit*>(c) || qobject_cast<QPushButton*>(c);
        const QPoint backdrop = framed ? QPoint(c->width() - 5, c->height() / 2) : QPoint(c->width() - 1, 1);
        // Inset by a pixel to keep the outermost edge out of the measurement.
        const double painted = paintedContrast(c, backdrop, c->rect().adjusted(1, 1, -1, -1));
        std::printf("%s %-14s %.2f:1\n", paletteName(), qPrintable(c->objectName()), painted);
        EXPECT_GE(painted, 4.5);
    }
    // The result list and the history tree with a run's row and line.
    w.resultList()->addRow(ResultRow{"1", "OK", "127.0.0.1", "localhost", "0"});
    // Both views need some text before they can be measured.
    w.historyTree()->addTopLevel("k1", "localhost (127.0.0.1)");
    test::frame();
    for (QTreeView* view : {w.ListView1, w.TreeView1}) {
        QWidget* port = view->viewport();
        // The bottom right corner of the viewport lies below the single row, so it shows the bare
        // background.
        const double painted = paintedContrast(port, QPoint(port->width() - 3, port->height() - 3), port->rect());
        std::printf("%s %-14s %.2f:1\n", paletteName(), qPrintable(view->objectName()), painted);
        EXPECT_GE(painted, 4.5) << view->objectName().toStdString();
    }
    for (int tab = 0; tab < w.TabStrip1->count(); ++tab) {
        const QRect r = w.TabStrip1->tabRect(tab);
        // Each tab is measured against its own background, sampled 4 pixels in from its left edge,
        // as a selected tab may be shaded differently from the others.
        EXPECT_GE(paintedContrast(w.TabStrip1, r.topLeft() + QPoint(4, r.height() / 2), r.adjusted(2, 2, -2, -2)),
                  4.5)
            << w.TabStrip1->tabText(tab).toStdString();
    }
    // The About labels are visible only while the fourth tab, index 3, is selected.
    w.TabStrip1->setCurrentIndex(3);
    for (QLabel* about : {w.lblTitle, w.lblBy, w.lblWeb, w.lblEMail, w.lblFreeware}) {
        ASSERT_TRUE(about->isVisible());
        EXPECT_GE(paintedContrast(about, QPoint(about->width() - 1, 0), about->rect()), 4.5)
            << about->objectName().toStdString();
    }
}

TEST_P(Contrast, TheRoundTripPictureReads) {
    MainWindow& w = *win;
    w.txtHost->setText(QStringLiteral("gw.lab"));
    w.txtIP->setText(QStringLiteral("198.18.0.5"));
    w.results().beginRun();
    for (int n = 1; n <= 20; ++n) {
        EchoAnswer a;
        // Twenty different times, from 1100 to 3000 microseconds, give the picture a spread of
        // points.
        a.roundTripUs = std::uint32_t(1000 + 100 * n);
        w.results().add(replies::pingReply(a, std::int16_t(n), "198.18.0.5", "gw.lab"));
    }
    RoundTripWindow* rt = w.roundTrips().show(QStringLiteral("198.18.0.5 gw.lab"), QStringLiteral("gw.lab"));
    ASSERT_NE(rt, nullptr);
    const PlotColours c = plotColours(rt->plot()->palette());
    // Ties the computed colours to the picture: the background used in the ratios below must be
    // the one really painted near its corner.
    EXPECT_EQ(c.background, rt->plot()->image().pixelColor(2, 2));
    struct Named {
        const char* what;
        QColor colour;
    };
    // These are compared as colours and not as pixels, so loss and error are covered without
    // either having to occur in the run.
    for (const Named& n : {Named{"text", c.text}, Named{"point", c.point}, Named{"loss", c.loss},
                           Named{"error", c.error}}) {
        const double ratio = contrast(n.colour.rgb(), c.background.rgb());
        std::printf("%s picture %-6s %.2f:1\n", paletteName(), n.what, ratio);
        EXPECT_GE(ratio, 4.5) << n.what;
    }
    QLabel* totals = rt->totals();
    EXPECT_GE(paintedContrast(totals, QPoint(totals->width() - 1, 0), totals->rect()), 4.5);
}

// The generator names the cases, as in Palettes/Contrast.EveryTextReads/Dark, in place of a bare
// index.
INSTANTIATE_TEST_SUITE_P(Palettes, Contrast, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace ps::test
