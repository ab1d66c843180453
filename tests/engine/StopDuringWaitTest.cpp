// A window closed (or Quit chosen) while a run waits for the network: the
// wait's caller writes no field, row or line after it, and the run closes
// what it opened.
#include "EchoTestSupport.h"

#include <gtest/gtest.h>

using namespace ps;
using namespace ps::test;

namespace {

// The wait in which the window is closed. HopReverse is the second reverse lookup of a trace: the
// first is for the typed address, the second for the router that answered.
enum class Wait { FirstForward, SecondForward, Reverse, Echo, HopReverse };

// One run and the wait that is cut short in it. In name mode the Host box names the target,
// otherwise the IP box does.
struct Case {
    const char* what;
    int tab;
    bool nameMode;
    bool resolve;
    Wait stopIn;
    const char* hostBeforeTheWait = nullptr;  // what the run wrote there before it; null: nothing
};

}  // namespace

TEST(StopDuringWait, NothingIsWrittenAfterTheWait) {
    const Case cases[] = {
        {"ping, first forward lookup", 1, true, false, Wait::FirstForward},
        {"ping, second forward lookup", 1, true, false, Wait::SecondForward},
        {"ping, reverse lookup of the address", 1, false, true, Wait::Reverse},
        {"ping, echo wait", 1, false, false, Wait::Echo},
        {"trace, first forward lookup", 2, true, false, Wait::FirstForward},
        {"trace, reverse lookup of the address", 2, false, true, Wait::Reverse},
        {"trace, echo wait", 2, false, false, Wait::Echo, ""},
        {"trace, reverse lookup of a hop", 2, false, true, Wait::HopReverse, "target.lab"},
        {"dns, second forward lookup", 3, true, false, Wait::SecondForward},
        {"dns, reverse lookup", 3, false, true, Wait::Reverse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake::Harness h;
        h.window.tab = c.tab;
        h.fields.name = c.nameMode;
        h.fields.resolve = c.resolve;
        // The box that is not the input holds "typed", so a result written into it after the stop
        // would show.
        h.fields.texts[Field::Host] = c.nameMode ? "target.lab" : "typed";
        h.fields.texts[Field::IP] = c.nameMode ? "typed" : "198.18.3.2";
        // With two packets a run that went on after an abandoned echo wait would send a second
        // request, which the limit of one request below would catch.
        h.fields.texts[Field::Packets] = "2";
        h.sockets.hosts["target.lab"] = {fake::address(198, 18, 3, 2)};
        h.reverse.names["198.18.3.2"] = "target.lab";
        h.reverse.names["198.18.1.1"] = "r1.lab";
        // An abandoned echo wait is one without a reply.
        if (c.stopIn != Wait::Echo) h.icmp.outcomes.push_back(fake::EchoOutcome::reply(198, 18, 1, 1, 11013, 1, 0, 64));
        int forward = 0, reverse = 0;
        auto stop = [&] { h.stop(); };
        h.sockets.onLookup = [&](const QByteArray&) {
            ++forward;
            // The counters start at zero for each case, so the stop falls in exactly the chosen
            // lookup and not in an earlier one.
            if ((c.stopIn == Wait::FirstForward && forward == 1) || (c.stopIn == Wait::SecondForward && forward == 2))
                stop();
        };
        h.reverse.onLookup = [&] {
            ++reverse;
            if ((c.stopIn == Wait::Reverse && reverse == 1) || (c.stopIn == Wait::HopReverse && reverse == 2)) stop();
        };
        h.icmp.onRequest = [&](const fake::EchoRequest&) {
            if (c.stopIn == Wait::Echo) stop();
        };
        // Taken before the run, so the boxes are compared with what was typed.
        const auto before = h.fields.texts;

        h.control.btnExecute_Click();

        EXPECT_TRUE(h.control.life().stopRequested());  // the stop came from the intended wait
        // The pointer is tested, not the text: null means the box is unchanged, while "" means the
        // run had already emptied it before the wait.
        EXPECT_EQ(h.fields.texts[Field::Host], c.hostBeforeTheWait ? c.hostBeforeTheWait : before[Field::Host]);
        EXPECT_EQ(h.fields.texts[Field::IP], before[Field::IP]);
        EXPECT_TRUE(h.list.rows.empty());
        EXPECT_TRUE(h.tree.lines().empty());
        EXPECT_LE(h.icmp.requests.size(), 1u);
        // Lookups stopped before a handle was made give 0 on both sides; an echo wait must close
        // the handle it had created.
        EXPECT_EQ(h.icmp.closes, h.icmp.creates);
        EXPECT_EQ(h.sockets.cleanups, h.sockets.startups);
        EXPECT_TRUE(h.boxes.shown.isEmpty());
        EXPECT_EQ(h.window.runsEnded, 1);
    }
}
