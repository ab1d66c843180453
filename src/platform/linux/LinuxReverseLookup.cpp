/*
 * Turns an address text into its registered name. The text becomes a socket address, and
 * getnameinfo then runs on it, directly or through the EventWait given beforehand. Text that fits
 * neither family returns empty before a lookup starts.
 */
#include "platform/linux/LinuxReverseLookup.h"

#include "platform/linux/SocketAddress.h"
#include "platform/qt/EventWait.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <string>

namespace ps {

QByteArray LinuxReverseLookup::getHost(QByteArray& addressText) {
    std::string text(addressText.constData(), qstrnlen(addressText.constData(), std::size_t(addressText.size())));
    // The address as a run reads it: IPv4 first (inet_aton takes the same
    // forms as inet_addr: 10.1, 010.0.0.1, 0x0a.1, ...), else an IPv6 literal.
    sockaddr_storage sa{};
    socklen_t size = 0;
    sockaddr_in v4{};
    if (inet_aton(text.c_str(), &v4.sin_addr) != 0) {
        v4.sin_family = AF_INET;
        std::memcpy(&sa, &v4, sizeof v4);
        size = sizeof v4;
    } else if (const Address v6 = ps::ipv6Literal(text.c_str()); v6.isV6()) {
        const sockaddr_in6 sa6 = toSockaddr6(v6);
        std::memcpy(&sa, &sa6, sizeof sa6);
        size = sizeof sa6;
    } else {
        return {};
    }
    // The socket address is captured by value, because after an abandoned wait the lookup may
    // still run when this call has returned.
    auto lookup = [sa, size]() -> QByteArray {
        char host[NI_MAXHOST] = {};
        // NI_NAMEREQD turns a missing name into an error; otherwise getnameinfo would succeed with
        // the numeric address.
        if (getnameinfo(reinterpret_cast<const sockaddr*>(&sa), size, host, sizeof host, nullptr, 0, NI_NAMEREQD) != 0)
            return {};
        return QByteArray(host);
    };
    if (!waits_) return lookup();
    return waits_->call<QByteArray>(lookup).value_or(QByteArray());
}

}  // namespace ps
