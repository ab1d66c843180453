#pragma once
// Address values to and from the C library's socket addresses and numeric texts.
#include "platform/Address.h"

#include <netinet/in.h>

namespace ps {

Address fromSockaddr(const sockaddr_in& sa);
Address fromSockaddr(const sockaddr_in6& sa);
// An IPv6 address with its scope; the port is 0.
sockaddr_in6 toSockaddr6(const Address& address);

// The IPv6 address of a numeric text (getaddrinfo with AI_NUMERICHOST),
// embedded IPv4 forms and a zone by name or number included; no address for
// any other text.
Address ipv6Literal(const char* text);

}  // namespace ps
