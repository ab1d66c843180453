#pragma once
// The lab's addresses and names, as lab.sh hands them to the test program.
#include "platform/Address.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace ps::lab {

// True inside the lab (lab.sh sets LAB_PREFIX).
inline bool inLab() { return std::getenv("LAB_PREFIX") != nullptr; }

// The value of a LAB_ variable; empty when it is not set.
inline std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// A LAB_..._ADDR variable as an address in network byte order.
inline std::uint32_t addr(const char* name) { return inet_addr(env(name).c_str()); }

// A LAB_..._ADDR variable of either family as an address value.
inline Address address(const char* name) {
    Address::V6Bytes b{};
    if (inet_pton(AF_INET6, env(name).c_str(), b.data()) == 1) return Address::v6(b);
    return Address::v4(addr(name));
}

}  // namespace ps::lab

// First statement of every lab test: outside the lab there is nothing to test.
#define PS_REQUIRE_LAB()                                                                  \
    do {                                                                                  \
        if (!::ps::lab::inLab()) GTEST_SKIP() << "not in the network lab (run via lab.sh)"; \
    } while (0)
