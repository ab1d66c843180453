// The totals of a ping branch: counts, loss and round trip, rounded halves up.
#include "results/EchoTotals.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace ps;

namespace {

EchoLine ok(int ms) { return {EchoLine::Status::Ok, ms}; }
const EchoLine failed{EchoLine::Status::Error, 0};
const EchoLine timedOut{EchoLine::Status::Timeout, 0};

}  // namespace

TEST(EchoTotals, CountsLossAndRoundTrip) {
    struct Case {
        std::initializer_list<EchoLine> lines;
        const char* text;
    };
    const Case cases[] = {
        {{timedOut}, "1 sent, 0 received, 100% loss"},
        {{failed, timedOut}, "2 sent, 0 received, 100% loss"},
        {{ok(7)}, "1 sent, 1 received, 0% loss\nround trip min/avg/max 7/7/7 ms"},
        // 2.5 ms on average: halves go up.
        {{ok(2), ok(3)}, "2 sent, 2 received, 0% loss\nround trip min/avg/max 2/3/3 ms"},
        // An error status is sent and not received; its time does not count.
        {{ok(10), failed, ok(20)}, "3 sent, 2 received, 33% loss\nround trip min/avg/max 10/15/20 ms"},
        {{ok(4), timedOut, failed}, "3 sent, 1 received, 67% loss\nround trip min/avg/max 4/4/4 ms"},
        // 87.5% loss.
        {{timedOut, timedOut, timedOut, timedOut, timedOut, timedOut, timedOut, ok(0)},
         "8 sent, 1 received, 88% loss\nround trip min/avg/max 0/0/0 ms"},
        {{ok(30), ok(1), ok(6)}, "3 sent, 3 received, 0% loss\nround trip min/avg/max 1/12/30 ms"},
    };
    for (const Case& c : cases) {
        EchoTotals t;
        for (const EchoLine& l : c.lines) t.add(l);
        EXPECT_EQ(t.text().toStdString(), c.text);
    }
}

TEST(EchoTotals, LongRunsKeepExactSums) {
    EchoTotals t;
    for (int i = 0; i < 40000; ++i) t.add(i % 4 == 3 ? timedOut : ok(2'000'000'000));
    EXPECT_EQ(t.text().toStdString(),
              "40000 sent, 30000 received, 25% loss\nround trip min/avg/max 2000000000/2000000000/2000000000 ms");
}
