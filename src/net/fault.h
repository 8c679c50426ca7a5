#pragma once
// A transport that wraps another and makes its datagrams arrive as over a
// bad network: some lost, some twice, all late by a delay and a random
// jitter (which reorders them).  It exists for the network tests, which
// turn it on with the environment variable FEROX_TEST_NETFAULTS; without
// that variable nothing of it runs.
//
//   FEROX_TEST_NETFAULTS="seed=7,loss=0.05,dup=0.01,delay=30,jitter=20"
//
// Every key may be left out (seed 1, no loss, no duplication, no delay).
// The faults hit what a machine receives: each datagram that arrives on a
// wrapped datagram socket is dropped with probability `loss`, else held
// back for `delay` plus 0 .. `jitter` milliseconds, and kept twice with
// probability `dup` (the copy drawn its own jitter).  The draws come from a
// generator per socket seeded from `seed` and the socket's place in the
// order of creation, so that one seed and the same arrivals give the same
// faults.  Streams pass unchanged: holding back a stream's bytes inside the
// one process that then waits for the answer would only deadlock it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/protocol.h"

namespace ferox {

struct fault_settings {
    uint64_t seed = 1;
    uint32_t loss_ppm = 0;  // parts per million of datagrams dropped
    uint32_t dup_ppm = 0;   // ... and delivered twice
    int delay_ms = 0;
    int jitter_ms = 0;
};

// Reads the variable's text; false, with the reason, for an unknown key, a
// bad number, a probability outside 0 .. 1 or a time outside 0 .. 60000 ms.
bool parse_fault_settings(const char *text, fault_settings &out, std::string &error);

class fault_socket;

class fault_protocol : public net_protocol {
public:
    // Its sockets must be deleted before it.  `clock_ms` gives the time the delays are measured in (null: SDL's
    // milliseconds); tests pass a clock they move themselves.
    fault_protocol(net_protocol &inner, const fault_settings &settings, uint64_t (*clock_ms)() = nullptr);
    ~fault_protocol() override;
    using net_protocol::connect_to_server;

    net_address *get_local_address() override { return inner.get_local_address(); }
    net_address *get_node_address(const char *&name, int port, int ignore_port) override {
        return inner.get_node_address(name, port, ignore_port);
    }
    net_socket *connect_to_server(const net_address *address, net_socket::socket_type type) override;
    net_socket *create_listen_socket(int port, net_socket::socket_type type) override;
    int installed() override { return inner.installed(); }
    const char *name() override { return inner.name(); }
    // Serves the inner transport's duties, then counts the wrapped sockets:
    // a datagram socket is readable only once a held datagram is due.
    int select(bool block) override;
    void cleanup() override { inner.cleanup(); }
    net_socket *start_notify(int port, const void *data, int length) override {
        return inner.start_notify(port, data, length);
    }
    void end_notify() override { inner.end_notify(); }
    net_address *find_address(int port, char *name) override { return inner.find_address(port, name); }
    void reset_find_list() override { inner.reset_find_list(); }

    net_protocol &wrapped() { return inner; }
    const fault_settings &settings() const { return config; }
    // What the faults did so far (over every socket).
    struct tally {
        uint64_t arrived = 0, dropped = 0, duplicated = 0;
    };
    const tally &counts() const { return seen; }

private:
    friend class fault_socket;
    net_socket *wrap(net_socket *s, bool datagram);
    uint64_t now() const;

    net_protocol &inner;
    fault_settings config;
    uint64_t (*clock_ms)();
    std::vector<fault_socket *> live;
    uint64_t sockets_made = 0;
    tally seen;
};

// The network set-up hands over the transport it chose.  With
// FEROX_TEST_NETFAULTS set it gets back a fault wrapper over it (one, kept
// until the process ends, and logged); a malformed value ends the process
// with status 2, so that a test never runs clean by mistake.  Without the
// variable it gets the transport itself.
net_protocol *apply_test_faults(net_protocol *chosen);

}  // namespace ferox
