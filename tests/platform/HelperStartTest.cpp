// The program's side of the ICMP helper against stand-ins that misbehave:
// without its ready line, the handle cannot be opened, and a helper that
// dies leaves time-outs and a failed close. No network.
#include "platform/linux/LinuxIcmpEcho.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace ps {
namespace {

using Allowed = LinuxIcmpEcho::Allowed;

double monoMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// A stand-in helper: a shell script in a folder of its own.
class StandIn : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/ps-helper-standin.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    void TearDown() override {
        std::remove(path().c_str());
        rmdir(dir_.c_str());
    }
    std::string path() const { return dir_ + "/helper"; }
    std::string write(const std::string& body) {
        std::ofstream(path()) << "#!/bin/sh\n" << body << "\n";
        chmod(path().c_str(), 0755);
        return path();
    }
    std::string dir_;
};

TEST_F(StandIn, WithoutItsReadyLineNoHandle) {
    struct Case {
        const char* name;
        std::string body;
        double atMostMs;
    };
    const Case cases[] = {
        {"ends at once", "exit 0", 1000},
        {"has no socket", "echo 'no socket'; exit 66", 1000},
        {"says something else", "echo 'hello'; exec /bin/sleep 5", 1000},
        {"says nothing", "exec /bin/sleep 5", 2500},  // the start waits 2 s, no longer
    };
    for (const Case& c : cases) {
        LinuxIcmpEcho icmp(Allowed::HelperOnly, write(c.body));
        const double start = monoMs();
        EXPECT_EQ(icmp.create(), 0u) << c.name;
        EXPECT_LT(monoMs() - start, c.atMostMs) << c.name;
    }
    LinuxIcmpEcho missing(Allowed::HelperOnly, dir_ + "/no-such-helper");
    EXPECT_EQ(missing.create(), 0u);
    LinuxIcmpEcho none(Allowed::HelperOnly);
    EXPECT_EQ(none.create(), 0u);
}

TEST_F(StandIn, HelperThatDiesGivesNoAnswerAndAFailedClose) {
    // Ready, then gone before the first request.
    LinuxIcmpEcho icmp(Allowed::HelperOnly, write("echo 'ready ipv4 ipv6'; exit 0"));
    const IcmpHandle h = icmp.create();
    ASSERT_NE(h, 0u);
    EXPECT_EQ(icmp.kindOf(h), LinuxIcmpEcho::SocketKind::Helper);
    for (int i = 0; i < 3; ++i) {
        const double start = monoMs();
        EXPECT_FALSE(icmp.sendEcho(h, Address::v4(inet_addr("127.0.0.1")), 64, "abc", 2700)) << i;
        EXPECT_LT(monoMs() - start, 1000.0) << i;
    }
    EXPECT_EQ(icmp.close(h), 0);
    EXPECT_EQ(icmp.close(h), 0);
}

TEST_F(StandIn, HelperThatEndsWellClosesWell) {
    // Ready, then it reads until its input ends, as the real one does. The
    // line comes from the process that reads on, as the real one's does: a
    // shell that says it and then starts a reader could still be starting it
    // when the handle closes, on a loaded machine.
    LinuxIcmpEcho icmp(Allowed::HelperOnly,
                       write("exec python3 -c 'import sys; print(\"ready ipv4\", flush=True); sys.stdin.buffer.read()'"));
    const IcmpHandle h = icmp.create();
    ASSERT_NE(h, 0u);
    EXPECT_NE(icmp.close(h), 0);
}

}  // namespace
}  // namespace ps
