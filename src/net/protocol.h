#pragma once
// The transport interfaces.  Every piece of network code (set-up, the join
// handshake, the game server and client, remote files, the multiplayer
// screens) talks to the network only through these three classes, never to
// a socket library:
//   net_protocol  a transport: resolves names, opens sockets, polls them,
//                 and may offer local-network discovery;
//   net_socket    one socket of a transport: a stream (reliable ordered
//                 bytes), a datagram socket, or a listening socket;
//   net_address   an address of a transport (a host and a port).
//
// Ownership: every address an operation returns (get_local_address,
// get_node_address, find_address, copy, the sender `read` hands out, the
// peer `accept` hands out) and every socket it returns (create_listen_socket,
// connect_to_server, accept) is a new object owned by the caller, who
// deletes it; deleting a socket closes it.  Addresses passed in stay the
// caller's: a transport that needs one after the call keeps its own copy.
// The notification socket of start_notify belongs to the transport.
//
// Failure is reported by -1 (or null for a new socket or address).  A
// socket keeps a sticky error flag from its first failure on, fails every
// later read and write, and counts as ready in `select` so that polling
// code notices it and closes it.
//
// Reading peer data without stalling the game: a stream's `read` waits for
// all the bytes it is asked for.  The transports bound that wait (a peer
// that sends nothing for a while is given up and the socket goes into
// error), but any wait on the main thread freezes every player for that
// time.  Code that reads what a remote peer sends while the game runs asks
// `ready(n)` first and reads only once it says the bytes are there: the
// stream gathers the bytes across service passes, and drops a peer that
// leaves the caller waiting for them too long.  Asking `ready(n)` is
// waiting: code that only watches an idle stream for the start of its next
// message polls `ready_to_read()`, which never gives up on the peer.

namespace ferox {

class net_address {
public:
    // protocol_type() of each transport's addresses; a transport refuses
    // addresses of another type.
    static constexpr int kIpAddress = 0;
    static constexpr int kWebRtcAddress = 4;

    net_address() = default;
    net_address(const net_address &) = delete;
    net_address &operator=(const net_address &) = delete;

    virtual int protocol_type() const = 0;
    // Non-zero when `other` is of the same type and names the same host.
    // Ports are not compared: code that must tell two sockets of one host
    // apart compares get_port() as well.
    virtual int equal(const net_address *other) const = 0;
    // 1, or 0 for a port above 65535 (a negative one counts as above), in
    // which case the address keeps its port.
    virtual int set_port(int port) = 0;
    virtual int get_port() const = 0;
    // The address as one log line on standard output.
    virtual void print() const {}
    // A new, independent address equal to this one, port included.
    virtual net_address *copy() const = 0;
    // The address as text (host and port), cut to `size` bytes with the
    // terminating NUL; nothing for a null buffer or a size below 1.
    virtual void store_string(char *buffer, int size) const = 0;
    virtual ~net_address() = default;
};

class net_socket {
public:
    enum socket_type {
        SOCKET_STREAM = 0,    // a listening socket when given to create_listen_socket
        SOCKET_DATAGRAM = 1,
    };

    net_socket() = default;
    net_socket(const net_socket &) = delete;
    net_socket &operator=(const net_socket &) = delete;

    // Non-zero once the socket has failed (sticky).
    virtual int error() = 0;
    // Non-zero when a read would find data at once (a listening socket: a
    // connection is waiting).  Never waits.
    virtual int ready_to_read() = 0;
    // Non-zero when a write would be taken without piling up.
    virtual int ready_to_write() = 0;
    // Sends `length` bytes: a stream takes no destination (non-null gives
    // -1); a datagram socket sends one message to `to`, or to its default
    // destination when `to` is null.  The length, or -1.
    virtual int write(const void *data, int length, const net_address *to = nullptr) = 0;
    // A stream reads exactly `length` bytes and returns `length`; when it
    // fails midway (peer closed, error, the wait given up) it returns the
    // bytes read so far, or -1 if none.  A datagram socket returns one
    // waiting message (a longer one is cut to `length`), or 0 when none is
    // waiting, and hands out the sender when `from` is non-null.  `*from`
    // is set to null first in every case.  A listening socket gives -1.
    virtual int read(void *buffer, int length, net_address **from = nullptr) = 0;
    // The socket's identity number, unique among its transport's sockets.
    virtual int get_fd() = 0;
    virtual ~net_socket() = default;
    // Mark the socket as one whose readiness to read, or to write, the
    // transport's `select` counts.  Sockets start unmarked.
    virtual void read_selectable() {}
    virtual void read_unselectable() {}
    virtual void write_selectable() = 0;
    virtual void write_unselectable() = 0;
    // Always 0: listening sockets come from create_listen_socket.
    virtual int listen(int /*port*/) { return 0; }
    // A listening socket: the next incoming stream and its peer, or null
    // when none is waiting.  Any other socket: null, and the peer null.
    virtual net_socket *accept(net_address *&peer) {
        peer = nullptr;
        return nullptr;
    }

    // The way to read without waiting.  1 when `n` bytes (a stream) or one
    // message (a datagram socket; `n` is not looked at) can be read at once;
    // 0 while they are still on their way; -1 once the socket is in error,
    // which for a stream includes a peer that closed with fewer than `n`
    // bytes left and a wait that saw no new byte for the stream's time
    // limit (the wait starts at the first call that gives 0 and ends when
    // one gives 1; see the transport).  A stream asked for more than it can
    // gather at once (kMaxReadyBytes) also gives -1, without going into
    // error.  Never waits.
    static constexpr int kMaxReadyBytes = 1 << 20;
    virtual int ready(int n);
};

class net_protocol {
public:
    net_protocol() = default;
    net_protocol(const net_protocol &) = delete;
    net_protocol &operator=(const net_protocol &) = delete;

    // The network log level ("-ndb"); the network set-up sets it on the
    // transport it chooses.
    int debug_level = 0;
    // The next transport of the transport list.
    net_protocol *next = nullptr;

    // The head of the transport list, null until transports() has made it.
    // Constant-initialised, so that no static constructor can run before it
    // and lose a registration.
    static inline constinit net_protocol *first = nullptr;
    // The transport list: the transports in the order the network set-up
    // walks them (TCP/UDP first, then WebRTC).  The list is made on the
    // first call and holds every transport once; transports are never
    // removed and live until the process ends.
    static net_protocol *transports();
    // Appends a transport at the end of the list (once; a transport that is
    // already listed stays where it is).  transports() registers the
    // built-in ones; tests may add fakes.
    static void register_transport(net_protocol *transport);

    // An address of this machine (port 0), or null.
    virtual net_address *get_local_address() = 0;
    // Resolves the text at the cursor into an address.  A port written in
    // the text overrides `port` unless `ignore_port` is non-zero; a "/" ends
    // the host part, and the cursor moves past what was consumed.  Null for
    // an empty or malformed text, a port out of range, or a host that
    // cannot be resolved (within the transport's time limit).
    virtual net_address *get_node_address(const char *&name, int port, int ignore_port) = 0;
    // A stream to the address (once connected, within the transport's time
    // limit), or a datagram socket whose default destination is the
    // address.  Null on failure, a null address or one of another transport.
    virtual net_socket *connect_to_server(const net_address *address, net_socket::socket_type type) = 0;
    // A listening socket (stream type) or a datagram socket bound to the
    // port.  Null on failure or a port above 65535.
    virtual net_socket *create_listen_socket(int port, net_socket::socket_type type) = 0;
    // Non-zero when the transport is usable on this machine (it starts its
    // socket library here).
    virtual int installed() = 0;
    // The display name used in the log lines.
    virtual const char *name() = 0;
    // Serves the transport's own duties (discovery) and gives how many of
    // its sockets are ready: readable among the read-selectable, writable
    // among the write-selectable, or in error.  With `block` it checks again
    // every millisecond until one is; the game always polls with false.
    virtual int select(bool block) = 0;
    // Closes the transport's own sockets and discovery state, not the
    // sockets handed out to callers.
    virtual void cleanup() {}
    // Starts answering local-network discovery queries on the port with the
    // given description; the notification socket (the transport's), or null
    // when the transport offers no discovery.
    virtual net_socket *start_notify(int /*port*/, const void * /*data*/, int /*length*/) { return nullptr; }
    // Stops answering discovery queries.
    virtual void end_notify() = 0;
    // Sends a discovery query to the port and gives the next host that
    // answered and was not given before, its description written into
    // `name` (at least 256 bytes); null when no new host has answered yet.
    virtual net_address *find_address(int /*port*/, char * /*name*/) { return nullptr; }
    // Forgets the hosts found so far, so that later searches give them
    // again.
    virtual void reset_find_list() {}
    virtual ~net_protocol() = default;

    // Connects by name: resolves with get_node_address (moving the cursor
    // as it does), connects, and deletes the address.  Null when either
    // step fails.
    net_socket *connect_to_server(const char *&name, int port, int ignore_port, net_socket::socket_type type);
};

}  // namespace ferox
