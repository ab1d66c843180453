/*
 * Checks how a socket session starts and cleans up against a scripted socket layer. A test presets
 * the version, start result or cleanup result, calls vbWSAStartup or vbWSACleanup, and then reads
 * the boxes shown and the recorded end status. Whether the program goes on after a start depends
 * on the version held in the session's record, not on the start result alone. Where the program
 * ends, the message box has to come before the end.
 */
#include "Fakes.h"

#include <gtest/gtest.h>

namespace {

using ps::fake::Harness;

// One granted version word and the box it leads to. The low byte is the major number and the high
// byte the minor one: 513 is 0x0201, so major 1 and minor 2.
struct GrantedCase {
    std::uint16_t wVersion;
    QString refusal;  // empty: the version is accepted
};
// GoogleTest finds this by argument lookup, so it must stay in the namespace of GrantedCase; a
// failing case is then printed with its version word.
void PrintTo(const GrantedCase& c, std::ostream* os) { *os << "wVersion " << c.wVersion; }


class GrantedVersion : public ::testing::TestWithParam<GrantedCase> {};

TEST_P(GrantedVersion, IsAcceptedOrEndsTheProgram) {
    Harness h;
    h.sockets.grantedVersion = GetParam().wVersion;

    const bool goesOn = h.control.sockets().vbWSAStartup();

    // The request is 257, or 0x0101, whatever is granted.
    ASSERT_EQ(h.sockets.requestedVersions, std::vector<std::uint16_t>{257});
    if (GetParam().refusal.isEmpty()) {
        EXPECT_TRUE(goesOn);
        EXPECT_TRUE(h.boxes.shown.isEmpty());
        EXPECT_FALSE(h.end.status.has_value());
    } else {
        EXPECT_FALSE(goesOn);
        EXPECT_EQ(h.boxes.shown, QStringList{GetParam().refusal});
        ASSERT_TRUE(h.end.status.has_value());
        EXPECT_NE(*h.end.status, 0);
        EXPECT_FALSE(h.control.life().alive());
    }
}

// The limit is 1.1, with the major number compared first: 2 is 0x0002, major 2 and minor 0, and
// passes although its minor number is below 1.
INSTANTIATE_TEST_SUITE_P(
    Versions, GrantedVersion,
    ::testing::Values(GrantedCase{257, {}},  // 1.1
                      GrantedCase{1, QStringLiteral("WinSock Version 1.0 is not supported ")},
                      GrantedCase{0, QStringLiteral("WinSock Version 0.0 is not supported ")},
                      GrantedCase{2, {}},    // 2.0: major above 1
                      GrantedCase{513, {}},  // 1.2
                      // major 0, minor 1: the low byte is the major number
                      GrantedCase{256, QStringLiteral("WinSock Version 0.1 is not supported ")}));

TEST(SocketsSession, FailedFirstStartShowsBothBoxesThenEnds) {
    Harness h;
    h.sockets.startupResult = 10091;
    h.sockets.grantedVersion.reset();  // the record stays as it was: all zero
    // Starts as true so that the check fails if no box is shown. The hook overwrites it at each
    // box, so the value left is the one from the second.
    bool endedBeforeSecondBox = true;
    h.boxes.onShow = [&](const QString&) { endedBeforeSecondBox = h.end.status.has_value(); };

    EXPECT_FALSE(h.control.sockets().vbWSAStartup());

    EXPECT_EQ(h.boxes.shown, (QStringList{QStringLiteral("WSock32.dll is not responding!"),
                                          QStringLiteral("WinSock Version 0.0 is not supported ")}));
    EXPECT_FALSE(endedBeforeSecondBox);  // the end follows the closed box
    EXPECT_TRUE(h.end.status.has_value());
}

TEST(SocketsSession, FailedStartAfterGoodRunKeepsTheGrantedVersionAndGoesOn) {
    Harness h;
    // The good run leaves version 1.1 in the session's record. The failed start below does not
    // touch that record, so the version check passes on the old value and only the first box
    // appears.
    ASSERT_TRUE(h.control.sockets().vbWSAStartup());
    ASSERT_TRUE(h.control.sockets().vbWSACleanup());
    h.sockets.startupResult = 10091;
    h.sockets.grantedVersion.reset();

    EXPECT_TRUE(h.control.sockets().vbWSAStartup());

    EXPECT_EQ(h.boxes.shown, QStringList{QStringLiteral("WSock32.dll is not responding!")});
    EXPECT_FALSE(h.end.status.has_value());
    EXPECT_EQ(h.sockets.startups, 2);
}

TEST(SocketsSession, FailedCleanupShowsItsValueAndEnds) {
    Harness h;
    // One scripted result for the first cleanup; the value itself appears in the box text.
    h.sockets.cleanupResults = {-1};
    bool endedBeforeBox = false;
    h.boxes.onShow = [&](const QString&) { endedBeforeBox = h.end.status.has_value(); };

    EXPECT_FALSE(h.control.sockets().vbWSACleanup());

    EXPECT_EQ(h.boxes.shown, QStringList{QStringLiteral("WSock32 Error - -1 occurred in Cleanup")});
    EXPECT_FALSE(endedBeforeBox);
    ASSERT_TRUE(h.end.status.has_value());
    EXPECT_NE(*h.end.status, 0);
}

TEST(SocketsSession, GoodCleanupSaysNothing) {
    Harness h;
    EXPECT_TRUE(h.control.sockets().vbWSACleanup());
    EXPECT_TRUE(h.boxes.shown.isEmpty());
    EXPECT_FALSE(h.end.status.has_value());
    EXPECT_EQ(h.sockets.cleanups, 1);
}

TEST(SocketsSession, ByteHelpersSplitTheVersionWord) {
    EXPECT_EQ(ps::SocketsSession::LoByte(0x0201), 1);
    // In 0x0201 the low byte is 0x01 and the high byte 0x02. The 0xFFFF pair shows that the bytes
    // come out unsigned, as 255 and not -1.
    EXPECT_EQ(ps::SocketsSession::HiByte(0x0201), 2);
    EXPECT_EQ(ps::SocketsSession::LoByte(0xFFFF), 255);
    EXPECT_EQ(ps::SocketsSession::HiByte(0xFFFF), 255);
}

}  // namespace
