/*
 * Sends an ICMP echo request and waits for its answer over a datagram socket, a raw socket or a
 * helper process, whichever open() gets first. create() stores the result in sockets_ under a
 * handle; sendEcho() finds it through socketFor(), which adds an entry to sockets6_ when an IPv6
 * request first needs one. sendEcho() then drains old messages, sends, and alternates between
 * readQueued() and a wait until an answer matches or the monotonic deadline passes. With a helper
 * it hands over the whole request instead. Socket reads for all handles share buffer_, so a
 * message must be parsed before the next read.
 */
#include "platform/linux/LinuxIcmpEcho.h"

#include "platform/linux/IcmpHelperClient.h"
#include "platform/linux/IcmpParse.h"
#include "platform/linux/RawIcmp.h"
#include "platform/linux/SocketAddress.h"
#include "platform/qt/EventWait.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace ps {
namespace {

using icmp::clockNs;

// A refused permission or an unsupported family or protocol may not apply to the next kind of
// socket. Other errors, such as running out of descriptors (EMFILE), end the search in open().
bool fallsBackToRaw(int err) {
    return err == EACCES || err == EPERM || err == EAFNOSUPPORT || err == EPROTONOSUPPORT;
}

// The result is ignored, so a socket works without the option: readOne() takes a missing time to
// live as 0, and a missing stamp leaves the round trip to the monotonic clock.
void enable(int fd, int level, int option) {
    int on = 1;
    setsockopt(fd, level, option, &on, sizeof on);
}

int openDatagram() {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    // Nothing may come between the failed call and this return: open() still reads errno to decide
    // whether to try another kind.
    if (fd < 0) return -1;
    enable(fd, SOL_IP, IP_RECVERR);   // errors (time exceeded, unreachable) on the error queue
    enable(fd, SOL_IP, IP_RECVTTL);
    enable(fd, SOL_SOCKET, SO_TIMESTAMPNS);
    return fd;
}

int openDatagram6() {
    int fd = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMPV6);
    if (fd < 0) return -1;
    enable(fd, SOL_IPV6, IPV6_RECVERR);
    enable(fd, SOL_IPV6, IPV6_RECVHOPLIMIT);
    enable(fd, SOL_SOCKET, SO_TIMESTAMPNS);
    return fd;
}

// Seeded once per process; the conversion keeps the low 16 bits of each number drawn.
std::uint16_t randomWord() {
    static std::mt19937 gen{std::random_device{}()};
    return std::uint16_t(gen());
}

}  // namespace

// 65,536 bytes hold the largest IPv4 packet (65,535), so that receive() does not have to drop one
// as truncated.
LinuxIcmpEcho::LinuxIcmpEcho(Allowed allowed, std::string helperPath)
    : allowed_(allowed), helperPath_(std::move(helperPath)), buffer_(65536) {}

LinuxIcmpEcho::~LinuxIcmpEcho() {
    for (auto& [key, s] : sockets_) {
        // A helper entry keeps fd -1. Entries of sockets6_ need no such test, since socketFor()
        // stores one only when its descriptor is open.
        if (s.fd >= 0) ::close(s.fd);
    }
    for (auto& [key, s] : sockets6_) ::close(s.fd);
}

// Tries datagram, raw and helper in that order. Success shows as an fd of 0 or more, or as a
// helper with fd still -1, so callers must look at both.
LinuxIcmpEcho::Socket LinuxIcmpEcho::open(bool v6) const {
    const bool datagram = allowed_ == Allowed::Any || allowed_ == Allowed::DatagramThenRaw ||
                          allowed_ == Allowed::DatagramOnly;
    const bool raw = allowed_ == Allowed::Any || allowed_ == Allowed::DatagramThenRaw || allowed_ == Allowed::RawOnly;
    // The helper serves both families through the handle's one process.
    const bool helper = !v6 && (allowed_ == Allowed::Any || allowed_ == Allowed::HelperOnly);
    Socket s;
    s.v6 = v6;
    bool goOn = true;  // a failure that a later kind may get round
    if (datagram) {
        s.fd = v6 ? openDatagram6() : openDatagram();
        s.kind = SocketKind::Datagram;
        // errno counts only when the open failed. With EMFILE, for example, goOn becomes false and
        // neither raw nor helper is tried; where datagram is not allowed, goOn stays true and raw
        // gets its turn.
        goOn = s.fd >= 0 || fallsBackToRaw(errno);
    }
    if (s.fd < 0 && goOn && raw) {
        s.fd = v6 ? icmp::openRaw6() : icmp::openRaw4();
        s.kind = SocketKind::Raw;
    }
    if (s.fd < 0 && goOn && helper) {
        s.helper = IcmpHelperClient::start(helperPath_, waits_);
        s.kind = SocketKind::Helper;
        if (!s.helper) return Socket{};
    } else if (s.fd < 0) {
        // A fresh Socket rather than `s`, whose kind already names the last attempt although
        // nothing was opened.
        return Socket{};
    }
    // Raw sockets see other programs' echo traffic too, so a random start makes a clash of
    // identifiers unlikely.
    s.identifier = randomWord();
    s.sequence = randomWord();
    return s;
}

IcmpHandle LinuxIcmpEcho::create() {
    Socket s = open(false);
    // 0 means failure, which is why the search for a free key passes over it, also after nextKey_
    // has wrapped. Only IPv4 is opened here: a host where that fails gets no handle, even if IPv6
    // would work.
    if (s.fd < 0 && !s.helper) return 0;
    while (nextKey_ == 0 || sockets_.count(nextKey_)) ++nextKey_;
    IcmpHandle key = nextKey_++;
    sockets_[key] = s;
    return key;
}

int LinuxIcmpEcho::close(IcmpHandle handle) {
    auto it = sockets_.find(handle);
    // An unknown handle, or one closed before, gives 0. For a helper the result depends on
    // finish(), but the entry is erased either way.
    if (it == sockets_.end()) return 0;
    int closed = 1;
    if (it->second.helper) {
        closed = it->second.helper->finish() ? 1 : 0;
    } else {
        ::close(it->second.fd);
    }
    sockets_.erase(it);
    if (auto v6 = sockets6_.find(handle); v6 != sockets6_.end()) {
        ::close(v6->second.fd);
        sockets6_.erase(v6);
    }
    return closed;
}

pid_t LinuxIcmpEcho::helperPid(IcmpHandle handle) const {
    auto it = sockets_.find(handle);
    return it == sockets_.end() || !it->second.helper ? -1 : it->second.helper->pid();
}

// The pointer leads into a map and holds until close() erases the handle. A failed IPv6 open is
// not remembered, so the next IPv6 request tries again.
LinuxIcmpEcho::Socket* LinuxIcmpEcho::socketFor(IcmpHandle handle, const Address& target) {
    auto it = sockets_.find(handle);
    if (it == sockets_.end()) return nullptr;
    // The helper's entry answers for IPv6 too, so such a handle never gets one in sockets6_.
    if (target.isV4() || it->second.helper) return &it->second;
    if (!target.isV6()) return nullptr;
    auto v6 = sockets6_.find(handle);
    if (v6 == sockets6_.end()) {
        // A host without IPv6, or without the right to it, answers nothing.
        Socket s = open(true);
        if (s.fd < 0) return nullptr;
        v6 = sockets6_.emplace(handle, s).first;
    }
    return &v6->second;
}

LinuxIcmpEcho::SocketKind LinuxIcmpEcho::kindOf(IcmpHandle handle) const {
    auto it = sockets_.find(handle);
    return it == sockets_.end() ? SocketKind::None : it->second.kind;
}

LinuxIcmpEcho::SocketKind LinuxIcmpEcho::kindOf6(IcmpHandle handle) const {
    auto it = sockets6_.find(handle);
    return it == sockets6_.end() ? SocketKind::None : it->second.kind;
}

// The limit of 256 reads per queue keeps steady incoming traffic from holding up the request for
// good.
void LinuxIcmpEcho::drainStale(Socket& s) {
    // Whatever is already queued answers an earlier request.
    for (int i = 0; i < 256; ++i) {
        // Only EAGAIN means empty. Another failure can be a pending socket error, which this read
        // has just taken, with messages still queued behind it.
        if (recv(s.fd, buffer_.data(), buffer_.size(), MSG_DONTWAIT) < 0 && errno == EAGAIN) break;
    }
    if (s.kind == SocketKind::Datagram) {
        for (int i = 0; i < 256; ++i) {
            if (recv(s.fd, buffer_.data(), buffer_.size(), MSG_DONTWAIT | MSG_ERRQUEUE) < 0) break;
        }
        int err = 0;
        socklen_t len = sizeof err;
        // Reading SO_ERROR also clears it; left pending, an old error could make the coming
        // sendto() fail.
        getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &err, &len);
    }
}

// An empty result with `drained` false means that a message was read but was not ours, or that a
// socket error was reported: the caller reads on. With `drained` true it stops.
std::optional<EchoAnswer> LinuxIcmpEcho::readOne(Socket& s, bool errorQueue, const Address& target,
                                                 std::int64_t sentRealNs, std::int64_t sentMonoNs, bool& drained,
                                                 bool& socketError) {
    if (s.kind == SocketKind::Raw && !errorQueue) {
        if (s.v6)
            return icmp::readRawAnswer6(s.fd, buffer_, {target, s.identifier, s.sequence}, sentRealNs, sentMonoNs,
                                        drained);
        return icmp::readRawAnswer(s.fd, buffer_, {target.v4(), s.identifier, s.sequence}, sentRealNs, sentMonoNs,
                                   drained);
    }
    const auto r = icmp::receive(s.fd, buffer_, errorQueue, drained, &socketError);
    if (!r) return std::nullopt;
    // A name of the other family is no name.
    std::optional<Address> name;
    if (r->name && r->name->isV6() == s.v6) name = r->name;
    const icmp::Ancillary& anc = r->control;
    const icmp::Bytes data = r->data;
    const icmp::RoundTrip rtt = icmp::roundTrip(anc, sentRealNs, sentMonoNs, r->readMonoNs);
    std::optional<EchoAnswer> answer;
    if (s.v6) {
        const icmp::Expected6 expected{target, s.identifier, s.sequence};
        std::optional<icmp::Answer6> a;
        // A queued error is parsed even without a name, whereas an ordinary reply without one is
        // dropped, as its source would be unknown.
        if (errorQueue) a = icmp::parseQueuedError6(anc, data, name, expected);
        else if (name) a = icmp::parseIcmp6(data, *name, anc.ttl.value_or(0), expected, icmp::Socket6::Datagram);
        if (a) answer = icmp::toEchoAnswer(*a, data, rtt);
    } else {
        const icmp::Expected expected{target.v4(), s.identifier, s.sequence};
        std::optional<icmp::Answer> a;
        if (errorQueue) {
            std::optional<std::uint32_t> original;
            if (name) original = name->v4();
            a = icmp::parseQueuedError(anc, data, original, expected);
        } else if (name) {
            a = icmp::parseDatagramReply(data, name->v4(), anc.ttl.value_or(0), expected);
        }
        if (a) answer = icmp::toEchoAnswer(*a, data, rtt);
    }
    return answer;
}

// Empty covers every failure alike: unknown handle, refused time to live, failed send, abandoned
// wait and time-out. A time-out of 0 still sends and reads the queue once.
std::optional<EchoAnswer> LinuxIcmpEcho::sendEcho(IcmpHandle handle, const Address& target, std::uint8_t ttl,
                                                  const QByteArray& payload, std::uint32_t timeoutMs) {
    Socket* socket = socketFor(handle, target);
    if (!socket) return std::nullopt;
    Socket& s = *socket;
    if (s.helper) return s.helper->echo(target, ttl, payload, timeoutMs);

    // Without our time to live (IPv6: hop limit) the kernel would send its
    // default: better not at all. It is set only when it changes for this
    // socket; a refused one leaves the socket's as it was.
    if (s.ttl != ttl) {
        // IPV6_UNICAST_HOPS takes an int, so the byte is widened first.
        int ttlValue = ttl;
        if (s.v6 ? setsockopt(s.fd, SOL_IPV6, IPV6_UNICAST_HOPS, &ttlValue, sizeof ttlValue) != 0
                 : setsockopt(s.fd, SOL_IP, IP_TTL, &ttlValue, sizeof ttlValue) != 0)
            return std::nullopt;
        s.ttl = ttl;
    }

    // Anything queued now answers an earlier request. A zero-time-out poll
    // tells whether there is any (a stale reply, a queued or pending error),
    // so the reads that drain it are made only then.
    pollfd queued{s.fd, POLLIN, 0};
    // Polling reports POLLERR without being asked for it, so a lone pending error is seen too. A
    // failed poll (-1) also drains, which does no harm.
    if (::poll(&queued, 1, 0) != 0) drainStale(s);
    // A late reply to the previous request may still arrive after the drain; the new sequence
    // number tells it apart. It wraps from 65,535 to 0.
    ++s.sequence;
    const icmp::Bytes data{reinterpret_cast<const std::uint8_t*>(payload.constData()), std::size_t(payload.size())};
    const auto request = s.v6 ? icmp::echoRequest6(s.identifier, s.sequence, data)
                              : icmp::echoRequest(s.identifier, s.sequence, data);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = target.v4();
    const sockaddr_in6 to6 = toSockaddr6(target);

    // Two clocks: the kernel stamps messages in real time, while the deadline needs a clock that
    // nobody can set. Both are read before sending, so that a fast reply cannot seem to precede
    // its request.
    const std::int64_t sentRealNs = clockNs(CLOCK_REALTIME);
    const std::int64_t sentMonoNs = clockNs(CLOCK_MONOTONIC);
    // Widened before multiplying: 5,000 ms are 5,000,000,000 ns, more than 32 bits hold.
    const std::int64_t deadlineNs = sentMonoNs + std::int64_t(timeoutMs) * 1000000;
    const ssize_t sent = s.v6 ? sendto(s.fd, request.data(), request.size(), MSG_DONTWAIT,
                                       reinterpret_cast<const sockaddr*>(&to6), sizeof to6)
                              : sendto(s.fd, request.data(), request.size(), MSG_DONTWAIT,
                                       reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (sent < 0) return std::nullopt;

    // A reply already there (loopback, a near host) is read at once, before
    // any poll.
    if (auto a = readQueued(s, target, sentRealNs, sentMonoNs, false)) return a;
    for (;;) {
        const std::int64_t left = deadlineNs - clockNs(CLOCK_MONOTONIC);
        if (left <= 0) return std::nullopt;  // a wait may end early: only the clock decides
        pollfd pfd{s.fd, POLLIN, 0};
        int rc = 0;
        if (waits_) {
            // Whole milliseconds, rounded up: the clock above decides anyway.
            const auto outcome = waits_->waitReadable(s.fd, (left + 999999) / 1000000);
            if (outcome == EventWait::Outcome::Abandoned) return std::nullopt;
            if (outcome == EventWait::Outcome::TimedOut) continue;
            // The wait only says that something happened; this poll fetches the flags, POLLERR
            // among them.
            rc = ::poll(&pfd, 1, 0);
        } else {
            // 1,500,000,000 ns become 1 s and 500,000,000 ns, as tv_nsec must stay below one
            // second.
            timespec wait{time_t(left / 1000000000), long(left % 1000000000)};
            rc = ppoll(&pfd, 1, &wait, nullptr);
        }
        // An interrupted poll goes round again with the remaining time worked out anew.
        if (rc < 0 && errno != EINTR) return std::nullopt;
        if (rc <= 0) continue;
        if (auto a = readQueued(s, target, sentRealNs, sentMonoNs, pfd.revents & POLLERR)) return a;
    }
}

std::optional<EchoAnswer> LinuxIcmpEcho::readQueued(Socket& s, const Address& target, std::int64_t sentRealNs,
                                                    std::int64_t sentMonoNs, bool errorFlag) {
    // Everything that is there; each message is ours or dropped.
    bool socketError = false;
    // Messages beyond the 64th stay queued, and the next poll in sendEcho() reports them again.
    for (int i = 0; i < 64; ++i) {
        bool drained = false;
        if (auto a = readOne(s, false, target, sentRealNs, sentMonoNs, drained, socketError)) return a;
        if (drained) break;
    }
    // A receive that reported a pending socket error counts as the poll's
    // error flag: the error itself waits on the error queue, read at once.
    if (s.kind == SocketKind::Datagram && (errorFlag || socketError)) {
        for (int i = 0; i < 64; ++i) {
            bool drained = false;
            // Stays false: on the error queue receive() counts each failure as drained and reports
            // no socket error.
            bool ignored = false;
            if (auto a = readOne(s, true, target, sentRealNs, sentMonoNs, drained, ignored)) return a;
            if (drained) break;
        }
    }
    return std::nullopt;
}

}  // namespace ps
