// The helper's seccomp filter on a process of its own: opens the sockets
// the helper opens, enters the same sandbox through the same function, and
// then makes the one call its argument names. It exits 0 when that call
// was let through; a forbidden one kills it (SIGSYS).
#include "helper/LocalNetworks.h"
#include "helper/Sandbox.h"
#include "platform/linux/RawIcmp.h"

#include <fcntl.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const ps::helper::Sockets sockets{ps::icmp::openRaw4(), ps::icmp::openRaw6()};
    ps::helper::LocalNetworks networks;
    if (sockets.v4 < 0 || sockets.v6 < 0 || networks.fd() < 0) return 3;
    if (!ps::helper::enterSandbox(sockets, networks.fd())) return 4;
    const std::string call = argv[1];
    int one = 1;
    if (call == "ttl") return setsockopt(sockets.v4, SOL_IP, IP_TTL, &one, sizeof one) == 0 ? 0 : 5;
    if (call == "hops") return setsockopt(sockets.v6, SOL_IPV6, IPV6_UNICAST_HOPS, &one, sizeof one) == 0 ? 0 : 5;
    if (call == "local networks") return networks.refuses(ps::Address::v4(htonl(0xc6120102))) ? 5 : 0;
    if (call == "ttl on the IPv6 socket") setsockopt(sockets.v6, SOL_IP, IP_TTL, &one, sizeof one);
    if (call == "header included") setsockopt(sockets.v4, SOL_IP, IP_HDRINCL, &one, sizeof one);
    if (call == "ICMP filter cleared") {
        icmp_filter none{};
        setsockopt(sockets.v4, SOL_RAW, ICMP_FILTER, &none, sizeof none);
    }
    if (call == "socket filter detached") setsockopt(sockets.v4, SOL_SOCKET, SO_DETACH_FILTER, &one, sizeof one);
    if (call == "socket") socket(AF_INET, SOCK_DGRAM, 0);
    if (call == "open") open("/etc/hostname", O_RDONLY);
    if (call == "write to standard error") {
        if (write(STDERR_FILENO, "x", 1) < 0) return 5;
    }
    if (call == "exec") {
        char* none[] = {nullptr};
        execve("/bin/true", none, none);
    }
    if (call == "executable memory") {
        if (mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) == MAP_FAILED) return 5;
    }
    return 0;
}
