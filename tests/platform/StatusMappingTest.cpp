// ICMP errors become the IP status codes whose texts the reply rows show.
#include "platform/linux/IcmpParse.h"

#include <gtest/gtest.h>

#include <set>

namespace ps {
namespace {

// Several codes share one status: net unreachable (3/0), net unknown (3/6) and net prohibited
// (3/9) all give 11002. An unreachable code outside the table, such as 3/200, falls back to 11003,
// the status of host unreachable.
TEST(StatusMapping, NamedErrorsTable) {
    struct Case {
        const char* name;
        std::uint8_t type, code;
        std::int32_t status;
    } cases[] = {
        {"time exceeded in transit", 11, 0, 11013},
        {"time exceeded in reassembly", 11, 1, 11014},
        {"net unreachable", 3, 0, 11002},
        {"host unreachable", 3, 1, 11003},
        {"protocol unreachable", 3, 2, 11004},
        {"port unreachable", 3, 3, 11005},
        {"fragmentation needed", 3, 4, 11009},
        {"source route failed", 3, 5, 11012},
        {"net unknown", 3, 6, 11002},
        {"host unknown", 3, 7, 11003},
        {"net prohibited", 3, 9, 11002},
        {"host prohibited", 3, 10, 11003},
        {"communication administratively prohibited", 3, 13, 11003},
        {"unreachable with a code no one defined", 3, 200, 11003},
        {"parameter problem", 12, 0, 11015},
        {"parameter problem, missing option", 12, 1, 11015},
        {"source quench", 4, 0, 11016},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = icmp::statusFor(c.type, c.code);
        // The result is dereferenced next, so an empty one has to end the test here.
        ASSERT_TRUE(s);
        EXPECT_EQ(*s, c.status);
    }
}

// ICMPv6 numbers its messages differently, which is why it has a lookup of its own. Type 3 is time
// exceeded here but unreachable in ICMPv4, so 3/1 gives 11014 from this function and 11003 from
// the other. Type 4 is a parameter problem here and source quench there.
TEST(StatusMapping, Icmp6ErrorsTable) {
    struct Case {
        const char* name;
        std::uint8_t type, code;
        std::int32_t status;
    } cases[] = {
        {"hop limit exceeded in transit", 3, 0, 11013},
        {"fragment reassembly time exceeded", 3, 1, 11014},
        {"no route to destination", 1, 0, 11002},
        {"beyond scope of source address", 1, 2, 11002},
        {"administratively prohibited", 1, 1, 11003},
        {"source address failed policy", 1, 5, 11003},
        {"reject route", 1, 6, 11003},
        {"address unreachable", 1, 3, 11003},
        {"port unreachable", 1, 4, 11005},
        {"unreachable with a code no one defined", 1, 200, 11003},
        {"packet too big", 2, 0, 11009},
        {"parameter problem, erroneous header field", 4, 0, 11015},
        {"parameter problem, unrecognized next header", 4, 1, 11015},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = icmp::statusFor6(c.type, c.code);
        ASSERT_TRUE(s);
        EXPECT_EQ(*s, c.status);
    }
}

TEST(StatusMapping, Icmp6MessagesThatAnswerNothingHaveNoStatus) {
    // Echo request and reply, the listener messages, neighbour discovery.
    for (std::uint8_t type : {0, 128, 129, 130, 133, 134, 135, 136, 137, 255}) {
        // The cast makes the trace print a number; a std::uint8_t would be streamed as a
        // character.
        SCOPED_TRACE(int(type));
        EXPECT_FALSE(icmp::statusFor6(type, 0));
    }
}

// Echo reply and request (0, 8), redirect (5), router messages (9, 10) and timestamps (13, 14)
// report no failed probe, so the lookup must come back empty rather than fall back to a general
// status.
TEST(StatusMapping, MessagesThatAnswerNothingHaveNoStatus) {
    for (std::uint8_t type : {0, 5, 8, 9, 10, 13, 14, 255}) {
        SCOPED_TRACE(int(type));
        EXPECT_FALSE(icmp::statusFor(type, 0));
    }
}

// Walks the mapping tables themselves instead of chosen cases, so a row added with a status
// outside this set fails. A new status has to be entered here as well.
TEST(StatusMapping, EveryStatusIsOneTheReplyTextsKnow) {
    const std::set<std::int32_t> known = {11002, 11003, 11004, 11005, 11009, 11012, 11013, 11014, 11015, 11016};
    for (const auto& e : icmp::statusTable()) {
        SCOPED_TRACE(std::to_string(e.type) + "/" + std::to_string(e.code));
        EXPECT_TRUE(known.count(e.status));
    }
    for (const auto& e : icmp::statusTable6()) {
        // The prefix tells the two tables apart in a failure message, since both can hold the same
        // type and code, such as 3/0.
        SCOPED_TRACE("ICMPv6 " + std::to_string(e.type) + "/" + std::to_string(e.code));
        EXPECT_TRUE(known.count(e.status));
    }
}

}  // namespace
}  // namespace ps
