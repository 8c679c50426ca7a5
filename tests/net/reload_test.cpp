// The network reload on a small world (the shell's test game) over the
// in-memory transport: the host spawning the players who joined and
// waiting for every client to load its snapshot, and a client fetching the
// snapshot through the file opener (a stand-in for the host's file server)
// and loading it, with the ways either can fail.  Then the windows that
// the input wait and the reload wait show when they last, with their kick
// buttons pressed as a person presses them, and the join sound.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "mem_transport.h"
#include "net/exchange.h"
#include "net/gclient.h"
#include "net/gserver.h"
#include "net/innet.h"
#include "net/reload.h"
#include "bindings/language.h"
#include "net/lobby.h"
#include "shell/cycle.h"
#include "shell/loop.h"
#include "shell/shell_fixture.h"
#include "window_events.h"
#include "world/data_support.h"
#include "world/services.h"

namespace ferox::test {
namespace {

constexpr int kPort = 20202;
const char *const kIdentityA = "0123456789abcdef0123456789abcdef";
const char *const kIdentityB = "fedcba9876543210fedcba9876543210";

// A read-only stream over bytes held in memory.
class MemFile : public bFILE {
public:
    explicit MemFile(std::vector<uint8_t> b) : bytes(std::move(b)) {}
    size_t unbuffered_read(void *buf, size_t count) override {
        const size_t n = pos < bytes.size() ? std::min(count, bytes.size() - pos) : 0;
        std::memcpy(buf, bytes.data() + pos, n);
        pos += n;
        return n;
    }
    size_t unbuffered_write(const void *, size_t) override { return 0; }
    long unbuffered_tell() override { return static_cast<long>(pos); }
    long unbuffered_seek(long offset, int whence) override {
        const long t = whence == SEEK_CUR ? static_cast<long>(pos) + offset
                       : whence == SEEK_END ? static_cast<long>(bytes.size()) + offset
                                            : offset;
        if (t < 0) return -1;
        pos = static_cast<size_t>(t);
        return t;
    }
    int open_failure() override { return 0; }
    long file_size() override { return static_cast<long>(bytes.size()); }

private:
    std::vector<uint8_t> bytes;
    size_t pos = 0;
};

// The stand-in for the host's file server, as a client's file opener (a
// host reads its own files): the snapshot is there after a number of
// failed opens; every open is counted.
struct RemoteSnapshot {
    std::vector<uint8_t> bytes;
    int absent_opens = 0;
    bool never = false;
    int opens = 0;
};
RemoteSnapshot remote;

bFILE *open_remote(const char *name, const char *mode) {
    if (!net_server || std::strcmp(name, kReloadSnapshot) != 0 || std::strchr(mode, 'w'))
        return new qFILE(name, mode);
    remote.opens++;
    if (remote.never || remote.opens <= remote.absent_opens) return nullptr;
    return new MemFile(remote.bytes);
}

class Reload : public shell_test::PlayerTypesTest {
protected:
    void SetUp() override {
        PlayerTypesTest::SetUp();
        lev = make_level(80, 20);
        base = &local_base;
        base->reset();
        main_net_cfg = new net_configuration;
        join_array = new join_record[kMaxClients];
        remote = RemoteSnapshot{};
        set_file_opener(open_remote);
        settings.multiplayer.player_id = "00000000000000000000000000000001";
        // The texts of the waits' windows.
        settings.general.language = "english";
        std::string script;
        for (const auto &[name, text] : std::vector<std::pair<std::string, std::string>>{
                 {"waiting", "Waiting for players"},
                 {"resync", "Resynchronising"},
                 {"Error", "Trouble"},
                 {"hold!", "Hold on"},
                 {"last_packet_age", "Since the last packet:"},
                 {"host_player", "Host"},
                 {"kick_player", "Kick"}})
            script += "(setq " + name + " \"" + text + "\")\n";
        data_test::spit(data / "lisp" / "english.lsp", script);
        language_reset();
    }
    void TearDown() override {
        set_file_opener(nullptr);
        peers.clear();
        kill_net();
        delete_net_config();
        listener.reset();
        machines.clear();
        base->reset();
        demo_man.state = demo_manager::NORMAL;
        ShellTest::TearDown();
    }

    // The host: this process, with its game server.
    void be_host() {
        machines.push_back(std::make_unique<mem_protocol>(net, "10.0.0.1", "host"));
        prot = machines.back().get();
        game_sock = prot->create_listen_socket(kPort + 1, net_socket::SOCKET_DATAGRAM);
        listener.reset(prot->create_listen_socket(kPort, net_socket::SOCKET_STREAM));
        server = new game_server;
        game_face = server;
    }

    // A scripted machine through the whole handshake: its record waits in
    // the join list, its stream's answers are read.
    net_socket *join(const std::string &name, const char *identity, int tint, int upper) {
        const std::string addr = "10.0.0." + std::to_string(10 + machines.size());
        machines.push_back(std::make_unique<mem_protocol>(net, addr, "peer"));
        mem_address to("10.0.0.1", kPort);
        peers.emplace_back(machines.back()->connect_to_server(&to, net_socket::SOCKET_STREAM));
        net_address *from = nullptr;
        net_socket *accepted = listener->accept(from);
        const std::vector<uint8_t> s3 = step3(name, identity, kPort + 2, tint, upper);
        peers.back()->write(s3.data(), static_cast<int>(s3.size()));
        EXPECT_EQ(server->add_client('6', accepted, from), 1);
        server->process_net();
        EXPECT_EQ(read_all(peers.back().get()).size(), 11u);
        return peers.back().get();
    }

    // This process as the host of ann (1) and bob (2), both in its join
    // list and asking for the snapshot; ann will say she loaded it, bob
    // only when `bob_finishes`.
    std::pair<net_socket *, net_socket *> host_with_ann_and_bob(bool bob_finishes) {
        be_host();
        view *me = add_player(hero, 40, 40);
        copy_player_name(me->name, sizeof me->name, "hostess");
        net_socket *ann = join("ann", kIdentityA, 0, 0);
        net_socket *bob = join("bob", kIdentityB, 0, 0);
        const uint8_t asks[2] = {2, 3};
        ann->write(asks, 2);
        bob->write(asks, bob_finishes ? 2 : 1);
        return {ann, bob};
    }

    // This process as client 1 of a host whose end of the stream the test
    // speaks.
    void be_client() {
        machines.push_back(std::make_unique<mem_protocol>(net, "10.0.0.1", "host"));
        mem_protocol *host = machines.back().get();
        listener.reset(host->create_listen_socket(kPort, net_socket::SOCKET_STREAM));
        machines.push_back(std::make_unique<mem_protocol>(net, "10.0.0.2", "me"));
        prot = machines.back().get();
        game_sock = prot->create_listen_socket(kPort + 2, net_socket::SOCKET_DATAGRAM);
        mem_address to("10.0.0.1", kPort);
        net_socket *stream = prot->connect_to_server(&to, net_socket::SOCKET_STREAM);
        net_address *peer = nullptr;
        peers.emplace_back(listener->accept(peer));
        delete peer;
        net_server = new mem_address("10.0.0.1", kPort);
        mem_address host_game("10.0.0.1", kPort + 1);
        game_face = new game_client(stream, &host_game);
        local_client_number = 1;
        main_net_cfg->state = 2;
    }

    // A time source that runs fast, so that waits measured in seconds take
    // a few hundred passes.
    static void fast_clock() {
        Clock c = game_clock;
        c.delay_ms = [](uint32_t ms) { shell_test::fake_ms += 100ull * ms; };
        game_clock = c;
    }

    static game_object *after(game_object *o) { return o ? o->next : nullptr; }
    // The last start position ahead of o in the level's list.
    game_object *start_before(game_object *o) const {
        game_object *found = nullptr;
        for (game_object *p = lev->first; p && p != o; p = p->next)
            if (p->otype == start) found = p;
        return found;
    }

    mem_network net;
    std::vector<std::unique_ptr<mem_protocol>> machines;
    std::unique_ptr<net_socket> listener;
    std::vector<std::unique_ptr<net_socket>> peers;
    game_server *server = nullptr;
};

TEST_F(Reload, TheHostSpawnsWhoJoinedAndWaitsUntilEveryClientHasLoaded) {
    be_host();
    view *me = add_player(hero, 40, 40);
    net_socket *ann = join("ann", kIdentityA, 3, 12);
    net_socket *bob = join("bob", kIdentityB, 2, 4);
    ASSERT_NE(base->join_list, nullptr);
    // Both have asked for the snapshot and will say they loaded it.
    const uint8_t asks[2] = {2, 3};
    ann->write(asks, 2);
    bob->write(asks, 2);
    const std::string snapshot = std::string(get_save_filename_prefix()) + kReloadSnapshot;
    std::filesystem::remove(snapshot);
    // What the clients would read is taken while the host waits for them.
    static std::vector<uint8_t> served;
    static std::string served_path;
    served.clear();
    served_path = snapshot;
    Clock c = game_clock;
    c.delay_ms = [](uint32_t ms) {
        shell_test::fake_ms += ms;
        if (!served.empty()) return;
        std::ifstream in(served_path, std::ios::binary);
        served.assign(std::istreambuf_iterator<char>(in), {});
    };
    game_clock = c;

    net_reload();

    ASSERT_FALSE(served.empty()) << "the snapshot was there during the wait";
    MemFile file(served);
    spec_directory sd(&file);
    const spec_entry *players = sd.find("player_info");
    ASSERT_NE(players, nullptr) << "saved with its players";
    EXPECT_EQ(players->size, 4u + 4u * 3) << "the host's and both new ones";

    EXPECT_EQ(base->join_list, nullptr);
    EXPECT_EQ(base->input_state, INPUT_COLLECTING);
    EXPECT_FALSE(std::filesystem::exists(std::string(get_save_filename_prefix()) + kReloadSnapshot))
        << "the snapshot exists only while the reload runs";
    EXPECT_EQ(read_all(ann), std::vector<uint8_t>({8}));
    EXPECT_EQ(read_all(bob), std::vector<uint8_t>({8}));
    for (auto *c = server->first_client(); c; c = c->next)
        EXPECT_TRUE(c->has(game_server::JOINED) && !c->has(game_server::RELOADING)) << c->id;

    // The new views come after the host's, newest record first, each with
    // the record's number, name, identity and tints.
    ASSERT_EQ(player_list, me);
    view *second = me->next;
    ASSERT_NE(second, nullptr);
    view *third = second->next;
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->next, nullptr);
    EXPECT_EQ(second->player_number, 2);
    EXPECT_STREQ(second->name, "bob");
    EXPECT_STREQ(second->identity, kIdentityB);
    EXPECT_EQ(second->tint, 2);
    EXPECT_EQ(second->upper_tint, 4);
    EXPECT_EQ(third->player_number, 1);
    EXPECT_STREQ(third->name, "ann");
    EXPECT_EQ(third->upper_tint, 10);
    for (view *v : {second, third}) {
        ASSERT_NE(v->focus, nullptr);
        EXPECT_EQ(v->focus->controller, v);
        EXPECT_EQ(v->focus->otype, hero);
        EXPECT_EQ(v->cx1, 5);
        EXPECT_EQ(v->cy2, 194);
    }
}

TEST_F(Reload, WhereTheJoinedPlayersAppear) {
    struct Row {
        const char *what;
        bool coop;
        int starts;  // START objects at x = 400, 800, 1200 ...
        int want_x;  // of player 2
        bool after_start;
    } rows[] = {
        {"co-op: at the checkpoint, after the n-th start", true, 3, 77, true},
        {"co-op with fewer starts: after the last one", true, 2, 77, true},
        {"no checkpoint: on a start position", false, 1, 400, true},
        {"no start at all: at (100, 100), added to the level", false, 0, 100, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        be_host();
        main_net_cfg->coop = r.coop;
        std::vector<game_object *> starts;
        for (int i = 0; i < r.starts; i++) starts.push_back(add(start, 400 * (i + 1), 60));
        view *me = add_player(hero, 40, 40);
        me->focus->lvars[17] = 1;  // the host's player reached a checkpoint
        me->focus->lvars[18] = 77;
        me->focus->lvars[19] = 66;
        join("ann", kIdentityA, 0, 0);
        join("bob", kIdentityB, 0, 0);

        spawn_joined_players();

        view *bob = me->next;
        ASSERT_TRUE(bob && bob->next);
        ASSERT_EQ(bob->player_number, 2);
        game_object *o = bob->focus;
        EXPECT_EQ(o->x, r.want_x);
        if (r.coop) {
            EXPECT_EQ(o->y, 66);
            EXPECT_EQ(o->lvars[17], 1);
            EXPECT_EQ(o->lvars[18], 77);
            EXPECT_EQ(o->lvars[19], 66);
            // Counted in the level's order.
            std::vector<game_object *> listed;
            for (game_object *p = lev->first; p; p = p->next)
                if (p->otype == start) listed.push_back(p);
            EXPECT_EQ(start_before(o), listed[std::min<size_t>(2, listed.size() - 1)]);
        } else if (r.after_start) {
            EXPECT_EQ(o->y, 60);
            EXPECT_EQ(start_before(o), starts[0]);
            EXPECT_EQ(o->lvars[17], 0);
        } else {
            EXPECT_EQ(o->y, 100);
            // Added as the level adds objects, the later one ahead.
            EXPECT_EQ(lev->first, bob->next->focus);
            EXPECT_EQ(after(lev->first), o);
        }

        // The next row starts from an empty world again.
        base->join_list = nullptr;
        while (view *v = player_list) {
            player_list = v->next;
            delete_view_objects(v);
            delete v;
        }
        game->set_first_view(nullptr);
        for (game_object *s : starts) lev->delete_object(s);
        peers.clear();
        kill_net();
        join_array = new join_record[kMaxClients];
        listener.reset();
        machines.clear();
    }
}

TEST_F(Reload, AClientThatNeverFinishesLoadingIsDroppedAndPlayGoesOn) {
    host_with_ann_and_bob(false);
    fast_clock();

    net_reload();

    EXPECT_EQ(base->input_state, INPUT_COLLECTING);
    // Bob's player leaves every machine with the next packet; Ann's stays.
    set_datagram_length(base->packet, 0);
    base->current_tick = 9;
    server->add_engine_input();
    const uint8_t *data = datagram_data(base->packet);
    ASSERT_GE(datagram_length(base->packet), 2);
    EXPECT_EQ(data[0], CMD_REMOVE_PLAYER);
    EXPECT_EQ(data[1], 2);
    ASSERT_NE(server->first_client(), nullptr);
    EXPECT_EQ(server->first_client()->id, 1);
    EXPECT_EQ(server->first_client()->next, nullptr);
}

// The client's snapshot: the host's level with both players, written as
// the host writes it.
std::vector<uint8_t> host_snapshot(level *lev, uint32_t tick) {
    lev->set_tick_counter(tick);
    EXPECT_TRUE(lev->save("host.spe", 1));
    std::ifstream in(std::string(get_save_filename_prefix()) + "host.spe", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST_F(Reload, AClientFetchesTheHostsLevelAndLoadsIt) {
    view *host_player = add_player(hero, 40, 40, 0);
    copy_player_name(host_player->name, sizeof host_player->name, "hostess");
    view *mine = add_player(hero, 300, 40, 1);
    copy_player_name(mine->name, sizeof mine->name, "ann");
    add(start, 600, 60);
    remote.bytes = host_snapshot(lev, 0x3456);
    remote.absent_opens = 3;  // it takes a moment to reach this machine
    // This machine's own world differs.
    host_player->focus->x = 1;
    add(start, 900, 60);

    be_client();
    peers[0]->write("\x08", 1);  // the host has the snapshot ready
    net_reload();

    EXPECT_EQ(read_all(peers[0].get()), std::vector<uint8_t>({2, 3})) << "asked, then said it is done";
    EXPECT_EQ(remote.opens, 4);
    ASSERT_NE(current_level, nullptr);
    EXPECT_NE(current_level, lev) << "the old level went";
    lev = current_level;  // the fixture frees it
    EXPECT_EQ(lev->tick_counter, 0x3456u);
    EXPECT_EQ(base->current_tick, 0x56);
    int starts = 0;
    for (game_object *o = lev->first; o; o = o->next) starts += o->otype == start;
    EXPECT_EQ(starts, 1) << "the host's objects, not this machine's";
    ASSERT_NE(player_list, nullptr);
    ASSERT_NE(player_list->next, nullptr);
    EXPECT_STREQ(player_list->name, "hostess");
    EXPECT_EQ(player_list->focus->x, 40);
    EXPECT_STREQ(player_list->next->name, "ann");
    EXPECT_EQ(main_net_cfg->state, 2) << "still a client";
}

TEST_F(Reload, AClientThatCannotReloadPlaysAloneNext) {
    add_player(hero, 40, 40, 0);
    const std::vector<uint8_t> good = host_snapshot(lev, 7);
    struct Row {
        const char *what;
        bool host_answers;
        bool snapshot_there;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {"the host closed the stream instead of answering", false, true, good},
        {"the snapshot never arrives", true, false, good},
        {"the snapshot is damaged", true, true, std::vector<uint8_t>(good.begin(), good.begin() + 40)},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        be_client();
        fast_clock();
        remote.bytes = r.bytes;
        remote.never = !r.snapshot_there;
        if (r.host_answers)
            peers[0]->write("\x08", 1);
        else
            peers[0].reset();
        if (!current_level) current_level = lev = make_level(20, 20);

        net_reload();

        EXPECT_EQ(current_level, nullptr);
        lev = nullptr;
        EXPECT_EQ(main_net_cfg->state, 5);
        EXPECT_TRUE(main_net_cfg->host_ended);
        EXPECT_EQ(base->input_state, INPUT_READY) << "no wait blocks before the cycle ends";

        main_net_cfg->state = 0;
        main_net_cfg->host_ended = false;
        base->reset();
        peers.clear();
        kill_net();
        join_array = new join_record[kMaxClients];
        listener.reset();
        machines.clear();
        remote = RemoteSnapshot{};
    }
}

// A game's first packet is sent before the main loop and carries the
// reload of the players who joined in the lobby; the loop's first tick
// sends the next one.  A joiner loads the snapshot that reload made and
// waits for the packet of the snapshot's tick: a late copy of the first
// packet (answered to a resend, or repeated by the network) must never
// pass for it, or the joiner would run the reload again instead of the
// tick's input.
TEST_F(Reload, ALateCopyOfAGamesFirstPacketIsNeverTakenForTheNextOne) {
    install_net_services();
    game->set_state(run_state);

    // This process hosts ann, who joined in its lobby and will load the
    // snapshot at once.
    be_host();
    add_player(hero, 40, 40);
    net_socket *ann = join("ann", kIdentityA, 0, 0);
    const uint8_t asks[2] = {2, 3};
    ann->write(asks, 2);
    static std::vector<uint8_t> snapshot;
    static std::string snapshot_path;
    snapshot.clear();
    snapshot_path = std::string(get_save_filename_prefix()) + kReloadSnapshot;
    Clock c = game_clock;
    c.delay_ms = [](uint32_t ms) {
        shell_test::fake_ms += ms;
        if (!snapshot.empty()) return;
        std::ifstream in(snapshot_path, std::ios::binary);
        snapshot.assign(std::istreambuf_iterator<char>(in), {});
    };
    game_clock = c;

    open_game_exchange();
    net_receive();  // the first packet: the reload
    load_pending_level();
    net_send(0);  // the second packet, waiting for ann's input

    ASSERT_FALSE(snapshot.empty());
    const uint8_t *first = base->last_packet;
    const int first_data = datagram_length(first);
    ASSERT_GT(first_data, 0);
    ASSERT_EQ(datagram_data(first)[first_data - 1], CMD_RELOAD) << "the first packet was the reload";
    const std::vector<uint8_t> first_copy(first, first + first_data + kDatagramHeader);
    const int second_tick = base->packet[4];

    // Now this process is ann.
    peers.clear();
    kill_net();
    listener.reset();
    machines.clear();
    base->reset();
    remote.bytes = snapshot;
    be_client();
    std::unique_ptr<net_socket> host_datagrams(machines[0]->create_listen_socket(kPort + 1, net_socket::SOCKET_DATAGRAM));
    game_sock->read_selectable();  // as joining makes it
    peers[0]->write("\x08", 1);
    net_reload();
    ASSERT_NE(current_level, nullptr);
    lev = current_level;  // the fixture frees it
    open_game_exchange();
    EXPECT_EQ(base->current_tick, second_tick) << "ann waits for the host's second packet";

    mem_address to("10.0.0.2", kPort + 2);
    host_datagrams->write(first_copy.data(), static_cast<int>(first_copy.size()), &to);
    service_net_request();
    ASSERT_TRUE(static_cast<mem_datagram_socket *>(game_sock)->queue.empty()) << "ann read it";
    EXPECT_FALSE(net_input_ready()) << "the first packet again, taken for the second";

    uint8_t second[kDatagramBuffer] = {};
    const uint8_t input[] = {CMD_KEYPRESS, 1, 'a'};
    append_whole(second, input, sizeof input);
    seal_datagram(second, second_tick);
    host_datagrams->write(second, datagram_length(second) + kDatagramHeader, &to);
    service_net_request();
    ASSERT_TRUE(net_input_ready());
    uint8_t out[kDatagramBuffer];
    ASSERT_EQ(net_get_inputs(out), 3);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 3), std::vector<uint8_t>(input, input + 3));
}

TEST_F(Reload, NothingHappensDuringReplayPlayback) {
    be_client();
    demo_man.state = demo_manager::PLAYING;
    level *before = current_level;
    net_reload();
    EXPECT_EQ(current_level, before);
    EXPECT_TRUE(read_all(peers[0].get()).empty());
}

// The waits' windows, on the same machines.
class WaitWindows : public Reload {
protected:
    void SetUp() override {
        Reload::SetUp();
        on_delay = nullptr;
    }
    void TearDown() override {
        on_delay = nullptr;
        Reload::TearDown();
    }

    // A clock whose every pause of a wait runs `on_delay`; `scale` makes
    // the waits measured in seconds take fewer passes.
    static void stepped_clock(uint64_t scale = 1) {
        static uint64_t factor;
        factor = scale;
        Clock c = game_clock;
        c.delay_ms = [](uint32_t ms) {
            shell_test::fake_ms += factor * ms;
            if (on_delay) on_delay();
        };
        game_clock = c;
    }

    // Host and two joined clients (after the reload that lets them take part
    // in the ticks), in the tick's input wait.
    std::pair<net_socket *, net_socket *> host_with_two_clients() {
        auto [ann, bob] = host_with_ann_and_bob(true);
        net_reload();
        read_all(ann);
        read_all(bob);
        set_datagram_length(base->packet, 0);
        base->current_tick = 4;
        return {ann, bob};
    }

    static inline std::function<void()> on_delay;
};

TEST_F(WaitWindows, TheHostsWaitingWindowOpensOnTheTwentiethMissAndItsKickButtonsDropWhoIsWaitedFor) {
    auto [ann, bob] = host_with_two_clients();
    stepped_clock();
    struct Seen {
        int resend_requests = 0;  // to ann when the window first showed
        std::string title;
        std::vector<std::string> texts, after_kick;
        vx::Vec2<int> pos, size;
        bool kicked_bob = false, kicked_ann = false;
    } seen;
    int requests = 0;
    on_delay = [&, ann = ann] {
        requests += static_cast<int>(read_all(ann).size()) / 2;  // 9 and the tick each
        Qwindow *w = top();
        if (!w) return;
        if (!seen.kicked_bob) {
            seen.resend_requests = requests;
            seen.title = w->name() ? w->name() : "";
            seen.texts = texts_of(w);
            seen.pos = w->m_pos;
            seen.size = w->m_size;
            ifield *kick = field_with_id(w, kKickIdBase + 2);
            ASSERT_NE(kick, nullptr);
            click_at(on_screen(w, kick));
            seen.kicked_bob = true;
        } else if (!seen.kicked_ann && !field_with_id(w, kKickIdBase + 2)) {
            // Built again, without bob.
            seen.after_kick = texts_of(w);
            ifield *kick = field_with_id(w, kKickIdBase + 1);
            ASSERT_NE(kick, nullptr);
            click_at(on_screen(w, kick));
            seen.kicked_ann = true;
        }
    };
    net_send_local_request();
    uint8_t out[kDatagramBuffer];
    const int n = net_get_inputs(out);

    EXPECT_EQ(seen.resend_requests, 20) << "opened by the 20th miss, not before";
    EXPECT_EQ(seen.title, "Trouble");
    ASSERT_EQ(seen.texts.size(), 5u);
    EXPECT_EQ(seen.texts[0], "Waiting for players");
    EXPECT_EQ(seen.texts[1], "Since the last packet:");
    EXPECT_EQ(seen.texts[2], player_status_text("Host", 0));
    // Newest client first, each with the time since it was last heard of.
    EXPECT_EQ(seen.texts[3].substr(0, 5), "bob  ");
    EXPECT_EQ(seen.texts[4].substr(0, 5), "ann  ");
    EXPECT_GE(std::stoull(seen.texts[4].substr(5)), 5000u);
    EXPECT_EQ(seen.pos.x, (320 - seen.size.x) / 2) << "centred";
    ASSERT_TRUE(seen.kicked_ann);
    ASSERT_EQ(seen.after_kick.size(), 4u);
    EXPECT_EQ(seen.after_kick[3].substr(0, 5), "ann  ");

    // The wait ended with both gone: their removals are the tick's packet,
    // and the window went with the wait.
    EXPECT_EQ(top(), nullptr);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{CMD_REMOVE_PLAYER, 2, CMD_REMOVE_PLAYER, 1}));
    EXPECT_TRUE(server->client_statuses().empty());
    (void)bob;
}

TEST_F(WaitWindows, AHostNobodySitsAtDropsTheSilentClientsAfterThirtySeconds) {
    auto [ann, bob] = host_with_two_clients();
    stepped_clock(100);
    bool window_seen = false;
    uint64_t started = shell_test::fake_ms;
    on_delay = [&] { window_seen |= top() != nullptr; };
    net_send_local_request();
    uint8_t out[kDatagramBuffer];
    net_get_inputs(out);
    EXPECT_TRUE(window_seen);
    EXPECT_GE(shell_test::fake_ms - started, 30000u);
    EXPECT_EQ(top(), nullptr);
    EXPECT_TRUE(server->client_statuses().empty()) << "both dropped";
    (void)ann;
    (void)bob;
}

TEST_F(WaitWindows, AQuitDuringTheWaitGivesNoPacketToExecute) {
    // The host's packet never comes; the player closes the game while its
    // waiting window is up.  A packet made up of what has come so far would
    // be a tick no other machine runs.
    be_client();
    stepped_clock();
    bool quit_sent = false;
    on_delay = [&] {
        read_all(peers[0].get());
        if (!top() || quit_sent) return;
        Event q;
        q.type = EVENT_QUIT;
        wm->event_source()->Push(q);
        quit_sent = true;
    };
    net_send_local_request();
    uint8_t out[kDatagramBuffer];
    EXPECT_EQ(net_get_inputs(out), -1);
    EXPECT_TRUE(quit_sent);
    EXPECT_EQ(top(), nullptr);
    // The quit is handed on to the loop outside.
    Event ev;
    ASSERT_TRUE(wm->event_source()->IsPending());
    wm->get_event(ev);
    EXPECT_EQ(ev.type, EVENT_QUIT);
}

TEST_F(WaitWindows, AHostGoneDuringTheWaitGivesNoPacketToExecute) {
    // The host's stream closes before the tick's packet comes: the client
    // falls back to single play, and what it had of the tick (at most its
    // own input) is not executed as if it were the merged packet.
    be_client();
    stepped_clock();
    int delays = 0;
    on_delay = [&] {
        if (++delays == 3) peers[0].reset();
    };
    net_send_local_request();
    uint8_t out[kDatagramBuffer];
    EXPECT_EQ(net_get_inputs(out), -1);
    EXPECT_EQ(main_net_cfg->state, 5) << "the next cycle runs in single play";
    // The next tick's wait is the single play's own again.
    net_send_local_request();
    EXPECT_GE(net_get_inputs(out), 0);
}

TEST_F(WaitWindows, AClientsWaitingWindowShowsHowLongTheHostHasBeenSilent) {
    be_client();
    stepped_clock();
    std::vector<std::string> first, later;
    std::string title;
    int requests = 0, requests_at_open = 0;
    uint64_t opened_at = 0;
    on_delay = [&] {
        requests += static_cast<int>(read_all(peers[0].get()).size()) / 2;  // 4 and the tick each
        Qwindow *w = top();
        if (!w) return;
        if (first.empty()) {
            first = texts_of(w);
            title = w->name() ? w->name() : "";
            requests_at_open = requests;
            opened_at = shell_test::fake_ms;
        } else if (shell_test::fake_ms - opened_at >= 1000 && later.empty()) {
            later = texts_of(w);
            peers[0]->write("\x0c", 1);  // the host ends the game
        }
    };
    net_send_local_request();
    uint8_t out[kDatagramBuffer];
    EXPECT_EQ(net_get_inputs(out), -1) << "the end of the game ends the wait, with no tick to run";

    EXPECT_EQ(requests_at_open, 20);
    EXPECT_EQ(title, "Trouble");
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0], "Waiting for players");
    EXPECT_EQ(first[1], "Since the last packet:");
    ASSERT_EQ(first[2].substr(0, 6), "Host  ");
    ASSERT_EQ(later.size(), 3u);
    const uint64_t age = std::stoull(first[2].substr(6)), age_later = std::stoull(later[2].substr(6));
    EXPECT_GE(age, 5000u);
    EXPECT_GE(age_later, age + 900) << "kept current while the wait lasts";
    EXPECT_EQ(top(), nullptr);
}

TEST_F(WaitWindows, TheResyncWindowsKickButtonLetsTheReloadFinishWithoutWhoWasKicked) {
    host_with_ann_and_bob(false);
    stepped_clock();
    std::string title;
    std::vector<std::string> texts;
    uint64_t started = shell_test::fake_ms, opened_after = 0;
    on_delay = [&] {
        Qwindow *w = top();
        if (!w || !title.empty()) return;
        title = w->name() ? w->name() : "";
        texts = texts_of(w);
        opened_after = shell_test::fake_ms - started;
        ifield *kick = field_with_id(w, kKickIdBase + 2);
        ASSERT_NE(kick, nullptr);
        click_at(on_screen(w, kick));
    };

    net_reload();

    EXPECT_EQ(title, "Hold on");
    EXPECT_GE(opened_after, 200u);
    EXPECT_LT(opened_after, 400u);
    ASSERT_GE(texts.size(), 1u);
    EXPECT_EQ(texts[0], "Resynchronising");
    EXPECT_EQ(top(), nullptr);
    EXPECT_EQ(base->input_state, INPUT_COLLECTING);
    const auto left = server->client_statuses();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].id, 1);
    EXPECT_LT(shell_test::fake_ms - started, 2000u) << "not held to the time limit";
}

TEST_F(WaitWindows, AClientWaitingForTheSnapshotShowsThePlainResyncWindowUntilItLoads) {
    add_player(hero, 40, 40, 0);
    remote.bytes = host_snapshot(lev, 5);
    remote.absent_opens = 400;  // some 400 ms on the way
    be_client();
    stepped_clock();
    std::string title;
    std::vector<std::string> texts;
    vx::Vec2<int> pos{-1, -1};
    on_delay = [&] {
        Qwindow *w = top();
        if (!w || !title.empty()) return;
        title = w->name() ? w->name() : "";
        texts = texts_of(w);
        pos = w->m_pos;
    };
    peers[0]->write("\x08", 1);

    net_reload();

    EXPECT_EQ(title, "Hold on");
    EXPECT_EQ(texts, std::vector<std::string>{"Resynchronising"});
    EXPECT_EQ(pos, (vx::Vec2<int>{0, 100})) << "at the left edge, halfway down";
    EXPECT_EQ(top(), nullptr);
    ASSERT_NE(current_level, nullptr);
    lev = current_level;  // the fixture frees it
    EXPECT_EQ(read_all(peers[0].get()), std::vector<uint8_t>({2, 3}));
}

TEST_F(WaitWindows, TheJoinSoundPlaysFromTheDataSetAndIsLeftOutWhenTheFileIsMissing) {
    static std::vector<std::string> loaded;
    loaded.clear();
    const auto saved = world_services.load_sound_effect;
    world_services.load_sound_effect = [](const char *name) -> sound_effect * {
        loaded.push_back(name);
        return nullptr;
    };
    be_host();
    join("ann", kIdentityA, 0, 0);
    EXPECT_TRUE(loaded.empty()) << "without the file, the player still joins";
    // The smallest file the cache takes as a sound.
    data_test::spit(data / "sfx" / "endlvl02.wav", std::string("RIFF") + std::string(40, '\0'));
    join("bob", kIdentityB, 0, 0);
    world_services.load_sound_effect = saved;
    EXPECT_EQ(loaded, std::vector<std::string>{"sfx/endlvl02.wav"});
    EXPECT_EQ(server->client_statuses().size(), 2u);
}

}  // namespace
}  // namespace ferox::test
