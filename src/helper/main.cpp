// packetscopia-icmp: sends ICMP echo requests on raw sockets for the
// program and returns the answers to them. It may hold cap_net_raw, and
// anyone may start it: it opens its sockets, gives up every privilege,
// filters its sockets and fences itself in with seccomp, and only then
// reads its input, which it checks against fixed bounds.
#include "helper/EchoServer.h"
#include "helper/HelperStart.h"
#include "helper/Sandbox.h"
#include "platform/linux/HelperProtocol.h"
#include "platform/linux/RawIcmp.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <string>

int main(int argc, char**) {
    using namespace ps::helper;
    // Before anything else: while the capability is still held, nobody of
    // the same user may attach, not even for a moment.
    if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) return kPrivilegeLeft;
    checkDescriptors();
    if (argc > 1) return kUsage;
    // A program that went away shows as a failed write, not as a signal.
    signal(SIGPIPE, SIG_IGN);
    const Sockets sockets = openSockets();
    LocalNetworks networks;
    dropPrivileges();
    // Its identifier is chosen here; the sockets then take only what
    // carries it, and the fence goes up last.
    EchoServer server(sockets, networks, STDIN_FILENO, STDOUT_FILENO);
    if (sockets.v4 >= 0 && !ps::icmp::filterEchoAnswers4(sockets.v4, server.identifier())) return kNoSandbox;
    if (sockets.v6 >= 0 && !ps::icmp::filterEchoAnswers6(sockets.v6, server.identifier())) return kNoSandbox;
    if (!enterSandbox(sockets, networks.fd())) return kNoSandbox;

    std::string line;
    if (sockets.v4 >= 0) line += " ipv4";
    if (sockets.v6 >= 0) line += " ipv6";
    line = line.empty() ? std::string(kNoSocketLine) + "\n" : std::string(kReadyLine) + line + "\n";
    if (write(STDOUT_FILENO, line.data(), line.size()) != ssize_t(line.size())) return kOutputClosed;
    if (sockets.v4 < 0 && sockets.v6 < 0) return kNoSocket;
    return server.run();
}
