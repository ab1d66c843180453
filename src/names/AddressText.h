#pragma once
// Addresses as the fields and rows show them, and the address a typed text
// stands for.
#include "platform/Address.h"
#include "platform/SocketsLibrary.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace ps {

// Dotted-quad text of an address in network byte order.
QString dottedQuad(std::uint32_t networkOrderAddress);

// IPv4 as a dotted quad; IPv6 in the RFC 5952 form (lower case, the longest
// run of zero groups as "::", an IPv4-mapped address in mixed notation),
// followed by "%" and `zone` where the address has a scope: the zone's
// number when no name is given. Empty for no address.
QString addressText(const Address& address, const QString& zone = {});

// The IPv4 address that an IPv4-mapped IPv6 address (::ffff:a.b.c.d) maps,
// in network byte order.
std::optional<std::uint32_t> mappedIPv4(const Address& address);

// Only blanks are cut, as the fields are typed; other characters stay.
QString trimBlanks(const QString& text);

// The destination that an address typed in the address box stands for.
// IPv4 comes first, exactly as inet_addr takes the text as typed: `ipv4` is
// its value (all bits set for a text it rejects). Only a text that the IPv4
// rules reject is tried as an IPv6 literal, without the blanks at its ends;
// an IPv4-mapped one counts as the IPv4 address it maps, any other is `ipv6`.
struct TypedAddress {
    std::uint32_t ipv4 = 0;
    Address ipv6;  // none unless the target is IPv6
};
TypedAddress typedAddress(SocketsLibrary& sockets, const QString& text);

}  // namespace ps
