#include "helper/HelperStart.h"

#include "platform/linux/HelperProtocol.h"
#include "platform/linux/RawIcmp.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ps::helper {

void checkDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) < 0) _exit(kNoStandardFds);
    }
    if (syscall(SYS_close_range, 3u, ~0u, 0u) != 0) {
        // Older kernels: the descriptors one by one, up to the limit.
        const long last = sysconf(_SC_OPEN_MAX);
        for (long fd = 3; fd < last && fd < 65536; ++fd) close(int(fd));
    }
}

Sockets openSockets() {
    return Sockets{icmp::openRaw4(), icmp::openRaw6()};
}

void dropPrivileges() {
    // The bounding set first: dropping from it needs CAP_SETPCAP, which we
    // only have, if at all, until the sets below are cleared.
    for (int cap = 0; cap < 64; ++cap) prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
    prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[2] = {};
    if (syscall(SYS_capset, &header, none) != 0) _exit(kPrivilegeLeft);
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) _exit(kPrivilegeLeft);

    __user_cap_data_struct left[2] = {};
    header = {_LINUX_CAPABILITY_VERSION_3, 0};
    if (syscall(SYS_capget, &header, left) != 0) _exit(kPrivilegeLeft);
    for (const auto& d : left) {
        if (d.effective != 0 || d.permitted != 0 || d.inheritable != 0) _exit(kPrivilegeLeft);
    }
}

}  // namespace ps::helper
