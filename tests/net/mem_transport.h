#pragma once
// An in-memory transport for tests: several fake machines in one process,
// joined by one `mem_network`, each a `mem_protocol` with its own host name.
// Streams are byte pipes, datagrams go to the socket bound at the host and
// port they are sent to (or are lost, as on a real network, when none is).
// It keeps the interfaces' rules (ownership, sticky errors, ports 0-65535,
// hosts compared without ports) so that code written against it runs on a
// real transport.
//
// Everything runs on one thread, so nothing can arrive while a caller
// waits: a stream read that would have to wait gives up at once, as a real
// stream does after its time limit (the socket goes into error).  Code that
// must not wait uses `ready(n)` and sees the difference at once.
//
// Addresses have type net_address::kIpAddress and text "host:port";
// `get_node_address` accepts "host" or "host:port", ended by "/" or the end,
// for a host that has a mem_protocol on the network.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "net/protocol.h"

namespace ferox::test {

class mem_protocol;
class mem_datagram_socket;
class mem_listen_socket;

class mem_address : public net_address {
public:
    mem_address(std::string host, int port) : host(std::move(host)), port(port) {}
    int protocol_type() const override { return kIpAddress; }
    int equal(const net_address *other) const override;
    int set_port(int p) override;
    int get_port() const override { return port; }
    net_address *copy() const override { return new mem_address(host, port); }
    void store_string(char *buffer, int size) const override;

    std::string host;
    int port;
};

// The wires between the fake machines.
class mem_network {
public:
    // Counts of what travelled, for tests that check traffic.
    int datagrams_sent = 0;
    int datagrams_lost = 0;  // sent to a host and port where nothing was bound

private:
    friend class mem_protocol;
    friend class mem_datagram_socket;
    friend class mem_listen_socket;
    using endpoint = std::pair<std::string, int>;
    std::map<endpoint, mem_datagram_socket *> datagram_ports;
    std::map<endpoint, mem_listen_socket *> listen_ports;
    std::vector<mem_protocol *> machines;
    int next_ephemeral = 49152;
    int free_port(const std::string &host);
};

class mem_protocol : public net_protocol {
public:
    mem_protocol(mem_network &network, std::string host, const char *display_name = "memory");
    ~mem_protocol() override;
    using net_protocol::connect_to_server;

    net_address *get_local_address() override { return new mem_address(host, 0); }
    net_address *get_node_address(const char *&name, int port, int ignore_port) override;
    net_socket *connect_to_server(const net_address *address, net_socket::socket_type type) override;
    net_socket *create_listen_socket(int port, net_socket::socket_type type) override;
    int installed() override { return 1; }
    const char *name() override { return display_name; }
    int select(bool block) override;
    void end_notify() override {}

    const std::string host;

    // For the sockets: the live sockets of this machine.
    class socket_base;
    std::vector<socket_base *> live;
    mem_network &network;

private:
    const char *display_name;
    int next_id = 1;
    friend class socket_base;
};

// What every fake socket shares: the error flag, the selectable flags and
// the id, and its place in its machine's live list.
class mem_protocol::socket_base : public net_socket {
public:
    explicit socket_base(mem_protocol &owner);
    ~socket_base() override;
    int error() override { return failed; }
    int ready_to_write() override { return !failed; }
    int get_fd() override { return id; }
    void read_selectable() override { read_sel = true; }
    void read_unselectable() override { read_sel = false; }
    void write_selectable() override { write_sel = true; }
    void write_unselectable() override { write_sel = false; }

    mem_protocol &owner;
    bool failed = false;
    bool read_sel = false, write_sel = false;
    const int id;
};

// One direction of a stream and whether its writer is still there.
struct mem_pipe {
    std::deque<uint8_t> bytes;
    bool writer_open = true;
};

class mem_stream_socket : public mem_protocol::socket_base {
public:
    mem_stream_socket(mem_protocol &owner, std::shared_ptr<mem_pipe> in, std::shared_ptr<mem_pipe> out,
                      std::string peer_host, int peer_port);
    ~mem_stream_socket() override;
    int ready_to_read() override;
    int write(const void *data, int length, const net_address *to) override;
    int read(void *buffer, int length, net_address **from) override;
    int ready(int n) override;

    // The peer's host and port (port 0 for an accepted stream, as on the
    // real transport).
    const std::string peer_host;
    const int peer_port;

private:
    std::shared_ptr<mem_pipe> in, out;
};

class mem_listen_socket : public mem_protocol::socket_base {
public:
    mem_listen_socket(mem_protocol &owner, int port);
    ~mem_listen_socket() override;
    int ready_to_read() override { return !failed && !pending.empty(); }
    int write(const void *, int, const net_address *) override { return -1; }
    int read(void *, int, net_address **from) override {
        if (from) *from = nullptr;
        return -1;
    }
    net_socket *accept(net_address *&peer) override;

    const int port;
    struct waiting {
        std::shared_ptr<mem_pipe> in, out;
        std::string host;
    };
    std::deque<waiting> pending;
};

class mem_datagram_socket : public mem_protocol::socket_base {
public:
    // Bound to `port` of its machine (0: a free one); `bound` is false when
    // the port was taken (the socket is then in error and must be deleted).
    mem_datagram_socket(mem_protocol &owner, int port, const net_address *default_to);
    ~mem_datagram_socket() override;
    int ready_to_read() override { return !failed && !queue.empty(); }
    int write(const void *data, int length, const net_address *to) override;
    int read(void *buffer, int length, net_address **from) override;

    int port = 0;
    bool bound = false;
    struct message {
        std::vector<uint8_t> bytes;
        std::string host;
        int port;
    };
    std::deque<message> queue;

private:
    std::unique_ptr<mem_address> default_to;
};

// Scripted peers' helpers.
// Everything a socket has ready now (reads byte by byte until it has none).
std::vector<uint8_t> read_all(net_socket *s);
// A joining machine's third handshake step: its name (length + 1, the name,
// NUL), its 32-character identity, its two tints and the little-endian
// datagram port it listens on.
std::vector<uint8_t> step3(const std::string &name, const char *identity, int port, int tint = 3,
                           int upper = 12);

}  // namespace ferox::test
