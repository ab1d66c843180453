#pragma once
// The helper's loop: one request from standard input, its one answer to
// standard output, until the input ends. Only the answer to its own
// outstanding request ever leaves it: a raw socket sees every ICMP packet
// of the host, and nothing else of them is written anywhere.
#include "helper/HelperStart.h"
#include "helper/LocalNetworks.h"
#include "platform/linux/HelperProtocol.h"
#include "platform/linux/SpinWait.h"

#include <array>
#include <cstdint>
#include <vector>

namespace ps::helper {

class EchoServer {
public:
    EchoServer(Sockets sockets, LocalNetworks& networks, int in, int out);
    // The exit status: kEndOfInput, or why it had to end.
    int run();
    // The echo requests' identifier, chosen at random.
    std::uint16_t identifier() const { return identifier_; }

private:
    enum class Wait { Readable, TimedOut, Ended };
    enum class Take { Some, Nothing, Ended };
    static constexpr std::size_t kInputRoom = 2 * kMaxRequestFrame;
    // Waits for `fd` (none: -1) until `deadlineNs`, reading the input
    // meanwhile; Ended as soon as the input ends.
    Wait waitFor(int fd, std::int64_t deadlineNs);
    // Takes what the input has, waiting for some when `wait`; Ended at its
    // end, when `ended_` is set too.
    Take readInput(bool wait);
    // Input without sleeping until `spinUntilNs_`, then waiting for it.
    Take awaitInput();
    // One echo request on the raw socket of the destination's family.
    Answer serve(const Request& request);
    bool writeAll(const std::vector<std::uint8_t>& bytes);

    Sockets sockets_;
    LocalNetworks& networks_;
    int in_, out_;
    std::array<std::uint8_t, kInputRoom> input_;
    std::size_t have_ = 0;  // bytes of input_ taken
    bool inSocket_ = true;  // else a pipe, which takes no non-blocking receive
    bool ended_ = false;
    std::uint16_t identifier_;
    std::uint16_t sequence_;
    std::int64_t lastRemoteSendNs_ = 0;
    std::int64_t spinUntilNs_ = 0;  // after an answer, the next request is looked for awake until then
    icmp::SpinBudget requestSpin_;
    int ttl4_ = -1;  // the sockets' time to live and hop limit, set only when they change
    int ttl6_ = -1;
    std::vector<std::uint8_t> packet_;
};

}  // namespace ps::helper
