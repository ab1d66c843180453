#pragma once
// The program's side of the ICMP helper (packetscopia-icmp): the helper is
// started for one open handle and ended when it is closed. Its standard
// input is one end of a socket pair, its standard output a pipe; every
// wait for it goes through the EventWait, so the window answers meanwhile.
#include "platform/Address.h"
#include "platform/EchoAnswer.h"
#include "platform/linux/SpinWait.h"

#include <QByteArray>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ps {

class EventWait;

class IcmpHelperClient {
public:
    // Starts the helper at `path` and waits up to 2 s for its ready line.
    // None when it cannot be started, has no socket or does not answer.
    static std::unique_ptr<IcmpHelperClient> start(const std::string& path, EventWait* waits);
    ~IcmpHelperClient();
    IcmpHelperClient(const IcmpHelperClient&) = delete;
    IcmpHelperClient& operator=(const IcmpHelperClient&) = delete;

    // One request; none for no answer in time, a request the helper would
    // not send, or a helper that is gone (it stays gone).
    std::optional<EchoAnswer> echo(const Address& destination, std::uint8_t ttl, const QByteArray& payload,
                                   std::uint32_t timeoutMs);
    // Ends the helper: its input closed, then killed unless it ended within
    // a short bound, and reaped. False when it had died, spoken out of turn
    // or had to be killed.
    bool finish();

    pid_t pid() const { return pid_; }

private:
    IcmpHelperClient(int fd, int answers, pid_t pid, int pidfd, EventWait* waits);
    enum class Read { Done, TimedOut, Abandoned, Broken };
    // Reads into the input until `complete` holds or `deadlineNs` passed;
    // first without sleeping for as long as `spin` (when given) allows.
    template <class Complete>
    Read readUntil(std::int64_t deadlineNs, icmp::SpinBudget* spin, Complete complete);
    void endConnection();
    // True when the helper's output has bytes while no request is out, or
    // has ended.
    bool spokeUnasked();
    // Broken for good: the connection closed, the helper killed and reaped.
    void fail();
    bool endedWithin(int ms);
    void killAndReap();

    int fd_;       // the requests' socket
    int answers_;  // the read end of the answers' pipe, non-blocking
    pid_t pid_;
    int pidfd_;
    EventWait* waits_;
    icmp::SpinBudget answerSpin_;
    bool broken_ = false;  // died, or spoke out of turn
    bool ended_ = false;   // our side is closed
    bool reaped_ = false;
    std::uint32_t tag_ = 0;
    std::vector<std::uint8_t> input_;
};

}  // namespace ps
