#include "platform/linux/LinuxIcmpEcho.h"

#include "platform/linux/IcmpHelperClient.h"
#include "platform/linux/IcmpParse.h"
#include "platform/linux/RawIcmp.h"
#include "platform/qt/EventWait.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace ps {
namespace {

using icmp::clockNs;

bool fallsBackToRaw(int err) {
    return err == EACCES || err == EPERM || err == EAFNOSUPPORT || err == EPROTONOSUPPORT;
}

void enable(int fd, int level, int option) {
    int on = 1;
    setsockopt(fd, level, option, &on, sizeof on);
}

int openDatagram() {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) return -1;
    enable(fd, SOL_IP, IP_RECVERR);   // errors (time exceeded, unreachable) on the error queue
    enable(fd, SOL_IP, IP_RECVTTL);
    enable(fd, SOL_SOCKET, SO_TIMESTAMPNS);
    return fd;
}

std::uint16_t randomWord() {
    static std::mt19937 gen{std::random_device{}()};
    return std::uint16_t(gen());
}

}  // namespace

LinuxIcmpEcho::LinuxIcmpEcho(Allowed allowed, std::string helperPath)
    : allowed_(allowed), helperPath_(std::move(helperPath)), buffer_(65536) {}

LinuxIcmpEcho::~LinuxIcmpEcho() {
    for (auto& [key, s] : sockets_) {
        if (s.fd >= 0) ::close(s.fd);
    }
}

IcmpHandle LinuxIcmpEcho::create() {
    const bool datagram = allowed_ == Allowed::Any || allowed_ == Allowed::DatagramThenRaw ||
                          allowed_ == Allowed::DatagramOnly;
    const bool raw = allowed_ == Allowed::Any || allowed_ == Allowed::DatagramThenRaw || allowed_ == Allowed::RawOnly;
    const bool helper = allowed_ == Allowed::Any || allowed_ == Allowed::HelperOnly;
    Socket s;
    bool goOn = true;  // a failure that a later kind may get round
    if (datagram) {
        s.fd = openDatagram();
        s.kind = SocketKind::Datagram;
        goOn = s.fd >= 0 || fallsBackToRaw(errno);
    }
    if (s.fd < 0 && goOn && raw) {
        s.fd = icmp::openRaw4();
        s.kind = SocketKind::Raw;
    }
    if (s.fd < 0 && goOn && helper) {
        s.helper = IcmpHelperClient::start(helperPath_, waits_);
        s.kind = SocketKind::Helper;
        if (!s.helper) return 0;
    } else if (s.fd < 0) {
        return 0;
    }
    s.identifier = randomWord();
    s.sequence = randomWord();
    while (nextKey_ == 0 || sockets_.count(nextKey_)) ++nextKey_;
    IcmpHandle key = nextKey_++;
    sockets_[key] = s;
    return key;
}

int LinuxIcmpEcho::close(IcmpHandle handle) {
    auto it = sockets_.find(handle);
    if (it == sockets_.end()) return 0;
    int closed = 1;
    if (it->second.helper) {
        closed = it->second.helper->finish() ? 1 : 0;
    } else {
        ::close(it->second.fd);
    }
    sockets_.erase(it);
    return closed;
}

pid_t LinuxIcmpEcho::helperPid(IcmpHandle handle) const {
    auto it = sockets_.find(handle);
    return it == sockets_.end() || !it->second.helper ? -1 : it->second.helper->pid();
}

LinuxIcmpEcho::SocketKind LinuxIcmpEcho::kindOf(IcmpHandle handle) const {
    auto it = sockets_.find(handle);
    return it == sockets_.end() ? SocketKind::None : it->second.kind;
}

void LinuxIcmpEcho::drainStale(Socket& s) {
    // Whatever is already queued answers an earlier request.
    for (int i = 0; i < 256; ++i) {
        if (recv(s.fd, buffer_.data(), buffer_.size(), MSG_DONTWAIT) < 0 && errno == EAGAIN) break;
    }
    if (s.kind == SocketKind::Datagram) {
        for (int i = 0; i < 256; ++i) {
            if (recv(s.fd, buffer_.data(), buffer_.size(), MSG_DONTWAIT | MSG_ERRQUEUE) < 0) break;
        }
        int err = 0;
        socklen_t len = sizeof err;
        getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &err, &len);
    }
}

std::optional<EchoAnswer> LinuxIcmpEcho::readOne(Socket& s, bool errorQueue, std::uint32_t destination,
                                                 std::int64_t sentRealNs, std::int64_t sentMonoNs, bool& drained) {
    if (s.kind == SocketKind::Raw && !errorQueue) {
        return icmp::readRawAnswer(s.fd, buffer_, {destination, s.identifier, s.sequence}, sentRealNs, sentMonoNs,
                                   drained);
    }
    alignas(cmsghdr) std::uint8_t control[512];
    sockaddr_in from{};
    iovec iov{buffer_.data(), buffer_.size()};
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n = recvmsg(s.fd, &msg, MSG_DONTWAIT | (errorQueue ? MSG_ERRQUEUE : 0));
    const std::int64_t nowMonoNs = clockNs(CLOCK_MONOTONIC);
    if (n < 0) {
        // EAGAIN: nothing more; anything else is a pending socket error of a
        // datagram socket, whose details wait on the error queue.
        drained = (errno == EAGAIN || errno == EWOULDBLOCK || errorQueue);
        return std::nullopt;
    }
    if (msg.msg_flags & MSG_TRUNC) return std::nullopt;
    icmp::Bytes data(buffer_.data(), std::size_t(n));
    icmp::Ancillary anc = icmp::parseControl({control, msg.msg_controllen});
    icmp::Expected expected{destination, s.identifier, s.sequence};
    std::optional<icmp::Answer> answer;
    bool haveName = msg.msg_namelen >= sizeof(sockaddr_in) && from.sin_family == AF_INET;
    if (errorQueue) {
        std::optional<std::uint32_t> original;
        if (haveName) original = from.sin_addr.s_addr;
        answer = icmp::parseQueuedError(anc, data, original, expected);
    } else if (haveName) {
        answer = icmp::parseDatagramReply(data, from.sin_addr.s_addr, anc.ttl.value_or(0), expected);
    }
    if (!answer) return std::nullopt;
    return icmp::toEchoAnswer(*answer, data, icmp::roundTripMs(anc, sentRealNs, sentMonoNs, nowMonoNs));
}

std::optional<EchoAnswer> LinuxIcmpEcho::sendEcho(IcmpHandle handle, const Address& target, std::uint8_t ttl,
                                                  const QByteArray& payload, std::uint32_t timeoutMs) {
    auto it = sockets_.find(handle);
    if (it == sockets_.end() || !target.isV4()) return std::nullopt;
    Socket& s = it->second;
    if (s.helper) return s.helper->echo(target, ttl, payload, timeoutMs);
    const std::uint32_t destination = target.v4();

    // Without our time to live the kernel would send its default: better not at all.
    int ttlValue = ttl;
    if (setsockopt(s.fd, SOL_IP, IP_TTL, &ttlValue, sizeof ttlValue) != 0) return std::nullopt;

    drainStale(s);
    ++s.sequence;
    auto request = icmp::echoRequest(
        s.identifier, s.sequence,
        {reinterpret_cast<const std::uint8_t*>(payload.constData()), std::size_t(payload.size())});
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = destination;

    const std::int64_t sentRealNs = clockNs(CLOCK_REALTIME);
    const std::int64_t sentMonoNs = clockNs(CLOCK_MONOTONIC);
    const std::int64_t deadlineNs = sentMonoNs + std::int64_t(timeoutMs) * 1000000;
    if (sendto(s.fd, request.data(), request.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
        return std::nullopt;

    for (;;) {
        const std::int64_t left = deadlineNs - clockNs(CLOCK_MONOTONIC);
        if (left <= 0) return std::nullopt;  // a wait may end early: only the clock decides
        pollfd pfd{s.fd, POLLIN, 0};
        // A reply already there (loopback, a near host) is read at once.
        int rc = ::poll(&pfd, 1, 0);
        if (rc == 0) {
            if (waits_) {
                // Whole milliseconds, rounded up: the clock above decides anyway.
                const auto outcome = waits_->waitReadable(s.fd, (left + 999999) / 1000000);
                if (outcome == EventWait::Outcome::Abandoned) return std::nullopt;
                if (outcome == EventWait::Outcome::TimedOut) continue;
                rc = ::poll(&pfd, 1, 0);
            } else {
                timespec wait{time_t(left / 1000000000), long(left % 1000000000)};
                rc = ppoll(&pfd, 1, &wait, nullptr);
            }
        }
        if (rc < 0 && errno != EINTR) return std::nullopt;
        if (rc <= 0) continue;
        // Read everything that is there; each message is ours or dropped.
        for (int i = 0; i < 64; ++i) {
            bool drained = false;
            if (auto a = readOne(s, false, destination, sentRealNs, sentMonoNs, drained)) return a;
            if (drained) break;
        }
        if (s.kind == SocketKind::Datagram && (pfd.revents & POLLERR)) {
            for (int i = 0; i < 64; ++i) {
                bool drained = false;
                if (auto a = readOne(s, true, destination, sentRealNs, sentMonoNs, drained)) return a;
                if (drained) break;
            }
        }
    }
}

}  // namespace ps
