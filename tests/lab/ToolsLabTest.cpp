// The real layer against the system's own ping and traceroute, in the same lab.
#include "LabEcho.h"
#include "LabEnv.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace ps::lab {
namespace {

using Allowed = LinuxIcmpEcho::Allowed;

class ToolsLab : public ::testing::TestWithParam<Allowed> {
protected:
    void SetUp() override {
        PS_REQUIRE_LAB();
        if (getuid() != 0) GTEST_SKIP() << "needs root in the lab";
        icmp_ = std::make_unique<LinuxIcmpEcho>(GetParam());
        handle_ = icmp_->create();
        ASSERT_NE(handle_, 0u);
    }
    void TearDown() override {
        // A skipped or failed SetUp also ends here, possibly without an object or a handle.
        if (icmp_ && handle_) {
            icmp_->close(handle_);
        }
    }
    std::unique_ptr<LinuxIcmpEcho> icmp_;
    IcmpHandle handle_ = 0;
};

// A colon in the address selects IPv6. The limit of ten hops matches the highest time to live that
// the test tries.
std::vector<std::string> tracerouteHops(const std::string& target) {
    const std::string family = target.find(':') == std::string::npos ? "-4" : "-6";
    std::istringstream in(output("traceroute " + family + " -I -n -q 1 -w 1 -m 10 " + target + " 2>/dev/null"));
    std::vector<std::string> hops;
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
        std::istringstream l(line);
        int n;
        std::string address;
        // Lines without a number and a second word are dropped. A hop that did not answer is kept
        // as an asterisk, so the comparison fails there instead of moving the later hops up.
        if (l >> n >> address) hops.push_back(address);
    }
    return hops;
}

TEST_P(ToolsLab, ProbesOfRisingTtlMeetTheHopsOfTraceroute) {
    for (const char* target : {"LAB_TARGET_ADDR", "LAB_RESPONDER_ADDR", "LAB_TARGET6_ADDR"}) {
        SCOPED_TRACE(target);
        std::vector<std::string> ours;
        for (int ttl = 1; ttl <= 10; ++ttl) {
            auto r = echo(*icmp_, handle_, address(target), pattern(32), std::uint8_t(ttl));
            ASSERT_EQ(r.count, 1u) << "ttl " << ttl;
            ours.push_back(r.source());
            // Status 0 means the target itself answered; its address is already in the list, as
            // traceroute also ends with it.
            if (r.status() == 0) break;
            EXPECT_EQ(r.status(), 11013);
        }
        auto theirs = tracerouteHops(env(target));
        std::printf("[ figure ] hops to %s: ours", env(target).c_str());
        for (const auto& h : ours) std::printf(" %s", h.c_str());
        std::printf(", traceroute");
        for (const auto& h : theirs) std::printf(" %s", h.c_str());
        std::printf("\n");
        EXPECT_EQ(ours, theirs);
    }
}

double pingAverageMs(const std::string& target, int count) {
    std::string out = output("ping -n -q -c " + std::to_string(count) + " -i 0.2 -W 3 " + target + " 2>/dev/null");
    // The summary ends in a form such as "= 0.041/0.052/0.060/0.007 ms", with the average second,
    // here 0.052. Without a summary the result is -1.
    auto at = out.find(" = ");
    if (at == std::string::npos) return -1;
    double mn = -1, avg = -1;
    std::sscanf(out.c_str() + at + 3, "%lf/%lf", &mn, &avg);
    return avg;
}

TEST_P(ToolsLab, RoundTripTimesAgreeWithPing) {
    for (const char* target : {"LAB_TARGET_ADDR", "LAB_RESPONDER_DELAY50_ADDR", "LAB_TARGET6_ADDR"}) {
        SCOPED_TRACE(target);
        const int n = 5;
        double sum = 0;
        for (int i = 0; i < n; ++i) {
            // 56 bytes is ping's usual payload, so both sides measure packets of the same size.
            auto r = echo(*icmp_, handle_, address(target), pattern(56));
            ASSERT_EQ(r.count, 1u);
            sum += r.roundTripMs();
        }
        const double ours = sum / n;
        const double theirs = pingAverageMs(env(target), n);
        std::printf("[ figure ] round trip to %s (%s socket): ours %.3f ms (whole ms), ping %.3f ms\n",
                    env(target).c_str(), kindName(GetParam()), ours, theirs);
        // Without this, a missing ping result of -1 would lie within 1 ms of our own average of 0
        // and pass.
        ASSERT_GE(theirs, 0.0);
        // Our times are whole milliseconds, so rounding alone can move the average by a large part
        // of this margin.
        EXPECT_NEAR(ours, theirs, 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ToolsLab, ::testing::Values(Allowed::RawOnly, Allowed::DatagramOnly),
                         [](const auto& info) { return std::string(kindName(info.param)); });

}  // namespace
}  // namespace ps::lab
