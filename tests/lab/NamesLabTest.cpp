// Forward and reverse lookups of the real layer against the lab's name server.
#include "LabEnv.h"
#include "platform/linux/LinuxReverseLookup.h"
#include "platform/linux/LinuxSockets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ps::lab {
namespace {

std::vector<Address> addresses(std::initializer_list<const char*> vars) {
    std::vector<Address> v;
    for (const char* var : vars) v.push_back(Address::v4(addr(var)));
    return v;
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray buffer = QByteArray::fromStdString(c.name);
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
    ASSERT_GT(longName.size(), 64u);
    auto r = sockets.getHostByName(QByteArray::fromStdString(longName));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, addresses({"LAB_LONG_ADDR"}));
    EXPECT_FALSE(sockets.getHostByName(QByteArray::fromStdString(longName.substr(0, 64))));
}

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
        {"not an address", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QByteArray text = QByteArray::fromStdString(c.text);
        text.append('\0');
        EXPECT_EQ(reverse.getHost(text).toStdString(), c.name);
    }
}

}  // namespace
}  // namespace ps::lab
