// Echo responder of the lab, behind a TUN device in the target namespace.
// It answers ICMP echo requests to its /24 in ways a kernel never would:
// late, twice, damaged, from a foreign source, with a wrong sequence.
//
// The last octet of the destination picks the behaviour; a payload that
// starts with "<ms>;" sets the delay of the good reply.
//   .2  the reply, and the same reply again 150 ms later
//   .3  a copy with a bad checksum at once, the good reply after the delay (300)
//   .4  a copy from a foreign source at once, then the good reply (300)
//   .5  copies with sequence +1 and -1 at once, then the good reply (300)
//   .6  a copy with another identifier at once, then the good reply (300)
//   .7  a truncated copy at once, then the good reply (300)
//   .8  a time-exceeded quoting a UDP datagram at once, then the good reply (300)
//   .9  a time-exceeded quoting an echo with another sequence, then the good reply (300)
//   .50 the reply after 50 ms
//   .26 / .28  the reply after 2600 / 2800 ms
//   any other  the reply after the delay (0)
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::int64_t nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::uint16_t checksum(const std::uint8_t* p, std::size_t n) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < n; i += 2) sum += std::uint32_t(p[i] << 8 | p[i + 1]);
    if (n & 1) sum += std::uint32_t(p[n - 1] << 8);
    while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
    return std::uint16_t(~sum);
}

void put16(Bytes& b, std::size_t at, std::uint16_t v) { b[at] = v >> 8; b[at + 1] = v & 0xff; }
std::uint16_t get16(const Bytes& b, std::size_t at) { return std::uint16_t(b[at] << 8 | b[at + 1]); }

// An IPv4 packet with protocol ICMP around `icmp`; the ICMP checksum is set here.
Bytes ipPacket(std::uint32_t src, std::uint32_t dst, Bytes icmp, bool fixChecksum = true) {
    if (fixChecksum && icmp.size() >= 4) {
        put16(icmp, 2, 0);
        put16(icmp, 2, checksum(icmp.data(), icmp.size()));
    }
    Bytes p(20 + icmp.size());
    p[0] = 0x45;
    put16(p, 2, std::uint16_t(p.size()));
    put16(p, 4, 0x4242);
    p[8] = 64;
    p[9] = 1;
    std::memcpy(&p[12], &src, 4);
    std::memcpy(&p[16], &dst, 4);
    put16(p, 10, checksum(p.data(), 20));
    std::copy(icmp.begin(), icmp.end(), p.begin() + 20);
    return p;
}

struct Pending {
    std::int64_t due;
    Bytes packet;
};

struct Request {
    std::uint32_t src, dst;     // network order, as in the request
    Bytes ip;                   // the whole request packet
    Bytes icmp;                 // its ICMP part
};

int delayFromPayload(const Request& r, int fallback) {
    std::string data(r.icmp.begin() + 8, r.icmp.end());
    auto semi = data.find(';');
    if (semi == std::string::npos || semi == 0 || semi > 6) return fallback;
    for (std::size_t i = 0; i < semi; ++i)
        if (data[i] < '0' || data[i] > '9') return fallback;
    return std::atoi(data.substr(0, semi).c_str());
}

Bytes echoReply(const Request& r) {
    Bytes icmp = r.icmp;
    icmp[0] = 0;
    icmp[1] = 0;
    return icmp;
}

// A time-exceeded from `from` quoting `quotedIp` (header plus 8 bytes).
Bytes timeExceeded(std::uint32_t from, std::uint32_t to, const Bytes& quotedIp) {
    Bytes icmp(8);
    icmp[0] = 11;
    std::size_t n = std::min<std::size_t>(quotedIp.size(), 28);
    icmp.insert(icmp.end(), quotedIp.begin(), quotedIp.begin() + n);
    return ipPacket(from, to, icmp);
}

void plan(const Request& r, std::vector<Pending>& out) {
    const std::int64_t t = nowMs();
    const int mode = int(ntohl(r.dst) & 0xff);
    auto good = [&](int defaultDelay) {
        out.push_back({t + delayFromPayload(r, defaultDelay), ipPacket(r.dst, r.src, echoReply(r))});
    };
    switch (mode) {
    case 2: {
        int d = delayFromPayload(r, 0);
        Bytes p = ipPacket(r.dst, r.src, echoReply(r));
        out.push_back({t + d, p});
        out.push_back({t + d + 150, p});
        return;
    }
    case 3: {
        Bytes icmp = echoReply(r);
        put16(icmp, 2, 0);
        put16(icmp, 2, std::uint16_t(checksum(icmp.data(), icmp.size()) ^ 0x0101));
        out.push_back({t, ipPacket(r.dst, r.src, icmp, false)});
        return good(300);
    }
    case 4: {
        std::uint32_t foreign = htonl((ntohl(r.dst) & 0xffffff00u) | 250);
        out.push_back({t, ipPacket(foreign, r.src, echoReply(r))});
        return good(300);
    }
    case 5:
        for (int delta : {1, -1}) {
            Bytes icmp = echoReply(r);
            put16(icmp, 6, std::uint16_t(get16(icmp, 6) + delta));
            out.push_back({t, ipPacket(r.dst, r.src, icmp)});
        }
        return good(300);
    case 6: {
        Bytes icmp = echoReply(r);
        put16(icmp, 4, std::uint16_t(get16(icmp, 4) ^ 0x5555));
        out.push_back({t, ipPacket(r.dst, r.src, icmp)});
        return good(300);
    }
    case 7: {
        Bytes icmp = echoReply(r);
        icmp.resize(6);
        out.push_back({t, ipPacket(r.dst, r.src, icmp)});
        return good(300);
    }
    case 8: {
        Bytes udp = r.ip;
        udp[9] = 17;  // the same addresses, but a UDP datagram
        out.push_back({t, timeExceeded(r.dst, r.src, udp)});
        return good(300);
    }
    case 9: {
        Bytes other = r.ip;
        std::size_t ihl = std::size_t(other[0] & 0x0f) * 4;
        put16(other, ihl + 6, std::uint16_t(get16(other, ihl + 6) + 7));
        out.push_back({t, timeExceeded(r.dst, r.src, other)});
        return good(300);
    }
    case 50: return good(50);
    case 26: return good(2600);
    case 28: return good(2800);
    default: return good(0);
    }
}

bool parseRequest(const std::uint8_t* p, std::size_t n, std::uint32_t net, Request& r) {
    if (n < 28 || (p[0] >> 4) != 4) return false;
    std::size_t ihl = std::size_t(p[0] & 0x0f) * 4;
    std::size_t total = std::size_t(p[2] << 8 | p[3]);
    if (ihl < 20 || total > n || total < ihl + 8 || p[9] != 1) return false;
    if (p[ihl] != 8) return false;
    std::memcpy(&r.src, p + 12, 4);
    std::memcpy(&r.dst, p + 16, 4);
    if ((ntohl(r.dst) & 0xffffff00u) != ntohl(net)) return false;
    r.ip.assign(p, p + total);
    r.icmp.assign(p + ihl, p + total);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string tun = "pstun0", net = "198.18.8.0";
    int lifetimeS = 1800;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--tun") tun = argv[i + 1];
        else if (a == "--net") net = argv[i + 1];
        else if (a == "--lifetime") lifetimeS = std::atoi(argv[i + 1]);
    }
    in_addr netAddr{};
    if (inet_aton(net.c_str(), &netAddr) == 0 || tun.size() >= IFNAMSIZ) {
        std::printf("bad arguments\n");
        return 2;
    }
    int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    ifreq ifr{};
    ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::strncpy(ifr.ifr_name, tun.c_str(), IFNAMSIZ - 1);
    if (fd < 0 || ioctl(fd, TUNSETIFF, &ifr) < 0) {
        std::printf("cannot open the TUN device: %s\n", std::strerror(errno));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    const std::int64_t end = nowMs() + std::int64_t(lifetimeS) * 1000;
    std::vector<Pending> pending;
    std::uint8_t buf[65536];
    while (nowMs() < end) {
        std::int64_t wait = end - nowMs();
        for (const auto& p : pending) wait = std::min(wait, std::max<std::int64_t>(0, p.due - nowMs()));
        pollfd pfd{fd, POLLIN, 0};
        int rc = poll(&pfd, 1, int(std::min<std::int64_t>(wait, 1000)));
        if (rc < 0 && errno != EINTR) return 1;
        if (rc > 0 && (pfd.revents & POLLIN)) {
            ssize_t n = read(fd, buf, sizeof buf);
            Request r;
            if (n > 0 && pending.size() < 10000 && parseRequest(buf, std::size_t(n), netAddr.s_addr, r))
                plan(r, pending);
        }
        const std::int64_t t = nowMs();
        for (auto it = pending.begin(); it != pending.end();) {
            if (it->due <= t) {
                if (write(fd, it->packet.data(), it->packet.size()) < 0) { /* the kernel dropped it */ }
                it = pending.erase(it);
            } else {
                ++it;
            }
        }
    }
    return 0;
}
