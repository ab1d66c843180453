/*
 * Runs DNS lookups against fake sockets, resolver and clock, and checks the row, tree node, boxes
 * and status text that each leaves behind. The harness holds one host known in both directions; a
 * test picks the mode, fills both boxes and starts the run. Most runs go through the button's
 * handler, while tests that prepare the tree or make the session's start or cleanup fail call
 * h.dns() directly. Startup and cleanup counts show whether the socket session was opened and
 * closed in pairs.
 */
#include "Fakes.h"

#include <gtest/gtest.h>

namespace {

using ps::Field;
using ps::ResultRow;
using ps::fake::addr;
using ps::fake::address;
using ps::fake::Harness;

// A harness on the DNS tab; runs go through the Execute handler.
struct DnsHarness : Harness {
    // The forward and reverse tables hold the same pair, so both modes end with the same boxes and
    // node. Any other name or address has no entry and gives the failed cases.
    DnsHarness() {
        window.tab = 3;
        sockets.hosts["gw.lab"] = {address(198, 18, 0, 1)};
        reverse.names["198.18.0.1"] = "gw.lab";
    }
    void execute() { control.btnExecute_Click(); }
    // Sets both boxes in either mode, because a run overwrites the box it did not read from and
    // the tests check that old text there is replaced.
    void type(bool nameMode, const QString& host, const QString& ip) {
        fields.name = nameMode;
        fields.texts[Field::Host] = host;
        fields.texts[Field::IP] = ip;
    }
};

// One lookup and all that it leaves behind. ipAfter is also the address expected in the row, and
// msg differs from treeLine only when no name was found.
struct LookupCase {
    const char* label;
    bool nameMode;
    QString host, ip;           // typed
    QString hostAfter, ipAfter;  // the boxes after the run
    QString status;
    QString listHostName;  // as the list shows it
    QString treeLine;      // the lone target node
    QString msg;           // the line handed to the tree
};
// Lets a failing case print its label instead of the raw bytes of the struct.
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.label; }


// In name_unknown the box starts with a valid address, which the failed lookup must replace by
// question marks. In address_unnamed the host box is emptied and the list and node show a
// placeholder, but the message line keeps the empty name and so begins with a space.
const LookupCase kCases[] = {
    {"name_resolves", true, "gw.lab", "", "gw.lab", "198.18.0.1", "OK", "gw.lab", "gw.lab (198.18.0.1)",
     "gw.lab (198.18.0.1)"},
    {"name_unknown", true, "nowhere.lab", "198.18.0.1", "nowhere.lab", "?.?.?.?", "error", "nowhere.lab",
     "nowhere.lab (?.?.?.?)", "nowhere.lab (?.?.?.?)"},
    {"address_named", false, "old text", "198.18.0.1", "gw.lab", "198.18.0.1", "OK", "gw.lab",
     "gw.lab (198.18.0.1)", "gw.lab (198.18.0.1)"},
    {"address_unnamed", false, "old text", "198.18.0.9", "", "198.18.0.9", "error", "<no hostname>",
     "<no hostname> (198.18.0.9)", " (198.18.0.9)"},
};

class DnsLookupCase : public ::testing::TestWithParam<LookupCase> {};

TEST_P(DnsLookupCase, GivesOneRowAndOneNode) {
    const LookupCase& c = GetParam();
    DnsHarness h;
    h.type(c.nameMode, c.host, c.ip);
    // The clock readings before and after the lookup: 5042 - 5000 gives the 42 expected in the
    // row.
    h.ticks.values = {5000, 5042};

    h.execute();

    EXPECT_EQ(h.fields.texts[Field::Host], c.hostAfter);
    EXPECT_EQ(h.fields.texts[Field::IP], c.ipAfter);
    ASSERT_EQ(h.list.rows.size(), 1u);
    EXPECT_EQ(h.list.rows[0], (ResultRow{"1", c.status, c.ipAfter, c.listHostName, "42"}));
    EXPECT_EQ(h.tree.lines(), QStringList{c.treeLine});
    EXPECT_EQ(h.sockets.startups, 1);
    EXPECT_EQ(h.sockets.cleanups, 1);
    EXPECT_TRUE(h.boxes.shown.isEmpty());
    EXPECT_EQ(h.yield.calls, 0);  // a DNS run never yields
    EXPECT_EQ(h.window.status, QStringLiteral("  DNS Lookup completed"));
}

// The line itself shows only as a message node, i.e. when the target's node
// is already there and the run's first message has gone by.
TEST_P(DnsLookupCase, HandsItsLineToTheTree) {
    const LookupCase& c = GetParam();
    DnsHarness h;
    h.type(c.nameMode, c.host, c.ip);
    const QString hostText = c.hostAfter.isEmpty() ? QStringLiteral("<no hostname>") : c.hostAfter;
    h.tree.addTopLevel(c.ipAfter + u' ' + hostText, QStringLiteral("target"));
    h.sinks.history.NewRun = 0;

    h.dns();

    EXPECT_EQ(h.tree.lines(), (QStringList{QStringLiteral("target"), QStringLiteral("  ") + c.msg}));
}

INSTANTIATE_TEST_SUITE_P(Cases, DnsLookupCase, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

struct TickCase {
    const char* label;
    bool nameMode;
    std::uint32_t start, end;
    QString shown;
};
void PrintTo(const TickCase& c, std::ostream* os) { *os << c.label; }


class DnsTicks : public ::testing::TestWithParam<TickCase> {};

// Checks the elapsed time in both modes with start and end readings chosen around the edges of a
// 32-bit tick count.
TEST_P(DnsTicks, ShowTheElapsedMilliseconds) {
    DnsHarness h;
    h.type(GetParam().nameMode, "gw.lab", "198.18.0.1");
    h.ticks.values = {GetParam().start, GetParam().end};

    h.execute();

    ASSERT_EQ(h.list.rows.size(), 1u);
    EXPECT_EQ(h.list.rows[0].Milliseconds, GetParam().shown);
}

// The clock runs while the resolver works: the time shown is the lookup's own.
TEST(DnsOperation, TimeShownCoversTheLookup) {
    for (const bool nameMode : {true, false}) {
        DnsHarness h;
        h.type(nameMode, "gw.lab", "198.18.0.1");
        h.ticks.next = 7000;
        int lookups = 0;
        // Each lookup moves the clock on by 25. A run may ask more than once, so the expected time
        // is 25 times the lookups counted, not a fixed number.
        h.sockets.onLookup = [&](const QByteArray&) { ++lookups, h.ticks.next += 25; };
        h.reverse.onLookup = [&] { ++lookups, h.ticks.next += 25; };
        h.execute();
        ASSERT_EQ(h.list.rows.size(), 1u);
        ASSERT_GT(lookups, 0) << nameMode;
        EXPECT_EQ(h.list.rows[0].Milliseconds, QString::number(25 * lookups)) << nameMode;
    }
}

// The difference has to be taken in unsigned 32-bit arithmetic. 4294967291 is 5 short of the wrap,
// so an end at 10 is 15 ms later; 2147483645 to 2147483652 crosses the sign bit and is 7 ms.
INSTANTIATE_TEST_SUITE_P(
    Wraps, DnsTicks,
    ::testing::Values(TickCase{"name_wrap", true, 4294967291u, 10u, "15"},
                      TickCase{"address_wrap", false, 4294967291u, 10u, "15"},
                      TickCase{"name_sign_bit", true, 2147483645u, 2147483652u, "7"},
                      TickCase{"address_same_tick", false, 77u, 77u, "0"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(DnsOperation, StartMessageIsPaintedBeforeTheLookup) {
    DnsHarness h;
    h.type(true, "gw.lab", "");
    QStringList paintedAtLookup;
    h.sockets.onLookup = [&](const QByteArray&) {
        // Keeps the picture at the first lookup only, since a later lookup in the same run would
        // overwrite it.
        if (paintedAtLookup.isEmpty()) paintedAtLookup = h.window.paintedStatus;
    };

    h.execute();

    EXPECT_EQ(paintedAtLookup, QStringList{QStringLiteral("Looking up Host...")});
    EXPECT_EQ(h.window.status, QStringLiteral("  DNS Lookup completed"));
}

// An empty host box is not refused: no message box appears, the lookup goes ahead, and its answer
// fills the row like any other.
TEST(DnsOperation, EmptyHostIsLookedUpAsTheEmptyName) {
    DnsHarness h;
    h.sockets.hosts[""] = {address(198, 18, 0, 2)};
    h.type(true, "", "");

    h.execute();

    ASSERT_FALSE(h.sockets.lookedUp.empty());
    EXPECT_EQ(h.sockets.lookedUp[0], QByteArray(64, '\0'));
    EXPECT_TRUE(h.boxes.shown.isEmpty());
    ASSERT_EQ(h.list.rows.size(), 1u);
    EXPECT_EQ(h.list.rows[0].Status, QStringLiteral("OK"));
    EXPECT_EQ(h.list.rows[0].Address, QStringLiteral("198.18.0.2"));
}

TEST(DnsOperation, EveryRunShowsOnlyItsOwnRowNumberedOne) {
    DnsHarness h;
    h.type(true, "gw.lab", "");
    // The row and the counter stand for what an earlier run left. Both must be reset at the start,
    // or the new row would be added below the old one or be numbered 10.
    h.list.rows.push_back(ResultRow{"7", "OK", "x", "y", "1"});
    h.Harness::run().RowCounter = 9;

    h.execute();
    h.execute();

    ASSERT_EQ(h.list.rows.size(), 1u);
    EXPECT_EQ(h.list.rows[0].Number, QStringLiteral("1"));
    EXPECT_EQ(h.tree.lines(), QStringList{QStringLiteral("gw.lab (198.18.0.1)")});
    // Two runs open and close two sessions; none is kept open for the next run.
    EXPECT_EQ(h.sockets.startups, 2);
    EXPECT_EQ(h.sockets.cleanups, 2);
}

TEST(DnsOperation, FatalStartStopsBeforeAnyLookup) {
    DnsHarness h;
    h.type(true, "gw.lab", "");
    h.list.rows.push_back(ResultRow{"7", "OK", "x", "y", "1"});
    h.sockets.startupResult = 10091;
    // With no version granted, wVersion stays zero in a new harness, which gives the "0.0" in the
    // second box and makes the failed start fatal.
    h.sockets.grantedVersion.reset();

    h.dns();

    EXPECT_EQ(h.boxes.shown, (QStringList{QStringLiteral("WSock32.dll is not responding!"),
                                          QStringLiteral("WinSock Version 0.0 is not supported ")}));
    EXPECT_TRUE(h.end.status.has_value());
    EXPECT_TRUE(h.sockets.lookedUp.empty());
    EXPECT_TRUE(h.reverse.passed.empty());
    // No session was opened, so none is closed. The old row is gone all the same, because the list
    // is cleared before the start is attempted.
    EXPECT_EQ(h.sockets.cleanups, 0);
    EXPECT_TRUE(h.list.rows.empty());
    EXPECT_TRUE(h.tree.lines().isEmpty());
    EXPECT_EQ(h.Harness::run().RowCounter, 0);
}

TEST(DnsOperation, FailedStartThatPassesTheVersionTestStillLooksUpAndCleansUp) {
    DnsHarness h;
    h.type(false, "", "198.18.0.1");
    h.sockets.startupResult = 10091;
    h.sockets.grantedVersion.reset();
    // 257 is 1 * 256 + 1, version 1.1. The failed start leaves this value in place, so the version
    // test passes and the run goes on after one box.
    h.control.sockets().WSAData.wVersion = 257;  // left by an earlier run

    h.dns();

    EXPECT_EQ(h.boxes.shown, QStringList{QStringLiteral("WSock32.dll is not responding!")});
    EXPECT_EQ(h.reverse.passed.size(), 1u);
    EXPECT_EQ(h.list.rows.size(), 1u);
    EXPECT_EQ(h.sockets.cleanups, 1);
}

TEST(DnsOperation, FailedCleanupEndsAfterTheRow) {
    DnsHarness h;
    h.type(true, "gw.lab", "");
    // Cleanup comes last, so its failure cannot cost the row: the result is already in the list
    // when the box appears and the program is told to end.
    h.sockets.cleanupResults = {-1};

    h.dns();

    ASSERT_EQ(h.list.rows.size(), 1u);
    EXPECT_EQ(h.boxes.shown, QStringList{QStringLiteral("WSock32 Error - -1 occurred in Cleanup")});
    EXPECT_TRUE(h.end.status.has_value());
    EXPECT_EQ(h.sockets.cleanups, 1);
}

TEST(DnsOperation, WindowClosedDuringTheStartBoxLeavesWithTheSessionClosed) {
    DnsHarness h;
    h.type(true, "gw.lab", "");
    h.sockets.startupResult = 10091;
    h.sockets.grantedVersion.reset();
    h.control.sockets().WSAData.wVersion = 257;
    // The box about the failed start is the moment at which the window closes. The run must notice
    // the stop once the box returns, before it looks anything up.
    h.boxes.onShow = [&](const QString&) { h.stop(); };

    h.dns();

    EXPECT_TRUE(h.sockets.lookedUp.empty());
    EXPECT_TRUE(h.list.rows.empty());
    EXPECT_EQ(h.sockets.startups, 1);
    // Leaving early still pairs the one startup with one cleanup, and does so without ending the
    // program.
    EXPECT_EQ(h.sockets.cleanups, 1);
    EXPECT_FALSE(h.end.status.has_value());
}

}  // namespace
