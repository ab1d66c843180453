/*
 * Decides whether an address may be pinged by walking the kernel's own address list. refuses()
 * sends a netlink dump request for the address's family, reads the reply part by part and hands
 * each entry to matches(). The first match refuses the address, and only the dump's closing
 * message lets it through. The socket and the sequence number carry over between calls, so
 * leftovers of one dump have to be kept out of the next.
 */
#include "helper/LocalNetworks.h"

#include <arpa/inet.h>
#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ps::helper {
namespace {

// One address of the kernel's list against the destination.
bool matches(const Address& a, const ifaddrmsg& ifa, const rtattr* local, const rtattr* address,
             const rtattr* broadcast) {
    // On a point-to-point link IFA_ADDRESS is the peer's; IFA_LOCAL is ours.
    const rtattr* own = local ? local : address;
    if (a.isV4() && ifa.ifa_family == AF_INET) {
        const std::uint32_t dest = ntohl(a.v4());
        if (broadcast && RTA_PAYLOAD(broadcast) >= 4) {
            std::uint32_t b;
            std::memcpy(&b, RTA_DATA(broadcast), 4);
            if (dest == ntohl(b)) return true;
        }
        // Prefixes 31 and 32 have no separate network and broadcast address, and 0 would make the
        // shift below 32 bits wide, which is undefined. The configured broadcast address was
        // compared before this, whatever the prefix.
        if (!own || RTA_PAYLOAD(own) < 4 || ifa.ifa_prefixlen >= 31 || ifa.ifa_prefixlen == 0) return false;
        std::uint32_t addr;
        std::memcpy(&addr, RTA_DATA(own), 4);
        // With prefix 26 the mask ends in 192, so an own address ending in 77 gives network 64 and
        // broadcast 127.
        const std::uint32_t mask = ~0u << (32 - ifa.ifa_prefixlen);
        const std::uint32_t net = ntohl(addr) & mask;
        return dest == net || dest == (net | ~mask);
    }
    if (a.isV6() && ifa.ifa_family == AF_INET6) {
        // /127 and /128 have no subnet-router anycast address.
        if (!own || RTA_PAYLOAD(own) < 16 || ifa.ifa_prefixlen >= 127) return false;
        const auto* addr = static_cast<const std::uint8_t*>(RTA_DATA(own));
        for (int bit = 0; bit < 128; ++bit) {
            const int byte = bit / 8;
            const std::uint8_t m = std::uint8_t(0x80 >> (bit % 8));
            // Inside the prefix the bit must equal the interface's; after it the bit must be zero.
            // For /64 that is the same first 64 bits, then 64 zeros.
            const bool want = bit < ifa.ifa_prefixlen ? (addr[byte] & m) != 0 : false;
            if (((a.bytes()[std::size_t(byte)] & m) != 0) != want) return false;
        }
        return true;
    }
    return false;
}

}  // namespace

LocalNetworks::LocalNetworks() : fd_(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {}

LocalNetworks::~LocalNetworks() {
    if (fd_ >= 0) close(fd_);
}

bool LocalNetworks::refuses(const Address& a) {
    if (!a.isV4() && !a.isV6()) return true;
    if (fd_ < 0) return true;
    // Whatever a dump cut short left behind is no part of this one.
    alignas(nlmsghdr) static std::uint8_t buffer[32768];
    for (int i = 0; i < 64 && recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT) > 0; ++i) {
    }
    struct {
        nlmsghdr header;
        ifaddrmsg body;
    } ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = RTM_GETADDR;
    ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    ask.header.nlmsg_seq = ++sequence_;
    ask.body.ifa_family = a.isV4() ? AF_INET : AF_INET6;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(fd_, &ask, sizeof ask, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) != ssize_t(sizeof ask))
        return true;
    // The kernel fills each part of a dump as it is read: the reads below
    // never wait, and a list that ends early is a failure.
    for (int part = 0; part < 4096; ++part) {
        // MSG_TRUNC returns the message's real length even when it did not fit, so a cut part
        // shows as more than the buffer's size.
        const ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC);
        if (n <= 0 || std::size_t(n) > sizeof buffer) return true;
        int left = int(n);
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_seq != sequence_) continue;
            if (h->nlmsg_type == NLMSG_DONE) return false;
            // NLM_F_DUMP_INTR says the addresses changed during the dump, so an entry may be
            // missing from it.
            if (h->nlmsg_type == NLMSG_ERROR || h->nlmsg_flags & NLM_F_DUMP_INTR) return true;
            if (h->nlmsg_type != RTM_NEWADDR || h->nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg))) continue;
            const auto* ifa = static_cast<const ifaddrmsg*>(NLMSG_DATA(h));
            const rtattr *local = nullptr, *address = nullptr, *broadcast = nullptr;
            int attrLeft = int(IFA_PAYLOAD(h));
            for (const rtattr* r = IFA_RTA(ifa); RTA_OK(r, attrLeft); r = RTA_NEXT(r, attrLeft)) {
                if (r->rta_type == IFA_LOCAL) local = r;
                else if (r->rta_type == IFA_ADDRESS) address = r;
                else if (r->rta_type == IFA_BROADCAST) broadcast = r;
            }
            // Leaves the rest of the dump unread; the next call empties the queue and skips
            // messages with an older sequence number.
            if (matches(a, *ifa, local, address, broadcast)) return true;
        }
    }
    // Reached when 4096 parts went by without the closing message.
    return true;
}

}  // namespace ps::helper
