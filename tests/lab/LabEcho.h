#pragma once
// One echo request through the real layer, with the wall time it took.
#include "platform/linux/LinuxIcmpEcho.h"

#include <QByteArray>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace ps::lab {

inline const char* kindName(LinuxIcmpEcho::Allowed a) {
    switch (a) {
    case LinuxIcmpEcho::Allowed::RawOnly: return "raw";
    case LinuxIcmpEcho::Allowed::DatagramOnly: return "datagram";
    default: return "datagram-then-raw";
    }
}

inline double monoMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

inline QByteArray pattern(int n) {
    static const char kPattern[] = "abcdefghijklmnopqrstuvw";
    QByteArray p;
    for (int i = 0; i < n; ++i) p.append(kPattern[i % 23]);
    return p;
}

struct EchoResult {
    std::uint32_t count = 0;
    EchoReplyHeader header;
    QByteArray data;         // the echoed data stored in the reply area
    double elapsedMs = 0;    // how long the call blocked
    std::string source() const {
        char b[20];
        std::snprintf(b, sizeof b, "%u.%u.%u.%u", header.address[0], header.address[1], header.address[2],
                      header.address[3]);
        return b;
    }
};

inline EchoResult echo(LinuxIcmpEcho& icmp, IcmpHandle h, std::uint32_t destination, const QByteArray& payload,
                       std::uint8_t ttl = 64, std::uint32_t timeoutMs = kEchoTimeoutMs) {
    auto area = std::make_unique<ReplyArea>();
    RequestOptions options;
    options.info.ttl = ttl;
    EchoResult r;
    const double start = monoMs();
    r.count = icmp.sendEcho(h, destination, payload, options, area.get(), kDeclaredReplySize, timeoutMs);
    r.elapsedMs = monoMs() - start;
    r.header = area->reply.header;
    if (r.count != 0 && r.header.dataSize > 0)
        r.data = QByteArray(reinterpret_cast<const char*>(area->reply.data),
                            std::min<int>(r.header.dataSize, int(sizeof area->reply.data)));
    return r;
}

// A tool's whole output (the command has its own time bounds).
inline std::string output(const std::string& command) {
    std::string out;
    FILE* f = popen(command.c_str(), "r");
    if (!f) return out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, f)) out += buf;
    pclose(f);
    return out;
}

}  // namespace ps::lab
