/*
 * Drives the echo engine directly on a harness whose handle is already open, and checks the
 * requests, rows, tree lines and boxes that result. A test fills the boxes, may script outcomes
 * that answer the requests in order, and calls send(); a request with no scripted outcome times
 * out. The engine yields before each request and again after a reply, and the tests use those
 * yields to edit a box, look at the run's state or stop it. send() gives false when the run was
 * stopped.
 */
#include "EchoTestSupport.h"

#include <gtest/gtest.h>

using namespace ps;
using namespace ps::test;
using fake::EchoOutcome;

// The box is rewritten only when its number is outside 32 to 128 or unreadable. 100.5 therefore
// stays in the box while the payload has 100 bytes, the half going to the even number.
TEST(EchoEngine, PacketSizeIsClampedInTheFieldAndSizesThePayload) {
    struct Case { const char* typed; const char* field; int bytes; };
    const Case cases[] = {
        {"abc", "32", 32},  {"", "32", 32},     {"10", "32", 32},  {"-5", "32", 32},    {"200", "128", 128},
        {"64", "64", 64},   {"100.5", "100.5", 100}, {" 40 ", " 40 ", 40}, {"128", "128", 128},
        {"31.9", "32", 32}, {"128.4", "128", 128}, {"32", "32", 32}, {"&H40", "&H40", 64},
    };
    for (const Case& c : cases) {
        EchoHarness h;
        h.fields.texts[Field::PacketSize] = c.typed;
        ASSERT_TRUE(h.send());
        EXPECT_EQ(h.fields.texts[Field::PacketSize], c.field) << c.typed;
        // Stops this test before the index below could read from an empty vector.
        ASSERT_EQ(h.icmp.requests.size(), 1u);
        EXPECT_EQ(h.icmp.requests[0].payload.size(), c.bytes) << c.typed;
    }
}

// The pattern is a to w, 23 letters, repeated without a break. 32 bytes are one round and 9
// letters, ending in i; 64 are two rounds and 18, ending in r; 128 are five rounds and 13, ending
// in m.
TEST(EchoEngine, PayloadIsTheStartOfTheLetterPattern) {
    const std::pair<const char*, const char*> cases[] = {
        {"32", "abcdefghijklmnopqrstuvwabcdefghi"},
        {"64", "abcdefghijklmnopqrstuvwabcdefghijklmnopqrstuvwabcdefghijklmnopqr"},
        {"128", "abcdefghijklmnopqrstuvwabcdefghijklmnopqrstuvwabcdefghijklmnopqrstuvwabcdefghijklmnopqrstuvw"
                "abcdefghijklmnopqrstuvwabcdefghijklm"},
    };
    for (auto [size, bytes] : cases) {
        EchoHarness h;
        h.fields.texts[Field::PacketSize] = size;
        ASSERT_TRUE(h.send());
        EXPECT_EQ(h.icmp.requests.at(0).payload, QByteArray(bytes)) << size;
        EXPECT_EQ(h.ops().echo.EchoPayload, QString::fromLatin1(bytes)) << size;
    }
    // As long as the largest size allowed, so cutting it short is enough for every payload.
    EXPECT_EQ(EchoEngine::Pattern().size(), 128);
}

TEST(EchoEngine, PacketCountIsValidatedAndReadOnce) {
    struct Case { const char* typed; const char* field; size_t requests; };
    // "2d1" and a trailing carriage return count as unreadable and give 1, while a line feed or
    // tab around the number is accepted and left in the box. 3.5 sends 4 and 2.5 sends 2, halves
    // going to even.
    const Case cases[] = {
        {"0", "1", 1},   {"-3", "1", 1},   {"", "1", 1},       {"abc", "1", 1},  {"2.5", "2.5", 2},
        {" 3 ", " 3 ", 3}, {"3.5", "3.5", 4}, {"0.7", "1", 1},  {"4", "4", 4},
        {"2d1", "1", 1}, {"3\r", "1", 1}, {"\n2\t", "\n2\t", 2},
    };
    for (const Case& c : cases) {
        EchoHarness h;
        h.fields.texts[Field::Packets] = c.typed;
        // Editing the field during the run does not change the count.
        h.yield.onYield = [&](int) { h.fields.texts[Field::Packets] = "9"; };
        ASSERT_TRUE(h.send());
        // The first yield comes before the first request, so the box already holds 9 while
        // requests are sent. A count read again inside the loop would show here.
        EXPECT_EQ(h.icmp.requests.size(), c.requests) << c.typed;
    }
    // The field keeps the corrected text when nobody edits it.
    for (const Case& c : cases) {
        EchoHarness h;
        h.fields.texts[Field::Packets] = c.typed;
        ASSERT_TRUE(h.send());
        EXPECT_EQ(h.fields.texts[Field::Packets], c.field) << c.typed;
    }
}

TEST(EchoEngine, CountAboveTheLargestIsTakenAsTheLargest) {
    // 32767.5 is the edge: it would round to 32768, one too many. Each entry really sends 32767
    // requests, so more entries make the test noticeably slower.
    const char* cases[] = {"40000", "1e9", "32767.5"};
    for (const char* typed : cases) {
        EchoHarness h;
        h.fields.texts[Field::Packets] = typed;
        ASSERT_TRUE(h.send());
        EXPECT_EQ(h.fields.texts[Field::Packets], "32767") << typed;
        EXPECT_EQ(h.icmp.requests.size(), 32767u) << typed;
    }
    // The largest count itself must run to its end, with the last row's number and the row counter
    // both reaching 32767.
    EchoHarness h;
    h.fields.texts[Field::Packets] = "32767";
    ASSERT_TRUE(h.send());
    EXPECT_EQ(h.icmp.requests.size(), 32767u);
    EXPECT_EQ(h.list.rows.back().Number, "32767");
    EXPECT_EQ(h.run().RowCounter, 32767);
}

TEST(EchoEngine, EveryRequestCarriesTheRunsParameters) {
    EchoHarness h;
    h.fields.texts[Field::Packets] = "2";
    // send() starts at the engine, so the target is set by hand here. The handle 7 expected below
    // is the one EchoHarness puts in the run.
    h.run().target = fake::address(10, 0, 0, 9);
    h.step.ttl = 77;
    ASSERT_TRUE(h.send());
    ASSERT_EQ(h.icmp.requests.size(), 2u);
    for (const auto& r : h.icmp.requests) {
        EXPECT_EQ(r.handle, 7u);
        EXPECT_EQ(r.destination, fake::address(10, 0, 0, 9));
        EXPECT_EQ(r.ttl, 77);
        EXPECT_EQ(r.timeoutMs, 2700u);
    }
}

TEST(EchoEngine, YieldsBeforeEveryRequest) {
    EchoHarness h;
    h.fields.texts[Field::Packets] = "3";
    std::vector<int> yieldsAtRequest;
    // Notes how many yields have happened when each request goes out. Time-outs add no yield of
    // their own, so the count rises by exactly one each time; scripted replies would add more.
    h.icmp.onRequest = [&](const fake::EchoRequest&) { yieldsAtRequest.push_back(h.yield.calls); };
    ASSERT_TRUE(h.send());
    EXPECT_EQ(yieldsAtRequest, (std::vector<int>{1, 2, 3}));
}

TEST(EchoEngine, PingRequestWithoutReplyIsATimeoutRow) {
    EchoHarness h;
    h.fields.texts[Field::Packets] = "2";
    // The counter is raised before the row is written, so 4 makes the first row number 5. A ping's
    // time-out takes its address and host from the boxes.
    h.run().RowCounter = 4;
    ASSERT_TRUE(h.send());
    EXPECT_EQ(h.list.rows, (std::vector<ResultRow>{row("5", "timeout", "10.0.0.9", "gw", "0"),
                                                   row("6", "timeout", "10.0.0.9", "gw", "0")}));
    EXPECT_EQ(messageLines(h.tree), (QStringList{"Timeout", "Timeout"}));
}

// The hop is the time to live less one. The row shows it in full, but the tree line keeps two
// digits: 2 gives 01, and 155 gives 154 in the row and 54 in the line.
TEST(EchoEngine, TraceProbeWithoutReplyIsATwoDigitHop) {
    struct Case { int ttl; const char* number; const char* line; };
    const Case cases[] = {
        {2, "1", "Hop # 01 Timeout"},   {10, "9", "Hop # 09 Timeout"}, {11, "10", "Hop # 10 Timeout"},
        {13, "12", "Hop # 12 Timeout"}, {155, "154", "Hop # 54 Timeout"},
    };
    for (const Case& c : cases) {
        EchoHarness h;
        h.trace(c.ttl);
        h.run().RowCounter = 3;
        ASSERT_TRUE(h.send());
        EXPECT_EQ(h.list.rows, (std::vector<ResultRow>{row(c.number, "timeout", "?.?.?.?", "<unknown>", "0")}))
            << c.ttl;
        EXPECT_EQ(messageLines(h.tree), QStringList{c.line}) << c.ttl;
        EXPECT_EQ(h.icmp.requests.at(0).ttl, c.ttl);
        // A trace step numbers its row by hop and must leave the ping's row counter alone.
        EXPECT_EQ(h.run().RowCounter, 3);
    }
}

TEST(EchoEngine, ReplySetsTheReplyAddressBeforeItIsInterpreted) {
    EchoHarness h;
    h.icmp.outcomes.push_back(EchoOutcome::reply(192, 168, 0, 1, 0, 10, 32, 128));
    int yieldsBefore = 0;
    h.icmp.onRequest = [&](const fake::EchoRequest&) { yieldsBefore = h.yield.calls; };
    QString seenAtYield;
    h.yield.onYield = [&](int call) {
        // The yield after the request is the first point where other code can run once the reply
        // is in. The address must be set by then, or the window would still see the earlier one.
        if (call == yieldsBefore + 1) seenAtYield = h.run().replyAddress;
    };
    ASSERT_TRUE(h.send());
    EXPECT_EQ(seenAtYield, "192.168.0.1");
    EXPECT_EQ(h.run().replyAddress, "192.168.0.1");
}

// A reply scripted in milliseconds alone reaches the sinks with the
// microseconds that agree; one scripted in microseconds keeps them.
TEST(EchoEngine, RepliesReachTheSinksWithMicrosecondsThatAgreeWithTheRow) {
    EchoHarness h;
    fake::Lines recorded;
    h.sinks.addSink(recorded);
    h.fields.texts[Field::Packets] = "2";
    h.icmp.outcomes.push_back(EchoOutcome::reply(10, 0, 0, 9, 0, 7, 32, 64));
    EchoOutcome quick = EchoOutcome::reply(10, 0, 0, 9, 0, 0, 32, 64);
    // 420 microseconds are less than one millisecond, so the row shows 0 while the sink still gets
    // the finer time. The first reply has only 7 ms and must arrive as 7000.
    quick.answer->roundTripUs = 420;
    h.icmp.outcomes.push_back(quick);
    ASSERT_TRUE(h.send());
    ASSERT_EQ(recorded.lines.size(), 2u);
    EXPECT_EQ(recorded.lines[0].row.Milliseconds, "7");
    EXPECT_EQ(recorded.lines[1].row.Milliseconds, "0");
    std::vector<std::uint32_t> us;
    // A line without a round trip is entered as 0, so a missing time fails the comparison instead
    // of being dereferenced.
    for (const ResultLine& line : recorded.lines) us.push_back(line.roundTrip ? line.roundTrip->microseconds : 0);
    EXPECT_EQ(us, (std::vector<std::uint32_t>{7000, 420}));
}

TEST(EchoEngine, CreateAndCloseReportTheirFailures) {
    fake::Harness h;
    h.icmp.createResult = 0;
    h.ops().echo.vbIcmpCreateFile(h.run());
    EXPECT_EQ(h.run().handle, 0u);
    EXPECT_EQ(h.boxes.shown, QStringList{"Unable to Create File Handle"});

    // A second harness keeps the box from the failed create out of the list checked for the failed
    // close.
    fake::Harness g;
    g.icmp.createResult = 9;
    g.icmp.closeResult = 0;
    g.ops().echo.vbIcmpCreateFile(g.run());
    g.ops().echo.vbIcmpCloseHandle(g.run());
    EXPECT_EQ(g.boxes.shown, QStringList{"ICMP Closed with Error"});
    // Closing leaves the number in the run, so a handle other than 0 does not prove that it is
    // still open.
    EXPECT_EQ(g.run().handle, 9u);
    EXPECT_EQ(g.icmp.closedHandles, (std::vector<IcmpHandle>{9}));
}

TEST(EchoEngine, StopAtAYieldEndsTheCallWithoutAnotherRequestOrRow) {
    EchoHarness h;
    h.fields.texts[Field::Packets] = "5";
    h.yield.onYield = [&](int call) {
        // Yields 1 and 2 come before the two requests that time out and give rows. The third comes
        // before request 3, so stopping there leaves two of each.
        if (call == 3) h.stop();
    };
    EXPECT_FALSE(h.send());
    EXPECT_EQ(h.icmp.requests.size(), 2u);
    EXPECT_EQ(h.list.rows.size(), 2u);
}
