// The real window on the real ICMP layer with stand-ins in the helper's
// place that break its protocol: each is a helper that spoke out of turn,
// which gives the dying helper's result (time-outs for the rest of the run,
// then "ICMP Closed with Error"), and none of them is left running.
#include "LabEnv.h"
#include "LabWindow.h"

#include "platform/linux/LinuxIcmpEcho.h"

#include <QLineEdit>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>

namespace ps::lab {
namespace {

// A helper in Python: writes its pid, its start line, then answers as
// `behaviour` says. `answer(tag, ...)` encodes one answer frame.
const char* const kStandIn = R"(#!/usr/bin/python3
import os, struct, time
with open(PIDFILE, "w") as f:
    f.write(str(os.getpid()))

def answer(tag, kind=0, reason=0, data=b"", status=0, family=4, ms=0, us=0):
    a = bytes([127, 0, 0, 1]) + bytes(12) if family == 4 else bytes(16)
    return struct.pack("!BBBBIIHH", 2, kind, family, 64 if kind == 0 else 0, status, ms, len(data), reason) \
        + a + struct.pack("!III", 0, tag, us) + data

def read(n):
    got = b""
    while len(got) < n:
        more = os.read(0, n - len(got))
        if not more:
            raise SystemExit(0)
        got += more
    return got

def request():
    head = read(32)
    length, = struct.unpack("!H", head[6:8])
    tag, = struct.unpack("!I", head[28:32])
    return tag, read(length)

def ready():
    os.write(1, b"ready ipv4 ipv6\n")

def serve(reply):
    ready()
    while True:
        tag, payload = request()
        os.write(1, reply(tag, payload))

BEHAVIOUR
)";

struct Case {
    const char* name;
    const char* behaviour;
    int answered;  // rows before the time-outs; -1: the handle cannot be opened
};

const Case kCases[] = {
    {"endless frames", "ready()\nfor i in range(100000): os.write(1, answer(i, kind=1, family=0))", 0},
    {"a double answer", "serve(lambda tag, data: answer(tag, data=data) * 2)", 1},
    {"a wrong tag", "serve(lambda tag, data: answer(tag + 1, data=data))", 0},
    {"reason 257 on an error answer", "serve(lambda tag, data: answer(tag, kind=2, reason=257, family=0))", 0},
    {"more data than was sent", "serve(lambda tag, data: answer(tag, data=data + b'x'))", 0},
    {"status out of range", "serve(lambda tag, data: answer(tag, status=5, data=data))", 0},
    {"round trips that disagree", "serve(lambda tag, data: answer(tag, data=data, ms=1, us=2000))", 0},
    {"a frame cut short", "ready()\nos.write(1, answer(request()[0])[:20])\ntime.sleep(30)", 0},
    {"no start line", "time.sleep(30)", -1},
    {"a wrong start line", "os.write(1, b'ready ipv6\\n')\ntime.sleep(30)", -1},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class StandInWindow : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        PS_REQUIRE_LAB();
        char dir[] = "/tmp/ps-lab-standin.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        std::string script = kStandIn;
        script.replace(script.find("BEHAVIOUR"), 9, GetParam().behaviour);
        script.replace(script.find("PIDFILE"), 7, "\"" + dir_ + "/pid\"");
        std::ofstream(dir_ + "/helper") << script;
        chmod((dir_ + "/helper").c_str(), 0755);
    }
    void TearDown() override {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    pid_t standInPid() const {
        std::ifstream f(dir_ + "/pid");
        pid_t pid = -1;
        f >> pid;
        return pid;
    }
    std::string dir_;
};

TEST_P(StandInWindow, GivesTheDyingHelpersResultAndIsNotLeftRunning) {
    const Case& c = GetParam();
    {
        LinuxIcmpEcho icmp(LinuxIcmpEcho::Allowed::HelperOnly, dir_ + "/helper");
        LabProgram p(&icmp);
        p.tab(1);
        p.target(false, "127.0.0.1", false);
        p.control<QLineEdit>("txtHost")->setText("stand-in");
        p.packets(3);
        p.execute();
        const auto rows = p.rows();
        const QStringList timeout{"timeout", "127.0.0.1", "stand-in", "0"};
        const QStringList closed = c.answered < 0
                                       ? QStringList{"Unable to Create File Handle", "ICMP Closed with Error"}
                                       : QStringList{"ICMP Closed with Error"};
        EXPECT_EQ(p.closer.texts, closed);
        ASSERT_EQ(rows.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            if (i < c.answered) {
                EXPECT_EQ(rows[std::size_t(i)][1], "OK") << i;
            } else {
                EXPECT_EQ(rows[std::size_t(i)], QStringList{QString::number(i + 1)} + timeout) << i;
            }
        }
    }
    // Killed and reaped by the time the run is over: not even a zombie.
    const pid_t pid = standInPid();
    ASSERT_GT(pid, 0) << "the stand-in never ran";
    errno = 0;
    EXPECT_EQ(kill(pid, 0), -1) << "the stand-in is still there";
    EXPECT_EQ(errno, ESRCH);
}

INSTANTIATE_TEST_SUITE_P(Helpers, StandInWindow, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (const char* s = info.param.name; *s; ++s)
                                 if (std::isalnum(static_cast<unsigned char>(*s))) name += *s;
                             return name;
                         });

}  // namespace
}  // namespace ps::lab
