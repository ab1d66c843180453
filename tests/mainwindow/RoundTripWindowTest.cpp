// The round-trip window of a history branch: what it draws and counts for a
// run of known round trips, losses and errors, its growth at the frames, its
// life beside the tree, its keys, and the pictures it saves.
#include "WindowFixture.h"
#include "engine/ReplyInterpreter.h"
#include "mainwindow/ResultListModel.h"
#include "mainwindow/RoundTripPlot.h"
#include "mainwindow/RoundTripSeries.h"
#include "mainwindow/RoundTripWindow.h"
#include "mainwindow/RoundTripWindows.h"
#include "platform/qt/FrameClock.h"
#include "platform/qt/PacedYield.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <cmath>

namespace ps::test {
namespace {

using Mark = PlotRecord::Mark;

// An answer whose round trip is `us` microseconds (the row shows whole milliseconds).
fake::EchoOutcome answer(int us, int status = 0, std::uint8_t from = 2) {
    // Takes whole milliseconds, so 1500 us goes in as 1 and 41 us as 0. A nonzero status makes an
    // error answer, which is given 0 instead of 32.
    fake::EchoOutcome o = fake::EchoOutcome::reply(198, 18, 4, from, status, us / 1000, status ? 0 : 32, 64);
    // Written over the finished answer, since the milliseconds above have already lost the
    // microseconds that the plot and the totals work with.
    o.answer->roundTripUs = std::uint32_t(us);
    return o;
}

// Drives the main window through its own controls: run() sends the requests, showLast() opens the
// window of the newest branch, and painted() forces a paint and returns what it recorded.
class RoundTrips : public LoadedWindow {
protected:
    void SetUp() override {
        LoadedWindow::SetUp();
        // The clipboard belongs to the whole process, so a picture copied by an earlier test could
        // otherwise pass for this test's copy.
        QGuiApplication::clipboard()->clear();
    }

    // Runs a ping to its end: the click on btnExecute returns after the last result, so callers
    // can read totals at once. Code that has to act during the run hooks into h.icmp.onRequest
    // beforehand.
    void run(std::deque<fake::EchoOutcome> outcomes, int packets) {
        w.Option1[1]->click();
        w.txtIP->setText("198.18.4.2");
        w.txtHost->setText("target");
        w.chkResolveDNS->setChecked(false);
        w.txtPackets->setText(QString::number(packets));
        // The scripted outcomes must be in place before the click below, because the requests
        // consume them while it is still being handled.
        h.icmp.outcomes = std::move(outcomes);
        w.btnExecute->click();
    }

    // Show Round Trips on the last branch of the tree, as from its menu.
    RoundTripWindow* showLast() {
        // The tree's view takes over new nodes at a frame, so without this the branch or its lines
        // might not be in the model yet.
        frame();
        const QModelIndex branch = topLevel(w.TreeView1, topLevelCount(w.TreeView1) - 1);
        w.TreeView1->setCurrentIndex(w.TreeView1->model()->index(0, 0, branch));  // a line of it
        QAction* entry = w.treeMenu()->branchAction();
        EXPECT_TRUE(entry->isEnabled());
        // Remembered so that a window opened by the action can be told from one that was already
        // there.
        const auto before = w.roundTrips().windows();
        entry->trigger();
        for (RoundTripWindow* win : w.roundTrips().windows())
            if (win->isVisible() && std::find(before.begin(), before.end(), win) == before.end()) return win;
        // Reached when the action opened nothing new, as when it raises a window that exists. The
        // newest window is then taken to be the one meant; with an old and a fresh window listed,
        // that is the fresh one.
        return w.roundTrips().windows().empty() ? nullptr : w.roundTrips().windows().back();
    }

    // The last paint of the window's picture, with every mark's place.
    static const PlotRecord& painted(RoundTripWindow* win) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(win));
        // Has to come before the repaint, as the marks are recorded while painting.
        win->plot()->keepMarks(true);
        const int before = win->plot()->paints();
        // repaint() paints before it returns, unlike update(), so the count must have grown by the
        // next line and the record belongs to this paint.
        win->plot()->repaint();
        EXPECT_GT(win->plot()->paints(), before);
        return win->plot()->lastPaint();
    }

    // Marks are placed in logical pixels but the image is in device pixels. At a scale of 2, x =
    // 10.5 becomes 21; at a scale of 1 it is floored to 10, the pixel that contains the point,
    // where rounding would pick its neighbour.
    static QRgb pixelAt(const QImage& img, QPointF at) {
        const QPointF device = at * img.devicePixelRatio();
        return img.pixel(int(std::floor(device.x())), int(std::floor(device.y())));
    }
};

TEST_F(RoundTrips, APingsPointsMarksAndTotalsMatchItsRun) {
    // Request: 1 2 3 4 5 6 7 8 9
    const std::vector<int> us{41, 87, -1, 52, -11003, 60, -11005, -1, 1500};
    // In the list above a positive number is a round trip in microseconds, -1 is a request with no
    // answer, and any other negative number is an error status with its sign turned: -11003
    // becomes status 11003.
    std::deque<fake::EchoOutcome> outcomes;
    for (int u : us)
        outcomes.push_back(u == -1 ? fake::EchoOutcome::none() : u < 0 ? answer(0, -u) : answer(u));
    run(outcomes, int(us.size()));
    RoundTripWindow* win = showLast();
    ASSERT_NE(win, nullptr);

    EXPECT_EQ(win->windowTitle(), "Round trips: target (198.18.4.2)");
    EXPECT_EQ(win->accessibleName(), win->windowTitle());
    // Errors count as lost: 4 of 9 is 44%. The average is (41 + 87 + 52 + 60 + 1500) / 5 = 348 us.
    // Jitter is the mean step between successive answers, skipping what failed between them: (46 +
    // 35 + 8 + 1440) / 4 = 382 us.
    const QString totals = "9 sent, 5 received, 44% loss\n"
                           "round trip min/avg/max 0.041/0.348/1.500 ms, jitter 0.382 ms";
    EXPECT_EQ(win->totals()->text(), totals);
    EXPECT_EQ(win->accessibleDescription(), totals);
    // Both lines show whole, descenders and all.
    const QLabel* label = win->totals();
    // The text is measured in a rectangle far larger than it needs, so the measured height is that
    // of two unwrapped lines.
    EXPECT_GE(label->contentsRect().height(),
              label->fontMetrics().boundingRect(QRect(0, 0, 1 << 16, 1 << 16), Qt::AlignLeft, totals).height());
    // The first line is the tree's own tooltip line.
    EXPECT_EQ(totals.section('\n', 0, 0),
              w.TreeView1->model()->data(topLevel(w.TreeView1, 0), Qt::ToolTipRole).toString().section('\n', 0, 0));
    EXPECT_TRUE(win->isWindow());
    EXPECT_EQ(win->parentWidget(), &w);
    EXPECT_FALSE(win->isModal());

    const PlotRecord& rec = painted(win);
    const QRectF plot = rec.plot;
    // A request sits in the middle of its ninth of the plot: with a width of 900, request 1 is at
    // 50 and request 9 at 850.
    auto xOf = [&](int request) { return plot.left() + (request - 0.5) * plot.width() / 9; };
    std::vector<PlotRecord::Item> points, losses, errors;
    for (const auto& item : rec.items)
        (item.mark == Mark::Point ? points : item.mark == Mark::Loss ? losses : errors).push_back(item);
    ASSERT_EQ(points.size(), 5u);
    ASSERT_EQ(losses.size(), 2u);
    ASSERT_EQ(errors.size(), 2u);
    // Nine requests are few enough to be drawn one by one; columns stand in for points only when
    // there are too many, as in ManyPointsDrawEachColumnsMinimumAndMaximum.
    EXPECT_EQ(rec.columns, 0);
    const QImage img = win->plot()->image();
    const QColor pointColour = plotColours(win->plot()->palette()).point;
    // Separate cursors into the three lists. The marks of one kind come in request order, so one
    // walk over the requests pairs each with its own mark.
    int p = 0, l = 0, e = 0;
    for (int i = 0; i < int(us.size()); ++i) {
        const int request = i + 1;
        SCOPED_TRACE(request);
        if (us[i] > 0) {
            const auto& pt = points[std::size_t(p++)];
            // The last point is also the slowest, 1500 us, so it serves as the measure: the 41 us
            // point must stand at 41 / 1500, about 0.027 of its height.
            EXPECT_NEAR(pt.at.x(), xOf(request), 0.01);
            // Heights in proportion to the round trips, from the axis.
            EXPECT_NEAR((plot.bottom() - pt.at.y()) / (plot.bottom() - points.back().at.y()), us[i] / 1500.0, 0.002);
            EXPECT_EQ(QColor(pixelAt(img, pt.at)), pointColour);
        } else if (us[i] == -1) {
            // A loss mark is snapped to the middle of a pixel, so a request at 283.6 has its mark
            // at 283.5. Points and errors keep their exact place.
            EXPECT_NEAR(losses[std::size_t(l)].at.x(), std::floor(xOf(request)) + 0.5, 0.01);
            EXPECT_NEAR(losses[std::size_t(l++)].at.y(), std::floor(plot.bottom()) + 0.5, 0.01);  // on the axis
        } else {
            EXPECT_NEAR(errors[std::size_t(e)].at.x(), xOf(request), 0.01);
            // The mark keeps the status itself, so 11003 and 11005 can be told apart when drawn.
            EXPECT_EQ(errors[std::size_t(e++)].status, -us[i]);
        }
    }
    // Crisp at any scale: the axis covers whole device pixels in the text's
    // colour, with the background right beside it.
    const qreal dpr = img.devicePixelRatio();
    // The row sampled is two logical pixels above the plot's bottom, to keep off the horizontal
    // axis and the loss marks on it. At a scale of 2 the vertical axis must fill columns axis and
    // axis + 1, with background on either side.
    const int axis = int(std::floor(plot.left() * dpr)), below = int(std::floor((plot.bottom() - 2) * dpr));
    const QColor text = plotColours(win->plot()->palette()).text, back = plotColours(win->plot()->palette()).background;
    for (int d = 0; d < int(dpr); ++d) EXPECT_EQ(img.pixelColor(axis + d, below), text) << d;
    EXPECT_EQ(img.pixelColor(axis - 1, below), back);
    EXPECT_EQ(img.pixelColor(axis + int(dpr), below), back);
    // The two error kinds are drawn differently.
    auto patch = [&](QPointF c) {
        // Cuts out a square of 10 logical pixels centred on the mark, scaled to device pixels.
        const qreal d = img.devicePixelRatio();
        return img.copy(QRect(((c - QPointF(5, 5)) * d).toPoint(), QSize(int(10 * d), int(10 * d))));
    };
    EXPECT_NE(patch(errors[0].at), patch(errors[1].at));
}

// A trace is plotted by hop and not by request number, so the requests of one hop share an x
// position. The six outcomes below are two for each of three hops, in the order they are sent.
TEST_F(RoundTrips, ATracesRequestsArePointsAtTheirHops) {
    selectTab(2);
    w.txtPackets->setText("2");
    // Two routers answer "time exceeded", one request on the way is lost, the
    // target answers one echo and one "host not reachable".
    h.icmp.outcomes = {answer(300, 11013, 1), answer(500, 11013, 1), fake::EchoOutcome::none(),
                       answer(900, 11013, 3), answer(1200), answer(0, 11003)};
    w.Option1[1]->click();
    w.txtIP->setText("198.18.4.2");
    w.chkResolveDNS->setChecked(false);
    w.btnExecute->click();
    ASSERT_EQ(w.resultList()->rowCount(), 6);
    RoundTripWindow* win = showLast();
    ASSERT_NE(win, nullptr);
    // "Time exceeded" answers have a round trip and count as answered; the final 11003 does not.
    // The average is (300 + 500 + 900 + 1200) / 4 = 725 us and the jitter (200 + 400 + 300) / 3 =
    // 300 us. No loss percentage is given for a trace.
    EXPECT_EQ(win->totals()->text(), "6 sent, 4 answered\n"
                                     "round trip min/avg/max 0.300/0.725/1.200 ms, jitter 0.300 ms");

    const PlotRecord& rec = painted(win);
    ASSERT_EQ(rec.items.size(), 6u);
    // In the rows' order, each at its row's hop: hops 1..3 take a third each.
    const auto* rows = qobject_cast<const ResultListModel*>(w.ListView1->model());
    // Hops are read from the first column of the result list, which ties the picture to what the
    // rows say.
    const int firstHop = rows->rows().cell(0, 0).toString().toInt();
    const std::vector<Mark> kinds{Mark::Point, Mark::Point, Mark::Loss, Mark::Point, Mark::Point, Mark::Error};
    std::vector<PlotRecord::Item> sorted = rec.items;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.at.x() < b.at.x(); });
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const int hop = rows->rows().cell(i, 0).toString().toInt();
        // With a plot 300 wide and hops 1 to 3, the marks belong at 50, 150 and 250.
        const qreal x = rec.plot.left() + (hop - firstHop + 0.5) * rec.plot.width() / 3;
        const auto& item = rec.items[std::size_t(i)];
        EXPECT_EQ(item.mark, kinds[std::size_t(i)]);
        EXPECT_NEAR(item.at.x(), item.mark == Mark::Loss ? std::floor(x) + 0.5 : x, 0.01);
    }
}

// The run's frames on a clock of the test's, through the run's real paced yield.
class LiveRoundTrips : public RoundTrips {
protected:
    PacedYield paced;
    // The frame clock's time. It stands still until a test adds to it, so frames fall at the same
    // requests however fast the machine is.
    qint64 ms = 0;
    void SetUp() override {
        RoundTrips::SetUp();
        FrameClock::instance().deliver();
        FrameClock::instance().setClock([this] { return ms; });
        // The harness's yield is a fake; passing it on to the real one lets events and frames
        // through while the run is still inside the click.
        h.yield.onYield = [this](int) { paced.processEvents(); };
    }
    // The clock outlives the fixture, and the function it was given reads a member of this object,
    // so it must be taken away before the fixture goes.
    void TearDown() override { FrameClock::instance().setClock(nullptr); }
};

TEST_F(LiveRoundTrips, ALiveRunAddsItsPointsAtEachFrame) {
    constexpr int kPackets = 60;
    std::deque<fake::EchoOutcome> outcomes;
    // Requests with i = 3, 10, ... 59 are lost, 9 in all, which leaves 51 answers rising from 100
    // to 680 us.
    for (int i = 0; i < kPackets; ++i) outcomes.push_back(i % 7 == 3 ? fake::EchoOutcome::none() : answer(100 + 10 * i));
    QPointer<RoundTripWindow> win;
    std::size_t atFrame = 0;  // the branch's points at the last frame
    int frames = 0, checked = 0;
    QObject frameWatch;
    h.icmp.onRequest = [&](const fake::EchoRequest&) {
        // Two milliseconds pass per request, 120 over the run, so several requests fall between
        // two frames.
        ms += 2;
        const int request = int(h.icmp.requests.size());
        // The window is opened in mid-run, but not at the first request: showLast() selects a line
        // of the branch, so some results must have come in.
        if (request == 5) {
            win = showLast();
            ASSERT_TRUE(win);
            FrameClock::instance().subscribe(&frameWatch, [&] {
                ++frames;
                // The series holds lost requests as well, which is why it is compared with points
                // and losses together.
                atFrame = win->series().points().size();
            });
        } else if (win && frames > 0) {
            // By the next request the frame's points are painted, and no more.
            const PlotRecord& rec = win->plot()->lastPaint();
            EXPECT_EQ(std::size_t(rec.points + rec.losses), atFrame) << "request " << request;
            ++checked;
        }
    };
    run(outcomes, kPackets);
    ASSERT_TRUE(win);
    EXPECT_GT(frames, 4);
    // Guards against an empty pass, in which the comparison above hardly ran; at most the 55
    // requests after the fifth can be checked.
    EXPECT_GT(checked, 40);
    // One frame may bring no new results and so need not count.
    EXPECT_GE(win->framesWithNewPoints(), frames - 1);
    frame();
    // Results that came after the run's last frame are painted only by a later one, so the full 60
    // are waited for.
    ASSERT_TRUE(waitFor([&] { return win->plot()->lastPaint().points + win->plot()->lastPaint().losses == kPackets; }));
    // The label marks a window whose branch has left the tree. The end of the run alone does not
    // show it.
    EXPECT_TRUE(win->liveLabel()->isHidden());
}

// The two ways a branch can leave the tree while its window is open: a tab switch empties the
// tree, and a new run on the same target replaces the branch.
struct LeaveCase {
    const char* name;
    bool tabSwitch;  // else a new run on the same target
};

class BranchLeaves : public RoundTrips, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(BranchLeaves, TheOpenWindowKeepsItsPictureMarkedNoLongerLive) {
    run({answer(200), answer(300), fake::EchoOutcome::none()}, 3);
    QPointer<RoundTripWindow> old = showLast();
    ASSERT_TRUE(old);
    // Kept to show that the second run, with other round trips and another count, leaves the old
    // window's totals alone.
    const QString totals = old->totals()->text();
    EXPECT_TRUE(old->liveLabel()->isHidden());

    if (GetParam().tabSwitch) {
        selectTab(2);  // the tree is emptied at once
        ASSERT_TRUE(old);
        // isVisibleTo() asks whether the label is shown within its window, whatever the state of
        // the window itself.
        EXPECT_TRUE(old->liveLabel()->isVisibleTo(old));
        EXPECT_FALSE(w.treeMenu()->branchAction()->isEnabled());
        selectTab(1);
    }
    // Four answers against the first run's three results, so points that reached the wrong window
    // would show in the counts.
    run({answer(700), answer(800), answer(900), answer(1000)}, 4);
    frame();
    ASSERT_TRUE(old);
    EXPECT_TRUE(old->isVisible());
    EXPECT_TRUE(old->liveLabel()->isVisibleTo(old));
    EXPECT_EQ(old->totals()->text(), totals);
    EXPECT_EQ(painted(old).points + painted(old).losses, 3);

    // The new branch gets a window of its own, and asking again raises it.
    RoundTripWindow* fresh = showLast();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, old.data());
    EXPECT_EQ(fresh->series().points().size(), 4u);
    // No window is new this time, so showLast() falls back to the last one listed.
    EXPECT_EQ(showLast(), fresh);
    EXPECT_EQ(w.roundTrips().windows().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Ways, BranchLeaves,
                         ::testing::Values(LeaveCase{"TabSwitch", true}, LeaveCase{"NewRunOnTheTarget", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RoundTrips, ALookupBranchOffersNoRoundTrips) {
    selectTab(3);
    h.sockets.hosts["gw.lab"] = {fake::address(198, 18, 0, 5)};
    w.Option1[0]->click();
    w.txtHost->setText("gw.lab");
    w.btnExecute->click();
    frame();
    w.TreeView1->setCurrentIndex(topLevel(w.TreeView1, 0));
    ASSERT_NE(w.treeMenu()->branchAction(), nullptr);
    EXPECT_FALSE(w.treeMenu()->branchAction()->isEnabled());
    // After Copy Totals, before Save As.
    const QList<QAction*> entries = w.treeMenu()->menu()->actions();
    EXPECT_EQ(entries.indexOf(w.treeMenu()->branchAction()), entries.indexOf(w.treeMenu()->copyTotalsAction()) + 1);
    EXPECT_EQ(w.treeMenu()->branchAction()->text(), "Show &Round Trips");
}

TEST_F(RoundTrips, EscapeClosesTheWindowAndNeverCancelsTheRun) {
    run({answer(200), answer(300)}, 2);
    QPointer<RoundTripWindow> win = showLast();
    ASSERT_TRUE(win);
    ASSERT_TRUE(QTest::qWaitForWindowActive(win));
    // Watches the main window's own button, which an Escape pressed in the picture must not reach.
    QSignalSpy cancels(w.Command, &QPushButton::clicked);

    // Ctrl+C copies the picture as an image.
    QTest::keyClick(win->plot(), Qt::Key_C, Qt::ControlModifier);
    const QImage copied = QGuiApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), win->plot()->size() * win->plot()->devicePixelRatio());

    QTest::keyClick(win->plot(), Qt::Key_Escape);
    // The window is deleted when closed, and not necessarily within the key press, so the guarded
    // pointer is waited on until it is null.
    ASSERT_TRUE(waitFor([&] { return !win; }));
    EXPECT_EQ(cancels.count(), 0);
    // Every action is in the menu too, with its key.
    EXPECT_TRUE(w.roundTrips().windows().empty());
}

TEST_F(RoundTrips, SavesAPngOfItsSizeAndAnSvgThatParses) {
    run({answer(200), answer(300), fake::EchoOutcome::none(), answer(0, 11003)}, 4);
    RoundTripWindow* win = showLast();
    ASSERT_NE(win, nullptr);
    QTemporaryDir dir;
    for (const char* name : {"picture.png", "picture.svg"}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(name);
        QString suggested, filter;
        // Stands in for the file dialog: it notes what was suggested and returns the path at once.
        // The suggestion is the PNG name both times, so the ending of the returned path decides
        // the format.
        w.saveDialog = [&](QWidget*, const QString& s, const QString& f) {
            suggested = s;
            filter = f;
            return path;
        };
        win->saveAction()->trigger();
        EXPECT_EQ(suggested, "round-trips.png");
        EXPECT_TRUE(filter.contains("*.png") && filter.contains("*.svg")) << filter.toStdString();
        EXPECT_TRUE(h.boxes.shown.isEmpty());
        if (QString(name).endsWith(".png")) {
            const QImage img(path);
            ASSERT_FALSE(img.isNull());
            EXPECT_EQ(img.size(), win->plot()->size() * win->plot()->devicePixelRatio());
        } else {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            QXmlStreamReader xml(&f);
            int texts = 0;
            // The reader also reports its end at a syntax error, so the loop stops on a broken
            // file and hasError() then tells the two apart.
            while (!xml.atEnd())
                if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"text") ++texts;
            EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
            EXPECT_GT(texts, 5);  // the labels are text, not pictures of it
            QSvgRenderer svg(path);
            EXPECT_TRUE(svg.isValid());
            // The SVG is laid out in logical pixels, while the PNG above has the size in device
            // pixels.
            EXPECT_EQ(svg.viewBox(), win->plot()->rect());
        }
    }
}

TEST_F(RoundTrips, ManyPointsDrawEachColumnsMinimumAndMaximum) {
    // 20,000 requests of 100 to 149 µs; every 97th a spike of 5 ms.
    w.txtHost->setText("target");
    w.txtIP->setText("198.18.4.2");
    // The results are fed in directly, without sending requests. The branch is named after the two
    // fields above, so they are filled in first.
    w.results().beginRun();
    constexpr int kRequests = 20000;
    auto spike = [](int n) { return n % 97 == 0; };
    for (int n = 1; n <= kRequests; ++n) {
        EchoAnswer a;
        // Spikes fall on 97, 194 and so on, 206 of them; the other requests cycle through 100 to
        // 149 us.
        a.roundTripUs = spike(n) ? 5000 : 100 + std::uint32_t(n % 50);
        a.roundTripMs = a.roundTripUs / 1000;
        w.results().add(replies::pingReply(a, std::int16_t(n % 30000), "198.18.4.2", "target"));
    }
    RoundTripWindow* win = showLast();
    ASSERT_NE(win, nullptr);
    win->resize(700, 400);
    // The resize only posts a layout request. It is handled here so that the plot has its final
    // width before the paint that is measured.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const PlotRecord& rec = painted(win);
    const int columns = int(rec.plot.width());
    EXPECT_EQ(rec.points, 0);
    // One column per pixel of width and no single points.
    EXPECT_EQ(rec.columns, columns);
    qreal spikeY = rec.plot.bottom();
    for (const auto& item : rec.items) spikeY = std::min(spikeY, item.at.y());
    // The topmost mark is a 5000 us spike, so its height gives the pixels per microsecond; 300
    // pixels would make 0.06, and 150 us would then be 9 pixels high.
    const qreal perUs = (rec.plot.bottom() - spikeY) / 5000;  // the scale, from the slowest column
    int spikes = 0;
    const QImage img = win->plot()->image();
    for (const auto& item : rec.items) {
        if (item.mark != Mark::Column) continue;
        const int c = int(item.at.x() - rec.plot.left());
        bool hasSpike = false;
        // Places a request as the plot does, in the middle of its share. With 600 columns, request
        // 97 falls at 96.5 * 600 / 20000 = 2.895, in column 2.
        for (int n = 1; n <= kRequests; ++n)
            if (spike(n) && int((n - 0.5) * rec.plot.width() / kRequests) == c) hasSpike = true;
        // Every column reaches down to its fastest request and up to its slowest.
        EXPECT_GT(item.to.y(), rec.plot.bottom() - 150 * perUs) << c;
        if (hasSpike) {
            ++spikes;
            EXPECT_NEAR(item.at.y(), spikeY, 0.01) << c;
            // The sample is taken half a pixel below the column's top end, inside the column and
            // not on its edge.
            EXPECT_EQ(QColor(pixelAt(img, {item.at.x(), item.at.y() + 0.5})), plotColours(win->palette()).point) << c;
        } else {
            EXPECT_GT(item.at.y(), rec.plot.bottom() - 150 * perUs) << c;
        }
    }
    EXPECT_GT(perUs, 0.04);  // the spikes stand well above the rest
    EXPECT_GT(spikes, 100);
}

}  // namespace
}  // namespace ps::test
