#pragma once
// Staying awake a little while for the other end of the helper's
// connection. On a virtual machine a sleep and its wake-up cost tens of
// microseconds, more than the rest of a loopback request through the
// helper, so both sides look again for a bounded time before they sleep.
// That wins only while the other side has a core of its own to run on: on
// one core, or beside a busy one, each side would spin out its budget while
// the other waits for the processor. So a spin that runs out is not tried
// again for a while. No Qt: the helper shares it.
#include <sched.h>

#include <algorithm>
#include <cstdint>

namespace ps::icmp {

// One turn of a spin: lets the other hyperthread (or the hypervisor) have
// the core for a moment.
inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// How long the next spin may last: its whole budget while spins win, none
// after one ran out, for a number of waits that doubles with each further
// spin that runs out (up to kMaxSkips), so that a machine whose cores come
// free again is noticed. A process held to one processor never spins.
class SpinBudget {
public:
    explicit SpinBudget(std::int64_t budgetNs, int processors = usableProcessors())
        : budgetNs_(processors <= 1 ? 0 : budgetNs) {}
    // The processors this process may run on.
    static int usableProcessors() {
        cpu_set_t set;
        CPU_ZERO(&set);
        return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    }
    // The budget of the spin that starts now.
    std::int64_t next() {
        if (skips_ > 0) {
            --skips_;
            return 0;
        }
        return budgetNs_;
    }
    void won() { backoff_ = kFirstSkips; }
    void ranOut() {
        skips_ = backoff_;
        backoff_ = std::min(backoff_ * 2, kMaxSkips);
    }

private:
    static constexpr int kFirstSkips = 32;
    static constexpr int kMaxSkips = 1024;
    std::int64_t budgetNs_;
    int skips_ = 0;
    int backoff_ = kFirstSkips;
};

}  // namespace ps::icmp
