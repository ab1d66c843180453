// The ICMP helper's frames: its bounds are its whole policy, so every bound
// is tried on both sides.
#include "platform/linux/HelperProtocol.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>

#include <string>

namespace ps::helper {
namespace {

Address v4(const char* text) { return Address::v4(inet_addr(text)); }
Address v6(const char* text) {
    Address::V6Bytes b{};
    inet_pton(AF_INET6, text, b.data());
    return Address::v6(b);
}

// The defaults lie inside every bound, so a test changes just the field it is about. The casts cut
// values to the width of the fields: a time to live of 256 would become 0, while 10001 ms still
// fits into 16 bits.
Request request(Address to = v4("198.18.4.2"), int ttl = 64, int timeoutMs = 2700, std::size_t payload = 32) {
    return Request{to, std::uint8_t(ttl), std::uint16_t(timeoutMs), std::vector<std::uint8_t>(payload, 'a')};
}

// The encoder writes requests that break a bound as readily as good ones, so the decoder alone
// makes the decision. It takes a time to live of 1 to 255, a payload of 0 to 128 bytes and a
// time-out of 1 to 10000 ms. Each bad case breaks one rule, so the reason expected is never in
// doubt.
TEST(HelperProtocol, EachBoundAcceptsItsEdgesAndRejectsWhatLiesBeyond) {
    struct Case {
        const char* name;
        Request r;
        Reason reason;
    };
    const Case cases[] = {
        {"a host of the lab", request(), Reason::None},
        {"loopback", request(v4("127.0.0.1")), Reason::None},
        {"IPv6 documentation host", request(v6("2001:db8::2")), Reason::None},
        {"IPv6 loopback", request(v6("::1")), Reason::None},
        {"time to live 1", request(v4("198.18.4.2"), 1), Reason::None},
        {"time to live 255", request(v4("198.18.4.2"), 255), Reason::None},
        {"time to live 0", request(v4("198.18.4.2"), 0), Reason::Ttl},
        {"empty payload", request(v4("198.18.4.2"), 64, 2700, 0), Reason::None},
        {"payload of 128", request(v4("198.18.4.2"), 64, 2700, 128), Reason::None},
        {"payload of 129", request(v4("198.18.4.2"), 64, 2700, 129), Reason::Payload},
        {"payload of 1024", request(v4("198.18.4.2"), 64, 2700, 1024), Reason::Payload},
        {"time-out 1 ms", request(v4("198.18.4.2"), 64, 1), Reason::None},
        {"time-out 10000 ms", request(v4("198.18.4.2"), 64, 10000), Reason::None},
        {"time-out 0", request(v4("198.18.4.2"), 64, 0), Reason::Timeout},
        {"time-out 10001 ms", request(v4("198.18.4.2"), 64, 10001), Reason::Timeout},
        {"unspecified", request(v4("0.0.0.0")), Reason::Address},
        {"this network", request(v4("0.1.2.3")), Reason::Address},
        {"limited broadcast", request(v4("255.255.255.255")), Reason::Address},
        {"multicast", request(v4("224.0.0.1")), Reason::Address},
        {"reserved", request(v4("240.0.0.1")), Reason::Address},
        {"loopback network", request(v4("127.0.0.0")), Reason::Address},
        {"loopback broadcast", request(v4("127.255.255.255")), Reason::Address},
        {"IPv6 unspecified", request(v6("::")), Reason::Address},
        {"IPv6 multicast", request(v6("ff02::1")), Reason::Address},
        {"IPv4 in IPv6 clothes", request(v6("::ffff:198.18.4.2")), Reason::Address},
        {"no address at all", request(Address()), Reason::Family},
    };
    for (const Case& c : cases) {
        const auto frame = encodeRequest(c.r);
        const DecodedRequest d = decodeRequest(frame);
        EXPECT_EQ(d.reason, c.reason) << c.name;
        EXPECT_EQ(d.status, c.reason == Reason::None ? Decode::Accepted : Decode::Rejected) << c.name;
        EXPECT_EQ(d.size, frame.size()) << c.name;  // consumed whole either way
        if (c.reason == Reason::None) {
            // The request is compared only when accepted; after a rejection the reason, the size
            // and the tag are what a caller can use.
            EXPECT_EQ(d.request, c.r) << c.name;
        }
    }
}

// The statuses differ in what can follow. NeedMore asks for more bytes of the same frame, and
// Rejected refuses one complete frame whose end is known, so the stream can go on. Malformed and
// Oversized mean that the bytes cannot be followed as a stream of requests.
TEST(HelperProtocol, FramesThatAreNoRequestEndTheHelperOrWaitForMore) {
    const auto good = encodeRequest(request());
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        Decode status;
        Reason reason = Reason::None;
    };
    // Changes one byte in a copy of a good frame, so the result can come only from that byte. Byte
    // 12 is the first one after the four of an IPv4 address, and byte 27 belongs to the scope.
    auto with = [&](std::size_t at, std::uint8_t value) {
        auto b = good;
        b[at] = value;
        return b;
    };
    auto oversized = good;
    // The length is stored high byte first: 0x04 * 256 + 0x01 = 1025. Only 32 bytes of payload are
    // really there, so the declared length has to be judged before the decoder waits for the rest.
    // A length of 1024 is still read whole and then rejected.
    oversized[6] = 0x04;  // 1025 bytes of payload declared
    oversized[7] = 0x01;
    // A frame that is cut short is no error. Fourteen bytes end inside the header, and forty end
    // inside the payload.
    const Case cases[] = {
        {"nothing yet", {}, Decode::NeedMore},
        {"half a header", std::vector<std::uint8_t>(good.begin(), good.begin() + 14), Decode::NeedMore},
        {"header without its payload", std::vector<std::uint8_t>(good.begin(), good.begin() + 40), Decode::NeedMore},
        {"the version before", with(0, 1), Decode::Malformed},
        {"reserved byte set", with(3, 1), Decode::Malformed},
        {"more payload than any frame", oversized, Decode::Oversized},
        {"unknown family", with(1, 5), Decode::Rejected, Reason::Family},
        {"IPv4 with bytes after its address", with(12, 1), Decode::Rejected, Reason::Address},
        {"IPv4 with a scope", with(27, 1), Decode::Rejected, Reason::Address},
    };
    for (const Case& c : cases) {
        const DecodedRequest d = decodeRequest(c.bytes);
        EXPECT_EQ(d.status, c.status) << c.name;
        EXPECT_EQ(d.reason, c.reason) << c.name;
    }
}

// A rejected frame still reports its full size, and that is what leads to the next one. The first
// payload has 32 bytes and the second 3, so skipping by a fixed length or by the wrong frame's
// size would miss the start of the second request.
TEST(HelperProtocol, RequestsFollowEachOtherInOneStream) {
    auto stream = encodeRequest(request(v4("198.18.4.2"), 0));  // rejected, then a good one
    const auto second = encodeRequest(request(v4("127.0.0.1"), 7, 100, 3));
    stream.insert(stream.end(), second.begin(), second.end());
    const DecodedRequest first = decodeRequest(stream);
    ASSERT_EQ(first.status, Decode::Rejected);
    const DecodedRequest next = decodeRequest(Bytes(stream).subspan(first.size));
    ASSERT_EQ(next.status, Decode::Accepted);
    EXPECT_EQ(next.request, request(v4("127.0.0.1"), 7, 100, 3));
}

TEST(HelperProtocol, AnswersOfEachKindComeBackAsTheyLeft) {
    // The third value is the round trip in whole milliseconds and the last the same time in
    // microseconds. They must agree after rounding down: 12,345 us is 12 ms, 3,999 us is 3 ms and
    // 999 us is 0 ms.
    EchoAnswer echo{11013, v4("198.18.2.1"), 12, 254, {}, 12'345};
    EchoAnswer reply{0, v6("2001:db8::2"), 3, 61, std::vector<std::uint8_t>(128, 'q'), 3'999};
    EchoAnswer quick{0, v4("127.0.0.1"), 0, 64, {}, 999};
    // The largest 32-bit number of microseconds, 4,294,967,295, rounds down to 4,294,967 ms.
    EchoAnswer longest{0, v4("198.18.4.2"), 4'294'967, 61, {}, 0xffffffff};
    // The last value is the tag. Zero, all bits set and a value with the top bit set must each
    // come back unchanged.
    const Answer answers[] = {
        {Kind::Answer, Reason::None, echo, 1},
        {Kind::Answer, Reason::None, reply, 0xfedcba98},
        {Kind::Answer, Reason::None, quick, 2},
        {Kind::Answer, Reason::None, longest, 3},
        {Kind::NoAnswer, Reason::None, {}, 7},
        {Kind::Rejected, Reason::Payload, {}, 0xffffffff},
        {Kind::Failed, Reason::SendFailed, {}, 0},
    };
    for (const Answer& a : answers) {
        const auto bytes = encodeAnswer(a);
        const DecodedAnswer d = decodeAnswer(bytes);
        EXPECT_EQ(d.status, Decode::Accepted) << int(a.kind);
        EXPECT_EQ(d.size, bytes.size()) << int(a.kind);
        EXPECT_EQ(d.answer, a) << int(a.kind);
        // One byte less is an unfinished answer and not a bad one, even for kinds that carry no
        // data, where the missing byte belongs to the header.
        EXPECT_EQ(decodeAnswer(Bytes(bytes).first(bytes.size() - 1)).status, Decode::NeedMore) << int(a.kind);
    }
}

TEST(HelperProtocol, RequestsCarryTheirTagThroughAnErrorAnswerToo) {
    Request r = request();
    // Four different bytes, so a swapped byte order would give another tag.
    r.tag = 0x01020304;
    const DecodedRequest accepted = decodeRequest(encodeRequest(r));
    EXPECT_EQ(accepted.tag, r.tag);
    EXPECT_EQ(accepted.request.tag, r.tag);
    r.ttl = 0;
    const DecodedRequest rejected = decodeRequest(encodeRequest(r));
    // After a rejection the tag is read from the decoding result, so the error answer can still be
    // matched to its request.
    ASSERT_EQ(rejected.status, Decode::Rejected);
    EXPECT_EQ(rejected.tag, r.tag);
}

// The program believes no answer with a field out of its range, nor one
// with a field set that its kind does not use.
TEST(HelperProtocol, AnswersWithAFieldOutOfItsRangeAreMalformed) {
    // The three answers are valid as they stand, and each case below spoils one of them in a
    // single respect.
    const Answer reply{Kind::Answer, Reason::None, EchoAnswer{0, v4("198.18.4.2"), 3, 61, {1, 2, 3}, 3'210}, 5};
    const Answer none{Kind::NoAnswer, Reason::None, {}, 5};
    const Answer rejected{Kind::Rejected, Reason::Address, {}, 5};
    // The bytes are taken by value, so calls can be nested to change a field of two bytes without
    // touching the original.
    auto with = [](std::vector<std::uint8_t> b, std::size_t at, std::uint8_t value) {
        b[at] = value;
        return b;
    };
    // Round trips that are not one figure: ms, then us.
    auto roundTrips = [&reply](std::uint32_t ms, std::uint32_t us) {
        Answer a = reply;
        a.echo.roundTripMs = ms;
        a.echo.roundTripUs = us;
        return encodeAnswer(a);
    };
    // Sets the declared data length to 2 and adds two bytes to match. The frame is then complete,
    // and the one thing wrong with it is that its kind carries no data.
    auto withData = [](const Answer& a) {
        auto b = encodeAnswer(a);
        b[13] = 2;
        b.insert(b.end(), {'x', 'y'});
        return b;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // Two-byte fields have the high byte first, so reason 257 is 1 * 256 + 1 and must not pass as
    // reason 1. Status 11051 is 0x2b2b. With 3 ms the microseconds may run from 3,000 to 3,999, so
    // 2,999 and 4,000 both fail. In the last case 4,294,968 ms would need 4,294,968,000 us, more
    // than 32 bits hold, so no microsecond value can agree with it.
    const Case cases[] = {
        {"version 1", with(encodeAnswer(reply), 0, 1)},
        {"kind 4", with(encodeAnswer(reply), 1, 4)},
        {"reason 8", with(encodeAnswer(rejected), 15, 8)},
        {"reason 257", with(with(encodeAnswer(rejected), 14, 1), 15, 1)},
        {"a reply with a reason", with(encodeAnswer(reply), 15, 2)},
        {"no answer with a reason", with(encodeAnswer(none), 15, 1)},
        {"a rejection without one", with(encodeAnswer(rejected), 15, 0)},
        {"a reply of family 0", with(encodeAnswer(reply), 2, 0)},
        {"a reply of family 1", with(encodeAnswer(reply), 2, 1)},
        {"status 5", with(encodeAnswer(reply), 7, 5)},
        {"status 11051", with(with(encodeAnswer(reply), 6, 0x2b), 7, 0x2b)},
        {"no answer with a time to live", with(encodeAnswer(none), 3, 64)},
        {"no answer with an address", with(encodeAnswer(none), 16, 198)},
        {"no answer with a round trip", with(encodeAnswer(none), 11, 1)},
        {"a rejection with data", withData(rejected)},
        {"a rejection with a family", with(encodeAnswer(rejected), 2, 4)},
        {"no answer with microseconds", with(encodeAnswer(none), 43, 1)},
        {"milliseconds without microseconds", roundTrips(3, 0)},
        {"microseconds a microsecond short", roundTrips(3, 2'999)},
        {"microseconds of the next millisecond", roundTrips(3, 4'000)},
        {"microseconds without milliseconds", roundTrips(0, 1'000)},
        {"the longest microseconds with one millisecond more", roundTrips(4'294'968, 0xffffffff)},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeAnswer(c.bytes).status, Decode::Malformed) << c.name;
    // The unchanged reply is accepted, which shows that the failures above come from the changes
    // alone.
    EXPECT_EQ(decodeAnswer(encodeAnswer(reply)).status, Decode::Accepted);
    // 0x2b0d is 11021, a status inside the accepted range, so changing these two bytes is not an
    // error in itself.
    EXPECT_EQ(decodeAnswer(with(with(encodeAnswer(reply), 6, 0x2b), 7, 0x0d)).answer.echo.status, 11021);
}

}  // namespace
}  // namespace ps::helper
