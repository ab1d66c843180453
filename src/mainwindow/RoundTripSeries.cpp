/*
 * Takes in round trips one at a time, keeping a compact point for each and updating running sums,
 * so average, jitter and totals come without walking the points again. The add method is the only
 * one here that changes state; the others work from its sums.
 */
#include "mainwindow/RoundTripSeries.h"

#include <algorithm>

namespace ps {

QString millisecondsText(std::uint32_t microseconds) {
    // The remainder is padded to three digits: 41007 gives "41.007", not "41.7".
    return QStringLiteral("%1.%2").arg(microseconds / 1000).arg(microseconds % 1000, 3, 10, QLatin1Char('0'));
}

void RoundTripSeries::add(const ResultLine::RoundTrip& trip) {
    Point p;
    p.kindValue = std::uint8_t(trip.kind);
    // Clamped first, since a bare cast to 16 bits would wrap round.
    p.number = std::uint16_t(std::clamp(trip.number, 0, 0xffff));
    if (p.answered()) p.microseconds = trip.microseconds;
    if (trip.kind == Kind::Error) p.status = std::uint8_t(std::clamp(trip.status - 11000, 0, 0xff));
    // The first point sets both ends; otherwise the initial 0 would stay the minimum.
    if (points_.empty()) firstNumber_ = lastNumber_ = p.number;
    firstNumber_ = std::min<int>(firstNumber_, p.number);
    lastNumber_ = std::max<int>(lastNumber_, p.number);
    points_.push_back(p);

    if (!trace_) {
        const auto status = trip.kind == Kind::Reply   ? EchoLine::Status::Ok
                            : trip.kind == Kind::Error ? EchoLine::Status::Error
                                                    : EchoLine::Status::Timeout;
        echo_.add(EchoLine{status, std::int64_t(p.microseconds / 1000)});
    }
    if (trip.kind == Kind::Timeout) ++losses_;
    if (!p.answered()) return;
    const std::uint32_t us = p.microseconds;
    // The larger less the smaller, as an unsigned difference would wrap below zero. Needs the
    // previous answer, so `lastUs_` is replaced only afterwards.
    if (answered_ > 0) jitterSumUs_ += us > lastUs_ ? us - lastUs_ : lastUs_ - us;
    minUs_ = answered_ == 0 ? us : std::min(minUs_, us);
    maxUs_ = answered_ == 0 ? us : std::max(maxUs_, us);
    sumUs_ += us;
    lastUs_ = us;
    ++answered_;
}

std::uint32_t RoundTripSeries::averageUs() const { return answered_ == 0 ? 0 : std::uint32_t(sumUs_ / answered_); }

std::uint32_t RoundTripSeries::jitterUs() const {
    // There is one difference fewer than answers: 10, 14 and 11 give (4 + 3) / 2, truncated to 3.
    return answered_ < 2 ? 0 : std::uint32_t(jitterSumUs_ / std::uint64_t(answered_ - 1));
}

QString RoundTripSeries::totalsText() const {
    QString out = trace_ ? QStringLiteral("%1 sent, %2 answered").arg(points_.size()).arg(answered_)
                         : echo_.text().section(u'\n', 0, 0);
    if (answered_ > 0)
        out += QStringLiteral("\nround trip min/avg/max %1/%2/%3 ms, jitter %4 ms")
                   .arg(millisecondsText(minUs_), millisecondsText(averageUs()), millisecondsText(maxUs_),
                        millisecondsText(jitterUs()));
    return out;
}

}  // namespace ps
