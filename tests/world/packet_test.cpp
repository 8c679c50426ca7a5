// Packet commands: input sampled by a view and executed on every view,
// damaged packets, sync values and reloads, difficulty, co-op restarts,
// removing players, held keys, the chat line, key bindings and key names,
// and a world driven through packets ending in the same state twice.
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "media/keys.h"
#include "media/lockstep_random.h"
#include "world/level.h"
#include "world/view_support.h"

using namespace ferox;
using namespace view_test;

namespace {

// Drives the packet code from both ends: get_input() turns held keys and pending view requests
// into command bytes, and process_packet_commands() applies such bytes, sampled or written by
// hand, to the views in player_list. The variables here are what the hooks installed by
// Packets::SetUp() read and write; the hooks look at them when called, so a test changes the
// machine's situation by assigning to them. They outlive a test, which is why SetUp() resets them
// all. Tests then compare view fields, printed text, the reload count and the chat log.
bool held_keys[512];
int reloads = 0;
bool replaying = false, coop_on = false, net_game = false, chat_open = false, chat_made = false;
std::vector<std::string> chat_log;

class Packets : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        std::memset(held_keys, 0, sizeof(held_keys));
        reloads = 0;
        replaying = coop_on = net_game = chat_open = chat_made = false;
        chat_log.clear();
        // The code is used as an index without a range check, so callers must stay within 0 to
        // 511; the binding of 600 in a later test relies on get_movement() not asking for it.
        view_services.key_held = [](int code) { return held_keys[code]; };
        view_services.net_reload = [] { reloads++; };
        view_services.replay_playback = [] { return replaying; };
        view_services.net_game_active = [] { return net_game; };
        view_services.chat_exists = [] { return chat_made; };
        view_services.chat_shown = [] { return chat_open; };
        view_services.chat_hide = [] {
            chat_open = false;
            chat_log.push_back("hide");
        };
        view_services.chat_put_all = [](const char *line) { chat_log.push_back(std::string("all:") + line); };
        world_services.coop_game = [] { return coop_on; };
        // key_map takes its codes from settings at this call, so a test that changes a key setting
        // has to call it again.
        get_key_bindings();
    }

    // Runs the bytes as a packet; what it printed.
    static std::string execute(std::vector<uint8_t> bytes) {
        // The length is taken before the spare byte is added, so that byte lies behind the packet
        // and is not one of its commands.
        const int n = static_cast<int>(bytes.size());
        bytes.push_back(0xee);  // room for the end command
        testing::internal::CaptureStdout();
        process_packet_commands(bytes.data(), n);
        return testing::internal::GetCapturedStdout();
    }
    static std::string execute(command_packet &p) {
        testing::internal::CaptureStdout();
        process_packet_commands(p.data, p.length);
        return testing::internal::GetCapturedStdout();
    }
};

void hold(int code, bool on = true) { held_keys[code] = on; }

}  // namespace

TEST_F(Packets, InputIsSampledIntoCommandsAndExecutedOnTheView) {
    view *v = player(0);
    view *other = player(1, 0, 0, false);
    // Right, up, b1 and b4 come from the keyboard and b2 from the pointer's left button, so both
    // sources have to meet in the same flag byte.
    hold(settings.right);
    hold(settings.up2);
    hold(settings.b1);
    hold(settings.b4);
    view_services.pointer_state = [](const view *, int32_t &x, int32_t &y, int32_t &buttons) {
        x = -3;
        y = 70000;  // sent as its low 16 bits
        buttons = 1;  // left: b2
    };
    v->resize_pending = 1;
    v->req_cx1 = 1;
    v->req_cy1 = 2;
    v->req_cx2 = 300;
    v->req_cy2 = -4;
    v->req_pan_x = 5;
    v->req_pan_y = 6;
    v->req_shift_down = 7;
    v->req_shift_right = 8;
    v->requested_weapon = 0x01020304;
    v->weapon_change_pending = 1;
    command_packet p;
    v->get_input(p);
    // Numbers go out low byte first, 4 bytes for the geometry and the weapon: 300 is 44 + 1 * 256,
    // and -4 is fc ff ff ff. After the command and player bytes the geometry holds 8 such values,
    // 34 bytes in all. The five bits set in the input flags stand for right, up, b1, b2 and b4;
    // the pointer takes 2 bytes for each coordinate.
    const std::vector<uint8_t> expected = {
        1, 0, 1, 0, 0, 0, 2, 0, 0, 0, 44, 1, 0, 0, 0xfc, 0xff, 0xff, 0xff, 5, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0,
        8, 0, 0, 0,                         // view geometry
        3, 0, 4, 3, 2, 1,                   // weapon
        2, 0, 1 | 8 | 16 | 32 | 128, 0xfd, 0xff, 0x70, 0x11,  // input
    };
    ASSERT_EQ(p.length, static_cast<int>(expected.size()));
    EXPECT_EQ(std::vector<uint8_t>(p.data, p.data + p.length), expected);

    EXPECT_EQ(execute(p), "");
    EXPECT_EQ(v->cx2, 300);
    EXPECT_EQ(v->cy2, -4);
    EXPECT_EQ(v->pan_x, 5);
    EXPECT_EQ(v->shift_down, 7);
    EXPECT_EQ(v->shift_right, 8);
    // Executing the command, not sampling it, clears the pending flag; the same goes for the
    // weapon below. The packet sampled later in this test therefore holds no geometry or weapon
    // command.
    EXPECT_EQ(v->resize_pending, 0);
    EXPECT_EQ(v->current_weapon, 0x01020304);
    EXPECT_EQ(v->weapon_change_pending, 0);
    EXPECT_EQ(v->x_suggestion, 1);
    EXPECT_EQ(v->y_suggestion, -1);
    EXPECT_EQ(v->b1_suggestion, 1);
    EXPECT_EQ(v->b2_suggestion, 1);
    EXPECT_EQ(v->b3_suggestion, 0);
    EXPECT_EQ(v->b4_suggestion, 1);
    EXPECT_EQ(v->pointer_x, -3);
    // 70000 - 65536 = 4464, which is 0x1170 and was sent as 70 11. The x value -3 fits in 16 bits
    // and comes back with its sign.
    EXPECT_EQ(v->pointer_y, 4464);
    EXPECT_EQ(other->x_suggestion, 0);

    // With the chat window open nothing is sent but the pointer as it is.
    chat_open = true;
    command_packet q;
    v->get_input(q);
    EXPECT_EQ(std::vector<uint8_t>(q.data, q.data + q.length),
              (std::vector<uint8_t>{2, 0, 0, 0xfd, 0xff, 0x70, 0x11}));
    // Without a player object the pointer is (0, 0).
    chat_open = false;
    command_packet r;
    // This view has nothing pending, so its packet begins with the input command: bytes 0 to 2 are
    // command, player and flags, and the pointer follows at 3.
    other->get_input(r);
    EXPECT_EQ(std::vector<uint8_t>(r.data + 3, r.data + 7), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(Packets, AFullPacketTakesOnlyWhatFitsAndStillReadsSafely) {
    view *v = player(0);
    v->resize_pending = 1;
    // These starts leave from 14 down to 0 bytes below 1018. The geometry command needs 34 bytes
    // and fits after none of them, while the 7 bytes of input fit after 1004 and 1010 but not
    // after the others.
    for (int start : {1004, 1010, 1013, 1015, 1017, 1018}) {
        command_packet p;
        p.length = start;  // commands 6 before it: key 'a' down
        for (int i = 0; i + 3 <= start; i += 3) {
            p.data[i] = CMD_KEYPRESS;
            p.data[i + 1] = 0;
            p.data[i + 2] = 'a';
        }
        // A key command is 3 bytes long, so 1 or 2 bytes can be left over, such as 1004 - 1002 =
        // 2. The reload command is a single byte and fills them without leaving a cut command in
        // the middle.
        for (int i = start - start % 3; i < start; i++) p.data[i] = CMD_RELOAD;
        v->get_input(p);
        EXPECT_LE(p.length, kPacketDataSize);
        execute(p);  // must not read past the data
        EXPECT_EQ(v->keys_down['a' / 8] & (1 << ('a' % 8)), 1 << ('a' % 8));
    }
}

TEST_F(Packets, DamagedPacketsGiveAMessageAndNeverReadPastTheData) {
    // Most rows carry the command 6, 0, 'a' before or after the damage, so the key bit shows how
    // far execution got. An unknown command costs one byte and reading goes on behind it; a cut
    // command ends the packet but keeps what ran before; a bad player number drops the rest.
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        std::string printed;
        bool key_a;  // whether the key 'a' command after the damage ran
    } cases[] = {
        {"empty", {}, "", false},
        {"unknown command", {99, 6, 0, 'a'}, "Unknown net command 99\n", true},
        {"unknown byte 14", {14, 6, 0, 'a'}, "Unknown net command 14\n", true},
        {"no player byte", {2}, "Net command 2 cut short by the end of the packet\n", false},
        {"input cut", {6, 0, 'a', 2, 0, 0x11, 0}, "Net command 2 cut short by the end of the packet\n", true},
        {"geometry cut", {6, 0, 'a', 1, 0, 1, 2, 3}, "Net command 1 cut short by the end of the packet\n", true},
        {"weapon cut", {6, 0, 'a', 3, 0, 1}, "Net command 3 cut short by the end of the packet\n", true},
        {"key cut", {6, 0}, "Net command 6 cut short by the end of the packet\n", false},
        {"sync cut", {6, 0, 'a', 11, 5}, "Net command 11 cut short by the end of the packet\n", true},
        {"difficulty cut", {12}, "Net command 12 cut short by the end of the packet\n", false},
        {"remove cut", {0}, "Net command 0 cut short by the end of the packet\n", false},
        {"restart cut", {13}, "Net command 13 cut short by the end of the packet\n", false},
        {"bad player drops the rest", {2, 7, 0, 0, 0, 0, 0, 6, 0, 'a'}, "Evil error : bad player number in packet\n",
         false},
        {"removing nobody goes on", {0, 9, 6, 0, 'a'}, "evil : delete client 9, but no such client\n", true},
        {"end command stops", {4, 6, 0, 'a'}, "", false},
        {"whole commands", {6, 0, 'a', 7, 0, 'b'}, "", true},
    };
    for (const Case &c : cases) {
        // With the list emptied first, the view made here is the one that player 0 resolves to,
        // and it starts with no key held from an earlier row.
        player_list = nullptr;
        view *v = player(0);
        EXPECT_EQ(execute(c.bytes), c.printed) << c.what;
        EXPECT_EQ((v->keys_down['a' / 8] >> ('a' % 8)) & 1, c.key_a ? 1 : 0) << c.what;
    }

    // Lengths outside a packet are refused without touching the data.
    uint8_t big[2000] = {6, 0, 'a'};
    testing::internal::CaptureStdout();
    process_packet_commands(big, 1019);
    process_packet_commands(big, -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Net packet of 1019 bytes refused\nNet packet of -1 bytes refused\n");
    // Index 1019 is where the end command would be written for a packet of that length, so a zero
    // here shows that the refusal comes before the write.
    EXPECT_EQ(big[1019], 0);
    // No views at all: player commands are refused.
    player_list = nullptr;
    EXPECT_EQ(execute({10, 0, 'x'}), "Evil error : bad player number in packet\n");
}

TEST_F(Packets, SyncValuesAndReloadsHappenOncePerPacket) {
    player(0);
    EXPECT_EQ(execute({11, 0x34, 0x12}), "");  // one machine alone
    EXPECT_EQ(reloads, 0);
    EXPECT_EQ(execute({11, 1, 0, 11, 1, 0}), "");
    // The first value, 1, becomes the one to compare with, and 2 disagrees. The third value
    // disagrees as well, but the packet has already asked for its reload, so there is neither a
    // second message nor a second reload. The leading 0 is the tick while there is no level.
    EXPECT_EQ(execute({11, 1, 0, 11, 2, 0, 11, 3, 0}), "out of sync 0 (packet=2, calced=1)\n");
    EXPECT_EQ(reloads, 1);
    reloads = 0;
    EXPECT_EQ(execute({5, 11, 1, 0, 11, 2, 0, 5}), "");  // the reload of command 5 covers the rest
    EXPECT_EQ(reloads, 1);
    reloads = 0;
    coop_on = true;
    // Three commands want a reload here: the differing sync value, the co-op restart and the plain
    // reload command. They share one.
    EXPECT_EQ(execute({11, 1, 0, 11, 2, 0, 13, 0, 5}), "out of sync 0 (packet=2, calced=1)\n");
    EXPECT_EQ(reloads, 1);
    execute({5});  // a new packet starts with no reload
    EXPECT_EQ(reloads, 2);

    reloads = 0;
    replaying = true;  // a replay ignores sync values
    EXPECT_EQ(execute({11, 1, 0, 11, 2, 0}), "");
    EXPECT_EQ(reloads, 0);

    make_level(5, 5);
    lev->tick_counter = 77;
    replaying = false;
    EXPECT_EQ(execute({11, 9, 0, 11, 8, 0}), "out of sync 77 (packet=8, calced=9)\n");
}

TEST_F(Packets, TheReloadComesAfterTheWholePacket) {
    // What the host saves for a joining machine must hold every command of
    // the packet that asked for the reload, the inputs behind the reload
    // command and a removal at the end too: the joining machine starts
    // from that snapshot without executing the packet.
    static view *seen;
    static bool b_down_at_reload;
    static int players_at_reload;
    make_level(20, 10);
    seen = player(0);
    view *leaving = player(1);
    forget(leaving);  // the removal deletes it
    lev->add_object(leaving->focus);
    b_down_at_reload = false;
    players_at_reload = 0;
    // Replaces the counting hook of SetUp() with one that also records what a snapshot would
    // contain at that moment. The recorded values are static because the hook captures nothing.
    view_services.net_reload = [] {
        reloads++;
        b_down_at_reload = seen->keys_down['b' / 8] & (1 << ('b' % 8));
        for (view *v = player_list; v; v = v->next) players_at_reload++;
    };
    // In order: key 'a' down, reload, key 'b' down, remove player 1. If the reload ran where its
    // command stands, the hook would see 'b' still up and two players.
    execute({6, 0, 'a', 5, 6, 0, 'b', 0, 1});
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(b_down_at_reload);
    EXPECT_EQ(players_at_reload, 1);
}

TEST_F(Packets, CoopRestart) {
    static int restarts;
    restarts = 0;
    view_services.restart_coop_from_checkpoint = [] { restarts++; };
    player(0);
    execute({13, 0});  // outside co-op
    execute({13, 1});
    EXPECT_EQ(reloads, 0);
    coop_on = true;
    execute({13, 1});  // a non-zero flag
    EXPECT_EQ(reloads, 0);
    // Two restart commands in one packet still give a single reload and a single checkpoint
    // restart.
    execute({13, 0, 13, 0});
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(restarts, 1);
    view_services.client_number = [] { return 2; };  // not the host: only the reload
    execute({13, 0});
    EXPECT_EQ(reloads, 2);
    EXPECT_EQ(restarts, 1);
}

TEST_F(Packets, DifficultyFromTheHost) {
    run("(setq difficulty 'medium)");
    // The raw string ends in a line break and the match covers the whole output, so exactly one
    // log line is accepted, with either a clock time or the fallback text in the brackets.
    const std::regex line(R"(\[(\d\d:\d\d:\d\d\.\d\d\d|time unavailable)\] .*packet\.cpp: Applying host difficulty 7
)");
    EXPECT_TRUE(std::regex_match(execute({12, 7}), line));
    EXPECT_EQ(LSymbol::Find("difficulty")->value, LSymbol::Find("hard"));
    EXPECT_EQ(execute({12, 2}), "");  // already hard
    struct Case {
        uint8_t byte;
        const char *symbol;
    } cases[] = {{0, "easy"}, {1, "medium"}, {3, "extreme"}, {255, "hard"}};
    for (const Case &c : cases) {
        EXPECT_NE(execute({12, c.byte}), "") << c.symbol;
        EXPECT_EQ(LSymbol::Find("difficulty")->value, LSymbol::Find(c.symbol)) << c.symbol;
    }
}

TEST_F(Packets, RemovingAPlayerTakesItsViewAndObjects) {
    make_level(20, 10);
    static std::vector<int> remembered;
    remembered.clear();
    view_services.remember_coop_player = [](view *v) { remembered.push_back(v->player_number); };
    view *a = player(0);
    view *b = player(4);
    view *c = player(4);  // a second view of the same number keeps its object
    forget(b);
    for (view *v : {b, c}) lev->add_object(v->focus);
    // The gun is linked to the first player's object and also stands in the level itself. Removing
    // the player must take both out: the count falls from 3 to 1, and the object left is that of
    // the second view numbered 4.
    game_object *gun = create(hero, 1, 1);
    b->focus->add_object(gun);
    lev->add_object(gun);
    forget(c);
    EXPECT_EQ(lev->object_count, 3);
    EXPECT_EQ(execute({0, 4}), "");
    EXPECT_EQ(remembered, std::vector<int>{4});
    EXPECT_EQ(player_list, a);
    EXPECT_EQ(a->next, c);
    EXPECT_EQ(lev->object_count, 1);
    EXPECT_EQ(lev->first, c->focus);
    // The same command now finds the second view of number 4, since the first is gone from the
    // list. That is why both views had to be given up with forget() beforehand.
    EXPECT_EQ(execute({0, 4}), "");
    EXPECT_EQ(a->next, nullptr);
    EXPECT_EQ(lev->object_count, 0);
}

TEST_F(Packets, GeometryResizesTheHalfSizePlayFieldWithinTheScreen) {
    static std::vector<std::string> calls;
    calls.clear();
    view_services.screen_size = [](int32_t &w, int32_t &h, bool &small) {
        w = 640;
        h = 400;
        small = true;
        return true;
    };
    view_services.resize_small_render = [](int32_t w, int32_t h) {
        calls.push_back(std::to_string(w) + "x" + std::to_string(h));
    };
    view_services.draw_screen = [] { calls.push_back("draw"); };
    player(0);
    view *remote = player(1);
    // Builds a geometry command: the rectangle, a pan of 0, 0, then 24 for shift_down and 0 for
    // shift_right. The cast to unsigned keeps the byte split well defined for negative values.
    auto geometry = [](uint8_t who, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        std::vector<uint8_t> b = {1, who};
        for (int32_t v : {x1, y1, x2, y2, 0, 0, 24, 0})
            for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        return b;
    };
    execute(geometry(0, 0, 0, 318, 167));
    // Both corners belong to the rectangle, so the size is 318 - 0 + 1 = 319 by 167 - 0 + 1 = 168,
    // and the screen is drawn after the resize.
    EXPECT_EQ(calls, (std::vector<std::string>{"319x168", "draw"}));
    calls.clear();
    execute(geometry(1, 10, 10, 2000000000, 20));  // no image larger than the screen
    execute(geometry(1, 10, 10, 5, 20));            // nor an inverted one
    EXPECT_TRUE(calls.empty());                     // and a remote view draws nothing
    EXPECT_EQ(remote->cx2, 5);

    // Any rectangle a packet carries has a centre: the level asks a view
    // without a player object for it when it looks around the players.
    view *bare = player(2, 0, 0, false);
    // Twice INT32_MAX wraps to -2, and half of that is -1. In the next packet twice INT32_MIN
    // wraps to 0, while -7 + 3 = -4 gives a plain centre of -2.
    execute(geometry(2, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX));
    EXPECT_EQ(bare->x_center(), -1);  // the 32-bit sum wraps
    EXPECT_EQ(bare->y_center(), -1);
    execute(geometry(2, INT32_MIN, -7, INT32_MIN, 3));
    EXPECT_EQ(bare->x_center(), 0);
    EXPECT_EQ(bare->y_center(), -2);
}

TEST_F(Packets, PlayerCommandsGoToTheFirstViewOfTheNumber) {
    view *a = player(2);
    view *b = player(2);
    execute({2, 2, 1, 0, 0, 0, 0, 10, 2, 'z'});
    EXPECT_EQ(a->x_suggestion, 1);
    EXPECT_STREQ(a->chat_line, "z");
    EXPECT_EQ(b->x_suggestion, 0);
    EXPECT_STREQ(b->chat_line, "");
}

TEST_F(Packets, InputGoesIntoThePacketTheNetworkHandsOut) {
    static command_packet outgoing;
    outgoing.length = 0;
    view *v = player(0);
    hold(settings.left);
    v->get_input();  // no packet yet: nothing
    EXPECT_EQ(outgoing.length, 0);
    view_services.outgoing_packet = [] { return &outgoing; };
    v->get_input();
    // Flag value 2 is left, where the packet of the previous test used 1 for right. The four zeros
    // are the pointer position.
    EXPECT_EQ(std::vector<uint8_t>(outgoing.data, outgoing.data + outgoing.length),
              (std::vector<uint8_t>{2, 0, 2, 0, 0, 0, 0}));
    view_services.multiplayer_menu_active = [] { return true; };  // the menu takes the keys
    outgoing.length = 0;
    v->get_input();
    EXPECT_EQ(outgoing.data[2], 0);
}

TEST_F(Packets, HeldKeysOfTheViews) {
    view *v = player(0);
    // Command 6 presses a key of the low table and 8 one of the high table; 7 and 9 release them.
    // Both tables hold one bit per code, so high code 255 is byte 255 / 8 = 31, bit 255 % 8 = 7,
    // which is 0x80.
    execute({6, 0, 'a', 6, 0, 27, 8, 0, 0, 8, 0, 255});
    EXPECT_EQ((v->keys_down['a' / 8] >> ('a' % 8)) & 1, 1);
    EXPECT_EQ((v->keys_down[27 / 8] >> (27 % 8)) & 1, 1);
    EXPECT_EQ(v->keys_down_high[0] & 1, 1);
    EXPECT_EQ(v->keys_down_high[31] & 0x80, 0x80);
    execute({7, 0, 'a', 9, 0, 0});
    EXPECT_EQ((v->keys_down['a' / 8] >> ('a' % 8)) & 1, 0);
    EXPECT_EQ(v->keys_down_high[0] & 1, 0);
    replaying = true;  // a replay leaves Escape alone
    execute({7, 0, 27});
    EXPECT_EQ((v->keys_down[27 / 8] >> (27 % 8)) & 1, 1);
    replaying = false;
    execute({7, 0, 27});
    EXPECT_EQ((v->keys_down[27 / 8] >> (27 % 8)) & 1, 0);
}

namespace {

std::vector<int> keys_of(const char *text) {
    std::vector<int> k;
    // Without the cast, bytes above 127 would become negative key codes where char is signed.
    for (const char *c = text; *c; c++) k.push_back(static_cast<unsigned char>(*c));
    return k;
}

}  // namespace

TEST_F(Packets, ChatLineEditing) {
    // A row gives the keys, the line left afterwards and the hook calls in order. Key 8 deletes
    // and 13 sends; a line holds 40 characters, so the "!" after 40 digits is lost. For exit and
    // quit the window is hidden before the line is delivered. Code 0x141 is stored as 0x41, the
    // letter A.
    struct Case {
        const char *what;
        std::vector<int> keys;
        std::string line;
        std::vector<std::string> log;
    } cases[] = {
        {"typing", keys_of("hi there"), "hi there", {}},
        {"backspace", {'a', 'b', 8, 'c'}, "ac", {}},
        {"backspace on empty", {8, 8, 'x'}, "x", {}},
        {"a 41st character is ignored", keys_of("0123456789012345678901234567890123456789!"),
         "0123456789012345678901234567890123456789", {}},
        {"send", {'y', 'o', 13}, "", {"all:yo"}},
        {"empty line hides the window", {13}, "", {"hide"}},
        {"exit hides and is delivered", {'e', 'x', 'i', 't', 13}, "", {"hide", "all:exit"}},
        {"quit too", {'q', 'u', 'i', 't', 13}, "", {"hide", "all:quit"}},
        {"high bytes keep their low byte", {0x141, 0x142}, "AB", {}},
    };
    for (const Case &c : cases) {
        player_list = nullptr;
        view *v = player(0);
        chat_made = chat_open = true;
        chat_log.clear();
        for (int k : c.keys) v->add_chat_key(k);
        EXPECT_EQ(std::string(v->chat_line), c.line) << c.what;
        EXPECT_EQ(chat_log, c.log) << c.what;
    }

    // A remote player's Enter does not touch this machine's window.
    view *remote = player(3);
    chat_open = true;
    chat_log.clear();
    remote->add_chat_key(13);
    // The "\r" is code 13, so this sends the line. It is delivered as for a local player, but
    // without the "hide" entry.
    for (int k : keys_of("exit\r")) remote->add_chat_key(k);
    EXPECT_EQ(chat_log, std::vector<std::string>{"all:exit"});
    EXPECT_TRUE(chat_open);

    // Chat keys arrive through packets, for every player.
    execute({10, 3, 'o', 10, 3, 'k'});
    EXPECT_STREQ(remote->chat_line, "ok");
}

TEST_F(Packets, CheatLines) {
    view *v = player(0);
    chat_made = true;
    auto send = [&](const char *line) {
        // The log is emptied before typing, so the copy returned holds just what this one line
        // caused.
        chat_log.clear();
        for (int k : keys_of(line)) v->add_chat_key(k);
        v->add_chat_key(13);
        return chat_log;
    };
    settings.god_mode = false;
    EXPECT_EQ(send("/god"), std::vector<std::string>{"all:god ENABLED"});
    EXPECT_TRUE(settings.god_mode);
    EXPECT_EQ(send("/god"), std::vector<std::string>{"all:god DISABLED"});
    EXPECT_EQ(send("/giveall"), std::vector<std::string>{"all:giveall DONE"});
    for (int i = 0; i < total_weapons; i++) EXPECT_EQ(v->ammo[i], 999);
    EXPECT_EQ(send("/flypower"), std::vector<std::string>{"all:flypower ENABLED"});
    EXPECT_EQ(v->focus->lvars[4], 2);
    EXPECT_EQ(send("/healthpower"), std::vector<std::string>{"all:healthpower ENABLED"});
    // The two powers share lvars[4], and the later one replaces the earlier: the value is 4, not 2
    // + 4.
    EXPECT_EQ(v->focus->lvars[4], 4);
    EXPECT_EQ(send("/GOD"), std::vector<std::string>{"all:/GOD"});  // case-sensitive
    EXPECT_EQ(send("/kill"), std::vector<std::string>{"all:kill DONE"});
    EXPECT_EQ(v->focus->hp, 0);

    net_game = true;  // refused in a network game, and not delivered
    EXPECT_EQ(send("/god"), std::vector<std::string>{"all:Cheats are disabled in multiplayer"});
    EXPECT_FALSE(settings.god_mode);
    // A refused cheat still uses up the line, so the next key typed starts a new one.
    EXPECT_STREQ(v->chat_line, "");

    // A player without an object can still send every line.
    view *bare = player(1, 0, 0, false);
    for (int k : keys_of("/nopower\r/kill\r")) bare->add_chat_key(k);
}

TEST_F(Packets, TheScriptsChatHandlerTakesTheLine) {
    // The handler also stores (x), which has to be the sender's position of 321: the script must
    // run with that player's object as the current one.
    run("(defun chat_input (line) (setq last_chat line) (setq chat_x (x)))");
    view *v = player(0, 321, 5);
    for (int k : keys_of("hello\r")) v->add_chat_key(k);
    LObject *got = LSymbol::Find("last_chat")->value;
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(static_cast<LString *>(got)->GetString(), "hello");
    EXPECT_EQ(lnumber_value(LSymbol::Find("chat_x")->value), 321);
    // Once the script has a chat_input function the line goes to it instead of chat_put_all.
    EXPECT_TRUE(chat_log.empty());
}

TEST_F(Packets, KeyBindingsTurnHeldKeysIntoMovement) {
    settings.left = 'j';
    settings.left2 = 300;
    settings.b3 = 600;  // outside 0 .. 511: never held
    get_key_bindings();
    ASSERT_NE(key_map, nullptr);
    EXPECT_EQ(key_map[0], 'j');
    // The alternative key for a control sits 8 places after the first one: left is at 0 and left2
    // at 8.
    EXPECT_EQ(key_map[8], 300);
    // Opposite directions are treated differently: left and right add up to 0, while up with down
    // gives -1. The b3 column is 0 in all rows because its binding of 600 cannot be held.
    struct Case {
        std::vector<int> held;
        int x, y, b1, b2, b3, b4;
    } cases[] = {
        {{}, 0, 0, 0, 0, 0, 0},
        {{'j'}, -1, 0, 0, 0, 0, 0},
        {{300}, -1, 0, 0, 0, 0, 0},
        {{'j', 'd'}, 0, 0, 0, 0, 0, 0},              // left and right cancel
        {{JK_RIGHT, 300}, 0, 0, 0, 0, 0, 0},
        {{'w', 's'}, 0, -1, 0, 0, 0, 0},             // up wins over down
        {{JK_DOWN}, 0, 1, 0, 0, 0, 0},
        {{JK_SHIFT_L, 'f', 'e'}, 0, 0, 1, 1, 0, 1},
        {{'q'}, 0, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        std::memset(held_keys, 0, sizeof(held_keys));
        for (int k : c.held) hold(k);
        int x, y, b1, b2, b3, b4;
        get_movement(0, x, y, b1, b2, b3, b4);
        EXPECT_EQ((std::vector<int>{x, y, b1, b2, b3, b4}), (std::vector<int>{c.x, c.y, c.b1, c.b2, c.b3, c.b4}))
            << (c.held.empty() ? -1 : c.held[0]);
    }
    hold('j');
    // x starts at 5 to show that the function writes 0 itself; the other variables are pure
    // outputs and need no start value.
    int x = 5, y, b1, b2, b3, b4;
    get_movement(1, x, y, b1, b2, b3, b4);  // no bindings for a second player
    EXPECT_EQ(x, 0);
    // The key map is released and the pointer cleared. 'j' is still held, so the 0 that follows
    // comes from the missing map, not from an idle keyboard.
    config_cleanup();
    EXPECT_EQ(key_map, nullptr);
    get_movement(0, x, y, b1, b2, b3, b4);
    EXPECT_EQ(x, 0);
}

TEST_F(Packets, KeyNames) {
    struct Case {
        const char *name;
        int code;
    } cases[] = {
        {"a", 97},          {"", -1},           {"up_arrow", 256},  {"Up_Arrow", -1},     {"command", -1},
        {"left_ctrl", 260}, {"pageup", 282},    {"pagedown", 283},  {"insert", 281},      {"f10", 280},
        {"\xe9", -23},      {"up arrow", -1},   {"nonsense", -1},
    };
    // A one-character name gives the value of that char, so "\xe9" is 233 - 256 = -23 with a
    // signed char. Longer names must match exactly, including case and underscore; -1 means not
    // found.
    for (const Case &c : cases) EXPECT_EQ(get_keycode(c.name), c.code) << c.name;
    EXPECT_EQ(get_keycode(nullptr), -1);
}

// --- A world driven through packets -----------------------------------------

namespace {

// Grunts walk towards the player, and random draws decide when they jump and fire. One draw more
// or less in a run can therefore change their paths and with them the world hash.
const char *kWorld = R"lisp(
(defun grunt_ai ()
  (walk (if (< (player_dx) 0) -1 1) (if (eq (rnd 25) 0) -1 0))
  (if (eq (rnd 12) 0) (fire SHOT 7))
  (not (eq (hp) 0)))
(defun shot_ai () (not (eq (bullet_step) 0)))
)lisp";

class PacketWorld : public Packets {
protected:
    void SetUp() override {
        Packets::SetUp();
        run(kWorld);
        runner = define_type("RUNNER", "(flags (hurtable T) (pushable T)) (abilities (start_hp 150))"
                                       "(range 100 100)"
                                       "(states \"art/sim.spe\" (stopped \"body\") (running '(\"body\" \"body2\"))"
                                       " (run_jump \"body\") (run_jump_fall \"body2\") (end_run_jump \"body\"))");
        define_type("SHOT", "(funs (ai_fun shot_ai)) (range 50 50) (states \"art/sim.spe\" (stopped \"shot\"))");
        grunt = define_type("GRUNT", "(flags (hurtable T) (pushable T)) (abilities (start_hp 12))"
                                     "(funs (ai_fun grunt_ai))"
                                     "(states \"art/sim.spe\" (stopped \"body\") (running '(\"body\" \"body2\")))");
    }

    // Each tick: the held keys of a fixed pattern are sampled into a packet
    // with the sync value, the packet is executed, then the world ticks.
    uint64_t run_world(int ticks, int32_t &player_x) {
        // Both runs must start from the same place in the random sequence; a value left over from
        // the first run would make the second differ.
        rand_on = 3;
        player_list = nullptr;
        make_level(40, 16);
        for (int c = 1; c < 39; c++) lev->put_fg(c, 12, 1);
        game_object *p = create(runner, 200, 150);
        // Object and view point at each other, and the view is the whole player list, so packets
        // for player 0 reach this object.
        view *v = new view(p, nullptr, 0);
        p->controller = v;
        player_list = v;
        lev->add_object(p);
        for (int i = 0; i < 6; i++) add(grunt, 60 + 90 * i, 150);
        uint64_t h = 0;
        for (int t = 0; t < ticks; t++) {
            std::memset(held_keys, 0, sizeof(held_keys));
            // The direction changes every 40 ticks, starting with right. Up is added on ticks 0,
            // 31, 62 and so on, and b1 on every ninth, so the pattern depends on t alone.
            hold((t / 40) % 2 ? settings.left : settings.right);
            if (t % 31 == 0) hold(settings.up);
            if (t % 9 == 0) hold(settings.b1);
            command_packet packet;
            v->get_input(packet);
            // The packet carries a single sync value, which has nothing to disagree with; the test
            // expects no reload for that reason.
            packet.put8(CMD_SYNC);
            packet.put16(make_sync());
            process_packet_commands(packet.data, packet.length);
            step();
            // 600 ticks give six samples, at t = 99 to 599. Multiplying by 31 makes their order
            // count, so runs that drift apart and meet again at the end are still likely to be
            // told apart.
            if (t % 100 == 99) h = h * 31 + sim_test::world_hash(lev);
        }
        player_x = v->focus ? v->focus->x : -1;
        // The object leaves the level before it is deleted, so the level keeps no pointer to it
        // for the final hash below. The list is cleared because its one view is gone.
        if (v->focus) lev->remove_object(v->focus);
        delete v->focus;
        delete v;
        player_list = nullptr;
        return h * 31 + sim_test::world_hash(lev);
    }
    int runner = 0, grunt = 0;
};

}  // namespace

TEST_F(PacketWorld, TwoRunsThroughPacketsEndInTheSameState) {
    int32_t x1 = 0, x2 = 0;
    uint64_t first = run_world(600, x1);
    uint64_t second = run_world(600, x2);
    EXPECT_EQ(first, second);
    EXPECT_EQ(x1, x2);
    // Guards against an empty success: if the packets moved nothing, both runs would agree as
    // well. 200 is the x position at which the player was created.
    EXPECT_NE(x1, 200) << "the sampled input should move the player";
    EXPECT_EQ(reloads, 0) << "one machine's sync values never disagree";
}
