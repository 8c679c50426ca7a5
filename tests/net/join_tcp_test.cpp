// Joining over the real TCP/UDP transport, in a private network namespace:
// this machine's join handshake against a host scripted with plain POSIX
// sockets (every byte checked by code that shares nothing with ours), the
// host's side against a scripted joiner, and both noticing a peer that has
// hung up.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "conformance.h"
#include "net/exchange.h"
#include "net/gclient.h"
#include "net/gserver.h"
#include "net/innet.h"
#include "net/tcpip.h"
#include "platform/settings.h"
#include "posix_peer.h"
#include "private_network.h"
#include "shell/packet.h"
#include "world/view.h"

namespace ferox::test {
namespace {

// Thirty-two lower-case hex digits. The form matters: the last row of the failing joins has
// capitals in its identity and gets no further than the first step. On the wire the digits travel
// as 32 plain bytes with no length and no ending zero.
const char *const kMine = "0123456789abcdef0123456789abcdef";

// Builds by hand the globals a joining machine needs, without going through net_init: the
// transport, a configuration in state 2 (joining), the join records and a fresh base. A test that
// plays the host changes the state itself.
class JoinTcp : public ::testing::Test {
protected:
    void SetUp() override {
        FEROX_NEED_PRIVATE_NETWORK();
        ASSERT_TRUE(tcpip.installed());
        saved_settings = settings;
        settings.multiplayer.player_id = kMine;
        settings.general.player_lower_skin = 4;
        settings.general.player_upper_skin = 9;
        set_login("ann");
        prot = &tcpip;
        main_net_cfg = new net_configuration;
        main_net_cfg->state = 2;
        join_array = new join_record[kMaxClients];
        base = &local_base;
        base->reset();
    }
    void TearDown() override {
        // Destroying a std::thread that is still joinable ends the whole program, so a test that
        // stops early has its host joined here.
        if (host.joinable()) host.join();
        kill_net();
        // kill_net leaves the configuration alive for a next cycle, so it has to be deleted
        // separately.
        delete_net_config();
        base->reset();
        settings = saved_settings;
    }

    // The host's address as this machine's start-up finds it.
    static void aim_at(int port) {
        // An ASSERT in this helper only returns from the helper; the calling test records the
        // failure and runs on.
        main_net_cfg->port = static_cast<uint16_t>(port);
        const char *text = "127.0.0.1";
        net_server = tcpip.get_node_address(text, port, 0);
        ASSERT_NE(net_server, nullptr);
    }

    std::thread host;
    Settings saved_settings;
};

// What the scripted host does and what it saw.
struct HostScript {
    // 6 lets the joiner in and 7 says the host is full; after anything but 6 the script stops.
    int reply = 6;          // step 2
    bool send_terms = true; // step 4
    // Sent as two bytes, low byte first. An id of 0 does go out, but the joiner must take it as a
    // refusal.
    int id = 3;             // step 5, -1 for none
    // The opening byte, and the whole of step 3 with its leading length. got3 stays empty unless
    // step 3 arrived complete, which is how a test tells whether it was sent.
    std::vector<uint8_t> first, got3;
    // Atomic because the test sets it while the host's thread is polling it.
    std::atomic<bool> hang_up{false};
};

// Listens at once (so that the joiner finds the host), then plays the
// script on a thread of its own.
std::thread start_host(int port, HostScript &h);

// Owns the listener and the accepted stream, so returning from any point is what hangs up on the
// joiner.
void run_host(posix_fd listener, int port, HostScript &h) {
    if (!listener) return;
    posix_fd s = tcp_accept(listener.get());
    if (!s) return;
    uint8_t b = 0;
    if (recv_exact(s.get(), &b, 1) != 1) return;
    h.first.push_back(b);
    const uint8_t reply = static_cast<uint8_t>(h.reply);
    send_all(s.get(), &reply, 1);
    if (h.reply != 6) return;
    uint8_t L = 0;
    if (recv_exact(s.get(), &L, 1) != 1) return;
    // L counts the name with its ending zero. The fixed 36 bytes are 32 of identity, 2 skins and a
    // 2-byte datagram port: "ann" gives L = 4 and 40 bytes to read.
    std::vector<uint8_t> rest(static_cast<size_t>(L) + 36);
    if (recv_exact(s.get(), rest.data(), rest.size()) != rest.size()) return;
    h.got3.push_back(L);
    h.got3.insert(h.got3.end(), rest.begin(), rest.end());
    if (h.send_terms) {
        const int dport = port + 1;
        // The port goes low byte first: for 41700 the datagram port is 41701, sent as 229, 162.
        // The other bytes carry the values the handshake test looks for in the configuration
        // afterwards.
        const uint8_t terms[8] = {static_cast<uint8_t>(dport), static_cast<uint8_t>(dport >> 8), 7, 0, 1, 0, 2, 6};
        send_all(s.get(), terms, 8);
    }
    if (h.id >= 0) {
        const uint8_t id[2] = {static_cast<uint8_t>(h.id), static_cast<uint8_t>(h.id >> 8)};
        send_all(s.get(), id, 2);
    }
    // Keeps the stream until told to hang up (or a few seconds pass).
    wait_until([&] { return h.hang_up.load(); }, 5000);
}

std::thread start_host(int port, HostScript &h) {
    posix_fd listener = tcp_listen(port);
    EXPECT_TRUE(listener);
    // std::thread copies its arguments, so the script goes by reference for the test to see what
    // was recorded. It must outlive the thread.
    return std::thread(run_host, std::move(listener), port, std::ref(h));
}

TEST_F(JoinTcp, TheHandshakeBytesAndTheTermsTaken) {
    const int port = 41700;
    aim_at(port);
    HostScript h;
    host = start_host(port, h);

    const int id = request_server_entry();
    // Set before the join, which would otherwise wait out the host's five seconds. The join must
    // in turn come before the reads of first and got3, which have no lock.
    h.hang_up = true;
    host.join();

    EXPECT_EQ(id, 3);
    EXPECT_EQ(local_client_number, 3);
    ASSERT_NE(game_face, nullptr);
    EXPECT_EQ(typeid(*game_face), typeid(game_client));
    EXPECT_EQ(h.first, std::vector<uint8_t>({'6'}));
    std::vector<uint8_t> want = {4, 'a', 'n', 'n', 0};
    want.insert(want.end(), kMine, kMine + 32);
    const int mine = port + 2;  // the first free datagram port above the host's
    want.insert(want.end(), {4, 9, static_cast<uint8_t>(mine), static_cast<uint8_t>(mine >> 8)});
    EXPECT_EQ(h.got3, want);
    EXPECT_EQ(main_net_cfg->kills_to_win, 7);
    EXPECT_TRUE(main_net_cfg->coop);
    EXPECT_FALSE(main_net_cfg->lobby_wait);
    EXPECT_EQ(main_net_cfg->lobby_players, 2);
    EXPECT_EQ(main_net_cfg->max_players, 6);
    ASSERT_NE(game_sock, nullptr);
}

// Each row breaks the handshake at one point. Every one must return 0 and leave no game_client as
// the handler, and only the reply 7 may set server_full.
TEST_F(JoinTcp, AJoinThatFails) {
    struct Row {
        const char *what;
        int reply;
        bool send_terms;
        int id;
        const char *identity;
        bool full;
        bool step3_sent;
    } rows[] = {
        {"the host is full", 7, true, 3, kMine, true, false},
        {"the host answers something else", 9, true, 3, kMine, false, false},
        {"no id: the host refused the identity", 6, true, -1, kMine, false, true},
        {"an id of 0", 6, true, 0, kMine, false, true},
        {"the host hangs up before its terms", 6, false, -1, kMine, false, true},
        {"this machine's identity is not one", 6, true, 3, "0123456789ABCDEF0123456789abcdef", false, false},
    };
    int port = 41710;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        // The kill_net that ends each row clears the transport and the join records, while the
        // configuration carries over, so these are set again.
        prot = &tcpip;
        if (!join_array) join_array = new join_record[kMaxClients];
        aim_at(port);
        settings.multiplayer.player_id = r.identity;
        // Without this the first row's true would still stand in the rows after it.
        main_net_cfg->server_full = false;
        HostScript h;
        h.reply = r.reply;
        h.send_terms = r.send_terms;
        h.id = r.id;
        h.hang_up = true;  // the host closes once its script is done
        host = start_host(port, h);

        EXPECT_EQ(request_server_entry(), 0);
        host.join();

        EXPECT_EQ(main_net_cfg->server_full, r.full);
        EXPECT_EQ(!h.got3.empty(), r.step3_sent);
        // The null test comes first because typeid of a dereferenced null pointer throws.
        EXPECT_TRUE(game_face == nullptr || typeid(*game_face) != typeid(game_client));
        kill_net();
        port += 40;  // clear of the last row's datagram ports
    }
}

TEST_F(JoinTcp, AClientWhoseHostHangsUpPlaysAloneNext) {
    const int port = 41800;
    aim_at(port);
    HostScript h;
    host = start_host(port, h);
    ASSERT_EQ(request_server_entry(), 3);
    // One pass while the stream is still open, so that the change of state below can only come
    // from the hang-up.
    service_net_request();
    EXPECT_EQ(main_net_cfg->state, 2) << "an open, quiet stream is no failure";

    h.hang_up = true;
    host.join();
    EXPECT_TRUE(wait_until([] {
        service_net_request();
        // State 5 asks for a restart into state 0, single play.
        return main_net_cfg->state == 5;
    })) << "the closed stream is noticed while only polling";
    // With this flag set, the next net_init ignores "-net" and doesn't try the lost host again.
    EXPECT_TRUE(main_net_cfg->host_ended);
    EXPECT_EQ(base->input_state, INPUT_READY);
}

TEST_F(JoinTcp, AHostTakesAJoinerAndNoticesWhenItHangsUp) {
    const int port = 41820;
    main_net_cfg->state = 1;
    main_net_cfg->port = static_cast<uint16_t>(port);
    comm_sock = tcpip.create_listen_socket(port, net_socket::SOCKET_STREAM);
    ASSERT_NE(comm_sock, nullptr);
    comm_sock->read_selectable();
    game_sock = tcpip.create_listen_socket(port + 1, net_socket::SOCKET_DATAGRAM);
    ASSERT_NE(game_sock, nullptr);
    auto *server = new game_server;
    game_face = server;

    posix_fd joiner = tcp_connect(port);
    ASSERT_TRUE(joiner);
    posix_fd joiner_udp = udp_bind(port + 2);
    // Steps 1 and 3 go out in one piece, 42 bytes, without waiting for the 6 between them. The
    // host must therefore cope with bytes of a later step already waiting in the stream.
    std::vector<uint8_t> hello = {'6', 4, 'b', 'o', 'b', 0};
    const char *theirs = "fedcba9876543210fedcba9876543210";
    hello.insert(hello.end(), theirs, theirs + 32);
    hello.insert(hello.end(), {1, 2, static_cast<uint8_t>(port + 2), static_cast<uint8_t>((port + 2) >> 8)});
    ASSERT_TRUE(send_all(joiner.get(), hello.data(), hello.size()));

    // One reply byte, eight of terms and two of id: the datagram port sits at 1 and 2, the id at 9
    // and 10.
    uint8_t answer[11] = {};
    ASSERT_TRUE(wait_until([&] {
        service_net_request();
        return server->first_client() != nullptr;
    })) << "the handshake completes across service passes";
    ASSERT_EQ(recv_exact(joiner.get(), answer, sizeof answer), sizeof answer);
    EXPECT_EQ(answer[0], 6);
    EXPECT_EQ(answer[1] | answer[2] << 8, port + 1);
    // The first joiner gets 1, since 0 is the host's own number and means refusal to a joiner.
    EXPECT_EQ(answer[9] | answer[10] << 8, 1);
    ASSERT_NE(base->join_list, nullptr);
    EXPECT_STREQ(base->join_list->name, "bob");

    joiner.reset();
    EXPECT_TRUE(wait_until([&] {
        service_net_request();
        return server->first_client() == nullptr;
    })) << "the closed stream is noticed and the client removed";
    // The entry for "bob" was never taken off the list by a spawn, so removing the client has to
    // drop it as well.
    EXPECT_EQ(base->join_list, nullptr) << "the player who left is not spawned later";
}

}  // namespace
}  // namespace ferox::test
