/*
 * Serves echo requests one at a time: run() decodes the frame at the front of input_, serve()
 * sends the echo on a raw socket and waits for its answer, and the result is written under the
 * request's tag before the next frame is decoded. input_ and have_ are shared by all the reading
 * steps. waitFor() keeps filling them while an echo is outstanding, so a request that arrives
 * early is kept and an input that closes cuts the wait short.
 */
#include "helper/EchoServer.h"

#include "platform/linux/IcmpParse.h"
#include "platform/linux/RawIcmp.h"
#include "platform/linux/SocketAddress.h"
#include "platform/linux/SpinWait.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ps::helper {
namespace {

// How long the helper stays awake for the next request after an answer.
// Between two loopback requests the program works some 20-60 us; a longer
// pause is mostly the window's own work, which a longer spin would not
// catch either. An idle helper sleeps after this.
constexpr std::int64_t kRequestSpinNs = 100'000;

// When getrandom gives fewer bytes than asked, the low 16 bits of the process id stand in: process
// 70000 gives 4464.
std::uint16_t randomWord() {
    std::uint16_t v = 0;
    if (getrandom(&v, sizeof v, 0) != ssize_t(sizeof v)) v = std::uint16_t(getpid());
    return v;
}

Answer failed(Reason why) { return Answer{Kind::Failed, why, {}}; }

}  // namespace

EchoServer::EchoServer(Sockets sockets, LocalNetworks& networks, int in, int out)
    : sockets_(sockets), networks_(networks), in_(in), out_(out), identifier_(randomWord()), sequence_(randomWord()),
      requestSpin_(kRequestSpinNs), packet_(65536) {}

EchoServer::Take EchoServer::readInput(bool wait) {
    // Read into a buffer of a size the compiler sees: the fortified read and
    // receive check the length against it, so that a count gone wrong ends
    // the helper rather than writing past the input.
    std::uint8_t chunk[kInputRoom];
    const std::size_t room = kInputRoom - have_;
    // A full input must not reach the read below: a read of zero bytes returns 0, which would be
    // taken for the end of the input.
    if (room == 0) return Take::Some;
    for (;;) {
        ssize_t n;
        if (inSocket_) {
            n = recv(in_, chunk, room, wait ? 0 : MSG_DONTWAIT);
            if (n < 0 && errno == ENOTSOCK) {
                inSocket_ = false;  // a pipe: looked at with poll first
                continue;
            }
        } else {
            pollfd p{in_, POLLIN, 0};
            // A hang-up makes poll return a positive count too, so the read that follows sees the
            // end of the pipe. A failed or interrupted poll counts as nothing there, and the
            // caller simply looks again.
            if (!wait && poll(&p, 1, 0) <= 0) return Take::Nothing;
            n = read(in_, chunk, room);
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && !wait && (errno == EAGAIN || errno == EWOULDBLOCK)) return Take::Nothing;
        if (n <= 0) {
            ended_ = true;
            return Take::Ended;
        }
        std::memcpy(input_.data() + have_, chunk, std::size_t(n));
        have_ += std::size_t(n);
        return Take::Some;
    }
}

EchoServer::Take EchoServer::awaitInput() {
    if (spinUntilNs_ != 0) {
        while (icmp::clockNs(CLOCK_MONOTONIC) < spinUntilNs_) {
            const Take t = readInput(false);
            if (t != Take::Nothing) {
                requestSpin_.won();
                return t;
            }
            icmp::spinPause();
        }
        // won() and ranOut() report how the spin went to the budget that run() asks for the length
        // of the next one.
        requestSpin_.ranOut();
    }
    return readInput(true);
}

EchoServer::Wait EchoServer::waitFor(int fd, std::int64_t deadlineNs) {
    for (;;) {
        // Recomputed each round from the fixed deadline, so that neither a signal nor arriving
        // input lengthens the wait.
        const std::int64_t left = deadlineNs - icmp::clockNs(CLOCK_MONOTONIC);
        if (left <= 0) return Wait::TimedOut;
        // With no room left POLLIN is not asked for, since unread input would wake ppoll at once
        // in every round. Only an error or hang-up can then show in p[0].
        const bool room = have_ < kInputRoom;
        pollfd p[2] = {{in_, short(room ? POLLIN : 0), 0}, {fd, POLLIN, 0}};
        timespec wait{time_t(left / 1000000000), long(left % 1000000000)};
        const int rc = ppoll(p, fd >= 0 ? 2 : 1, &wait, nullptr);
        if (rc < 0 && errno != EINTR) return Wait::Ended;
        if (rc <= 0) continue;
        if (p[0].revents) {
            // A full input that hangs up has nobody left to answer.
            if (!room || readInput(true) == Take::Ended) return Wait::Ended;
        }
        if (fd >= 0 && p[1].revents) return Wait::Readable;
    }
}

bool EchoServer::writeAll(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(out_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

Answer EchoServer::serve(const Request& r) {
    const bool v6 = r.destination.isV6();
    const int fd = v6 ? sockets_.v6 : r.destination.isV4() ? sockets_.v4 : -1;
    if (fd < 0) return failed(Reason::Unsupported);
    const bool remote = !isLoopback(r.destination);
    if (remote && networks_.refuses(r.destination)) return Answer{Kind::Rejected, Reason::Address, {}};
    // Spaces sends to other hosts by at least kMinRemoteGapNs; zero means none was sent yet.
    // Without a descriptor waitFor() is a sleep that still takes input, and TimedOut is its normal
    // result here.
    if (remote && lastRemoteSendNs_ != 0) {
        if (waitFor(-1, lastRemoteSendNs_ + kMinRemoteGapNs) == Wait::Ended) return {};
    }
    const int ttl = r.ttl;
    int& socketTtl = v6 ? ttl6_ : ttl4_;
    // The remembered value changes only after setsockopt succeeded, so a failed change is tried
    // again by the next request.
    if (ttl != socketTtl) {
        const int set = v6 ? setsockopt(fd, SOL_IPV6, IPV6_UNICAST_HOPS, &ttl, sizeof ttl)
                           : setsockopt(fd, SOL_IP, IP_TTL, &ttl, sizeof ttl);
        if (set != 0) return failed(Reason::SendFailed);
        socketTtl = ttl;
    }

    // Whatever is queued answers an earlier request: out of the way, so
    // that late answers cannot leave no room for this one's.
    for (int i = 0; i < 1024; ++i) {
        // Stops at the first receive that finds the queue empty. The bound of 1024 keeps a steady
        // stream of ICMP traffic from holding the request here.
        if (recv(fd, packet_.data(), packet_.size(), MSG_DONTWAIT) < 0) break;
    }
    // A new number per echo lets a late answer to the previous one be told apart; after 65535 it
    // wraps to 0.
    ++sequence_;
    const auto message = v6 ? icmp::echoRequest6(identifier_, sequence_, r.payload)
                            : icmp::echoRequest(identifier_, sequence_, r.payload);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = r.destination.v4();
    const sockaddr_in6 to6 = toSockaddr6(r.destination);
    const std::int64_t sentRealNs = icmp::clockNs(CLOCK_REALTIME);
    // The monotonic time sets the deadline and the remote gap, so a change of the wall clock moves
    // neither. The answer readers get both.
    const std::int64_t sentMonoNs = icmp::clockNs(CLOCK_MONOTONIC);
    if (remote) lastRemoteSendNs_ = sentMonoNs;
    const ssize_t sent = v6 ? sendto(fd, message.data(), message.size(), MSG_DONTWAIT,
                                     reinterpret_cast<const sockaddr*>(&to6), sizeof to6)
                            : sendto(fd, message.data(), message.size(), MSG_DONTWAIT,
                                     reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (sent < 0) return failed(Reason::SendFailed);

    const icmp::Expected expected{r.destination.v4(), identifier_, sequence_};
    const icmp::Expected6 expected6{r.destination, identifier_, sequence_};
    // Widened before the multiplication: 5000 ms is 5,000,000,000 ns, more than 32 bits hold.
    const std::int64_t deadlineNs = sentMonoNs + std::int64_t(r.timeoutMs) * 1000000;
    // A loopback answer is queued before sendto returns: look before waiting.
    for (bool look = true;; look = false) {
        if (!look) {
            const Wait w = waitFor(fd, deadlineNs);
            if (w == Wait::Ended) return {};
            if (w == Wait::TimedOut) return Answer{Kind::NoAnswer, Reason::None, {}};
        }
        // Packets that are not the expected answer are passed over. After 256 of them the outer
        // loop goes back to waitFor(), so that foreign traffic cannot keep the deadline from being
        // checked.
        for (int i = 0; i < 256; ++i) {
            bool drained = false;
            auto a = v6 ? icmp::readRawAnswer6(fd, packet_, expected6, sentRealNs, sentMonoNs, drained)
                        : icmp::readRawAnswer(fd, packet_, expected, sentRealNs, sentMonoNs, drained);
            if (a) return Answer{Kind::Answer, Reason::None, std::move(*a)};
            if (drained) break;
        }
    }
}

int EchoServer::run() {
    for (;;) {
        const DecodedRequest d = decodeRequest(Bytes(input_.data(), have_));
        if (d.status == Decode::Malformed) return kMalformedFrame;
        if (d.status == Decode::Oversized) return kOversizedFrame;
        if (d.status == Decode::NeedMore) {
            // An end between frames is the normal one; bytes left over mean that a frame was cut
            // off.
            if (awaitInput() == Take::Ended) return have_ == 0 ? kEndOfInput : kMalformedFrame;
            continue;
        }
        // The input may already hold part of the next frame: with 100 bytes taken and a frame of
        // 60, the other 40 move to the front. The ranges can overlap, hence memmove.
        std::memmove(input_.data(), input_.data() + d.size, have_ - d.size);
        have_ -= d.size;
        // A frame that is refused is answered as well, so the sender gets one answer per request.
        Answer a = d.status == Decode::Accepted ? serve(d.request) : Answer{Kind::Rejected, d.reason, {}};
        a.tag = d.tag;
        if (ended_) return kEndOfInput;
        if (!writeAll(encodeAnswer(a))) return kOutputClosed;
        const std::int64_t spinNs = requestSpin_.next();
        spinUntilNs_ = spinNs > 0 ? icmp::clockNs(CLOCK_MONOTONIC) + spinNs : 0;
    }
}

}  // namespace ps::helper
