/*
 * Converts between Address values and socket address structures, and parses IPv6 texts through
 * getaddrinfo. Structures are copied with memcpy, which avoids reading them through a pointer of
 * another type.
 */
#include "platform/linux/SocketAddress.h"

#include <netdb.h>
#include <sys/socket.h>

#include <cstring>

namespace ps {

// The address is handed over in network byte order, as the structure holds it.
Address fromSockaddr(const sockaddr_in& sa) { return Address::v4(sa.sin_addr.s_addr); }

Address fromSockaddr(const sockaddr_in6& sa) {
    Address::V6Bytes b;
    std::memcpy(b.data(), &sa.sin6_addr, 16);
    return Address::v6(b, sa.sin6_scope_id);
}

sockaddr_in6 toSockaddr6(const Address& address) {
    sockaddr_in6 sa{};
    sa.sin6_family = AF_INET6;
    std::memcpy(&sa.sin6_addr, address.bytes().data(), 16);
    sa.sin6_scope_id = address.scope();
    return sa;
}

Address ipv6Literal(const char* text) {
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_socktype = SOCK_DGRAM;  // one entry
    addrinfo* list = nullptr;
    // Numeric only: this never asks a name server.
    if (getaddrinfo(text, nullptr, &hints, &list) != 0) return {};
    // Stays a default Address unless the first entry is a complete IPv6 one, so the list is freed
    // on a single path.
    Address found;
    if (list && list->ai_family == AF_INET6 && list->ai_addrlen >= sizeof(sockaddr_in6)) {
        sockaddr_in6 sa;
        std::memcpy(&sa, list->ai_addr, sizeof sa);
        found = fromSockaddr(sa);
    }
    freeaddrinfo(list);
    return found;
}

}  // namespace ps
