// The room-code transport: its signalling rules on their own, then a host
// and a guest transport of this process meeting through the signalling
// server (a separate process) on loopback in the test's private network.
#include "net/webrtc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <numeric>
#include <thread>

#include "net/private_network.h"
#include "net/signal_server_process.h"


namespace ferox {
namespace {

using namespace std::chrono_literals;
namespace d = webrtc_detail;

TEST(WebRtcSignalling, ConnectionUrls) {
    EXPECT_EQ(d::signal_url("ws://a:1//", true, ""), "ws://a:1/v1/rooms/host");
    EXPECT_EQ(d::signal_url("wss://a/p/", false, "ABC234"), "wss://a/p/v1/rooms/ABC234");
    EXPECT_TRUE(d::valid_room_code("ABC234"));
    for (const char *bad : {"", "ABC23", "ABC2345", "ABC10X", "ABCIOU", "abc234", "AB/234", "AB?234", "A..234"})
        EXPECT_FALSE(d::valid_room_code(bad)) << bad;
}

TEST(WebRtcSignalling, PlainWebSocketsOnlyForThisMachineAndPrivateNetworks) {
    struct row {
        const char *url;
        bool allowed, unencrypted;
    } rows[] = {
        {"wss://signal.example.org/", true, false},  {"ws://127.0.0.1:8080", true, true},
        {"ws://localhost/x", true, true},            {"ws://10.1.2.3", true, true},
        {"ws://172.16.0.1:1", true, true},           {"ws://172.32.0.1:1", false, true},
        {"ws://192.168.1.1/", true, true},           {"ws://[::1]:80/", true, true},
        {"ws://[fd00::1]/", true, true},             {"ws://[2001:db8::1]/", false, true},
        {"ws://8.8.8.8/", false, true},              {"ws://signal.example.org/", false, true},
        {"ws://user@8.8.8.8/", false, true},         {"ws://127.0.0.1.example.org/", false, true},
        {"http://127.0.0.1/", false, false},
    };
    for (auto &r : rows) {
        bool unencrypted = false;
        EXPECT_EQ(d::check_signal_url(r.url, &unencrypted).empty(), r.allowed) << r.url;
        EXPECT_EQ(unencrypted, r.unencrypted) << r.url;
    }
}

TEST(WebRtcSignalling, StunServersFromTheWelcome) {
    struct row {
        const char *json;
        std::vector<std::pair<std::string, int>> servers;  // empty: refused
    } rows[] = {
        {R"([{"urls":"stun:a.example:5000"}])", {{"a.example", 5000}}},
        {R"([{"urls":["stun:a.example:5000"]}])", {{"a.example", 5000}}},
        {R"([{"urls":"stun:a.example"}])", {{"a.example", 3478}}},
        {R"([{"urls":"stun:a.example:5000?transport=udp"}])", {{"a.example", 5000}}},
        {R"([{"urls":"stun:[::1]:5000"},{"urls":"stun:[::1]"}])", {{"::1", 5000}, {"::1", 3478}}},
        {R"([{"urls":"stun:2001:db8::1"}])", {{"2001:db8::1", 3478}}},
        {R"([{"urls":["stun:[::1","stun::5","stun:x:abc","stun:x:70000","stun:x:-1","stun:x:0","stun:ok: 7"]}])",
         {{"ok", 7}}},
        {R"([{"urls":"STUN:a:1"},{"urls":"turn:a:1"},{"username":"u"},7,{"urls":5},{"urls":"stun:b:2"}])", {{"b", 2}}},
        {R"([{"urls":"turn:a:1"}])", {}},
        {R"([])", {}},
        {R"({"urls":"stun:a:1"})", {}},
        {R"([{"urls":["stun:a:1",5]}])", {}},
    };
    for (auto &r : rows) {
        if (r.servers.empty()) {
            EXPECT_THROW(d::ice_configuration(r.json), std::invalid_argument) << r.json;
            continue;
        }
        rtc::configuration c;
        ASSERT_NO_THROW(c = d::ice_configuration(r.json)) << r.json;
        std::vector<std::pair<std::string, int>> got;
        for (auto &s : c.ice_servers) got.emplace_back(s.host, s.port);
        EXPECT_EQ(got, r.servers) << r.json;
    }
    EXPECT_EQ(d::printable("a\x1b[2Jb\nc\x7f"), "a[2Jbc");
    const std::string id = d::random_id(12);
    EXPECT_EQ(id.size(), 12u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos);
}

TEST(WebRtcAddress, NamesAPeerAndAPort) {
    webrtc_address a("p7", 20202), b("p7", 1), c("p8", 20202);
    EXPECT_EQ(a.protocol_type(), net_address::kWebRtcAddress);
    EXPECT_TRUE(a.equal(&b));
    EXPECT_FALSE(a.equal(&c));
    EXPECT_FALSE(a.equal(nullptr));
    EXPECT_EQ(a.set_port(65536), 0);
    EXPECT_EQ(a.set_port(-1), 0);
    EXPECT_EQ(a.get_port(), 20202);
    EXPECT_EQ(a.set_port(65535), 1);
    char buf[32];
    a.store_string(buf, sizeof buf);
    EXPECT_STREQ(buf, "webrtc:p7:65535");
    a.store_string(buf, 5);
    EXPECT_STREQ(buf, "webr");
    std::unique_ptr<net_address> copy(a.copy());
    EXPECT_TRUE(copy->equal(&a));
    EXPECT_EQ(copy->get_port(), 65535);

    webrtc_protocol t;
    const char *empty = "";
    EXPECT_EQ(t.get_node_address(empty, 5, 0), nullptr);
    const char *name = "anything:99/x";
    std::unique_ptr<net_address> host(t.get_node_address(name, 70000, 0));
    ASSERT_TRUE(host);
    EXPECT_EQ(static_cast<webrtc_address *>(host.get())->peer, "host");
    EXPECT_EQ(host->get_port(), 70000 & 0xffff);
    EXPECT_EQ(*name, 0);
    std::unique_ptr<net_address> local(t.get_local_address());
    EXPECT_EQ(static_cast<webrtc_address *>(local.get())->peer, "local");
    EXPECT_EQ(t.installed(), 0);
    EXPECT_EQ(t.connect_to_server(host.get(), net_socket::SOCKET_STREAM), nullptr);
}

using server_process = test::signal_server_process;

template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class WebRtcRoom : public ::testing::Test {
protected:
    void SetUp() override {
        FEROX_NEED_PRIVATE_NETWORK();
        rtc::set_loopback_candidates(true);
        ASSERT_TRUE(server.start());
        host = std::make_unique<webrtc_protocol>();
        guest = std::make_unique<webrtc_protocol>();
        for (auto *t : {host.get(), guest.get()}) {
            t->limits.signaling_ms = 5000;
            t->limits.peer_ms = 10000;
            t->limits.stream_open_ms = 10000;
            t->limits.stall_ms = 2000;
        }
    }
    void TearDown() override {
        // Sockets go before their transports.
        TearDownSockets();
        guest_peer.reset();
        guest.reset();
        host.reset();
        rtc::wait_for_teardown(5000);
    }

    // The host's listening and datagram sockets, then a guest with a
    // datagram socket and a stream to the host, accepted by the host.
    void meet() {
        host->configure_host(server.url());
        ASSERT_TRUE(host->installed());
        testing::internal::CaptureStdout();
        net_socket *listen = host->create_listen_socket(20202, net_socket::SOCKET_STREAM);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(listen);
        host_listen.reset(listen);
        code = host->room_code();
        ASSERT_EQ(code.size(), 6u);
        EXPECT_NE(out.find("Online room code: " + code + "\n"), std::string::npos) << out;
        host_dgram.reset(host->create_listen_socket(20203, net_socket::SOCKET_DATAGRAM));
        ASSERT_TRUE(host_dgram);

        std::string lower = code;
        for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        guest->configure_client(server.url(), lower);
        const char *name = lower.c_str();
        std::unique_ptr<net_address> there(guest->get_node_address(name, 20202, 0));
        ASSERT_TRUE(there);
        guest_dgram.reset(guest->connect_to_server(there.get(), net_socket::SOCKET_DATAGRAM));
        ASSERT_TRUE(guest_dgram);
        guest_stream.reset(guest->connect_to_server(there.get(), net_socket::SOCKET_STREAM));
        ASSERT_TRUE(guest_stream);
        EXPECT_EQ(guest->room_code(), code);

        net_address *peer = nullptr;
        ASSERT_TRUE(eventually([&] {
            net_socket *s = host_listen->accept(peer);
            if (s) host_stream.reset(s);
            return s != nullptr;
        }));
        guest_peer.reset(peer);
        EXPECT_EQ(guest_peer->get_port(), 0);
        std::unique_ptr<net_address> guest_self(guest->get_local_address());
        EXPECT_TRUE(guest_peer->equal(guest_self.get()));
    }

    server_process server;
    std::unique_ptr<webrtc_protocol> host, guest;
    std::unique_ptr<net_socket> host_listen, host_dgram, host_stream, guest_dgram, guest_stream;
    std::unique_ptr<net_address> guest_peer;
    std::string code;

    void TearDownSockets() {
        host_stream.reset();
        guest_stream.reset();
        host_dgram.reset();
        guest_dgram.reset();
        host_listen.reset();
    }
};

TEST_F(WebRtcRoom, StreamsCarryBytesBothWaysAcrossMessageBoundaries) {
    meet();
    // More than one channel message each way.
    std::vector<std::uint8_t> data(150000);
    std::iota(data.begin(), data.end(), 0);
    ASSERT_EQ(guest_stream->write(data.data(), static_cast<int>(data.size())), static_cast<int>(data.size()));
    std::vector<std::uint8_t> got(data.size());
    ASSERT_EQ(host_stream->read(got.data(), 6), 6);
    ASSERT_EQ(host_stream->read(got.data() + 6, static_cast<int>(data.size()) - 6), static_cast<int>(data.size()) - 6);
    EXPECT_TRUE(got == data);

    const char reply[] = "ok";
    EXPECT_EQ(host_stream->write(reply, 2, guest_peer.get()), -1);  // streams take no destination
    ASSERT_EQ(host_stream->write(reply, 2), 2);
    ASSERT_TRUE(eventually([&] { return guest_stream->ready(2) == 1; }));
    char back[2];
    EXPECT_EQ(guest_stream->read(back, 2), 2);
    EXPECT_EQ(std::string(back, 2), "ok");
    EXPECT_EQ(guest_stream->write(reply, 0), 0);
    EXPECT_TRUE(guest_stream->ready_to_write());

    // The guest closes: the host reads what arrived, then the stream ends.
    ASSERT_EQ(guest_stream->write("abcd", 4), 4);
    guest_stream.reset();
    char buf[10];
    EXPECT_EQ(host_stream->read(buf, 10), 4);
    EXPECT_EQ(host_stream->read(buf, 1), -1);
    EXPECT_TRUE(host_stream->error());
    TearDownSockets();
}

TEST_F(WebRtcRoom, DatagramsGoByPortAndTellTheirSender) {
    meet();
    host_dgram->read_selectable();
    const char hello[] = "hello";
    std::unique_ptr<net_address> to_host(new webrtc_address("host", 20203));
    EXPECT_EQ(guest_dgram->write(hello, 5, nullptr), -1);  // no default destination
    ASSERT_EQ(guest_dgram->write(hello, 5, to_host.get()), 5);
    ASSERT_TRUE(eventually([&] { return host_dgram->ready_to_read(); }));
    EXPECT_GE(host->select(false), 1);
    char buf[16];
    net_address *from = nullptr;
    ASSERT_EQ(host_dgram->read(buf, 3, &from), 3);  // cut to the buffer
    std::unique_ptr<net_address> sender(from);
    EXPECT_EQ(std::string(buf, 3), "hel");
    EXPECT_TRUE(sender->equal(guest_peer.get()));
    EXPECT_EQ(sender->get_port(), 0);  // the guest's socket came from connect_to_server

    // A frame for another port is not this socket's.
    to_host->set_port(9);
    ASSERT_EQ(guest_dgram->write(hello, 5, to_host.get()), 5);
    // The answer to the sender reaches the guest's socket, which takes
    // every port; an empty datagram is a datagram.
    ASSERT_EQ(host_dgram->write("", 0, sender.get()), 0);
    ASSERT_EQ(host_dgram->write("back", 4, sender.get()), 4);
    ASSERT_TRUE(eventually([&] { return guest_dgram->ready_to_read(); }));
    EXPECT_EQ(guest_dgram->read(buf, sizeof buf, &from), 0);
    delete from;
    ASSERT_TRUE(eventually([&] { return guest_dgram->ready_to_read(); }));
    EXPECT_EQ(guest_dgram->read(buf, sizeof buf, nullptr), 4);
    EXPECT_EQ(std::string(buf, 4), "back");
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(host_dgram->read(buf, sizeof buf, &from), 0);
    EXPECT_EQ(from, nullptr);
    std::unique_ptr<net_address> stranger(new webrtc_address("nobody", 1));
    EXPECT_EQ(host_dgram->write(hello, 5, stranger.get()), -1);
    TearDownSockets();
}

TEST_F(WebRtcRoom, AGuestThatLeavesIsSeenByTheHost) {
    meet();
    std::unique_ptr<net_address> to_guest(guest_peer->copy());
    to_guest->set_port(1);
    ASSERT_EQ(host_dgram->write("x", 1, to_guest.get()), 1);
    guest_stream.reset();
    guest_dgram.reset();
    guest->cleanup();
    EXPECT_FALSE(guest->installed());
    ASSERT_TRUE(eventually([&] { return host_stream->error() != 0; }));
    EXPECT_TRUE(eventually([&] { return host_dgram->write("x", 1, to_guest.get()) == -1; }));
    TearDownSockets();
}

TEST_F(WebRtcRoom, SignallingFailuresGiveNoSocketAndAMessage) {
    struct row {
        std::string url, code, message;
    } rows[] = {
        {server.url(), "ZZZZZZ", "Online multiplayer: room not found\n"},
        {server.url(), "ABC", "Online multiplayer: invalid room code"},
        {"ws://127.0.0.1:9", "ABC234", "Online multiplayer: signaling connection failed"},
        {"ws://127.0.0.1:9/", "ABC234", "no signaling server answered at ws://127.0.0.1:9/"},
        {"ws://8.8.8.8:9", "ABC234", "Online multiplayer: unencrypted ws://"},
    };
    for (auto &r : rows) {
        guest->configure_client(r.url, r.code);
        const char *name = "x";
        std::unique_ptr<net_address> there(guest->get_node_address(name, 1, 0));
        testing::internal::CaptureStderr();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(guest->connect_to_server(there.get(), net_socket::SOCKET_DATAGRAM), nullptr) << r.code;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << r.url;
        // A second try fails at once.
        EXPECT_EQ(guest->create_listen_socket(1, net_socket::SOCKET_STREAM), nullptr);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(r.message), std::string::npos) << err;
        // A second try says nothing more.
        EXPECT_EQ(err.find(r.message), err.rfind(r.message)) << err;
    }
}

}  // namespace
}  // namespace ferox
