/*
 * Counts request lines as they arrive and formats the totals on demand, without keeping the lines.
 */
#include "results/EchoTotals.h"

#include <algorithm>

namespace ps {

namespace {
// a / b to the nearest whole number, halves up (b > 0).
std::int64_t roundedQuotient(std::int64_t a, std::int64_t b) {
    // Adding half before a floor division rounds: 5 / 2 gives 12 / 4 = 3. For -7 / 4, -10 / 8
    // truncates to -1 and the negative remainder lowers it to -2.
    const std::int64_t n = 2 * a + b, d = 2 * b;
    return n / d - (n % d < 0 ? 1 : 0);  // floor, also below zero
}
}  // namespace

void EchoTotals::add(const EchoLine& line) {
    ++sent_;
    if (line.status != EchoLine::Status::Ok) return;
    const std::int64_t ms = line.milliseconds;
    // The first reply sets both bounds; the initial 0 would otherwise remain the minimum.
    minMs_ = received_ == 0 ? ms : std::min(minMs_, ms);
    maxMs_ = received_ == 0 ? ms : std::max(maxMs_, ms);
    sumMs_ += ms;
    ++received_;
}

QString EchoTotals::text() const {
    const auto loss = sent_ == 0 ? 0 : roundedQuotient(100 * (sent_ - received_), sent_);
    QString out = QStringLiteral("%1 sent, %2 received, %3% loss").arg(sent_).arg(received_).arg(loss);
    if (received_ > 0)
        out += QStringLiteral("\nround trip min/avg/max %1/%2/%3 ms")
                   .arg(minMs_)
                   .arg(roundedQuotient(sumMs_, received_))
                   .arg(maxMs_);
    return out;
}

}  // namespace ps
