// The reply area: header, then echoed data, never past the declared size.
#include "platform/linux/EchoReplyWriter.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>

#include <array>
#include <cstring>

namespace ps {
namespace {

TEST(EchoReplyWriter, FillsTheHeaderTheProgramReads) {
    ReplyArea area;
    std::uint8_t data[32];
    std::memset(data, 'a', sizeof data);
    // The members are source, status, time to live, data offset and data size, in that order.
    icmp::Answer a{inet_addr("192.168.0.1"), 11003, 61, 0, 32};
    ASSERT_TRUE(writeEchoReply(&area, kDeclaredReplySize, a, data, 5));
    const auto& h = area.reply.header;
    EXPECT_EQ((std::array<int, 4>{h.address[0], h.address[1], h.address[2], h.address[3]}),
              (std::array<int, 4>{192, 168, 0, 1}));
    EXPECT_EQ(h.status, 11003);
    EXPECT_EQ(h.roundTripTime, 5);
    EXPECT_EQ(h.dataSize, 32);
    EXPECT_EQ(h.options.ttl, 61);
    EXPECT_EQ(area.reply.data[31], 'a');
}

TEST(EchoReplyWriter, WritesAtMostTheDeclaredSize) {
    std::uint8_t data[200];
    std::memset(data, 'x', sizeof data);
    icmp::Answer a{inet_addr("10.0.0.1"), 0, 64, 0, sizeof data};
    // The header takes 28 bytes: size 28 leaves no room for data, 29 leaves one byte and 100
    // leaves 72. The sizes must stay within 228, header plus 200 data bytes, for the check of the
    // last byte to hold.
    for (std::uint32_t size : {28u, 29u, 100u, kDeclaredReplySize}) {
        SCOPED_TRACE(size);
        std::array<std::uint8_t, 256> buf;
        // A pattern that the data does not contain, so a write past the declared size shows up.
        buf.fill(0xee);
        ASSERT_TRUE(writeEchoReply(buf.data(), size, a, data, 1));
        for (std::size_t i = size; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xee) << "byte " << i;
        // At size 28 the last byte still belongs to the header.
        if (size > 28) {
            EXPECT_EQ(buf[size - 1], 'x');
        }
    }
}

// 27 is one byte short of the header, so the call returns false and leaves the area untouched.
TEST(EchoReplyWriter, AnAreaSmallerThanTheHeaderGetsNothing) {
    std::array<std::uint8_t, 32> buf;
    buf.fill(0xee);
    icmp::Answer a{inet_addr("10.0.0.1"), 0, 64, 0, 0};
    EXPECT_FALSE(writeEchoReply(buf.data(), 27, a, {}, 1));
    for (auto b : buf) ASSERT_EQ(b, 0xee);
}

}  // namespace
}  // namespace ps
