#pragma once
// What every transport must do the same way, as tests run over each one:
// a rig gives a transport, a host text that reaches it, and an address of
// another transport type.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "net/protocol.h"

namespace ferox::test {

struct transport_rig {
    virtual ~transport_rig() = default;
    // False (with a reason) when the transport cannot be tested here.
    virtual bool usable(std::string &why) { return (void)why, true; }
    virtual net_protocol &transport() = 0;
    // A host text that reaches a socket this transport listens on.
    virtual const char *host_text() = 0;
    // An address of another transport type (owned by the caller).
    virtual net_address *foreign_address() = 0;
};

// Polls `done` until it holds or `limit_ms` of wall-clock time has passed.
inline bool wait_until(const std::function<bool()> &done, int limit_ms = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// An address that no transport of the game makes.
class other_address : public net_address {
public:
    int protocol_type() const override { return kWebRtcAddress; }
    int equal(const net_address *o) const override { return o && o->protocol_type() == kWebRtcAddress; }
    int set_port(int) override { return 1; }
    int get_port() const override { return 1; }
    net_address *copy() const override { return new other_address; }
    void store_string(char *b, int n) const override {
        if (b && n > 0) b[0] = 0;
    }
};

}  // namespace ferox::test
