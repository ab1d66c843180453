/*
 * Opens raw ICMP sockets, builds kernel filters that pass only answers to one identifier, and
 * reads messages with their control data. Both raw readers go through receive(), give its bytes to
 * their family's parser and time the answer with roundTrip(). When they return nothing, `drained`
 * tells why: true means nothing is left to read, false that a message was dropped or an error
 * reported, so the caller may read on. Received data is a view into the caller's buffer and lasts
 * until the next read.
 */
#include "platform/linux/RawIcmp.h"

#include "platform/linux/SocketAddress.h"

#include <linux/filter.h>
#include <linux/icmp.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace ps::icmp {

std::int64_t clockNs(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    // Widened before multiplying, so that a 32-bit time_t cannot overflow: 2 s and 5 ns give
    // 2,000,000,005.
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int openRaw4() {
    int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) return -1;
    icmp_filter filter{};
    // A set bit blocks its type, hence the complement: the five types named pass and the others up
    // to 31 are blocked.
    filter.data = ~((1u << ICMP_ECHOREPLY) | (1u << ICMP_DEST_UNREACH) | (1u << ICMP_SOURCE_QUENCH) |
                    (1u << ICMP_TIME_EXCEEDED) | (1u << ICMP_PARAMETERPROB));
    setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
    int on = 1;
    // Not checked: without a stamp, roundTrip() uses the time of reading.
    setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    return fd;
}

int openRaw6() {
    int fd = socket(AF_INET6, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMPV6);
    if (fd < 0) return -1;
    icmp6_filter filter;
    // Must come first: `filter` is uninitialised, and the loop below only opens single types in
    // it.
    ICMP6_FILTER_SETBLOCKALL(&filter);
    for (int type : {ICMP6_ECHO_REPLY, ICMP6_DST_UNREACH, ICMP6_PACKET_TOO_BIG, ICMP6_TIME_EXCEEDED,
                     ICMP6_PARAM_PROB})
        ICMP6_FILTER_SETPASS(type, &filter);
    setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter);
    int on = 1;
    setsockopt(fd, SOL_IPV6, IPV6_RECVHOPLIMIT, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    return fd;
}

namespace {

// Attaches `code`, locks it in place and sizes the queue for one request's
// answers: a reply, a few errors and late copies, never a flood.
bool attach(int fd, sock_filter* code, unsigned short length) {
    const sock_fprog program{length, code};
    const int one = 1;
    const int room = 16384;  // the kernel doubles it for its bookkeeping
    // The order matters: once locked, the filter can no longer be replaced, so it has to be
    // attached before. The first failure skips the rest, and false may therefore leave a socket
    // with its filter already in place.
    return setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0 &&
           setsockopt(fd, SOL_SOCKET, SO_LOCK_FILTER, &one, sizeof one) == 0 &&
           setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room) == 0;
}

// A filter returns how many bytes to keep: the largest value keeps the whole message, 0 drops it.
constexpr std::uint32_t kKeep = 0xffffffff;

}  // namespace

// With 20-byte headers X starts at 20 and a reply's identifier is at byte 24. For an error, byte
// 28 starts the quoted header: 0x45 masked is 5, shifted 20, and X becomes 40, which puts the
// quoted type at 48 and the identifier at 52. Jumps count from the next instruction, so adding or
// removing one means recounting them. A load past the end of the message drops it.
bool filterEchoAnswers4(int fd, std::uint16_t identifier) {
    // A raw ICMPv4 socket's filter sees the IP header first: X holds its
    // length, then that of the request an error quotes.
    sock_filter code[] = {
        BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),
        BPF_STMT(BPF_LD | BPF_B | BPF_IND, 0),  // type
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP_ECHOREPLY, 4, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP_DEST_UNREACH, 5, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP_SOURCE_QUENCH, 4, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP_TIME_EXCEEDED, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP_PARAMETERPROB, 2, 12),
        // An echo reply: ours by its identifier.
        BPF_STMT(BPF_LD | BPF_H | BPF_IND, 4),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, identifier, 9, 10),
        // An error: the quoted header's length added to X, then the quoted
        // message must be an echo request with our identifier.
        BPF_STMT(BPF_LD | BPF_B | BPF_IND, 8),
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0x0f),
        BPF_STMT(BPF_ALU | BPF_LSH | BPF_K, 2),
        BPF_STMT(BPF_ALU | BPF_ADD | BPF_X, 0),
        BPF_STMT(BPF_MISC | BPF_TAX, 0),
        BPF_STMT(BPF_LD | BPF_B | BPF_IND, 8),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP_ECHO, 0, 3),
        BPF_STMT(BPF_LD | BPF_H | BPF_IND, 12),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, identifier, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, kKeep),
        BPF_STMT(BPF_RET | BPF_K, 0),
    };
    return attach(fd, code, sizeof code / sizeof code[0]);
}

// The offsets are fixed: quoted next header at byte 14, quoted type at 48, identifier at 52. An
// error whose quoted request has an extension header before the ICMPv6 part is therefore dropped.
// Halfword loads give host byte order, so the identifier is compared as it is.
bool filterEchoAnswers6(int fd, std::uint16_t identifier) {
    // A raw ICMPv6 socket's filter sees the ICMPv6 message alone; an error
    // quotes the request's IPv6 header (40 bytes) after its own 8.
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_B | BPF_ABS, 0),  // type
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP6_ECHO_REPLY, 4, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP6_DST_UNREACH, 5, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP6_PACKET_TOO_BIG, 4, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP6_TIME_EXCEEDED, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP6_PARAM_PROB, 2, 9),
        BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 4),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, identifier, 6, 7),
        BPF_STMT(BPF_LD | BPF_B | BPF_ABS, 8 + 6),  // the quoted next header
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, IPPROTO_ICMPV6, 0, 5),
        BPF_STMT(BPF_LD | BPF_B | BPF_ABS, 8 + 40),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP6_ECHO_REQUEST, 0, 3),
        BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 8 + 40 + 4),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, identifier, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, kKeep),
        BPF_STMT(BPF_RET | BPF_K, 0),
    };
    return attach(fd, code, sizeof code / sizeof code[0]);
}

RoundTrip roundTrip(const Ancillary& control, std::int64_t sentRealNs, std::int64_t sentMonoNs,
                    std::int64_t nowMonoNs) {
    std::int64_t rttNs = nowMonoNs - sentMonoNs;
    if (control.stampNs) {
        const std::int64_t stamped = *control.stampNs - sentRealNs;
        // The kernel's stamp leaves out our delay in reading: stamped after 12 ms and read after
        // 15, the result is 12. If the real-time clock was set meanwhile, the difference may be
        // negative or above 15, and then the monotonic 15 stands.
        if (stamped >= 0 && stamped <= rttNs) rttNs = stamped;
    }
    return roundTripOf(rttNs);
}

std::optional<Received> receive(int fd, std::vector<std::uint8_t>& buffer, bool errorQueue, bool& drained,
                                bool* socketError) {
    alignas(cmsghdr) std::uint8_t control[512];
    sockaddr_storage from{};
    iovec iov{buffer.data(), buffer.size()};
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(fd, &msg, MSG_DONTWAIT | (errorQueue ? MSG_ERRQUEUE : 0));
    Received r;
    // Taken right after the read, so that parsing does not lengthen the round trip.
    r.readMonoNs = clockNs(CLOCK_MONOTONIC);
    if (n < 0) {
        // Anything but EAGAIN is a pending socket error of a datagram
        // socket, whose details wait on the error queue.
        drained = errno == EAGAIN || errno == EWOULDBLOCK || errorQueue;
        if (socketError && !drained) *socketError = true;
        return std::nullopt;
    }
    // A message cut short is dropped with `drained` untouched, so callers must set it to false
    // beforehand to read on.
    if (msg.msg_flags & MSG_TRUNC) return std::nullopt;
    r.data = Bytes(buffer.data(), std::size_t(n));
    // recvmsg has replaced msg_controllen with the length actually filled in.
    r.control = parseControl({control, msg.msg_controllen});
    // The name stays empty for another family or a short address, so callers must test it before
    // use.
    if (msg.msg_namelen >= sizeof(sockaddr_in) && from.ss_family == AF_INET) {
        sockaddr_in sa;
        std::memcpy(&sa, &from, sizeof sa);
        r.name = fromSockaddr(sa);
    } else if (msg.msg_namelen >= sizeof(sockaddr_in6) && from.ss_family == AF_INET6) {
        sockaddr_in6 sa;
        std::memcpy(&sa, &from, sizeof sa);
        r.name = fromSockaddr(sa);
    }
    return r;
}

// Needs no name from receive(): the raw IPv4 packet carries its own IP header with source and time
// to live.
std::optional<EchoAnswer> readRawAnswer(int fd, std::vector<std::uint8_t>& buffer, const Expected& expected,
                                        std::int64_t sentRealNs, std::int64_t sentMonoNs, bool& drained) {
    const auto r = receive(fd, buffer, false, drained);
    if (!r) return std::nullopt;
    const auto answer = parseRawPacket(r->data, expected);
    if (!answer) return std::nullopt;
    return toEchoAnswer(*answer, r->data, roundTrip(r->control, sentRealNs, sentMonoNs, r->readMonoNs));
}

std::optional<EchoAnswer> readRawAnswer6(int fd, std::vector<std::uint8_t>& buffer, const Expected6& expected,
                                         std::int64_t sentRealNs, std::int64_t sentMonoNs, bool& drained) {
    const auto r = receive(fd, buffer, false, drained);
    // A raw ICMPv6 message comes without its IP header, so without a name there is no source to
    // report. A missing hop limit merely becomes 0.
    if (!r || !r->name) return std::nullopt;
    const auto answer = parseIcmp6(r->data, *r->name, r->control.ttl.value_or(0), expected, Socket6::Raw);
    if (!answer) return std::nullopt;
    return toEchoAnswer(*answer, r->data, roundTrip(r->control, sentRealNs, sentMonoNs, r->readMonoNs));
}

}  // namespace ps::icmp
