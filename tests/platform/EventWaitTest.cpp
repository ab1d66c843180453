// The waiting piece with a fake blocking call in place of the resolver.
#include "platform/qt/EventWait.h"
#include "platform/qt/FrameClock.h"
#include "platform/qt/PacedYield.h"

#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

using ps::EventWait;

namespace {

// A call that blocks until it is let go, as a resolver that does not answer.
// Every wait on it is bounded, so a fault fails the test instead of hanging it.
class Gate {
public:
    void open() {
        const std::lock_guard<std::mutex> g(m_);
        open_ = true;
        cv_.notify_all();
    }
    bool isOpen() {
        const std::lock_guard<std::mutex> g(m_);
        return open_;
    }
    bool wait() {
        std::unique_lock<std::mutex> g(m_);
        return cv_.wait_for(g, std::chrono::seconds(10), [this] { return open_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

// Counts the rounds of the event loop while it runs.
struct Ticker {
    int ticks = 0;
    QTimer timer;
    explicit Ticker(std::function<void(int)> onTick) {
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this, onTick] { onTick(++ticks); });
        timer.start();
    }
};

}  // namespace

TEST(EventWait, EventsAreHandledMeanwhileAndTheResultIsReturned) {
    EventWait waits;
    auto gate = std::make_shared<Gate>();
    Ticker ticker([gate](int n) {
        if (n == 20) gate->open();
    });
    const std::string name = "target.lab";
    const auto result = waits.call<std::string>([gate, name] {
        if (!gate->wait()) return std::string("never let go");
        return name + " found";
    });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, "target.lab found");
    EXPECT_GE(ticker.ticks, 20);
}

// A closed window: the wait ends at once, the call goes on alone with its own
// copies, and what it returns late is dropped.
TEST(EventWait, AStopAbandonsTheCallAtOnceAndItsLateResultIsDropped) {
    bool closed = false;
    EventWait waits([&closed] { return closed; });
    auto gate = std::make_shared<Gate>();
    auto dropped = std::make_shared<Gate>();
    auto alive = std::make_shared<std::atomic<int>>(0);
    // Opens `dropped` when the last copy of the late result is gone.
    struct Result {
        std::shared_ptr<std::atomic<int>> alive;
        std::shared_ptr<Gate> dropped;
        std::string text;
        Result(std::shared_ptr<std::atomic<int>> a, std::shared_ptr<Gate> d, std::string t)
            : alive(std::move(a)), dropped(std::move(d)), text(std::move(t)) {
            ++*alive;
        }
        Result(const Result& o) : alive(o.alive), dropped(o.dropped), text(o.text) { ++*alive; }
        ~Result() {
            if (--*alive == 0) dropped->open();
        }
    };
    Ticker ticker([&closed](int n) {
        if (n == 5) closed = true;
    });
    std::optional<Result> result;
    {
        auto input = std::make_unique<std::string>("stuck.lab");
        result = waits.call<Result>([gate, dropped, alive, name = *input] {
            gate->wait();
            return Result(alive, dropped, name + " late");
        });
    }  // the caller's data is gone before the call returns
    EXPECT_FALSE(result.has_value());
    EXPECT_FALSE(gate->isOpen()) << "the wait lasted as long as the call";

    gate->open();
    EXPECT_TRUE(dropped->wait()) << "the late result was kept";

    // Once stopped, a further wait does not even start its call.
    bool ran = false;
    EXPECT_FALSE(waits.call<int>([&ran] { return ran = true, 1; }).has_value());
    EXPECT_FALSE(ran);
}

TEST(EventWait, SocketWaits) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM, 0, fds), 0);
    bool closed = false;
    EventWait waits([&closed] { return closed; });
    {
        SCOPED_TRACE("data arrives while events are handled");
        Ticker ticker([&](int n) {
            if (n == 10) {
                EXPECT_EQ(::write(fds[1], "x", 1), 1);
            }
        });
        EXPECT_EQ(waits.waitReadable(fds[0], 10000), EventWait::Outcome::Readable);
        EXPECT_GE(ticker.ticks, 10);
        char c;
        ASSERT_EQ(::read(fds[0], &c, 1), 1);
    }
    {
        SCOPED_TRACE("nothing arrives");
        Ticker ticker([](int) {});
        EXPECT_EQ(waits.waitReadable(fds[0], 50), EventWait::Outcome::TimedOut);
        EXPECT_GE(ticker.ticks, 2);
    }
    {
        SCOPED_TRACE("the window closes");
        Ticker ticker([&](int n) {
            if (n == 5) closed = true;
        });
        EXPECT_EQ(waits.waitReadable(fds[0], 10000), EventWait::Outcome::Abandoned);
        EXPECT_LT(ticker.ticks, 100);
    }
    ::close(fds[0]);
    ::close(fds[1]);
}

// A row stored at a yield waits for its frame; then a long wait: the frame
// comes during the wait, not at the next yield.
TEST(EventWait, AFramePendingAtTheYieldComesDuringTheWait) {
    ps::PacedYield yield;
    ps::FrameClock& clock = ps::FrameClock::instance();
    QObject owner;
    int frames = 0;
    clock.subscribe(&owner, [&] { ++frames; });
    clock.deliver();
    frames = 0;
    clock.request();
    yield.processEvents();  // within the frame's interval: it waits
    ASSERT_EQ(frames, 0);
    EventWait waits;
    auto gate = std::make_shared<Gate>();
    int shownDuringWait = -1;
    Ticker ticker([&](int n) {
        if (frames > 0 || n == 5000) {
            shownDuringWait = frames;
            gate->open();
        }
    });
    waits.call<int>([gate] { return gate->wait() ? 1 : 0; });
    EXPECT_EQ(shownDuringWait, 1);
}
