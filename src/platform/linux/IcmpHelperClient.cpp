#include "platform/linux/IcmpHelperClient.h"

#include "platform/linux/HelperProtocol.h"
#include "platform/linux/RawIcmp.h"
#include "platform/linux/SpinWait.h"
#include "platform/qt/EventWait.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace ps {
namespace {

constexpr std::int64_t kStartWaitNs = 2'000'000'000;
// The helper ends its own wait at the time-out; this is only for a helper
// that hangs.
constexpr std::int64_t kAnswerGraceNs = 1'000'000'000;
constexpr std::size_t kMaxInput = helper::kAnswerHeader + 0xffff;
constexpr int kQuickWaitMs = 1;
// How long we stay awake for an answer before the first sleep. A loopback
// answer comes in some 15-35 us from an awake helper and in less than this
// from one that had gone to sleep (its wake-up, then the request); a
// farther host's round trip is milliseconds, of which the spin costs no
// more than this much processor time.
constexpr std::int64_t kAnswerSpinNs = 100'000;

// How long a helper may take to end once its input is closed; one that
// takes longer is killed. The real one ends within microseconds.
constexpr int kEndWaitMs = 200;

// A descriptor above the standard three, so that the helper's own
// descriptors 0 and 1 are never the one we keep.
int aboveStandard(int fd) {
    if (fd > 2) return fd;
    // The old descriptor is closed either way; -1 means that no duplicate could be made.
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

}  // namespace

std::unique_ptr<IcmpHelperClient> IcmpHelperClient::start(const std::string& path, EventWait* waits) {
    if (path.empty()) return nullptr;
    // Requests go over a socket, whose sends can refuse SIGPIPE when the
    // helper has died; answers come back over a pipe, which costs less than
    // half as much per frame to write and read.
    int pair[2] = {-1, -1};
    int back[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return nullptr;
    if (pipe2(back, O_CLOEXEC) != 0) {
        ::close(pair[0]);
        ::close(pair[1]);
        return nullptr;
    }
    const int ours = aboveStandard(pair[0]);
    const int theirs = aboveStandard(pair[1]);
    const int answers = aboveStandard(back[0]);
    const int theirAnswers = aboveStandard(back[1]);
    // Our end alone: a look for an answer never blocks.
    if (ours < 0 || theirs < 0 || answers < 0 || theirAnswers < 0 || fcntl(answers, F_SETFL, O_NONBLOCK) != 0) {
        for (int fd : {ours, theirs, answers, theirAnswers}) {
            if (fd >= 0) ::close(fd);
        }
        return nullptr;
    }

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, theirs, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&files, theirAnswers, STDOUT_FILENO);
    if (fcntl(STDERR_FILENO, F_GETFD) < 0)
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&files, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    char* envp[] = {nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, path.c_str(), &files, &attr, argv, envp);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    ::close(theirs);
    ::close(theirAnswers);
    if (rc != 0) {
        ::close(ours);
        ::close(answers);
        return nullptr;
    }
    const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    std::unique_ptr<IcmpHelperClient> client(new IcmpHelperClient(ours, answers, pid, pidfd, waits));

    const auto newline = [](const std::vector<std::uint8_t>& in) {
        return std::find(in.begin(), in.end(), '\n') != in.end() || in.size() > helper::kMaxStartLine;
    };
    if (client->readUntil(icmp::clockNs(CLOCK_MONOTONIC) + kStartWaitNs, nullptr, newline) != Read::Done) return nullptr;
    const auto end = std::find(client->input_.begin(), client->input_.end(), '\n');
    const std::string line(client->input_.begin(), end);
    if (end == client->input_.end() || line.rfind(helper::kReadyLine, 0) != 0 ||
        line.find(" ipv4") == std::string::npos)
        return nullptr;
    client->input_.erase(client->input_.begin(), end + 1);
    return client;
}

IcmpHelperClient::IcmpHelperClient(int fd, int answers, pid_t pid, int pidfd, EventWait* waits)
    : fd_(fd), answers_(answers), pid_(pid), pidfd_(pidfd), waits_(waits), answerSpin_(kAnswerSpinNs) {}

IcmpHelperClient::~IcmpHelperClient() {
    if (pid_ > 0) finish();
}

template <class Complete>
IcmpHelperClient::Read IcmpHelperClient::readUntil(std::int64_t deadlineNs, icmp::SpinBudget* spin, Complete complete) {
    std::uint8_t buf[4096];
    bool quick = true;
    const std::int64_t spinNs = spin ? spin->next() : 0;
    const std::int64_t spinUntilNs = spinNs > 0 ? icmp::clockNs(CLOCK_MONOTONIC) + spinNs : 0;
    bool spinOver = spinNs == 0;
    for (;;) {
        if (complete(input_)) {
            if (!spinOver) spin->won();
            return Read::Done;
        }
        const std::int64_t now = icmp::clockNs(CLOCK_MONOTONIC);
        const std::int64_t left = deadlineNs - now;
        if (left <= 0) return Read::TimedOut;
        const bool spinning = now < spinUntilNs;
        if (!spinning && !spinOver) {
            spinOver = true;
            spin->ranOut();
        }
        pollfd p{answers_, POLLIN, 0};
        // An answer that was not there within the spin may still come soon:
        // a short wait here rather than hand every one to the event loop,
        // which would redraw the window each time.
        if (spinning) {
            // Awake: the receive below is the look.
        } else if (quick && ::poll(&p, 1, kQuickWaitMs) > 0) {
            quick = false;
        } else if (waits_) {
            quick = false;
            const auto outcome = waits_->waitReadable(answers_, (left + 999999) / 1000000);
            if (outcome == EventWait::Outcome::Abandoned) return Read::Abandoned;
            if (outcome == EventWait::Outcome::TimedOut) continue;
        } else {
            const int timeoutMs = int(std::min<std::int64_t>((left + 999999) / 1000000, 60000));
            if (::poll(&p, 1, timeoutMs) <= 0) continue;
        }
        const ssize_t n = ::read(answers_, buf, sizeof buf);
        if (n == 0) return Read::Broken;
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return Read::Broken;
            if (spinning) icmp::spinPause();
            continue;
        }
        input_.insert(input_.end(), buf, buf + n);
        if (input_.size() > kMaxInput) return Read::Broken;
    }
}

std::optional<EchoAnswer> IcmpHelperClient::echo(const Address& destination, std::uint8_t ttl,
                                                 const QByteArray& payload, std::uint32_t timeoutMs) {
    if (broken_ || ended_) return std::nullopt;
    helper::Request request;
    request.destination = destination;
    request.ttl = ttl;
    request.timeoutMs = std::uint16_t(std::min<std::uint32_t>(timeoutMs, 0xffff));
    request.payload.assign(payload.begin(), payload.end());
    request.tag = ++tag_;
    // Bytes nobody asked for: a helper that speaks out of turn is not
    // believed again.
    if (spokeUnasked()) {
        fail();
        return std::nullopt;
    }
    const auto frame = helper::encodeRequest(request);
    std::size_t sent = 0;
    while (sent < frame.size()) {
        const ssize_t n = send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            fail();
            return std::nullopt;
        }
        sent += std::size_t(n);
    }

    const std::int64_t deadlineNs = icmp::clockNs(CLOCK_MONOTONIC) + std::int64_t(timeoutMs) * 1000000 + kAnswerGraceNs;
    helper::DecodedAnswer d;
    const auto whole = [&d](const std::vector<std::uint8_t>& in) {
        d = helper::decodeAnswer(in);
        return d.status != helper::Decode::NeedMore;
    };
    switch (readUntil(deadlineNs, &answerSpin_, whole)) {
    case Read::Done: break;
    case Read::Abandoned:
        // The helper still waits for this request: its late answer must
        // never be taken for the next one's, so this helper is done with.
        endConnection();
        return std::nullopt;
    case Read::TimedOut:
    case Read::Broken:
        fail();
        return std::nullopt;
    }
    // Another request's answer, a field out of its range, or more data than
    // was sent: none of it comes from a helper that keeps to the protocol.
    if (d.status != helper::Decode::Accepted || d.answer.tag != request.tag ||
        d.answer.echo.data.size() > request.payload.size()) {
        fail();
        return std::nullopt;
    }
    input_.erase(input_.begin(), input_.begin() + long(d.size));
    if (d.answer.kind != helper::Kind::Answer) return std::nullopt;
    return std::move(d.answer.echo);
}

void IcmpHelperClient::endConnection() {
    if (ended_) return;
    ended_ = true;
    // End of input: the helper ends at once, also in the middle of a wait.
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    ::close(answers_);
    fd_ = -1;
    answers_ = -1;
}

bool IcmpHelperClient::spokeUnasked() {
    if (!input_.empty()) return true;
    std::uint8_t byte;
    const ssize_t n = ::read(answers_, &byte, 1);
    // The end of its output counts too: a helper that went away.
    return n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

void IcmpHelperClient::fail() {
    broken_ = true;
    endConnection();
    killAndReap();
}

bool IcmpHelperClient::endedWithin(int ms) {
    if (pidfd_ >= 0) {
        pollfd p{pidfd_, POLLIN, 0};
        return ::poll(&p, 1, ms) == 1;
    }
    // No pidfd (kernels before 5.3): looked at now and then.
    for (int waited = 0;; waited += 5) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            reaped_ = true;
            return true;
        }
        if (waited >= ms) return false;
        ::poll(nullptr, 0, 5);
    }
}

void IcmpHelperClient::killAndReap() {
    if (pid_ <= 0 || reaped_) return;
    // Through the pidfd: the signal cannot reach another process that took
    // the number of one already reaped.
    if (pidfd_ >= 0) syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
    else ::kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
}

bool IcmpHelperClient::finish() {
    if (pid_ <= 0) return false;
    bool ok = !broken_;
    if (!ended_) {
        // Bytes after the last answer, or a helper that ended before we
        // closed our side: it had spoken out of turn, or died on us.
        if (spokeUnasked()) ok = false;
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            reaped_ = true;
            ok = false;
        }
        endConnection();
    }
    if (!reaped_) {
        if (!endedWithin(kEndWaitMs)) ok = false;
        killAndReap();
    }
    if (pidfd_ >= 0) ::close(pidfd_);
    pid_ = -1;
    pidfd_ = -1;
    return ok;
}

}  // namespace ps
