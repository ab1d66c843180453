#pragma once
// What the program's raw socket and the helper share: opening a raw ICMP
// socket and reading one answer off it. No Qt.
#include "platform/EchoAnswer.h"
#include "platform/linux/IcmpParse.h"

#include <time.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace ps::icmp {

std::int64_t clockNs(clockid_t id);

// A raw ICMPv4 socket that sees only what can answer an echo request, with
// receive stamps; -1 with errno set when it cannot be opened.
int openRaw4();
// A raw ICMPv6 socket that sees only what can answer an echo request, with
// hop limits and receive stamps; -1 with errno set when it cannot be opened.
int openRaw6();

// Kernel filters for a raw socket of each family: only echo replies with
// `identifier` and the ICMP errors that quote an echo request with it reach
// the queue, which holds one request's answers. Locked in place; false when
// the kernel would not take them.
bool filterEchoAnswers4(int fd, std::uint16_t identifier);
bool filterEchoAnswers6(int fd, std::uint16_t identifier);

// The round trip of an answer read at `nowMonoNs`. The kernel's receive
// stamp leaves our own wake-up delay out; the wall clock can jump, so it is
// used only when it gives a sensible figure.
RoundTrip roundTrip(const Ancillary& control, std::int64_t sentRealNs, std::int64_t sentMonoNs,
                    std::int64_t nowMonoNs);

// One message read without blocking: its bytes (in the caller's buffer),
// control messages, sender (or, from an error queue, the request's
// destination) and the time it was read.
struct Received {
    Bytes data;
    Ancillary control;
    std::optional<Address> name;
    std::int64_t readMonoNs = 0;
};
// None for nothing queued (`drained` set; an error queue is drained by any
// failure) or a message cut short. `socketError`, when given, is set when the
// receive reported a pending error of the socket instead of a message.
std::optional<Received> receive(int fd, std::vector<std::uint8_t>& buffer, bool errorQueue, bool& drained,
                                bool* socketError = nullptr);

// Reads one message of a raw ICMPv4 socket without blocking: the answer
// when it was ours. `drained` is set when nothing more is queued.
std::optional<EchoAnswer> readRawAnswer(int fd, std::vector<std::uint8_t>& buffer, const Expected& expected,
                                        std::int64_t sentRealNs, std::int64_t sentMonoNs, bool& drained);

// The same for a raw ICMPv6 socket, which delivers the ICMPv6 message alone.
std::optional<EchoAnswer> readRawAnswer6(int fd, std::vector<std::uint8_t>& buffer, const Expected6& expected,
                                         std::int64_t sentRealNs, std::int64_t sentMonoNs, bool& drained);

}  // namespace ps::icmp
