#pragma once
// The TCP/UDP transport on SDL3_net: TCP streams and listening sockets, UDP
// datagram sockets, host-name resolution and the machine's addresses.  One
// static object, `tcpip`, named "SDL3_net TCP/IP"; it starts the library on
// first need and shuts it down at exit.
//
// Nothing here waits without a limit: name resolution and connecting give
// up after their time limits, and a stream gives up on a peer that leaves a
// read unfinished for the stall limit (the stream then goes into error).
// Errors on a datagram socket belong to the one datagram: they are logged
// and the socket stays usable, so one bad packet event never kills the
// game's socket.  Everything runs on the main thread.

#include <SDL3_net/SDL_net.h>

#include <cstdint>
#include <string>
#include <vector>

#include "net/protocol.h"

namespace ferox {

class sdl_net_socket;
class sdl_datagram_socket;

class ip_address : public net_address {
public:
    // Takes a new reference on `host` when `take_reference` is set, else
    // adopts the one the caller hands over; `host` may be null.
    ip_address(NET_Address *host, unsigned short port, bool take_reference);
    ~ip_address() override;

    int protocol_type() const override { return kIpAddress; }
    int equal(const net_address *other) const override;
    int set_port(int port) override;
    int get_port() const override { return port; }
    void print() const override;
    net_address *copy() const override { return new ip_address(host, port, true); }
    // "host:port", or "[host]:port" for an IPv6 host.
    void store_string(char *buffer, int size) const override;

    NET_Address *library_address() const { return host; }

private:
    NET_Address *host;
    uint16_t port;
};

// How long the transport waits for the network before it gives up.
struct tcpip_limits {
    int resolve_ms = 10000;  // a host name to resolve
    int connect_ms = 10000;  // a stream to connect
    int stall_ms = 10000;    // a stream read (or a `ready(n)` wait) without a new byte
};

class tcpip_protocol : public net_protocol {
public:
    tcpip_protocol() = default;
    ~tcpip_protocol() override;
    using net_protocol::connect_to_server;

    net_address *get_local_address() override;
    net_address *get_node_address(const char *&name, int port, int ignore_port) override;
    net_socket *connect_to_server(const net_address *address, net_socket::socket_type type) override;
    net_socket *create_listen_socket(int port, net_socket::socket_type type) override;
    int installed() override;
    const char *name() override { return "SDL3_net TCP/IP"; }
    int select(bool block) override;
    void cleanup() override;
    net_socket *start_notify(int port, const void *data, int length) override;
    void end_notify() override;
    net_address *find_address(int port, char *name) override;
    void reset_find_list() override;
    // The clock discovery's answer limit counts by (milliseconds); null puts
    // back the monotonic one.  For tests.
    void set_discovery_clock(uint64_t (*clock)());

    // Starts the library if needed; whether it is started.
    bool ensure_initialized();
    // cleanup, then stops the library.
    void shutdown();
    static void shutdown_at_exit();

    // The host text of get_node_address taken apart, without resolving:
    // "host", "host:port", "[v6 host]", "[v6 host]:port", each ended by "/"
    // or the end of the text (the cursor moves past that "/" even when the
    // text is refused).  False for an empty or malformed text or a port out
    // of 1 .. 65535 (the port argument itself: 0 .. 65535).
    static bool parse_host_text(const char *&cursor, int port, int ignore_port, std::string &host, int &port_out);

    tcpip_limits limits;

private:
    friend class sdl_net_socket;
    void add_socket(sdl_net_socket *s) { live.push_back(s); }
    void remove_socket(sdl_net_socket *s);

    // Local-network discovery's duties, served by every select pass and
    // ended by cleanup (tcpip_discovery.cpp).
    int handle_notification();
    int handle_responder();
    void free_responders();
    // Makes the searching sockets on the first search; whether any exists.
    bool create_responders();
    // Takes one waiting answer from a searching socket; 1 when it took one.
    int handle_responder(net_socket *socket);
    struct discovery_state;
    discovery_state &discovery();

    bool started = false;
    discovery_state *discovery_ = nullptr;  // owned, made on first need
    bool exit_hook = false;
    std::vector<sdl_net_socket *> live;  // not owned, in the order of creation
};

extern tcpip_protocol tcpip;

// What the transport's sockets share: the sticky error flag, the two
// selectable flags, the identity number (from 1, never reused in a run),
// and a place in the transport's list of live sockets.
class sdl_net_socket : public net_socket {
public:
    int error() override { return failed; }
    int ready_to_write() override { return !failed; }
    int get_fd() override { return id; }
    void read_selectable() override { read_sel = true; }
    void read_unselectable() override { read_sel = false; }
    void write_selectable() override { write_sel = true; }
    void write_unselectable() override { write_sel = false; }
    // The library object to wait on.
    virtual void *waitable() const = 0;
    // Lets the library move what it has queued for sending (select does it
    // on every pass).
    virtual void pump() {}

    bool is_read_selectable() const { return read_sel; }
    bool is_write_selectable() const { return write_sel; }

protected:
    sdl_net_socket();
    ~sdl_net_socket() override;
    // Whether the library reports input on the handle, without waiting.
    bool input_waiting();

    bool failed = false;

private:
    bool read_sel = false, write_sel = false;
    const int id;
};

class sdl_stream_socket : public sdl_net_socket {
public:
    explicit sdl_stream_socket(NET_StreamSocket *handle) : handle(handle) {}
    // Lets queued bytes drain for up to a second before it closes.
    ~sdl_stream_socket() override;
    int ready_to_read() override;
    int ready_to_write() override;
    int write(const void *data, int length, const net_address *to) override;
    // Takes the bytes gathered by `ready` first; waits for the rest, giving
    // up once no byte has come for the stall limit.
    int read(void *buffer, int length, net_address **from) override;
    // Gathers what has arrived, without waiting; gives up on the peer (the
    // stream goes into error) once no byte has come for the stall limit
    // since the caller began to wait for these `n`.
    int ready(int n) override;
    void *waitable() const override { return handle; }
    // The library sends queued bytes only when it is called: every look at
    // the stream gives it the chance.
    void pump() override;

private:
    // Pulls what has arrived into `gathered` until it holds `want` bytes;
    // false when the stream failed (logged, in error).
    bool pull(int want);
    int take(uint8_t *out, int length);
    void fail_stalled();

    NET_StreamSocket *handle;
    std::vector<uint8_t> gathered;  // read from the library, not yet by the caller
    size_t gathered_from = 0;
    uint64_t waiting_since = 0;     // ms of the last progress while a caller waits; 0: none waits
    bool maybe_queued = false;      // written to since the library's queue was last seen empty
    int gathered_count() const { return static_cast<int>(gathered.size() - gathered_from); }
};

class sdl_server_socket : public sdl_net_socket {
public:
    explicit sdl_server_socket(NET_Server *handle) : handle(handle) {}
    ~sdl_server_socket() override;
    int ready_to_read() override;
    int write(const void *, int, const net_address *) override { return -1; }
    int read(void *, int, net_address **from) override {
        if (from) *from = nullptr;
        return -1;
    }
    // The peer comes with port 0: the peer's port is not recorded.
    net_socket *accept(net_address *&peer) override;
    void *waitable() const override { return handle; }

private:
    NET_Server *handle;
};

class sdl_datagram_socket : public sdl_net_socket {
public:
    // Bound to `port` (0: any free one) on `local` (null: every local
    // address); keeps a copy of `default_to`.  When the library refuses the
    // socket the handle stays null and the socket is in error; its owner
    // deletes it.
    sdl_datagram_socket(unsigned short port, bool broadcast, const ip_address *default_to, NET_Address *local);
    ~sdl_datagram_socket() override;
    bool usable() const { return handle != nullptr; }
    int ready_to_read() override;
    // To `to`, else the default destination, else no host (which the
    // library takes as a broadcast).  -1 for a destination of another
    // transport, and when the library refuses the datagram (logged; the
    // socket stays usable).
    int write(const void *data, int length, const net_address *to) override;
    // One datagram, cut to `length`; 0 when none is waiting; -1 when the
    // library fails to receive (logged; the socket stays usable).
    int read(void *buffer, int length, net_address **from) override;
    void *waitable() const override { return handle; }

private:
    friend class tcpip_protocol;  // discovery broadcasts through the handle
    // Logs a datagram failure when it starts, not on every datagram while
    // it lasts.
    void transient_failure(bool &flag, const char *what);  // "read" or "write"

    NET_DatagramSocket *handle = nullptr;
    ip_address *default_to = nullptr;
    bool failing_read = false, failing_write = false;
};

}  // namespace ferox
