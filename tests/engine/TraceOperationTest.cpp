/*
 * Runs traces against scripted routers and checks which probes go out and what reaches the list
 * and the tree. A test fills the form fields, sets a hook that answers by time to live, calls
 * trace(), and compares the recorded requests with rows and tree lines. Cancel, window close and
 * edits are played in from the request or yield hooks, in the middle of a run. Many tests also
 * count closes and cleanups, since a trace has to release what it opened however it ends.
 */
#include "EchoTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ps;
using namespace ps::test;
using fake::EchoOutcome;

namespace {

// A lab of routers 198.18.k.1 at hop k, the target 198.18.3.2 behind hop 3.
struct TraceHarness : fake::Harness {
    // The tests call trace() directly, so the sinks and the row counter are prepared here. One
    // packet and no name lookup are the defaults; tests that need more change them. Only hop 1 and
    // the target have names, so hop 2 shows what an unnamed router looks like.
    TraceHarness() {
        sinks.beginRun();
        run().RowCounter = 0;
        fields.texts[Field::Packets] = "1";
        fields.resolve = false;
        sockets.hosts["target.lab"] = {fake::address(198, 18, 3, 2)};
        reverse.names["198.18.1.1"] = "r1.lab";
        reverse.names["198.18.3.2"] = "target.lab";
    }
    // Answers by the probe's time to live: routers below, the target from `targetTtl` on.
    void route(int targetTtl) {
        icmp.onRequest = [this, targetTtl](const fake::EchoRequest& r) {
            if (r.ttl >= targetTtl)
                icmp.outcomes.push_back(EchoOutcome::reply(198, 18, 3, 2, 0, 2, 32, 61));
            else
                icmp.outcomes.push_back(EchoOutcome::reply(198, 18, std::uint8_t(r.ttl - 1), 1, 11013, 1, 0, 64));
        };
    }
    std::vector<int> ttls() const {
        std::vector<int> out;
        for (const auto& r : icmp.requests) out.push_back(r.ttl);
        return out;
    }
};

}  // namespace

TEST(TraceOperation, DispatchEntry) {
    fake::Harness h;
    const DispatchEntry e = TraceOperation::dispatchEntry({});
    EXPECT_EQ(e.tab, 2);
    EXPECT_EQ(e.startMessage, "Tracing Route...");
    EXPECT_FALSE(e.repaint);
    EXPECT_EQ(e.name, "Trace");
}

TEST(TraceOperation, ProbesFromTwoUntilTheTargetAnswers) {
    // The first probe has time to live 2, so a hop's number is its time to live minus one: a
    // target reached at 4 is in row "3".
    struct Case { int targetTtl; std::vector<int> ttls; };
    const Case cases[] = {{2, {2}}, {4, {2, 3, 4}}, {6, {2, 3, 4, 5, 6}}};
    for (const Case& c : cases) {
        TraceHarness h;
        h.fields.texts[Field::Host] = "target.lab";
        h.route(c.targetTtl);
        h.trace();
        EXPECT_EQ(h.ttls(), c.ttls) << c.targetTtl;
        ASSERT_EQ(h.list.rows.size(), c.ttls.size());
        EXPECT_EQ(h.list.rows.back(),
                  row(QString::number(c.targetTtl - 1), "OK", "198.18.3.2", "<no hostname>", "2"));
        EXPECT_EQ(h.icmp.closes, 1);
        EXPECT_EQ(h.sockets.cleanups, 1);
    }
}

TEST(TraceOperation, NameModeRowsAndLinesHangUnderTheTarget) {
    TraceHarness h;
    h.fields.texts[Field::Host] = "target.lab";
    h.fields.resolve = true;
    h.route(4);
    // The capture copies the old hook before the new one is assigned, so inner is the route and
    // not this lambda itself.
    h.icmp.onRequest = [&, inner = h.icmp.onRequest](const fake::EchoRequest& r) {
        // A silent router is a hop of its own with a timeout row, and the trace goes on past it.
        if (r.ttl == 3) h.icmp.outcomes.push_back(EchoOutcome::none());
        else inner(r);
    };
    h.trace();
    EXPECT_EQ(h.list.rows, (std::vector<ResultRow>{row("1", "OK", "198.18.1.1", "r1.lab", "1"),
                                                   row("2", "timeout", "?.?.?.?", "<unknown>", "0"),
                                                   row("3", "OK", "198.18.3.2", "target.lab", "2")}));
    EXPECT_EQ(h.tree.lines(), (QStringList{"target.lab (198.18.3.2)", "  Hop # 01 r1.lab (198.18.1.1)  1ms",
                                           "  Hop # 02 Timeout", "  Hop # 03 target.lab (198.18.3.2)  2ms"}));
}

TEST(TraceOperation, EveryRequestOfAProbeIsAHopOfTheSameNumber) {
    TraceHarness h;
    h.fields.texts[Field::Host] = "target.lab";
    h.fields.texts[Field::Packets] = "2";
    h.route(3);
    h.trace();
    // Two packets give two requests per time to live. The row number follows the time to live and
    // not the count of rows, hence 1, 1, 2, 2.
    EXPECT_EQ(h.ttls(), (std::vector<int>{2, 2, 3, 3}));
    QStringList numbers;
    for (const auto& r : h.list.rows) numbers << r.Number;
    EXPECT_EQ(numbers, (QStringList{"1", "1", "2", "2"}));
}

TEST(TraceOperation, SilentTargetRunsToTtl255) {
    TraceHarness h;
    h.fields.name = false;
    h.fields.texts[Field::IP] = "198.18.9.9";
    // No answer is scripted, so every request times out.
    h.trace();
    // Times to live 2 to 255 make 255 - 2 + 1 = 254 probes.
    ASSERT_EQ(h.icmp.requests.size(), 254u);
    EXPECT_EQ(h.icmp.requests.front().ttl, 2);
    EXPECT_EQ(h.icmp.requests.back().ttl, 255);
    EXPECT_EQ(h.list.rows.back(), row("254", "timeout", "?.?.?.?", "<unknown>", "0"));
    // The tree line holds two digits of the hop number, zero-filled below 10 and cut to the last
    // two above 99: hop 254 reads 54 here, while the row has the full number.
    EXPECT_EQ(messageLines(h.tree).back(), "Hop # 54 Timeout");
    // The loop ran out by itself, so its counter stands one past the last probe; a trace ended by
    // cancel keeps the value of its last probe instead.
    EXPECT_EQ(h.run().traceTtl, 256);
    EXPECT_EQ(h.icmp.closes, 1);
}

TEST(TraceOperation, CancelTakesEffectAfterTheCurrentProbe) {
    TraceHarness h;
    h.fields.texts[Field::Host] = "target.lab";
    h.fields.texts[Field::Packets] = "2";
    h.route(10);
    // Pressed during the first request of the probe with time to live 3.
    h.icmp.onRequest = [&, inner = h.icmp.onRequest](const fake::EchoRequest& r) {
        // The reply is queued before the cancel, so the cancelled probe still has its answers.
        inner(r);
        if (r.ttl == 3) h.control.Command_Click();
    };
    h.trace();
    // Cancel is looked at between probes and not between requests, so the second request with time
    // to live 3 still goes out and gets its row.
    EXPECT_EQ(h.ttls(), (std::vector<int>{2, 2, 3, 3}));
    EXPECT_EQ(h.list.rows.size(), 4u);
    EXPECT_EQ(h.run().traceTtl, 3);
    EXPECT_EQ(h.icmp.closes, 1);
    EXPECT_EQ(h.sockets.cleanups, 1);
}

TEST(TraceOperation, ReplyOfAnEarlierRunIsNotTakenForTheTarget) {
    TraceHarness h;
    h.fields.name = false;
    h.fields.texts[Field::IP] = "198.18.3.2";
    // The old address equals the target. The probes with time to live 2 and 3 get no reply, so a
    // trace that compared this leftover would end after the first of them.
    h.run().replyAddress = "198.18.3.2";  // left by a ping of the same address
    h.icmp.onRequest = [&](const fake::EchoRequest& r) {
        if (r.ttl >= 4) h.icmp.outcomes.push_back(EchoOutcome::reply(198, 18, 3, 2, 0, 2, 32, 61));
    };
    h.trace();
    EXPECT_EQ(h.ttls(), (std::vector<int>{2, 3, 4}));
}

TEST(TraceOperation, AddressModeEmptiesOrLooksUpTheHostBox) {
    struct Case { bool resolve; const char* host; const char* branch; };
    const Case cases[] = {
        {false, "", "<no hostname> (198.18.3.2)"},
        {true, "target.lab", "target.lab (198.18.3.2)"},
    };
    for (const Case& c : cases) {
        TraceHarness h;
        h.fields.name = false;
        h.fields.resolve = c.resolve;
        h.fields.texts[Field::Host] = "typed";
        h.fields.texts[Field::IP] = "198.18.3.2";
        // The target answers the first probe, so one request is enough to check the boxes and the
        // branch text.
        h.route(2);
        h.trace();
        // In address mode the Host box is output: emptied without lookup, filled with the found
        // name with it. What was typed there is lost either way.
        EXPECT_EQ(h.fields.texts[Field::Host], c.host);
        EXPECT_EQ(branches(h.tree), QStringList{c.branch});
        EXPECT_EQ(h.icmp.requests.at(0).destination, fake::address(198, 18, 3, 2));
    }
}

// The forms differ only in writing: 0306 and 0xC6 are 198 in octal and hexadecimal, and 770 is 3 *
// 256 + 2, which fills the last two bytes. The end of the trace therefore has to be decided on the
// parsed address and not on the text alone.
TEST(TraceOperation, AddressTextNotInDottedFormStopsAtTheTarget) {
    // inet_addr reads each of these as 198.18.3.2; no reply's source equals the text.
    for (const char* typed : {"198.18.3.02", "198.18.3.2 ", "0306.022.3.2", "0xC6.0x12.0x3.0x2", "198.18.770"}) {
        TraceHarness h;
        h.fields.name = false;
        h.fields.texts[Field::IP] = typed;
        h.route(4);
        h.trace();
        // The text goes to the parser as typed, trailing space included, and the box keeps it as
        // well.
        EXPECT_EQ(h.sockets.inetAddrTexts, std::vector<QByteArray>{typed});
        EXPECT_EQ(h.ttls(), (std::vector<int>{2, 3, 4})) << typed;
        EXPECT_EQ(h.fields.texts[Field::IP], typed);
        ASSERT_FALSE(h.list.rows.empty());
        EXPECT_EQ(h.list.rows.back().Address, "198.18.3.2") << typed;
    }
}

TEST(TraceOperation, AnyAddressIsReachedByTheLoopbackAnswer) {
    struct Case { const char* typed; size_t probes; };
    // Only 0.0.0.0 is answered from loopback; any other target is not reached by it.
    for (const Case& c : {Case{"0.0.0.0", 1}, Case{"0", 1}, Case{"198.18.3.2", 254}}) {
        TraceHarness h;
        h.fields.name = false;
        h.fields.texts[Field::IP] = c.typed;
        h.icmp.onRequest = [&](const fake::EchoRequest&) {
            h.icmp.outcomes.push_back(EchoOutcome::reply(127, 0, 0, 1, 0, 0, 32, 64));
        };
        h.trace();
        EXPECT_EQ(h.icmp.requests.size(), c.probes) << c.typed;
        // The probe count doubles as the hop number of the last row, as both start at 1 with time
        // to live 2.
        EXPECT_EQ(h.list.rows.back(), row(QString::number(c.probes), "OK", "127.0.0.1", "<no hostname>", "0")) << c.typed;
    }
}

TEST(TraceOperation, UnknownNameGivesOneErrorRowAndNoProbe) {
    TraceHarness h;
    // The harness knows no host by this name, so the forward lookup fails.
    h.fields.texts[Field::Host] = "gw";
    h.trace();
    EXPECT_EQ(h.list.rows, (std::vector<ResultRow>{row("1", "error", "?.?.?.?", "gw", "")}));
    EXPECT_EQ(h.tree.lines(), (QStringList{"gw (?.?.?.?)", "  gw (?.?.?.?) Host Not Found"}));
    // The echo handle is created only after the target is known, so there is none to close, but
    // the sockets were started and must be cleaned up.
    EXPECT_EQ(h.icmp.creates, 0);
    EXPECT_TRUE(h.icmp.requests.empty());
    EXPECT_EQ(h.sockets.cleanups, 1);
}

TEST(TraceOperation, BothBoxesEmptyShowsTheBoxOnly) {
    TraceHarness h;
    h.trace();
    EXPECT_EQ(h.boxes.shown, QStringList{"No Host Name or IP Address specified"});
    EXPECT_TRUE(h.list.rows.empty());
    EXPECT_EQ(h.icmp.creates, 0);
    // The sockets are started before the boxes are looked at, so even this run needs its cleanup.
    EXPECT_EQ(h.sockets.startups, 1);
    EXPECT_EQ(h.sockets.cleanups, 1);
}

TEST(TraceOperation, TabChangeStartsTheBranchAnew) {
    TraceHarness h;
    h.fields.texts[Field::Host] = "target.lab";
    h.route(4);
    // Yields per probe: before the request, after the reply, after the probe.
    h.yield.onYield = [&](int call) {
        // Call 3 is the yield after the first probe, so hop 1 has been written already and is
        // wiped here.
        if (call == 3) {
            h.list.clearRows();
            h.tree.clear();
            h.run().RowCounter = 0;
        }
    };
    h.trace();
    EXPECT_EQ(h.list.rows.size(), 2u);
    // Numbers follow the time to live, so the list goes on with hop 2 although the row counter was
    // reset. The missing branch is added again by the next line that needs it.
    EXPECT_EQ(h.list.rows.front().Number, "2");
    EXPECT_EQ(h.tree.lines(), (QStringList{"target.lab (198.18.3.2)", "  Hop # 02 <no hostname> (198.18.2.1)  1ms",
                                           "  Hop # 03 <no hostname> (198.18.3.2)  2ms"}));
}

TEST(TraceOperation, StopAtAYieldClosesEverythingAndSendsNoMoreProbes) {
    // Yields: 1 before the first request, 2 after its reply, 3 after the
    // probe, 4 before the second probe's request, 5 after its reply.
    struct Case { int stopAt; size_t requests; size_t rows; };
    // At yield 2 the reply has arrived but its row is not written yet, so the stop leaves one
    // request and no row. At yield 5 the same happens to the second probe, and only the first has
    // a row.
    const Case cases[] = {{1, 0, 0}, {2, 1, 0}, {3, 1, 1}, {4, 1, 1}, {5, 2, 1}};
    for (const Case& c : cases) {
        TraceHarness h;
        h.fields.texts[Field::Host] = "target.lab";
        h.route(10);
        // A close result of 0 means failure.
        h.icmp.closeResult = 0;  // even a failing close shows nothing now
        h.yield.onYield = [&](int call) {
            if (call == c.stopAt) h.stop();
        };
        h.trace();
        EXPECT_EQ(h.icmp.requests.size(), c.requests) << c.stopAt;
        EXPECT_EQ(h.list.rows.size(), c.rows) << c.stopAt;
        EXPECT_EQ(h.icmp.closes, 1) << c.stopAt;
        EXPECT_EQ(h.sockets.cleanups, 1) << c.stopAt;
        EXPECT_TRUE(h.boxes.shown.isEmpty()) << c.stopAt;
    }
}

TEST(TraceOperation, TestsAfterEachProbeSeeWhatTheProbesYieldChanged) {
    // Yields per probe: before the request, after the reply, after the probe.
    struct Case { const char* what; std::function<void(fake::Harness&)> act; };
    const Case cases[] = {
        // The address box is read afresh: a hop's address typed in ends the trace.
        {"address edited", [](fake::Harness& h) { h.fields.texts[Field::IP] = "198.18.1.1"; }},
        {"cancel pressed", [](fake::Harness& h) { h.control.Command_Click(); }},
    };
    for (const Case& c : cases) {
        TraceHarness h;
        h.fields.name = false;
        h.fields.texts[Field::IP] = "198.18.3.2";
        h.route(10);
        h.yield.onYield = [&](int call) {
            if (call == 3) c.act(h);
        };
        h.trace();
        EXPECT_EQ(h.ttls(), std::vector<int>{2}) << c.what;
        EXPECT_EQ(h.icmp.closes, 1) << c.what;
        EXPECT_EQ(h.sockets.cleanups, 1) << c.what;
    }
}
