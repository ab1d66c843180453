// Forward and reverse lookups of the real layer against the lab's name server.
#include "LabEnv.h"
#include "platform/linux/LinuxReverseLookup.h"
#include "platform/linux/LinuxSockets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ps::lab {
namespace {

// The order of the names is kept and the tables compare whole vectors, so a case with two
// addresses also fixes the order in which the lookup must return them.
std::vector<Address> addresses(std::initializer_list<const char*> vars) {
    std::vector<Address> v;
    for (const char* var : vars) v.push_back(Address::v4(addr(var)));
    return v;
}

Address v6(const char* var) {
    Address::V6Bytes b{};
    // The address text becomes the raw bytes in network order that Address::v6 takes; b starts as
    // zeros.
    inet_pton(AF_INET6, env(var).c_str(), b.data());
    return Address::v6(b);
}

TEST(NamesLab, ForwardLookupsTable) {
    PS_REQUIRE_LAB();
    LinuxSockets sockets;
    WsaData data;
    ASSERT_EQ(sockets.startup(257, data), 0);
    struct Case {
        std::string name;
        std::vector<Address> expected;
    } cases[] = {
        {env("LAB_TARGET_NAME"), addresses({"LAB_TARGET_ADDR"})},
        {env("LAB_R2_NAME"), addresses({"LAB_R2_ADDR"})},
        {env("LAB_MULTI_NAME"), addresses({"LAB_MULTI_FIRST", "LAB_MULTI_SECOND"})},
        {"", addresses({"LAB_CLIENT_ADDR"})},  // this computer's own name
        {env("LAB_TARGET_ADDR"), addresses({"LAB_TARGET_ADDR"})},
        {env("LAB_TARGET6_NAME"), {v6("LAB_TARGET6_ADDR")}},
        // Both kinds, in the resolver's order (the lab's gai.conf ranks IPv6 first).
        {env("LAB_DUAL_NAME"), {v6("LAB_DUAL6_ADDR"), Address::v4(addr("LAB_DUAL4_ADDR"))}},
        {env("LAB_TARGET6_ADDR"), {v6("LAB_TARGET6_ADDR")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray buffer = QByteArray::fromStdString(c.name);
        // Fills the name up to 64 bytes with zeros: a name of 11 characters gets 53 of them. The
        // std::min keeps the count from going negative, so a longer name gets none and is not cut.
        buffer.append(QByteArray(64 - std::min<qsizetype>(64, buffer.size()), '\0'));
        auto r = sockets.getHostByName(buffer);
        ASSERT_TRUE(r);
        EXPECT_EQ(*r, c.expected);
    }
    EXPECT_EQ(sockets.cleanup(), 0);
}

TEST(NamesLab, NameThatDoesNotExistGivesNoHostEntry) {
    PS_REQUIRE_LAB();
    LinuxSockets sockets;
    EXPECT_FALSE(sockets.getHostByName(QByteArray::fromStdString(env("LAB_NXDOMAIN_NAME"))));
}

TEST(NamesLab, NameLongerThanTheBufferIsLookedUpWhole) {
    PS_REQUIRE_LAB();
    LinuxSockets sockets;
    // A registered name of 70 characters: only the whole of it resolves.
    const std::string longName = env("LAB_LONG_NAME");
    // With a name of 64 characters or fewer, the lookup below would pass even if the name were cut
    // at 64.
    ASSERT_GT(longName.size(), 64u);
    auto r = sockets.getHostByName(QByteArray::fromStdString(longName));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, addresses({"LAB_LONG_ADDR"}));
    // The first 64 characters alone must not resolve, which shows that the answer above came from
    // the full name.
    EXPECT_FALSE(sockets.getHostByName(QByteArray::fromStdString(longName.substr(0, 64))));
}

// Names, IPv4 and IPv6 spellings and unusable text share one table because the result is always
// plain text. In the short form, the last part fills the two low bytes: 1026 is 4 * 256 + 2, which
// gives 4.2.
TEST(NamesLab, ReverseLookupsTable) {
    PS_REQUIRE_LAB();
    LinuxReverseLookup reverse;
    struct Case {
        std::string text;
        std::string name;
    } cases[] = {
        {env("LAB_TARGET_ADDR"), env("LAB_TARGET_NAME")},
        {env("LAB_R2_ADDR"), env("LAB_R2_NAME")},
        {env("LAB_R3_ADDR"), env("LAB_R3_NAME")},
        {"198.18.1026", env("LAB_TARGET_NAME")},  // inet_addr's short form of 198.18.4.2
        {env("LAB_NONAME_ADDR"), ""},              // no name: empty, never the address
        {env("LAB_TARGET6_ADDR"), env("LAB_TARGET6_NAME")},
        {env("LAB_R2_6_ADDR"), env("LAB_R2_6_NAME")},
        {"2001:DB8:4:0::8", env("LAB_DUAL_NAME")},  // any spelling of the address
        {env("LAB_NDFAIL6_ADDR"), ""},
        {"not an address", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QByteArray text = QByteArray::fromStdString(c.text);
        // QByteArray's own terminator lies outside its size; this one is counted, so the lookup
        // gets a text whose last byte is zero.
        text.append('\0');
        EXPECT_EQ(reverse.getHost(text).toStdString(), c.name);
    }
}

}  // namespace
}  // namespace ps::lab
