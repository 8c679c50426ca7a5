/*
 * Carries stream and datagram traffic between simulated machines inside one process, by moving
 * bytes through queues in memory. Machines join a shared mem_network, whose maps from host and
 * port to socket decide where a connect or a datagram lands. A stream is two shared mem_pipe
 * objects, read and written in opposite directions by its two ends. Nothing here locks, so one
 * thread must drive all of it. Sockets must be destroyed before their mem_protocol, and that
 * before the network, because the destructors edit the owner's lists and maps.
 */
#include "mem_transport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ferox::test {

// The port takes no part: two addresses on one host are equal even when their ports differ. Null
// or another address type gives 0 through the failed cast.
int mem_address::equal(const net_address *other) const {
    const auto *o = dynamic_cast<const mem_address *>(other);
    return o && o->host == host;
}

int mem_address::set_port(int p) {
    // The cast turns a negative port into a huge value, so one comparison covers both ends of the
    // range.
    if (static_cast<unsigned>(p) > 65535u) return 0;
    port = p;
    return 1;
}

void mem_address::store_string(char *buffer, int size) const {
    if (!buffer || size <= 0) return;
    std::snprintf(buffer, static_cast<size_t>(size), "%s:%d", host.c_str(), port);
}

// Ports 49152 to 65535 number 16384, so the loop visits each of them once before giving up with 0.
// The port is not reserved: the caller must register a socket on it before anyone asks again.
int mem_network::free_port(const std::string &host) {
    for (int tries = 0; tries < 16384; ++tries) {
        const int p = next_ephemeral;
        next_ephemeral = next_ephemeral >= 65535 ? 49152 : next_ephemeral + 1;
        if (!datagram_ports.count({host, p}) && !listen_ports.count({host, p})) return p;
    }
    return 0;
}

mem_protocol::mem_protocol(mem_network &network, std::string host, const char *display_name)
    : host(std::move(host)), network(network), display_name(display_name) {
    network.machines.push_back(this);
}

mem_protocol::~mem_protocol() {
    auto &m = network.machines;
    m.erase(std::remove(m.begin(), m.end(), this), m.end());
}

// Takes one part of a '/'-separated list and moves name past it, even when that part is then
// rejected. From "a:80/b" it tries a with port 80 and leaves name at "b". The caller owns the
// result.
net_address *mem_protocol::get_node_address(const char *&name, int port, int ignore_port) {
    if (!name || !*name) return nullptr;
    const char *end = std::strchr(name, '/');
    std::string part = end ? std::string(name, end) : std::string(name);
    name = end ? end + 1 : name + std::strlen(name);
    std::string host_part = part;
    const size_t colon = part.find(':');
    if (colon != std::string::npos) {
        host_part = part.substr(0, colon);
        if (!ignore_port) {
            char *stop = nullptr;
            const std::string digits = part.substr(colon + 1);
            const long p = std::strtol(digits.c_str(), &stop, 10);
            // *stop catches trailing text such as "80x". A written port of 0 is refused here,
            // while a port argument of 0 is accepted below.
            if (digits.empty() || *stop || p < 1 || p > 65535) return nullptr;
            port = static_cast<int>(p);
        }
    }
    if (static_cast<unsigned>(port) > 65535u) return nullptr;
    // A host resolves only while a mem_protocol with that name exists.
    for (mem_protocol *m : network.machines)
        if (m->host == host_part) return new mem_address(host_part, port);
    return nullptr;
}

net_socket *mem_protocol::connect_to_server(const net_address *address, net_socket::socket_type type) {
    const auto *to = dynamic_cast<const mem_address *>(address);
    if (!to) return nullptr;
    if (type == net_socket::SOCKET_DATAGRAM) {
        auto *s = new mem_datagram_socket(*this, 0, to);
        // A constructor can't return failure, so bound reports whether the socket got its port.
        if (!s->bound) {
            delete s;
            return nullptr;
        }
        return s;
    }
    // Connecting succeeds as soon as a listener exists; bytes written before accept wait in the
    // pipe.
    auto it = network.listen_ports.find({to->host, to->port});
    if (it == network.listen_ports.end()) return nullptr;
    auto up = std::make_shared<mem_pipe>();    // this machine to the listener
    auto down = std::make_shared<mem_pipe>();  // the listener to this machine
    it->second->pending.push_back({up, down, host});
    return new mem_stream_socket(*this, down, up, to->host, to->port);
}

net_socket *mem_protocol::create_listen_socket(int port, net_socket::socket_type type) {
    if (static_cast<unsigned>(port) > 65535u) return nullptr;
    if (type == net_socket::SOCKET_DATAGRAM) {
        auto *s = new mem_datagram_socket(*this, port, nullptr);
        if (!s->bound) {
            delete s;
            return nullptr;
        }
        return s;
    }
    if (port == 0) port = network.free_port(host);
    // Only listeners are checked, so a stream and a datagram socket may share a chosen port
    // number.
    if (port == 0 || network.listen_ports.count({host, port})) return nullptr;
    return new mem_listen_socket(*this, port);
}

int mem_protocol::select(bool /*block*/) {
    // Nothing can arrive while this thread waits, so blocking is the same
    // as polling once.
    int count = 0;
    for (socket_base *s : live) {
        // Counts sockets, not events: one that is both readable and writable adds 1. A failed
        // socket counts whatever was selected.
        if (s->failed || (s->read_sel && s->ready_to_read()) || (s->write_sel && s->ready_to_write())) ++count;
    }
    return count;
}

mem_protocol::socket_base::socket_base(mem_protocol &owner) : owner(owner), id(owner.next_id++) {
    owner.live.push_back(this);
}

mem_protocol::socket_base::~socket_base() {
    auto &l = owner.live;
    auto it = std::find(l.begin(), l.end(), this);
    if (it != l.end()) l.erase(it);
}

mem_stream_socket::mem_stream_socket(mem_protocol &owner, std::shared_ptr<mem_pipe> in, std::shared_ptr<mem_pipe> out,
                                     std::string peer_host, int peer_port)
    : socket_base(owner), peer_host(std::move(peer_host)), peer_port(peer_port), in(std::move(in)),
      out(std::move(out)) {}

// Only the flag changes, so the peer can still read bytes already in the pipe.
mem_stream_socket::~mem_stream_socket() { out->writer_open = false; }

// A peer that closed counts as readable, as on a real stream: the read then
// fails at once, and that is how polling code notices the peer has gone.
int mem_stream_socket::ready_to_read() { return !failed && (!in->bytes.empty() || !in->writer_open); }

int mem_stream_socket::ready(int n) {
    if (failed) return -1;
    if (n > kMaxReadyBytes) return -1;
    if (n <= 0 || static_cast<int>(in->bytes.size()) >= n) return 1;
    // With 3 bytes left and the writer gone, ready(3) gives 1, but ready(4) marks the socket
    // failed and later reads return -1.
    if (!in->writer_open) {
        failed = true;
        return -1;
    }
    return 0;
}

int mem_stream_socket::write(const void *data, int length, const net_address *to) {
    if (failed || to || length < 0 || (length > 0 && !data)) return -1;
    // The peer's destructor clears the flag on its outgoing pipe, which is the incoming pipe here.
    if (!in->writer_open) {  // the peer has gone: a real stream fails once it notices
        failed = true;
        return -1;
    }
    const auto *p = static_cast<const uint8_t *>(data);
    out->bytes.insert(out->bytes.end(), p, p + length);
    return length;
}

int mem_stream_socket::read(void *buffer, int length, net_address **from) {
    if (from) *from = nullptr;
    if (failed || length < 0 || (length > 0 && !buffer)) return -1;
    if (length == 0) return 0;
    const int have = static_cast<int>(std::min<size_t>(in->bytes.size(), static_cast<size_t>(length)));
    std::copy_n(in->bytes.begin(), have, static_cast<uint8_t *>(buffer));
    in->bytes.erase(in->bytes.begin(), in->bytes.begin() + have);
    if (have == length) return length;
    // A short read ends the stream: asking for 8 with 5 buffered returns 5, and the next read
    // gives -1. Call ready(n) first to avoid this.
    failed = true;  // nothing more can come while this thread waits
    return have ? have : -1;
}

mem_listen_socket::mem_listen_socket(mem_protocol &owner, int port) : socket_base(owner), port(port) {
    owner.network.listen_ports[{owner.host, port}] = this;
}

mem_listen_socket::~mem_listen_socket() {
    owner.network.listen_ports.erase({owner.host, port});
    // Connections never accepted are refused: their writers see the end.
    for (waiting &w : pending) w.out->writer_open = false;
}

net_socket *mem_listen_socket::accept(net_address *&peer) {
    peer = nullptr;
    if (failed || pending.empty()) return nullptr;
    waiting w = std::move(pending.front());
    pending.pop_front();
    // The connecting side has no port of its own, so the peer address carries 0. The caller owns
    // both it and the returned socket.
    peer = new mem_address(w.host, 0);
    return new mem_stream_socket(owner, w.in, w.out, w.host, 0);
}

mem_datagram_socket::mem_datagram_socket(mem_protocol &owner, int p, const net_address *to) : socket_base(owner) {
    // Copied, so the caller may free its address after connecting.
    if (const auto *a = dynamic_cast<const mem_address *>(to)) default_to = std::make_unique<mem_address>(a->host, a->port);
    mem_network &net = owner.network;
    if (p == 0) p = net.free_port(owner.host);
    if (p == 0 || net.datagram_ports.count({owner.host, p})) {
        failed = true;
        return;
    }
    port = p;
    bound = true;
    net.datagram_ports[{owner.host, p}] = this;
}

mem_datagram_socket::~mem_datagram_socket() {
    // A socket that failed to bind never entered the map and has no entry to remove.
    if (bound) owner.network.datagram_ports.erase({owner.host, port});
}

int mem_datagram_socket::write(const void *data, int length, const net_address *to) {
    if (failed || length < 0 || (length > 0 && !data)) return -1;
    const net_address *dest = to ? to : default_to.get();
    const auto *a = dynamic_cast<const mem_address *>(dest);
    if (!a) return -1;  // no broadcast here, and no foreign addresses
    mem_network &net = owner.network;
    ++net.datagrams_sent;
    auto it = net.datagram_ports.find({a->host, a->port});
    if (it == net.datagram_ports.end()) {
        // A datagram to an unbound port still reports success, as UDP would, and counts as both
        // sent and lost.
        ++net.datagrams_lost;
        return length;
    }
    const auto *p = static_cast<const uint8_t *>(data);
    it->second->queue.push_back({std::vector<uint8_t>(p, p + length), owner.host, port});
    return length;
}

int mem_datagram_socket::read(void *buffer, int length, net_address **from) {
    if (from) *from = nullptr;
    if (failed || length < 0) return -1;
    // 0 can also mean an empty datagram; from tells them apart, staying null when nothing was
    // queued.
    if (queue.empty()) return 0;
    message m = std::move(queue.front());
    queue.pop_front();
    // Each read consumes a whole datagram: 10 bytes read into a buffer of 4 return 4 and the other
    // 6 are dropped.
    const int n = std::min(length, static_cast<int>(m.bytes.size()));
    if (n > 0) std::memcpy(buffer, m.bytes.data(), static_cast<size_t>(n));
    if (from) *from = new mem_address(m.host, m.port);
    return n;
}

std::vector<uint8_t> read_all(net_socket *s) {
    std::vector<uint8_t> out;
    uint8_t b;
    while (s->ready(1) == 1 && s->read(&b, 1) == 1) out.push_back(b);
    return out;
}

// The length byte counts the terminating zero, so "bob" starts with 4 and the result is 41 bytes
// long. identity must point to at least 32 bytes. The port goes low byte first: 28000 (0x6D60)
// becomes 0x60, 0x6D.
std::vector<uint8_t> step3(const std::string &name, const char *identity, int port, int tint, int upper) {
    std::vector<uint8_t> b;
    b.push_back(static_cast<uint8_t>(name.size() + 1));
    b.insert(b.end(), name.begin(), name.end());
    b.push_back(0);
    b.insert(b.end(), identity, identity + 32);
    b.push_back(static_cast<uint8_t>(tint));
    b.push_back(static_cast<uint8_t>(upper));
    b.push_back(static_cast<uint8_t>(port));
    b.push_back(static_cast<uint8_t>(port >> 8));
    return b;
}

}  // namespace ferox::test
