#include "platform/linux/RawIcmp.h"

#include <linux/icmp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

namespace ps::icmp {

std::int64_t clockNs(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int openRaw4() {
    int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) return -1;
    icmp_filter filter{};
    filter.data = ~((1u << ICMP_ECHOREPLY) | (1u << ICMP_DEST_UNREACH) | (1u << ICMP_SOURCE_QUENCH) |
                    (1u << ICMP_TIME_EXCEEDED) | (1u << ICMP_PARAMETERPROB));
    setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    return fd;
}

int openRaw6() { return socket(AF_INET6, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMPV6); }

std::uint32_t roundTripMs(const Ancillary& control, std::int64_t sentRealNs, std::int64_t sentMonoNs,
                          std::int64_t nowMonoNs) {
    std::int64_t rttNs = nowMonoNs - sentMonoNs;
    if (control.stampNs) {
        const std::int64_t stamped = *control.stampNs - sentRealNs;
        if (stamped >= 0 && stamped <= rttNs) rttNs = stamped;
    }
    return rttNs < 0 ? 0 : std::uint32_t(rttNs / 1000000);
}

std::optional<EchoAnswer> readRawAnswer(int fd, std::vector<std::uint8_t>& buffer, const Expected& expected,
                                        std::int64_t sentRealNs, std::int64_t sentMonoNs, bool& drained) {
    alignas(cmsghdr) std::uint8_t control[512];
    iovec iov{buffer.data(), buffer.size()};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(fd, &msg, MSG_DONTWAIT);
    const std::int64_t nowMonoNs = clockNs(CLOCK_MONOTONIC);
    if (n < 0) {
        drained = errno == EAGAIN || errno == EWOULDBLOCK;
        return std::nullopt;
    }
    if (msg.msg_flags & MSG_TRUNC) return std::nullopt;
    const Bytes data(buffer.data(), std::size_t(n));
    const auto answer = parseRawPacket(data, expected);
    if (!answer) return std::nullopt;
    const Ancillary anc = parseControl({control, msg.msg_controllen});
    return toEchoAnswer(*answer, data, roundTripMs(anc, sentRealNs, sentMonoNs, nowMonoNs));
}

}  // namespace ps::icmp
