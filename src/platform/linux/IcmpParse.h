#pragma once
// Received ICMP bytes in, "is this the answer to our request?" out.
// Pure functions: no sockets, no Qt, so that they can be tested with
// hand-made packets and fuzzed.
#include "platform/EchoAnswer.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ps::icmp {

using Bytes = std::span<const std::uint8_t>;

// What our request looked like.
struct Expected {
    std::uint32_t destination = 0;  // network byte order
    std::uint16_t identifier = 0;   // raw sockets only: datagram sockets get the kernel's
    std::uint16_t sequence = 0;
};

// Our answer: an echo reply (status 0) or an ICMP error about our request.
struct Answer {
    std::uint32_t source = 0;     // network byte order
    std::int32_t status = 0;
    std::uint8_t ttl = 0;         // of the packet that answered
    std::size_t dataOffset = 0;   // echoed data inside the parsed buffer
    std::size_t dataSize = 0;
    bool operator==(const Answer&) const = default;
};

// One row of the ICMP-to-status table; code -1 stands for every other code of the type.
struct StatusEntry {
    std::uint8_t type;
    int code;
    std::int32_t status;
};
std::span<const StatusEntry> statusTable();

// The status for an ICMP error type and code; none for messages that answer
// nothing (redirects, echo requests, timestamps, ...).
std::optional<std::int32_t> statusFor(std::uint8_t type, std::uint8_t code);

// The Internet checksum; a message with a correct checksum field sums to 0.
std::uint16_t checksum(Bytes data);

// An echo request: type 8, identifier, sequence, payload, checksum set.
std::vector<std::uint8_t> echoRequest(std::uint16_t identifier, std::uint16_t sequence, Bytes payload);

// A whole IPv4 packet from a raw ICMP socket.
std::optional<Answer> parseRawPacket(Bytes packet, const Expected& expected);

// The ICMP message from a datagram ICMP socket (the kernel strips the IP
// header and delivers only echo replies for our socket's identifier).
std::optional<Answer> parseDatagramReply(Bytes icmp, std::uint32_t from, std::uint8_t ttl,
                                         const Expected& expected);

// The control messages of one recvmsg.
struct Ancillary {
    std::optional<std::uint8_t> ttl;            // IP_TTL (IP_RECVTTL)
    std::optional<std::int64_t> stampNs;        // SO_TIMESTAMPNS, realtime nanoseconds
    bool hasError = false;                      // IP_RECVERR record present
    std::uint8_t errOrigin = 0;
    std::uint8_t errType = 0;
    std::uint8_t errCode = 0;
    std::optional<std::uint32_t> offender;      // SO_EE_OFFENDER, network byte order
    // The same from an IPv6 socket: IPV6_HOPLIMIT lands in `ttl`, an
    // IPV6_RECVERR record in the error fields, its offender here.
    std::optional<Address> offender6;
};
Ancillary parseControl(Bytes control);

// One message of a datagram socket's error queue: the control messages, the
// quoted original ICMP header and data, and the original destination (msg_name).
std::optional<Answer> parseQueuedError(const Ancillary& control, Bytes quoted,
                                       std::optional<std::uint32_t> originalDestination,
                                       const Expected& expected);

// ICMPv6. Raw and datagram sockets alike hand over the ICMPv6 message
// alone; its source comes from msg_name, its hop limit from IPV6_HOPLIMIT.
// The kernel checks ICMPv6 checksums (they cover a pseudo-header that only
// it knows in full), and fills ours in when it sends.

struct Expected6 {
    Address destination;            // IPv6
    std::uint16_t identifier = 0;   // raw sockets only: datagram sockets get the kernel's
    std::uint16_t sequence = 0;
};

struct Answer6 {
    Address source;
    std::int32_t status = 0;
    std::uint8_t hopLimit = 0;      // of the packet that answered
    std::size_t dataOffset = 0;     // echoed data inside the parsed message
    std::size_t dataSize = 0;
    bool operator==(const Answer6&) const = default;
};

std::span<const StatusEntry> statusTable6();
// The status for an ICMPv6 error type and code; none for messages that
// answer nothing (echo requests, neighbour discovery, ...).
std::optional<std::int32_t> statusFor6(std::uint8_t type, std::uint8_t code);

// An ICMPv6 echo request: type 128, identifier, sequence, payload; the
// checksum is left to the kernel.
std::vector<std::uint8_t> echoRequest6(std::uint16_t identifier, std::uint16_t sequence, Bytes payload);

enum class Socket6 { Raw, Datagram };
// One ICMPv6 message as a socket of `kind` delivered it. A raw socket sees
// every host's traffic: the identifier must be ours, and an error must quote
// our request (IPv6 header and echo header). A datagram socket gets only
// echo replies to its own identifier; its errors come on the error queue.
std::optional<Answer6> parseIcmp6(Bytes icmp, const Address& from, std::uint8_t hopLimit,
                                  const Expected6& expected, Socket6 kind);

// One message of an IPv6 datagram socket's error queue, as parseQueuedError.
std::optional<Answer6> parseQueuedError6(const Ancillary& control, Bytes quoted,
                                         std::optional<Address> originalDestination,
                                         const Expected6& expected);

// A round trip as an answer carries it. Both figures are truncated from the
// same nanoseconds, so that the milliseconds are always the microseconds
// divided by 1,000; a negative figure is 0, and the microseconds stop at
// their 32 bits (some 71 minutes, far beyond any time-out).
struct RoundTrip {
    std::uint32_t ms = 0;
    std::uint32_t us = 0;
};
RoundTrip roundTripOf(std::int64_t ns);

// The answer value of a parsed answer: `parsed` is the buffer it was parsed
// from; echoed data outside it is cut off.
EchoAnswer toEchoAnswer(const Answer& answer, Bytes parsed, RoundTrip roundTrip);
EchoAnswer toEchoAnswer(const Answer6& answer, Bytes parsed, RoundTrip roundTrip);

}  // namespace ps::icmp
