#pragma once
// The helper's last fence: after it, the kernel kills the process on any
// system call the helper does not make while it serves, or makes with other
// arguments (a socket option other than the time to live or hop limit, a
// write other than to its output, any open, socket or exec). The helper and
// the test program that proves the fence share this one function.
#include "helper/HelperStart.h"

namespace ps::helper {

// Sets no_new_privs and loads the filter for these descriptors (-1: none);
// false when the kernel would not take it.
bool enterSandbox(const Sockets& sockets, int routes);

}  // namespace ps::helper
