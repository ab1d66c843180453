// Centring the window on the screen.
#include "Fakes.h"
#include "mainwindow/CenterFormula.h"
#include "mainwindow/MainWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>
#include <vector>

namespace ps::test {
namespace {

// Sizes are in twips and may be fractional; the expected origin is in whole twips.
struct Centring {
    double screenW, screenH, clientW, clientH;
    long long left, top;
};

// The difference is rounded to whole twips before it is halved: 7151.5 - 7140 = 11.5 becomes 12
// and gives 6, where halving first and truncating would give 5. Negative results drop the half
// towards zero: 6000 - 6645 = -645 gives -322, not -323.
TEST(CenterForm, Formula) {
    const std::vector<Centring> cases{
        {15360, 11520, 7140, 6645, 4110, 2437},  // 1024 x 768: the odd twip is dropped
        {7140, 6645, 7140, 6645, 0, 0},
        {7150.5, 6655.5, 7140, 6645, 5, 5},      // 10.5 rounds to 10
        {7151.5, 6656.5, 7140, 6645, 6, 6},      // 11.5 rounds to 12
        {6000, 6000, 7140, 6645, -570, -322},    // a screen smaller than the window
        {6001, 6000, 7140, 6645, -569, -322},    // halved towards zero
    };
    for (const Centring& c : cases) {
        const TwipsPoint p = centredOrigin(c.screenW, c.screenH, c.clientW, c.clientH);
        EXPECT_EQ(p.left, c.left) << c.screenW << " x " << c.screenH;
        EXPECT_EQ(p.top, c.top) << c.screenW << " x " << c.screenH;
    }
}

TEST(CenterForm, LoadCentresTheClientAreaOnTheScreen) {
    fake::Harness h;
    MainWindow w(h.control);
    w.Form_Load();
    const QRect avail = w.screen()->availableGeometry();
    // One pixel counts as 15 twips, so 1024 pixels become 15360.
    const TwipsPoint p = centredOrigin(avail.width() * 15.0, avail.height() * 15.0, w.width() * 15.0,
                                       w.height() * 15.0);
    // The formula's origin is relative to the available area, whose own offset is added back after
    // the division to whole pixels.
    EXPECT_EQ(w.pos(), QPoint(avail.x() + int(p.left / 15), avail.y() + int(p.top / 15)));
    EXPECT_NE(w.pos(), QPoint(twips(3840), twips(4035)));
}

}  // namespace
}  // namespace ps::test
