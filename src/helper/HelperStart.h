#pragma once
// The helper's start, before it reads a byte: its descriptors, its sockets,
// then the end of every privilege it had.

namespace ps::helper {

struct Sockets {
    int v4 = -1;  // raw ICMPv4
    int v6 = -1;  // raw ICMPv6
};

// Exits with kNoStandardFds unless descriptors 0, 1 and 2 are open; closes
// every other one.
void checkDescriptors();
// Opens one raw socket per family, as far as the process may.
Sockets openSockets();
// Gives up every capability (effective, permitted, inheritable, ambient and
// the bounding set as far as allowed) and sets no_new_privs; exits with
// kPrivilegeLeft when a capability is still there afterwards.
void dropPrivileges();

}  // namespace ps::helper
