/*
 * Checks how one echo answer or timeout becomes a list row and a tree line. Most tests queue
 * outcomes and call send(), which yields, takes the answer, yields again and then writes the row
 * and the line. h.trace(ttl) switches the same path from ping lines to hop lines. The status table
 * and the functions that build a line are also tested directly, without a run. Since rows are
 * written after the second yield, boxes edited or a stop made during it affect the row of that
 * very answer.
 */
#include "EchoTestSupport.h"
#include "engine/ReplyInterpreter.h"

#include <gtest/gtest.h>

using namespace ps;
using namespace ps::test;
using fake::EchoOutcome;

TEST(StatusTable, KnownCodesHaveTheirTexts) {
    // Texts are compared exactly, so the leading blank of " Bad Destination" is part of the value
    // and shows up again in the rows and lines below.
    const std::pair<int, const char*> cases[] = {
        {0, "Success"},
        {11001, "Buffer too Small"},
        {11002, "Dest Network Not Reachable"},
        {11003, "Dest Host Not Reachable"},
        {11004, "Dest Protocol Not Reachable"},
        {11005, "Dest Port Not Reachable"},
        {11006, "No Resources Available"},
        {11007, "Bad Option"},
        {11008, "Hardware Error"},
        {11009, "Packet too Big"},
        {11010, "Rqst Timed Out"},
        {11011, "Bad Request"},
        {11012, "Bad Route"},
        {11013, "TTL Exprd in Transit"},
        {11014, "TTL Exprd Reassemb"},
        {11015, "Parameter Problem"},
        {11016, "Source Quench"},
        {11017, "Option too Big"},
        {11018, " Bad Destination"},
        {11019, "Address Deleted"},
        {11020, "Spec MTU Change"},
        {11021, "MTU Change"},
        {11022, "Unload"},
        {11050, "General Failure"},
    };
    for (auto [code, text] : cases) EXPECT_EQ(replies::statusText(code), QString(text)) << code;
    // The neighbours of the known codes: both sides of 0, 11000 and 11023 around the main block,
    // 11049 and 11051 around 11050. They give an empty optional, not a default text.
    for (int code : {1, 11000, 11023, 11049, 11051, -1, 12345})
        EXPECT_FALSE(replies::statusText(code).has_value()) << code;
}

// One ping reply through the engine, as the n-th reply of a run.
struct PingReply {
    int status;
    int rtt;
    // The row's status text; status without the underscore is the numeric code the answer carries.
    const char* status_;
    const char* line;
    const char* message;
};

// Status 0 gives the line with bytes, time and TTL. Any other code gives its text and number, and
// a code missing from the table reads "Unknown Status".
TEST(ReplyInterpreter, PingRepliesTakeTheirRoads) {
    const PingReply cases[] = {
        {0, 10, "OK", "  Reply: Bytes = 32 RTT = 10ms TTL = 128", "Success (0)"},
        {11003, 4, "Dest Host Not Reachable", "  Reply: Dest Host Not Reachable (11003)",
         "Dest Host Not Reachable (11003)"},
        {11018, 0, " Bad Destination", "  Reply:  Bad Destination (11018)", " Bad Destination (11018)"},
        {11013, 7, "TTL Exprd in Transit", "  Reply: TTL Exprd in Transit (11013)", "TTL Exprd in Transit (11013)"},
        {12345, 3, "Unknown Status", "  Reply: Unknown Status (12345)", "Unknown Status (12345)"},
    };
    for (const PingReply& c : cases) {
        EchoHarness h;
        // One row is already counted, so the answer becomes row 2 and leaves the counter at 2.
        h.run().RowCounter = 1;
        h.icmp.outcomes.push_back(EchoOutcome::reply(10, 0, 0, 9, c.status, c.rtt, 32, 128));
        ASSERT_TRUE(h.send());
        EXPECT_EQ(h.list.rows, (std::vector<ResultRow>{row("2", c.status_, "10.0.0.9", "gw", QString::number(c.rtt))}))
            << c.status;
        EXPECT_EQ(messageLines(h.tree), QStringList{c.line}) << c.status;
        // For status 0 the message is "Success (0)", although neither the row nor the line of a
        // good reply uses it.
        EXPECT_EQ(replies::statusMessage(c.status), c.message) << c.status;
        EXPECT_EQ(h.run().RowCounter, 2);
    }
}

TEST(ReplyInterpreter, UnknownStatusNeverRepeatsThePreviousMessage) {
    EchoHarness h;
    h.fields.texts[Field::Packets] = "3";
    // A known error comes first, then an unknown code twice: neither unknown answer may take over
    // the text of the one before it.
    h.icmp.outcomes = {EchoOutcome::reply(10, 0, 0, 9, 11003, 1, 32, 64),
                       EchoOutcome::reply(10, 0, 0, 9, 12345, 2, 32, 64),
                       EchoOutcome::reply(10, 0, 0, 9, 12345, 3, 32, 64)};
    ASSERT_TRUE(h.send());
    EXPECT_EQ(messageLines(h.tree),
              (QStringList{"  Reply: Dest Host Not Reachable (11003)", "  Reply: Unknown Status (12345)",
                           "  Reply: Unknown Status (12345)"}));
}

TEST(ReplyInterpreter, RowsOfARunCountOnAcrossRoads) {
    EchoHarness h;
    h.fields.texts[Field::Packets] = "4";
    h.icmp.outcomes = {EchoOutcome::reply(10, 0, 0, 9, 0, 10, 32, 128),
                       EchoOutcome::reply(10, 0, 0, 9, 11003, 0, 32, 128), EchoOutcome::none(),
                       EchoOutcome::reply(10, 0, 0, 9, 0, 12, 32, 128)};
    ASSERT_TRUE(h.send());
    // Good replies, errors and timeouts share one counter, so the silent third request takes
    // number 3 and the next reply goes on with 4.
    EXPECT_EQ(h.list.rows, (std::vector<ResultRow>{row("1", "OK", "10.0.0.9", "gw", "10"),
                                                   row("2", "Dest Host Not Reachable", "10.0.0.9", "gw", "0"),
                                                   row("3", "timeout", "10.0.0.9", "gw", "0"),
                                                   row("4", "OK", "10.0.0.9", "gw", "12")}));
    // All four lines hang under one branch, because the target did not change during the run.
    EXPECT_EQ(branches(h.tree), QStringList{"gw (10.0.0.9)"});
}

TEST(ReplyInterpreter, HopLinesShowTheWholeHopNumber) {
    // The hop is the TTL less one: TTL 11 is hop 10. The line pads it to two digits and the row
    // does not, so TTL 2 gives "01" and "1". Three digits are kept whole, as in 154.
    struct Case { int ttl; const char* number; const char* line; };
    const Case cases[] = {
        {2, "1", "Hop # 01 <no hostname> (10.0.0.1)  5ms"},
        {10, "9", "Hop # 09 <no hostname> (10.0.0.1)  5ms"},
        {11, "10", "Hop # 10 <no hostname> (10.0.0.1)  5ms"},
        {155, "154", "Hop # 154 <no hostname> (10.0.0.1)  5ms"},
    };
    // An expired TTL is the normal answer of a router on the way, so 11013 gives the same "OK" row
    // as an answer with status 0.
    for (int status : {0, 11013}) {
        for (const Case& c : cases) {
            EchoHarness h;
            h.fields.resolve = false;
            h.trace(c.ttl);
            // Any value but the hop number will do: hop rows are numbered from the TTL, and the
            // counter must still be 3 afterwards.
            h.run().RowCounter = 3;
            h.icmp.outcomes.push_back(EchoOutcome::reply(10, 0, 0, 1, status, 5, 32, 250));
            ASSERT_TRUE(h.send());
            EXPECT_EQ(h.list.rows, (std::vector<ResultRow>{row(c.number, "OK", "10.0.0.1", "<no hostname>", "5")}))
                << c.ttl;
            EXPECT_EQ(messageLines(h.tree), QStringList{c.line}) << c.ttl << " " << status;
            EXPECT_EQ(h.run().RowCounter, 3);
        }
    }
}

TEST(ReplyInterpreter, HopsAreLookedUpWhenResolveIsChecked) {
    // A lookup that finds nothing leaves the name in the line empty, while the row shows the
    // placeholder. With lookups off, as in the test above, the line shows the placeholder too.
    struct Case { const char* registered; const char* host; const char* line; };
    const Case cases[] = {
        {"r1.lab", "r1.lab", "Hop # 01 r1.lab (10.0.0.1)  5ms"},
        {nullptr, "<no hostname>", "Hop # 01  (10.0.0.1)  5ms"},
    };
    for (const Case& c : cases) {
        EchoHarness h;
        h.fields.resolve = true;
        if (c.registered) h.reverse.names["10.0.0.1"] = c.registered;
        h.trace(2);
        h.icmp.outcomes.push_back(EchoOutcome::reply(10, 0, 0, 1, 11013, 5, 32, 250));
        ASSERT_TRUE(h.send());
        ASSERT_EQ(h.reverse.passed.size(), 1u);
        // Nine bytes: the eight characters of the address and the terminating zero, which is
        // passed along.
        EXPECT_EQ(h.reverse.passed[0], QByteArray("10.0.0.1\0", 9));
        EXPECT_EQ(h.list.rows, (std::vector<ResultRow>{row("1", "OK", "10.0.0.1", c.host, "5")}));
        EXPECT_EQ(messageLines(h.tree), QStringList{c.line});
    }
}

TEST(ReplyInterpreter, YieldsAfterEveryReply) {
    EchoHarness h;
    h.fields.texts[Field::Packets] = "2";
    h.icmp.outcomes = {EchoOutcome::reply(10, 0, 0, 9, 0, 1, 32, 64), EchoOutcome::reply(10, 0, 0, 9, 0, 1, 32, 64)};
    // The number of rows seen at each yield tells on which side of it a row is written.
    std::vector<size_t> rowsAtYield;
    h.yield.onYield = [&](int) { rowsAtYield.push_back(h.list.rows.size()); };
    ASSERT_TRUE(h.send());
    // before request 1, after reply 1 (before its row), before request 2, after reply 2
    EXPECT_EQ(rowsAtYield, (std::vector<size_t>{0, 0, 1, 1}));
}

TEST(ReplyInterpreter, StopAtTheReplyYieldAddsNothing) {
    EchoHarness h;
    h.icmp.outcomes = {EchoOutcome::reply(10, 0, 0, 9, 0, 1, 32, 64)};
    h.yield.onYield = [&](int call) {
        // The second yield follows the answer. Stopping there makes send() return false and drops
        // the answer, so there is no row and not even a branch in the tree.
        if (call == 2) h.stop();
    };
    EXPECT_FALSE(h.send());
    EXPECT_TRUE(h.list.rows.empty());
    EXPECT_EQ(h.tree.count(), 0);
}

// The user may edit the boxes and the check box during the reply's yield:
// the row shows them as they are after it.
TEST(ReplyInterpreter, RowsReadTheBoxesAfterTheReplysYield) {
    EchoHarness h;
    h.icmp.outcomes.push_back(EchoOutcome::reply(10, 0, 0, 9, 0, 10, 32, 128));
    h.yield.onYield = [&](int call) {
        if (call < 2) return;  // the first yield comes before the request
        h.fields.texts[Field::Host] = "edited";
        h.fields.texts[Field::IP] = "10.0.0.77";
    };
    ASSERT_TRUE(h.send());
    // One packet makes two yields, so the edit was made exactly once, after the answer.
    EXPECT_EQ(h.yield.calls, 2);
    ASSERT_EQ(h.list.rows.size(), 1u);
    EXPECT_EQ(h.list.rows[0], row("1", "OK", "10.0.0.77", "edited", "10"));
}

TEST(ReplyInterpreter, ResolveDnsIsReadAtEveryHopsReply) {
    EchoHarness h;
    h.reverse.names["10.0.0.1"] = "r1";
    h.fields.texts[Field::Packets] = "4";
    h.trace(2);
    for (int i = 0; i < 4; ++i) h.icmp.outcomes.push_back(EchoOutcome::reply(10, 0, 0, 1, 11013, 1, 0, 64));
    // Checked for the first and third reply, each time during the reply's own
    // yield; the yield before each request says the opposite.
    h.yield.onYield = [&](int call) {
        // Calls 2, 4, 6 and 8 follow the replies 1 to 4. Call 2 gives 3 / 2 = 1, which is odd, so
        // the hop is named; call 4 gives 5 / 2 = 2, so it is not.
        const bool named = ((call + 1) / 2) % 2 == 1;
        // An odd call sets the opposite of what the coming reply will use: call 3 checks the box
        // and call 4 clears it. Code that read the box before the request would get every hop
        // wrong.
        h.fields.resolve = call % 2 == 0 ? named : !named;
    };
    ASSERT_TRUE(h.send());
    QStringList hosts;
    for (const auto& r : h.list.rows) hosts << r.HostName;
    EXPECT_EQ(hosts, (QStringList{"r1", "<no hostname>", "r1", "<no hostname>"}));
}

// The lines of answers and time-outs as values: the row, the tree message,
// the kind, the totals' part and the target's key parts from the boxes.
TEST(ReplyLines, AnswersAndTimeOutsAsValues) {
    const EchoAnswer ok = EchoOutcome::reply(10, 0, 0, 9, 0, 12, 32, 61).answer.value();
    const EchoAnswer unreachable = EchoOutcome::reply(10, 0, 0, 1, 11003, 4, 0, 64).answer.value();
    struct Case {
        const char* name;
        ResultLine line;
        ResultLine::Kind kind;
        ResultRow row;
        const char* message;
        // Set for ping lines only; a trace line adds nothing to the totals and has no value here.
        std::optional<EchoLine::Status> echo;
        // The name of the run's target, not of the hop: the hop r1.lab still belongs to the target
        // "gw". An empty name becomes the placeholder here too.
        const char* targetHost;
    };
    // The lines are built by plain calls, with the row or hop number and the box texts passed in,
    // so no harness is needed. A trace call takes the hop's address and name first, then the
    // target's.
    const Case cases[] = {
        {"ping reply", replies::pingReply(ok, 3, "10.0.0.9", "gw"), ResultLine::Kind::Ping,
         row("3", "OK", "10.0.0.9", "gw", "12"), "  Reply: Bytes = 32 RTT = 12ms TTL = 61", EchoLine::Status::Ok,
         "gw"},
        {"ping error", replies::pingReply(unreachable, 4, "10.0.0.9", ""), ResultLine::Kind::Ping,
         row("4", "Dest Host Not Reachable", "10.0.0.9", "<no hostname>", "4"),
         "  Reply: Dest Host Not Reachable (11003)", EchoLine::Status::Error, "<no hostname>"},
        {"ping timeout", replies::pingTimeout(5, "10.0.0.9", "gw"), ResultLine::Kind::Ping,
         row("5", "timeout", "10.0.0.9", "gw", "0"), "Timeout", EchoLine::Status::Timeout, "gw"},
        {"trace hop", replies::traceReply(ok, 1, "10.0.0.9", "r1.lab", "10.0.0.2", "gw"), ResultLine::Kind::Trace,
         row("1", "OK", "10.0.0.9", "r1.lab", "12"), "Hop # 01 r1.lab (10.0.0.9)  12ms", std::nullopt, "gw"},
        {"trace hop without a name", replies::traceReply(ok, 12, "10.0.0.9", "", "10.0.0.2", ""),
         ResultLine::Kind::Trace, row("12", "OK", "10.0.0.9", "<no hostname>", "12"),
         "Hop # 12  (10.0.0.9)  12ms", std::nullopt, "<no hostname>"},
        {"trace timeout", replies::traceTimeout(154, "10.0.0.2", "gw"), ResultLine::Kind::Trace,
         row("154", "timeout", "?.?.?.?", "<unknown>", "0"), "Hop # 54 Timeout", std::nullopt, "gw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.line.kind, c.kind);
        EXPECT_EQ(c.line.row, c.row);
        EXPECT_EQ(c.line.message, c.message);
        EXPECT_EQ(c.line.echo.has_value(), c.echo.has_value());
        // The line above has already reported a mismatch, so this test only keeps an empty
        // optional from being read.
        if (c.echo && c.line.echo) {
            EXPECT_EQ(c.line.echo->status, *c.echo);
        }
        EXPECT_EQ(c.line.targetHost, c.targetHost);
    }
}
