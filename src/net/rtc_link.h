#pragma once
// Peer connections, data channels and the signalling WebSocket of online
// play, over GStreamer's webrtcbin (with libnice and its SCTP stack) and
// libsoup.  This layer adds what those libraries leave to their users:
//   - negotiation: the side that opens the first channel makes the offer,
//     and a remote offer is answered, without the caller taking part;
//   - a heartbeat on datagram channels, so that a dead peer is noticed
//     within seconds (the ICE layer reports failure only after half a
//     minute and never closes the channels): the connection then reports
//     `failed` and every channel reports closed;
//   - channel closes when the connection fails or is closed;
//   - a maximum message size that is never 0.
//
// Threads.  GLib's main loop runs on a thread of this layer; every callback
// of every object runs on that thread, one at a time, in the order the
// events happened.  A callback must not wait for another callback.  The
// operations may be called from any thread and never wait for a callback:
// closing a channel or a connection only starts the close, and its closed
// callback comes later on the loop thread.  Callbacks are stored; one set
// after its event happened (an open or closed channel) is called at once on
// the loop thread, and messages that arrive before a message callback is set
// are kept for it.  A callback can still be running on the loop thread when
// reset_callbacks() returns, so callbacks capture weak pointers only.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ferox::rtc {

struct ice_server {
    std::string host;
    std::uint16_t port = 3478;
};

// The peer-connection settings: the STUN servers (one of them is used).
struct configuration {
    std::vector<ice_server> ice_servers;
};

struct message {
    bool binary = true;
    std::vector<std::uint8_t> bytes;
};

enum class connection_state { fresh, connecting, connected, disconnected, failed, closed };
const char *to_string(connection_state state);

// Heartbeat settings of datagram channels.  A 1-byte message on a datagram
// channel is the heartbeat: it is sent every `interval_ms` and never handed
// to the caller; a connection whose peer has sent nothing on any channel
// for `timeout_ms` while its datagram channel is open is lost.  For tests.
struct heartbeat_settings {
    int interval_ms = 250;
    int timeout_ms = 4000;
};
void set_heartbeat(heartbeat_settings settings);
heartbeat_settings heartbeat();

// Makes loopback the local ICE address of connections made from now on
// (it is left out otherwise, unless the machine has no other interface
// that is up, as in the tests' private networks).
void set_loopback_candidates(bool on);

// Runs `fn` on the loop thread after everything posted before it.  For
// tests and for callers that need the loop's order.
void post(std::function<void()> fn);
// Waits until every closed connection's pipeline has been torn down; false
// when that takes longer than `timeout_ms`.  For an orderly exit.
bool wait_for_teardown(int timeout_ms);
// True on the loop thread.
bool on_loop_thread();

class data_channel;
class peer_connection;

class data_channel : public std::enable_shared_from_this<data_channel> {
public:
    struct detail;
    explicit data_channel(std::unique_ptr<detail> d);
    ~data_channel();
    data_channel(const data_channel &) = delete;
    data_channel &operator=(const data_channel &) = delete;

    const std::string &label() const;
    bool is_open() const;
    bool is_closed() const;
    // A datagram channel: ordered, never retransmitted, with the heartbeat.
    bool is_datagram() const;
    // Sends one binary message.  False, with the reason in `why`, when the
    // channel is not open or the message is larger than max_message_size()
    // (the channel stays open).  True also when the message is only queued.
    bool send(const void *data, std::size_t size, std::string *why = nullptr);
    // Sends one text message, under the same rules.
    bool send_text(const std::string &text, std::string *why = nullptr);
    // Bytes handed to send() and not yet passed to the SCTP stack.
    std::size_t buffered_amount() const;
    // The largest message send() takes; never 0.
    std::size_t max_message_size() const;
    // Starts closing; the closed callback follows on the loop thread.
    void close();

    void on_open(std::function<void()> cb);
    void on_closed(std::function<void()> cb);
    void on_error(std::function<void(std::string)> cb);
    void on_message(std::function<void(message)> cb);
    // Called when the buffered amount falls to `threshold` or below.
    void on_buffered_amount_low(std::size_t threshold, std::function<void()> cb);
    void reset_callbacks();

    detail &inner() { return *d_; }

private:
    std::unique_ptr<detail> d_;
};

class peer_connection : public std::enable_shared_from_this<peer_connection> {
public:
    struct detail;
    // Throws std::runtime_error when the media framework or its WebRTC
    // element cannot be started.
    static std::shared_ptr<peer_connection> create(const configuration &config);
    explicit peer_connection(std::unique_ptr<detail> d);
    ~peer_connection();
    peer_connection(const peer_connection &) = delete;
    peer_connection &operator=(const peer_connection &) = delete;

    // A new channel.  The first channel made before any remote description
    // makes this side the offering one.  Throws std::runtime_error when the
    // element refuses it.
    std::shared_ptr<data_channel> create_data_channel(const std::string &label, bool datagram);
    // Applies the peer's description ("offer" or "answer"); an offer is
    // answered through the local-description callback.  Throws
    // std::invalid_argument for an unknown type or SDP that does not parse.
    void set_remote_description(const std::string &type, const std::string &sdp);
    // Adds a candidate of the peer ("candidate:..." text, its media id).
    void add_remote_candidate(const std::string &candidate, const std::string &mid);
    connection_state state() const;
    // Starts closing: the state callback reports `closed`, every channel
    // reports closed, and the media pipeline is torn down on a thread of
    // this layer.
    void close();

    void on_local_description(std::function<void(std::string type, std::string sdp)> cb);
    void on_local_candidate(std::function<void(std::string candidate, std::string mid)> cb);
    void on_state_change(std::function<void(connection_state)> cb);
    void on_ice_state_change(std::function<void(std::string)> cb);
    void on_gathering_state_change(std::function<void(std::string)> cb);
    void on_data_channel(std::function<void(std::shared_ptr<data_channel>)> cb);
    void reset_callbacks();

    detail &inner() { return *d_; }

private:
    std::unique_ptr<detail> d_;
};

// A WebSocket client for the signalling server.
class web_socket : public std::enable_shared_from_this<web_socket> {
public:
    struct detail;
    static std::shared_ptr<web_socket> create();
    explicit web_socket(std::unique_ptr<detail> d);
    ~web_socket();
    web_socket(const web_socket &) = delete;
    web_socket &operator=(const web_socket &) = delete;

    // Starts connecting; the open callback, or the error callback followed
    // by the closed one, comes later.  Throws std::invalid_argument for a
    // URL that is not ws:// or wss:// or does not parse.  The connection
    // is given up after `timeout_ms`; once open, it pings every
    // `ping_interval_s` seconds.  Certificates are verified.
    void open(const std::string &url, int timeout_ms = 20000, int ping_interval_s = 20);
    bool is_open() const;
    // Sends one text frame (UTF-8); false when the socket is not open.
    bool send(const std::string &text);
    void close();

    void on_open(std::function<void()> cb);
    void on_error(std::function<void(std::string)> cb);
    void on_closed(std::function<void()> cb);
    void on_message(std::function<void(message)> cb);
    void reset_callbacks();

    detail &inner() { return *d_; }

private:
    std::unique_ptr<detail> d_;
};

}  // namespace ferox::rtc
