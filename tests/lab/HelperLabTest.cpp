// The ICMP helper in the lab: run directly with bad input, ended at end of
// input, and serving the program of a plain user who may open neither kind
// of ICMP socket (the client namespace's ping_group_range closed).
#include "HelperRun.h"
#include "LabEcho.h"
#include "LabEnv.h"
#include "LabWindow.h"

#include "platform/linux/HelperProtocol.h"
#include "platform/linux/LinuxIcmpEcho.h"

#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/ptrace.h>
#include <sys/syscall.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace ps::lab {
namespace {

using Allowed = LinuxIcmpEcho::Allowed;
using Kind = LinuxIcmpEcho::SocketKind;
namespace h = ps::helper;

// Tests the ICMP helper as a bare process fed with bytes, as the backend of a LinuxIcmpEcho
// handle, and as the only way to ICMP for a user without rights. Many cases take outEchos() before
// and after and compare the two, so other echo traffic in the namespace at that time would upset
// them. The last group needs two processes: Unprivileged, as root, prepares a folder, closes the
// group range and starts this same program again as nobody, where the HelperAsNobody cases run.
// The exit status of that second program is the parent's verdict, and its output is passed on with
// a prefix.
const std::string kHelper = PS_HELPER_PATH;

h::Request request(const char* to, int ttl = 64, int timeoutMs = 2700, std::size_t payload = 32) {
    Address destination = Address::v4(inet_addr(to));
    if (Address::V6Bytes b{}; inet_pton(AF_INET6, to, b.data()) == 1) destination = Address::v6(b);
    return h::Request{destination, std::uint8_t(ttl), std::uint16_t(timeoutMs), std::vector<std::uint8_t>(payload, 'a')};
}

// Waits, bounded, until this namespace has sent more echo requests than `before`.
bool sentSince(long before) {
    // At most 400 rounds of 5 ms, about two seconds. poll() without descriptors serves as the
    // sleep.
    for (int i = 0; i < 400; ++i) {
        if (outEchos() > before) return true;
        poll(nullptr, 0, 5);
    }
    return false;
}

// Starts a fresh helper for each case. The request is well formed but out of bounds, so the helper
// must answer it and then end as for any finished input, not treat it as a broken frame.
TEST(Helper, RequestOutsideTheBoundsGetsAnErrorAnswerAndNothingIsSent) {
    PS_REQUIRE_LAB();
    struct Case {
        const char* name;
        h::Request r;
        h::Kind kind;
        h::Reason reason;
    };
    // The upper limits are tested one step beyond values that other cases use with success: 128
    // bytes of payload and a time-out of 10000 are served, 129 and 10001 are refused.
    const Case cases[] = {
        {"time to live 0", request(env("LAB_TARGET_ADDR").c_str(), 0), h::Kind::Rejected, h::Reason::Ttl},
        {"payload of 129", request(env("LAB_TARGET_ADDR").c_str(), 64, 2700, 129), h::Kind::Rejected,
         h::Reason::Payload},
        {"time-out 0", request(env("LAB_TARGET_ADDR").c_str(), 64, 0), h::Kind::Rejected, h::Reason::Timeout},
        {"time-out 10001", request(env("LAB_TARGET_ADDR").c_str(), 64, 10001), h::Kind::Rejected,
         h::Reason::Timeout},
        {"unspecified", request("0.0.0.0"), h::Kind::Rejected, h::Reason::Address},
        {"limited broadcast", request("255.255.255.255"), h::Kind::Rejected, h::Reason::Address},
        {"multicast", request("224.0.0.1"), h::Kind::Rejected, h::Reason::Address},
        {"loopback network", request("127.0.0.0"), h::Kind::Rejected, h::Reason::Address},
        {"the client's network", request("198.18.1.0"), h::Kind::Rejected, h::Reason::Address},
        {"the client's broadcast", request("198.18.1.255"), h::Kind::Rejected, h::Reason::Address},
        {"IPv6 unspecified", request("::"), h::Kind::Rejected, h::Reason::Address},
        {"IPv6 multicast", request("ff02::1"), h::Kind::Rejected, h::Reason::Address},
        {"IPv4-mapped", request("::ffff:198.18.4.2"), h::Kind::Rejected, h::Reason::Address},
        {"the client's IPv6 prefix", request("2001:db8:1::"), h::Kind::Rejected, h::Reason::Address},
        {"IPv6 hop limit 0", request(env("LAB_TARGET6_ADDR").c_str(), 0), h::Kind::Rejected, h::Reason::Ttl},
    };
    for (const Case& c : cases) {
        const long before = outEchos();
        const HelperRun run = runHelper(kHelper, h::encodeRequest(c.r));
        // When the helper did not exit by itself, status holds the number of the signal that ended
        // it.
        EXPECT_TRUE(run.exited) << c.name << ": signal " << run.status;
        EXPECT_EQ(run.status, h::kEndOfInput) << c.name;
        EXPECT_EQ(run.line, "ready ipv4 ipv6") << c.name;
        ASSERT_EQ(run.answers.size(), 1u) << c.name;
        EXPECT_EQ(run.answers[0].kind, c.kind) << c.name;
        EXPECT_EQ(run.answers[0].reason, c.reason) << c.name;
        // Counted after the process has ended, so a late send would be seen as well.
        EXPECT_EQ(outEchos(), before) << c.name << ": sent";
    }
}

TEST(Helper, LocalNetworkRuleFailsClosed) {
    PS_REQUIRE_LAB();
    // An address of the client's own with a broadcast address that is not
    // its network's last one; taken away again at the end.
    const std::string add = "ip addr add 198.18.78.1/24 brd 198.18.78.127 dev eth0";
    ASSERT_EQ(std::system(add.c_str()), 0);
    // Created only after the address was added, and its destructor also runs when a later ASSERT
    // leaves the test early. ADD_FAILURE fits here because it does not return from the destructor.
    struct Remove {
        ~Remove() {
            if (std::system("ip addr del 198.18.78.1/24 dev eth0") != 0) ADD_FAILURE() << "address left";
        }
    } remove;
    // Descriptors 0-2 and the two raw sockets take 5: the routing socket
    // the helper asks about its networks through needs a sixth.
    constexpr int kNoRoutes = 5, kAll = 6;
    struct Case {
        const char* name;
        int nofile;
        std::string to;
        bool sent;
    };
    // The lab's target stands in the table twice, refused with 5 descriptors and answered with 6.
    // This shows that the missing routing socket is the reason, not the address.
    const Case cases[] = {
        {"the client's network, no routing socket", kNoRoutes, "198.18.1.0", false},
        {"the client's broadcast, no routing socket", kNoRoutes, "198.18.1.255", false},
        {"the client's IPv6 prefix, no routing socket", kNoRoutes, "2001:db8:1::", false},
        {"any other host, no routing socket", kNoRoutes, env("LAB_TARGET_ADDR"), false},
        {"configured broadcast", kAll, "198.18.78.127", false},
        {"configured broadcast, no routing socket", kNoRoutes, "198.18.78.127", false},
        {"computed broadcast beside a configured one", kAll, "198.18.78.255", false},
        {"the client's network", kAll, "198.18.1.0", false},
        {"a host of the lab", kAll, env("LAB_TARGET_ADDR"), true},
        {"an IPv6 host of the lab", kAll, env("LAB_TARGET6_ADDR"), true},
    };
    for (const Case& c : cases) {
        const long before = outEchos();
        const HelperRun run = runHelper(kHelper, h::encodeRequest(request(c.to.c_str())), {}, false, c.nofile);
        EXPECT_TRUE(run.exited) << c.name << ": signal " << run.status;
        EXPECT_EQ(run.line, "ready ipv4 ipv6") << c.name;
        EXPECT_EQ(run.answers.size(), 1u) << c.name;
        // The count above is checked with EXPECT so that the other cases still run; the element
        // must then not be touched when there is none.
        if (run.answers.empty()) continue;
        EXPECT_EQ(run.answers[0].kind, c.sent ? h::Kind::Answer : h::Kind::Rejected) << c.name;
        if (!c.sent) {
            EXPECT_EQ(run.answers[0].reason, h::Reason::Address) << c.name;
        }
        // Exactly one packet for a served request, which also rules out a repeated send.
        EXPECT_EQ(outEchos() - before, c.sent ? 1 : 0) << c.name;
    }
    // Loopback needs no question: served under the lowest limit too.
    const HelperRun loop = runHelper(kHelper, h::encodeRequest(request("127.0.0.1")), {}, false, kNoRoutes);
    ASSERT_EQ(loop.answers.size(), 1u);
    EXPECT_EQ(loop.answers[0].kind, h::Kind::Answer);
}

TEST(Helper, InputThatIsNoRequestEndsItWithAClearStatus) {
    PS_REQUIRE_LAB();
    auto good = h::encodeRequest(request("127.0.0.1"));
    // Well formed, but with a time to live of 0: the helper answers it without sending, so the
    // frames built from it cannot change the echo count.
    auto rejected = h::encodeRequest(request("127.0.0.1", 0));
    auto version = rejected;
    // The first byte carries the protocol version.
    version[0] = 1;
    auto oversized = rejected;
    oversized[6] = 0xff;
    auto thenJunk = rejected;
    // A valid frame followed by one with the wrong version. The helper has to answer the first
    // before it stops at the second, hence one answer together with kMalformedFrame.
    thenJunk.insert(thenJunk.end(), version.begin(), version.end());
    struct Case {
        const char* name;
        std::vector<std::uint8_t> input;
        int status;
        std::size_t answers;
        std::vector<std::string> args = {};
        bool closedStdin = false;
    };
    // The argument case passes a good request as input and still expects no answer: the helper has
    // to stop over its arguments before it serves anything.
    const Case cases[] = {
        {"no input", {}, h::kEndOfInput, 0},
        {"the version before", version, h::kMalformedFrame, 0},
        {"a frame larger than any request", oversized, h::kOversizedFrame, 0},
        {"half a frame, then the end", std::vector<std::uint8_t>(good.begin(), good.begin() + 30), h::kMalformedFrame,
         0},
        {"a rejected request, then junk", thenJunk, h::kMalformedFrame, 1},
        {"random bytes", std::vector<std::uint8_t>(300, 0xa5), h::kMalformedFrame, 0},
        {"an argument", good, h::kUsage, 0, {"--help"}},
        {"no standard input", {}, h::kNoStandardFds, 0, {}, true},
    };
    for (const Case& c : cases) {
        const long before = outEchos();
        const HelperRun run = runHelper(kHelper, c.input, c.args, c.closedStdin);
        EXPECT_TRUE(run.exited) << c.name << ": signal " << run.status;
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_EQ(run.answers.size(), c.answers) << c.name;
        // Anything left after the last complete answer would mean that the helper stopped in the
        // middle of writing one.
        EXPECT_FALSE(run.trailingBytes) << c.name;
        EXPECT_EQ(outEchos(), before) << c.name << ": sent";
    }
}

// Feeds each corpus file to a real helper. The test decodes the same bytes itself with the shared
// decoder to learn how many requests could lead to a send at most.
TEST(Helper, SeedsOfItsFuzzCorpusNeverCrashItNorSendARejectedRequest) {
    PS_REQUIRE_LAB();
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(PS_HELPER_CORPUS)) {
        std::ifstream f(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> input((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        long accepted = 0;
        for (h::Bytes rest(input); !rest.empty();) {
            const auto d = h::decodeRequest(rest);
            // Junk or an incomplete frame ends the count, because nothing behind it can be split
            // into frames any more. Rejected requests are stepped over by their size but not
            // counted.
            if (d.status != h::Decode::Accepted && d.status != h::Decode::Rejected) break;
            accepted += d.status == h::Decode::Accepted;
            rest = rest.subspan(d.size);
        }
        const long before = outEchos();
        const HelperRun run = runHelper(kHelper, input);
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(run.exited) << name << ": signal " << run.status;
        EXPECT_TRUE(run.status == h::kEndOfInput || run.status == h::kMalformedFrame ||
                    run.status == h::kOversizedFrame)
            << name << ": " << run.status;
        // An upper limit only, since an accepted request need not end in a packet.
        EXPECT_LE(outEchos() - before, accepted) << name;
        ++seeds;
    }
    // An empty corpus folder would make the loop above pass without a single check.
    EXPECT_GE(seeds, 5);
}

TEST(Helper, EndsWhenItsInputEndsInTheMiddleOfAWait) {
    PS_REQUIRE_LAB();
    const long before = outEchos();
    // The input ends right after the request: the helper sends it, then
    // must not sit out the 10 s.
    const HelperRun run = runHelper(kHelper, h::encodeRequest(request(env("LAB_SILENT_ADDR").c_str(), 64, 10000)));
    // Shows that the helper had really taken up the request, so the early end below is an end
    // during the wait and not before it.
    EXPECT_EQ(outEchos() - before, 1);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, h::kEndOfInput);
    EXPECT_TRUE(run.answers.empty());
    // Far below the 10000 ms of the request, with room for a slow start of the process.
    EXPECT_LT(run.elapsedMs, 1000.0);
}

TEST(Helper, KillingTheProgramDuringAWaitLeavesNoHelper) {
    PS_REQUIRE_LAB();
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const long before = outEchos();
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        // The handle is made in the child so that the child alone holds the other end of the
        // helper's connection. With a copy in the parent, killing the child would not close it.
        LinuxIcmpEcho icmp(Allowed::HelperOnly, kHelper);
        const IcmpHandle handle = icmp.create();
        const pid_t helper = icmp.helperPid(handle);
        // Reported before the echo, because sendEcho() then blocks until the kill. _exit() keeps
        // the child from running the test program's exit handlers.
        if (write(report[1], &helper, sizeof helper) != sizeof helper) _exit(1);
        icmp.sendEcho(handle, Address::v4(addr("LAB_SILENT_ADDR")), 64, "abc", 10000);
        _exit(0);
    }
    // With the parent's copy of the write end closed, a child that dies early makes the read below
    // return 0 instead of blocking forever.
    close(report[1]);
    pid_t helper = -1;
    ASSERT_EQ(read(report[0], &helper, sizeof helper), ssize_t(sizeof helper));
    close(report[0]);
    ASSERT_GT(helper, 0);
    // The helper is a grandchild, so waitpid() cannot wait for it. A pidfd can: it becomes
    // readable when the process ends, and it keeps meaning this process even if the number is used
    // again.
    const int pidfd = int(syscall(SYS_pidfd_open, helper, 0));
    ASSERT_GE(pidfd, 0);
    // The kill must fall into the wait, so the request has to be on its way first.
    EXPECT_TRUE(sentSince(before));
    kill(program, SIGKILL);
    waitpid(program, nullptr, 0);
    pollfd p{pidfd, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 2000), 1) << "the helper outlived the program";
    close(pidfd);
}

// The state of a thread ('R' running, 'S' asleep, ...); '?' when it is gone.
char threadState(pid_t pid, pid_t tid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The name in parentheses may itself hold blanks or a ')', so the search runs from the end: in
    // "12 (a b) S 1" the state is two characters after the last ')'. A thread that is gone gives
    // an empty text and thus '?'.
    const auto name = stat.rfind(')');
    return name == std::string::npos || name + 2 >= stat.size() ? '?' : stat[name + 2];
}

// Waits, bounded, until the thread sleeps: one that stays awake for input
// it does not get never does.
bool fallsAsleep(pid_t pid, pid_t tid) {
    // Same limit as in sentSince(): 400 looks, 5 ms apart. One look that finds 'S' is enough.
    for (int i = 0; i < 400; ++i) {
        if (threadState(pid, tid) == 'S') return true;
        poll(nullptr, 0, 5);
    }
    return false;
}

// A handle that the helper serves, and the helper's process.
class HelperHandle : public ::testing::Test {
protected:
    // Leaves a live helper for every case; a fatal failure here keeps gtest from running the case
    // body with a handle of 0.
    void SetUp() override {
        PS_REQUIRE_LAB();
        handle = icmp.create();
        ASSERT_NE(handle, 0u);
        helper = icmp.helperPid(handle);
        ASSERT_GT(helper, 0);
    }

    // HelperOnly matters because these cases run as a user who could open the sockets directly;
    // the helper would then not be tested at all.
    LinuxIcmpEcho icmp{Allowed::HelperOnly, kHelper};
    IcmpHandle handle = 0;
    pid_t helper = -1;
};

TEST_F(HelperHandle, AnIdleHelperSleepsAndEndsWhenTheProgramCloses) {
    const int pidfd = int(syscall(SYS_pidfd_open, helper, 0));
    ASSERT_GE(pidfd, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(echo(icmp, handle, addr("LAB_TARGET_ADDR"), pattern(32)).count, 1u) << i;
        // The main thread of a process has the process's own number, hence the same value twice.
        EXPECT_TRUE(fallsAsleep(helper, helper)) << i << ": the helper stays awake after its answer";
    }
    // Closed right after an answer, while the helper still looks for the
    // next request.
    EXPECT_EQ(echo(icmp, handle, addr("LAB_TARGET_ADDR"), pattern(32)).count, 1u);
    // A close that works returns a value other than 0.
    EXPECT_NE(icmp.close(handle), 0);
    pollfd p{pidfd, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 2000), 1) << "the helper outlived its input";
    close(pidfd);
}

// One line of /proc/<pid>/status, its value alone.
std::string statusLine(pid_t pid, const std::string& name) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(f, line);) {
        // The colon belongs to the comparison: without it "Seccomp" would also match the line
        // "Seccomp_filters:". For "Seccomp:\t2" the search for the value starts at index 8, skips
        // the tab and returns "2".
        if (line.rfind(name + ":", 0) == 0) return line.substr(line.find_first_not_of(" \t", name.size() + 1));
    }
    return {};
}

TEST_F(HelperHandle, ServesInsideItsSeccompFilter) {
    // Mode 2 in /proc is a seccomp filter, as opposed to strict mode, which is 1.
    EXPECT_EQ(statusLine(helper, "Seccomp"), "2");
    EXPECT_EQ(statusLine(helper, "NoNewPrivs"), "1");
    // Each kind of request it serves, in the filter: a reply, a hop's error,
    // a rejected address and the local networks asked over its socket.
    EXPECT_EQ(echo(icmp, handle, addr("LAB_TARGET_ADDR"), pattern(32)).count, 1u);
    // A time to live of 1 runs out at the first router, so an answer comes back, but with an error
    // status.
    EXPECT_EQ(echo(icmp, handle, addr("LAB_TARGET_ADDR"), pattern(32), 1).status(), 11013);
    EXPECT_EQ(echo(icmp, handle, address("LAB_TARGET6_ADDR"), pattern(32), 2).count, 1u);
    EXPECT_EQ(echo(icmp, handle, addr("LAB_SILENT_ADDR"), pattern(32), 64, 100).count, 0u);
    EXPECT_EQ(echo(icmp, handle, inet_addr("198.18.1.255"), pattern(32)).count, 0u);
    EXPECT_EQ(echo(icmp, handle, inet_addr("127.0.0.1"), pattern(32)).count, 1u);
    EXPECT_EQ(statusLine(helper, "Seccomp"), "2");
    // A call outside the filter kills the helper, so a close without an error after all these
    // requests shows that none of them made one.
    EXPECT_NE(icmp.close(handle), 0) << "the helper died in its filter";
}

// The receive queue and drops of the raw socket whose inode `link` names
// ("socket:[N]"), from /proc/net/raw or raw6; -1 each when not found.
std::pair<long, long> rawQueue(const std::string& link, const char* table) {
    // Cuts the number out of the link: "socket:[4711]" gives "4711".
    const std::string inode = link.substr(link.find('[') + 1, link.find(']') - link.find('[') - 1);
    std::ifstream f(std::string("/proc/net/") + table);
    std::string line;
    // The first line holds the column titles.
    std::getline(f, line);
    while (std::getline(f, line)) {
        std::istringstream in(line);
        std::vector<std::string> cells;
        for (std::string cell; in >> cell;) cells.push_back(cell);
        // Split at blanks, a line has its inode in cell 9 and its drops in cell 12; shorter lines
        // are skipped.
        if (cells.size() >= 13 && cells[9] == inode) {
            // Cell 4 is the send and receive queue in hex, joined by a colon: "00000000:00000340"
            // gives 832 bytes received and not yet read.
            return {std::stol(cells[4].substr(cells[4].find(':') + 1), nullptr, 16), std::stol(cells[12])};
        }
    }
    return {-1, -1};
}

// The kernel offers a raw ICMP socket the messages that arrive for other processes too. The case
// floods loopback from another process and expects that nothing of it piles up in the helper's
// sockets or is dropped there.
TEST_F(HelperHandle, AnIdleHelpersQueuesHoldNoneOfAnotherProcesssEchoes) {
    EXPECT_EQ(echo(icmp, handle, addr("LAB_TARGET_ADDR"), pattern(32)).count, 1u);
    EXPECT_EQ(echo(icmp, handle, address("LAB_TARGET6_ADDR"), pattern(32)).count, 1u);
    // Its raw sockets are descriptors 3 and 4.
    char link4[64] = {}, link6[64] = {};
    const std::string fds = "/proc/" + std::to_string(helper) + "/fd/";
    // readlink() adds no terminating NUL. The zeroed buffer and the size less one supply it.
    ASSERT_GT(readlink((fds + "3").c_str(), link4, sizeof link4 - 1), 0);
    ASSERT_GT(readlink((fds + "4").c_str(), link6, sizeof link6 - 1), 0);
    const auto before4 = rawQueue(link4, "raw"), before6 = rawQueue(link6, "raw6");
    // Fatal, because a socket that was not found gives -1 for both values, and comparing -1 with
    // -1 later would hide that.
    ASSERT_EQ(before4.first, 0);
    ASSERT_EQ(before6.first, 0);
    // The system's ping, bounded in count and time, over loopback.
    ASSERT_EQ(std::system("ping -f -q -c 5000 -w 30 127.0.0.1 >/dev/null 2>&1"), 0);
    ASSERT_EQ(std::system("ping -6 -f -q -c 5000 -w 30 ::1 >/dev/null 2>&1"), 0);
    const auto after4 = rawQueue(link4, "raw"), after6 = rawQueue(link6, "raw6");
    EXPECT_EQ(after4.first, 0) << "bytes queued";
    EXPECT_EQ(after4.second, before4.second) << "drops";
    EXPECT_EQ(after6.first, 0) << "bytes queued";
    EXPECT_EQ(after6.second, before6.second) << "drops";
    // And the next answer is its own.
    const auto next = echo(icmp, handle, addr("LAB_TARGET_ADDR"), pattern(32));
    ASSERT_EQ(next.count, 1u);
    EXPECT_EQ(next.source(), env("LAB_TARGET_ADDR"));
    EXPECT_EQ(next.data, pattern(32));
}

// Runs a probe program that makes one named call inside the filter. A forbidden call must end it
// with SIGSYS; a call that merely failed with an error would let the probe exit, which counts as a
// failure here.
TEST(Helper, ItsSeccompFilterKillsWhatItDoesNotMake) {
    PS_REQUIRE_LAB();
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool kSanitized = true;
#else
    constexpr bool kSanitized = false;
#endif
    struct Case {
        const char* call;
        bool allowed;
    };
    // The first three are calls that the helper itself needs, so they guard against a filter that
    // is too narrow; the others guard against one that is too wide.
    const Case cases[] = {
        {"ttl", true},
        {"hops", true},
        {"local networks", true},
        {"ttl on the IPv6 socket", false},
        {"header included", false},
        {"ICMP filter cleared", false},
        {"socket filter detached", false},
        {"socket", false},
        {"open", false},
        {"write to standard error", kSanitized},  // the sanitizers' reports go there
        {"exec", false},
        {"executable memory", false},
    };
    for (const Case& c : cases) {
        const HelperRun run = runHelper(PS_SANDBOX_PROBE, {}, {c.call});
        if (c.allowed) {
            EXPECT_TRUE(run.exited && run.status == 0) << c.call << ": " << run.exited << " " << run.status;
        } else {
            EXPECT_FALSE(run.exited) << c.call << ": exited with " << run.status;
            EXPECT_EQ(run.status, SIGSYS) << c.call;
        }
    }
}

TEST_F(HelperHandle, NeitherSideStaysAwakeForAnAnswerLongInComing) {
    const long before = outEchos();
    // Atomic because two threads use it. It is set before the send, so once sentSince() has seen
    // the packet the number is there; when nothing was sent, the && below keeps it from being
    // used.
    std::atomic<pid_t> waiter{0};
    // Not atomic: the main thread reads it only after join().
    std::optional<EchoAnswer> answer;
    std::thread wait([&] {
        waiter = pid_t(syscall(SYS_gettid));
        answer = icmp.sendEcho(handle, Address::v4(addr("LAB_SILENT_ADDR")), 64, "abc", 10000);
    });
    // The results are kept in variables and checked after the join. An ASSERT that returned from
    // here would destroy a thread that is still joinable, and that ends the whole program.
    const bool sent = sentSince(before);
    const bool programSleeps = sent && fallsAsleep(getpid(), waiter);
    const bool helperSleeps = sent && fallsAsleep(helper, helper);
    // A helper that dies ends the wait at once: a broken connection.
    kill(helper, SIGKILL);
    wait.join();
    EXPECT_TRUE(sent);
    EXPECT_TRUE(programSleeps) << "the program stays awake for the answer";
    EXPECT_TRUE(helperSleeps) << "the helper stays awake for the answer";
    EXPECT_FALSE(answer);
}

TEST(Helper, DyingDuringARunGivesTimeoutsAndTheCloseError) {
    PS_REQUIRE_LAB();
    LinuxIcmpEcho icmp(Allowed::HelperOnly, kHelper);
    LabProgram p(&icmp);
    p.tab(1);
    p.target(false, labText("LAB_SILENT_ADDR"), false);
    p.control<QLineEdit>("txtHost")->setText("quiet");
    p.packets(3);
    // Killed while the first request waits for its answer.
    QTimer::singleShot(300, [&] { kill(icmp.helperPid(p.runs.run().handle), SIGKILL); });
    const double start = monoMs();
    p.execute();
    // All three requests together: after the helper's death the rest have to fail at once rather
    // than wait for their time-outs.
    EXPECT_LT(monoMs() - start, 2000.0);
    const QStringList timeout{"timeout", labText("LAB_SILENT_ADDR"), "quiet", "0"};
    // The run goes on to its end: each request still gets its row, with the time-out text and a
    // time of 0.
    EXPECT_EQ(p.rows(), (std::vector<QStringList>{QStringList{"1"} + timeout, QStringList{"2"} + timeout,
                                                   QStringList{"3"} + timeout}));
    EXPECT_EQ(p.closer.texts, QStringList{"ICMP Closed with Error"});
}

// ---- a plain user: the program run again as nobody, from a folder that
// everyone can reach, with a copy of the helper that holds the capability
// and one that does not.

// The window's runs as text: rows and tree lines, round trips left out.
QStringList windowRuns(LabProgram& p) {
    QStringList out;
    // One run in the window: the list is read right after it, since the next run replaces the
    // rows.
    auto run = [&](int tab, const char* addressVar, const char* host, int packets) {
        p.tab(tab);
        p.target(false, labText(addressVar), false);
        p.control<QLineEdit>("txtHost")->setText(host);
        p.packets(packets);
        p.execute();
        for (const QStringList& row : p.rows()) {
            QStringList cells = row;
            // Only a measured time is masked, so "1|OK|address|target|3" ends in "#". The 0 of a
            // time-out is fixed and stays in the comparison.
            if (cells[1] != "timeout") cells[4] = "#";
            out << cells.join('|');
        }
    };
    // The parent and the unprivileged program both go through this list, and their texts are
    // compared line by line. It mixes replies, silence, errors and traces in both families.
    run(1, "LAB_TARGET_ADDR", "target", 3);
    run(1, "LAB_SILENT_ADDR", "quiet", 1);
    run(1, "LAB_REJECT_ADDR", "rejected", 2);
    run(2, "LAB_TARGET_ADDR", "", 1);
    run(1, "LAB_TARGET6_ADDR", "six", 2);
    run(1, "LAB_REJECT6_ADMIN_ADDR", "rejected six", 1);
    run(2, "LAB_TARGET6_ADDR", "", 1);
    // Read once after all the runs, because the tree keeps the earlier targets.
    for (QString line : p.tree()) {
        line.replace(QRegularExpression("RTT = \\d+ms"), "RTT = #ms");
        line.replace(QRegularExpression("\\)  \\d+ms$"), ")  #ms");
        out << line;
    }
    out << p.closer.texts;
    return out;
}

// The parent's side: sets up a folder with two helpers and a copy of this program, and starts that
// copy as nobody. Needs root for setcap, for the group range and for the change of user.
class Unprivileged : public ::testing::Test {
protected:
    void SetUp() override {
        PS_REQUIRE_LAB();
        if (getuid() != 0) GTEST_SKIP() << "the parent run starts the unprivileged one";
        // An array and not a pointer to a literal, because mkdtemp() writes the final name into
        // it.
        char dir[] = "/tmp/ps-lab-helper.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        capped_ = dir_ + "/packetscopia-icmp";
        plain_ = dir_ + "/packetscopia-icmp-plain";
        exe_ = dir_ + "/lab-test";
        // mkdtemp() makes the folder for its owner only, so it has to be opened for nobody. The
        // number in /proc is this process's own, as "self" would mean cp. setcap comes after the
        // copying, since a plain cp does not carry a file's capabilities over.
        const std::string cmd = "chmod 755 " + dir_ + " && cp " + kHelper + " " + capped_ + " && cp " + kHelper +
                                " " + plain_ + " && cp /proc/" + std::to_string(getpid()) + "/exe " + exe_ +
                                " && chmod 755 " + capped_ + " " + plain_ + " " + exe_ +
                                " && setcap cap_net_raw+ep " + capped_;
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        // Checks that the file system really stored the capability; without it every case in the
        // child would fail for an unrelated reason.
        ASSERT_NE(output("getcap " + capped_).find("cap_net_raw=ep"), std::string::npos);
    }
    // Opens the range again after every case, also a failed one, because later tests in the
    // namespace need the datagram sockets. dir_ is empty when the set-up stopped before making the
    // folder.
    void TearDown() override {
        setRange("0 2147483647");
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    static void setRange(const char* range) { std::ofstream("/proc/sys/net/ipv4/ping_group_range") << range; }
    // The cases `filter` of this program as nobody; its exit status.
    int asNobody(const std::string& filter, const std::string& extraEnv = "") {
        // The working directory may be closed to nobody, hence the cd. The variables are set ahead
        // of setpriv and handed on to the program it starts.
        const std::string cmd = "cd / && LAB_AS_NOBODY=helper LAB_HELPER=" + capped_ + " LAB_HELPER_PLAIN=" +
                                plain_ + " LAB_EXPECTED=" + dir_ + "/expected " + extraEnv +
                                " setpriv --reuid=nobody --regid=nogroup --clear-groups " + exe_ +
                                " --gtest_filter='" + filter + "' 2>&1";
        int status = -1;
        if (FILE* f = popen(cmd.c_str(), "r")) {
            char buf[512];
            while (std::fgets(buf, sizeof buf, f)) std::printf("  | %s", buf);
            const int st = pclose(f);
            // A child killed by a signal, like a popen() that failed, gives -1 and cannot be taken
            // for success.
            status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        }
        return status;
    }
    std::string dir_, capped_, plain_, exe_;
};

TEST_F(Unprivileged, HelperServesAUserWhoMayOpenNoSocket) {
    // What the same runs give over a datagram socket, in the open namespace.
    {
        // Has to run before the range is closed, since it opens a datagram socket. The inner block
        // ends the window and the socket before the child starts.
        LinuxIcmpEcho datagram(Allowed::DatagramOnly);
        LabProgram p(&datagram);
        const QStringList expected = windowRuns(p);
        // Two nearly empty lists would also be equal, so the reference must have some substance.
        ASSERT_GE(expected.size(), 10);
        QFile f(QString::fromStdString(dir_ + "/expected"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(expected.join('\n').toUtf8());
        f.close();
        // The reader is nobody, who is neither the owner nor in the group.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
    }
    // A range whose lower end is above its upper end holds no group at all, so no user may open an
    // ICMP datagram socket.
    setRange("1 0");
    // The part after the minus leaves out the flood case, which has a run of its own.
    EXPECT_EQ(asNobody("HelperAsNobody.*-HelperAsNobody.PingDuringAFlood"), 0);
}

TEST_F(Unprivileged, PingFloodOfTheSameHostDoesNotReachTheProgram) {
    setRange("1 0");
    // The system's ping, bounded in count and time, again and again (at
    // most 1000 times) while the program runs, to the target's IPv4 and
    // IPv6 addresses at once; ended when it is done.
    const std::string flood = "for i in $(seq 1000); do ping -f -q -c 2000 -w 10 -s 100 " + env("LAB_TARGET_ADDR") +
                              " >/dev/null 2>&1 & ping -6 -f -q -c 2000 -w 10 -s 100 " + env("LAB_TARGET6_ADDR") +
                              " >/dev/null 2>&1; wait; done";
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Group 0 means a new process group with the shell's own number. The shell and every ping it
    // starts can then be ended with a single kill.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    const char* argv[] = {"sh", "-c", flood.c_str(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, &attr, const_cast<char**>(argv), environ), 0);
    posix_spawnattr_destroy(&attr);
    const long before = outEchos();
    // More than 100 requests beyond the start, so the child meets a flood that is already under
    // way.
    EXPECT_TRUE(sentSince(before + 100)) << "no flood";
    const int status = asNobody("HelperAsNobody.PingDuringAFlood", "LAB_FLOOD=1");
    // With WNOHANG a result of 0 means that the shell is still running. This has to be asked
    // before the kill, or it would say nothing.
    const bool floodStillRan = waitpid(pid, nullptr, WNOHANG) == 0;
    // The minus sends the signal to the whole group; the shell alone would leave its pings
    // running.
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(floodStillRan) << "the flood ended before the program's run did";
}

// The child's side, skipped in a normal run of the program. The set-up proves the premise of all
// its cases: neither a datagram nor a raw socket can be opened, so an echo that works under
// Allowed::Any must have gone through the helper.
class HelperAsNobody : public ::testing::Test {
protected:
    void SetUp() override {
        if (env("LAB_AS_NOBODY") != "helper") GTEST_SKIP() << "only in the unprivileged run";
        ASSERT_NE(getuid(), 0u);
        LinuxIcmpEcho datagram(Allowed::DatagramThenRaw);
        ASSERT_EQ(datagram.create(), 0u) << "this user must have no socket of its own";
    }
};

TEST_F(HelperAsNobody, EchoesAsTheDatagramSocketDoes) {
    LinuxIcmpEcho icmp(Allowed::Any, env("LAB_HELPER"));
    const IcmpHandle handle = icmp.create();
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(icmp.kindOf(handle), Kind::Helper);
    auto r = echo(icmp, handle, addr("LAB_TARGET_ADDR"), pattern(128));
    ASSERT_EQ(r.count, 1u);
    EXPECT_EQ(r.status(), 0);
    EXPECT_EQ(r.source(), env("LAB_TARGET_ADDR"));
    // Fits a reply that starts at 64 and passes the three routers probed below.
    EXPECT_EQ(r.ttl(), 61);
    EXPECT_EQ(r.data, pattern(128));
    EXPECT_LT(r.roundTripMs(), 100);
    const char* hops[] = {"LAB_R1_ADDR", "LAB_R2_ADDR", "LAB_R3_ADDR"};
    // Hop n is answered by router n, so ttl 1 belongs to hops[0].
    for (int ttl = 1; ttl <= 3; ++ttl) {
        auto hop = echo(icmp, handle, addr("LAB_TARGET_ADDR"), pattern(32), std::uint8_t(ttl));
        ASSERT_EQ(hop.count, 1u) << ttl;
        EXPECT_EQ(hop.status(), 11013) << ttl;
        EXPECT_EQ(hop.source(), env(hops[ttl - 1])) << ttl;
    }
    auto rejected = echo(icmp, handle, addr("LAB_REJECT_ADDR"), pattern(32));
    ASSERT_EQ(rejected.count, 1u);
    EXPECT_EQ(rejected.status(), 11003);
    EXPECT_EQ(rejected.source(), env("LAB_R3_ADDR"));
    // Each sends a bad copy at once and the good reply 300 ms later.
    for (const char* a : {"LAB_RESPONDER_WRONGID_ADDR", "LAB_RESPONDER_WRONGSEQ_ADDR", "LAB_RESPONDER_FOREIGN_ADDR",
                          "LAB_RESPONDER_OTHERSEQ_ERROR_ADDR", "LAB_RESPONDER_OTHERPROTO_ADDR",
                          "LAB_RESPONDER_DAMAGED_ADDR", "LAB_RESPONDER_TRUNCATED_ADDR"}) {
        auto forged = echo(icmp, handle, addr(a), pattern(32));
        ASSERT_EQ(forged.count, 1u) << a;
        EXPECT_EQ(forged.status(), 0) << a;
        EXPECT_EQ(forged.source(), env(a)) << a;
        // The time tells the two replies apart: taking the copy sent at once would give a value
        // near 0, the good one comes after 300 ms. The 50 ms below that leave room for timing.
        EXPECT_GE(forged.roundTripMs(), 250) << a;
        EXPECT_EQ(forged.ttl(), 60) << a;
        EXPECT_EQ(forged.data, pattern(32)) << a;
    }
    auto silent = echo(icmp, handle, addr("LAB_SILENT_ADDR"), pattern(32));
    EXPECT_EQ(silent.count, 0u);
    // A wait must neither end early nor run over by more than 100 ms.
    EXPECT_GE(silent.elapsedMs, 2700.0);
    EXPECT_LT(silent.elapsedMs, 2800.0);
    EXPECT_NE(icmp.close(handle), 0);
}

// Looks at the helper from outside, as the same user, while it waits for an answer. Everything up
// to the last check has to fit into the 2700 ms of the request made by the second thread.
TEST_F(HelperAsNobody, WaitingHelperHoldsNoCapabilityAndCannotBeAttached) {
    LinuxIcmpEcho icmp(Allowed::HelperOnly, env("LAB_HELPER"));
    const IcmpHandle handle = icmp.create();
    ASSERT_NE(handle, 0u);
    const pid_t pid = icmp.helperPid(handle);
    ASSERT_GT(pid, 0);
    const long before = outEchos();
    std::thread wait([&] { icmp.sendEcho(handle, Address::v4(addr("LAB_SILENT_ADDR")), 64, "abc", 2700); });
    // Joins on every way out, including a failed ASSERT, after which destroying the running thread
    // would end the program. Declared after the thread, it is destroyed before it.
    struct Join {
        std::thread& t;
        ~Join() { t.join(); }
    } join{wait};
    EXPECT_TRUE(sentSince(before)) << outEchos() << " echo requests sent, " << before << " before";

    std::map<std::string, std::string> status;
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(f, line);) {
        const auto colon = line.find(':');
        const auto value = line.find_first_not_of(" \t", colon + 1);
        if (colon != std::string::npos && value != std::string::npos) status[line.substr(0, colon)] = line.substr(value);
    }
    // The helper needed the capability to open its raw sockets; by the time it waits, each of
    // these sets has to be empty. A line missing from the file gives an empty text and fails as
    // well.
    EXPECT_EQ(status["CapEff"], "0000000000000000");
    EXPECT_EQ(status["CapPrm"], "0000000000000000");
    EXPECT_EQ(status["CapInh"], "0000000000000000");
    EXPECT_EQ(status["CapAmb"], "0000000000000000");
    EXPECT_EQ(status["NoNewPrivs"], "1");

    errno = 0;
    EXPECT_EQ(ptrace(PTRACE_ATTACH, pid, nullptr, nullptr), -1);
    // The reason counts, not just the refusal: a helper that had already died would give ESRCH.
    EXPECT_EQ(errno, EPERM);
    const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    ASSERT_GE(pidfd, 0);
    // Covers the standard descriptors, the two raw sockets and the one after them. A descriptor
    // that is merely not open would give EBADF, so EPERM shows that the access itself is refused.
    for (int fd = 0; fd < 6; ++fd) {
        errno = 0;
        EXPECT_EQ(syscall(SYS_pidfd_getfd, pidfd, fd, 0), -1) << fd;
        EXPECT_EQ(errno, EPERM) << fd;
    }
    close(pidfd);
}

TEST_F(HelperAsNobody, WindowRunsAreThoseOfTheDatagramSocket) {
    LinuxIcmpEcho icmp(Allowed::Any, env("LAB_HELPER"));
    LabProgram p(&icmp);
    QFile f(QString::fromStdString(env("LAB_EXPECTED")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Undoes the parent's join with the same separator, which works as long as no line holds a
    // line break of its own.
    const QStringList expected = QString::fromUtf8(f.readAll()).split('\n');
    EXPECT_EQ(windowRuns(p), expected);
}

// Uses the copy without the capability. The run still goes through its one request, shows it as a
// time-out, and reports both the failed creation and the failed close.
TEST_F(HelperAsNobody, WithoutTheCapabilityTheHandleCannotBeCreated) {
    LinuxIcmpEcho icmp(Allowed::Any, env("LAB_HELPER_PLAIN"));
    LabProgram p(&icmp);
    p.tab(1);
    p.target(false, labText("LAB_TARGET_ADDR"), false);
    p.control<QLineEdit>("txtHost")->setText("target");
    p.packets(1);
    p.execute();
    EXPECT_EQ(p.closer.texts, (QStringList{"Unable to Create File Handle", "ICMP Closed with Error"}));
    const auto rows = p.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (QStringList{"1", "timeout", labText("LAB_TARGET_ADDR"), "target", "0"}));
}

TEST_F(HelperAsNobody, PingDuringAFlood) {
    if (env("LAB_FLOOD").empty()) GTEST_SKIP() << "only while the parent floods";
    for (const char* target : {"LAB_TARGET_ADDR", "LAB_TARGET6_ADDR"}) {
        SCOPED_TRACE(target);
        LinuxIcmpEcho icmp(Allowed::Any, env("LAB_HELPER"));
        LabProgram p(&icmp);
        p.tab(1);
        p.target(false, labText(target), false);
        p.packets(50);
        p.execute();
        const QStringList tree = p.tree();
        // One line for the target and one for each of the 50 requests.
        ASSERT_EQ(tree.size(), 51);
        for (int i = 1; i < tree.size(); ++i) {
            // A lost reply or one taken from the flood, which sends 100 bytes, would not read like
            // this.
            EXPECT_TRUE(tree[i].startsWith("    Reply: Bytes = 32 RTT = ")) << tree[i].toStdString();
        }
    }
}

// Run by run_capability_test.sh as nobody, alone in a namespace whose range
// is closed, with the helper of a build tree that ./run's step gave its
// capability.
TEST(RunCapability, PingOfLoopbackGivesOkRowsThroughTheHelper) {
    const std::string helper = env("PS_RUN_CAPABILITY_HELPER");
    if (helper.empty()) GTEST_SKIP() << "run by run_capability_test.sh";
    // Root could open the sockets without the helper's capability, and the case would prove
    // nothing.
    ASSERT_NE(getuid(), 0u);
    LinuxIcmpEcho datagram(Allowed::DatagramThenRaw);
    ASSERT_EQ(datagram.create(), 0u) << "this user must have no socket of its own";
    LinuxIcmpEcho icmp(Allowed::Any, helper);
    LabProgram p(&icmp);
    p.tab(1);
    p.target(false, "127.0.0.1", false);
    p.packets(3);
    p.execute();
    EXPECT_TRUE(p.closer.texts.isEmpty()) << p.closer.texts.join(", ").toStdString();
    const auto rows = p.rows();
    ASSERT_EQ(rows.size(), 3u);
    // Leaves out the row number, the name and the time, and compares the state and the address.
    for (const QStringList& row : rows) EXPECT_EQ(row.mid(1, 2), (QStringList{"OK", "127.0.0.1"}));
}

}  // namespace
}  // namespace ps::lab
