/*
 * Sends a single echo through any IcmpEcho and gathers the answer, a copy of its data and the
 * blocking time in one EchoResult. The caller creates the handle, passes it to echo() and remains
 * its owner, as nothing here closes it. A missing answer is no error: count stays 0 while the time
 * is still filled in. Small helpers supply payloads, a clock and the output of outside tools.
 */
#pragma once
// One echo request through the real layer, with the wall time it took.
#include "names/AddressText.h"
#include "platform/linux/LinuxIcmpEcho.h"

#include <QByteArray>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace ps::lab {

inline const char* kindName(LinuxIcmpEcho::Allowed a) {
    switch (a) {
    case LinuxIcmpEcho::Allowed::RawOnly: return "raw";
    case LinuxIcmpEcho::Allowed::DatagramOnly: return "datagram";
    default: return "datagram-then-raw";
    }
}

// The monotonic clock keeps differences right even when the system time is set meanwhile.
inline double monoMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// Repeats the 23 letters a to w: n = 25 gives a to w, then "ab".
inline QByteArray pattern(int n) {
    static const char kPattern[] = "abcdefghijklmnopqrstuvw";
    QByteArray p;
    for (int i = 0; i < n; ++i) p.append(kPattern[i % 23]);
    return p;
}

struct EchoResult {
    std::uint32_t count = 0;  // 1 for an answer, 0 for none
    EchoAnswer answer;
    QByteArray data;          // the echoed data
    double elapsedMs = 0;     // how long the call blocked
    // Without an answer these accessors read a default EchoAnswer, so check count first.
    int status() const { return answer.status; }
    int ttl() const { return answer.ttl; }
    int dataSize() const { return int(answer.data.size()); }
    int roundTripMs() const { return int(answer.roundTripMs); }
    std::string source() const { return addressText(answer.from).toStdString(); }
};

inline EchoResult echo(IcmpEcho& icmp, IcmpHandle h, const Address& destination, const QByteArray& payload,
                       std::uint8_t ttl = 64, std::uint32_t timeoutMs = kEchoTimeoutMs) {
    EchoResult r;
    const double start = monoMs();
    const auto answer = icmp.sendEcho(h, destination, ttl, payload, timeoutMs);
    r.elapsedMs = monoMs() - start;
    if (answer) {
        r.count = 1;
        r.answer = *answer;
        // Copies the bytes, so data stays valid after the local answer is gone.
        r.data = QByteArray(reinterpret_cast<const char*>(answer->data.data()), qsizetype(answer->data.size()));
    }
    return r;
}

// The destination is in network byte order, as addr() returns it.
inline EchoResult echo(IcmpEcho& icmp, IcmpHandle h, std::uint32_t destination, const QByteArray& payload,
                       std::uint8_t ttl = 64, std::uint32_t timeoutMs = kEchoTimeoutMs) {
    return echo(icmp, h, Address::v4(destination), payload, ttl, timeoutMs);
}

// A tool's whole output (the command has its own time bounds).
inline std::string output(const std::string& command) {
    std::string out;
    FILE* f = popen(command.c_str(), "r");
    // A failed start looks like a tool that printed nothing. The exit status is dropped as well,
    // so callers can judge by the text alone.
    if (!f) return out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, f)) out += buf;
    pclose(f);
    return out;
}

}  // namespace ps::lab
