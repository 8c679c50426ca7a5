// The tick around the world: the packet net_send builds, single play's
// packet executed at the next tick, Game::Step's keys, level loading, the
// transient message and the editor's play-test file.
#include <filesystem>
#include <fstream>

#include "shell/loop.h"
#include "shell/shell_fixture.h"
#include "world/chars.h"
#include "world/objects.h"

using namespace ferox;
using namespace shell_test;

namespace {

using Bytes = std::vector<int>;

// The bytes are widened to int, so the tables can mix them with command codes and player numbers
// without narrowing, and a failed comparison prints numbers.
Bytes sent() {
    const int n = datagram_length(base->packet);
    const uint8_t *d = datagram_data(base->packet);
    return Bytes(d, d + n);
}

Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class Tick : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        make_level(20, 20);
        game->set_state(run_state);
        // The sync command carries this value, so it has to be fixed for whole packets to be
        // compared.
        rand_on = 0x1234;
    }
};

// The view's input command of a player with nothing held and no object.
Bytes still(int player) { return {CMD_INPUT, player, 0, 0, 0, 0, 0}; }
// The random position 0x1234 travels low byte first.
const Bytes kSync = {CMD_SYNC, 0x34, 0x12};

TEST_F(Tick, NetSendLaysOutThePacketAsATableOfScenarios) {
    // Static, because the two lambdas capture nothing and must still see the values of the current
    // row.
    static int client;
    static bool network;
    net_services.client_number = [] { return client; };
    net_services.net_game_active = [] { return network; };
    struct Row {
        const char *what;
        int views;
        int client;
        bool network;
        int requested_difficulty;  // -1 none
        bool joining;
        bool coop_restart;
        Bytes packet;
    };
    // The difficulty goes out only from client 0, and only with a second view or a network game.
    // Without a request the row with two views still expects a value, 2. Reload and restart come
    // after the sync, and a client sends no restart.
    const Row rows[] = {
        {"single play", 1, 0, false, -1, false, false, Bytes{6, 0, 'z'} + still(0) + kSync},
        {"host with two local views", 2, 0, false, -1, false, false,
         Bytes{6, 0, 'z'} + still(0) + still(0) + Bytes{CMD_DIFFICULTY, 2} + kSync},
        {"host of a network game with a difficulty request", 1, 0, true, 1, false, false,
         Bytes{6, 0, 'z'} + still(0) + Bytes{CMD_DIFFICULTY, 1} + kSync},
        {"a client never sends the difficulty", 1, 1, true, -1, false, false,
         Bytes{6, 1, 'z'} + still(1) + kSync},
        {"players waiting to join", 1, 0, false, -1, true, false,
         Bytes{6, 0, 'z'} + still(0) + kSync + Bytes{CMD_RELOAD}},
        {"co-op restart on the host", 1, 0, false, -1, false, true,
         Bytes{6, 0, 'z'} + still(0) + kSync + Bytes{CMD_COOP_RESTART, 0}},
        {"co-op restart asked on a client", 1, 1, true, -1, false, true,
         Bytes{6, 1, 'z'} + still(1) + kSync},
    };
    // These rows need only a pointer that is not null. It does not lead to a real join_record, so
    // it is taken out again as soon as the packet has been checked.
    join_record *some_joiner = reinterpret_cast<join_record *>(&local_base);
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        client = r.client;
        network = r.network;
        for (int i = 0; i < r.views; i++) add_player(-1, 0, 0, r.client);
        game->set_first_view(player_list);
        push(press('z'));  // a key no binding uses: the views' input stays still
        // Turns the pushed event into pending input; net_send takes its key commands from there.
        game->get_input();
        if (r.requested_difficulty >= 0) game->request_difficulty_change(static_cast<uint8_t>(r.requested_difficulty));
        if (r.coop_restart) game->request_coop_restart();
        local_base.reset();
        if (r.joining) base->join_list = some_joiner;
        net_send(0);
        EXPECT_EQ(sent(), r.packet);
        EXPECT_EQ(base->input_state, INPUT_READY);
        // Sending uses the request up, so the next packet does not repeat it.
        EXPECT_EQ(game->consume_difficulty_change(), -1);
        base->join_list = nullptr;
        // Dropped by hand, since a client's packet leaves the request out and it could otherwise
        // reach a later row.
        game->consume_coop_restart_request();
        while (view *v = player_list) {
            // The head moves on before the view is deleted, so the list never starts at freed
            // memory.
            player_list = v->next;
            delete v;
        }
        // The first view was one of those just deleted, so the game must not keep it.
        game->set_first_view(nullptr);
        game->clear_keys();
    }
}

TEST_F(Tick, AFullPacketTakesWholeCommandsAndTheRestWaits) {
    add_player(-1, 0, 0);
    // 800 events of 3 bytes make 2400 bytes, more than two packets of 1017 can carry, so the queue
    // needs a third.
    for (int i = 0; i < 400; i++) {
        push(press(400 + i % 20));
        push(release(400 + i % 20));
    }
    game->get_input();
    ASSERT_EQ(game->pending_input().size(), 800u);
    net_send(0);
    // 339 key events fill 1017 bytes; neither the view's input (7 bytes)
    // nor the sync (3) fits the last byte, and nothing is cut.
    const Bytes first = sent();
    ASSERT_EQ(first.size(), 1017u);
    // Each third byte must be a command code; a command cut short would shift all that follow.
    for (size_t i = 0; i < first.size(); i += 3) EXPECT_TRUE(first[i] == 8 || first[i] == 9) << i;
    EXPECT_EQ(game->pending_input().size(), 800u - 339u);

    // The next tick sends the queue on first, then the rest.
    uint8_t out[kDatagramBuffer];
    // Takes the waiting packet over, as the start of the next tick does in single play, so that
    // the following net_send can build a new one.
    get_inputs_from_server(out);
    net_send(0);
    const Bytes second = sent();
    EXPECT_EQ(second.size(), 1017u);
    // Presses have even places in the queue. The first packet ended with event 338, a press, so
    // event 339 is its release.
    EXPECT_EQ(second[0], 9) << "the release that did not fit comes first";
    get_inputs_from_server(out);
    net_send(0);
    const Bytes third = sent();
    // Two full packets took 678 of the 800 events. The last 122 need 366 bytes and leave ample
    // room for the view's input and the sync.
    ASSERT_EQ(third.size(), 3u * 122 + 7 + 3);
    EXPECT_EQ(third, Bytes(third.begin(), third.begin() + 3 * 122) + still(0) + kSync);
    EXPECT_TRUE(game->pending_input().empty());
}

TEST_F(Tick, InSinglePlayAKeyActsOneTickAfterTheTickThatSentIt) {
    add_player(-1, 0, 0);
    push(press('k'));
    game->get_input();
    net_send(0);                 // tick 1 sends the press
    view *v = player_list;
    // The held keys are a bit field: 'k' is 107, so it has bit 3 of byte 13.
    EXPECT_FALSE(v->keys_down['k' / 8] & (1 << ('k' % 8)));
    net_receive();               // tick 2 executes it
    EXPECT_TRUE(v->keys_down['k' / 8] & (1 << ('k' % 8)));
    // The packet is emptied once executed, so its commands do not run a second time.
    EXPECT_EQ(datagram_length(base->packet), 0);
}

TEST_F(Tick, StepKeys) {
    int body = define_type("BODY", "(states \"art/sim.spe\" (stopped \"body\"))");
    add_player(body, 40, 40);
    const uint32_t ticks = current_level->tick_counter;

    // Escape held in play opens the menu, and the world still ticks once.
    game->set_key(27, true);
    game->Step();
    EXPECT_EQ(game->state(), menu_state);
    // The step also releases Escape; otherwise the key would still count as held when play resumes
    // and would open the menu again.
    EXPECT_FALSE(game->key_down(27));
    EXPECT_EQ(current_level->tick_counter, ticks + 1);
    // Without a menu to run, the menu state goes straight back to play.
    game->Step();
    EXPECT_EQ(game->state(), run_state);

    // Alt+X outside the editor, and Alt+F4, end the game.
    for (int quit : {int{'x'}, 274})
        for (int alt : {262, 263}) {
            // Each round starts with no key held and the end flag down, so neither the Alt key nor
            // the result of the round before can decide it.
            game->set_done(false);
            game->clear_keys();
            game->set_key(quit, true);
            game->Step();
            EXPECT_FALSE(game->done()) << "without Alt";
            game->set_key(alt, true);
            game->Step();
            EXPECT_TRUE(game->done()) << quit << " " << alt;
        }
}

TEST_F(Tick, LoadingAMissingLevelGivesAnEmptyOneAndSaysSo) {
    game->load_level("levels/none.spe");
    ASSERT_NE(current_level, nullptr);
    // A failed load still leaves a level to play in, 100 by 100 tiles, which keeps the name that
    // was asked for.
    EXPECT_EQ(current_level->fg_width, 100);
    EXPECT_EQ(current_level->fg_height, 100);
    EXPECT_STREQ(current_level->name, "levels/none.spe");
    EXPECT_TRUE(game->message_visible());
    EXPECT_STREQ(game->message_text(), "no_file: levels/none.spe");
    lev = current_level;  // the fixture frees it
}

TEST_F(Tick, LoadingALevelFile) {
    lev->put_fg(3, 4, 1);
    // Two different bytes, because the tick number of the packets holds only the low one: 0x1207
    // has to arrive as 0x07.
    lev->set_tick_counter(0x1207);
    ASSERT_TRUE(lev->save("levels/made.spe", 0));
    // A co-op checkpoint that no level of this game belongs to.
    std::ofstream(coop_checkpoint_path()) << "old";
    game->load_level("levels/made.spe");
    // The fixture's pointer has to follow current_level after each load, since the fixture frees
    // the level it points to.
    lev = current_level;
    // Only the low 14 bits are compared; the two above them are not part of the tile number.
    EXPECT_EQ(lev->get_fg(3, 4) & 0x3fff, 1);
    EXPECT_EQ(base->current_tick, 0x07);
    EXPECT_TRUE(std::filesystem::exists(coop_checkpoint_path())) << "a level was loaded before";

    // With no level loaded, another level removes the checkpoint; loading
    // the checkpoint itself keeps it.
    game->set_level(nullptr);
    lev = nullptr;
    game->load_level(coop_checkpoint_path().c_str());
    lev = current_level;
    EXPECT_TRUE(std::filesystem::exists(coop_checkpoint_path()));
    game->set_level(nullptr);
    // Now no level is loaded and the name is not the checkpoint's, the one case here in which the
    // file is removed.
    game->load_level("levels/made.spe");
    lev = current_level;
    EXPECT_FALSE(std::filesystem::exists(coop_checkpoint_path()));
}

TEST_F(Tick, TheFlashResetTouchesOnlyThePlayerBodyWithRoomForIt) {
    std::string vars = "(vars";
    // Fourteen variables, v0 to v13, so that the indices 11 and 13 checked below exist in this
    // type.
    for (int i = 0; i < 14; i++) vars += " v" + std::to_string(i);
    vars += ")";
    const int body = define_type("PBODY", (vars + " (states \"art/sim.spe\" (stopped \"body\"))").c_str());
    const int small = define_type("SMALL", "(vars a b) (states \"art/sim.spe\" (stopped \"body\"))");
    // Saved before the players are added, so the file holds neither of their objects. Both are
    // still reached through their views after the load.
    ASSERT_TRUE(lev->save("levels/flash.spe", 0));
    view *p = add_player(body, 40, 40);
    view *q = add_player(small, 60, 40);
    for (int i = 0; i < 14; i++) p->focus->lvars[i] = 5;
    for (int i = 0; i < 2; i++) q->focus->lvars[i] = 5;
    // Names the type whose variables the load resets, so it must be set first. The second player
    // has another type and keeps its values.
    current_start_type = static_cast<uint16_t>(body);
    game->load_level("levels/flash.spe");
    lev = current_level;
    EXPECT_EQ(p->focus->lvars[10], 5);
    EXPECT_EQ(p->focus->lvars[11], 0);
    EXPECT_EQ(p->focus->lvars[13], 0);
    EXPECT_EQ(q->focus->lvars[1], 5);

    // A start type whose objects have too few variables is left alone
    // (nothing is written past them).
    current_start_type = static_cast<uint16_t>(small);
    game->load_level("levels/flash.spe");
    lev = current_level;
    EXPECT_EQ(q->focus->lvars[0], 5);
    // A global, put back so that later tests do not inherit this type.
    current_start_type = 0;
}

TEST_F(Tick, TransientMessageFadeAndCut) {
    game->show_message("hello", 1000);
    // The value stays 0 for the 1000 ms passed above and then rises over another 1000: at 1250 it
    // is (1250 - 1000) / 1000 = 0.25, and from 2000 on it stays at 1.
    const struct {
        uint64_t after;
        float visibility;
    } rows[] = {{0, 0.0f}, {1000, 0.0f}, {1250, 0.25f}, {1999, 0.999f}, {2000, 1.0f}, {5000, 1.0f}};
    const uint64_t t0 = fake_ms;
    for (const auto &r : rows) {
        // The clock is a variable of the fixture, so the test sets the time and never waits.
        fake_ms = t0 + r.after;
        EXPECT_FLOAT_EQ(game->transient_message_visibility(), r.visibility) << r.after;
    }
    dev &= ~0x10;
    fake_ms = t0;
    // With bit 0x10 of dev clear there is no fade: the value is 1 even at the moment the message
    // was shown.
    EXPECT_FLOAT_EQ(game->transient_message_visibility(), 1.0f);

    // Script texts are cut to the line.
    game->show_help(std::string(500, 'z').c_str());
    // The 500 characters are cut to 199.
    EXPECT_EQ(std::string(game->message_text()).size(), 199u);
}

TEST_F(Tick, ThePlayTestFileGoesOnlyWhereTheGameWroteIt) {
    // Takes the editor's part by flipping bit 0 of dev. Starting the play-test has to call it, or
    // the bit set below would still be there.
    editor_services.toggle_edit_mode = [] { dev ^= 1; };
    std::ofstream("playtest.spe") << "the user's own file";
    // The game has written no play-test file yet, so this must delete nothing, although a file of
    // the same name lies in the working directory.
    game->discard_editor_playtest();
    EXPECT_TRUE(std::filesystem::exists("playtest.spe"));

    dev |= 1;
    game->start_editor_playtest();
    lev = current_level;
    EXPECT_EQ(game->state(), run_state);
    EXPECT_FALSE(dev & 1);
    // The game's own file goes to the save directory, so the two files of one name can be told
    // apart.
    const std::filesystem::path written = save / "playtest.spe";
    EXPECT_TRUE(std::filesystem::exists(written));
    game->discard_editor_playtest();
    EXPECT_FALSE(std::filesystem::exists(written));
    EXPECT_TRUE(std::filesystem::exists("playtest.spe"));
}

}  // namespace

namespace {

TEST_F(Tick, TheActivityRectangleTakesEachSidesOppositeMargin) {
    const int point = define_type("POINT", "(range 0 0) (states \"art/sim.spe\" (stopped \"body\"))");
    view *v = add_player(point, 1000, 600);
    v->cx1 = 0;
    v->cx2 = 159;  // w 160
    v->cy1 = 0;
    v->cy2 = 99;   // h 100
    v->shift_right = v->shift_down = v->pan_x = v->pan_y = 0;
    v->no_xleft = 10;
    v->no_xright = 20;
    v->no_ytop = 5;
    v->no_ybottom = 7;
    // left 1000 - 20 - 80 - 40 = 860, right 1000 + 10 - 80 + 200 = 1130,
    // top 600 - 7 - 50 - 25 = 518, bottom 600 + 5 - 50 + 125 = 680.  The
    // margins taken the other way round would give 870 and 1140.
    const struct {
        int x, y;
        bool active;
    } rows[] = {
        {857, 600, false}, {863, 600, true}, {1127, 600, true}, {1133, 600, false},
        {1000, 515, false}, {1000, 521, true}, {1000, 677, true}, {1000, 683, false},
    };
    // Kept in the order of the rows, since the check below pairs them by index.
    std::vector<game_object *> objects;
    for (const auto &r : rows) objects.push_back(add(point, r.x, r.y));
    settings.god_mode = true;
    game->prepare_world_tick();
    for (size_t i = 0; i < objects.size(); i++)
        EXPECT_EQ(objects[i]->active != 0, rows[i].active) << rows[i].x << "," << rows[i].y;
    EXPECT_EQ(total_active, 5) << "the four inside and the player";
    EXPECT_EQ(v->god, 1);
    net_services.net_game_active = [] { return true; };
    game->prepare_world_tick();
    EXPECT_EQ(v->god, 0) << "no god mode in a network game";
}

TEST_F(Tick, ALevelAScriptMakesReplacesTheOldOneWhenTheTickEnds) {
    // An object's script asks for the level while the world ticks (here
    // through the profiler's timing of that script, which runs inside it).
    run("(defun thinking () T)");
    // Static, because the timing function is a lambda without captures and has to reach the game
    // and the counter.
    static Game *g;
    static int asked;
    g = game;
    asked = 0;
    // The timing function serves as the way into the middle of a tick, so profiling has to be on
    // for it to be called.
    profiling = true;
    world_services.profile_add_time = [](int, float) {
        // Only the first call asks for a level. The count is checked after the step, which proves
        // that the request really came from inside the tick.
        if (asked++ == 0) {
            EXPECT_TRUE(g->request_new_level(30, 12, "levels/new.spe"));
        }
    };
    const int maker = define_type("MAKER", "(funs (ai_fun thinking)) (states \"art/sim.spe\" (stopped \"body\"))");
    const int body = define_type("BODY", "(states \"art/sim.spe\" (stopped \"body\"))");
    // Objects are active only around a view, so the maker needs a player nearby for its script to
    // run.
    add_player(body, 40, 40);
    add(maker, 60, 40);
    level *old = current_level;
    testing::internal::CaptureStdout();
    // Both requests are refused, one for a width of zero and one for its size, and the current
    // level stays. What they print is captured and dropped.
    EXPECT_FALSE(game->request_new_level(0, 10, "x"));
    EXPECT_FALSE(game->request_new_level(1000, 1000, "x"));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(current_level, old);
    // The request must not replace the level while its objects are still being run, so the new one
    // appears only once the step is over.
    game->Step();
    lev = current_level;
    ASSERT_NE(current_level, old) << "made when the tick ended";
    EXPECT_EQ(current_level->fg_width, 30);
    EXPECT_EQ(current_level->fg_height, 12);
    EXPECT_STREQ(current_level->name, "levels/new.spe");
    EXPECT_EQ(asked, 1);
    profiling = false;

    // Outside the world's passes it is made at once.
    EXPECT_TRUE(game->request_new_level(8, 9, "levels/now.spe"));
    lev = current_level;
    EXPECT_EQ(current_level->fg_width, 8);
}

TEST_F(Tick, TheMenusViewOfThePlayField) {
    const int point = define_type("POINT", "(range 0 0) (states \"art/sim.spe\" (stopped \"body\"))");
    view *p = add_player(point, 400, 300);
    // With weapons there is a status bar to keep clear of, so the view ends at 168 instead of 195.
    for (int weapons : {0, 2}) {
        total_weapons = weapons;
        game->set_state(run_state);
        // Entering the menu from play is what gives the game a first view of its own, apart from
        // the players' list. Going back to play below has to restore the list.
        game->set_state(menu_state);
        view *t = game->first_view();
        ASSERT_NE(t, player_list);
        EXPECT_EQ(t->focus, p->focus);
        EXPECT_EQ(std::vector<int>({t->cx1, t->cy1, t->cx2, t->cy2}),
                  std::vector<int>({5, 5, 315, weapons ? 168 : 195}));
        // The new view has no scroll position of its own; its pan takes over the player's offset,
        // so both show the same place.
        EXPECT_EQ(t->pan_x, p->xoff());
        EXPECT_EQ(t->pan_y, p->yoff());
        game->set_state(run_state);
        EXPECT_EQ(game->first_view(), player_list);
    }
    total_weapons = 0;
}

TEST_F(Tick, ViewSizeRequests) {
    view *a = add_player(-1, 0, 0);
    view *b = add_player(-1, 0, 0);
    make_screen_size(200, 100);
    for (view *v : {a, b}) {
        EXPECT_TRUE(v->resize_pending);
        // The requested width is centred on the 320 pixel screen: (320 - 200) / 2 = 60 on the left
        // and 260 on the right.
        EXPECT_EQ(std::vector<int>({v->req_cx1, v->req_cy1, v->req_cx2, v->req_cy2}),
                  std::vector<int>({60, 39, 260, 129}));
    }
    make_screen_size(1000, 1000);
    EXPECT_EQ(a->req_cx2 - a->req_cx1, 318) << "at most the screen less 2";

    // Growing: a request narrower than 20, lower than 15, past the screen's
    // corner or into the next view is withdrawn.
    auto place = [](view *v, int x1, int y1, int x2, int y2) {
        v->cx1 = x1;
        v->cy1 = y1;
        v->cx2 = x2;
        v->cy2 = y2;
        // A request left over from the row before would otherwise look like a new one.
        v->resize_pending = 0;
    };
    // At 20, a would become (10, 0, 120, 60), touching both the top edge and b's first row, while
    // b still fits. At -50, a turns inside out and b is only about 10 rows high. At 40, a leaves
    // the screen at the upper left; b has no next view to run into.
    const struct {
        int amount;
        bool a_grows, b_grows;
    } rows[] = {{18, true, true}, {20, false, true}, {-50, false, false}, {40, false, true}};
    for (const auto &r : rows) {
        place(a, 30, 10, 100, 50);
        place(b, 60, 60, 200, 120);
        game->grow_views(r.amount);
        EXPECT_EQ(a->resize_pending != 0, r.a_grows) << r.amount;
        EXPECT_EQ(b->resize_pending != 0, r.b_grows) << r.amount;
    }
    place(a, 30, 10, 100, 50);
    // The amount counts in full sideways and by half up and down: 18 moves the left edge from 30
    // to 12, but the top only from 10 to 1.
    game->grow_views(18);
    EXPECT_EQ(std::vector<int>({a->req_cx1, a->req_cy1, a->req_cx2, a->req_cy2}),
              std::vector<int>({12, 1, 118, 59}));
}

}  // namespace
