// The room-code transport: its signalling rules on their own, then a host
// and a guest transport of this process meeting through the signalling
// server (a separate process) on loopback in the test's private network.
#include "net/webrtc.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <numeric>
#include <thread>

#include "net/innet.h"
#include "net/private_network.h"
#include "net/rtc_wait.h"
#include "net/scripted_signal_server.h"
#include "net/signal_server_process.h"


namespace ferox {
namespace {

using namespace std::chrono_literals;
using test::eventually;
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

// What a guest or a host transport makes of a server that sends `script`
// (text frames; "<close>" closes, "<binary>" sends a binary frame) as soon
// as it connects.
struct signalling_outcome {
    bool usable = false;
    std::string err, code, path;
};

signalling_outcome against(const std::vector<std::string> &script, bool as_host, const std::string &want_code = {},
                           int limit_ms = 3000) {
    test::scripted_signal_server s;
    s.on_connect = [&](std::size_t i, const std::string &) {
        for (auto &m : script) {
            if (m == "<close>") s.close(i);
            else if (m == "<binary>") s.send_binary(i, "{\"type\":\"welcome\"}");
            else s.send(i, m);
        }
    };
    signalling_outcome o;
    if (!s.start()) return o;
    webrtc_protocol t;
    t.limits.signaling_ms = limit_ms;
    if (as_host) t.configure_host(s.url() + "//");
    else t.configure_client(s.url(), "abc234");
    const char *name = "x";
    std::unique_ptr<net_address> there(t.get_node_address(name, 1, 0));
    testing::internal::CaptureStderr();
    std::unique_ptr<net_socket> sock(as_host ? t.create_listen_socket(1, net_socket::SOCKET_DATAGRAM)
                                             : t.connect_to_server(there.get(), net_socket::SOCKET_DATAGRAM));
    o.err = testing::internal::GetCapturedStderr();
    o.usable = sock != nullptr;
    // A later welcome may still be on its way.
    for (int i = 0; i < 200 && !want_code.empty() && t.room_code() != want_code; i++)
        std::this_thread::sleep_for(10ms);
    o.code = t.room_code();
    o.path = s.path(0);
    sock.reset();
    t.cleanup();
    return o;
}

TEST(WebRtcScriptedServer, WhatTheServerSaysBeforeAndInTheWelcome) {
    FEROX_NEED_PRIVATE_NETWORK();
    const std::string ice = R"("iceServers":[{"urls":"stun:127.0.0.1:3478"}])";
    const std::string guest_welcome = R"({"type":"welcome","id":"g-1","hostId":"h-1",)" + ice + "}";
    struct row {
        bool host;
        std::vector<std::string> script;
        bool usable;
        std::string err;   // expected on standard error
        std::string code;  // the room code afterwards, when usable
    } rows[] = {
        // A guest's welcome without "code" takes the code it asked for
        // (turned to upper case); a host has none to fall back on.
        {false, {guest_welcome}, true, "", "ABC234"},
        {true,
         {R"({"type":"welcome","id":"h-1","hostId":"h-1",)" + ice + "}"},
         false,
         "Online multiplayer: signaling server returned an incomplete welcome message\n",
         ""},
        {true, {R"({"type":"welcome","id":"h-1","hostId":"h-1","code":"QWE234",)" + ice + "}"}, true, "", "QWE234"},
        {false,
         {R"({"type":"welcome","hostId":"h-1","code":"ABC234",)" + ice + "}"},
         false,
         "Online multiplayer: signaling server returned an incomplete welcome message\n",
         ""},
        {false,
         {R"({"type":"welcome","id":"g-1","hostId":"h-1","iceServers":[{"urls":"turn:127.0.0.1:3478"}]})"},
         false,
         "Online multiplayer: signaling server provided invalid ICE configuration: signaling server did not provide "
         "an ICE server\n",
         ""},
        {false,
         {R"({"type":"welcome","id":"g-1","hostId":"h-1"})"},
         false,
         "Online multiplayer: signaling server provided invalid ICE configuration: signaling server did not provide "
         "an ICE server\n",
         ""},
        // Server texts reach the terminal without control characters.
        {false, {R"({"type":"error","message":"room\u001b[2J gone"})"}, false, "Online multiplayer: room[2J gone\n", ""},
        {false, {R"({"type":"error"})"}, false, "Online multiplayer: signaling server rejected the request\n", ""},
        {false,
         {R"({"type":"welcome","id":"g-1","hostId":"h-1","warning":"be\ncareful",)" + ice + "}"},
         true,
         "Online multiplayer warning: becareful\n",
         "ABC234"},
        // Invalid and unknown messages change nothing.
        {false,
         {"<binary>", "not json", "[1]", R"({"type":5})", R"({"type":"welcome","id":7,"hostId":"h-1",)" + ice + "}",
          R"({"type":"error","message":7})", R"({"hello":1})", R"({"type":"party"})", guest_welcome},
         true,
         "",
         "ABC234"},
        // A second welcome replaces the first's ids and code.
        {false,
         {R"({"type":"welcome","id":"g-1","hostId":"h-1","code":"AAAAAA",)" + ice + "}",
          R"({"type":"welcome","id":"g-2","hostId":"h-2","code":"BBBBBB",)" + ice + "}"},
         true,
         "",
         "BBBBBB"},
        {false, {"<close>"}, false, "Online multiplayer: signaling connection closed\n", ""},
    };
    for (auto &r : rows) {
        const auto o = against(r.script, r.host, r.code);
        const std::string what = r.script.front();
        EXPECT_EQ(o.usable, r.usable) << what << "\n" << o.err;
        EXPECT_NE(o.err.find(r.err), std::string::npos) << what << "\n" << o.err;
        if (r.err.empty()) {
            EXPECT_EQ(o.err.find("Online multiplayer: "), std::string::npos) << what << "\n" << o.err;
        }
        if (r.usable) {
            EXPECT_EQ(o.code, r.code) << what;
        }
        EXPECT_EQ(o.path, r.host ? "/v1/rooms/host" : "/v1/rooms/ABC234") << what;
    }
    // No welcome at all.
    const auto o = against({}, false, "", 300);
    EXPECT_FALSE(o.usable);
    EXPECT_NE(o.err.find("Online multiplayer: timed out while connecting to the signaling server\n"), std::string::npos)
        << o.err;
}

bool starts_with(const std::string &s, const std::string &p) { return s.rfind(p, 0) == 0; }
bool ends_with(const std::string &s, const std::string &p) {
    return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

// A host and a guest meeting through a relay the test runs itself: the
// exact frames each side sends, the guest ignoring what does not come from
// its host, candidates relayed without their media id, and a guest id that
// comes back without having left.
TEST(WebRtcScriptedServer, AHostAndAGuestThroughTheTestsRelay) {
    FEROX_NEED_PRIVATE_NETWORK();
    rtc::set_loopback_candidates(true);
    using json = nlohmann::json;
    const std::string ice = R"("iceServers":[{"urls":"stun:127.0.0.1:3478"}])";
    test::scripted_signal_server s;
    std::atomic<bool> relay{true};
    std::size_t host_conn = 0, guest_conn = 0;
    s.on_connect = [&](std::size_t i, const std::string &path) {
        if (ends_with(path, "/host")) {
            host_conn = i;
            s.send(i, R"({"type":"welcome","id":"h-1","hostId":"h-1","code":"QWE234",)" + ice + "}");
            return;
        }
        guest_conn = i;
        s.send(i, R"({"type":"welcome","id":"g-1","hostId":"h-1",)" + ice + "}");
        // Before the host's offer: nothing here may make the guest act.
        s.send(i, R"({"type":"peer-joined","id":"g-9"})");
        s.send(i, R"({"type":"signal","from":"h-1"})");
        s.send(i, R"({"type":"signal","from":"h-1","signalType":"answer","description":"v=0\r\n"})");
        s.send(host_conn, R"({"type":"peer-joined","id":"g-1"})");
    };
    s.on_frame = [&](std::size_t i, const std::string &text) {
        if (!relay) return;
        json m = json::parse(text);
        const bool from_host = i == host_conn;
        json out = {{"type", "signal"}, {"from", from_host ? "h-1" : "g-1"}, {"signalType", m["signalType"]}};
        if (m.contains("description")) out["description"] = m["description"];
        if (m.contains("candidate")) out["candidate"] = m["candidate"];
        // The host's candidates go without "mid": the guest takes "0".
        if (!from_host && m.contains("mid")) out["mid"] = m["mid"];
        if (from_host && m["signalType"] == "offer") {
            // The same offer from someone who is not the host is ignored.
            json rogue = out;
            rogue["from"] = "g-9";
            s.send(guest_conn, rogue.dump());
        }
        s.send(from_host ? guest_conn : host_conn, out.dump());
    };
    ASSERT_TRUE(s.start());

    auto host = std::make_unique<webrtc_protocol>(), guest = std::make_unique<webrtc_protocol>();
    for (auto *t : {host.get(), guest.get()}) {
        t->limits.signaling_ms = 5000;
        t->limits.peer_ms = 10000;
        t->limits.stream_open_ms = 10000;
    }
    host->configure_host(s.url());
    std::unique_ptr<net_socket> listen(host->create_listen_socket(20202, net_socket::SOCKET_STREAM));
    ASSERT_TRUE(listen);
    guest->configure_client(s.url(), "qwe234");
    const char *name = "x";
    std::unique_ptr<net_address> there(guest->get_node_address(name, 20202, 0));
    std::unique_ptr<net_socket> stream(guest->connect_to_server(there.get(), net_socket::SOCKET_STREAM));
    ASSERT_TRUE(stream);
    std::unique_ptr<net_socket> accepted;
    net_address *peer = nullptr;
    ASSERT_TRUE(eventually([&] {
        accepted.reset(listen->accept(peer));
        return accepted != nullptr;
    }));
    delete peer;

    // Every frame is compact JSON with its keys in byte order.
    auto check_frames = [&](std::size_t conn, const std::string &to, const char *kind) {
        int descriptions = 0, candidates = 0;
        for (const std::string &f : s.received(conn)) {
            if (starts_with(f, R"({"description":"v=0\r\n)")) {
                EXPECT_TRUE(ends_with(f, std::string(R"(","signalType":")") + kind + R"(","to":")" + to +
                                             R"(","type":"signal"})"))
                    << f;
                descriptions++;
            } else {
                EXPECT_TRUE(starts_with(f, R"({"candidate":"candidate:)")) << f;
                EXPECT_NE(f.find(R"(","mid":")"), std::string::npos) << f;
                EXPECT_TRUE(ends_with(f, R"(","signalType":"candidate","to":")" + to + R"(","type":"signal"})")) << f;
                candidates++;
            }
        }
        EXPECT_EQ(descriptions, 1) << kind;
        EXPECT_GE(candidates, 1) << kind;
    };
    relay = false;
    check_frames(host_conn, "g-1", "offer");
    // Nothing went to the pretend host or the guest named in "peer-joined".
    check_frames(guest_conn, "h-1", "answer");

    // The signalling connection closing after the welcome: the transport
    // stays usable and the peer connection goes on working.
    s.close(guest_conn);
    std::this_thread::sleep_for(200ms);
    std::unique_ptr<net_socket> dgram(guest->connect_to_server(there.get(), net_socket::SOCKET_DATAGRAM));
    EXPECT_TRUE(dgram);
    ASSERT_EQ(stream->write("ping", 4), 4);
    char buf[4];
    EXPECT_EQ(accepted->read(buf, 4), 4);

    // The guest's id comes back without a "peer-left" (its signalling
    // connection was renewed): the host starts over with a new offer, and
    // what was left of the old connection ends.
    s.send(host_conn, R"({"type":"peer-joined","id":"g-1"})");
    EXPECT_TRUE(eventually([&] {
        int offers = 0;
        for (const std::string &f : s.received(host_conn)) offers += f.find(R"("signalType":"offer")") != std::string::npos;
        return offers == 2;
    }));
    EXPECT_TRUE(eventually([&] { return accepted->error() != 0; }));

    dgram.reset();
    stream.reset();
    accepted.reset();
    listen.reset();
    guest.reset();
    host.reset();
    rtc::wait_for_teardown(5000);
}

using server_process = test::signal_server_process;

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

TEST_F(WebRtcRoom, AnAnswerWrittenRightBeforeTheStreamIsDeletedArrives) {
    meet();
    // As the host's file server does: it reads a request, writes the
    // answer and deletes its stream at once; the guest reads the answer.
    // On a busy machine the close used to overtake the answer's last
    // message and the guest saw a stream that ended without it.
    const char *name = "x";
    std::unique_ptr<net_address> there(guest->get_node_address(name, 20202, 0));
    std::vector<std::uint8_t> answer(70000);
    std::iota(answer.begin(), answer.end(), 3);
    for (int round = 0; round < 12; round++) {
        SCOPED_TRACE(round);
        std::unique_ptr<net_socket> ask(guest->connect_to_server(there.get(), net_socket::SOCKET_STREAM));
        ASSERT_TRUE(ask);
        const std::uint8_t request = '4';
        ASSERT_EQ(ask->write(&request, 1), 1);
        std::unique_ptr<net_socket> served;
        net_address *peer = nullptr;
        ASSERT_TRUE(eventually([&] {
            served.reset(host_listen->accept(peer));
            return served != nullptr;
        }));
        delete peer;
        std::uint8_t got_request = 0;
        ASSERT_EQ(served->read(&got_request, 1), 1);
        EXPECT_EQ(got_request, request);
        // Small answers are one message, the last round's spans two.
        const int n = round % 3 == 2 ? static_cast<int>(answer.size()) : 1 + round;
        ASSERT_EQ(served->write(answer.data(), n), n);
        served.reset();
        std::vector<std::uint8_t> got(n);
        ASSERT_EQ(ask->read(got.data(), n), n);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), answer.begin()));
        // Then the stream ends for the guest.
        EXPECT_EQ(ask->read(got.data(), 1), -1);
        EXPECT_TRUE(ask->error());
    }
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
    // The guest names its host "host": what the host sends must compare
    // equal to the address the guest was given for it, or a game client
    // that keeps only its host's datagrams would drop them all.
    {
        std::unique_ptr<net_address> host_sender(from);
        const char *name = "any";
        std::unique_ptr<net_address> host_node(guest->get_node_address(name, 20203, 0));
        ASSERT_TRUE(host_sender);
        EXPECT_TRUE(host_node->equal(host_sender.get()));
        EXPECT_EQ(host_sender->get_port(), 20203);
        // And an answer to that sender reaches the host.
        ASSERT_EQ(guest_dgram->write("re", 2, host_sender.get()), 2);
        ASSERT_TRUE(eventually([&] { return host_dgram->ready_to_read(); }));
        EXPECT_EQ(host_dgram->read(buf, sizeof buf, nullptr), 2);
    }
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

TEST_F(WebRtcRoom, SocketsOutliveACleanupAndThenReportTheEnd) {
    meet();
    // A second stream the host never accepts, then the host's listening
    // socket goes: the waiting stream is closed on both sides.
    const char *name = "x";
    std::unique_ptr<net_address> there(guest->get_node_address(name, 20202, 0));
    std::unique_ptr<net_socket> waiting(guest->connect_to_server(there.get(), net_socket::SOCKET_STREAM));
    ASSERT_TRUE(waiting);
    ASSERT_TRUE(eventually([&] { return host_listen->ready_to_read() != 0; }));
    EXPECT_GE(host_listen->get_fd(), 100000);
    EXPECT_GT(waiting->get_fd(), host_listen->get_fd());
    host_listen.reset();
    EXPECT_TRUE(eventually([&] { return waiting->error() != 0; }));
    char buf[4];
    EXPECT_EQ(waiting->read(buf, 4), -1);

    // The host ends its session with its sockets still open: they stay
    // usable objects that report the end, and deleting them afterwards is
    // safe.
    ASSERT_EQ(guest_stream->write("ab", 2), 2);
    host->cleanup();
    EXPECT_FALSE(host->installed());
    ASSERT_TRUE(eventually([&] { return host_stream->error() != 0 || host_stream->ready_to_read() != 0; }));
    if (host_stream->ready_to_read()) {
        EXPECT_EQ(host_stream->read(buf, 2), 2);
    }
    EXPECT_TRUE(eventually([&] { return host_stream->error() != 0; }));
    EXPECT_EQ(host_stream->read(buf, 1), -1);
    EXPECT_EQ(host_stream->write("x", 1), -1);
    EXPECT_EQ(host_dgram->write("x", 1, guest_peer.get()), -1);
    EXPECT_TRUE(eventually([&] { return guest_stream->error() != 0; }));
    waiting.reset();
    TearDownSockets();
}

TEST_F(WebRtcRoom, WhatAPeerCanMakeTheHostHoldIsBounded) {
    host->limits.max_pending_per_peer = 2;
    host->limits.max_datagrams = 3;
    host->limits.max_stream_bytes = 1000;
    meet();
    // Datagrams beyond the queue's bound are dropped, the oldest kept.
    std::unique_ptr<net_address> to_host(new webrtc_address("host", 20203));
    for (char c = '1'; c <= '5'; c++) ASSERT_EQ(guest_dgram->write(&c, 1, to_host.get()), 1);
    ASSERT_TRUE(eventually([&] { return host_dgram->ready_to_read() != 0; }));
    std::this_thread::sleep_for(300ms);
    std::string got;
    char c = 0;
    while (host_dgram->read(&c, 1, nullptr) == 1) got += c;
    EXPECT_EQ(got, "123");

    // Streams waiting to be accepted: two from this guest, the third closed.
    const char *name = "x";
    std::unique_ptr<net_address> there(guest->get_node_address(name, 20202, 0));
    std::unique_ptr<net_socket> a(guest->connect_to_server(there.get(), net_socket::SOCKET_STREAM));
    std::unique_ptr<net_socket> b(guest->connect_to_server(there.get(), net_socket::SOCKET_STREAM));
    std::unique_ptr<net_socket> refused(guest->connect_to_server(there.get(), net_socket::SOCKET_STREAM));
    ASSERT_TRUE(a && b);
    if (refused) {
        EXPECT_TRUE(eventually([&] { return refused->error() != 0; }));
    }
    net_address *peer = nullptr;
    std::unique_ptr<net_socket> first(host_listen->accept(peer));
    delete peer;
    std::unique_ptr<net_socket> second(host_listen->accept(peer));
    delete peer;
    EXPECT_TRUE(first && second);
    EXPECT_EQ(host_listen->accept(peer), nullptr);

    // A stream whose peer sends more than is left unread is cut off after
    // what fitted (nothing is read meanwhile).
    std::vector<std::uint8_t> block(600, 7);
    ASSERT_EQ(guest_stream->write(block.data(), 600), 600);
    ASSERT_EQ(guest_stream->write(block.data(), 600), 600);
    ASSERT_TRUE(eventually([&] { return host_stream->ready(1200) != 0; }));
    EXPECT_EQ(host_stream->ready(1200), -1);
    std::vector<std::uint8_t> in(1200);
    EXPECT_EQ(host_stream->read(in.data(), 1200), 600);
    EXPECT_EQ(host_stream->read(in.data(), 1), -1);
    EXPECT_TRUE(host_stream->error());
    first.reset();
    second.reset();
    a.reset();
    b.reset();
    refused.reset();
    TearDownSockets();
}

TEST_F(WebRtcRoom, OnlyAHostPrintsTheRoomCodeAndNotForStreamers) {
    net_configuration cfg;
    cfg.streamer_mode = true;
    net_configuration *saved = main_net_cfg;
    main_net_cfg = &cfg;
    host->configure_host(server.url());
    testing::internal::CaptureStdout();
    std::unique_ptr<net_socket> listen(host->create_listen_socket(20202, net_socket::SOCKET_STREAM));
    std::string out = testing::internal::GetCapturedStdout();
    main_net_cfg = saved;
    ASSERT_TRUE(listen);
    EXPECT_EQ(host->room_code().size(), 6u);
    EXPECT_EQ(out.find("Online room code"), std::string::npos) << out;

    guest->configure_client(server.url(), host->room_code());
    testing::internal::CaptureStdout();
    std::unique_ptr<net_socket> guest_listen(guest->create_listen_socket(20202, net_socket::SOCKET_STREAM));
    out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(guest_listen);
    EXPECT_EQ(out.find("Online room code"), std::string::npos) << out;
    net_address *peer = reinterpret_cast<net_address *>(1);
    EXPECT_EQ(guest_listen->accept(peer), nullptr);
    EXPECT_EQ(peer, nullptr);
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
