/*
 * Carries the game's datagram and stream sockets over WebRTC data channels between the members of
 * a room. After a configure call, the first connect or listen goes through ensure_signaling, which
 * opens the signaling WebSocket and waits for the welcome. Later signaling messages reach
 * handle_message, which creates and drops peers: the host offers a connection, the guest answers.
 * Link-layer callbacks fill shared state records, which have their own mutexes, and the sockets
 * read from those records. The transport's mutex guards the room, the peers and the socket list,
 * and reset raises a generation number by which callbacks recognise that their room is gone.
 */
#include "net/webrtc.h"

#include <arpa/inet.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "net/innet.h"
#include "net/net_log.h"

namespace ferox {

namespace {

using json = nlohmann::json;
using clock_type = std::chrono::steady_clock;

constexpr const char *kModule = "/src/src/net/webrtc";
// Both ends must use the same labels: incoming_channel tells a datagram channel from a stream by
// the label alone and closes a channel whose label is neither.
constexpr const char *kDatagramLabel = "ferox-udp-v1";
constexpr const char *kStreamPrefix = "ferox-stream-v1:";
// Upper case only, without I, O, U, V, 0 and 1. "ABC234" can be a room code, "ABC101" cannot.
// configure_client raises typed letters to upper case before they are compared with this set.
constexpr const char kRoomAlphabet[] = "ABCDEFGHJKLMNPQRSTWXYZ23456789";
// A stream's writer pauses while this much is still waiting to be sent, and
// datagrams are dropped beyond it.
constexpr std::size_t kSendBacklog = 0x40000;
// The text message that ends a stream (its bytes are binary messages).
constexpr const char *kStreamEnd = "end";

// The SDL3_net sockets number themselves from 1, so the two transports' identity numbers stay
// apart as long as that count is below 100000. Atomic, because the number is taken before the
// transport's mutex is locked.
std::atomic<int> next_socket_id{100000};

// Milliseconds on the steady clock, so a change of the system time neither shortens nor stretches
// a stall limit or a lingering time. The values mean something only when compared with each other.
std::uint64_t now_ms() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now().time_since_epoch()).count());
}

}  // namespace

// ---------------------------------------------------------------------------
// The shared records between the link layer's callbacks and the sockets.

struct webrtc_peer {
    // The id the signaling server uses for the peer, and the key of the entry in the peers map.
    std::string id;
    std::shared_ptr<rtc::peer_connection> connection;
    // Null until bind_datagram runs: on the offering side right after the connection is made, on
    // the answering side when the channel arrives.
    std::shared_ptr<rtc::data_channel> datagram;
    // Guarded by the transport's mutex and never set back. A closed peer may stay in the map until
    // it leaves, or until create_peer replaces it with a new one of the same id.
    bool closed = false;
};

// One received datagram with its port header already removed. The peer name is the one to reply
// to, so on a guest the host appears as "host" and not under its signaling id.
struct datagram_packet {
    std::vector<std::uint8_t> payload;
    std::string peer;
    std::uint16_t source_port = 0;
};

// Shared by a datagram socket and the channel callbacks. The socket holds the owning pointer and
// the transport a weak one, so once the socket is deleted, arriving datagrams find no record and
// are dropped.
struct datagram_state {
    std::mutex mutex;
    std::deque<datagram_packet> queue;
    // The local port, sent as the source of outgoing datagrams. With 0, which connect_to_server
    // leaves here, datagrams for any destination port are accepted.
    std::uint16_t port = 0;
    bool closed = false;
    // Set on a guest when the datagram channel to its host closes or fails. It is never cleared,
    // so the guest needs a new socket after a reconnection.
    bool peer_lost = false;
};

// The receiving side of one stream, filled by channel callbacks and emptied by
// webrtc_stream_socket::read. Its callbacks hold it weakly: the record owns the channel and the
// channel owns the callbacks, so an owning pointer there would close a circle and keep all of them
// alive.
struct stream_state {
    std::mutex mutex;
    std::condition_variable changed;
    std::shared_ptr<rtc::data_channel> channel;
    std::deque<std::vector<std::uint8_t>> messages;  // never empty ones
    // How much of the front message has been read. It returns to 0 when that message is removed.
    std::size_t offset = 0;
    std::size_t queued = 0;  // bytes received and not yet read
    bool open = false;
    bool closed = false;
    std::uint64_t received = 0;  // bytes received in all; moves on every message

    // A message stays in `queued` at its full size until it is read to its end. With messages of
    // 100 and 50 bytes and 30 bytes read, queued is 150 and offset 30, which leaves 120; when the
    // first is finished, queued is 50 and offset 0. Call it with the mutex held.
    std::size_t available() const { return queued - offset; }
};

struct pending_stream {
    std::shared_ptr<stream_state> stream;
    std::string peer;
};

// Streams opened by peers and not yet accepted. The server socket owns the record and the
// transport keeps a weak pointer, so incoming streams are refused once that socket is gone.
struct listener_state {
    std::mutex mutex;
    std::deque<pending_stream> pending;
    bool closed = false;
};

// Enters itself in the transport's socket list when built and leaves it when destroyed, which is
// how select finds it. The destructor locks the transport's mutex, so the transport must outlive
// its sockets, and that mutex must not be held while one is deleted.
class webrtc_socket_base : public net_socket {
public:
    explicit webrtc_socket_base(webrtc_protocol::impl *transport);
    ~webrtc_socket_base() override;
    int get_fd() override { return id; }
    void read_selectable() override { read_sel = true; }
    void read_unselectable() override { read_sel = false; }
    void write_selectable() override { write_sel = true; }
    void write_unselectable() override { write_sel = false; }
    // Counted by select: readable and read-selectable, else writable and
    // write-selectable, else in error.
    bool counts() {
        if (read_sel && ready_to_read()) return true;
        if (write_sel && ready_to_write()) return true;
        // An error counts even when neither selectable flag is set, so a blocked select wakes for
        // a socket that has failed.
        return error() != 0;
    }

protected:
    webrtc_protocol::impl *transport;
    int id;
    bool read_sel = false, write_sel = false;
};

// The state behind webrtc_protocol, used by the game's thread and the link layer's callbacks
// alike. The mutex is not recursive: fail, send_json, create_peer, linger and reset lock it
// themselves and must be called without it. Where a datagram record's mutex is needed as well, the
// transport's is taken first.
struct webrtc_protocol::impl {
    webrtc_protocol *owner = nullptr;
    mutable std::mutex mutex;
    // Waited on for the welcome and for the host's peer connection. Whoever changes a condition
    // that those waits look at must notify it.
    std::condition_variable changed;
    int mode = 0;  // 0 not configured, 1 host, 2 guest
    // The failure text is sticky: the first one is kept, and until the welcome has come it makes
    // ensure_signaling refuse at once. reset clears it.
    std::string signal_url, requested_code, room_code, local_id, host_id, failure;
    bool signaling_started = false, welcomed = false, closing = false;
    rtc::configuration rtc_config;
    std::shared_ptr<rtc::web_socket> signal_socket;
    std::map<std::string, std::shared_ptr<webrtc_peer>> peers;
    // Weak, and replaced by each new listening socket, so incoming streams go to the newest
    // listener only. The datagram record below works the same way.
    std::weak_ptr<listener_state> listener;
    std::weak_ptr<datagram_state> datagram;
    // Not owned; the sockets add and remove themselves.
    std::vector<webrtc_socket_base *> sockets;
    // Bumped by every reset, so that callbacks of connections from before
    // it change nothing.
    std::uint64_t generation = 0;
    // The link layer has been started (and so must be waited for at exit).
    bool used = false;
    bool signal_opened = false;  // the signalling WebSocket opened

    bool ensure_signaling();
    void handle_message(const std::string &text);
    void send_json(const json &message);
    void fail(const std::string &message);
    void reset();
    std::shared_ptr<webrtc_peer> create_peer(const std::string &id, bool offer);
    void bind_datagram(const std::shared_ptr<webrtc_peer> &peer, const std::shared_ptr<rtc::data_channel> &channel);
    bool send_datagram(const std::string &peer, std::uint16_t source, std::uint16_t dest, const void *data, int length);
    void incoming_channel(const std::weak_ptr<webrtc_peer> &peer, const std::shared_ptr<rtc::data_channel> &channel);
    void bind_stream_channel(const std::shared_ptr<stream_state> &stream, const std::shared_ptr<rtc::data_channel> &channel);
    const webrtc_limits &limits() const { return owner->limits; }

    // Channels of deleted streams waiting for their peer to close them
    // (see the end of a stream in webrtc.h), with the time they are closed
    // anyway.
    std::vector<std::pair<std::shared_ptr<rtc::data_channel>, std::uint64_t>> lingering;
    void linger(std::shared_ptr<rtc::data_channel> channel, std::uint64_t until);
    // Drops the lingering channels the peer closed and closes those whose
    // time is up.
    void sweep_lingering(std::uint64_t now);
};

// ---------------------------------------------------------------------------
// Small pieces.

namespace webrtc_detail {

// Trailing slashes go first, so that a base with or without them gives the same path. The code is
// put in as it stands; ensure_signaling checks it before the URL is opened. A host has no code yet
// and asks for a room instead.
std::string signal_url(const std::string &base, bool host, const std::string &code) {
    std::string url = base;
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url + (host ? "/v1/rooms/host" : "/v1/rooms/" + code);
}

bool valid_room_code(const std::string &code) {
    if (code.size() != 6) return false;
    // strchr also finds the terminating NUL of the alphabet, so a zero byte inside the code has to
    // be refused separately.
    for (char c : code)
        if (c == 0 || !std::strchr(kRoomAlphabet, c)) return false;
    return true;
}

std::string check_signal_url(const std::string &url, bool *unencrypted) {
    if (unencrypted) *unencrypted = false;
    if (url.rfind("wss://", 0) == 0) return {};
    if (url.rfind("ws://", 0) != 0) return "the signaling URL must begin with ws:// or wss://";
    if (unencrypted) *unencrypted = true;
    // The host part: up to the first "/", "?" or "#", without a port.
    std::string rest = url.substr(5);
    // The path is cut before the "@" is looked for, so an "@" further along in the path cannot be
    // taken for the end of a user name.
    rest = rest.substr(0, rest.find_first_of("/?#"));
    // What stands before the last "@" is user information, not the host. "localhost@other:80" is
    // therefore judged as "other", the machine that would be connected to.
    const auto at = rest.rfind('@');
    if (at != std::string::npos) rest = rest.substr(at + 1);
    std::string host;
    // An IPv6 host is full of colons, so its brackets mark the end; cutting at the first colon
    // would leave only a fragment of it.
    if (!rest.empty() && rest[0] == '[') {
        const auto close = rest.find(']');
        if (close == std::string::npos) return "malformed signaling URL";
        host = rest.substr(1, close - 1);
    } else {
        host = rest.substr(0, rest.find(':'));
    }
    // Names are not resolved: "localhost", in exactly this spelling, is the one name accepted, and
    // anything else has to be a numeric address from the ranges below.
    if (host == "localhost") return {};
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        // In host byte order the first number of the address is in the top eight bits, so a shift
        // keeps just the network prefix.
        const std::uint32_t a = ntohl(v4.s_addr);
        const bool ok = (a >> 24) == 127 || (a >> 24) == 10 || (a >> 20) == (172u << 4 | 1) ||
                        (a >> 16) == (192u << 8 | 168) || (a >> 16) == (169u << 8 | 254) ||
                        (a >> 22) == (100u << 2 | 1);  // 100.64.0.0/10
        if (ok) return {};
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
        const bool loop = IN6_IS_ADDR_LOOPBACK(&v6);
        // Unique local addresses are fc00::/7. The mask drops the lowest bit of the first byte, so
        // both fc and fd match.
        const bool ula = (v6.s6_addr[0] & 0xfe) == 0xfc;
        const bool link = IN6_IS_ADDR_LINKLOCAL(&v6);
        if (loop || ula || link) return {};
    }
    return "unencrypted ws:// is accepted only for this machine and private networks; use wss://";
}

// Keeps texts from the network from putting control codes into the log or the terminal. Bytes from
// 0x80 up are kept, so UTF-8 text passes unchanged.
std::string printable(const std::string &text) {
    std::string out;
    for (unsigned char c : text)
        if (c >= 0x20 && c != 0x7f) out += static_cast<char>(c);
    return out;
}

std::string random_id(std::size_t length) {
    static const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // One generator per thread, so that no lock is needed.
    thread_local std::mt19937_64 rng{std::random_device{}()};
    // The range includes both ends: 0 to 35 covers the 36 characters and never the terminating
    // NUL.
    std::uniform_int_distribution<int> pick(0, 35);
    std::string id;
    for (std::size_t i = 0; i < length; i++) id += alphabet[pick(rng)];
    return id;
}

namespace {

// A port text read as the standard string-to-int conversion reads it;
// ports outside 1..65535 are malformed.
bool read_port(const std::string &text, std::uint16_t &port) {
    // Leading white space and a sign are allowed, and whatever follows the digits is ignored: "
    // +3479x" gives 3479. A text without digits is malformed, and so is one with a minus sign,
    // even "-0".
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) i++;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    std::size_t digits = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); i++, digits++) {
        value = value * 10 + (text[i] - '0');
        // Checked after each digit, so a long run of digits is refused before the value can
        // overflow. The port argument is written only on success.
        if (value > 65535) return false;
    }
    if (digits == 0 || negative || value < 1) return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

// Adds the server named by a stun: URL. Other schemes are skipped without a message, a malformed
// port with one. "stun:ice:5000?x" gives host "ice" and port 5000, and "stun:ice" gives the
// default port.
void add_url(rtc::configuration &config, const std::string &url) {
    if (url.rfind("stun:", 0) != 0) return;
    std::string text = url.substr(5);
    text = text.substr(0, text.find('?'));
    std::string host, port_text;
    bool has_port = false;
    if (!text.empty() && text[0] == '[') {
        const auto close = text.find(']');
        if (close == std::string::npos) return;
        host = text.substr(1, close - 1);
        // Only a colon right after the bracket begins a port; any other text there is ignored.
        if (close + 1 < text.size() && text[close + 1] == ':') {
            has_port = true;
            port_text = text.substr(close + 2);
        }
    } else if (std::count(text.begin(), text.end(), ':') > 1) {
        // An IPv6 address without brackets has no port.
        host = text;
    } else {
        const auto colon = text.rfind(':');
        // Without a colon, `colon` is npos and substr takes the whole text as the host.
        host = text.substr(0, colon);
        if (colon != std::string::npos) {
            has_port = true;
            port_text = text.substr(colon + 1);
        }
    }
    // 3478 is the standard STUN port. A URL that ends in a bare colon does not get it: has_port is
    // set and the empty port text is refused as malformed.
    std::uint16_t port = 3478;
    if (has_port && !read_port(port_text, port)) {
        net_log(kModule, "Ignoring malformed ICE server URL: %s", printable(url).c_str());
        return;
    }
    if (host.empty()) return;
    config.ice_servers.push_back({host, port});
}

}  // namespace

// Throws when the text is not JSON, is not an array, has a non-string inside a "urls" array, or
// yields no usable server. Entries without "urls" are passed over, so a list with nothing but
// other schemes ends in the last throw. The welcome handler turns these exceptions into a
// signaling failure.
rtc::configuration ice_configuration(const std::string &ice_servers_json) {
    const json value = json::parse(ice_servers_json);
    rtc::configuration config;
    if (!value.is_array()) throw std::invalid_argument("signaling server did not provide an ICE server");
    for (const json &server : value) {
        if (!server.is_object() || !server.contains("urls")) continue;
        const json &urls = server["urls"];
        if (urls.is_string()) {
            add_url(config, urls.get<std::string>());
        } else if (urls.is_array()) {
            for (const json &u : urls) {
                if (!u.is_string()) throw std::invalid_argument("an ICE server URL is not a string");
                add_url(config, u.get<std::string>());
            }
        }
    }
    if (config.ice_servers.empty()) throw std::invalid_argument("signaling server did not provide an ICE server");
    return config;
}

}  // namespace webrtc_detail

using webrtc_detail::printable;

namespace {

// A listed key: absent gives the default, a value of another type makes the
// message invalid.
std::string text_of(const json &msg, const char *key, const std::string &fallback = {}) {
    auto it = msg.find(key);
    if (it == msg.end()) return fallback;
    // A key that is present with the value null also ends here, since null is not a string; the
    // fallback is for an absent key only.
    if (!it->is_string()) throw std::invalid_argument(std::string("\"") + key + "\" is not a string");
    return it->get<std::string>();
}

std::string required_text(const json &msg, const char *key) {
    if (!msg.contains(key)) throw std::invalid_argument(std::string("\"") + key + "\" is missing");
    return text_of(msg, key);
}

// Low byte first, whatever the machine's byte order. The datagram header is built from two of
// these, and bind_datagram's message callback reads them back in the same order.
void append_u16(std::vector<std::uint8_t> &bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value & 0xff));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

}  // namespace

// ---------------------------------------------------------------------------
// Signalling.

namespace {

// A peer leaving the transport: its callbacks go first, so that nothing of
// it reaches the transport any more, then its connection is closed.  Never
// called with a lock held.
void forget(webrtc_peer &peer) {
    // The callbacks are removed before close, so that closing does not report the peer as lost to
    // the transport it is leaving.
    if (peer.datagram) peer.datagram->reset_callbacks();
    if (peer.connection) {
        peer.connection->reset_callbacks();
        peer.connection->close();
    }
}

}  // namespace

// Records the reason for a failed room and wakes the waiting calls. A later reason does not
// replace the first, so the cause is not hidden by what follows from it, such as the closing of
// the socket. While reset is closing things nothing is recorded.
void webrtc_protocol::impl::fail(const std::string &message) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!closing && failure.empty()) failure = message;
    }
    changed.notify_all();
}

// Connects to the signaling server once for each configuration and waits for the welcome, up to
// the signaling limit. Once welcomed it returns true even if the signaling connection fails later;
// before that, a failure makes further calls return false at once until reset. It blocks the
// caller.
bool webrtc_protocol::impl::ensure_signaling() {
    std::unique_lock<std::mutex> lock(mutex);
    if (welcomed) return true;
    if (!failure.empty()) return false;
    if (!signaling_started) {
        signaling_started = true;
        // The callbacks keep this copy and compare it with the current number, so those of a
        // connection that reset has replaced do nothing.
        const std::uint64_t gen = generation;
        const std::string url = webrtc_detail::signal_url(signal_url, mode == 1, requested_code);
        bool unencrypted = false;
        const std::string refused = webrtc_detail::check_signal_url(url, &unencrypted);
        // The mode comes first: with nothing configured, the complaint should be about that and
        // not about an empty URL or code.
        if (mode == 0) {
            failure = "online play is not configured";
        } else if (mode == 2 && !webrtc_detail::valid_room_code(requested_code)) {
            failure = "invalid room code (six letters and digits, as shown by the host)";
        } else if (!refused.empty()) {
            failure = refused;
        } else {
            if (unencrypted)
                std::fprintf(stderr, "Online multiplayer warning: %s\n",
                             "the signaling connection is not encrypted (ws://)");
            auto ws = rtc::web_socket::create();
            signal_socket = ws;
            impl *self = this;
            // Set before the socket is opened and left alone by reset, because the destructor has
            // to wait for the link layer even if the room was given up long before.
            used = true;
            ws->on_error([self, gen](std::string text) {
                {
                    std::lock_guard<std::mutex> l(self->mutex);
                    if (self->generation != gen) return;
                }
                self->fail("signaling connection failed: " + printable(text));
            });
            ws->on_open([self, gen] {
                std::lock_guard<std::mutex> l(self->mutex);
                // Kept only to choose the message below: it tells a server that never answered
                // from one that answered and then refused.
                if (self->generation == gen) self->signal_opened = true;
            });
            ws->on_closed([self, gen] {
                {
                    std::lock_guard<std::mutex> l(self->mutex);
                    if (self->generation != gen) return;
                }
                self->fail("signaling connection closed");
            });
            // The generation is checked in a block of its own, because handle_message takes the
            // same mutex and would block if it were still held.
            ws->on_message([self, gen](rtc::message msg) {
                if (msg.binary) return;
                {
                    std::lock_guard<std::mutex> l(self->mutex);
                    if (self->generation != gen) return;
                }
                self->handle_message(std::string(msg.bytes.begin(), msg.bytes.end()));
            });
            // Released while the socket opens: the callbacks take this mutex, and so does fail in
            // the handler below.
            lock.unlock();
            try {
                ws->open(url, limits().signaling_ms, 20);
            } catch (const std::exception &e) {
                fail("unable to open signaling URL " + printable(url) + ": " + e.what());
            }
            lock.lock();
        }
    }
    const auto deadline = clock_type::now() + std::chrono::milliseconds(limits().signaling_ms);
    // The condition is tested before waiting, so a failure set above returns without delay. A
    // timeout is stored as a failure too, which keeps later calls from waiting the whole limit
    // again.
    if (!changed.wait_until(lock, deadline, [&] { return welcomed || !failure.empty(); }))
        failure = "timed out while connecting to the signaling server";
    if (!failure.empty() && !welcomed) {
        std::fprintf(stderr, "Online multiplayer: %s\n", failure.c_str());
        if (signal_socket && !signal_opened)
            std::fprintf(stderr,
                         "Online multiplayer: no signaling server answered at %s; start one, or name another "
                         "with -signal-server or the signal_server setting\n",
                         printable(signal_url).c_str());
    }
    return welcomed;
}

// Sends what it can and never throws: a closed socket, a refused send or a text that cannot be
// serialised is logged and the message is lost. The pointer is copied under the mutex and used
// after its release, so a reset meanwhile cannot destroy the socket in use.
void webrtc_protocol::impl::send_json(const json &message) {
    std::shared_ptr<rtc::web_socket> ws;
    {
        std::lock_guard<std::mutex> lock(mutex);
        ws = signal_socket;
    }
    if (!ws || !ws->is_open()) {
        net_log(kModule, "Unable to send WebRTC signaling message");
        return;
    }
    try {
        if (!ws->send(message.dump())) net_log(kModule, "Unable to send WebRTC signaling message");
    } catch (const std::exception &e) {
        net_log(kModule, "Unable to send WebRTC signaling message: %s", e.what());
    }
}

// Acts on one message from the signaling server. Unknown types are ignored. An exception ends up
// in the log and drops that message only, so a welcome whose "id" is a number leaves
// ensure_signaling waiting until its limit.
void webrtc_protocol::impl::handle_message(const std::string &text) {
    try {
        const json msg = json::parse(text);
        if (!msg.is_object()) throw std::invalid_argument("not a JSON object");
        auto type_it = msg.find("type");
        if (type_it == msg.end()) return;
        if (!type_it->is_string()) throw std::invalid_argument("\"type\" is not a string");
        const std::string type = type_it->get<std::string>();

        if (type == "error") {
            const std::string message = printable(text_of(msg, "message", "signaling server rejected the request"));
            fail(message);
        } else if (type == "welcome") {
            rtc::configuration config;
            try {
                // A missing list becomes an empty array, which ice_configuration refuses, so a
                // welcome without ICE servers is a failure.
                const json ice = msg.contains("iceServers") ? msg["iceServers"] : json::array();
                config = webrtc_detail::ice_configuration(ice.dump());
            } catch (const std::exception &e) {
                fail(std::string("signaling server provided invalid ICE configuration: ") + e.what());
                return;
            }
            const std::string id = text_of(msg, "id"), host = text_of(msg, "hostId");
            const std::string warning = text_of(msg, "warning");
            std::string code;
            {
                std::lock_guard<std::mutex> lock(mutex);
                // A guest may be welcomed without a code, as it already knows the one it asked
                // for. A host's requested code is empty, so for a host the server has to name the
                // room, or the welcome counts as incomplete.
                code = text_of(msg, "code", requested_code);
                local_id = id;
                host_id = host;
                room_code = code;
                rtc_config = config;
                if (!warning.empty())
                    std::fprintf(stderr, "Online multiplayer warning: %s\n", printable(warning).c_str());
                if (!local_id.empty() && !host_id.empty() && !room_code.empty()) {
                    welcomed = true;
                    net_log(kModule, "WebRTC: signaling welcome accepted (%s)", mode == 1 ? "host" : "client");
                } else {
                    // Assigned directly, since fail would lock the mutex that is held here.
                    failure = "signaling server returned an incomplete welcome message";
                }
            }
            changed.notify_all();
        } else if (type == "peer-joined") {
            const std::string id = text_of(msg, "id");
            {
                std::lock_guard<std::mutex> lock(mutex);
                // A guest does not connect to other guests: it waits for its host's offer.
                if (mode != 1) return;
            }
            net_log(kModule, "WebRTC: guest joined signaling room; starting peer connection");
            if (id.empty()) return;
            // An id the room already has joined again without leaving (its
            // signalling connection was renewed): whatever is left of the
            // old connection is given up, and the guest is offered a new one.
            std::shared_ptr<webrtc_peer> old;
            {
                std::lock_guard<std::mutex> lock(mutex);
                // The old entry is taken out first, because create_peer would return a peer that
                // is not marked closed instead of making a new one.
                auto it = peers.find(id);
                if (it != peers.end()) {
                    old = it->second;
                    peers.erase(it);
                }
            }
            if (old) forget(*old);
            create_peer(id, true);
        } else if (type == "peer-left") {
            const std::string id = text_of(msg, "id");
            net_log(kModule, "WebRTC: peer left signaling room");
            std::shared_ptr<webrtc_peer> gone;
            {
                std::lock_guard<std::mutex> lock(mutex);
                auto it = peers.find(id);
                if (it != peers.end()) {
                    gone = it->second;
                    peers.erase(it);
                }
            }
            changed.notify_all();
            // Closed and dropped with no lock held, its callbacks first.
            if (gone) forget(*gone);
        } else if (type == "signal") {
            const std::string from = text_of(msg, "from"), kind = text_of(msg, "signalType");
            if (from.empty() || kind.empty()) return;
            std::string description, candidate, mid;
            // What the kind requires is read before the peer is looked up, so a malformed offer
            // throws before a connection has been created for it.
            if (kind == "offer" || kind == "answer") description = required_text(msg, "description");
            else if (kind == "candidate") {
                candidate = required_text(msg, "candidate");
                mid = text_of(msg, "mid", "0");
            } else {
                return;
            }
            std::shared_ptr<webrtc_peer> peer;
            bool make = false;
            {
                std::lock_guard<std::mutex> lock(mutex);
                auto it = peers.find(from);
                if (it != peers.end()) peer = it->second;
                // A guest answers its host's offer; a new offer from the host
                // after its connection failed starts over.
                make = mode == 2 && kind == "offer" && from == host_id && (!peer || peer->closed);
            }
            if (make) peer = create_peer(from, false);
            // Signals from a sender without a peer entry stop here. On a host, entries are made by
            // "peer-joined" alone, so an offer from a stranger creates nothing.
            if (!peer || !peer->connection) return;
            if (kind == "candidate") {
                peer->connection->add_remote_candidate(candidate, mid);
                const auto typ = candidate.find(" typ ");
                // For a candidate with " typ host generation 0" this gives "host". If the type is
                // the last word, find returns npos, the count comes out very large, and substr
                // stops at the end of the text.
                const std::string ctype = typ == std::string::npos ? "unknown"
                                                                    : candidate.substr(typ + 5, candidate.find(' ', typ + 5) - typ - 5);
                net_log(kModule, "WebRTC: received ICE candidate (type=%s, transport=%s)", printable(ctype).c_str(),
                        candidate.find(" tcptype ") != std::string::npos ? "TCP" : "UDP");
            } else {
                peer->connection->set_remote_description(kind, description);
                net_log(kModule, "WebRTC: applied remote %s", kind.c_str());
            }
        }
    } catch (const std::exception &e) {
        net_log(kModule, "Invalid WebRTC signaling message: %s", printable(e.what()).c_str());
    }
}

// Returns the transport to its unconfigured state. Everything is detached under the mutex and
// closed after its release, because callbacks take that mutex. Existing socket objects are left to
// their owners; they lose their connections. The signaling URL and the requested code stay until
// the next configure call.
void webrtc_protocol::impl::reset() {
    std::shared_ptr<rtc::web_socket> ws;
    std::map<std::string, std::shared_ptr<webrtc_peer>> old;
    std::vector<std::pair<std::shared_ptr<rtc::data_channel>, std::uint64_t>> ending;
    {
        std::lock_guard<std::mutex> lock(mutex);
        ws = std::move(signal_socket);
        signal_socket = nullptr;
        // While this is set, fail records nothing, so the shutdown itself does not count as a
        // failure.
        closing = true;
        generation++;
        // Moved out: the peers and their channels are closed and dropped
        // below, with no lock held.
        old.swap(peers);
        mode = 0;
        signaling_started = welcomed = signal_opened = false;
        local_id.clear();
        host_id.clear();
        room_code.clear();
        failure.clear();
        listener.reset();
        datagram.reset();
        ending.swap(lingering);
    }
    if (ws) {
        ws->reset_callbacks();
        ws->close();
    }
    for (auto &[channel, until] : ending) {
        channel->reset_callbacks();
        channel->close();
    }
    ending.clear();
    for (auto &[id, peer] : old) forget(*peer);
    {
        std::lock_guard<std::mutex> lock(mutex);
        closing = false;
        // Nothing recorded while closing: the generation check keeps late
        // callbacks of the old connections out.
        failure.clear();
    }
    changed.notify_all();
}

// ---------------------------------------------------------------------------
// Peers and channels.

std::shared_ptr<webrtc_peer> webrtc_protocol::impl::create_peer(const std::string &id, bool offer) {
    rtc::configuration config;
    std::uint64_t gen = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = peers.find(id);
        // An open peer is reused; a closed one is passed over here and replaced further down.
        if (it != peers.end() && !it->second->closed) return it->second;
        config = rtc_config;
        gen = generation;
    }
    auto peer = std::make_shared<webrtc_peer>();
    peer->id = id;
    peer->connection = rtc::peer_connection::create(config);
    impl *self = this;
    // The connection belongs to the peer and holds these callbacks, so they must not own the peer,
    // or neither would ever be freed.
    std::weak_ptr<webrtc_peer> weak = peer;
    auto live = [self, gen]() {
        std::lock_guard<std::mutex> l(self->mutex);
        return self->generation == gen;
    };
    peer->connection->on_local_description([self, id, live](std::string type, std::string sdp) {
        if (!live()) return;
        net_log(kModule, "WebRTC: sending %s", type.c_str());
        self->send_json({{"type", "signal"}, {"to", id}, {"signalType", type}, {"description", sdp}});
    });
    peer->connection->on_local_candidate([self, id, live](std::string candidate, std::string mid) {
        if (!live()) return;
        const auto typ = candidate.find(" typ ");
        const std::string ctype =
            typ == std::string::npos ? "unknown" : candidate.substr(typ + 5, candidate.find(' ', typ + 5) - typ - 5);
        net_log(kModule, "WebRTC: sending ICE candidate (type=%s, transport=%s)", ctype.c_str(),
                candidate.find(" tcptype ") != std::string::npos ? "TCP" : "UDP");
        self->send_json(
            {{"type", "signal"}, {"to", id}, {"signalType", "candidate"}, {"candidate", candidate}, {"mid", mid}});
    });
    peer->connection->on_state_change([self, weak](rtc::connection_state s) {
        net_log(kModule, "WebRTC: peer state = %s", rtc::to_string(s));
        auto p = weak.lock();
        // Other states, a mere disconnection among them, change nothing here, since the connection
        // may still recover from them.
        if (!p || (s != rtc::connection_state::failed && s != rtc::connection_state::closed)) return;
        {
            std::lock_guard<std::mutex> l(self->mutex);
            p->closed = true;
        }
        self->changed.notify_all();
    });
    peer->connection->on_ice_state_change([](std::string s) { net_log(kModule, "WebRTC: ICE state = %s", s.c_str()); });
    peer->connection->on_gathering_state_change(
        [](std::string s) { net_log(kModule, "WebRTC: ICE gathering state = %s", s.c_str()); });
    peer->connection->on_data_channel(
        [self, weak](std::shared_ptr<rtc::data_channel> channel) { self->incoming_channel(weak, channel); });

    // The mutex was free while the connection was made, so the map is looked at again. There are
    // three outcomes: after a reset the result is null, an open peer that another thread entered
    // is returned in place of this one, and otherwise this one is entered.
    std::shared_ptr<webrtc_peer> result, replaced;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = peers.find(id);
        if (generation != gen) {
            result = nullptr;
        } else if (it != peers.end() && !it->second->closed) {
            result = it->second;  // another thread was first
        } else {
            // A closed peer of the same id (the id came back without
            // "peer-left") is replaced.
            if (it != peers.end()) replaced = it->second;
            peers[id] = peer;
            result = peer;
        }
    }
    if (replaced) forget(*replaced);
    if (result != peer) {
        peer->connection->reset_callbacks();
        peer->connection->close();
        return result;
    }
    // Only the offering side creates the datagram channel; the answering side receives it through
    // on_data_channel. The peer is already in the map, so callbacks from here on can find it.
    if (offer) bind_datagram(peer, peer->connection->create_data_channel(kDatagramLabel, true));
    return peer;
}

void webrtc_protocol::impl::bind_datagram(const std::shared_ptr<webrtc_peer> &peer,
                                          const std::shared_ptr<rtc::data_channel> &channel) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        peer->datagram = channel;
    }
    changed.notify_all();
    impl *self = this;
    std::weak_ptr<webrtc_peer> weak = peer;
    std::uint64_t gen = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        gen = generation;
    }
    // The mutex is taken and released before notifying, though nothing is written. A waiter that
    // has just seen the channel closed holds the mutex until it sleeps, so the wake-up cannot fall
    // between its test and its sleep.
    channel->on_open([self] {
        { std::lock_guard<std::mutex> l(self->mutex); }
        self->changed.notify_all();
    });
    auto lost = [self, weak, gen] {
        auto p = weak.lock();
        if (!p) return;
        {
            std::lock_guard<std::mutex> l(self->mutex);
            if (self->generation != gen) return;
            p->closed = true;
            // A guest has just the one connection, so its loss puts the socket into error. On a
            // host the socket serves all guests and goes on when one of them is lost.
            if (self->mode == 2) {
                if (auto d = self->datagram.lock()) {
                    std::lock_guard<std::mutex> dl(d->mutex);
                    d->peer_lost = true;
                }
            }
        }
        self->changed.notify_all();
    };
    channel->on_closed(lost);
    channel->on_error([lost](std::string) { lost(); });
    channel->on_message([self, weak, gen](rtc::message msg) {
        auto p = weak.lock();
        // The first four bytes are the header, so exactly four make a valid empty datagram;
        // shorter ones and text messages are dropped.
        if (!p || !msg.binary || msg.bytes.size() < 4) return;
        // The low byte comes first: source port 5029 is 0x13A5 and arrives as A5 13, which gives
        // 0xA5 | 0x13 << 8.
        const std::uint16_t source = static_cast<std::uint16_t>(msg.bytes[0] | msg.bytes[1] << 8);
        const std::uint16_t dest = static_cast<std::uint16_t>(msg.bytes[2] | msg.bytes[3] << 8);
        std::shared_ptr<datagram_state> d;
        std::string sender;
        {
            std::lock_guard<std::mutex> l(self->mutex);
            if (self->generation != gen) return;
            d = self->datagram.lock();
            // A guest knows its host as "host" (the address it was given
            // for it), so that is the name its host's datagrams carry.
            sender = self->mode == 2 && p->id == self->host_id ? "host" : p->id;
        }
        if (!d) return;
        // The transport's mutex has been released by now, so a socket that is reading holds up
        // this channel alone and not the whole transport.
        std::lock_guard<std::mutex> dl(d->mutex);
        if (d->closed || (d->port != 0 && d->port != dest)) return;
        // A peer sending faster than the game reads loses the newest.
        if (d->queue.size() >= self->limits().max_datagrams) return;
        msg.bytes.erase(msg.bytes.begin(), msg.bytes.begin() + 4);
        d->queue.push_back({std::move(msg.bytes), std::move(sender), source});
    });
}

// Sends one datagram behind its four-byte port header. False means that it was not sent: the peer
// is unknown, the channel is not open, more than kSendBacklog bytes are waiting, or the link layer
// refused it. Nothing is kept for a second attempt.
bool webrtc_protocol::impl::send_datagram(const std::string &peer_id, std::uint16_t source, std::uint16_t dest,
                                          const void *data, int length) {
    std::shared_ptr<rtc::data_channel> channel;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Addresses on a guest say "host", while the map is keyed by the signaling id, so the name
        // is translated here.
        auto it = peers.find(peer_id == "host" ? host_id : peer_id);
        if (it == peers.end()) return false;
        channel = it->second->datagram;
    }
    if (!channel || !channel->is_open() || length < 0) return false;
    if (channel->buffered_amount() > kSendBacklog) return false;
    std::vector<std::uint8_t> frame;
    frame.reserve(4 + static_cast<std::size_t>(length));
    append_u16(frame, source);
    append_u16(frame, dest);
    auto *bytes = static_cast<const std::uint8_t *>(data);
    frame.insert(frame.end(), bytes, bytes + length);
    return channel->send(frame.data(), frame.size());
}

void webrtc_protocol::impl::bind_stream_channel(const std::shared_ptr<stream_state> &stream,
                                                const std::shared_ptr<rtc::data_channel> &channel) {
    {
        std::lock_guard<std::mutex> lock(stream->mutex);
        stream->channel = channel;
        // The channel may have opened or closed before the callbacks below are set, so its present
        // state is copied first.
        stream->open = channel->is_open();
        if (channel->is_closed()) stream->closed = true;
    }
    std::weak_ptr<stream_state> weak = stream;
    channel->on_open([weak] {
        auto s = weak.lock();
        if (!s) return;
        {
            std::lock_guard<std::mutex> l(s->mutex);
            // Closing is final: an open notice that arrives after it must not revive the stream.
            if (!s->closed) s->open = true;
        }
        s->changed.notify_all();
    });
    // Messages already received stay in the queue, so the reader can finish them; the socket's
    // error() reports the end only when they are used up.
    auto closed = [weak] {
        auto s = weak.lock();
        if (!s) return;
        {
            std::lock_guard<std::mutex> l(s->mutex);
            s->open = false;
            s->closed = true;
        }
        s->changed.notify_all();
    };
    channel->on_closed(closed);
    channel->on_error([closed](std::string) { closed(); });
    const std::size_t cap = limits().max_stream_bytes;
    std::weak_ptr<rtc::data_channel> weak_channel = channel;
    channel->on_message([weak, cap, weak_channel](rtc::message msg) {
        auto s = weak.lock();
        if (!s) return;
        if (!msg.binary) {
            // The peer's end of the stream: everything it wrote came before
            // it, so our closing can no longer cut anything off.
            {
                std::lock_guard<std::mutex> l(s->mutex);
                s->open = false;
                s->closed = true;
            }
            s->changed.notify_all();
            // Closed outside the stream's mutex, which the channel's closed callback takes too.
            if (auto c = weak_channel.lock()) c->close();
            return;
        }
        bool overflow = false;
        {
            std::lock_guard<std::mutex> l(s->mutex);
            // Empty messages are left out because the reader takes a non-empty queue to mean that
            // there are bytes to copy.
            if (!s->closed && !msg.bytes.empty()) {
                if (s->queued - s->offset + msg.bytes.size() > cap) {
                    // A peer that sends far more than is read is cut off.
                    s->open = false;
                    s->closed = true;
                    overflow = true;
                } else {
                    s->queued += msg.bytes.size();
                    s->received += msg.bytes.size();
                    s->messages.push_back(std::move(msg.bytes));
                }
            }
        }
        s->changed.notify_all();
        if (overflow) {
            net_log(kModule, "WebRTC: stream closed: its peer sent more than is read");
            if (auto c = weak_channel.lock()) c->close();
        }
    });
}

// Sorts a channel opened by the other side: datagram, stream, or neither, which is closed. A
// stream also needs a listening socket and room in its queue, so a guest without a listener turns
// away streams from its host.
void webrtc_protocol::impl::incoming_channel(const std::weak_ptr<webrtc_peer> &weak,
                                             const std::shared_ptr<rtc::data_channel> &channel) {
    auto peer = weak.lock();
    if (!peer) {
        channel->close();
        return;
    }
    const std::string &label = channel->label();
    if (label == kDatagramLabel) {
        bind_datagram(peer, channel);
        return;
    }
    if (label.rfind(kStreamPrefix, 0) != 0) {
        channel->close();
        return;
    }
    std::shared_ptr<listener_state> l;
    bool known = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        l = listener.lock();
        // Streams are taken only from a peer still in the room.
        auto it = peers.find(peer->id);
        // The pointer is compared as well as the id, so a channel of a replaced connection is not
        // taken for one of the peer that now has the id.
        known = it != peers.end() && it->second == peer && !peer->closed;
    }
    if (!l || !known) {
        channel->close();
        return;
    }
    auto stream = std::make_shared<stream_state>();
    // The callbacks are bound before the stream is queued, so bytes that arrive before the game
    // accepts it are gathered and not lost.
    bind_stream_channel(stream, channel);
    bool refused = false;
    {
        std::lock_guard<std::mutex> lock(l->mutex);
        std::size_t from_peer = 0;
        // Each comparison adds 1 when it is true, which counts this peer's waiting streams. The
        // separate limit keeps one guest from filling the queue for the others.
        for (auto &p : l->pending) from_peer += p.peer == peer->id;
        refused = l->closed || l->pending.size() >= limits().max_pending ||
                  from_peer >= limits().max_pending_per_peer;
        if (!refused) l->pending.push_back({stream, peer->id});
    }
    if (refused) channel->close();
}

void webrtc_protocol::impl::linger(std::shared_ptr<rtc::data_channel> channel, std::uint64_t until) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        lingering.emplace_back(std::move(channel), until);
    }
    // Sweeping here as well as in select keeps the list short. With a stall limit of 0 the new
    // channel's time is already up and it is closed at once.
    sweep_lingering(now_ms());
}

void webrtc_protocol::impl::sweep_lingering(std::uint64_t now) {
    std::vector<std::shared_ptr<rtc::data_channel>> done;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto it = lingering.begin(); it != lingering.end();) {
            if (it->first->is_closed() || now >= it->second) {
                done.push_back(std::move(it->first));
                it = lingering.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Closed and dropped with no lock held.
    for (auto &c : done) {
        c->reset_callbacks();
        c->close();
    }
}

// ---------------------------------------------------------------------------
// Addresses.

int webrtc_address::equal(const net_address *other) const {
    if (!other || other->protocol_type() != kWebRtcAddress) return 0;
    // The port is left out of the comparison: two addresses with different ports are equal if they
    // name the same peer.
    return static_cast<const webrtc_address *>(other)->peer == peer;
}

int webrtc_address::set_port(int p) {
    // As an unsigned number a negative port is larger than 65535, so one test refuses both ends.
    // The old port is kept on refusal.
    if (static_cast<unsigned>(p) > 65535u) return 0;
    port = static_cast<std::uint16_t>(p);
    return 1;
}

void webrtc_address::print() const { net_log(kModule, "webrtc:%s:%u", peer.c_str(), static_cast<unsigned>(port)); }

void webrtc_address::store_string(char *buffer, int size) const {
    if (!buffer || size <= 0) return;
    std::snprintf(buffer, static_cast<std::size_t>(size), "webrtc:%s:%u", peer.c_str(), static_cast<unsigned>(port));
}

// ---------------------------------------------------------------------------
// Sockets.

webrtc_socket_base::webrtc_socket_base(webrtc_protocol::impl *t) : transport(t), id(next_socket_id++) {
    std::lock_guard<std::mutex> lock(transport->mutex);
    transport->sockets.push_back(this);
}

webrtc_socket_base::~webrtc_socket_base() {
    // This runs after the derived destructor, so the socket's own record is already closed when
    // the entry goes.
    std::lock_guard<std::mutex> lock(transport->mutex);
    auto it = std::find(transport->sockets.begin(), transport->sockets.end(), this);
    if (it != transport->sockets.end()) transport->sockets.erase(it);
}

namespace {

// The game's end of one stream. Reading takes from the record that the callbacks fill, writing
// goes straight to the channel, and deletion hands the channel to the transport, which lets it
// linger.
class webrtc_stream_socket : public webrtc_socket_base {
public:
    webrtc_stream_socket(webrtc_protocol::impl *t, std::shared_ptr<stream_state> s) : webrtc_socket_base(t), stream(std::move(s)) {}

    ~webrtc_stream_socket() override {
        std::shared_ptr<rtc::data_channel> channel;
        {
            std::lock_guard<std::mutex> lock(stream->mutex);
            stream->open = false;
            stream->closed = true;
            channel = stream->channel;
        }
        stream->changed.notify_all();
        if (channel) {
            // What was written goes out first, for up to a second.
            for (int i = 0; i < 1000 && channel->is_open() && channel->buffered_amount() != 0; i++)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // From here on the record no longer follows the channel. This also drops the old
            // message callback, so the one set below is the only one left.
            channel->reset_callbacks();
            if (channel->is_open() && channel->send_text(kStreamEnd)) {
                // The peer closes the channel once it has read up to the
                // end; its own end, or its bytes, change nothing now.
                std::weak_ptr<rtc::data_channel> weak = channel;
                // The callback holds the channel weakly, since a channel that owned itself through
                // its callback would never be freed.
                channel->on_message([weak](rtc::message msg) {
                    if (msg.binary) return;
                    if (auto c = weak.lock()) c->close();
                });
                const int stall = std::max(0, limits().stall_ms);
                transport->linger(std::move(channel), now_ms() + static_cast<std::uint64_t>(stall));
            } else {
                channel->close();
            }
        }
    }

    int error() override {
        std::lock_guard<std::mutex> lock(stream->mutex);
        // A closed stream is not in error while received bytes remain, so the caller can read what
        // the peer sent before it left.
        return (stream->closed && stream->available() == 0) || failed;
    }
    int ready_to_read() override {
        std::lock_guard<std::mutex> lock(stream->mutex);
        return stream->available() > 0;
    }
    int ready_to_write() override {
        std::lock_guard<std::mutex> lock(stream->mutex);
        return !failed && stream->open && !stream->closed && stream->channel &&
               stream->channel->buffered_amount() < kSendBacklog;
    }

    int ready(int n) override {
        std::lock_guard<std::mutex> lock(stream->mutex);
        if (failed || n > kMaxReadyBytes) return -1;
        if (n <= 0 || stream->available() >= static_cast<std::size_t>(n)) {
            waiting_since = 0;
            return 1;
        }
        if (stream->closed) return -1;
        const std::uint64_t now = now_ms();
        // The waiting time counts from the last progress, not from the first call: a change in
        // `received` since the last look starts it again. A value of 0 means that nobody is
        // waiting.
        if (waiting_since == 0 || stream->received != waiting_mark) {
            waiting_since = now;
            waiting_mark = stream->received;
        } else if (now - waiting_since >= static_cast<std::uint64_t>(std::max(0, limits().stall_ms))) {
            stall();
            return -1;
        }
        return 0;
    }

    // Waits until `length` bytes have been copied. A closed or stalled stream gives the bytes
    // copied so far, or -1 if there were none, so a short count means the end. Bad arguments and
    // an earlier stall also give -1.
    int read(void *buffer, int length, net_address **from) override {
        if (from) *from = nullptr;
        if (!buffer || length < 0) return -1;
        if (length == 0) return 0;
        auto *out = static_cast<std::uint8_t *>(buffer);
        int done = 0;
        std::unique_lock<std::mutex> lock(stream->mutex);
        if (failed) return -1;
        while (done < length) {
            if (stream->messages.empty()) {
                if (stream->closed) return done ? done : -1;
                const std::uint64_t mark = stream->received;
                const auto limit = std::chrono::milliseconds(std::max(0, limits().stall_ms));
                // The condition looks at the running total, and each wait begins with a new mark,
                // so the limit applies to a silence and not to the whole read. A peer that sends
                // slowly but steadily can take much longer.
                if (!stream->changed.wait_for(lock, limit, [&] { return stream->received != mark || stream->closed; })) {
                    // Released because stall locks the stream's mutex itself.
                    lock.unlock();
                    stall();
                    return done ? done : -1;
                }
                continue;
            }
            auto &front = stream->messages.front();
            // With messages of 5 and 8 bytes, a read of 7 takes 5 and removes the first, then
            // takes 2 of the second. That leaves offset 2, queued 8 and 6 bytes available.
            const std::size_t take = std::min(front.size() - stream->offset, static_cast<std::size_t>(length - done));
            std::memcpy(out + done, front.data() + stream->offset, take);
            done += static_cast<int>(take);
            stream->offset += take;
            if (stream->offset == front.size()) {
                stream->queued -= front.size();
                stream->messages.pop_front();
                stream->offset = 0;
            }
        }
        waiting_since = 0;
        return length;
    }

    // Returns `length` or -1, never a part. After -1 some pieces may already have gone out. The
    // send backlog is not looked at here, so callers should ask ready_to_write first. A
    // destination is refused, because a stream has one peer only.
    int write(const void *data, int length, const net_address *to) override {
        if (to || !data || length < 0) return -1;
        if (length == 0) return 0;
        std::shared_ptr<rtc::data_channel> channel;
        {
            std::lock_guard<std::mutex> lock(stream->mutex);
            if (failed || !stream->open || stream->closed) return -1;
            channel = stream->channel;
        }
        if (!channel) return -1;
        const std::size_t max = channel->max_message_size();
        auto *bytes = static_cast<const std::uint8_t *>(data);
        for (std::size_t off = 0; off < static_cast<std::size_t>(length); off += max) {
            // If the channel takes 16384 bytes at a time, 40000 bytes go out as 16384, 16384 and
            // 7232. The reader joins them again, as message borders mean nothing in a stream.
            const std::size_t n = std::min(max, static_cast<std::size_t>(length) - off);
            if (!channel->send(bytes + off, n)) return -1;
        }
        return length;
    }

private:
    const webrtc_limits &limits() const { return transport->limits(); }
    void stall() {
        net_log(kModule, "WebRTC stream gave up: no data from the peer for %d ms", limits().stall_ms);
        std::shared_ptr<rtc::data_channel> channel;
        {
            // The mutex covers only the flag and the copy of the pointer; the channel is closed
            // after its release, since closing can lead to callbacks that take it.
            std::lock_guard<std::mutex> lock(stream->mutex);
            failed = true;
            channel = stream->channel;
        }
        if (channel) channel->close();
    }

    std::shared_ptr<stream_state> stream;
    // Guarded by the stream's mutex.
    bool failed = false;
    std::uint64_t waiting_since = 0, waiting_mark = 0;
};

// The game's datagram socket. One of them serves all peers, with the address given to write
// choosing the channel. The transport delivers to the newest one only.
class webrtc_datagram_socket : public webrtc_socket_base {
public:
    webrtc_datagram_socket(webrtc_protocol::impl *t, std::shared_ptr<datagram_state> s)
        : webrtc_socket_base(t), state(std::move(s)) {}
    ~webrtc_datagram_socket() override {
        std::lock_guard<std::mutex> lock(state->mutex);
        // A callback may already hold the record at this moment; the flag makes it drop its
        // datagram instead of queueing it for nobody.
        state->closed = true;
        state->queue.clear();
    }
    int error() override {
        std::lock_guard<std::mutex> lock(state->mutex);
        return state->closed || state->peer_lost;
    }
    int ready_to_read() override {
        std::lock_guard<std::mutex> lock(state->mutex);
        return !state->queue.empty();
    }
    int ready_to_write() override {
        std::lock_guard<std::mutex> lock(state->mutex);
        return !state->closed && !state->peer_lost;
    }
    int write(const void *data, int length, const net_address *to) override {
        if (!to || to->protocol_type() != net_address::kWebRtcAddress || !data || length < 0) return -1;
        std::uint16_t port = 0;
        {
            // The port is copied and the lock released before send_datagram takes the transport's
            // mutex. Holding both here would reverse the order used when a channel is lost, and
            // the two threads could block each other.
            std::lock_guard<std::mutex> lock(state->mutex);
            if (state->closed || state->peer_lost) return -1;
            port = state->port;
        }
        auto *dest = static_cast<const webrtc_address *>(to);
        return transport->send_datagram(dest->peer, port, dest->port, data, length) ? length : -1;
    }
    int read(void *buffer, int length, net_address **from) override {
        if (from) *from = nullptr;
        if (!buffer || length < 0) return -1;
        std::lock_guard<std::mutex> lock(state->mutex);
        // 0 with no sender means that nothing was waiting. An empty datagram gives 0 too, but with
        // a sender. What was received before the peer was lost can still be read.
        if (state->queue.empty()) return 0;
        datagram_packet packet = std::move(state->queue.front());
        state->queue.pop_front();
        // A datagram longer than the buffer is cut, and the rest is lost with the packet.
        const std::size_t n = std::min(packet.payload.size(), static_cast<std::size_t>(length));
        if (n) std::memcpy(buffer, packet.payload.data(), n);
        if (from) *from = new webrtc_address(packet.peer, packet.source_port);
        return static_cast<int>(n);
    }

private:
    std::shared_ptr<datagram_state> state;
};

// Hands out the streams that incoming_channel has queued. It cannot read or write itself, and
// readable means that accept has something to return.
class webrtc_server_socket : public webrtc_socket_base {
public:
    webrtc_server_socket(webrtc_protocol::impl *t, std::shared_ptr<listener_state> l)
        : webrtc_socket_base(t), listener(std::move(l)) {}
    ~webrtc_server_socket() override {
        std::deque<pending_stream> pending;
        {
            std::lock_guard<std::mutex> lock(listener->mutex);
            // Set under the same lock that incoming_channel holds when it queues a stream, so no
            // stream can slip in after the list has been emptied. Streams already accepted are not
            // touched.
            listener->closed = true;
            pending.swap(listener->pending);
        }
        for (auto &p : pending) {
            std::shared_ptr<rtc::data_channel> channel;
            {
                std::lock_guard<std::mutex> lock(p.stream->mutex);
                channel = p.stream->channel;
            }
            if (channel) channel->close();
        }
    }
    int error() override {
        std::lock_guard<std::mutex> lock(listener->mutex);
        return listener->closed;
    }
    int ready_to_read() override {
        std::lock_guard<std::mutex> lock(listener->mutex);
        return !listener->pending.empty();
    }
    int ready_to_write() override { return 0; }
    int read(void *, int, net_address **from) override {
        if (from) *from = nullptr;
        return -1;
    }
    int write(const void *, int, const net_address *) override { return -1; }
    net_socket *accept(net_address *&peer) override {
        peer = nullptr;
        pending_stream p;
        {
            std::lock_guard<std::mutex> lock(listener->mutex);
            if (listener->pending.empty()) return nullptr;
            p = std::move(listener->pending.front());
            listener->pending.pop_front();
        }
        // The port is 0 because a stream channel carries none. The caller receives both objects;
        // peer stays null when nothing was waiting.
        peer = new webrtc_address(p.peer, 0);
        return new webrtc_stream_socket(transport, std::move(p.stream));
    }

private:
    std::shared_ptr<listener_state> listener;
};

}  // namespace

// ---------------------------------------------------------------------------
// The transport.

webrtc_protocol webrtc;

webrtc_protocol::webrtc_protocol() : p_(std::make_unique<impl>()) { p_->owner = this; }

webrtc_protocol::~webrtc_protocol() {
    p_->reset();
    // If no signaling connection was ever begun, no callback can be under way, and there is
    // nothing to wait for.
    if (!p_->used) return;
    // Callbacks already on their way finish before the record goes.
    std::mutex m;
    std::condition_variable cv;
    auto done = std::make_shared<bool>(false);
    rtc::post([&m, &cv, done] {
        std::lock_guard<std::mutex> lock(m);
        *done = true;
        cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(m);
    cv.wait_for(lock, std::chrono::seconds(1), [&] { return *done; });
}

void webrtc_protocol::configure_host(const std::string &url) {
    // Called before locking, since reset takes the same mutex. It must also come before the new
    // values, because it sets the mode back to 0.
    p_->reset();
    std::lock_guard<std::mutex> lock(p_->mutex);
    p_->mode = 1;
    p_->signal_url = url;
    p_->requested_code.clear();
}

void webrtc_protocol::configure_client(const std::string &url, const std::string &code) {
    p_->reset();
    std::string upper = code;
    // Only a to z are changed, independent of the locale. Other characters stay as they are and
    // are refused later by the room code check.
    for (char &c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    std::lock_guard<std::mutex> lock(p_->mutex);
    p_->mode = 2;
    p_->signal_url = url;
    p_->requested_code = upper;
}

bool webrtc_protocol::requested() const {
    std::lock_guard<std::mutex> lock(p_->mutex);
    return p_->mode != 0;
}

std::string webrtc_protocol::signal_server() const {
    std::lock_guard<std::mutex> lock(p_->mutex);
    return p_->signal_url;
}

std::string webrtc_protocol::room_code() const {
    std::lock_guard<std::mutex> lock(p_->mutex);
    // Empty until the welcome has arrived, and again after a reset.
    return p_->room_code;
}

net_address *webrtc_protocol::get_local_address() {
    std::lock_guard<std::mutex> lock(p_->mutex);
    // Before the welcome there is no id, so a placeholder name is used.
    return new webrtc_address(p_->local_id.empty() ? "local" : p_->local_id, 0);
}

net_address *webrtc_protocol::get_node_address(const char *&name, int port, int) {
    if (!name || !*name) return nullptr;
    // The whole text is consumed, whatever it says: a guest can reach only its host, so any name
    // that is not empty stands for "host".
    name += std::strlen(name);
    // Only the low 16 bits of the port are kept, so 65541 becomes 5.
    return new webrtc_address("host", static_cast<std::uint16_t>(port & 0xffff));
}

int webrtc_protocol::installed() {
    std::lock_guard<std::mutex> lock(p_->mutex);
    return p_->mode != 0;
}

void webrtc_protocol::cleanup() { p_->reset(); }

// Counts the sockets that have something to report. With `block` set it looks again every
// millisecond until the count is above zero, and it has no time limit of its own.
int webrtc_protocol::select(bool block) {
    p_->sweep_lingering(now_ms());
    for (;;) {
        std::vector<webrtc_socket_base *> copy;
        {
            std::lock_guard<std::mutex> lock(p_->mutex);
            // The sockets are asked without the mutex, so that callbacks are not held up. The
            // copied pointers must stay valid meanwhile: no other thread may delete a socket
            // during a pass.
            copy = p_->sockets;
        }
        int count = 0;
        for (auto *s : copy) count += s->counts();
        if (!block || count) return count;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

net_socket *webrtc_protocol::connect_to_server(const net_address *address, net_socket::socket_type type) {
    if (!address || address->protocol_type() != net_address::kWebRtcAddress) return nullptr;
    if (!p_->ensure_signaling()) return nullptr;
    impl &d = *p_;
    // A datagram socket is returned without waiting for the peer, so writes fail until the channel
    // is open. It replaces any earlier one as the receiver of incoming datagrams.
    if (type == net_socket::SOCKET_DATAGRAM) {
        auto state = std::make_shared<datagram_state>();
        {
            std::lock_guard<std::mutex> lock(d.mutex);
            d.datagram = state;
        }
        return new webrtc_datagram_socket(&d, state);
    }
    std::shared_ptr<webrtc_peer> peer;
    {
        std::unique_lock<std::mutex> lock(d.mutex);
        if (d.mode == 2) {
            // An open datagram channel is taken as the sign that the connection works. A signaling
            // failure or a closed peer also ends the wait, so that a lost cause does not use up
            // the whole limit; the state is then tested again.
            auto ready = [&] {
                if (!d.failure.empty()) return true;
                auto it = d.peers.find(d.host_id);
                return it != d.peers.end() &&
                       (it->second->closed || (it->second->datagram && it->second->datagram->is_open()));
            };
            d.changed.wait_for(lock, std::chrono::milliseconds(limits.peer_ms), ready);
            auto it = d.peers.find(d.host_id);
            if (it != d.peers.end() && !it->second->closed && it->second->datagram && it->second->datagram->is_open()) {
                peer = it->second;
            } else {
                lock.unlock();
                std::fprintf(stderr, "Online multiplayer: timed out while establishing the peer connection\n");
                return nullptr;
            }
        } else {
            const std::string &want = static_cast<const webrtc_address *>(address)->peer;
            // A host opens a stream to the guest named by the address and does not wait: an
            // unknown name gives null at once.
            auto it = d.peers.find(want == "host" ? d.host_id : want);
            if (it == d.peers.end()) return nullptr;
            peer = it->second;
        }
    }
    if (!peer->connection) return nullptr;
    auto stream = std::make_shared<stream_state>();
    std::shared_ptr<rtc::data_channel> channel;
    try {
        // The random part gives the streams of one connection different labels; the prefix is what
        // the other side recognises.
        channel = peer->connection->create_data_channel(kStreamPrefix + webrtc_detail::random_id(12), false);
    } catch (const std::exception &e) {
        net_log(kModule, "Unable to create reliable WebRTC channel: %s", e.what());
        return nullptr;
    }
    d.bind_stream_channel(stream, channel);
    bool open = false;
    {
        std::unique_lock<std::mutex> lock(stream->mutex);
        // Stops at whichever comes first: open, closed or the time limit. The test after it also
        // covers a channel that opened and closed again in between.
        stream->changed.wait_for(lock, std::chrono::milliseconds(limits.stream_open_ms),
                                 [&] { return stream->open || stream->closed; });
        open = stream->open && !stream->closed;
    }
    if (!open) {
        // Closed with the stream's lock released.
        channel->reset_callbacks();
        channel->close();
        return nullptr;
    }
    return new webrtc_stream_socket(&d, stream);
}

// Makes either the datagram socket bound to `port` or the listener for streams. Waiting for the
// signaling server can block it. For a listener the port is only checked, since incoming streams
// name none.
net_socket *webrtc_protocol::create_listen_socket(int port, net_socket::socket_type type) {
    if (static_cast<unsigned>(port) > 65535u) return nullptr;
    if (!p_->ensure_signaling()) return nullptr;
    impl &d = *p_;
    if (type == net_socket::SOCKET_DATAGRAM) {
        auto state = std::make_shared<datagram_state>();
        state->port = static_cast<std::uint16_t>(port);
        {
            std::lock_guard<std::mutex> lock(d.mutex);
            d.datagram = state;
        }
        return new webrtc_datagram_socket(&d, state);
    }
    auto l = std::make_shared<listener_state>();
    std::string code;
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        d.listener = l;
        if (d.mode == 1) code = d.room_code;
    }
    // Streamer mode keeps the code off the terminal, where viewers could read it. Without a
    // configuration the code is shown. Guests print nothing, as only a host fills it in.
    if (!code.empty() && !(main_net_cfg && main_net_cfg->streamer_mode)) {
        std::printf("Online room code: %s\n", printable(code).c_str());
        // Flushed so that the code appears at once even when the output goes to a pipe or a file.
        std::fflush(stdout);
    }
    return new webrtc_server_socket(&d, l);
}

}  // namespace ferox
