// The result list and the history tree as the Add procedures fill them,
// against the fake list and tree.
#include "Fakes.h"

#include <gtest/gtest.h>

using namespace ps;

namespace {

enum class Proc { Ping, Trace, Dns };

struct Results : fake::Harness {
    void target(const QString& host, const QString& ip) {
        fields.texts[Field::Host] = host;
        fields.texts[Field::IP] = ip;
    }
    // What the dispatcher does at the start of a run.
    void newRun() { sinks.beginRun(); }
    // A line of `currentRow` for the target the boxes show; the row as the
    // line has it stays for the next line.
    void add(Proc p, const QString& msg) {
        const ResultLine::Kind kind = p == Proc::Ping    ? ResultLine::Kind::Ping
                                      : p == Proc::Trace ? ResultLine::Kind::Trace
                                                         : ResultLine::Kind::Dns;
        const ResultLine line = resultLine(kind, currentRow, msg, fields.texts[Field::IP], fields.texts[Field::Host]);
        sinks.add(line);
        currentRow = line.row;
    }
    void row(const QString& number, const QString& host = "h") {
        currentRow = ResultRow{number, "OK", fields.texts[Field::IP], host, "1"};
    }
    ResultRow currentRow;
    // A tab change between two messages: list and tree emptied underneath.
    void tabChange() {
        list.clearRows();
        tree.clear();
        run().RowCounter = 0;
    }
};

}  // namespace

TEST(ResultsPresenter, SetupListViewLeavesExactlyTheFiveColumnsAndTheRows) {
    Results r;
    r.list.columns = {{"old", 10}, {"other", 20}};
    r.list.rows = {ResultRow{"1", "OK", "a", "b", "2"}};
    r.sinks.list.SetupListView();
    const std::vector<std::pair<QString, int>> expected{
        {"#", 236}, {"Status", 490}, {"IP Address", 1180}, {"Host Name", 1900}, {"(ms)", 1060}};
    EXPECT_EQ(r.list.columns, expected);
    EXPECT_EQ(r.list.rows.size(), 1u);
}

TEST(ResultsPresenter, FirstPingRunBuildsOneBranchWithCounterKeys) {
    Results r;
    r.target("gw", "10.1.2.3");
    r.newRun();
    r.row("1");
    r.add(Proc::Ping, "  Reply: one");
    r.row("2");
    r.add(Proc::Ping, "  Reply: two");

    ASSERT_EQ(r.list.rows.size(), 2u);
    EXPECT_EQ(r.list.rows[0].Number, "1");
    EXPECT_EQ(r.list.rows[1].Number, "2");
    EXPECT_EQ(r.tree.lines(), (QStringList{"gw (10.1.2.3)", "    Reply: one", "    Reply: two"}));
    // The target node took counter value 1; message keys carry two blanks before the value.
    EXPECT_EQ(r.tree.keys(), (QStringList{"10.1.2.3 gw", "  10.1.2.3 gw  2", "  10.1.2.3 gw  3"}));
    EXPECT_EQ(r.sinks.history.NewRun, 0);
    EXPECT_EQ(r.sinks.history.NodeCounter, (std::array<long long, 3>{0, 3, 0}));
}

TEST(ResultsPresenter, NextRunOnATargetReplacesItsBranchAtTheEnd) {
    Results r;
    r.target("a", "10.0.0.1");
    r.newRun();
    r.row("1");
    r.add(Proc::Ping, "a1");
    r.add(Proc::Ping, "a2");  // counter 3
    r.target("b", "10.0.0.2");
    r.newRun();
    r.add(Proc::Ping, "b1");  // 4, 5
    r.target("a", "10.0.0.1");
    r.newRun();
    r.add(Proc::Ping, "a3");  // 6, 7
    r.add(Proc::Ping, "a4");  // 8

    EXPECT_EQ(r.tree.lines(), (QStringList{"b (10.0.0.2)", "  b1", "a (10.0.0.1)", "  a3", "  a4"}));
    EXPECT_EQ(r.tree.keys(), (QStringList{"10.0.0.2 b", "  10.0.0.2 b  5", "10.0.0.1 a", "  10.0.0.1 a  7",
                                          "  10.0.0.1 a  8"}));
    EXPECT_EQ(r.tree.refusedAdds, 0);
    EXPECT_EQ(r.list.rows.size(), 5u);  // the operations empty the list, not the Add procedures
}

TEST(ResultsPresenter, EachProcedureAdvancesItsOwnCounter) {
    Results r;
    r.target("gw", "10.1.2.3");
    r.row("1");
    r.newRun();
    r.add(Proc::Trace, "hop");  // trace: 1, 2
    r.newRun();
    r.add(Proc::Dns, "gw (10.1.2.3)");  // dns: 1, no message node
    r.newRun();
    r.add(Proc::Ping, "reply");  // ping: 1, 2
    EXPECT_EQ(r.sinks.history.NodeCounter, (std::array<long long, 3>{1, 2, 2}));
    EXPECT_EQ(r.tree.keys(), (QStringList{"10.1.2.3 gw", "  10.1.2.3 gw  2"}));
    EXPECT_EQ(r.tree.lines(), (QStringList{"gw (10.1.2.3)", "  reply"}));
}

TEST(ResultsPresenter, DnsLookupGivesALoneTargetNodeAndLaterMessagesGoUnderIt) {
    Results r;
    r.target("gw", "10.1.2.3");
    r.row("1");
    r.newRun();
    r.add(Proc::Dns, "gw (10.1.2.3)");
    EXPECT_EQ(r.tree.keys(), (QStringList{"10.1.2.3 gw"}));
    // A second message within the same run finds the node.
    r.add(Proc::Dns, "again");
    EXPECT_EQ(r.tree.keys(), (QStringList{"10.1.2.3 gw", "  10.1.2.3 gw  2"}));
    // The next run starts the branch anew.
    r.newRun();
    r.add(Proc::Dns, "gw (10.1.2.3)");
    EXPECT_EQ(r.tree.keys(), (QStringList{"10.1.2.3 gw"}));
    EXPECT_EQ(r.sinks.history.NodeCounter[0], 3);
}

TEST(ResultsPresenter, HostNameFallbacks) {
    struct Case {
        Proc proc;
        const char* hostBox;
        const char* rowHost;
        const char* shownHost;
    };
    const Case cases[] = {
        {Proc::Ping, "", "", "<no hostname>"},   {Proc::Trace, "", "", "<no hostname>"},
        {Proc::Dns, "", "", "<no hostname>"},    {Proc::Ping, "gw", "", "gw"},
        {Proc::Dns, "gw", "", "gw"},             {Proc::Trace, "gw", "", "<no hostname>"},
        {Proc::Ping, "gw", "router", "router"},  {Proc::Trace, "gw", "router", "router"},
        {Proc::Dns, "", "router", "router"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.proc) << " host box '" << c.hostBox << "' row '" << c.rowHost << "'");
        Results r;
        r.target(c.hostBox, "10.1.2.3");
        r.newRun();
        r.row("1", c.rowHost);
        r.add(c.proc, "m");
        ASSERT_EQ(r.list.rows.size(), 1u);
        EXPECT_EQ(r.list.rows[0].HostName, c.shownHost);
        EXPECT_EQ(r.currentRow.HostName, c.shownHost);  // the change stays in the row
        const QString host = QString::fromLatin1(c.hostBox).isEmpty() ? "<no hostname>" : c.hostBox;
        EXPECT_EQ(r.tree.keys().first(), "10.1.2.3 " + host);
        EXPECT_EQ(r.tree.lines().first(), host + " (10.1.2.3)");
    }
}

TEST(ResultsPresenter, EmptyAddressBoxGivesAKeyStartingWithTheBlank) {
    Results r;
    r.target("gw", "");
    r.newRun();
    r.row("1");
    r.add(Proc::Ping, "m");
    EXPECT_EQ(r.tree.keys(), (QStringList{" gw", "   gw  2"}));
    EXPECT_EQ(r.tree.lines().first(), "gw ()");
}

TEST(ResultsPresenter, FieldsNotSetKeepThePreviousRowsText) {
    Results r;
    r.target("gw", "10.1.2.3");
    r.newRun();
    r.currentRow = ResultRow{"1", "OK", "10.1.2.3", "", "12"};
    r.add(Proc::Ping, "m1");
    r.currentRow.Number = "2";
    r.target("other", "10.9.9.9");  // the host box changes; the row keeps its host name
    r.add(Proc::Ping, "m2");
    ASSERT_EQ(r.list.rows.size(), 2u);
    EXPECT_EQ(r.list.rows[1], (ResultRow{"2", "OK", "10.1.2.3", "gw", "12"}));
}

TEST(ResultsPresenter, OneAddressUnderTwoHostTextsGivesTwoBranches) {
    Results r;
    r.row("1");
    for (const char* host : {"gw", "GW"}) {
        r.target(host, "10.1.2.3");
        r.newRun();
        r.add(Proc::Ping, QString("reply ") + host);
    }
    EXPECT_EQ(r.tree.lines(), (QStringList{"gw (10.1.2.3)", "  reply gw", "GW (10.1.2.3)", "  reply GW"}));
}

TEST(ResultsPresenter, TabChangeInTheMiddleOfARunStartsTheBranchAnew) {
    Results r;
    r.target("gw", "10.1.2.3");
    r.newRun();
    r.row("1");
    r.add(Proc::Trace, "hop 1");  // 1, 2
    r.add(Proc::Trace, "hop 2");  // 3
    r.tabChange();
    r.row("2");
    r.add(Proc::Trace, "hop 3");  // 4, 5: NewRun is 0, yet there is no node to find
    EXPECT_EQ(r.list.rows.size(), 1u);
    EXPECT_EQ(r.tree.lines(), (QStringList{"gw (10.1.2.3)", "  hop 3"}));
    EXPECT_EQ(r.tree.keys(), (QStringList{"10.1.2.3 gw", "  10.1.2.3 gw  5"}));
}

TEST(ResultsPresenter, TakenMessageKeyAdvancesTheCounterAndKeepsTheLine) {
    Results r;
    r.row("1");
    // A host text that ends in two blanks and digits: its target key has the
    // form of a message key of "gw".
    r.target("gw  5", "10.1.2.3");
    r.newRun();
    r.add(Proc::Ping, "other");  // 1, 2
    r.target("gw", "10.1.2.3");
    r.newRun();
    r.add(Proc::Ping, "first");   // 3, 4
    r.add(Proc::Ping, "second");  // 5 is taken by the other target's node: 6
    EXPECT_EQ(r.tree.refusedAdds, 0);
    EXPECT_EQ(r.list.rows.size(), 3u);
    EXPECT_EQ(r.tree.keys(), (QStringList{"10.1.2.3 gw  5", "  10.1.2.3 gw  5  2", "10.1.2.3 gw",
                                          "  10.1.2.3 gw  4", "  10.1.2.3 gw  6"}));
    EXPECT_EQ(r.tree.lines(), (QStringList{"gw  5 (10.1.2.3)", "  other", "gw (10.1.2.3)", "  first", "  second"}));
}

TEST(ResultsPresenter, TargetKeyEqualToAMessageKeyMatchesThatNode) {
    Results r;
    r.row("1");
    r.target("gw", "10.1.2.3");
    r.newRun();
    r.add(Proc::Ping, "reply");  // 1, "10.1.2.3 gw  2"
    // Within the run the host box now reads "gw  2": the message node is the match.
    r.target("gw  2", "10.1.2.3");
    r.add(Proc::Ping, "under the line");
    EXPECT_EQ(r.tree.keys(), (QStringList{"10.1.2.3 gw", "  10.1.2.3 gw  2", "    10.1.2.3 gw  2  3"}));
    // A new run with that host text removes the message node and starts its own branch.
    r.newRun();
    r.add(Proc::Ping, "own");  // 4, 5
    EXPECT_EQ(r.tree.keys(), (QStringList{"10.1.2.3 gw", "10.1.2.3 gw  2", "  10.1.2.3 gw  2  5"}));
    EXPECT_EQ(r.list.rows.size(), 3u);
}
