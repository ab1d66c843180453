// The program itself, started beside a first one, beside what another user
// planted, and under a low descriptor limit with its socket under attack.
// Another user is `nobody` through setpriv (the tests run as root, as in CI).
#include "SocketClient.h"
#include "UiTest.h"
#include "tray/OpenRequestServer.h"
#include "tray/SingleInstance.h"

#include <QElapsedTimer>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace ps::test {
namespace {

constexpr int kGuardMs = 20000;  // against a hang only

class Starts : public ::testing::Test {
protected:
    QTemporaryDir base;
    QString runtime, temp, cache, shared;
    std::vector<std::unique_ptr<QProcess>> started;
    std::map<QProcess*, QByteArray> output;

    // All that `p` has printed so far (Qt's own warnings among it).
    QByteArray said(QProcess* p) { return output[p] += p->readAll(); }
    // Nothing of the program's own: it prints only where it runs alone.
    bool saidNothing(QProcess* p) { return !said(p).contains("single instance"); }

    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
        ASSERT_TRUE(base.isValid());
        // The base must be reachable for the second user.
        ASSERT_EQ(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
        runtime = mkdir("runtime", 0700);
        temp = mkdir("tmp", 0700);
        cache = base.path() + "/cache";
        shared = mkdir("shared", 01777);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        qputenv("TMPDIR", QFile::encodeName(temp));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
        qputenv("DISPLAY", ":7");
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    void TearDown() override {
        for (auto& p : started) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(5000)) p->kill();
            p->waitForFinished(5000);
        }
    }

    QString mkdir(const QString& name, mode_t mode) {
        const QString path = base.path() + '/' + name;
        EXPECT_TRUE(QDir().mkpath(path));
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        return path;
    }
    static QString socketIn(const QString& dir) { return dir + "/packetscopia-_7"; }

    QProcess* launch(const QString& program, const QStringList& args = {}) {
        started.push_back(std::make_unique<QProcess>());
        QProcess* p = started.back().get();
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(program, args);
        EXPECT_TRUE(p->waitForStarted(kGuardMs));
        return p;
    }
    QProcess* launchProgram() { return launch(PS_PROGRAM); }
    // Runs `args` as the second user; the process is stopped at the end.
    QProcess* asNobody(const QStringList& args) {
        return launch("setpriv", QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"} + args);
    }
    static void plantAsNobody(const QStringList& args) {
        ASSERT_EQ(QProcess::execute("setpriv", QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                                           "--"} + args),
                  0)
            << args.join(' ').toStdString();
    }

    // Whether `p` listens at `path` before it ends or the guard runs out.
    [[nodiscard]] static bool listensAt(QProcess* p, const QString& path) {
        return waitFor([&] { return p->state() == QProcess::NotRunning || SocketClient().connectTo(path); },
                       kGuardMs) &&
               p->state() != QProcess::NotRunning;
    }
    // The exit status of `p`, -1 when it ran past the guard.
    static int exitOf(QProcess* p) {
        if (!waitFor([&] { return p->state() == QProcess::NotRunning; }, kGuardMs)) return -1;
        return p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -2;
    }
};

// A start beside a first program hands over at once, also while the lock is
// held, as it is while another start looks and listens.
TEST_F(Starts, BesideALiveFirstProgramHandsOverAtOnce) {
    QProcess* first = launchProgram();
    ASSERT_TRUE(listensAt(first, socketIn(runtime)));
    for (const bool lockHeld : {false, true}) {
        QLockFile lock(socketIn(runtime) + ".lock");
        if (lockHeld) {
            ASSERT_TRUE(lock.tryLock(0));
        }
        QElapsedTimer t;
        t.start();
        QProcess* second = launchProgram();
        EXPECT_EQ(exitOf(second), 0) << "lock held " << lockHeld;
        const qint64 took = t.elapsed();
        std::printf("hand-over with the lock %s: %lld ms\n", lockHeld ? "held" : "free", static_cast<long long>(took));
        EXPECT_LT(took, SingleInstance::kHandOverMs) << "lock held " << lockHeld;
        EXPECT_TRUE(saidNothing(second)) << said(second).toStdString();
    }
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_TRUE(saidNothing(first)) << said(first).toStdString();
}

// Twenty starts at once, as from a launcher clicked again and again: one
// becomes the program, every other one hands over to it and exits 0.
TEST_F(Starts, ABurstOfStartsLeavesOneProgramAndEveryOtherEndsWell) {
    constexpr int kStarts = 20;
    for (int round = 0; round < 3; ++round) {
        std::vector<QProcess*> burst;
        for (int i = 0; i < kStarts; ++i) {
            started.push_back(std::make_unique<QProcess>());
            burst.push_back(started.back().get());
            burst.back()->setProcessChannelMode(QProcess::MergedChannels);
            burst.back()->start(PS_PROGRAM);
        }
        auto ended = [&] {
            return int(std::count_if(burst.begin(), burst.end(),
                                     [](QProcess* p) { return p->state() == QProcess::NotRunning; }));
        };
        ASSERT_TRUE(waitFor([&] { return ended() >= kStarts - 1; }, 3 * kGuardMs)) << "round " << round;
        QProcess* first = nullptr;
        for (QProcess* p : burst) {
            if (p->state() != QProcess::NotRunning) {
                first = p;
                continue;
            }
            EXPECT_EQ(p->exitStatus(), QProcess::NormalExit) << "round " << round;
            EXPECT_EQ(p->exitCode(), 0) << "round " << round << ": " << said(p).toStdString();
        }
        ASSERT_NE(first, nullptr) << "round " << round << ": no program stayed";
        EXPECT_TRUE(listensAt(first, socketIn(runtime))) << "round " << round;
        first->terminate();
        ASSERT_TRUE(first->waitForFinished(kGuardMs));
    }
}

// Short of descriptors the program does not start, and says so in one line;
// with a low soft limit under a high hard one it raises its own and runs.
TEST_F(Starts, ShortOfDescriptorsItEndsWithOneLineNamingTheLimit) {
    for (int limit = 8; limit <= 20; ++limit) {
        const QString n = QString::number(limit);
        QProcess* p = launch("prlimit", {"--nofile=" + n + ":" + n, "--", PS_PROGRAM});
        EXPECT_EQ(exitOf(p), 1) << limit;
        const QByteArray out = said(p);
        EXPECT_EQ(out.count('\n'), 1) << limit << ": " << out.toStdString();
        EXPECT_TRUE(out.startsWith("Packetscopia cannot start: its limit of open files (ulimit -n) is " + n.toLatin1() +
                                   ", and it needs at least "))
            << limit << ": " << out.toStdString();
    }
    QProcess* raised = launch("prlimit", {"--nofile=8:4096", "--", PS_PROGRAM});
    EXPECT_TRUE(listensAt(raised, socketIn(runtime))) << said(raised).toStdString();
    EXPECT_TRUE(saidNothing(raised)) << said(raised).toStdString();
}

// What a crashed or hung start leaves: the next start takes its place.
TEST_F(Starts, AStaleLockOrSocketIsBroken) {
    // The lock of a start that died: its process is gone.
    QProcess dead;
    dead.start("sh", {"-c", "echo $$"});
    ASSERT_TRUE(dead.waitForFinished(kGuardMs));
    const QByteArray deadPid = dead.readAll().trimmed();
    {
        QFile lock(socketIn(runtime) + ".lock");
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write(deadPid + "\npacketscopia\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }
    {
        // A socket file with nobody listening.
        const QByteArray native = QFile::encodeName(socketIn(runtime));
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, native.constData(), std::size_t(native.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
    }
    QElapsedTimer t;
    t.start();
    QProcess* first = launchProgram();
    ASSERT_TRUE(listensAt(first, socketIn(runtime)));
    std::printf("listening beside a stale lock after %lld ms\n", static_cast<long long>(t.elapsed()));
    EXPECT_LT(t.elapsed(), SingleInstance::kHandOverMs);
    EXPECT_EQ(exitOf(launchProgram()), 0);
}

struct PlantCase {
    const char* name;
    bool sharedRuntime;  // XDG_RUNTIME_DIR is a folder that everybody may write
    bool socket;         // the second user listens there, answering "ok"
    bool lock;           // the second user leaves a lock there
    bool tempFolder;     // the second user made the temporary fallback folder first
    bool lockFolder;     // this user's own runtime folder has a folder in the lock's place
    const char* expectedIn;  // "runtime", "tmp", "cache" or "" (no single instance)
};

class Planted : public Starts, public ::testing::WithParamInterface<PlantCase> {};

TEST_P(Planted, TheProgramStartsAndNeverExitsBecauseOfIt) {
    const PlantCase c = GetParam();
    if (IsSkipped()) return;
    if (c.sharedRuntime) qputenv("XDG_RUNTIME_DIR", QFile::encodeName(shared));
    const QString runtimeUsed = c.sharedRuntime ? shared : runtime;
    QProcess* planted = nullptr;
    if (c.socket) {
        planted = asNobody({"/usr/bin/python3", "-c",
                            "import os, socket, sys\n"
                            "s = socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); os.chmod(sys.argv[1], 0o777)\n"
                            "s.listen(); s.settimeout(60); print('ready', flush=True)\n"
                            "while True:\n"
                            "    c, _ = s.accept(); c.sendall(b'ok\\n'); print('asked', flush=True); c.close()\n",
                            socketIn(shared)});
        ASSERT_TRUE(waitFor([&] { return said(planted).contains("ready"); }, kGuardMs)) << said(planted).toStdString();
    }
    if (c.lock) plantAsNobody({"sh", "-c", "printf '1\\npacketscopia\\n%s\\n' \"$(hostname)\" > \"$0\"",
                               socketIn(shared) + ".lock"});
    if (c.tempFolder) {
        qputenv("TMPDIR", QFile::encodeName(shared));
        plantAsNobody({"mkdir", "-m", "0777", shared + QStringLiteral("/packetscopia-%1").arg(::getuid())});
    }
    if (c.lockFolder) {
        ASSERT_TRUE(QDir().mkpath(socketIn(runtime) + ".lock"));
    }
    const QString tempUsed = c.tempFolder ? shared + QStringLiteral("/packetscopia-%1").arg(::getuid())
                                          : temp + QStringLiteral("/packetscopia-%1").arg(::getuid());
    const QString expected = QString(c.expectedIn) == "runtime" ? runtimeUsed
                             : QString(c.expectedIn) == "tmp"   ? tempUsed
                             : QString(c.expectedIn) == "cache" ? cache + "/packetscopia"
                                                                : QString();
    if (expected.isEmpty()) {  // and the cache folder too, as if the home were shared
        qputenv("XDG_CACHE_HOME", QFile::encodeName(shared));
        plantAsNobody({"mkdir", "-m", "0777", shared + "/packetscopia"});
    }

    QElapsedTimer t;
    t.start();
    QProcess* first = launchProgram();
    if (!expected.isEmpty()) {
        ASSERT_TRUE(listensAt(first, socketIn(expected))) << said(first).toStdString();
        std::printf("%s: listening in %s after %lld ms\n", c.name, c.expectedIn, static_cast<long long>(t.elapsed()));
        EXPECT_LT(t.elapsed(), SingleInstance::kHandOverMs);
        EXPECT_EQ(exitOf(launchProgram()), 0) << "no single instance";
        EXPECT_TRUE(saidNothing(first)) << said(first).toStdString();
    } else {
        // It says so once, and runs; so does a second start.
        const QByteArray line = "running without single instance";
        for (QProcess* p : {first, launchProgram()}) {
            ASSERT_TRUE(waitFor([&] { return said(p).contains(line) || p->state() == QProcess::NotRunning; },
                                kGuardMs));
            EXPECT_EQ(said(p).count(line), 1) << said(p).toStdString();
            EXPECT_EQ(p->state(), QProcess::Running);
        }
    }
    EXPECT_EQ(first->state(), QProcess::Running);
    if (planted) {
        EXPECT_FALSE(said(planted).contains("asked")) << "the planted socket was asked";
    }
}

INSTANTIATE_TEST_SUITE_P(
    BySecondUser, Planted,
    ::testing::Values(PlantCase{"AnsweringSocketInASharedRuntimeFolder", true, true, false, false, false, "tmp"},
                      PlantCase{"LockInASharedRuntimeFolder", true, false, true, false, false, "tmp"},
                      PlantCase{"TheTemporaryFallbackFolder", true, false, false, true, false, "cache"},
                      PlantCase{"NoFolderOfTheUsersOwnAnywhere", true, true, true, true, false, ""},
                      PlantCase{"AFolderInPlaceOfTheLock", false, false, false, false, true, "tmp"}),
    [](const auto& info) { return std::string(info.param.name); });

// Under a low descriptor limit: a hundred idle connections, one that sends
// a megabyte, and two lines in one write. The sender is cut off, the open
// is answered, and a later start still hands over.
TEST_F(Starts, TheSocketIsNotWornOut) {
    QProcess* first = launch("prlimit", {"--nofile=64:64", "--", PS_PROGRAM});
    const QString path = socketIn(runtime);
    ASSERT_TRUE(listensAt(first, path));
    std::vector<std::unique_ptr<SocketClient>> idle;
    for (int i = 0; i < 100; ++i) {
        auto c = std::make_unique<SocketClient>();
        // The program takes them from its queue as it runs.
        EXPECT_TRUE(waitFor([&] { return c->connectTo(path); }, kGuardMs)) << i;
        idle.push_back(std::move(c));
    }
    SocketClient flood;
    ASSERT_TRUE(waitFor([&] { return flood.connectTo(path); }, kGuardMs));
    const QByteArray block(64 * 1024, 'x');
    qint64 sent = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            const ssize_t n = flood.send(block);
            if (n > 0) sent += n;
            return (n < 0 && flood.error != EAGAIN) || sent >= 1024 * 1024;
        },
        kGuardMs));
    ASSERT_TRUE(waitFor([&] { return flood.poll(); }, kGuardMs)) << "the sender was not cut off";
    std::printf("1 MB sender cut off after %lld bytes sent (%s)\n", static_cast<long long>(sent),
                flood.error ? std::strerror(flood.error) : "all written, then closed");
    EXPECT_LT(sent, 1024 * 1024);

    SocketClient lines;
    ASSERT_TRUE(waitFor([&] { return lines.connectTo(path); }, kGuardMs));
    lines.send("junk\nopen\n");
    ASSERT_TRUE(waitFor([&] { return lines.poll() || lines.received.size() >= 5; }, kGuardMs));
    EXPECT_EQ(lines.received, "?\nok\n");

    EXPECT_EQ(exitOf(launchProgram()), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_TRUE(saidNothing(first)) << said(first).toStdString();
}

}  // namespace
}  // namespace ps::test
