#pragma once
// The lab's addresses and names, as lab.sh hands them to the test program.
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

}  // namespace ps::lab

// First statement of every lab test: outside the lab there is nothing to test.
#define PS_REQUIRE_LAB()                                                                  \
    do {                                                                                  \
        if (!::ps::lab::inLab()) GTEST_SKIP() << "not in the network lab (run via lab.sh)"; \
    } while (0)
