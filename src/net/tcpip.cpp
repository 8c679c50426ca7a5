/*
 * Carries the engine's abstract network interface over SDL3_net: it turns text into addresses,
 * opens stream, listening and datagram sockets, and polls them. The library is started on first
 * use, so each entry point that needs it goes through ensure_initialized() before touching it.
 * Sockets enter the transport's live list when constructed and leave it when destroyed, and
 * select() walks that list to push queued writes along and count the sockets with something to
 * report. Once a socket's failed flag is set, its calls keep reporting failure, and the owner is
 * left to delete it. Resolving, connecting and reading block, each bounded by a value in the
 * transport's limits.
 */
#include "net/tcpip.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "net/net_log.h"

namespace ferox {

namespace {

constexpr const char *kModule = "/src/src/net/tcpip.cpp";

// Identity numbers of the transport's sockets: from 1, one per socket made
// (failed ones included), never reused within a run.
int next_socket_id = 1;

// A stream counts as ready to write while fewer bytes than this wait in
// the library's queue; writers pace themselves by it.
constexpr int kWriteQueueLimit = 65536;

// Milliseconds of the monotonic clock, counted from 1 so that 0 can mean
// "no time taken".
uint64_t now_ms() { return std::max<uint64_t>(SDL_GetTicks(), 1); }

// Accepts decimal text only if strtol consumes it to the end and the value lies in 1..65535:
// "7000" passes, while "", "0", "80x" and "70000" fail. The port is written only on success, so a
// caller's default survives a refusal.
bool parse_port_text(const std::string &text, int &port) {
    if (text.empty()) return false;
    // strtol sets errno on overflow but does not clear it, so a stale ERANGE would otherwise
    // refuse a good port.
    errno = 0;
    char *end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end || errno == ERANGE || value < 1 || value > 65535) return false;
    port = static_cast<int>(value);
    return true;
}

}  // namespace

tcpip_protocol tcpip;

// --- Addresses ----------------------------------------------------------------

ip_address::ip_address(NET_Address *host, unsigned short port, bool take_reference)
    : host(host && take_reference ? NET_RefAddress(host) : host), port(port) {}

// Every ip_address with a host owns one library reference. The constructor either adds one
// (take_reference true, for a host that somebody else also holds) or adopts the caller's (false).
// Passing the wrong flag leaks the address or releases it too early.
ip_address::~ip_address() {
    if (host) NET_UnrefAddress(host);
}

// Only hosts are compared; the ports play no part. An address without a host equals nothing,
// itself included.
int ip_address::equal(const net_address *other) const {
    const auto *o = dynamic_cast<const ip_address *>(other);
    return o && host && o->host && NET_CompareAddresses(host, o->host) == 0;
}

int ip_address::set_port(int p) {
    // The cast folds both bounds into one test: -1 becomes a huge unsigned value and is refused
    // along with 65536. The old port then stays.
    if (static_cast<unsigned>(p) > 65535u) return 0;
    port = static_cast<uint16_t>(p);
    return 1;
}

void ip_address::print() const {
    const char *text = host ? NET_GetAddressString(host) : nullptr;
    net_log(kModule, "%s:%u", text ? text : "<unresolved>", static_cast<unsigned>(port));
}

void ip_address::store_string(char *buffer, int size) const {
    if (!buffer || size <= 0) return;
    const char *text = host ? NET_GetAddressString(host) : nullptr;
    if (!text) text = "";
    // A host text with a colon is IPv6 and gets brackets, so that the port stays separable: "::1"
    // with port 80 gives "[::1]:80", which parse_host_text() can read back. A result longer than
    // the buffer is cut but still terminated.
    std::snprintf(buffer, static_cast<size_t>(size), std::strchr(text, ':') ? "[%s]:%u" : "%s:%u", text,
                  static_cast<unsigned>(port));
}

// --- The transport -------------------------------------------------------------

tcpip_protocol::~tcpip_protocol() {
    // Cleanup comes before NET_Quit(), while the library is still up for whatever it releases.
    // After a normal exit through shutdown_at_exit(), started is already false here and the
    // library is not quit twice.
    cleanup();
    if (started) NET_Quit();
    started = false;
}

// Idempotent. A failed start is not remembered, so the next call tries again, and a call after
// shutdown() starts the library anew; exit_hook keeps the exit handler from being registered a
// second time.
bool tcpip_protocol::ensure_initialized() {
    if (started) return true;
    started = NET_Init();
    if (!started) return false;
    // Registered after this object was constructed, so it runs before the
    // object's own destructor at exit.
    if (!exit_hook) exit_hook = std::atexit(shutdown_at_exit) == 0;
    return true;
}

void tcpip_protocol::shutdown() {
    cleanup();
    if (started) NET_Quit();
    started = false;
}

void tcpip_protocol::shutdown_at_exit() { tcpip.shutdown(); }

int tcpip_protocol::installed() {
    if (ensure_initialized()) return 1;
    net_log(kModule, "SDL3_net initialization failed: %s", SDL_GetError());
    return 0;
}

net_address *tcpip_protocol::get_local_address() {
    if (!ensure_initialized()) return nullptr;
    int count = 0;
    NET_Address **list = NET_GetLocalAddresses(&count);
    if (!list) return nullptr;
    // The list holds its own references and drops them when freed, so the result must take one to
    // outlive it. Port 0 stands in, as a local host address has none.
    net_address *result = count > 0 && list[0] ? new ip_address(list[0], 0, true) : nullptr;
    NET_FreeLocalAddresses(list);
    return result;
}

// Takes one entry from a list separated by slashes and moves the cursor past it. With port 5000,
// "a.example:7000/b.example" yields a.example with 7000, then b.example with 5000. With
// ignore_port set, a port in the text is dropped and the argument used.
bool tcpip_protocol::parse_host_text(const char *&cursor, int port, int ignore_port, std::string &host,
                                     int &port_out) {
    if (!cursor || !*cursor) return false;
    const char *slash = std::strchr(cursor, '/');
    const std::string part = slash ? std::string(cursor, slash) : std::string(cursor);
    // The cursor moves before anything is checked, so a malformed entry is skipped too and a
    // caller looping over the list can go on to the next one.
    cursor = slash ? slash + 1 : cursor + std::strlen(cursor);
    if (static_cast<unsigned>(port) > 65535u) return false;
    port_out = port;
    if (!part.empty() && part[0] == '[') {
        const size_t close = part.find(']');
        if (close == std::string::npos) return false;
        // For "[::1]:80" the closing bracket is at index 4, so the host is the three characters
        // "::1" and the rest is ":80".
        host = part.substr(1, close - 1);
        const std::string rest = part.substr(close + 1);
        if (!ignore_port && !rest.empty()) {
            if (rest[0] != ':' || !parse_port_text(rest.substr(1), port_out)) return false;
        }
    } else {
        // One colon separates a port; several make an IPv6 host without
        // brackets, which takes the port argument.
        const size_t colon = part.find(':');
        if (colon != std::string::npos && part.find(':', colon + 1) == std::string::npos) {
            host = part.substr(0, colon);
            if (!ignore_port && !parse_port_text(part.substr(colon + 1), port_out)) return false;
        } else {
            host = part;
        }
    }
    return !host.empty();
}

// Each call consumes one entry of name, even when it fails to parse or resolve, and blocks for at
// most limits.resolve_ms.
net_address *tcpip_protocol::get_node_address(const char *&name, int port, int ignore_port) {
    if (!ensure_initialized()) return nullptr;
    std::string host;
    int chosen = 0;
    if (!parse_host_text(name, port, ignore_port, host, chosen)) return nullptr;
    NET_Address *resolved = NET_ResolveHostname(host.c_str());
    if (!resolved) return nullptr;
    // A negative timeout would make the library wait without end, so a negative limit is raised to
    // 0, which merely checks once.
    const NET_Status status = NET_WaitUntilResolved(resolved, std::max(0, limits.resolve_ms));
    if (status != NET_SUCCESS) {
        if (status == NET_WAITING)
            net_log(kModule, "Unable to resolve server '%s': no answer within %d ms", host.c_str(), limits.resolve_ms);
        else
            net_log(kModule, "Unable to resolve server '%s': %s", host.c_str(), SDL_GetError());
        NET_UnrefAddress(resolved);  // a resolution still under way ends with its last reference
        return nullptr;
    }
    // The reference from NET_ResolveHostname() passes to the new address, hence no extra one is
    // taken.
    return new ip_address(resolved, static_cast<unsigned short>(chosen), false);
}

net_socket *tcpip_protocol::connect_to_server(const net_address *address, net_socket::socket_type type) {
    if (!ensure_initialized()) return nullptr;
    const auto *to = dynamic_cast<const ip_address *>(address);
    if (!to) return nullptr;
    if (type == net_socket::SOCKET_DATAGRAM) {
        // A datagram socket has no handshake: the address only becomes the default destination, so
        // success here says nothing about whether the peer exists.
        auto *s = new sdl_datagram_socket(0, false, to, nullptr);
        if (!s->usable()) {
            delete s;
            return nullptr;
        }
        return s;
    }
    if (!to->library_address()) return nullptr;
    NET_StreamSocket *c = NET_CreateClient(to->library_address(), static_cast<Uint16>(to->get_port()), 0);
    if (!c) return nullptr;
    const NET_Status status = NET_WaitUntilConnected(c, std::max(0, limits.connect_ms));
    if (status != NET_SUCCESS) {
        if (status == NET_WAITING)
            net_log(kModule, "Unable to connect: no answer within %d ms", limits.connect_ms);
        else
            net_log(kModule, "Unable to connect: %s", SDL_GetError());
        NET_DestroyStreamSocket(c);
        return nullptr;
    }
    // The connected handle now belongs to the socket object, which destroys it.
    return new sdl_stream_socket(c);
}

net_socket *tcpip_protocol::create_listen_socket(int port, net_socket::socket_type type) {
    if (!ensure_initialized() || static_cast<unsigned>(port) > 65535u) return nullptr;
    if (type == net_socket::SOCKET_DATAGRAM) {
        auto *s = new sdl_datagram_socket(static_cast<unsigned short>(port), false, nullptr, nullptr);
        if (!s->usable()) {
            delete s;
            return nullptr;
        }
        return s;
    }
    // A null address listens on all local interfaces.
    NET_Server *server = NET_CreateServer(nullptr, static_cast<Uint16>(port), 0);
    return server ? new sdl_server_socket(server) : nullptr;
}

// Returns how many live sockets are ready or in error. Each counts once at most, whatever it is
// ready for. Without block it makes a single pass; with it, passes repeat about a millisecond
// apart until one finds something.
int tcpip_protocol::select(bool block) {
    for (;;) {
        // Both handlers run before the walk over live begins, since creating or deleting a socket
        // during the walk would invalidate its iterator.
        handle_notification();
        handle_responder();
        int count = 0;
        for (sdl_net_socket *s : live) {
            s->pump();
            if (s->is_read_selectable() && s->ready_to_read())
                ++count;
            else if (s->is_write_selectable() && s->ready_to_write())
                ++count;
            else if (s->error())
                ++count;
        }
        if (!block || count) return count;
        SDL_Delay(1);
    }
}

void tcpip_protocol::cleanup() {
    end_notify();
    reset_find_list();
    free_responders();
}

void tcpip_protocol::remove_socket(sdl_net_socket *s) {
    auto it = std::find(live.begin(), live.end(), s);
    if (it != live.end()) live.erase(it);
}

// --- Sockets -------------------------------------------------------------------

sdl_net_socket::sdl_net_socket() : id(next_socket_id++) { tcpip.add_socket(this); }

// Runs after the derived destructor, so the handle is already gone when the socket leaves the live
// list.
sdl_net_socket::~sdl_net_socket() { tcpip.remove_socket(this); }

bool sdl_net_socket::input_waiting() {
    void *h = waitable();
    if (!h) return false;
    // Timeout 0 polls without waiting. An error gives a negative result and counts as no input.
    return NET_WaitUntilInputAvailable(&h, 1, 0) > 0;
}

sdl_stream_socket::~sdl_stream_socket() {
    if (handle) {
        // Destroying the handle would discard bytes still queued, so a healthy socket gets up to a
        // second to send them. Deleting a socket can therefore block for that long.
        if (!failed && NET_GetStreamSocketPendingWrites(handle) > 0) NET_WaitUntilStreamSocketDrained(handle, 1000);
        NET_DestroyStreamSocket(handle);
    }
}

// Asking for the pending count also lets the library send more of its queue. The maybe_queued
// flag, set by write(), spares the call once the queue has been seen empty.
void sdl_stream_socket::pump() {
    if (failed || !handle || !maybe_queued) return;
    const int pending = NET_GetStreamSocketPendingWrites(handle);
    if (pending < 0) {
        failed = true;
        net_log(kModule, "SDL3_net stream write status failed: %s", SDL_GetError());
    } else if (pending == 0) {
        maybe_queued = false;
    }
}

int sdl_stream_socket::ready_to_read() {
    pump();
    if (failed || !handle) return 0;
    return gathered_count() > 0 || input_waiting();
}

int sdl_stream_socket::ready_to_write() {
    if (failed || !handle) return 0;
    const int pending = NET_GetStreamSocketPendingWrites(handle);
    if (pending < 0) {
        failed = true;
        net_log(kModule, "SDL3_net stream write status failed: %s", SDL_GetError());
        return 0;
    }
    maybe_queued = pending > 0;
    // With 65535 bytes queued the stream is still ready, with 65536 it is not. Nothing in write()
    // enforces this; it is for callers to ask first.
    return pending < kWriteQueueLimit;
}

// A stream has a fixed peer, so a destination is refused. The result is all or nothing: length
// means that the library has accepted every byte, not that they have been sent.
int sdl_stream_socket::write(const void *data, int length, const net_address *to) {
    if (failed || !handle || length < 0 || to || (length > 0 && !data)) return -1;
    if (!NET_WriteToStreamSocket(handle, data, length)) {
        failed = true;
        net_log(kModule, "SDL3_net stream write failed: %s", SDL_GetError());
        return -1;
    }
    maybe_queued = true;
    return length;
}

// Hands out bytes that pull() gathered earlier. Consumption only advances gathered_from: after
// taking 4 of 10 bytes, 6 remain from offset 4. The buffer is emptied when the last one goes.
int sdl_stream_socket::take(uint8_t *out, int length) {
    const int n = std::min(length, gathered_count());
    if (n > 0) std::memcpy(out, gathered.data() + gathered_from, static_cast<size_t>(n));
    gathered_from += static_cast<size_t>(n);
    if (gathered_from == gathered.size()) {
        gathered.clear();
        gathered_from = 0;
    }
    return n;
}

// Reads until want bytes are gathered or no more have arrived. True does not promise enough bytes,
// so callers check the count again; false means that the stream failed.
bool sdl_stream_socket::pull(int want) {
    while (gathered_count() < want) {
        if (gathered_from > 0) {  // keep the unread bytes at the front
            gathered.erase(gathered.begin(), gathered.begin() + static_cast<std::ptrdiff_t>(gathered_from));
            gathered_from = 0;
        }
        const size_t had = gathered.size();
        // Asks for just the shortfall: with 6 unread bytes and want 8, it reads at most 2. The
        // buffer is grown for the read, then cut back to what really came.
        const int missing = want - static_cast<int>(had);
        gathered.resize(had + static_cast<size_t>(missing));
        const int got = NET_ReadFromStreamSocket(handle, gathered.data() + had, missing);
        gathered.resize(had + static_cast<size_t>(std::max(got, 0)));
        if (got < 0) {
            failed = true;
            net_log(kModule, "SDL3_net stream read failed: %s", SDL_GetError());
            return false;
        }
        if (got == 0) break;
        // Every arrival restarts the stall clock, so a slow but steady peer is not given up.
        waiting_since = now_ms();
    }
    return true;
}

void sdl_stream_socket::fail_stalled() {
    failed = true;
    net_log(kModule, "SDL3_net stream read given up: nothing arrived for %d ms", tcpip.limits.stall_ms);
}

// Tells without blocking whether n bytes can be read: 1 yes, 0 not yet, -1 failed or n too large.
// The stall clock spans calls. With a limit of 5000 ms, a wait begun at 1000 and fed a byte at
// 4000 fails on the first call at or after 9000.
int sdl_stream_socket::ready(int n) {
    pump();
    if (failed || !handle || n > kMaxReadyBytes) return -1;
    if (n <= 0 || gathered_count() >= n) {
        waiting_since = 0;
        return 1;
    }
    const uint64_t before = waiting_since;
    if (!pull(n)) return -1;
    if (gathered_count() >= n) {
        waiting_since = 0;
        return 1;
    }
    const uint64_t now = now_ms();
    // Both are zero only if no wait was running and pull() received nothing; had something
    // arrived, pull() would have set the time itself.
    if (before == 0 && waiting_since == 0) {
        waiting_since = now;  // the caller begins to wait for these bytes
    } else if (waiting_since == before && now - waiting_since >= static_cast<uint64_t>(std::max(0, tcpip.limits.stall_ms))) {
        fail_stalled();
        return -1;
    }
    return 0;
}

// Blocks until length bytes are in, or the stream fails or stalls. A failure midway returns the
// bytes already read, and the next call returns -1, so a short count signals a broken stream.
int sdl_stream_socket::read(void *buffer, int length, net_address **from) {
    if (from) *from = nullptr;
    if (failed || !handle || length < 0) return -1;
    if (length == 0) return 0;
    if (!buffer) return -1;
    pump();  // a request written just before goes on its way
    if (failed) return -1;
    auto *out = static_cast<uint8_t *>(buffer);
    // Bytes gathered by ready() came first on the wire and must be delivered before any fresh
    // read.
    int done = take(out, length);
    uint64_t last_progress = now_ms();
    while (done < length) {
        const int got = NET_ReadFromStreamSocket(handle, out + done, length - done);
        if (got < 0) {
            failed = true;
            net_log(kModule, "SDL3_net stream read failed: %s", SDL_GetError());
            return done ? done : -1;
        }
        if (got > 0) {
            done += got;
            last_progress = now_ms();
            continue;
        }
        const uint64_t waited = now_ms() - last_progress;
        const uint64_t limit = static_cast<uint64_t>(std::max(0, tcpip.limits.stall_ms));
        if (waited >= limit) {
            fail_stalled();
            return done ? done : -1;
        }
        // Waits in slices, so that what is queued for sending moves on
        // meanwhile.
        void *h = handle;
        // With a limit of 5000 ms and 4996 already waited, the slice is 4 ms rather than 10, so
        // the wait does not overshoot the limit.
        const Sint32 slice = static_cast<Sint32>(std::min<uint64_t>(limit - waited, 10));
        if (NET_WaitUntilInputAvailable(&h, 1, slice) < 0) {
            failed = true;
            net_log(kModule, "SDL3_net stream wait failed: %s", SDL_GetError());
            return done ? done : -1;
        }
        pump();
        if (failed) return done ? done : -1;
    }
    waiting_since = 0;
    return length;
}

sdl_server_socket::~sdl_server_socket() {
    if (handle) NET_DestroyServer(handle);
}

int sdl_server_socket::ready_to_read() {
    if (failed || !handle) return 0;
    return input_waiting();
}

// A null result has two meanings: with failed unset, nobody was waiting or the client's address
// was unavailable; with it set, the listener itself is broken. On success the caller receives two
// new objects, the socket and its peer address, whose port is 0.
net_socket *sdl_server_socket::accept(net_address *&peer) {
    peer = nullptr;
    if (failed || !handle) return nullptr;
    NET_StreamSocket *client = nullptr;
    if (!NET_AcceptClient(handle, &client)) {
        failed = true;
        net_log(kModule, "SDL3_net accept failed: %s", SDL_GetError());
        return nullptr;
    }
    if (!client) return nullptr;
    NET_Address *who = NET_GetStreamSocketAddress(client);  // a reference of our own
    if (!who) {
        NET_DestroyStreamSocket(client);
        return nullptr;
    }
    peer = new ip_address(who, 0, false);
    return new sdl_stream_socket(client);
}

// A constructor cannot return failure, so it is left in failed, and the creating code asks
// usable(). The destination is copied with its own reference, so the caller may delete its address
// afterwards.
sdl_datagram_socket::sdl_datagram_socket(unsigned short port, bool broadcast, const ip_address *to, NET_Address *local) {
    if (to) default_to = new ip_address(to->library_address(), static_cast<unsigned short>(to->get_port()), true);
    const SDL_PropertiesID props = SDL_CreateProperties();
    if (props) {
        // With address reuse off, binding a port that another socket holds fails instead of
        // sharing it.
        bool ok = SDL_SetBooleanProperty(props, NET_PROP_DATAGRAM_SOCKET_REUSEADDR_BOOLEAN, false);
        if (ok && broadcast) ok = SDL_SetBooleanProperty(props, NET_PROP_DATAGRAM_SOCKET_ALLOW_BROADCAST_BOOLEAN, true);
        if (ok) handle = NET_CreateDatagramSocket(local, port, props);
        SDL_DestroyProperties(props);
    }
    if (!handle) failed = true;
}

sdl_datagram_socket::~sdl_datagram_socket() {
    if (handle) NET_DestroyDatagramSocket(handle);
    delete default_to;
}

// Logs only the first failure in a run; the flag is cleared by the next success. Unlike a stream
// error this leaves failed alone, since one lost datagram does not make the socket useless.
void sdl_datagram_socket::transient_failure(bool &flag, const char *what) {
    if (!flag) net_log(kModule, "SDL3_net datagram %s failed: %s", what, SDL_GetError());
    flag = true;
}

int sdl_datagram_socket::ready_to_read() {
    if (failed || !handle) return 0;
    return input_waiting();
}

int sdl_datagram_socket::write(const void *data, int length, const net_address *to) {
    if (failed || !handle || length < 0 || (length > 0 && !data)) return -1;
    // An explicit destination overrides the default one for this datagram only.
    const ip_address *dest = default_to;
    if (to) {
        dest = dynamic_cast<const ip_address *>(to);
        if (!dest) return -1;
    }
    NET_Address *host = dest ? dest->library_address() : nullptr;
    const Uint16 port = dest ? static_cast<Uint16>(dest->get_port()) : 0;
    if (!NET_SendDatagram(handle, host, port, data, length)) {
        transient_failure(failing_write, "write");
        return -1;
    }
    failing_write = false;
    return length;
}

// Delivers at most one datagram. 0 means that none was waiting or that an empty one came; a caller
// passing from can tell them apart, as it is set only when one arrived.
int sdl_datagram_socket::read(void *buffer, int length, net_address **from) {
    if (from) *from = nullptr;
    if (failed || !handle || length < 0 || (length > 0 && !buffer)) return -1;
    NET_Datagram *d = nullptr;
    if (!NET_ReceiveDatagram(handle, &d)) {
        transient_failure(failing_read, "read");
        return -1;
    }
    failing_read = false;
    if (!d) return 0;
    // What does not fit is lost: a 100-byte datagram read into 64 bytes returns 64, and the other
    // 36 go with NET_DestroyDatagram().
    const int n = std::min(length, d->buflen);
    if (n > 0) std::memcpy(buffer, d->buf, static_cast<size_t>(n));
    // The datagram's own reference ends when it is destroyed below, so the sender's address takes
    // another.
    if (from) *from = new ip_address(d->addr, d->port, true);
    NET_DestroyDatagram(d);
    return n;
}

}  // namespace ferox
