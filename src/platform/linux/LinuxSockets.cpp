/*
 * Answers session, name and address-text calls with the C library's functions. A host name goes
 * through getaddrinfo, on a worker when an EventWait is set, and comes back as a list without
 * duplicates. The session counter is changed by startup and cleanup alone; lookups do not consult
 * it.
 */
#include "platform/linux/LinuxSockets.h"

#include "platform/linux/SocketAddress.h"
#include "platform/qt/EventWait.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace ps {
namespace {

constexpr std::uint16_t kVersion11 = 0x0101;

// strncpy writes no terminator when the text fills its limit, so the last byte is set by hand. The
// size must be at least 1.
void copyText(char* to, std::size_t size, const char* text) {
    std::strncpy(to, text, size - 1);
    to[size - 1] = '\0';
}

// The host's addresses of both families, each once, in the resolver's
// order (RFC 6724, as gai.conf tunes it).
std::optional<std::vector<Address>> addressesOf(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;  // one entry per address
    addrinfo* list = nullptr;
    // A failed call leaves no list to free. A successful one whose entries are all of other
    // families gives an empty vector, not nullopt.
    if (getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0) return std::nullopt;
    std::vector<Address> addresses;
    for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
        Address a;
        if (ai->ai_family == AF_INET && ai->ai_addrlen >= sizeof(sockaddr_in)) {
            sockaddr_in sa;
            std::memcpy(&sa, ai->ai_addr, sizeof sa);
            a = fromSockaddr(sa);
        } else if (ai->ai_family == AF_INET6 && ai->ai_addrlen >= sizeof(sockaddr_in6)) {
            sockaddr_in6 sa;
            std::memcpy(&sa, ai->ai_addr, sizeof sa);
            a = fromSockaddr(sa);
        } else {
            continue;
        }
        // The search keeps the first occurrence, so dropping duplicates does not disturb the
        // resolver's order.
        if (std::find(addresses.begin(), addresses.end(), a) == addresses.end()) addresses.push_back(a);
    }
    freeaddrinfo(list);
    return addresses;
}

}  // namespace

int LinuxSockets::startup(std::uint16_t, WsaData& data) {
    data.wVersion = kVersion11;
    data.wHighVersion = kVersion11;
    copyText(data.szDescription, sizeof data.szDescription, "Linux sockets");
    copyText(data.szSystemStatus, sizeof data.szSystemStatus, "Running");
    data.iMaxSockets = 32767;
    data.iMaxUdpDg = 65467;
    data.lpVendorInfo = 0;
    ++sessions_;
    return 0;
}

int LinuxSockets::cleanup() {
    // Without an open session this fails and leaves the counter at 0, so it cannot go negative.
    if (sessions_ == 0) return -1;
    --sessions_;
    return 0;
}

std::optional<std::vector<Address>> LinuxSockets::getHostByName(const QByteArray& nameBuffer) {
    // The buffer ends at its first NUL; the empty name is this computer's own.
    std::string name(nameBuffer.constData(), qstrnlen(nameBuffer.constData(), std::size_t(nameBuffer.size())));
    if (name.empty()) {
        char host[256] = {};
        // A cut-off name may arrive without a terminator; the zeroed last byte, kept out of the
        // size passed, supplies it.
        if (gethostname(host, sizeof host - 1) != 0) return std::nullopt;
        name = host;
    }
    // The lookup owns its copy of the name: an abandoned one may outlive us.
    auto lookup = [name]() -> std::optional<std::vector<Address>> { return addressesOf(name); };
    if (!waits_) return lookup();
    auto found = waits_->call<std::optional<std::vector<Address>>>(lookup);
    // Two layers of optional meet here: the outer is empty for an abandoned wait, the inner for a
    // resolver failure. The caller gets nullopt for both.
    return found ? *found : std::nullopt;
}

std::uint32_t LinuxSockets::inetAddr(const QByteArray& text) {
    return ::inet_addr(text.constData());
}

bool LinuxSockets::inetAton(const QByteArray& text) {
    in_addr a{};
    return ::inet_aton(text.constData(), &a) != 0;
}

Address LinuxSockets::ipv6Literal(const QByteArray& text) { return ps::ipv6Literal(text.constData()); }

QByteArray LinuxSockets::zoneName(std::uint32_t scope) {
    char name[IF_NAMESIZE] = {};
    // Scope 0 means no zone, so it is not looked up.
    if (scope == 0 || if_indextoname(scope, name) == nullptr) return {};
    return QByteArray(name);
}

}  // namespace ps
