// The host's and the client's packet handlers on the in-memory transport,
// each against a scripted peer that speaks the bytes by hand: the join
// handshake, the merge of a tick's inputs, the host's checks of what a
// client sends, resends, leaving, and the client's side of the same.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mem_transport.h"
#include "net/gclient.h"
#include "net/gserver.h"
#include "net/innet.h"
#include "net/exchange.h"
#include "net/protocol.h"
#include "platform/settings.h"
#include "shell/clock.h"
#include "shell/game.h"
#include "shell/packet.h"
#include "world/packet.h"

namespace ferox::test {
namespace {

constexpr int kPort = 20202;
const char *const kIdentityA = "0123456789abcdef0123456789abcdef";
const char *const kIdentityB = "fedcba9876543210fedcba9876543210";

std::vector<uint8_t> datagram(int tick, std::vector<uint8_t> data) {
    std::vector<uint8_t> d(kDatagramBuffer, 0);
    set_datagram_length(d.data(), 0);
    append_whole(d.data(), data.data(), static_cast<int>(data.size()));
    seal_datagram(d.data(), tick);
    d.resize(static_cast<size_t>(datagram_length(d.data()) + kDatagramHeader));
    return d;
}

// One network with the host at 10.0.0.1 and scripted client machines.
class Host : public ::testing::Test {
protected:
    struct Peer {
        std::unique_ptr<mem_protocol> machine;
        std::unique_ptr<net_socket> stream;    // its end of the stream to the host
        std::unique_ptr<net_socket> datagrams;  // where it receives game datagrams
        int id = 0;
    };

    void SetUp() override {
        settings.multiplayer.player_id = "00000000000000000000000000000001";
        host = std::make_unique<mem_protocol>(net, "10.0.0.1", "host");
        prot = host.get();
        main_net_cfg = new net_configuration;
        join_array = new join_record[kMaxClients];
        base = &local_base;
        base->reset();
        game_sock = host->create_listen_socket(kPort + 1, net_socket::SOCKET_DATAGRAM);
        listener.reset(host->create_listen_socket(kPort, net_socket::SOCKET_STREAM));
        server = new game_server;
        game_face = server;
    }
    void TearDown() override {
        peers.clear();
        kill_net();
        delete_net_config();
        listener.reset();
        base->reset();
    }

    // Connects a scripted machine and sends the first two steps; the host's
    // answers stay unread.
    Peer &connect(const std::string &name, const char *identity) {
        auto p = std::make_unique<Peer>();
        const std::string addr = "10.0.0." + std::to_string(10 + peers.size());
        p->machine = std::make_unique<mem_protocol>(net, addr, "peer");
        const int port = kPort + 2;
        p->datagrams.reset(p->machine->create_listen_socket(port, net_socket::SOCKET_DATAGRAM));
        mem_address to("10.0.0.1", kPort);
        p->stream.reset(p->machine->connect_to_server(&to, net_socket::SOCKET_STREAM));
        net_address *from = nullptr;
        net_socket *accepted = listener->accept(from);
        EXPECT_NE(accepted, nullptr);
        const std::vector<uint8_t> s3 = step3(name, identity, port);
        p->stream->write(s3.data(), static_cast<int>(s3.size()));
        if (!server->add_client('6', accepted, from)) {
            delete accepted;
            delete from;
        }
        server->process_net();
        peers.push_back(std::move(p));
        return *peers.back();
    }

    // Joins a machine all the way: handshake, then the reload that lets it
    // take part in the ticks.
    Peer &join(const std::string &name, const char *identity) {
        Peer &p = connect(name, identity);
        const std::vector<uint8_t> answer = read_all(p.stream.get());
        EXPECT_EQ(answer.size(), 11u);
        if (answer.size() == 11) p.id = answer[9] | answer[10] << 8;
        base->join_list = nullptr;  // the reload spawns the player
        // Every machine loads the level again, the new one with them.
        server->start_reload();
        const uint8_t done = 3;
        p.stream->write(&done, 1);
        for (auto &other : peers)
            if (other.get() != &p && other->id) other->stream->write(&done, 1);
        server->process_net();
        EXPECT_EQ(server->end_reload(0), 1);
        return p;
    }

    void send_input(Peer &p, int tick, std::vector<uint8_t> data) {
        const std::vector<uint8_t> d = datagram(tick, std::move(data));
        mem_address to("10.0.0.1", kPort + 1);
        p.datagrams->write(d.data(), static_cast<int>(d.size()), &to);
    }

    std::vector<uint8_t> received(Peer &p) {
        uint8_t buf[kDatagramBuffer];
        const int n = p.datagrams->read(buf, sizeof buf);
        return n > 0 ? std::vector<uint8_t>(buf, buf + n) : std::vector<uint8_t>{};
    }

    // The host's own tick: its commands, then its add_engine_input.
    void host_tick(int tick, std::vector<uint8_t> commands) {
        set_datagram_length(base->packet, 0);
        append_whole(base->packet, commands.data(), static_cast<int>(commands.size()));
        base->current_tick = static_cast<int16_t>(tick);
        server->add_engine_input();
    }

    static std::vector<uint8_t> data_of(const uint8_t *d) {
        return std::vector<uint8_t>(datagram_data(d), datagram_data(d) + datagram_length(d));
    }

    mem_network net;
    std::unique_ptr<mem_protocol> host;
    std::unique_ptr<net_socket> listener;
    game_server *server = nullptr;
    std::vector<std::unique_ptr<Peer>> peers;
};

TEST_F(Host, TheJoinHandshakeAnswersWithTheGamesTermsAndAnId) {
    main_net_cfg->kills_to_win = 0x1234;
    main_net_cfg->coop = 1;
    Peer &p = connect("ann", kIdentityA);
    const std::vector<uint8_t> want = {6,                                    // registered
                                       (kPort + 1) & 0xff, (kPort + 1) >> 8,  // host datagram port
                                       0x34, 0x12,                           // kills to win
                                       1, 0, 2, 8,                           // co-op, no lobby, 2 of 8
                                       1, 0};                                // id 1
    EXPECT_EQ(read_all(p.stream.get()), want);
    ASSERT_NE(base->join_list, nullptr) << "the new player waits for the next reload";
    EXPECT_EQ(base->join_list->client_id, 1);
    EXPECT_STREQ(base->join_list->name, "ann");
    EXPECT_EQ(base->join_list->tint, 3);
    EXPECT_EQ(base->join_list->upper_tint, 10) << "tints are cut to 10";
    EXPECT_STREQ(base->join_list->identity, kIdentityA);
}

TEST_F(Host, ANameKeepsNoControlCharacters) {
    Peer &p = connect(std::string("a\x1b[2J\x7f") + "\xc3\xa9", kIdentityA);
    EXPECT_EQ(read_all(p.stream.get()).size(), 11u);
    ASSERT_NE(base->join_list, nullptr);
    EXPECT_STREQ(base->join_list->name, "a?[2J?\xc3\xa9") << "letters beyond ASCII stay";
    ASSERT_NE(server->first_client(), nullptr);
    EXPECT_EQ(server->first_client()->name, base->join_list->name);
}

TEST_F(Host, IdentitiesThatCannotTellPlayersApartAreRefused) {
    join("ann", kIdentityA);
    struct {
        const char *identity;
        const char *why;
    } cases[] = {
        {"0123456789ABCDEF0123456789abcdef", "upper-case digits"},
        {kIdentityA, "a connected player's"},
        {"00000000000000000000000000000001", "the host's own"},
        {"0123456789abcdef0123456789abcdeg", "not hexadecimal"},
    };
    for (const auto &c : cases) {
        Peer &p = connect("bob", c.identity);
        // The terms come before the check; no id follows, and the stream
        // is closed.
        EXPECT_EQ(read_all(p.stream.get()).size(), 9u) << c.why;
        EXPECT_LT(p.stream->ready(1), 0) << c.why;
    }
    EXPECT_EQ(server->total_players(), 2);
}

TEST_F(Host, AFullHostSaysSoAndIdsAreReusedOnlyWhenFree) {
    main_net_cfg->max_players = 3;
    Peer &a = join("ann", kIdentityA);
    join("bob", kIdentityB);
    EXPECT_EQ(a.id, 1);
    Peer &full = connect("cat", "11111111111111111111111111111111");
    EXPECT_EQ(read_all(full.stream.get()), std::vector<uint8_t>({7}));

    // Ann leaves; the next player takes her id.
    const uint8_t leave = 5;
    a.stream->write(&leave, 1);
    host_tick(1, {});
    server->process_net();
    EXPECT_EQ(read_all(a.stream.get()), std::vector<uint8_t>({5})) << "leaving is echoed";
    Peer &next = connect("dan", "22222222222222222222222222222222");
    const std::vector<uint8_t> answer = read_all(next.stream.get());
    ASSERT_EQ(answer.size(), 11u);
    EXPECT_EQ(answer[9], 1);
}

TEST_F(Host, AHalfSentHandshakeNeverHoldsUpTheTick) {
    Peer &a = join("ann", kIdentityA);
    // A second machine sends its length byte and nothing more.
    auto m = std::make_unique<mem_protocol>(net, "10.0.0.50", "slow");
    mem_address to("10.0.0.1", kPort);
    std::unique_ptr<net_socket> slow(m->connect_to_server(&to, net_socket::SOCKET_STREAM));
    net_address *from = nullptr;
    net_socket *accepted = listener->accept(from);
    const std::vector<uint8_t> handshake = step3("slowpoke", kIdentityB, kPort + 2);
    slow->write(handshake.data(), 1);
    ASSERT_EQ(server->add_client('6', accepted, from), 1);
    for (int tick = 1; tick <= 3; tick++) {
        host_tick(tick, {CMD_SYNC, 1, 0});
        send_input(a, tick, {CMD_SYNC, 1, 0});
        server->process_net();
        EXPECT_EQ(base->input_state, INPUT_READY) << tick;
        EXPECT_FALSE(received(a).empty()) << tick;
    }
    // It finishes late, and is taken in.
    slow->write(handshake.data() + 1, static_cast<int>(handshake.size()) - 1);
    server->process_net();
    EXPECT_EQ(read_all(slow.get()).size(), 11u);
}

TEST_F(Host, TheMergedPacketHoldsTheHostsThenEachClientsInputInArrivalOrder) {
    Peer &a = join("ann", kIdentityA);
    Peer &b = join("bob", kIdentityB);
    host_tick(7, {CMD_KEYPRESS, 0, 'x'});
    EXPECT_EQ(base->input_state, INPUT_COLLECTING) << "two clients still owe input";
    send_input(b, 7, {CMD_KEYPRESS, static_cast<uint8_t>(b.id), 'b'});
    server->process_net();
    EXPECT_EQ(base->input_state, INPUT_COLLECTING);
    send_input(a, 7, {CMD_KEYRELEASE, static_cast<uint8_t>(a.id), 'a'});
    server->process_net();
    ASSERT_EQ(base->input_state, INPUT_READY);
    const std::vector<uint8_t> want = {CMD_KEYPRESS, 0, 'x', CMD_KEYPRESS, static_cast<uint8_t>(b.id), 'b',
                                       CMD_KEYRELEASE, static_cast<uint8_t>(a.id), 'a'};
    EXPECT_EQ(data_of(base->packet), want);
    for (Peer *p : {&a, &b}) {
        const std::vector<uint8_t> got = received(*p);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(check_datagram(got.data(), static_cast<int>(got.size())), datagram_verdict::ok);
        EXPECT_EQ(got[4], 7);
        EXPECT_EQ(data_of(got.data()), want);
    }
}

TEST_F(Host, AClientsInputIsCheckedBeforeItIsMerged) {
    struct {
        std::vector<uint8_t> input;
        bool merged;
        const char *what;
    } cases[] = {
        {{CMD_KEYPRESS, 1, 'k', CMD_SYNC, 9, 0}, true, "keys and one sync value"},
        {{CMD_INPUT, 1, 0, 1, 0, 2, 0, CMD_WEAPON_CHANGE, 1, 2, 0, 0, 0}, true, "input and weapon"},
        {{}, true, "nothing"},
        {{CMD_KEYPRESS, 0, 'k'}, false, "a key of the host's player"},
        {{CMD_KEYPRESS, 1, 'k', CMD_CHAT_KEY, 2, 'c'}, false, "a chat key of another player"},
        {{CMD_REMOVE_PLAYER, 0}, false, "a removal"},
        {{CMD_RELOAD}, false, "a reload"},
        {{CMD_DIFFICULTY, 3}, false, "a difficulty"},
        {{CMD_COOP_RESTART, 0}, false, "a co-op restart"},
        {{CMD_END, CMD_REMOVE_PLAYER, 0}, false, "an end that would hide what follows"},
        {{CMD_SYNC, 1, 0, CMD_SYNC, 2, 0}, false, "two sync values"},
        {{CMD_VIEW_RESIZE, 1, 0, 0, 0}, false, "a view command cut short"},
        {{CMD_SYNC, 1}, false, "a sync cut short"},
        {{200}, false, "an unknown command"},
    };
    for (const auto &c : cases) {
        std::string why;
        EXPECT_EQ(check_client_input(c.input.data(), static_cast<int>(c.input.size()), 1, why), c.merged) << c.what;
    }
    // And through the host: hostile input is left out, the tick goes on.
    Peer &a = join("ann", kIdentityA);
    host_tick(2, {CMD_SYNC, 5, 0});
    send_input(a, 2, {CMD_REMOVE_PLAYER, 0});
    server->process_net();
    ASSERT_EQ(base->input_state, INPUT_READY);
    EXPECT_EQ(data_of(base->packet), std::vector<uint8_t>({CMD_SYNC, 5, 0}));
}

TEST_F(Host, DatagramsThatAreNotThisTicksFromAClientChangeNothingButMayBeAnswered) {
    Peer &a = join("ann", kIdentityA);
    host_tick(4, {});
    send_input(a, 4, {CMD_KEYPRESS, 1, 'a'});
    server->process_net();
    ASSERT_EQ(base->input_state, INPUT_READY);
    received(a);
    std::memcpy(base->last_packet, base->packet, kDatagramBuffer);  // executed
    host_tick(5, {});
    // A late copy of the last tick's input: the last packet goes back.
    send_input(a, 4, {CMD_KEYPRESS, 1, 'a'});
    server->process_net();
    std::vector<uint8_t> again = received(a);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again[4], 4);
    // Broken and foreign datagrams are dropped.
    std::vector<uint8_t> bad = datagram(5, {CMD_KEYPRESS, 1, 'z'});
    bad[2] ^= 1;
    mem_address to("10.0.0.1", kPort + 1);
    a.datagrams->write(bad.data(), static_cast<int>(bad.size()), &to);
    server->process_net();
    std::vector<uint8_t> shorter = datagram(5, {CMD_KEYPRESS, 1, 'z'});
    a.datagrams->write(shorter.data(), static_cast<int>(shorter.size()) - 1, &to);
    server->process_net();
    mem_protocol stranger(net, "10.0.0.99", "stranger");
    std::unique_ptr<net_socket> s(stranger.create_listen_socket(kPort + 2, net_socket::SOCKET_DATAGRAM));
    const std::vector<uint8_t> forged = datagram(5, {CMD_KEYPRESS, 1, 'f'});
    s->write(forged.data(), static_cast<int>(forged.size()), &to);
    server->process_net();
    EXPECT_EQ(base->input_state, INPUT_COLLECTING) << "none of them was ann's input";
    // A duplicate of the real one counts once.
    send_input(a, 5, {CMD_KEYPRESS, 1, 'a'});
    send_input(a, 5, {CMD_KEYPRESS, 1, 'a'});
    server->process_net();
    server->process_net();
    EXPECT_EQ(data_of(base->packet), std::vector<uint8_t>({CMD_KEYPRESS, 1, 'a'}));
}

TEST_F(Host, ResendRequestsGoBothWays) {
    Peer &a = join("ann", kIdentityA);
    host_tick(9, {});
    // The host misses ann's input: it asks her for tick 9.
    server->input_missing();
    EXPECT_EQ(read_all(a.stream.get()), std::vector<uint8_t>({9, 9}));
    send_input(a, 9, {});
    server->process_net();
    received(a);
    std::memcpy(base->last_packet, base->packet, kDatagramBuffer);
    host_tick(10, {});
    // Ann missed the packet of tick 9; the operand of her request comes in
    // a later pass.
    const uint8_t ask = 4;
    a.stream->write(&ask, 1);
    server->process_net();
    EXPECT_TRUE(received(a).empty());
    const uint8_t tick = 9;
    a.stream->write(&tick, 1);
    server->process_net();
    const std::vector<uint8_t> got = received(a);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[4], 9);
}

TEST_F(Host, ANewerPacketOfTheSameTickIsNeverAnsweredWithTheLastOne) {
    // Two packets in a row can carry the same tick byte (a level loaded
    // between them brings its own tick count).  Asked for that tick while
    // the new packet is collected, or complete but not yet run by the host,
    // the host must not resend the old one: the asking machine has already
    // run it.
    Peer &a = join("ann", kIdentityA);
    host_tick(0, {});
    send_input(a, 0, {CMD_KEYPRESS, 1, 'o'});
    server->process_net();
    received(a);
    std::memcpy(base->last_packet, base->packet, kDatagramBuffer);  // run
    host_tick(0, {});
    const uint8_t ask[2] = {4, 0};
    a.stream->write(ask, 2);
    server->process_net();
    EXPECT_TRUE(received(a).empty()) << "being collected";

    send_input(a, 0, {CMD_KEYPRESS, 1, 'n'});
    server->process_net();
    ASSERT_EQ(base->input_state, INPUT_READY);
    const std::vector<uint8_t> fresh = received(a);
    ASSERT_FALSE(fresh.empty());
    a.stream->write(ask, 2);
    server->process_net();
    EXPECT_TRUE(received(a).empty()) << "complete, not yet run";

    // Once the host has run it, it is the answer.
    std::memcpy(base->last_packet, base->packet, kDatagramBuffer);
    host_tick(1, {});
    a.stream->write(ask, 2);
    server->process_net();
    EXPECT_EQ(received(a), fresh);
}

TEST_F(Host, ALeavingClientIsRemovedInTheNextPacketAndNeverWaitedFor) {
    Peer &a = join("ann", kIdentityA);
    Peer &b = join("bob", kIdentityB);
    host_tick(3, {});
    send_input(b, 3, {});
    const uint8_t leave = 5;
    a.stream->write(&leave, 1);
    server->process_net();
    ASSERT_EQ(base->input_state, INPUT_READY) << "a leaving client owes nothing";
    EXPECT_EQ(data_of(base->packet), std::vector<uint8_t>({CMD_REMOVE_PLAYER, static_cast<uint8_t>(a.id)}));
    EXPECT_EQ(server->total_players(), 2);
    // A client that joined but was never spawned leaves no join record.
    Peer &c = connect("cat", "33333333333333333333333333333333");
    ASSERT_NE(base->join_list, nullptr);
    c.stream.reset();
    host_tick(4, {});
    send_input(b, 4, {});
    server->process_net();
    EXPECT_EQ(base->join_list, nullptr);
    EXPECT_EQ(data_of(base->packet), std::vector<uint8_t>{}) << "nobody saw that player, so no removal";
}

TEST_F(Host, AKickDuringAReloadLetsItFinish) {
    Peer &a = join("ann", kIdentityA);
    join("bob", kIdentityB);
    server->start_reload();
    base->input_state = INPUT_RELOADING;
    const uint8_t done = 3;
    a.stream->write(&done, 1);
    server->process_net();
    EXPECT_EQ(server->end_reload(0), 0) << "bob is still loading";
    EXPECT_TRUE(server->kick_client(2));
    EXPECT_FALSE(server->kick_client(2)) << "already on its way out";
    EXPECT_EQ(server->end_reload(0), 1);
}

// A machine whose handshake ends while a reload is under way was not in the
// level being sent: it plays from the next reload on, and nobody waits for
// its input meanwhile.
TEST_F(Host, AJoinDuringAReloadWaitsForTheNextOne) {
    Peer &a = join("ann", kIdentityA);
    server->start_reload();
    base->input_state = INPUT_RELOADING;
    Peer &b = connect("bob", kIdentityB);
    EXPECT_EQ(read_all(b.stream.get()).size(), 11u);
    const uint8_t ask = 2, done = 3;
    b.stream->write(&ask, 1);
    a.stream->write(&done, 1);
    server->process_net();
    EXPECT_TRUE(read_all(b.stream.get()).empty()) << "this snapshot has no player for bob";
    ASSERT_EQ(server->end_reload(0), 1);
    ASSERT_NE(base->join_list, nullptr) << "bob waits to be spawned";
    base->input_state = INPUT_COLLECTING;

    host_tick(8, {CMD_SYNC, 1, 0});
    send_input(a, 8, {CMD_SYNC, 1, 0});
    server->process_net();
    EXPECT_EQ(base->input_state, INPUT_READY) << "bob owes no input before he is in the level";
    EXPECT_TRUE(received(b).empty());

    // The next reload takes him in.
    base->join_list = nullptr;
    server->start_reload();
    EXPECT_EQ(read_all(b.stream.get()), std::vector<uint8_t>({8}));
    a.stream->write(&done, 1);
    b.stream->write(&done, 1);
    server->process_net();
    ASSERT_EQ(server->end_reload(0), 1);
    host_tick(9, {});
    send_input(a, 9, {});
    server->process_net();
    EXPECT_EQ(base->input_state, INPUT_COLLECTING) << "now bob's input is waited for";
    send_input(b, 9, {});
    server->process_net();
    EXPECT_EQ(base->input_state, INPUT_READY);
}

// The game's end: every client is told, the host waits for them to leave
// (echoing each 5), and a client that never answers holds it up at most 2 s.
TEST_F(Host, EndingTheGameWaitsAtMostTwoSecondsForTheClientsToLeave) {
    static uint64_t now_ms;
    now_ms = 1000;
    const Clock real = game_clock;
    Clock fake = real;
    fake.ticks = [] { return now_ms; };
    fake.ticks_ns = [] { return now_ms * 1000000; };
    fake.delay_ms = [](uint32_t ms) { now_ms += ms; };
    game_clock = fake;

    Peer &a = join("ann", kIdentityA);
    Peer &b = join("bob", kIdentityB);
    const uint8_t leave = 5;
    a.stream->write(&leave, 1);
    server->finish_game();
    EXPECT_EQ(read_all(a.stream.get()), std::vector<uint8_t>({12, 5}));
    EXPECT_EQ(read_all(b.stream.get()), std::vector<uint8_t>({12}));
    EXPECT_EQ(base->input_state, INPUT_READY);
    EXPECT_GE(now_ms - 1000, 2000u) << "bob never answered";
    EXPECT_LT(now_ms - 1000, 2100u);

    // When everybody leaves at once, so does the host.
    const uint64_t before = now_ms;
    server->quit();
    Peer &c = join("cat", "33333333333333333333333333333333");
    c.stream->write(&leave, 1);
    server->finish_game();
    EXPECT_EQ(read_all(c.stream.get()), std::vector<uint8_t>({12, 5}));
    EXPECT_LT(now_ms - before, 10u);
    game_clock = real;
}

// --- The client ------------------------------------------------------------------

class Client : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<mem_protocol>(net, "10.0.0.1", "host");
        me = std::make_unique<mem_protocol>(net, "10.0.0.2", "me");
        prot = me.get();
        main_net_cfg = new net_configuration;
        main_net_cfg->state = 2;
        base = &local_base;
        base->reset();
        host_datagrams.reset(host->create_listen_socket(kPort + 1, net_socket::SOCKET_DATAGRAM));
        listener.reset(host->create_listen_socket(kPort, net_socket::SOCKET_STREAM));
        game_sock = me->create_listen_socket(kPort + 2, net_socket::SOCKET_DATAGRAM);
        mem_address to("10.0.0.1", kPort);
        net_socket *stream = me->connect_to_server(&to, net_socket::SOCKET_STREAM);
        net_address *peer = nullptr;
        host_stream.reset(listener->accept(peer));
        delete peer;
        mem_address host_game("10.0.0.1", kPort + 1);
        client = new game_client(stream, &host_game);
        game_face = client;
    }
    void TearDown() override {
        kill_net();
        delete_net_config();
        base->reset();
    }
    void my_tick(int tick, std::vector<uint8_t> commands) {
        set_datagram_length(base->packet, 0);
        append_whole(base->packet, commands.data(), static_cast<int>(commands.size()));
        base->current_tick = static_cast<int16_t>(tick);
        client->add_engine_input();
    }
    std::vector<uint8_t> host_got() {
        uint8_t buf[kDatagramBuffer];
        const int n = host_datagrams->read(buf, sizeof buf);
        return n > 0 ? std::vector<uint8_t>(buf, buf + n) : std::vector<uint8_t>{};
    }
    void host_sends(const std::vector<uint8_t> &d) {
        mem_address to("10.0.0.2", kPort + 2);
        host_datagrams->write(d.data(), static_cast<int>(d.size()), &to);
    }

    mem_network net;
    std::unique_ptr<mem_protocol> host, me;
    std::unique_ptr<net_socket> host_datagrams, listener, host_stream;
    game_client *client = nullptr;
};

TEST_F(Client, SendsItsTickAndTakesOnlyThatTicksPacketFromTheHost) {
    my_tick(6, {CMD_KEYPRESS, 1, 'q'});
    const std::vector<uint8_t> sent = host_got();
    EXPECT_EQ(sent, datagram(6, {CMD_KEYPRESS, 1, 'q'}));
    EXPECT_EQ(base->input_state, INPUT_COLLECTING);
    host_sends(datagram(5, {CMD_KEYPRESS, 0, 'o'}));
    client->process_net();
    EXPECT_EQ(base->input_state, INPUT_COLLECTING) << "the previous tick's packet is stale";
    std::vector<uint8_t> bad = datagram(6, {CMD_KEYPRESS, 0, 'o'});
    bad[3] ^= 0x40;
    host_sends(bad);
    client->process_net();
    EXPECT_EQ(base->input_state, INPUT_COLLECTING) << "a bad checksum";
    const std::vector<uint8_t> merged = datagram(6, {CMD_KEYPRESS, 0, 'o', CMD_KEYPRESS, 1, 'q'});
    host_sends(merged);
    client->process_net();
    ASSERT_EQ(base->input_state, INPUT_READY);
    uint8_t out[kDatagramBuffer];
    EXPECT_EQ(get_inputs_from_server(out), 6);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), std::vector<uint8_t>({CMD_KEYPRESS, 0, 'o', CMD_KEYPRESS, 1, 'q'}));
}

TEST_F(Client, ResendsItsInputOnlyForTheTickItKept) {
    my_tick(6, {CMD_SYNC, 1, 0});
    host_got();
    const uint8_t other[2] = {9, 5};
    host_stream->write(other, 2);
    client->process_net();
    EXPECT_TRUE(host_got().empty());
    // The operand may come in a later pass.
    const uint8_t ask = 9, tick = 6;
    host_stream->write(&ask, 1);
    client->process_net();
    host_stream->write(&tick, 1);
    client->process_net();
    EXPECT_EQ(host_got(), datagram(6, {CMD_SYNC, 1, 0}));
    // Its own miss: the input again, and a request on the stream.
    client->input_missing();
    EXPECT_EQ(host_got(), datagram(6, {CMD_SYNC, 1, 0}));
    EXPECT_EQ(read_all(host_stream.get()), std::vector<uint8_t>({4, 6}));
}

TEST_F(Client, TheHostsCommands) {
    main_net_cfg->lobby_wait = true;
    const uint8_t lobby[4] = {10, 3, 6, 11};
    host_stream->write(lobby, 4);
    client->process_net();
    client->process_net();
    EXPECT_EQ(main_net_cfg->lobby_players, 3);
    EXPECT_EQ(main_net_cfg->max_players, 6);
    EXPECT_FALSE(main_net_cfg->lobby_wait);
    // The game ended: the wait for the tick ends at once, with nothing.
    my_tick(1, {CMD_SYNC, 1, 0});
    const uint8_t ended = 12;
    host_stream->write(&ended, 1);
    client->process_net();
    EXPECT_EQ(base->input_state, INPUT_READY);
    EXPECT_EQ(datagram_length(base->packet), 0);
    EXPECT_EQ(main_net_cfg->state, 2) << "the game ends, the network stays";
}

// What the host sent before it saw the reload request (here a resend
// request whose tick comes in a second write, after a half-read one) comes
// ahead of its answer 8: it is obeyed, and the operands are never taken
// for commands afterwards.
TEST_F(Client, CommandsAheadOfTheReloadAnswerAreObeyedNotTakenForIt) {
    my_tick(6, {CMD_SYNC, 1, 0});
    host_got();
    const uint8_t half = 9;
    host_stream->write(&half, 1);
    client->process_net();  // the command is read, its tick is not there yet
    const uint8_t ahead[] = {6, 9, 5, 10, 3, 8};
    host_stream->write(ahead, sizeof ahead);
    const uint8_t answer = 8;
    host_stream->write(&answer, 1);
    ASSERT_EQ(client->start_reload(), 1);
    EXPECT_EQ(read_all(host_stream.get()), std::vector<uint8_t>({2}));
    EXPECT_EQ(host_got(), datagram(6, {CMD_SYNC, 1, 0})) << "the first resend request was answered";
    EXPECT_EQ(main_net_cfg->lobby_players, 3);
    EXPECT_EQ(client->process_net(), 1) << "nothing was left behind on the stream";
    EXPECT_EQ(main_net_cfg->state, 2);

    // A host that ends the game instead never answers: the reload gives up.
    const uint8_t ended = 12;
    host_stream->write(&ended, 1);
    EXPECT_EQ(client->start_reload(), 0);
}

// The host ended the game while this machine waited for a tick's packet:
// no machine runs that tick, so nothing is executed in its place (which a
// recording would keep as a tick the game never ran).
TEST_F(Client, AGameTheHostEndsDuringTheWaitGivesNoPacketToExecute) {
    my_tick(3, {CMD_SYNC, 1, 0});
    host_got();
    const uint8_t ended = 12;
    host_stream->write(&ended, 1);
    uint8_t out[kDatagramBuffer];
    EXPECT_EQ(net_get_inputs(out), -1);
    EXPECT_EQ(req_end, 1);
    req_end = 0;
    // The next game's ticks are not given up for it.
    kill_net();
    EXPECT_FALSE(tick_packet_lost);
}

TEST_F(Client, ALostHostSendsTheNextCycleToSinglePlay) {
    my_tick(1, {});
    host_stream.reset();
    EXPECT_EQ(client->process_net(), 0);
    EXPECT_EQ(main_net_cfg->state, 5);
    EXPECT_TRUE(main_net_cfg->host_ended);
    EXPECT_EQ(base->input_state, INPUT_READY) << "no wait may block";
}

}  // namespace
}  // namespace ferox::test
