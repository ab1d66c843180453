// The first program's socket under load from this user's own processes:
// every whole line is answered, and it cannot be worn out.
#include "SocketClient.h"
#include "UiTest.h"
#include "tray/OpenRequestServer.h"

#include <QElapsedTimer>
#include <cstdio>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace ps::test {
namespace {

class RequestServer : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path;
    OpenRequestServer server;
    int opens = 0;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("socket");
        ASSERT_TRUE(server.listen(path));
        QObject::connect(&server, &OpenRequestServer::openRequested, [this] { ++opens; });
    }
    std::unique_ptr<SocketClient> client() {
        // The queue of the listening socket is short: the server takes
        // connections from it as this test's event loop runs.
        auto c = std::make_unique<SocketClient>();
        bool connected = false;
        for (int i = 0; i < 100 && !connected; ++i) {
            connected = c->connectTo(path);
            if (!connected) QCoreApplication::processEvents();
        }
        EXPECT_TRUE(connected);
        return c;
    }
    // Runs the event loop until the client has `bytes` or is closed.
    [[nodiscard]] bool answered(SocketClient& c, int bytes) {
        return waitFor([&] { return c.poll() || c.received.size() >= bytes; });
    }
};

TEST_F(RequestServer, EveryWholeLineOfOneWriteIsAnswered) {
    auto c = client();
    c->send("junk\nopen\nop");
    ASSERT_TRUE(answered(*c, 5));
    EXPECT_EQ(c->received, "?\nok\n");
    EXPECT_EQ(opens, 1);
    c->send("en\n");  // the rest of a line that came in parts
    ASSERT_TRUE(answered(*c, 8));
    EXPECT_EQ(c->received, "?\nok\nok\n");
    EXPECT_FALSE(c->closed);
    EXPECT_EQ(opens, 2);
}

TEST_F(RequestServer, ALineEndMustComeWithinTheFirstBytes) {
    const int max = OpenRequestServer::kMaxLine;
    QElapsedTimer t;
    t.start();
    auto within = client();
    auto beyond = client();
    within->send(QByteArray(max - 1, 'x') + '\n');
    beyond->send(QByteArray(max, 'x'));
    ASSERT_TRUE(answered(*within, 2));
    EXPECT_EQ(within->received, "?\n");
    EXPECT_FALSE(within->closed);
    ASSERT_TRUE(waitFor([&] { return beyond->poll(); }));
    EXPECT_EQ(beyond->received, "");
    EXPECT_LT(t.elapsed(), OpenRequestServer::kLineMs) << "closed by the time limit, not by the length";
}

TEST_F(RequestServer, AConnectionWithoutALineIsClosedAfterItsTime) {
    QElapsedTimer t;
    t.start();
    auto c = client();
    c->send("ope");
    ASSERT_TRUE(waitFor([&] { return c->poll(); }, 3 * OpenRequestServer::kLineMs));
    const qint64 took = t.elapsed();
    std::printf("idle connection closed after %lld ms\n", static_cast<long long>(took));
    EXPECT_GE(took, OpenRequestServer::kLineMs - 50);
}

TEST_F(RequestServer, ANewConnectionBeyondTheLimitClosesTheOldest) {
    std::vector<std::unique_ptr<SocketClient>> idle;
    for (int i = 0; i < 100; ++i) idle.push_back(client());
    auto last = client();
    last->send("open\n");
    ASSERT_TRUE(answered(*last, 3));
    EXPECT_EQ(last->received, "ok\n");
    // Fewer when some of them have been idle long enough to make room early.
    EXPECT_LE(server.connections(), OpenRequestServer::kMaxBusyConnections);
    int closed = 0;
    for (auto& c : idle) closed += c->poll() ? 1 : 0;
    EXPECT_GE(closed, 100 - (OpenRequestServer::kMaxBusyConnections - 1));
    EXPECT_FALSE(idle.back()->closed);
}

// Starts at once, more than even a busy server keeps: every one has sent
// its line by the time the server wakes, and every one is answered.
TEST_F(RequestServer, EveryLineOfABurstOfStartsIsAnswered) {
    constexpr int kStarts = OpenRequestServer::kMaxBusyConnections + 8;
    std::vector<std::unique_ptr<SocketClient>> starts;
    for (int i = 0; i < kStarts; ++i) {
        starts.push_back(client());
        starts.back()->send("open\n");
    }
    for (auto& c : starts) ASSERT_TRUE(answered(*c, 3));
    for (auto& c : starts) EXPECT_EQ(c->received, "ok\n");
    EXPECT_EQ(opens, kStarts);
}

// Out of descriptors, a connection cannot be served, but the socket stays:
// once descriptors are free again, the next start is answered.
TEST_F(RequestServer, KeepsListeningWhileDescriptorsRunOut) {
    // A low limit, so that running out is quick (this test has its process).
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit old = limit;
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 256);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    auto refused = std::make_unique<SocketClient>();
    std::vector<int> hoard;
    for (int i = 0; i < 256; ++i) {  // up to the limit
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) break;
        hoard.push_back(fd);
    }
    ASSERT_EQ(errno, EMFILE);
    ASSERT_TRUE(refused->connectTo(path));
    const bool refusedClosed = waitFor([&] { return refused->poll(); });
    for (int fd : hoard) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_TRUE(refusedClosed);

    auto next = client();
    next->send("open\n");
    ASSERT_TRUE(answered(*next, 3));
    EXPECT_EQ(next->received, "ok\n");
    EXPECT_EQ(opens, 1);
}

}  // namespace
}  // namespace ps::test
