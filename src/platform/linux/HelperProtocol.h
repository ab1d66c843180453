#pragma once
// The frames between the program and its ICMP helper (packetscopia-icmp),
// one request and one answer at a time over the helper's standard input and
// output. Pure functions, no Qt: the helper, the program and the fuzz target
// share them. All numbers are big-endian.
//
// Request: version 2 | family 4 or 6 | time to live | 0 | time-out ms (16) |
//          payload length (16) | address (16 bytes; IPv4 in the first 4, the
//          rest 0) | scope (32; 0 for IPv4) | tag (32) | payload
// Answer:  version 2 | kind | family 0, 4 or 6 | time to live | status (32) |
//          round trip ms (32) | data length (16) | reason (16) |
//          address (16 bytes) | scope (32) | tag (32) | round trip us (32) |
//          echoed data
//
// An answer carries the tag of its request. Every field the kind does not
// use is 0. Both round trips come from one figure: the milliseconds are the
// microseconds divided by 1,000, truncated.
//
// Before its first frame the helper writes one line: "ready" and the
// families it has a socket for ("ready ipv4 ipv6"), or "no socket".
#include "platform/Address.h"
#include "platform/EchoAnswer.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace ps::helper {

using Bytes = std::span<const std::uint8_t>;

inline constexpr std::uint8_t kVersion = 2;
inline constexpr std::size_t kRequestHeader = 32;
inline constexpr std::size_t kAnswerHeader = 44;
// The bounds of a request; the helper's whole policy.
inline constexpr std::size_t kMaxPayload = 128;
inline constexpr std::uint16_t kMinTimeoutMs = 1;
inline constexpr std::uint16_t kMaxTimeoutMs = 10000;
// A frame that declares more payload than this is no request of ours.
inline constexpr std::size_t kMaxFramePayload = 1024;
inline constexpr std::size_t kMaxRequestFrame = kRequestHeader + kMaxFramePayload;
// Requests to other hosts than this one are paced to about 100 a second.
inline constexpr std::int64_t kMinRemoteGapNs = 10'000'000;

inline constexpr std::string_view kReadyLine = "ready";
inline constexpr std::string_view kNoSocketLine = "no socket";
inline constexpr std::size_t kMaxStartLine = 64;

// The helper's own exit statuses.
enum ExitStatus : int {
    kEndOfInput = 0,
    kUsage = 64,            // it takes no arguments
    kNoStandardFds = 65,    // descriptor 0, 1 or 2 was not open
    kNoSocket = 66,         // after its "no socket" line
    kPrivilegeLeft = 67,    // a capability could not be given up
    kMalformedFrame = 68,
    kOversizedFrame = 69,
    kOutputClosed = 70,
    kInternalError = 71,
    kNoSandbox = 72,        // the kernel would not take its socket or seccomp filters
};

struct Request {
    Address destination;
    std::uint8_t ttl = 0;
    std::uint16_t timeoutMs = 0;
    std::vector<std::uint8_t> payload;
    std::uint32_t tag = 0;  // comes back in the answer
    bool operator==(const Request&) const = default;
};

// Why a request got an error answer instead of being sent.
enum class Reason : std::uint16_t {
    None = 0,
    Family = 1,       // neither IPv4 nor IPv6
    Address = 2,      // not a unicast address of a host
    Ttl = 3,          // outside 1..255
    Payload = 4,      // more than kMaxPayload bytes
    Timeout = 5,      // outside kMinTimeoutMs..kMaxTimeoutMs
    Unsupported = 6,  // a family the helper has no socket for
    SendFailed = 7,   // the kernel refused it
};
inline constexpr Reason kLastReason = Reason::SendFailed;

enum class Decode { NeedMore, Accepted, Rejected, Malformed, Oversized };

struct DecodedRequest {
    Decode status = Decode::NeedMore;
    std::size_t size = 0;  // bytes of the frame (Accepted, Rejected)
    Request request;       // Accepted only
    Reason reason = Reason::None;
    std::uint32_t tag = 0;  // Accepted, Rejected
};

// The first frame in `input`. A rejected frame is consumed whole, so that
// the next one is read in step.
DecodedRequest decodeRequest(Bytes input);
std::vector<std::uint8_t> encodeRequest(const Request& request);

// The bounds alone; None when `request` may be sent.
Reason checkBounds(const Request& request);
// A host's own address: not unspecified, broadcast, multicast, reserved or
// the network or broadcast address of 127.0.0.0/8.
bool isUnicast(const Address& a);
// Requests to these are not paced.
bool isLoopback(const Address& a);

enum class Kind : std::uint8_t {
    Answer = 0,    // an echo reply or an ICMP error about the request
    NoAnswer = 1,  // nothing in time
    Rejected = 2,  // outside the bounds: nothing sent
    Failed = 3,    // could not be sent
};

struct Answer {
    Kind kind = Kind::NoAnswer;
    Reason reason = Reason::None;
    EchoAnswer echo;  // Answer only
    std::uint32_t tag = 0;
    bool operator==(const Answer&) const = default;
};

struct DecodedAnswer {
    Decode status = Decode::NeedMore;  // Accepted, NeedMore or Malformed
    std::size_t size = 0;
    Answer answer;
};

std::vector<std::uint8_t> encodeAnswer(const Answer& answer);
// The first answer in `input`: Malformed unless every field lies in its
// range, the two round trips agree, and each field its kind does not use is
// 0 (the frame is the very one encodeAnswer gives for what it decodes to).
DecodedAnswer decodeAnswer(Bytes input);
// An echo status: 0 for a reply, else one of the 110xx error statuses.
bool isEchoStatus(std::int32_t status);

}  // namespace ps::helper
