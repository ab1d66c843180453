#include "platform/linux/MonotonicTicks.h"

#include <time.h>

namespace ps {

std::uint32_t MonotonicTicks::tickCount() {
    timespec ts{};
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) clock_gettime(CLOCK_MONOTONIC, &ts);
    const std::uint64_t ms = std::uint64_t(ts.tv_sec) * 1000u + std::uint64_t(ts.tv_nsec) / 1000000u;
    return std::uint32_t(ms);  // the unsigned conversion is the modulo
}

}  // namespace ps
