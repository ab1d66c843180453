#pragma once
#include <QString>
#include <cstdint>

namespace ps {

// How one request line of a ping ended.
struct EchoLine {
    enum class Status { Ok, Error, Timeout };
    Status status = Status::Timeout;
    std::int64_t milliseconds = 0;  // round trip; counts only for Ok
};

// Running sums over a branch's request lines: each line costs the same
// however long the run is.
class EchoTotals {
public:
    void add(const EchoLine& line);
    // "N sent, M received, P% loss", then the round trip's figures when any
    // reply came back.
    QString text() const;

private:
    std::int64_t sent_ = 0;
    std::int64_t received_ = 0;
    std::int64_t sumMs_ = 0;
    std::int64_t minMs_ = 0;
    std::int64_t maxMs_ = 0;
};

}  // namespace ps
