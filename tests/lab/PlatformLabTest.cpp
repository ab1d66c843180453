// The real ICMP layer on the lab network, through both kinds of socket.
#include "LabEcho.h"
#include "LabEnv.h"
#include "platform/linux/LinuxIcmpEcho.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <fstream>
#include <string>

namespace ps::lab {
namespace {

using Allowed = LinuxIcmpEcho::Allowed;
using Kind = LinuxIcmpEcho::SocketKind;

// Each test runs once for each kind of socket, with its own echo object and one handle that all
// requests of the test share. Sharing it matters for the late and duplicate replies, which must
// reach the socket that sends the next request.
class EchoLab : public ::testing::TestWithParam<Allowed> {
protected:
    void SetUp() override {
        PS_REQUIRE_LAB();
        if (getuid() != 0) GTEST_SKIP() << "needs root in the lab";
        icmp_ = std::make_unique<LinuxIcmpEcho>(GetParam());
        handle_ = icmp_->create();
        ASSERT_NE(handle_, 0u);
        // Makes sure the run really uses the kind it is named after; otherwise both runs could
        // test the same path.
        ASSERT_EQ(icmp_->kindOf(handle_), GetParam() == Allowed::RawOnly ? Kind::Raw : Kind::Datagram);
    }
    void TearDown() override {
        // TearDown also runs after a skip or failure in SetUp, when there may be no object or no
        // handle. A handle that was opened must close with a result other than 0.
        if (icmp_ && handle_) {
            EXPECT_NE(icmp_->close(handle_), 0);
        }
    }
    // Takes the name of an environment variable, not an address. The defaults, 32 bytes and a time
    // to live of 64, are enough to reach the target.
    EchoResult send(const char* addrVar, const QByteArray& payload = pattern(32), std::uint8_t ttl = 64) {
        return echo(*icmp_, handle_, addr(addrVar), payload, ttl);
    }
    // Only prints a measurement into the log; the limits are checked by the tests themselves.
    void figure(const char* what, double value) {
        std::printf("[ figure ] %s (%s socket): %.1f ms\n", what, kindName(GetParam()), value);
    }

    std::unique_ptr<LinuxIcmpEcho> icmp_;
    IcmpHandle handle_ = 0;
};

TEST_P(EchoLab, ReplyFromTheTargetBehindThreeRouters) {
    for (int size : {32, 64, 128}) {
        SCOPED_TRACE(size);
        auto r = send("LAB_TARGET_ADDR", pattern(size));
        ASSERT_EQ(r.count, 1u);
        EXPECT_EQ(r.status(), 0);
        EXPECT_EQ(r.source(), env("LAB_TARGET_ADDR"));
        // The reply's own time to live, lowered from 64 by three routers; the next test shows that
        // it does not depend on the request's.
        EXPECT_EQ(r.ttl(), 61);
        EXPECT_EQ(r.dataSize(), size);
        EXPECT_EQ(r.data, pattern(size));
        EXPECT_GE(r.roundTripMs(), 0);
        EXPECT_LT(r.roundTripMs(), 100);
    }
}

TEST_P(EchoLab, TimeExceededFromEachRouterAtRisingTtl) {
    const char* hops[] = {"LAB_R1_ADDR", "LAB_R2_ADDR", "LAB_R3_ADDR"};
    // Each router takes one off the time to live, and the one that brings it to 0 reports it: a
    // probe with 2 passes the first router and ends at the second, hops[1].
    for (int ttl = 1; ttl <= 3; ++ttl) {
        SCOPED_TRACE(ttl);
        auto r = send("LAB_TARGET_ADDR", pattern(32), std::uint8_t(ttl));
        ASSERT_EQ(r.count, 1u);
        EXPECT_EQ(r.status(), 11013);
        EXPECT_EQ(r.source(), env(hops[ttl - 1]));
    }
    // With 4, the request still has 1 left after the third router and reaches the target.
    auto r = send("LAB_TARGET_ADDR", pattern(32), 4);
    ASSERT_EQ(r.count, 1u);
    EXPECT_EQ(r.status(), 0);
    EXPECT_EQ(r.ttl(), 61);
}

TEST_P(EchoLab, EachRejectRuleGivesItsStatusFromTheLastRouter) {
    struct Case {
        const char* addr;
        std::int32_t status;
    } cases[] = {
        {"LAB_REJECT_ADDR", 11003},           {"LAB_REJECT_NET_ADDR", 11002},
        {"LAB_REJECT_PROT_ADDR", 11004},      {"LAB_REJECT_PORT_ADDR", 11005},
        {"LAB_REJECT_NETPROHIB_ADDR", 11002}, {"LAB_REJECT_HOSTPROHIB_ADDR", 11003},
        {"LAB_REJECT_ADMIN_ADDR", 11003},     {"LAB_ARPFAIL_ADDR", 11003},
    };
    // Several kinds of rejection share a status: a prohibited network counts as an unreachable
    // network, while a prohibited host, an administrative ban and a failed ARP lookup count as an
    // unreachable host. The source is the router that sent the error, not the address that was
    // asked.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.addr);
        auto r = send(c.addr);
        ASSERT_EQ(r.count, 1u);
        EXPECT_EQ(r.status(), c.status);
        EXPECT_EQ(r.source(), env("LAB_R3_ADDR"));
        // An error message gives no echo data, though 32 bytes were sent.
        EXPECT_EQ(r.dataSize(), 0);
    }
}

TEST_P(EchoLab, SilentDropIsNoReplyAfterTheTimeout) {
    auto r = send("LAB_SILENT_ADDR");
    EXPECT_EQ(r.count, 0u);
    figure("silent drop: the request returned after", r.elapsedMs);
    // The lower limit catches a wait that gives up early, and the upper one allows 50 ms for
    // waking up and returning.
    EXPECT_GE(r.elapsedMs, 2700.0);
    EXPECT_LT(r.elapsedMs, 2750.0);
}

TEST_P(EchoLab, ReplyDelayedBelowTheTimeoutIsAccepted) {
    auto r = send("LAB_RESPONDER_DELAY26_ADDR");
    ASSERT_EQ(r.count, 1u);
    EXPECT_EQ(r.status(), 0);
    figure("2.6 s delayed reply: round trip", r.roundTripMs());
    // Allows 10 ms below the responder's 2.6 s for timer and rounding differences; the upper limit
    // is the timeout itself.
    EXPECT_GE(r.roundTripMs(), 2590);
    EXPECT_LT(r.roundTripMs(), 2700);
}

TEST_P(EchoLab, ReplyDelayedPastTheTimeoutIsNotTakenForTheNextAnswer) {
    // This reply leaves 2.8 s after the request, 100 ms after the wait has ended, so it is still
    // on its way when the next request starts.
    auto late = send("LAB_RESPONDER_DELAY28_ADDR");
    EXPECT_EQ(late.count, 0u);
    figure("2.8 s delayed reply: the request returned after", late.elapsedMs);
    EXPECT_GE(late.elapsedMs, 2700.0);
    EXPECT_LT(late.elapsedMs, 2750.0);
    // The late reply arrives about 100 ms into this request; its own comes at 400 ms.
    auto next = send("LAB_RESPONDER_DELAY28_ADDR", "400;" + pattern(28));
    ASSERT_EQ(next.count, 1u);
    EXPECT_EQ(next.status(), 0);
    EXPECT_GE(next.roundTripMs(), 350);  // the late reply would give about 100
    // The late reply carries the plain pattern of the first request, so the data tells the two
    // apart as well as the time does. Four characters and 28 bytes keep the payload at 32.
    EXPECT_EQ(next.data, "400;" + pattern(28));
}

TEST_P(EchoLab, DuplicateOfAnEarlierReplyIsNotTheNextAnswer) {
    // The prefix asks for an answer without delay, and the 30 bytes after it again make 32 in all.
    auto first = send("LAB_RESPONDER_DUP_ADDR", "0;" + pattern(30));
    ASSERT_EQ(first.count, 1u);
    EXPECT_LT(first.roundTripMs(), 100);
    // The duplicate of the first reply arrives 150 ms later, inside this request.
    auto second = send("LAB_RESPONDER_DUP_ADDR", "400;" + pattern(28));
    ASSERT_EQ(second.count, 1u);
    EXPECT_GE(second.roundTripMs(), 350);  // the duplicate would give about 150
    // The two requests differ in their payload, so a duplicate of the first would also fail here.
    EXPECT_EQ(second.data, "400;" + pattern(28));
}

TEST_P(EchoLab, ForgedRepliesAreIgnoredUntilTheRealOne) {
    // Each address sends a bad copy at once and the good reply 300 ms later.
    for (const char* a : {"LAB_RESPONDER_DAMAGED_ADDR", "LAB_RESPONDER_FOREIGN_ADDR", "LAB_RESPONDER_WRONGSEQ_ADDR",
                          "LAB_RESPONDER_WRONGID_ADDR", "LAB_RESPONDER_TRUNCATED_ADDR",
                          "LAB_RESPONDER_OTHERPROTO_ADDR", "LAB_RESPONDER_OTHERSEQ_ERROR_ADDR"}) {
        SCOPED_TRACE(a);
        auto r = send(a);
        ASSERT_EQ(r.count, 1u);
        EXPECT_EQ(r.status(), 0);
        // The good reply comes from the address that was asked, which a copy from a foreign
        // address would not.
        EXPECT_EQ(r.source(), env(a));
        // The good reply is due at 300 ms; the limit leaves 50 ms for timing.
        EXPECT_GE(r.roundTripMs(), 250);  // a forged copy would give about 0
        EXPECT_LT(r.roundTripMs(), 1000);
        EXPECT_EQ(r.ttl(), 60);
        EXPECT_EQ(r.data, pattern(32));
    }
}

TEST_P(EchoLab, RequestsThatCannotBeSentReturnAtOnce) {
    struct Case {
        const char* name;
        std::uint32_t destination;
        std::uint8_t ttl;
    } cases[] = {
        {"broadcast of the client's link", inet_addr("198.18.1.255"), 64},
        {"limited broadcast", inet_addr("255.255.255.255"), 64},
        {"no route to it", inet_addr("10.0.0.1"), 64},
        {"a time to live the kernel refuses", addr("LAB_TARGET_ADDR"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = echo(*icmp_, handle_, c.destination, pattern(32), c.ttl);
        EXPECT_EQ(r.count, 0u);
        // A count of 0 is also what silence gives, so the time tells them apart: a request that
        // was sent would wait 2.7 s.
        EXPECT_LT(r.elapsedMs, 100.0);
    }
    // The handle still works afterwards.
    EXPECT_EQ(send("LAB_TARGET_ADDR").count, 1u);
}

// The last argument ends each test's name with its kind of socket, so a failure shows which path
// broke.
INSTANTIATE_TEST_SUITE_P(Kinds, EchoLab, ::testing::Values(Allowed::RawOnly, Allowed::DatagramOnly),
                         [](const auto& info) { return std::string(kindName(info.param)); });

// ---- as a plain user: the same program again under setpriv

// Runs this program's AsNobody cases as nobody. The binary is copied to a
// folder nobody can reach: the build tree may lie under a private home.
int childStatus(const std::string& mode) {
    // A writable array, because mkdtemp replaces the six X characters in place. The folder is
    // created for its owner only, hence the chmod that lets nobody in.
    char dir[] = "/tmp/ps-lab-nobody.XXXXXX";
    if (!mkdtemp(dir)) return -1;
    const std::string exe = std::string(dir) + "/lab-test";
    // The process number is written out because /proc/self inside the command would mean cp
    // itself. The steps are joined so that a failed one ends the command with its own error code,
    // and cd / leaves a working folder that nobody may be unable to enter.
    std::string cmd = "chmod 755 " + std::string(dir) + " && cp /proc/" + std::to_string(getpid()) + "/exe " + exe +
                      " && chmod 755 " + exe + " && cd / && LAB_AS_NOBODY=" + mode +
                      " setpriv --reuid=nobody --regid=nogroup --clear-groups " + exe +
                      " --gtest_filter='AsNobody.*' 2>&1";
    int status = -1;
    if (FILE* f = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, f)) std::printf("  | %s", buf);
        // pclose waits for the child and returns its wait status. A child ended by a signal has no
        // exit code, so it is reported as -1, like a command that could not be started.
        int st = pclose(f);
        status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    // The copy goes first, since rmdir removes only an empty folder.
    std::remove(exe.c_str());
    rmdir(dir);
    return status;
}

void setPingGroupRange(const char* range) {
    // The stream is a temporary that closes at the end of the statement, so the setting is written
    // before the caller goes on.
    std::ofstream("/proc/sys/net/ipv4/ping_group_range") << range;
}

TEST(Unprivileged, UserInPingGroupRangeGetsADatagramSocket) {
    PS_REQUIRE_LAB();
    if (getuid() != 0) GTEST_SKIP() << "the parent run starts the unprivileged one";
    EXPECT_EQ(childStatus("datagram"), 0);
}

TEST(Unprivileged, UserWithoutPingPermissionGetsNoHandle) {
    PS_REQUIRE_LAB();
    if (getuid() != 0) GTEST_SKIP() << "the parent run starts the unprivileged one";
    // A lowest group above the highest makes the range empty.
    setPingGroupRange("1 0");  // nobody may: the client namespace's own setting
    int st = childStatus("denied");
    // The setting outlives this test and applies to root too, so it is opened again for all groups
    // before other tests need datagram sockets.
    setPingGroupRange("0 2147483647");
    EXPECT_EQ(st, 0);
}

TEST(AsNobody, Run) {
    const char* mode = std::getenv("LAB_AS_NOBODY");
    if (!mode) GTEST_SKIP() << "only in the unprivileged run";
    ASSERT_NE(getuid(), 0u);
    LinuxIcmpEcho raw(Allowed::RawOnly);
    EXPECT_EQ(raw.create(), 0u) << "a plain user must not get a raw socket";
    LinuxIcmpEcho icmp;
    IcmpHandle h = icmp.create();
    if (std::string(mode) == "denied") {
        EXPECT_EQ(h, 0u);
        // Closing the handle 0 is allowed and returns 0, unlike closing a real one.
        EXPECT_EQ(icmp.close(h), 0);
        return;
    }
    ASSERT_NE(h, 0u);
    EXPECT_EQ(icmp.kindOf(h), Kind::Datagram);
    auto r = echo(icmp, h, addr("LAB_TARGET_ADDR"), pattern(32));
    ASSERT_EQ(r.count, 1u);
    EXPECT_EQ(r.status(), 0);
    EXPECT_EQ(r.ttl(), 61);
    EXPECT_EQ(r.data, pattern(32));
    auto hop = echo(icmp, h, addr("LAB_TARGET_ADDR"), pattern(32), 2);
    ASSERT_EQ(hop.count, 1u);
    EXPECT_EQ(hop.status(), 11013);
    EXPECT_EQ(hop.source(), env("LAB_R2_ADDR"));
    auto rej = echo(icmp, h, addr("LAB_REJECT_ADDR"), pattern(32));
    ASSERT_EQ(rej.count, 1u);
    EXPECT_EQ(rej.status(), 11003);
    // The filtering of wrong replies is checked once more here, as an ordinary user: the good
    // reply comes after 300 ms.
    auto forged = echo(icmp, h, addr("LAB_RESPONDER_WRONGSEQ_ADDR"), pattern(32));
    ASSERT_EQ(forged.count, 1u);
    EXPECT_GE(forged.roundTripMs(), 250);
    EXPECT_NE(icmp.close(h), 0);
}

}  // namespace
}  // namespace ps::lab
