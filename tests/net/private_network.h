#pragma once
// Tests that open real sockets run in a network namespace of their own, with
// only loopback up: nothing they send leaves it, and parallel runs never see
// each other's ports.  Linking private_network.cpp into a test program moves
// the whole process there before its first test (it needs root, as in CI);
// where that is refused, the tests that need it skip with the reason.

#include <string>

namespace ferox::test {

// True when the process runs in its private network; else false with why.
bool in_private_network(std::string *why = nullptr);

}  // namespace ferox::test

// In a test that opens real sockets.
#define FEROX_NEED_PRIVATE_NETWORK()                                     \
    do {                                                                 \
        std::string why_;                                                \
        if (!::ferox::test::in_private_network(&why_)) GTEST_SKIP() << why_; \
    } while (0)
