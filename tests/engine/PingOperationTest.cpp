/*
 * Runs whole pings, and in some cases traces, against a faked network and checks what is left
 * behind: rows, tree lines, boxes shown, requests sent, and handles and socket sessions opened and
 * closed. A test fills the fields and queues the answers first, then starts the run, which uses up
 * one answer per request. To act in the middle of a run, a test hooks onYield, which is called
 * before each request and after each reply, or onShow, which is called while a message box is up.
 * Several tests count those yields, so their number and order matter.
 */
#include "EchoTestSupport.h"

#include <gtest/gtest.h>

using namespace ps;
using namespace ps::test;
using fake::EchoOutcome;

namespace {

// The state the dispatcher leaves before it calls the operation.
struct PingHarness : fake::Harness {
    PingHarness() {
        sinks.beginRun();
        // Rows are numbered by raising this counter first, so 0 makes the first row "1".
        run().RowCounter = 0;
        fields.texts[Field::Packets] = "2";
        fields.texts[Field::TTL] = "64";
        sockets.hosts["target.lab"] = {fake::address(198, 18, 3, 2)};
        reverse.names["198.18.3.2"] = "target.lab";
    }
    // Queues one successful answer from the target with 32 bytes and TTL 61. Tests pass different
    // times so that a row tells which reply it came from.
    void reply(int rtt = 3) { icmp.outcomes.push_back(EchoOutcome::reply(198, 18, 3, 2, 0, rtt, 32, 61)); }
};

}  // namespace

TEST(PingOperation, DispatchEntry) {
    fake::Harness h;
    const DispatchEntry e = PingOperation::dispatchEntry({});
    EXPECT_EQ(e.tab, 1);
    EXPECT_EQ(e.startMessage, "Pinging Host...");
    EXPECT_FALSE(e.repaint);
    EXPECT_EQ(e.name, "Ping");
}

TEST(PingOperation, TtlFieldIsClampedToTwoTo255) {
    // The typed text, the text in the field after the run, and the TTL really sent. Text that is
    // no number becomes 255. The limits are tested before rounding, so 1.5 is below 2 and 255.4
    // above 255, and both are rewritten. A value in range keeps its text and is rounded half to
    // even for the request: 2.5 sends 2, 3.5 sends 4.
    struct Case { const char* typed; const char* field; int ttl; };
    const Case cases[] = {
        {"abc", "255", 255}, {"300", "255", 255}, {"1", "2", 2},     {"0", "2", 2},   {"-5", "2", 2},
        {"64", "64", 64},    {"2.5", "2.5", 2},   {" 64 ", " 64 ", 64}, {"", "255", 255}, {"255", "255", 255},
        {"1.5", "2", 2},     {"255.4", "255", 255}, {"3.5", "3.5", 4},
        {"1d2", "255", 255}, {"64\r", "255", 255}, {"1e2", "1e2", 100},
    };
    for (const Case& c : cases) {
        PingHarness h;
        h.fields.name = false;
        h.fields.texts[Field::IP] = "198.18.3.2";
        h.fields.texts[Field::Packets] = "1";
        h.fields.texts[Field::TTL] = c.typed;
        h.ping();
        EXPECT_EQ(h.fields.texts[Field::TTL], c.field) << c.typed;
        // No answer is queued, but the request is recorded all the same, and that is what the TTL
        // check needs.
        ASSERT_EQ(h.icmp.requests.size(), 1u) << c.typed;
        EXPECT_EQ(h.icmp.requests[0].ttl, c.ttl) << c.typed;
    }
}

TEST(PingOperation, NameModePingsTheResolvedAddress) {
    PingHarness h;
    h.fields.texts[Field::Host] = "target.lab";
    h.reply(3);
    h.reply(4);
    h.ping();
    EXPECT_EQ(h.fields.texts[Field::IP], "198.18.3.2");
    ASSERT_EQ(h.icmp.requests.size(), 2u);
    EXPECT_EQ(h.icmp.requests[0].destination, fake::address(198, 18, 3, 2));
    EXPECT_EQ(h.list.rows, (std::vector<ResultRow>{row("1", "OK", "198.18.3.2", "target.lab", "3"),
                                                   row("2", "OK", "198.18.3.2", "target.lab", "4")}));
    // lines() indents a child by two blanks and the reply text brings two of its own, which makes
    // four.
    EXPECT_EQ(h.tree.lines(), (QStringList{"target.lab (198.18.3.2)", "    Reply: Bytes = 32 RTT = 3ms TTL = 61",
                                           "    Reply: Bytes = 32 RTT = 4ms TTL = 61"}));
    // One handle and one socket session serve the whole run, however many packets it sends.
    EXPECT_EQ(h.icmp.creates, 1);
    EXPECT_EQ(h.icmp.closes, 1);
    EXPECT_EQ(h.sockets.startups, 1);
    EXPECT_EQ(h.sockets.cleanups, 1);
    EXPECT_TRUE(h.boxes.shown.isEmpty());
}

TEST(PingOperation, UnknownNameGivesOneErrorRowAndNoRequest) {
    PingHarness h;
    h.fields.texts[Field::Host] = "nohost";
    // A valid target left from earlier: the failed lookup must not fall back on it, so no request
    // may go out.
    h.run().target = fake::address(198, 18, 3, 2);
    h.ping();
    // A failed lookup has an empty time, unlike a timeout, whose time is "0".
    EXPECT_EQ(h.list.rows, (std::vector<ResultRow>{row("1", "error", "?.?.?.?", "nohost", "")}));
    EXPECT_EQ(h.tree.lines(), (QStringList{"nohost (?.?.?.?)", "  nohost (?.?.?.?) Host Not Found"}));
    EXPECT_TRUE(h.icmp.requests.empty());
    // The name is resolved before the ICMP handle is opened, so there is no handle to close here,
    // but the socket session still has to be ended.
    EXPECT_EQ(h.icmp.creates, 0);
    EXPECT_EQ(h.sockets.startups, 1);
    EXPECT_EQ(h.sockets.cleanups, 1);
}

TEST(PingOperation, BothFieldsEmptyShowsTheBoxOnly) {
    PingHarness h;
    // A row from an earlier run: the list is cleared even when the run ends at the message box.
    h.list.rows.push_back(row("9", "old", "", "", ""));
    h.ping();
    EXPECT_EQ(h.boxes.shown, QStringList{"No Host Name or IP Address specified"});
    EXPECT_TRUE(h.list.rows.empty());
    EXPECT_EQ(h.tree.count(), 0);
    EXPECT_TRUE(h.icmp.requests.empty());
    EXPECT_EQ(h.sockets.startups, 1);
    EXPECT_EQ(h.sockets.cleanups, 1);
}

TEST(PingOperation, AddressModeLooksTheHostUpOnlyWhenAsked) {
    // With resolve on, the reverse name replaces whatever the Host box held. With it off, the box
    // stays as it is, empty or not.
    struct Case { bool resolve; const char* hostBefore; const char* hostAfter; };
    const Case cases[] = {
        {true, "old", "target.lab"},
        {false, "old", "old"},
        {false, "", ""},
    };
    for (const Case& c : cases) {
        PingHarness h;
        h.fields.name = false;
        h.fields.resolve = c.resolve;
        h.fields.texts[Field::IP] = "198.18.3.2";
        h.fields.texts[Field::Host] = c.hostBefore;
        h.ping();
        EXPECT_EQ(h.fields.texts[Field::Host], c.hostAfter) << c.resolve;
        EXPECT_EQ(h.sockets.inetAddrTexts, std::vector<QByteArray>{"198.18.3.2"});
        ASSERT_EQ(h.icmp.requests.size(), 2u);
        EXPECT_EQ(h.icmp.requests[0].destination, fake::address(198, 18, 3, 2));
    }
}

TEST(PingOperation, AddressTextGoesToInetAddrUntrimmed) {
    PingHarness h;
    h.fields.name = false;
    h.fields.resolve = false;
    // The leading blank must reach the conversion unchanged; the run must not tidy the text before
    // it.
    h.fields.texts[Field::IP] = " 198.18.3.2";
    h.fields.texts[Field::Packets] = "1";
    h.ping();
    EXPECT_EQ(h.sockets.inetAddrTexts, std::vector<QByteArray>{" 198.18.3.2"});
}

TEST(PingOperation, ZeroHandleMakesEveryRequestATimeout) {
    PingHarness h;
    h.fields.texts[Field::Host] = "target.lab";
    h.icmp.createResult = 0;
    // Answers are queued on purpose, so the timeouts below come from the zero handle and not from
    // an empty queue.
    h.reply();
    h.reply();
    h.ping();
    EXPECT_EQ(h.list.rows, (std::vector<ResultRow>{row("1", "timeout", "198.18.3.2", "target.lab", "0"),
                                                   row("2", "timeout", "198.18.3.2", "target.lab", "0")}));
    EXPECT_EQ(h.tree.lines(), (QStringList{"target.lab (198.18.3.2)", "  Timeout", "  Timeout"}));
    EXPECT_EQ(h.boxes.shown, (QStringList{"Unable to Create File Handle", "ICMP Closed with Error"}));
    // The zero handle is closed like any other, and that failing close brings up the second box.
    EXPECT_EQ(h.icmp.closedHandles, std::vector<IcmpHandle>{0});
}

TEST(PingOperation, CancelDuringAPingIsIgnored) {
    PingHarness h;
    h.fields.texts[Field::Host] = "target.lab";
    h.fields.texts[Field::Packets] = "4";
    h.yield.onYield = [&](int call) {
        // Call 1 is the yield before the first request, so the cancel is pending for the whole
        // run. A ping sends all its packets regardless, and the request is still set at the end.
        if (call == 1) h.control.Command_Click();
    };
    h.ping();
    EXPECT_EQ(h.icmp.requests.size(), 4u);
    EXPECT_EQ(h.list.rows.size(), 4u);
    EXPECT_TRUE(h.control.life().cancelRequested());
}

TEST(PingOperation, TabChangeRenumbersFromOneInAFreshBranch) {
    PingHarness h;
    h.fields.texts[Field::Host] = "target.lab";
    h.fields.texts[Field::Packets] = "4";
    for (int i = 0; i < 4; ++i) h.reply(i);
    // The yields alternate: before each request, after each reply.
    h.yield.onYield = [&](int call) {
        // Call 5 comes before request 3, when two rows exist. The rows, the tree and the counter
        // are reset as on a tab change, so the replies with times 2 and 3 become rows 1 and 2
        // under a new branch.
        if (call == 5) {
            h.list.clearRows();
            h.tree.clear();
            h.run().RowCounter = 0;
        }
    };
    h.ping();
    EXPECT_EQ(h.list.rows, (std::vector<ResultRow>{row("1", "OK", "198.18.3.2", "target.lab", "2"),
                                                   row("2", "OK", "198.18.3.2", "target.lab", "3")}));
    EXPECT_EQ(h.tree.lines(), (QStringList{"target.lab (198.18.3.2)", "    Reply: Bytes = 32 RTT = 2ms TTL = 61",
                                           "    Reply: Bytes = 32 RTT = 3ms TTL = 61"}));
}

TEST(PingOperation, StopAtAYieldClosesEverythingAndAddsNothingMore) {
    // Stop 1 comes before request 1, stop 2 after reply 1 but before its row, stop 3 before
    // request 2.
    for (int stopAt : {1, 2, 3}) {
        PingHarness h;
        h.fields.texts[Field::Host] = "target.lab";
        h.fields.texts[Field::Packets] = "3";
        for (int i = 0; i < 3; ++i) h.reply(i);
        h.icmp.closeResult = 0;  // even a failing close shows nothing now
        h.yield.onYield = [&](int call) {
            if (call == stopAt) h.stop();
        };
        h.ping();
        // Whole-number division gives the rows 0, 0, 1 for the stops 1, 2, 3, and the next line
        // the requests 0, 1, 1. Stop 2 is the case where an answer arrived but gets no row.
        EXPECT_EQ(h.list.rows.size(), size_t(stopAt - 1) / 2) << stopAt;
        EXPECT_EQ(h.icmp.requests.size(), size_t(stopAt) / 2) << stopAt;
        EXPECT_EQ(h.icmp.closes, 1) << stopAt;
        EXPECT_EQ(h.sockets.cleanups, 1) << stopAt;
        EXPECT_TRUE(h.boxes.shown.isEmpty()) << stopAt;
    }
}

// The window closed (or Quit chosen) while the box of a failed open was up:
// the run closes what it opened and writes no field of that window.
TEST(PingOperation, ClosedDuringTheOpenFailureBoxTouchesNoFieldOfTheWindow) {
    for (const bool trace : {false, true}) {
        PingHarness h;
        h.fields.name = false;
        h.fields.texts[Field::IP] = "198.18.3.2";
        // A run that went on to read this field would rewrite "abc" as "255", so the unchanged
        // text shows that it did not.
        h.fields.texts[Field::TTL] = "abc";
        h.fields.texts[Field::PacketSize] = "abc";
        h.icmp.createResult = 0;
        h.boxes.onShow = [&](const QString&) { h.stop(); };
        trace ? h.trace() : h.ping();
        // One box only: the close of the zero handle fails too, but nothing more is shown once the
        // window is gone.
        EXPECT_EQ(h.boxes.shown, QStringList{"Unable to Create File Handle"}) << trace;
        EXPECT_EQ(h.fields.texts[Field::TTL], "abc") << trace;
        EXPECT_EQ(h.fields.texts[Field::PacketSize], "abc") << trace;
        EXPECT_TRUE(h.icmp.requests.empty()) << trace;
        EXPECT_EQ(h.icmp.closes, 1) << trace;
        EXPECT_EQ(h.sockets.cleanups, h.sockets.startups) << trace;
        EXPECT_TRUE(h.list.rows.empty()) << trace;
    }
}

TEST(PingOperation, ClosedDuringTheSessionStartBoxStopsBeforeTheTarget) {
    for (const bool trace : {false, true}) {
        for (const bool name : {true, false}) {
            PingHarness h;
            h.fields.name = name;
            h.fields.texts[Field::Host] = "target.lab";
            h.fields.texts[Field::IP] = "198.18.3.2";
            h.fields.resolve = true;
            // The start fails, but the version it reports still passes.
            h.sockets.startupResult = 10091;
            // Keeps the fake from reporting a version of its own, so the one set on the next line
            // is what the run reads.
            h.sockets.grantedVersion.reset();
            h.control.sockets().WSAData.wVersion = 257;
            h.boxes.onShow = [&](const QString&) { h.stop(); };
            trace ? h.trace() : h.ping();
            SCOPED_TRACE(std::string(trace ? "trace" : "ping") + (name ? ", name mode" : ", address mode"));
            EXPECT_EQ(h.boxes.shown, QStringList{"WSock32.dll is not responding!"});
            // No lookup of any kind may start: neither name to address, nor text to address, nor
            // address to name.
            EXPECT_TRUE(h.sockets.lookedUp.empty());
            EXPECT_TRUE(h.sockets.inetAddrTexts.empty());
            EXPECT_TRUE(h.reverse.passed.empty());
            EXPECT_EQ(h.fields.texts[Field::Host], "target.lab");
            EXPECT_EQ(h.fields.texts[Field::IP], "198.18.3.2");
            EXPECT_EQ(h.icmp.creates, 0);
            EXPECT_EQ(h.sockets.startups, 1);
            // The session is cleaned up even though its start reported an error.
            EXPECT_EQ(h.sockets.cleanups, 1);
            EXPECT_TRUE(h.list.rows.empty());
            EXPECT_FALSE(h.end.status.has_value());
        }
    }
}

// One filled box is enough, whichever the mode: in name mode an empty host box
// is this computer's own name.
TEST(PingOperation, NameModeWithOnlyTheAddressBoxResolvesTheEmptyName) {
    for (const bool trace : {false, true}) {
        PingHarness h;
        h.fields.texts[Field::Host] = "";
        h.fields.texts[Field::IP] = "198.18.9.9";
        h.fields.texts[Field::Packets] = "1";
        h.sockets.hosts[""] = {fake::address(127, 0, 0, 1)};
        // Answers each request as it is made, so the same script serves both kinds of run. The
        // trace ends after one probe, because the answer comes from the address now in the box.
        h.icmp.onRequest = [&](const fake::EchoRequest&) {
            h.icmp.outcomes.push_back(EchoOutcome::reply(127, 0, 0, 1, 0, 1, 32, 64));
        };
        trace ? h.trace() : h.ping();
        SCOPED_TRACE(trace ? "trace" : "ping");
        EXPECT_TRUE(h.boxes.shown.isEmpty());
        ASSERT_FALSE(h.sockets.lookedUp.empty());
        const QByteArray& name = h.sockets.lookedUp.front();
        // The name may be passed with its terminating zero, so the length is counted up to the
        // first zero byte instead of taken from size().
        EXPECT_EQ(qstrnlen(name.constData(), uint(name.size())), 0u);  // the empty name
        EXPECT_EQ(h.fields.texts[Field::IP], "127.0.0.1");
        ASSERT_EQ(h.icmp.requests.size(), 1u);
        EXPECT_EQ(h.icmp.requests[0].destination, fake::address(127, 0, 0, 1));
        ASSERT_EQ(h.list.rows.size(), 1u);
        EXPECT_EQ(h.list.rows[0].Status, "OK");
    }
}
