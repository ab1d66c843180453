// The Execute and Cancel handlers: status texts, the run variables they reset,
// the dispatch table, and one run at a time.
#include "Fakes.h"

#include <gtest/gtest.h>

using namespace ps;

namespace {

// What an operation saw when it was called.
struct Seen {
    // The numbers start at -1 and cancel at true, which no test expects, so a check made without
    // the operation having run fails instead of passing by chance.
    int calls = 0;
    QString status;
    int repaints = -1;
    std::int16_t newRun = -1, rowCounter = -1;
    bool cancel = true;
};

// A harness whose test operation records the state it was called in. The registered lambda holds
// this object's address, so a Runs must stay where it was built for as long as its control is
// used.
struct Runs : fake::Harness {
    Seen seen;
    std::function<void()> during;  // extra work inside the operation

    // Puts a recording operation on the given tab. Its name "Test" ends up in the completion text,
    // and repaint decides whether the window is painted before the operation starts.
    void registerTest(int tab, bool repaint = false) {
        control.registerEntry(DispatchEntry{tab, "Testing...", repaint,
                                             [this] {
                                                 // The snapshot is taken before during runs, so a
                                                 // cancel pressed there does not show in seen.cancel
                                                 // of the same run.
                                                 ++seen.calls;
                                                 seen.status = window.status;
                                                 seen.repaints = window.repaints;
                                                 seen.newRun = sinks.history.NewRun;
                                                 seen.rowCounter = run().RowCounter;
                                                 seen.cancel = control.life().cancelRequested();
                                                 if (during) during();
                                             },
                                             "Test"});
    }
    void execute() { control.btnExecute_Click(); }
};

}  // namespace

TEST(RunControl, StartMessageDuringTheRunCompletionAfterIt) {
    Runs r;
    r.registerTest(1);
    // NewRun, RowCounter and the cancel flag get the opposite of what a fresh run needs, so the 1,
    // 0 and false seen later can only come from the reset in Execute.
    r.sinks.history.NewRun = 0;
    r.run().RowCounter = 9;
    r.control.Command_Click();
    r.execute();
    EXPECT_EQ(r.seen.calls, 1);
    EXPECT_EQ(r.seen.status, "Testing...");
    EXPECT_EQ(r.seen.newRun, 1);
    EXPECT_EQ(r.seen.rowCounter, 0);
    EXPECT_FALSE(r.seen.cancel);
    EXPECT_EQ(r.window.statusHistory, (QStringList{"Testing...", "  Test completed"}));
    EXPECT_FALSE(r.control.running());
}

TEST(RunControl, TabWithoutEntryWritesOnlyTheBareCompletion) {
    Runs r;
    r.registerTest(1);
    r.window.tab = 4;
    r.execute();
    EXPECT_EQ(r.seen.calls, 0);
    // The completion is two spaces, the entry's name and " completed". With no entry the name is
    // empty, which leaves three spaces in front, and no start message is written.
    EXPECT_EQ(r.window.statusHistory, (QStringList{"   completed"}));
    EXPECT_EQ(r.sinks.history.NewRun, 1);  // the reset still happens
}

TEST(RunControl, CancelBeforeARunHasNoEffectOnIt) {
    Runs r;
    r.registerTest(1);
    r.control.Command_Click();
    EXPECT_TRUE(r.control.life().cancelRequested());
    r.execute();
    EXPECT_FALSE(r.seen.cancel);
}

TEST(RunControl, CancelDuringARunStaysSetUntilTheNextRun) {
    Runs r;
    r.registerTest(1);
    r.during = [&r] { r.control.Command_Click(); };
    r.execute();
    // The operation has returned by now, so the end of a run does not clear the flag; the start of
    // the next one does, as the second execute shows.
    EXPECT_TRUE(r.control.life().cancelRequested());
    r.during = nullptr;
    r.execute();
    EXPECT_FALSE(r.seen.cancel);
}

TEST(RunControl, EveryExecuteRebuildsTheColumnsAndLeavesTheRows) {
    Runs r;
    r.registerTest(1);
    // One stale column and two rows tell the two lists apart: the column must be gone afterwards,
    // the rows must still be there.
    r.list.columns = {{"stale", 1}};
    r.list.rows = {ResultRow{"1", "OK", "a", "b", "2"}, ResultRow{"2", "OK", "a", "b", "3"}};
    r.execute();
    // Tab 4 has no entry, yet the columns are rebuilt for it too, hence two clears for two
    // presses.
    r.window.tab = 4;
    r.execute();
    EXPECT_EQ(r.list.columnClears, 2);
    ASSERT_EQ(r.list.columns.size(), 5u);
    EXPECT_EQ(r.list.columns.front().first, "#");
    EXPECT_EQ(r.list.rows.size(), 2u);
    EXPECT_EQ(r.list.rowClears, 0);
}

TEST(RunControl, ExecuteDuringARunIsIgnored) {
    Runs r;
    r.registerTest(1);
    std::int16_t rowsAfterNested = -1;
    r.during = [&] {
        EXPECT_TRUE(r.control.running());
        // A second start would turn 3 into 0 and NewRun back into 1, so both values reveal whether
        // the nested press reset anything.
        r.run().RowCounter = 3;
        r.sinks.history.NewRun = 0;
        // If this press were not ignored, the operation would call during again, which presses
        // again, without end.
        r.execute();  // as if pressed during one of the run's yields
        rowsAfterNested = r.run().RowCounter;
        EXPECT_EQ(r.sinks.history.NewRun, 0);
    };
    r.execute();
    EXPECT_EQ(r.seen.calls, 1);
    EXPECT_EQ(rowsAfterNested, 3);
    EXPECT_EQ(r.list.columnClears, 1);
    // The nested press leaves no text of its own: one start and one completion for the two
    // presses.
    EXPECT_EQ(r.window.statusHistory, (QStringList{"Testing...", "  Test completed"}));
    // The next press after the run starts a run again.
    r.during = nullptr;
    r.execute();
    EXPECT_EQ(r.seen.calls, 2);
}

TEST(RunControl, RepaintEntryIsPaintedWithItsStartMessageBeforeTheOperation) {
    for (bool repaint : {false, true}) {
        SCOPED_TRACE(repaint);
        Runs r;
        r.registerTest(3, repaint);
        r.window.tab = 3;
        r.execute();
        // This is the paint count at the moment the operation was called, so 1 proves that the
        // paint came first and was not made up for later.
        EXPECT_EQ(r.seen.repaints, repaint ? 1 : 0);
        EXPECT_EQ(r.window.paintedStatus, repaint ? QStringList{"Testing..."} : QStringList{});
    }
}

TEST(RunControl, RegisteringATabAgainReplacesItsEntry) {
    Runs r;
    r.registerTest(1);  // replaces the ping operation
    // With a host given, the ping operation would have a target to work on, so the zero counts
    // below show that it was replaced and not merely stopped for lack of input.
    r.fields.texts[Field::Host] = "target";
    r.execute();
    EXPECT_EQ(r.seen.calls, 1);
    EXPECT_EQ(r.sockets.startups, 0);
    EXPECT_EQ(r.icmp.creates, 0);
}

TEST(RunControl, NoCompletionMessageWhenTheWindowClosesDuringTheRun) {
    Runs r;
    r.registerTest(1);
    // The stop comes inside the operation, after the start message. The completion is then left
    // out, but the running state is still cleared.
    r.during = [&r] { r.stop(); };
    r.execute();
    EXPECT_EQ(r.window.statusHistory, (QStringList{"Testing..."}));
    EXPECT_FALSE(r.control.running());
}

// Both target fields empty: ping and trace stop at their message box, a
// lookup goes on with the empty name; each run ends with its completion.
TEST(RunControl, OperationsOfTheThreeTabsEndWithTheirCompletion) {
    struct Case {
        int tab;
        const char* start;
        const char* completion;
        bool box;
    };
    const Case cases[] = {{1, "Pinging Host...", "  Ping completed", true},
                          {2, "Tracing Route...", "  Trace completed", true},
                          {3, "Looking up Host...", "  DNS Lookup completed", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        // A fresh harness with nothing registered by the test, so the entries it brings along are
        // the ones under test.
        fake::Harness h;
        h.window.tab = c.tab;
        h.control.btnExecute_Click();
        EXPECT_EQ(!h.boxes.shown.isEmpty(), c.box);
        EXPECT_EQ(h.window.statusHistory, (QStringList{c.start, c.completion}));
        EXPECT_EQ(h.list.columns.size(), 5u);
    }
}
