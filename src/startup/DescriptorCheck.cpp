#include "startup/DescriptorCheck.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>

namespace ps {
namespace {

// Beyond this a limit leaves room whatever was inherited, and counting the
// open descriptors one by one would take long.
constexpr rlim_t kAmple = 4096;

// Descriptors open below `limit`, counted without opening one (at the limit
// even a look into /proc/self/fd would fail).
int openBelow(rlim_t limit) {
    int open = 0;
    for (rlim_t fd = 0; fd < limit; ++fd) open += fcntl(int(fd), F_GETFD) >= 0 ? 1 : 0;
    return open;
}

}  // namespace

bool descriptorsEnough() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= kAmple) return true;
    const int open = openBelow(limit.rlim_cur);
    const rlim_t wanted = rlim_t(open + kDescriptorsNeeded);
    if (limit.rlim_cur < wanted && limit.rlim_cur < limit.rlim_max) {
        // The usual soft limit, where the hard one allows it.
        limit.rlim_cur = std::min(limit.rlim_max, std::max<rlim_t>(wanted, 1024));
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur >= wanted) return true;
    std::fprintf(stderr,
                 "Packetscopia cannot start: its limit of open files (ulimit -n) is %llu, and it needs at least %llu.\n",
                 static_cast<unsigned long long>(limit.rlim_cur), static_cast<unsigned long long>(wanted));
    return false;
}

}  // namespace ps
