#include "helper/Sandbox.h"

#include <netinet/in.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <initializer_list>

#if defined(__SANITIZE_ADDRESS__)
// The leak check at exit clones a tracer, which the filter forbids: off in
// every process that enters it.
extern "C" int __lsan_is_turned_off() { return 1; }
#endif

namespace ps::helper {
namespace {

struct Filter {
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_KILL_PROCESS);
    bool ok = ctx != nullptr;
    ~Filter() {
        if (ctx) seccomp_release(ctx);
    }
    void allow(int call) { ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 0) == 0; }
    // `call` on descriptor `fd` only, when the helper has it.
    void allowOn(int call, int fd) {
        if (fd >= 0) ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 1, SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(fd))) == 0;
    }
    void allowOption(int fd, int level, int name) {
        if (fd < 0) return;
        ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(setsockopt), 3, SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(fd)),
                                    SCMP_A1(SCMP_CMP_EQ, scmp_datum_t(level)),
                                    SCMP_A2(SCMP_CMP_EQ, scmp_datum_t(name))) == 0;
    }
    // Memory calls of the allocator, never for executable memory.
    void allowNoExec(int call) {
        ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 1, SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)) == 0;
    }
};

}  // namespace

bool enterSandbox(const Sockets& sockets, int routes) {
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    Filter f;
    // Requests in: standard input, a socket pair or a pipe, read or polled.
    f.allowOn(SCMP_SYS(read), STDIN_FILENO);
    f.allowOn(SCMP_SYS(recvfrom), STDIN_FILENO);
    // Answers out, and nowhere else.
    f.allowOn(SCMP_SYS(write), STDOUT_FILENO);
    for (int fd : {sockets.v4, sockets.v6, routes}) {
        f.allowOn(SCMP_SYS(sendto), fd);    // echo requests; the question for the local networks
        f.allowOn(SCMP_SYS(recvfrom), fd);  // the queue emptied before a request; the networks' list
    }
    for (int fd : {sockets.v4, sockets.v6}) f.allowOn(SCMP_SYS(recvmsg), fd);  // answers with their stamps
    f.allowOption(sockets.v4, SOL_IP, IP_TTL);
    f.allowOption(sockets.v6, SOL_IPV6, IPV6_UNICAST_HOPS);
    // Waiting for the input and the sockets; the time where the vDSO cannot give it.
    for (int call : {SCMP_SYS(poll), SCMP_SYS(ppoll), SCMP_SYS(clock_gettime)})
        f.allow(call);
    // The allocator: frames and packets are built on the heap.
    f.allow(SCMP_SYS(brk));
    f.allow(SCMP_SYS(munmap));
    f.allowNoExec(SCMP_SYS(mmap));
    f.allowNoExec(SCMP_SYS(mprotect));
    // The end: the routing socket closed by its destructor, then the exit.
    f.allowOn(SCMP_SYS(close), routes);
    f.allow(SCMP_SYS(exit_group));
    f.allow(SCMP_SYS(exit));
    f.allow(SCMP_SYS(restart_syscall));
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime: its allocator gives memory back with madvise,
    // and its reports go to standard error. Its leak check at exit is off.
    f.allow(SCMP_SYS(madvise));
    f.allowOn(SCMP_SYS(write), STDERR_FILENO);
#endif
    return f.ok && seccomp_load(f.ctx) == 0;
}

}  // namespace ps::helper
