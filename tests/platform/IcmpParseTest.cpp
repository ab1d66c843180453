// The parser decides which received packet is the answer to our request.
#include "PacketBuilder.h"
#include "platform/linux/IcmpParse.h"
#include "platform/linux/RawIcmp.h"

#include <gtest/gtest.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <functional>
#include <optional>
#include <string>

namespace ps::test {
namespace {

// These constants are in the form that sockaddr_in keeps in s_addr: icmpErr stores them there
// without conversion, and the parsed source is then compared with the same constant. A value in
// another byte order would fail those comparisons.
const std::uint32_t kClient = ip("198.18.1.2");
const std::uint32_t kTarget = ip("198.18.4.2");
const std::uint32_t kRouter = ip("198.18.2.2");
// The two bytes of the identifier differ, as do those of the sequence below, so a parser that read
// them in the wrong byte order would see 0x3412 and 0x0201 and match nothing.
constexpr std::uint16_t kId = 0x1234;
constexpr std::uint16_t kSeq = 0x0102;
// What the IPv4 parsers are told to wait for: destination, identifier, sequence. The tables keep
// this fixed and vary the packet. The any-address test is the exception and brings its own.
const icmp::Expected kExpected{kTarget, kId, kSeq};

// Our request as it left the client, and the reply that answers it.
Packet request(std::uint16_t id = kId, std::uint16_t seq = kSeq, std::uint32_t dst = kTarget) {
    // The text is 32 bytes long, so the packet has 20 bytes of IP header, 8 of ICMP header and 32
    // of data, 60 in all. The tables edit and cut packets by these offsets. The parameters let an
    // error row quote a request that differs in just one field.
    return ipv4(kClient, dst, 64, IPPROTO_ICMP, icmpMessage(8, 0, id, seq, bytes("abcdefghijklmnopqrstuvwabcdefghi")));
}
// The TTL of 61 differs from the 64 of the request, so an answer that reported the wrong packet's
// TTL would be noticed.
Packet reply(std::uint8_t ttl = 61) {
    return ipv4(kTarget, kClient, ttl, IPPROTO_ICMP, icmpMessage(0, 0, kId, kSeq, bytes("abcdefghijklmnopqrstuvwabcdefghi")));
}

// One row of the raw IPv4 table. The packet is a function so that a row can build a good packet
// and then damage it. The last three fields are read only when ours is true, which is why rejected
// rows leave them out.
struct RawCase {
    std::string name;
    std::function<Packet()> packet;
    bool ours;
    std::int32_t status = 0;
    std::uint32_t source = 0;
    std::size_t dataSize = 0;
};

TEST(IcmpParse, RawPacketsTable) {
    // Byte 0 holds version and header length: 0x44 claims 4 words, 16 bytes, and 0x65 claims
    // version 6. Byte 9 is the protocol, byte 21 the ICMP code and byte 28 the first byte of data.
    // Dropping one byte leaves 59 where the header promises 60. A cut at 24 keeps type, code and
    // checksum but loses identifier and sequence. Rows that alter the quoted request do so before
    // icmpError wraps it, so the quote is what they test, not the outer packet.
    const std::vector<RawCase> cases = {
        {"echo reply", [] { return reply(); }, true, 0, kTarget, 32},
        {"echo reply without data", [] { return ipv4(kTarget, kClient, 61, 1, icmpMessage(0, 0, kId, kSeq, {})); }, true, 0, kTarget, 0},
        {"truncated to the IP header", [] { auto p = reply(); p.resize(24); return p; }, false},
        {"total length beyond the bytes", [] { auto p = reply(); p.pop_back(); return p; }, false},
        {"shorter than an IP header", [] { return Packet(12, 0x45); }, false},
        {"header length below 20", [] { auto p = reply(); p[0] = 0x44; return p; }, false},
        {"IPv6 version nibble", [] { auto p = reply(); p[0] = 0x65; return p; }, false},
        {"wrong identifier", [] { return ipv4(kTarget, kClient, 61, 1, icmpMessage(0, 0, kId + 1, kSeq, bytes("abcd"))); }, false},
        {"wrong sequence (a late reply)", [] { return ipv4(kTarget, kClient, 61, 1, icmpMessage(0, 0, kId, kSeq - 1, bytes("abcd"))); }, false},
        {"foreign source", [] { return ipv4(ip("198.18.8.250"), kClient, 61, 1, icmpMessage(0, 0, kId, kSeq, bytes("abcd"))); }, false},
        {"bad checksum", [] { auto p = reply(); p[28] ^= 0x01; return p; }, false},
        {"not ICMP", [] { auto p = reply(); p[9] = IPPROTO_UDP; return p; }, false},
        {"echo request", [] { return request(); }, false},
        {"time exceeded quoting our request", [] { return ipv4(kRouter, kClient, 63, 1, icmpError(11, 0, request())); }, true, 11013, kRouter, 0},
        {"reassembly time exceeded", [] { return ipv4(kRouter, kClient, 63, 1, icmpError(11, 1, request())); }, true, 11014, kRouter, 0},
        {"host unreachable quoting our request", [] { return ipv4(kRouter, kClient, 62, 1, icmpError(3, 1, request())); }, true, 11003, kRouter, 0},
        {"parameter problem", [] { return ipv4(kRouter, kClient, 62, 1, icmpError(12, 0, request())); }, true, 11015, kRouter, 0},
        {"source quench", [] { return ipv4(kRouter, kClient, 62, 1, icmpError(4, 0, request())); }, true, 11016, kRouter, 0},
        {"error quoting another protocol", [] { auto r = request(); r[9] = IPPROTO_UDP; return ipv4(kRouter, kClient, 62, 1, icmpError(11, 0, r)); }, false},
        {"error quoting another identifier", [] { return ipv4(kRouter, kClient, 62, 1, icmpError(11, 0, request(kId + 1))); }, false},
        {"error quoting another sequence", [] { return ipv4(kRouter, kClient, 62, 1, icmpError(11, 0, request(kId, kSeq + 1))); }, false},
        {"error quoting another destination", [] { return ipv4(kRouter, kClient, 62, 1, icmpError(11, 0, request(kId, kSeq, ip("198.18.4.3")))); }, false},
        {"error quoting an echo reply", [] { return ipv4(kRouter, kClient, 62, 1, icmpError(11, 0, reply())); }, false},
        {"error with the quote cut short", [] { auto r = request(); r.resize(24); return ipv4(kRouter, kClient, 62, 1, icmpError(11, 0, r)); }, false},
        {"error with a bad checksum", [] { auto p = ipv4(kRouter, kClient, 62, 1, icmpError(3, 1, request())); p[21] ^= 0x10; return p; }, false},
        {"redirect quoting our request", [] { return ipv4(kRouter, kClient, 62, 1, icmpError(5, 1, request())); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Packet p = c.packet();
        auto a = icmp::parseRawPacket(p, kExpected);
        // ASSERT leaves the whole test when it fails. That keeps the lines below from reading an
        // empty optional, but it also means the rows after a failing one do not run.
        ASSERT_EQ(a.has_value(), c.ours);
        if (!c.ours) continue;
        EXPECT_EQ(a->status, c.status);
        EXPECT_EQ(a->source, c.source);
        // Byte 8 is the TTL of the outer header. For an error this is the router's packet, 63 or
        // 62 in the table, and not the 64 inside the quoted request.
        EXPECT_EQ(a->ttl, p[8]);
        EXPECT_EQ(a->dataSize, c.dataSize);
        // Callers use offset and size to reach into the packet, so their sum must stay inside it,
        // for errors without data too. For the full echo reply it is 28 + 32 = 60, exactly the
        // packet's size.
        ASSERT_LE(a->dataOffset + a->dataSize, p.size());
    }
}

const Address kClient6 = ip6("2001:db8:1::2");
const Address kTarget6 = ip6("2001:db8:4::2");
const Address kRouter6 = ip6("2001:db8:2::2");
// Identifier and sequence are shared with the IPv4 side, so only the address form differs between
// the two sets of rules.
const icmp::Expected6 kExpected6{kTarget6, kId, kSeq};

// Built with its 40-byte IPv6 header because it serves as the quote inside an ICMPv6 error, and
// the parser has to find the destination and the next header there.
Packet request6(std::uint16_t id = kId, std::uint16_t seq = kSeq, const Address& dst = kTarget6) {
    return ipv6(kClient6, dst, 64, IPPROTO_ICMPV6, icmp6Message(128, 0, id, seq, bytes("abcdefghijklmnopqrstuvwabcdefghi")));
}
// No IPv6 header here, unlike request6: the reply goes to the parser just as the socket delivers
// it. The row that quotes a reply has to wrap it in ipv6() first.
Packet reply6(std::uint16_t id = kId, std::uint16_t seq = kSeq) {
    return icmp6Message(129, 0, id, seq, bytes("abcdefghijklmnopqrstuvwabcdefghi"));
}

// The sender is a column of its own because the message has no IP header to read it from. No
// expected source is needed, since an accepted answer must name that same sender.
struct Raw6Case {
    std::string name;
    std::function<Packet()> message;
    Address from;
    bool ours;
    std::int32_t status = 0;
    std::size_t dataSize = 0;
};

// The same rules as for IPv4 over a raw ICMPv6 socket, which hands over the
// ICMPv6 message without the IPv6 header.
TEST(IcmpParse, RawIcmp6MessagesTable) {
    // In the quoted packet byte 6 is the next header and byte 0 the version, and a cut at 44
    // leaves the 40-byte header and 4 bytes of ICMPv6, too few for identifier and sequence. The
    // row with zone 3 shows that a zone on the sender does not stop it from matching a target
    // without one. The mapped address carries the same four bytes as kTarget but must not pass for
    // an IPv6 target, nor may a plain IPv4 address.
    const std::vector<Raw6Case> cases = {
        {"echo reply", [] { return reply6(); }, kTarget6, true, 0, 32},
        {"echo reply without data", [] { return icmp6Message(129, 0, kId, kSeq, {}); }, kTarget6, true, 0, 0},
        {"echo reply from the target's link-local zone", [] { return reply6(); }, ip6("2001:db8:4::2", 3), true, 0, 32},
        {"shorter than a header", [] { return Packet{129, 0, 0, 0}; }, kTarget6, false},
        {"wrong identifier", [] { return reply6(kId + 1); }, kTarget6, false},
        {"wrong sequence (a late reply)", [] { return reply6(kId, kSeq - 1); }, kTarget6, false},
        {"foreign source", [] { return reply6(); }, ip6("2001:db8:8::250"), false},
        {"the target's IPv4-mapped address is another host", [] { return reply6(); }, ip6("::ffff:198.18.4.2"), false},
        {"echo request", [] { return icmp6Message(128, 0, kId, kSeq, {}); }, kTarget6, false},
        {"hop limit exceeded quoting our request", [] { return icmp6Error(3, 0, request6()); }, kRouter6, true, 11013},
        {"reassembly time exceeded", [] { return icmp6Error(3, 1, request6()); }, kRouter6, true, 11014},
        {"no route", [] { return icmp6Error(1, 0, request6()); }, kRouter6, true, 11002},
        {"administratively prohibited", [] { return icmp6Error(1, 1, request6()); }, kRouter6, true, 11003},
        {"address unreachable", [] { return icmp6Error(1, 3, request6()); }, kRouter6, true, 11003},
        {"port unreachable", [] { return icmp6Error(1, 4, request6()); }, kTarget6, true, 11005},
        {"packet too big", [] { return icmp6Error(2, 0, request6()); }, kRouter6, true, 11009},
        {"parameter problem", [] { return icmp6Error(4, 0, request6()); }, kRouter6, true, 11015},
        {"error quoting another protocol", [] { auto r = request6(); r[6] = IPPROTO_UDP; return icmp6Error(3, 0, r); }, kRouter6, false},
        {"error quoting an IPv4 packet", [] { auto r = request6(); r[0] = 0x45; return icmp6Error(3, 0, r); }, kRouter6, false},
        {"error quoting another identifier", [] { return icmp6Error(3, 0, request6(kId + 1)); }, kRouter6, false},
        {"error quoting another sequence", [] { return icmp6Error(3, 0, request6(kId, kSeq + 1)); }, kRouter6, false},
        {"error quoting another destination", [] { return icmp6Error(3, 0, request6(kId, kSeq, ip6("2001:db8:4::3"))); }, kRouter6, false},
        {"error quoting an echo reply", [] { return icmp6Error(3, 0, ipv6(kTarget6, kClient6, 64, IPPROTO_ICMPV6, reply6())); }, kRouter6, false},
        {"error with the quote cut short", [] { auto r = request6(); r.resize(44); return icmp6Error(3, 0, r); }, kRouter6, false},
        {"redirect quoting our request", [] { return icmp6Error(137, 0, request6()); }, kRouter6, false},
        {"neighbour advertisement", [] { return icmp6Error(136, 0, request6()); }, kRouter6, false},
        {"an IPv4 source", [] { return reply6(); }, Address::v4(kTarget), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Packet m = c.message();
        // The hop limit is an argument for the same reason as the sender. Socket6::Raw makes the
        // parser check the identifier, because a raw socket also receives replies meant for other
        // programs.
        auto a = icmp::parseIcmp6(m, c.from, 61, kExpected6, icmp::Socket6::Raw);
        ASSERT_EQ(a.has_value(), c.ours);
        if (!c.ours) continue;
        EXPECT_EQ(a->status, c.status);
        EXPECT_EQ(a->source, c.from);
        EXPECT_EQ(a->hopLimit, 61);
        EXPECT_EQ(a->dataSize, c.dataSize);
        ASSERT_LE(a->dataOffset + a->dataSize, m.size());
    }
}

TEST(IcmpParse, DatagramIcmp6RepliesTable) {
    // The identifiers 0x4321 and 1 both differ from kId, and yet the replies are ours: on a
    // datagram socket the kernel picks the identifier and sorts replies by it. Sender and sequence
    // are what remains to tell a late or foreign reply. The error in the last row is one that the
    // raw mode accepts.
    struct Case {
        const char* name;
        Packet icmp;
        Address from;
        bool ours;
    } cases[] = {
        {"our reply", icmp6Message(129, 0, 0x4321, kSeq, bytes("abcdefgh")), kTarget6, true},
        {"the kernel's identifier is not checked", icmp6Message(129, 0, 1, kSeq, bytes("ab")), kTarget6, true},
        {"late reply to an earlier request", icmp6Message(129, 0, 0x4321, kSeq - 1, bytes("ab")), kTarget6, false},
        {"reply from another host", icmp6Message(129, 0, 0x4321, kSeq, bytes("ab")), ip6("2001:db8:8::250"), false},
        {"shorter than a header", Packet{129, 0, 0, 0}, kTarget6, false},
        {"not an echo reply", icmp6Message(128, 0, 0x4321, kSeq, bytes("ab")), kTarget6, false},
        // Errors of a datagram socket come on its error queue only.
        {"an error in the ordinary queue", icmp6Error(3, 0, request6()), kRouter6, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = icmp::parseIcmp6(c.icmp, c.from, 61, kExpected6, icmp::Socket6::Datagram);
        ASSERT_EQ(a.has_value(), c.ours);
        if (c.ours) {
            EXPECT_EQ(a->status, 0);
            // Both accepted rows come from the target, so the constant can stand here in place of
            // the row's sender.
            EXPECT_EQ(a->source, kTarget6);
            EXPECT_EQ(a->hopLimit, 61);
            // The data starts right after the 8-byte ICMPv6 header, as there is no IP header to
            // skip. For "abcdefgh" the message has 16 bytes and the data 8.
            EXPECT_EQ(a->dataOffset, 8u);
            EXPECT_EQ(a->dataSize, c.icmp.size() - 8);
        }
    }
}

TEST(IcmpParse, EchoToTheUnspecifiedIPv6AddressIsAnsweredFromLoopback) {
    const icmp::Expected6 toAny{ip6("::"), kId, kSeq};
    EXPECT_TRUE(icmp::parseIcmp6(reply6(), ip6("::1"), 64, toAny, icmp::Socket6::Raw));
    // Expecting :: is no wildcard: a reply from a remote host is refused even though identifier
    // and sequence match.
    EXPECT_FALSE(icmp::parseIcmp6(reply6(), kTarget6, 64, toAny, icmp::Socket6::Raw));
    // The exception does not work the other way round: loopback may answer only for ::, not for a
    // normal target.
    EXPECT_FALSE(icmp::parseIcmp6(reply6(), ip6("::1"), 64, kExpected6, icmp::Socket6::Raw));
}

TEST(IcmpParse, RawReplyPointsAtTheEchoedData) {
    Packet p = reply(61);
    auto a = icmp::parseRawPacket(p, kExpected);
    ASSERT_TRUE(a);
    // With a 20-byte IP header and an 8-byte ICMP header the range runs from 28 to 60. The table
    // checks only the size, so an offset that was wrong but still inside the packet would show up
    // here.
    EXPECT_EQ(std::string(p.begin() + long(a->dataOffset), p.begin() + long(a->dataOffset + a->dataSize)),
              "abcdefghijklmnopqrstuvwabcdefghi");
    EXPECT_EQ(a->ttl, 61);
}

TEST(IcmpParse, AnswerValueCarriesSourceStatusTtlRoundTripAndEchoedData) {
    Packet p = reply(61);
    auto a = icmp::parseRawPacket(p, kExpected);
    ASSERT_TRUE(a);
    // The answer holds only an offset and a size, so it must be handed over together with the
    // packet it was parsed from. The time is cut, not rounded: 5,432,100 ns become 5,432 µs, and
    // those become 5 ms.
    EchoAnswer v = icmp::toEchoAnswer(*a, p, icmp::roundTripOf(5'432'100));
    EXPECT_EQ(v.from, Address::v4(kTarget));
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.ttl, 61);
    EXPECT_EQ(v.roundTripMs, 5u);
    EXPECT_EQ(v.roundTripUs, 5432u);
    EXPECT_EQ(std::string(v.data.begin(), v.data.end()), "abcdefghijklmnopqrstuvwabcdefghi");
}

TEST(IcmpParse, AnswerValueTakesNoByteFromOutsideTheParsedBuffer) {
    Packet p = reply(61);
    // The data claims 100 bytes from offset 56 of a 60-byte packet, so only the last 4 may be
    // taken.
    icmp::Answer past{kTarget, 0, 61, p.size() - 4, 100};
    EXPECT_EQ(icmp::toEchoAnswer(past, p, {}).data, (std::vector<std::uint8_t>(p.end() - 4, p.end())));
    // Here even the start, offset 70, is past the end. The sizes are unsigned, so 60 - 70 would
    // wrap to a huge count; the offset has to be compared with the packet's size before anything
    // is subtracted.
    icmp::Answer beyond{kTarget, 11003, 61, p.size() + 10, 8};
    EXPECT_TRUE(icmp::toEchoAnswer(beyond, p, {}).data.empty());
}

// Both figures come from one: the kernel's stamp when it lies within the
// wait, else the monotonic clock; the milliseconds are always the
// microseconds divided by 1,000.
TEST(IcmpParse, RoundTripTakesTheStampWhenSensibleAndGivesAgreeingFigures) {
    // The two clocks start from very different values, so a calculation that mixed a wall clock
    // time with a monotonic one would give an absurd result and fail.
    constexpr std::int64_t kSentReal = 1'798'000'000'123'456'789;
    constexpr std::int64_t kSentMono = 5'000'000'000;
    struct Case {
        const char* name;
        std::optional<std::int64_t> stampAfterNs;  // after the send, by the wall clock
        std::int64_t readAfterNs;                  // after the send, by the monotonic clock
        std::uint32_t ms, us;
    };
    // Rows with a usable stamp mostly give a later read time, so the figures tell which clock was
    // used: a stamp at 1,000,000 ns gives 1,000 µs, while the read at 1,200,000 would give 1,200.
    // At the top, 4,294,967,295,999 ns is 4,294,967,295 µs, the largest 32-bit value. One
    // nanosecond more stays at that value, and the milliseconds follow from the capped
    // microseconds, so they stop at 4,294,967 and do not wrap. A negative wait becomes 0 for the
    // same reason.
    const Case cases[] = {
        {"the stamp, well within the wait", 41'500, 180'000, 0, 41},
        {"no stamp: the monotonic clock", std::nullopt, 2'345'678, 2, 2345},
        {"a stamp before the send (the wall clock stepped back)", -1'000'000, 3'000'999, 3, 3000},
        {"a stamp after the read (the wall clock jumped ahead)", 60'000'000'000, 700'000, 0, 700},
        {"a stamp at the read itself", 1'500'000, 1'500'000, 1, 1500},
        {"one millisecond to the nanosecond", 1'000'000, 1'200'000, 1, 1000},
        {"a nanosecond short of it", 999'999, 1'200'000, 0, 999},
        {"the longest time-out", std::nullopt, 10'000'000'000, 10000, 10'000'000},
        {"a read before the send", std::nullopt, -5'000, 0, 0},
        {"the last microsecond of 32 bits", std::nullopt, 4'294'967'295'999, 4'294'967, 4'294'967'295},
        {"beyond it: both stop there", std::nullopt, 4'294'967'296'000, 4'294'967, 4'294'967'295},
        {"beyond 32 bits of milliseconds", std::nullopt, 5'000'000'000'000'000, 4'294'967, 4'294'967'295},
    };
    for (const Case& c : cases) {
        icmp::Ancillary control;
        if (c.stampAfterNs) control.stampNs = kSentReal + *c.stampAfterNs;
        // The time of the read is known only by the monotonic clock, so the stamp cannot be
        // compared with it directly. Both must first be turned into time since the send, each by
        // its own clock: 41,500 ns for the stamp against 180,000 ns for the read in the first row.
        const icmp::RoundTrip r = icmp::roundTrip(control, kSentReal, kSentMono, kSentMono + c.readAfterNs);
        EXPECT_EQ(r.ms, c.ms) << c.name;
        EXPECT_EQ(r.us, c.us) << c.name;
    }
}

TEST(IcmpParse, DatagramRepliesTable) {
    // The kernel strips the IP header and has matched the identifier already.
    struct Case {
        const char* name;
        Packet icmp;
        std::uint32_t from;
        bool ours;
    } cases[] = {
        {"our reply", icmpMessage(0, 0, 0x4321, kSeq, bytes("abcdefgh")), kTarget, true},
        {"the kernel's identifier is not checked", icmpMessage(0, 0, 0x0001, kSeq, bytes("ab")), kTarget, true},
        {"late reply to an earlier request", icmpMessage(0, 0, 0x4321, kSeq - 1, bytes("ab")), kTarget, false},
        {"reply from another host", icmpMessage(0, 0, 0x4321, kSeq, bytes("ab")), ip("198.18.8.250"), false},
        {"shorter than a header", Packet{0, 0, 0, 0}, kTarget, false},
        {"not an echo reply", icmpMessage(8, 0, 0x4321, kSeq, bytes("ab")), kTarget, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sender and TTL are passed in because the message no longer has the IP header that
        // parseRawPacket reads them from.
        auto a = icmp::parseDatagramReply(c.icmp, c.from, 61, kExpected);
        ASSERT_EQ(a.has_value(), c.ours);
        if (c.ours) {
            EXPECT_EQ(a->status, 0);
            EXPECT_EQ(a->source, kTarget);
            EXPECT_EQ(a->ttl, 61);
            EXPECT_EQ(a->dataOffset, 8u);
            EXPECT_EQ(a->dataSize, c.icmp.size() - 8);
        }
    }
    Packet damaged = icmpMessage(0, 0, 0x4321, kSeq, bytes("abcdefgh"));
    // Index 9 is the second byte of data. Type, sequence and sender are still right, so only the
    // checksum can give the damage away, and the parser has to verify it on datagram sockets too.
    damaged[9] ^= 0xff;
    EXPECT_FALSE(icmp::parseDatagramReply(damaged, kTarget, 61, kExpected));
}

TEST(IcmpParse, EchoToTheAnyAddressIsAnsweredFromLoopback) {
    const std::uint32_t any = ip("0.0.0.0");
    const std::uint32_t loopback = ip("127.0.0.1");
    const icmp::Expected toAny{any, kId, kSeq};
    struct Case {
        const char* name;
        icmp::Expected expected;
        std::uint32_t from;
        bool ours;
    } cases[] = {
        {"0.0.0.0 answered from 127.0.0.1", toAny, loopback, true},
        {"0.0.0.0 answered from another loopback address", toAny, ip("127.0.0.2"), false},
        {"0.0.0.0 answered from a remote host", toAny, kTarget, false},
        {"another target answered from 127.0.0.1", kExpected, loopback, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same message goes through both parsers, bare and inside an IP header, so the two
        // cannot drift apart on this rule. It carries kId because the raw parser checks the
        // identifier.
        Packet echo = icmpMessage(0, 0, kId, kSeq, bytes("abcdefgh"));
        Packet raw = ipv4(c.from, loopback, 64, IPPROTO_ICMP, echo);
        auto a = icmp::parseRawPacket(raw, c.expected);
        ASSERT_EQ(a.has_value(), c.ours);
        auto d = icmp::parseDatagramReply(echo, c.from, 64, c.expected);
        ASSERT_EQ(d.has_value(), c.ours);
        if (c.ours) {
            EXPECT_EQ(a->source, c.from);
            EXPECT_EQ(d->source, c.from);
        }
    }
    // Errors about an echo to 0.0.0.0 still have to quote that destination.
    Packet toLoopback = ipv4(kClient, loopback, 64, IPPROTO_ICMP, icmpMessage(8, 0, kId, kSeq, bytes("abcdefgh")));
    EXPECT_FALSE(icmp::parseRawPacket(ipv4(kRouter, kClient, 62, 1, icmpError(11, 0, toLoopback)), toAny));
}

// Control messages as the kernel lays them out.
struct ControlBuilder {
    // Holds the messages one after another. add() returns the builder by reference, so a chain can
    // end in .bytes, and the tests copy that vector with auto before the temporary builder is
    // gone.
    std::vector<std::uint8_t> bytes;
    template <typename T>
    ControlBuilder& add(int level, int type, const T& value, std::size_t size = sizeof(T)) {
        // The place is kept as an offset because the resize may move the buffer. CMSG_SPACE
        // includes the padding behind the value, so the next header starts aligned. With 64-bit
        // sizes an int takes 24 bytes.
        std::size_t at = bytes.size();
        bytes.resize(at + CMSG_SPACE(size), 0);
        cmsghdr h{};
        // The length field leaves out the trailing padding: 20 for that same int, against the 24
        // bytes reserved. A reader has to round it up to find the next message.
        h.cmsg_len = CMSG_LEN(size);
        h.cmsg_level = level;
        h.cmsg_type = type;
        std::memcpy(bytes.data() + at, &h, sizeof h);
        // A size larger than the value leaves the rest as the zeros from the resize, and the
        // minimum keeps the copy from reading past the value.
        std::memcpy(bytes.data() + at + CMSG_LEN(0), &value, std::min(size, sizeof(T)));
        return *this;
    }
};

// IP_RECVERR delivers the error structure with the offender's address directly behind it. The
// parser reads the raw bytes, so the order of these two members is part of the test and nothing
// may go between them.
struct ErrorRecord {
    sock_extended_err ee{};
    sockaddr_in offender{};
};

ErrorRecord icmpErr(std::uint8_t type, std::uint8_t code, std::uint32_t from) {
    ErrorRecord r;
    // The errno is the same for all records built here, whatever the type and code. The tables
    // still expect different statuses, such as 11013 and 11005, so the status has to come from
    // type and code.
    r.ee.ee_errno = EHOSTUNREACH;
    r.ee.ee_origin = SO_EE_ORIGIN_ICMP;
    r.ee.ee_type = type;
    r.ee.ee_code = code;
    // The family tells whether there is an offender at all. The row without one sets AF_UNSPEC and
    // leaves the address in place, and it must still be refused.
    r.offender.sin_family = AF_INET;
    r.offender.sin_addr.s_addr = from;
    return r;
}

TEST(IcmpParse, ControlMessagesGiveTtlStampAndError) {
    timespec ts{1700000000, 123456789};
    int ttl = 63;
    auto control = ControlBuilder{}
                       .add(SOL_SOCKET, SCM_TIMESTAMPNS, ts)
                       .add(SOL_IP, IP_TTL, ttl)
                       .add(SOL_IP, IP_RECVERR, icmpErr(11, 0, kRouter))
                       .bytes;
    auto a = icmp::parseControl(control);
    ASSERT_TRUE(a.ttl);
    EXPECT_EQ(*a.ttl, 63);
    ASSERT_TRUE(a.stampNs);
    // The LL suffix matters: seconds times 1,000,000,000 is about 1.7e18, far beyond a 32-bit int
    // but within 64 bits.
    EXPECT_EQ(*a.stampNs, 1700000000LL * 1000000000 + 123456789);
    EXPECT_TRUE(a.hasError);
    EXPECT_EQ(a.errType, 11);
    ASSERT_TRUE(a.offender);
    EXPECT_EQ(*a.offender, kRouter);
}

struct ErrorRecord6 {
    sock_extended_err ee{};
    sockaddr_in6 offender{};
};

// The IPv6 counterpart of icmpErr. The origin differs as well as the address type, and
// parseQueuedError6 goes by it: the same record with the IPv4 origin is refused.
ErrorRecord6 icmp6Err(std::uint8_t type, std::uint8_t code, const Address& from) {
    ErrorRecord6 r;
    r.ee.ee_errno = EHOSTUNREACH;
    r.ee.ee_origin = SO_EE_ORIGIN_ICMP6;
    r.ee.ee_type = type;
    r.ee.ee_code = code;
    r.offender.sin6_family = AF_INET6;
    std::memcpy(&r.offender.sin6_addr, from.bytes().data(), 16);
    return r;
}

TEST(IcmpParse, Ipv6ControlMessagesGiveHopLimitAndError) {
    int hops = 62;
    auto control =
        ControlBuilder{}.add(SOL_IPV6, IPV6_HOPLIMIT, hops).add(SOL_IPV6, IPV6_RECVERR, icmp6Err(3, 0, kRouter6)).bytes;
    auto a = icmp::parseControl(control);
    // The IPv6 hop limit arrives in the same field as the IPv4 TTL, so code that reads the result
    // needs no second case for it.
    ASSERT_TRUE(a.ttl);
    EXPECT_EQ(*a.ttl, 62);
    EXPECT_TRUE(a.hasError);
    EXPECT_EQ(a.errOrigin, SO_EE_ORIGIN_ICMP6);
    EXPECT_EQ(a.errType, 3);
    ASSERT_TRUE(a.offender6);
    EXPECT_EQ(*a.offender6, kRouter6);
    // Only the offender of the matching family is set, so a reader can tell the two kinds of error
    // apart without looking at the origin.
    EXPECT_FALSE(a.offender);
}

TEST(IcmpParse, ControlMessageLongerThanTheBufferStopsTheWalk) {
    int ttl = 63;
    auto control = ControlBuilder{}.add(SOL_IP, IP_TTL, ttl).bytes;
    cmsghdr h;
    std::memcpy(&h, control.data(), sizeof h);
    // The message now claims 64 bytes more than the buffer holds. Its TTL value is still there in
    // full, but the walk must stop before it uses anything from a message that runs past the end.
    // An empty buffer gives the same empty result.
    h.cmsg_len = control.size() + 64;
    std::memcpy(control.data(), &h, sizeof h);
    EXPECT_FALSE(icmp::parseControl(control).ttl);
    EXPECT_FALSE(icmp::parseControl({}).ttl);
}

TEST(IcmpParse, QueuedErrorsTable) {
    // On a datagram socket's error queue the quote starts at the ICMP header. That is why the
    // original destination is a separate column, and why the identifier 0x4321 may differ from
    // kId.
    Packet ourQuote = icmpMessage(8, 0, 0x4321, kSeq, bytes("abcdefgh"));
    Packet otherSeq = icmpMessage(8, 0, 0x4321, kSeq + 1, bytes("abcdefgh"));
    // The three special records start from one that would be accepted and change a single field,
    // so that field alone is the reason for the refusal.
    auto localErr = icmpErr(3, 1, kRouter);
    localErr.ee.ee_origin = SO_EE_ORIGIN_LOCAL;
    auto noOffender = icmpErr(3, 1, kRouter);
    noOffender.offender.sin_family = AF_UNSPEC;
    struct Case {
        const char* name;
        ErrorRecord err;
        Packet quoted;
        std::optional<std::uint32_t> original;
        std::optional<std::int32_t> status;  // none: not ours
    } cases[] = {
        {"time exceeded from a router", icmpErr(11, 0, kRouter), ourQuote, kTarget, 11013},
        {"host unreachable", icmpErr(3, 1, kRouter), ourQuote, kTarget, 11003},
        {"administratively prohibited", icmpErr(3, 13, kRouter), ourQuote, kTarget, 11003},
        {"port unreachable from the target", icmpErr(3, 3, kTarget), ourQuote, kTarget, 11005},
        {"about an earlier request", icmpErr(11, 0, kRouter), otherSeq, kTarget, std::nullopt},
        {"about another destination", icmpErr(11, 0, kRouter), ourQuote, ip("198.18.4.3"), std::nullopt},
        {"a local error", localErr, ourQuote, kTarget, std::nullopt},
        {"no offender address", noOffender, ourQuote, kTarget, std::nullopt},
        {"a redirect", icmpErr(5, 1, kRouter), ourQuote, kTarget, std::nullopt},
        {"quote too short", icmpErr(11, 0, kRouter), Packet{8, 0, 0, 0}, kTarget, std::nullopt},
        {"quote of an echo reply", icmpErr(11, 0, kRouter), icmpMessage(0, 0, 0x4321, kSeq, {}), kTarget, std::nullopt},
    };
    int ttl = 62;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto control = ControlBuilder{}.add(SOL_IP, IP_TTL, ttl).add(SOL_IP, IP_RECVERR, c.err).bytes;
        // The record takes the same route as a received one: parseControl first turns the bytes
        // into fields, and parseQueuedError then decides from those, the quote and the destination
        // whether the error is ours.
        auto a = icmp::parseQueuedError(icmp::parseControl(control), c.quoted, c.original, kExpected);
        ASSERT_EQ(a.has_value(), c.status.has_value());
        if (!a) continue;
        EXPECT_EQ(a->status, *c.status);
        // The source is the host that reported the error, usually a router, and not the target
        // that was asked.
        EXPECT_EQ(a->source, c.err.offender.sin_addr.s_addr);
        EXPECT_EQ(a->ttl, 62);
        EXPECT_EQ(a->dataSize, 0u);
    }
}

TEST(IcmpParse, QueuedIcmp6ErrorsTable) {
    Packet ourQuote = icmp6Message(128, 0, 0x4321, kSeq, bytes("abcdefgh"));
    Packet otherSeq = icmp6Message(128, 0, 0x4321, kSeq + 1, bytes("abcdefgh"));
    auto localErr = icmp6Err(1, 3, kRouter6);
    localErr.ee.ee_origin = SO_EE_ORIGIN_LOCAL;
    // Type 1 with code 3 is a valid ICMPv6 error and would give 11003. With an IPv4 origin the
    // same numbers mean something else, so they must not be read by the ICMPv6 rules.
    auto v4Origin = icmp6Err(1, 3, kRouter6);
    v4Origin.ee.ee_origin = SO_EE_ORIGIN_ICMP;
    auto noOffender = icmp6Err(1, 3, kRouter6);
    noOffender.offender.sin6_family = AF_UNSPEC;
    struct Case {
        const char* name;
        ErrorRecord6 err;
        Packet quoted;
        // The destination may be absent. The row without it is still accepted on its quoted
        // sequence, while a destination that is present and differs leads to a refusal.
        std::optional<Address> original;
        std::optional<std::int32_t> status;  // none: not ours
    } cases[] = {
        {"hop limit exceeded from a router", icmp6Err(3, 0, kRouter6), ourQuote, kTarget6, 11013},
        {"address unreachable", icmp6Err(1, 3, kRouter6), ourQuote, kTarget6, 11003},
        {"administratively prohibited", icmp6Err(1, 1, kRouter6), ourQuote, kTarget6, 11003},
        {"reject route", icmp6Err(1, 6, kRouter6), ourQuote, kTarget6, 11003},
        {"port unreachable from the target", icmp6Err(1, 4, kTarget6), ourQuote, kTarget6, 11005},
        {"the original destination not given", icmp6Err(3, 0, kRouter6), ourQuote, std::nullopt, 11013},
        {"about an earlier request", icmp6Err(3, 0, kRouter6), otherSeq, kTarget6, std::nullopt},
        {"about another destination", icmp6Err(3, 0, kRouter6), ourQuote, ip6("2001:db8:4::3"), std::nullopt},
        {"a local error", localErr, ourQuote, kTarget6, std::nullopt},
        {"an IPv4 origin", v4Origin, ourQuote, kTarget6, std::nullopt},
        {"no offender address", noOffender, ourQuote, kTarget6, std::nullopt},
        {"a redirect", icmp6Err(137, 0, kRouter6), ourQuote, kTarget6, std::nullopt},
        {"quote too short", icmp6Err(3, 0, kRouter6), Packet{128, 0, 0, 0}, kTarget6, std::nullopt},
        {"quote of an echo reply", icmp6Err(3, 0, kRouter6), icmp6Message(129, 0, 0x4321, kSeq, {}), kTarget6, std::nullopt},
    };
    int hops = 62;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto control = ControlBuilder{}.add(SOL_IPV6, IPV6_HOPLIMIT, hops).add(SOL_IPV6, IPV6_RECVERR, c.err).bytes;
        auto a = icmp::parseQueuedError6(icmp::parseControl(control), c.quoted, c.original, kExpected6);
        ASSERT_EQ(a.has_value(), c.status.has_value());
        if (!a) continue;
        EXPECT_EQ(a->status, *c.status);
        // Among the accepted rows only port unreachable, type 1 code 4, is sent by the target
        // itself; the others come from the router. A new row with another sender would need this
        // condition changed.
        EXPECT_EQ(a->source, c.err.ee.ee_type == 1 && c.err.ee.ee_code == 4 ? kTarget6 : kRouter6);
        EXPECT_EQ(a->hopLimit, 62);
        EXPECT_EQ(a->dataSize, 0u);
    }
}

TEST(IcmpParse, Icmp6EchoRequestCarriesIdentifierSequenceAndPayload) {
    Packet payload = bytes("abcdefghijklmnopqrstuvwabcdefghi");
    auto m = icmp::echoRequest6(0xbeef, 0x0007, payload);
    // The checksum in bytes 2 and 3 is not tested here, unlike for IPv4. In ICMPv6 it also covers
    // the source and destination addresses, which this function is not given, and the kernel fills
    // it in when sending.
    ASSERT_EQ(m.size(), 8 + payload.size());
    EXPECT_EQ(m[0], 128);
    EXPECT_EQ(m[1], 0);
    EXPECT_EQ((m[4] << 8 | m[5]), 0xbeef);
    EXPECT_EQ((m[6] << 8 | m[7]), 0x0007);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), m.begin() + 8));
}

TEST(IcmpParse, EchoRequestCarriesIdentifierSequencePayloadAndChecksum) {
    // With 33 bytes of data the message has 41, so the last byte has no partner for a 16-bit word
    // and the checksum must treat it as padded with a zero.
    Packet payload = bytes("abcdefghijklmnopqrstuvwabcdefghi!");  // odd length
    auto m = icmp::echoRequest(0xbeef, 0x0007, payload);
    ASSERT_EQ(m.size(), 8 + payload.size());
    EXPECT_EQ(m[0], 8);
    EXPECT_EQ(m[1], 0);
    // Both fields must be in network byte order, the high byte first: 0xbe at index 4 and 0xef at
    // index 5.
    EXPECT_EQ((m[4] << 8 | m[5]), 0xbeef);
    EXPECT_EQ((m[6] << 8 | m[7]), 0x0007);
    // Summing a message together with its own correct checksum gives 0xffff, whose complement is
    // 0. This one test therefore covers both the value and its place in the header.
    EXPECT_EQ(icmp::checksum(m), 0);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), m.begin() + 8));
}

}  // namespace
}  // namespace ps::test
