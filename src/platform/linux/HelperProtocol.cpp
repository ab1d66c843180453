/*
 * Converts requests and answers to and from byte frames, and decides which requests may be sent.
 * Both decoders take a buffer that may hold part of a frame or more than one: they report NeedMore
 * until the first frame is complete, and on acceptance give its size so that the caller can drop
 * those bytes. Request decoding ends in checkBounds, which names the first bound broken. Answer
 * decoding ends by encoding the result again and comparing bytes, so a change to the answer
 * encoder also changes what the decoder accepts.
 */
#include "platform/linux/HelperProtocol.h"

#include <algorithm>
#include <cstring>

namespace ps::helper {
namespace {

constexpr std::uint8_t kFamily4 = 4;
constexpr std::uint8_t kFamily6 = 6;

// The read helpers check no length, so callers first make sure that the whole header is there. The
// high byte comes first: 0x01 0x02 reads as 258.
std::uint16_t get16(Bytes b, std::size_t at) { return std::uint16_t(b[at] << 8 | b[at + 1]); }
std::uint32_t get32(Bytes b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}
void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
    out[at] = std::uint8_t(v >> 8);
    out[at + 1] = std::uint8_t(v);
}
void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
}

std::uint8_t familyByte(const Address& a) {
    return a.isV4() ? kFamily4 : a.isV6() ? kFamily6 : 0;
}

// Family byte, 16 address bytes and the scope; false when they do not make
// one address in its one spelling.
bool readAddress(Bytes b, std::size_t familyAt, std::size_t addressAt, Address& out) {
    const std::uint8_t family = b[familyAt];
    const std::uint32_t scope = get32(b, addressAt + 16);
    if (family == kFamily4) {
        if (scope != 0 || std::any_of(b.begin() + long(addressAt + 4), b.begin() + long(addressAt + 16),
                                      [](std::uint8_t x) { return x != 0; }))
            return false;
        // The four bytes are copied as they lie, since Address keeps IPv4 in network order; get32
        // would give a host-order number instead.
        std::uint32_t v4;
        std::memcpy(&v4, b.data() + addressAt, 4);
        out = Address::v4(v4);
        return true;
    }
    if (family == kFamily6) {
        Address::V6Bytes bytes;
        std::memcpy(bytes.data(), b.data() + addressAt, 16);
        out = Address::v6(bytes, scope);
        return true;
    }
    out = Address();
    // Family 0 reads as no address and succeeds, any other value fails. Callers that need an
    // address must rule out 0 themselves, as both decoders do.
    return family == 0;
}

// Copies all 16 bytes for either family; for IPv4 the last 12 are zero, which readAddress insists
// on.
void writeAddress(std::vector<std::uint8_t>& out, std::size_t familyAt, std::size_t addressAt, const Address& a) {
    out[familyAt] = familyByte(a);
    std::memcpy(out.data() + addressAt, a.bytes().data(), 16);
    put32(out, addressAt + 16, a.scope());
}

}  // namespace

bool isUnicast(const Address& a) {
    const auto& b = a.bytes();
    if (a.isV4()) {
        if (b[0] == 0 || b[0] >= 224) return false;  // this network; multicast, reserved, broadcast
        if (b[0] == 127) {
            const bool zeros = b[1] == 0 && b[2] == 0 && b[3] == 0;
            const bool ones = b[1] == 255 && b[2] == 255 && b[3] == 255;
            if (zeros || ones) return false;
        }
        return true;
    }
    if (a.isV6()) {
        if (b[0] == 0xff) return false;  // multicast
        const bool zeroTo10 = std::all_of(b.begin(), b.begin() + 10, [](std::uint8_t x) { return x == 0; });
        if (zeroTo10 && b[10] == 0xff && b[11] == 0xff) return false;  // an IPv4 address in IPv6 clothes
        return !std::all_of(b.begin(), b.end(), [](std::uint8_t x) { return x == 0; });  // unspecified
    }
    return false;
}

bool isLoopback(const Address& a) {
    const auto& b = a.bytes();
    if (a.isV4()) return b[0] == 127;
    if (a.isV6()) return std::all_of(b.begin(), b.begin() + 15, [](std::uint8_t x) { return x == 0; }) && b[15] == 1;
    return false;
}

// The order of the tests decides the reason: time to live 0 with a 200-byte payload gives Ttl, not
// Payload. The upper limit of 255 needs no test, as the field is one byte.
Reason checkBounds(const Request& r) {
    if (!r.destination.isV4() && !r.destination.isV6()) return Reason::Family;
    if (!isUnicast(r.destination)) return Reason::Address;
    if (r.ttl < 1) return Reason::Ttl;
    if (r.payload.size() > kMaxPayload) return Reason::Payload;
    if (r.timeoutMs < kMinTimeoutMs || r.timeoutMs > kMaxTimeoutMs) return Reason::Timeout;
    return Reason::None;
}

DecodedRequest decodeRequest(Bytes in) {
    DecodedRequest d;
    if (in.size() < kRequestHeader) return d;
    if (in[0] != kVersion || in[3] != 0) {
        d.status = Decode::Malformed;
        return d;
    }
    const std::size_t length = get16(in, 6);
    // Tested before waiting for the payload, so a header declaring 1,025 bytes is refused at once
    // and none of them need be buffered.
    if (length > kMaxFramePayload) {
        d.status = Decode::Oversized;
        return d;
    }
    if (in.size() < kRequestHeader + length) return d;
    // Size, status and tag are set before the fields are judged, so each return below yields a
    // frame that can be skipped and answered by its tag. A 200-byte payload is such a case: it
    // fits a frame, is over kMaxPayload, and its 232 bytes are consumed as Rejected.
    d.size = kRequestHeader + length;
    d.status = Decode::Rejected;
    d.tag = get32(in, 28);
    Request r;
    if (in[1] != kFamily4 && in[1] != kFamily6) {
        d.reason = Reason::Family;
        return d;
    }
    // The family is already known to be 4 or 6, so this fails only for an IPv4 address with a
    // scope or non-zero bytes after its first four.
    if (!readAddress(in, 1, 8, r.destination)) {
        d.reason = Reason::Address;
        return d;
    }
    d.tag = get32(in, 28);
    r.ttl = in[2];
    r.timeoutMs = get16(in, 4);
    r.tag = d.tag;
    r.payload.assign(in.begin() + long(kRequestHeader), in.begin() + long(d.size));
    d.reason = checkBounds(r);
    if (d.reason != Reason::None) return d;
    d.status = Decode::Accepted;
    d.request = std::move(r);
    return d;
}

std::vector<std::uint8_t> encodeRequest(const Request& r) {
    // The length field has 16 bits; cutting the payload to 65,535 bytes keeps the declared length
    // equal to what follows.
    const std::size_t length = std::min(r.payload.size(), std::size_t(0xffff));
    std::vector<std::uint8_t> out(kRequestHeader + length, 0);
    out[0] = kVersion;
    writeAddress(out, 1, 8, r.destination);
    out[2] = r.ttl;
    put16(out, 4, r.timeoutMs);
    put16(out, 6, std::uint16_t(length));
    put32(out, 28, r.tag);
    std::copy_n(r.payload.begin(), length, out.begin() + long(kRequestHeader));
    return out;
}

// The frame starts out all zero and the echo fields are written only for Kind::Answer, so other
// kinds leave them 0 whatever `echo` holds. decodeAnswer relies on this.
std::vector<std::uint8_t> encodeAnswer(const Answer& a) {
    const std::size_t length = a.kind == Kind::Answer ? std::min(a.echo.data.size(), std::size_t(0xffff)) : 0;
    std::vector<std::uint8_t> out(kAnswerHeader + length, 0);
    out[0] = kVersion;
    out[1] = std::uint8_t(a.kind);
    put16(out, 14, std::uint16_t(a.reason));
    put32(out, 36, a.tag);
    if (a.kind == Kind::Answer) {
        put32(out, 40, a.echo.roundTripUs);
        writeAddress(out, 2, 16, a.echo.from);
        out[3] = a.echo.ttl;
        put32(out, 4, std::uint32_t(a.echo.status));
        put32(out, 8, a.echo.roundTripMs);
        put16(out, 12, std::uint16_t(length));
        std::copy_n(a.echo.data.begin(), length, out.begin() + long(kAnswerHeader));
    }
    return out;
}

bool isEchoStatus(std::int32_t status) { return status == 0 || (status > 11000 && status <= 11050); }

DecodedAnswer decodeAnswer(Bytes in) {
    DecodedAnswer d;
    if (in.size() < kAnswerHeader) return d;
    const std::size_t length = get16(in, 12);
    const std::uint16_t reason = get16(in, 14);
    // Kind and reason are range-checked as plain numbers before they are cast to their enums
    // below.
    if (in[0] != kVersion || in[1] > std::uint8_t(Kind::Failed) || reason > std::uint16_t(kLastReason)) {
        d.status = Decode::Malformed;
        return d;
    }
    if (in.size() < kAnswerHeader + length) return d;
    // From here the frame is complete, so each early return means Malformed, with size left at 0.
    d.status = Decode::Malformed;
    Answer& a = d.answer;
    a.kind = Kind(in[1]);
    a.reason = Reason(reason);
    a.tag = get32(in, 36);
    // An answer that was sent has no reason; one that was not has nothing but.
    const bool sent = a.kind == Kind::Answer || a.kind == Kind::NoAnswer;
    // Refuses both mismatches: a Rejected answer without a reason, and a NoAnswer with one.
    if (sent != (a.reason == Reason::None)) return d;
    if (a.kind == Kind::Answer) {
        if (!readAddress(in, 2, 16, a.echo.from) || in[2] == 0) return d;
        a.echo.ttl = in[3];
        a.echo.status = std::int32_t(get32(in, 4));
        if (!isEchoStatus(a.echo.status)) return d;
        // As an example, 12,345 microseconds is accepted only beside 12 milliseconds.
        a.echo.roundTripMs = get32(in, 8);
        a.echo.roundTripUs = get32(in, 40);
        // Both are cut from the same figure: a helper whose two disagree
        // measured nothing we can show.
        if (a.echo.roundTripUs / 1000 != a.echo.roundTripMs) return d;
        a.echo.data.assign(in.begin() + long(kAnswerHeader), in.begin() + long(kAnswerHeader + length));
    }
    // Whatever this kind leaves unused must be 0: the frame is exactly the
    // one its answer encodes to.
    const auto again = encodeAnswer(a);
    // A NoAnswer frame declaring 5 data bytes fails on size, 44 against 49. Only the frame's own
    // bytes are compared, so a following frame in the buffer does no harm.
    if (again.size() != kAnswerHeader + length || !std::equal(again.begin(), again.end(), in.begin())) return d;
    d.size = kAnswerHeader + length;
    d.status = Decode::Accepted;
    return d;
}

}  // namespace ps::helper
