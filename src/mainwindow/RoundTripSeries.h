#pragma once
// The round trips of one branch of the history tree, as its picture draws
// them: one small point per request or hop answer, and running sums, so that
// a line costs the same however long the run is.
#include "results/EchoTotals.h"
#include "results/ResultLine.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace ps {

class RoundTripSeries {
public:
    using Kind = ResultLine::RoundTrip::Kind;
    // Eight bytes, as a run of 30,000 requests keeps one each.
    struct Point {
        std::uint32_t microseconds = 0;
        std::uint16_t number = 0;  // the request's number or the hop
        std::uint8_t kindValue = std::uint8_t(Kind::Timeout);
        std::uint8_t status = 0;  // an error's 110xx status less 11000
        Kind kind() const { return Kind(kindValue); }
        int errorStatus() const { return 11000 + status; }
        bool answered() const { return kind() == Kind::Reply || kind() == Kind::TimeExceeded; }
    };
    static_assert(sizeof(Point) == 8);

    explicit RoundTripSeries(ResultLine::Kind run) : trace_(run == ResultLine::Kind::Trace) {}

    void add(const ResultLine::RoundTrip& trip);

    bool trace() const { return trace_; }
    const std::vector<Point>& points() const { return points_; }
    int answered() const { return answered_; }
    int losses() const { return losses_; }
    int firstNumber() const { return firstNumber_; }
    int lastNumber() const { return lastNumber_; }
    std::uint32_t minUs() const { return minUs_; }
    std::uint32_t maxUs() const { return maxUs_; }
    // Truncated to whole microseconds.
    std::uint32_t averageUs() const;
    // The mean absolute difference of consecutive answered round trips.
    std::uint32_t jitterUs() const;
    // Grows with every point, for a window to tell that it has new ones.
    std::uint64_t version() const { return points_.size(); }

    // A ping: the totals' first line; a trace: "N sent, M answered". Then,
    // once an answer came, the round trip's figures in milliseconds.
    QString totalsText() const;

    // False once the branch left the tree: its run's later lines go elsewhere.
    bool live = true;

private:
    bool trace_;
    std::vector<Point> points_;
    EchoTotals echo_;  // the tree's own totals, for a ping's first line
    int answered_ = 0, losses_ = 0;
    int firstNumber_ = 0, lastNumber_ = 0;
    std::uint32_t minUs_ = 0, maxUs_ = 0, lastUs_ = 0;
    std::uint64_t sumUs_ = 0, jitterSumUs_ = 0;
};

// Milliseconds with three decimals, truncated: 41 µs is "0.041".
QString millisecondsText(std::uint32_t microseconds);

}  // namespace ps
