#pragma once
// Staying awake a little while for the other end of the helper's
// connection. On a virtual machine a sleep and its wake-up cost tens of
// microseconds, more than the rest of a loopback request through the
// helper, so both sides look again for a bounded time before they sleep.
// No Qt: the helper shares it.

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

}  // namespace ps::icmp
