// The real services where they need no network: sessions, texts, ticks, handles.
#include "platform/linux/LinuxServices.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <time.h>

namespace ps {
namespace {

TEST(LinuxSockets, StartupGrantsVersionOneOneAndCountsSessions) {
    LinuxSockets s;
    WsaData d;
    EXPECT_EQ(s.startup(257, d), 0);
    EXPECT_EQ(d.wVersion, 257);
    EXPECT_EQ(s.startup(257, d), 0);  // nested runs: each start needs its cleanup
    EXPECT_EQ(s.cleanup(), 0);
    EXPECT_EQ(s.cleanup(), 0);
    // Two starts are paid off by two cleanups, so the third fails. The start and cleanup after it
    // show that the failure left the count at 0: at -1, the new start would only reach 0 and its
    // cleanup would fail.
    EXPECT_EQ(s.cleanup(), -1);
    EXPECT_EQ(s.startup(257, d), 0);
    EXPECT_EQ(s.cleanup(), 0);
}

TEST(LinuxSockets, CleanupWithoutSessionFails) {
    LinuxSockets s;
    EXPECT_EQ(s.cleanup(), -1);
}

TEST(LinuxSockets, InetAddrIsTheCLibrarys) {
    LinuxSockets s;
    for (const char* text : {"10.0.0.1", "10.1", "010.0.0.1", "0x0a.0.0.1", "255.255.255.255", "1.2.3.256",
                             "abc", "", " 10.0.0.1", "10.0.0.1 x"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(s.inetAddr(QByteArray(text)), ::inet_addr(text));
    }
    // The last part of a short form fills all the bytes that remain, here three.
    EXPECT_EQ(s.inetAddr("10.1"), ::inet_addr("10.0.0.1"));
    EXPECT_EQ(s.inetAddr("abc"), 0xffffffffu);
}

// inet_aton tells "255.255.255.255" from a rejected text; numeric IPv6 texts
// need no resolver.
TEST(LinuxSockets, NumericTextsTable) {
    LinuxSockets s;
    EXPECT_TRUE(s.inetAton("255.255.255.255"));
    EXPECT_TRUE(s.inetAton("10.1"));
    EXPECT_FALSE(s.inetAton("abc"));
    EXPECT_FALSE(s.inetAton("::1"));
    struct Case {
        const char* text;
        const char* address;  // none: no IPv6 literal
        // The interface index behind the "%". Both "%1" and "%lo" give 1, the loopback's index on
        // Linux.
        std::uint32_t scope;
    } cases[] = {
        {"::1", "::1", 0},
        {"2001:DB8::1", "2001:db8::1", 0},
        {"::ffff:198.18.4.2", "::ffff:198.18.4.2", 0},
        {"fe80::1%1", "fe80::1", 1},
        {"fe80::1%lo", "fe80::1", 1},
        {"198.18.4.2", nullptr, 0},
        {" ::1", nullptr, 0},
        {"::1 ", nullptr, 0},
        {"localhost", nullptr, 0},
        {"", nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Address a = s.ipv6Literal(c.text);
        if (!c.address) {
            EXPECT_TRUE(a.isNone());
            continue;
        }
        Address::V6Bytes b{};
        // inet_pton accepts no zone, which is why the table keeps address and scope apart. The
        // assertion stops a mistyped row from comparing against zero bytes.
        ASSERT_EQ(inet_pton(AF_INET6, c.address, b.data()), 1);
        EXPECT_EQ(a, Address::v6(b, c.scope));
    }
    EXPECT_EQ(s.zoneName(1), "lo");
    EXPECT_EQ(s.zoneName(0), "");
}

TEST(LinuxSockets, NameBufferEndsAtItsFirstNul) {
    // A numeric name needs no resolver traffic.
    LinuxSockets s;
    QByteArray buffer("127.0.0.9");
    // The buffer is now 9 + 1 + 3 = 13 bytes long, and a lookup that used its full length would
    // not see a plain 127.0.0.9.
    buffer.append('\0').append("999");
    auto r = s.getHostByName(buffer);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ(r->front(), Address::v4(::inet_addr("127.0.0.9")));
}

TEST(LinuxReverseLookup, TextThatIsNoAddressGivesEmpty) {
    LinuxReverseLookup r;
    for (const char* text : {"", "abc", "1.2.3.4.5", "300.1.1.1"}) {
        SCOPED_TRACE(text);
        QByteArray t(text);
        EXPECT_TRUE(r.getHost(t).isEmpty());
    }
}

TEST(MonotonicTicks, CountsMillisecondsSinceBootModulo32Bits) {
    MonotonicTicks t;
    timespec before{}, after{};
    clock_gettime(CLOCK_BOOTTIME, &before);
    std::uint32_t tick = t.tickCount();
    clock_gettime(CLOCK_BOOTTIME, &after);
    auto ms = [](const timespec& ts) { return std::uint32_t(std::uint64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000); };
    // Unsigned differences stay right across the wrap at 2^32 ms, about 49.7 days. With before
    // 0xfffffffe, tick 1 and after 2, this checks 3 <= 4; a tick earlier than before would give a
    // huge difference and fail.
    EXPECT_LE(std::uint32_t(tick - ms(before)), std::uint32_t(ms(after) - ms(before)));
    std::uint32_t next = t.tickCount();
    EXPECT_LT(std::uint32_t(next - tick), 1000u);  // never runs backwards
}

TEST(LinuxIcmpEcho, HandleThatIsNotOpen) {
    LinuxIcmpEcho icmp;
    // Here 0 means failure, unlike the socket calls above, where it means success.
    EXPECT_EQ(icmp.close(0), 0);
    EXPECT_EQ(icmp.close(12345), 0);
    EXPECT_FALSE(icmp.sendEcho(12345, Address::v4(::inet_addr("127.0.0.1")), 64, "abc", 2700));
    EXPECT_EQ(icmp.kindOf(12345), LinuxIcmpEcho::SocketKind::None);
}

TEST(LinuxIcmpEcho, HandlesAreSmallKeysClosedOnce) {
    LinuxIcmpEcho icmp;
    IcmpHandle h = icmp.create();
    // Whether the socket opens depends on the host's permissions, so a 0 handle skips the test
    // instead of failing it.
    if (h == 0) GTEST_SKIP() << "no ICMP socket may be opened here (no ping permission, no root)";
    EXPECT_LT(h, 1000u);
    EXPECT_NE(icmp.kindOf(h), LinuxIcmpEcho::SocketKind::None);
    EXPECT_NE(icmp.close(h), 0);
    EXPECT_EQ(icmp.close(h), 0);
}

}  // namespace
}  // namespace ps
