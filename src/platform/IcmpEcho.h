#pragma once
// The ICMP echo service: one handle, one blocking echo request at a time.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace ps {

using IcmpHandle = std::uint32_t;  // 0 means "no handle"

// The request's IP options. Only the time to live is ever written.
struct IpOptionInformation {
    std::uint8_t ttl = 0;
    std::uint8_t tos = 0;
    std::uint8_t flags = 0;
    std::uint8_t optionsSize = 0;
    std::uint32_t optionsData = 0;
};
static_assert(sizeof(IpOptionInformation) == 8);

struct RequestOptions {
    IpOptionInformation info;
    std::uint8_t data[128] = {};
};
static_assert(sizeof(RequestOptions) == 136);

// First 28 bytes of the reply record, the part the program reads.
struct EchoReplyHeader {
    std::uint8_t address[4] = {};   // replying host, first octet first
    std::int32_t status = 0;        // IP status code (0 = success, 110xx errors)
    std::int32_t roundTripTime = 0; // milliseconds
    std::int16_t dataSize = 0;      // bytes of echoed data
    std::uint16_t reserved = 0;
    std::uint32_t dataPointer = 0;
    IpOptionInformation options;    // options.ttl: time to live of the reply
};
static_assert(sizeof(EchoReplyHeader) == 28);

struct LastReply {
    EchoReplyHeader header;
    std::uint8_t data[128] = {};
};
static_assert(sizeof(LastReply) == 156);

// The size declared to the service for the reply area. The area we hand over
// is at least this large, so every write of the service stays inside it.
inline constexpr std::uint32_t kDeclaredReplySize = 163;
struct ReplyArea {
    LastReply reply;
    std::uint8_t slack[kDeclaredReplySize - sizeof(LastReply)] = {};
};
static_assert(sizeof(ReplyArea) >= kDeclaredReplySize);

inline constexpr std::uint32_t kEchoTimeoutMs = 2700;

class IcmpEcho {
public:
    virtual ~IcmpEcho() = default;
    // A handle for requests; 0 when none can be opened.
    virtual IcmpHandle create() = 0;
    // Sends one echo request to `destination` (network byte order) and blocks
    // until its own answer arrives or `timeoutMs` passed. Writes at most
    // `replySize` bytes into `replyArea`. Returns the number of replies
    // stored: 0 for no reply in time or a request that could not be sent.
    virtual std::uint32_t sendEcho(IcmpHandle handle, std::uint32_t destination,
                                   const QByteArray& payload, const RequestOptions& options,
                                   void* replyArea, std::uint32_t replySize,
                                   std::uint32_t timeoutMs) = 0;
    // Non-zero when the handle was closed, 0 for a handle that is not open.
    virtual int close(IcmpHandle handle) = 0;
};

}  // namespace ps
