// The rules of the TTL, packet size and count boxes as functions of the text.
#include "engine/Clamps.h"

#include <gtest/gtest.h>

using namespace ps;

namespace {

struct Case {
    const char* typed;
    int value;
    const char* writeBack;  // null: the box keeps its text
};

// Runs one rule over its table. T differs from rule to rule, so values are compared as int, and
// the trace names the rule and the typed text of a failing case.
template <typename T>
void check(clamps::Clamped<T> (*rule)(const QString&), const std::vector<Case>& cases, const char* name) {
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << name << " '" << c.typed << "'");
        const clamps::Clamped<T> out = rule(QString::fromLatin1(c.typed));
        EXPECT_EQ(int(out.value), c.value);
        if (c.writeBack) {
            EXPECT_EQ(out.writeBack, QString::fromLatin1(c.writeBack));
        } else {
            EXPECT_FALSE(out.writeBack.has_value());
        }
    }
}

}  // namespace

TEST(Clamps, EachRuleGivesTheValueAndTheTextToWriteBack) {
    // Halves round to even, so 2.5 gives 2. The lower limit is tested before rounding: 1.9 would
    // round to 2, yet the box is rewritten.
    check(&clamps::ttl,
          {{"64", 64, nullptr}, {"abc", 255, "255"}, {"300", 255, "255"}, {"", 255, "255"}, {"1", 2, "2"},
           {"-5", 2, "2"}, {"2.5", 2, nullptr}, {" 64 ", 64, nullptr}, {"255", 255, nullptr}, {"1.9", 2, "2"}},
          "ttl");
    // Both limits are tested before rounding: 31.9 and 128.4 are rewritten although they would
    // round to 32 and 128.
    check(&clamps::packetSize,
          {{"64", 64, nullptr}, {"abc", 32, "32"}, {"10", 32, "32"}, {"200", 128, "128"}, {"128.4", 128, "128"},
           {"100.5", 100, nullptr}, {"&H40", 64, nullptr}, {"31.9", 32, "32"}},
          "packet size");
    // Here the upper limit allows for rounding: 32767.4 keeps its text, 32767.5 does not.
    check(&clamps::count,
          {{"5", 5, nullptr}, {"0", 1, "1"}, {"abc", 1, "1"}, {"0.7", 1, "1"}, {"3.5", 4, nullptr},
           {"2.5", 2, nullptr}, {"40000", 32767, "32767"}, {"32767.4", 32767, nullptr}, {"32767.5", 32767, "32767"}},
          "count");
}
