#pragma once
// The WebRTC room-code transport: a host and its guests find each other
// through a signalling server instead of addresses (the host is given a
// room code, guests join with it), and all game traffic then runs over
// peer-to-peer data channels.  One static object, `webrtc`, named "WebRTC
// room-code transport"; it is usable once the network set-up configured it
// as host or guest.
//
// Addresses are a peer id of the room plus a port; a guest calls its host
// "host".  Each peer connection carries one datagram channel
// ("ferox-udp-v1", frames of u16 source port, u16 destination port, the
// payload, little-endian) and a reliable channel per stream
// ("ferox-stream-v1:" and a random id).  A stream's bytes go as binary
// messages; the side that ends a stream sends one text message after its
// last bytes and leaves the channel open until the peer, having read up to
// that mark, closes it (or until the stall limit).  Closing at once would
// lose the last bytes: the media stack drops what it has not yet handed up
// when the peer's close arrives.
//
// Threads: the link layer's callbacks fill the shared records below; the
// game thread reads them.  Nothing destroys a channel or a connection while
// holding a lock one of those callbacks takes.  Nothing waits without a
// limit: signalling, the guest's wait for its host and a stream's opening
// have time limits, and a stream gives up on a peer that leaves a read
// unfinished for the stall limit (the stream then goes into error).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/protocol.h"
#include "net/rtc_link.h"

namespace ferox {

class webrtc_address : public net_address {
public:
    webrtc_address(std::string peer, std::uint16_t port) : peer(std::move(peer)), port(port) {}
    int protocol_type() const override { return kWebRtcAddress; }
    int equal(const net_address *other) const override;
    int set_port(int p) override;
    int get_port() const override { return port; }
    void print() const override;
    net_address *copy() const override { return new webrtc_address(peer, port); }
    // "webrtc:<peer>:<port>".
    void store_string(char *buffer, int size) const override;

    std::string peer;
    std::uint16_t port;
};

// How long the transport waits before it gives up, and how much a peer may
// make it hold.
struct webrtc_limits {
    int signaling_ms = 20000;    // the signalling server's welcome
    int peer_ms = 30000;         // a guest's wait for its host's datagram channel
    int stream_open_ms = 30000;  // a new stream's channel to open
    int stall_ms = 10000;        // a stream read (or a `ready(n)` wait) without a new byte
    std::size_t max_datagrams = 1024;          // queued per datagram socket
    std::size_t max_stream_bytes = 32u << 20;  // received and not yet read, per stream
    std::size_t max_pending = 64;              // streams waiting to be accepted
    std::size_t max_pending_per_peer = 16;
};

class webrtc_protocol : public net_protocol {
public:
    struct impl;
    webrtc_protocol();
    ~webrtc_protocol() override;

    // Host mode with this signalling base URL (after a reset).
    void configure_host(const std::string &url);
    // Guest mode for the room code, which is turned to upper case; a code
    // that is not six characters of the room alphabet makes the first
    // socket operation fail with a message.
    void configure_client(const std::string &url, const std::string &code);
    bool requested() const;
    // The signalling base URL last configured.
    std::string signal_server() const;
    std::string room_code() const;

    net_address *get_local_address() override;
    net_address *get_node_address(const char *&name, int port, int ignore_port) override;
    net_socket *connect_to_server(const net_address *address, net_socket::socket_type type) override;
    net_socket *create_listen_socket(int port, net_socket::socket_type type) override;
    int installed() override;
    const char *name() override { return "WebRTC room-code transport"; }
    int select(bool block) override;
    void cleanup() override;
    net_socket *start_notify(int, const void *, int) override { return nullptr; }
    void end_notify() override {}
    using net_protocol::connect_to_server;

    webrtc_limits limits;
    impl &state() { return *p_; }

private:
    std::unique_ptr<impl> p_;
};

extern webrtc_protocol webrtc;

// The pieces of signalling with rules of their own, for tests.
namespace webrtc_detail {
// The connection URL: the base without trailing "/", then "/v1/rooms/host"
// or "/v1/rooms/" and the code.
std::string signal_url(const std::string &base, bool host, const std::string &code);
// Whether the text is a room code (six characters of the room alphabet).
bool valid_room_code(const std::string &code);
// Whether a ws:// URL names this machine or a private network (plain text
// is refused elsewhere); wss:// is always allowed.  Empty when allowed,
// else why not.
std::string check_signal_url(const std::string &url, bool *unencrypted);
// The STUN servers of a welcome's "iceServers"; throws std::invalid_argument
// with the reason when there is none usable or the value is malformed.
rtc::configuration ice_configuration(const std::string &ice_servers_json);
// Text from the server made safe to print: control characters removed.
std::string printable(const std::string &text);
// A random id of lower-case letters and digits.
std::string random_id(std::size_t length);
}  // namespace webrtc_detail

}  // namespace ferox
