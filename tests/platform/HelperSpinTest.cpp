// The spin budget of both ends of the helper's connection: spins that run
// out stop spinning for longer and longer, and a win brings them back.
#include "platform/linux/SpinWait.h"

#include <gtest/gtest.h>

namespace ps::icmp {
namespace {

// How many of the next `n` waits get no spin at all.
int skipped(SpinBudget& b, int n) {
    int none = 0;
    for (int i = 0; i < n; ++i) none += b.next() == 0;
    return none;
}

TEST(SpinBudget, SpinsThatRunOutAreTriedLessAndLessUntilOneWins) {
    SpinBudget b(100'000, 2);  // two processors, whatever this machine has
    EXPECT_EQ(b.next(), 100'000);
    b.ranOut();
    EXPECT_EQ(skipped(b, 32), 32);
    EXPECT_EQ(b.next(), 100'000);  // tried again
    b.ranOut();
    EXPECT_EQ(skipped(b, 64), 64);
    EXPECT_EQ(b.next(), 100'000);
    for (int i = 0; i < 20; ++i) {
        b.ranOut();
        skipped(b, 2048);
    }
    b.ranOut();
    EXPECT_EQ(skipped(b, 1025), 1024) << "never more than 1024 waits without a try";
    b.won();
    b.ranOut();
    EXPECT_EQ(skipped(b, 33), 32) << "a win starts the count again";
}

// On one processor the other end cannot run while this one spins.
TEST(SpinBudget, NeverSpinsOnOneProcessor) {
    SpinBudget b(100'000, 1);
    EXPECT_EQ(skipped(b, 10), 10);
    b.won();
    EXPECT_EQ(b.next(), 0);
}

}  // namespace
}  // namespace ps::icmp
