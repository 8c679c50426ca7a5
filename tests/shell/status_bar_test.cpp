// The status bar on the framebuffer with its own small archive: numbers,
// the slots of the owned weapons, picking a weapon with the pointer, the
// room it keeps and the pointer's shape over it.
#include "bindings/symbols.h"
#include "interpreter/lisp.h"
#include "media/specs.h"
#include "shell/shell_fixture.h"
#include "world/chars.h"
#include "world/loader.h"

using namespace ferox;
using namespace shell_test;

namespace {

// Colours of the pictures: digit d of set s is 130 + 10 s + d.
constexpr int BAR = 3, SELECT = 4, PAD = 11, BRIGHT_ICON = 100, DIM_ICON = 110;
constexpr int BAR_W = 300, BAR_H = 32, DIGIT_W = 4, DIGIT_H = 6, ICON = 10;
// Digit 2 of set 2 has colour 152. The three sets fill 130 to 159, clear of the icon colours and
// of the bar, so one pixel tells which picture was drawn there.
int digit(int set, int d) { return 130 + 10 * set + d; }

// Collects names and pixel data first, because the directory needs the size of every entry before
// it can be laid out. Returns false if the archive cannot be created.
bool write_bar_art(const std::string &data_dir) {
    struct Entry {
        std::string name;
        data_test::Bytes data;
    };
    std::vector<Entry> entries;
    for (int i = 1; i <= 8; i++) {
        char name[32];
        // File names count from 1 and colours from 0: bweap0003.pcx is filled with 102, the bright
        // icon of weapon 2.
        std::snprintf(name, sizeof name, "bweap%04d.pcx", i);
        entries.push_back({name, data_test::image_bytes(ICON, ICON, static_cast<uint8_t>(BRIGHT_ICON + i - 1))});
        std::snprintf(name, sizeof name, "dweap%04d.pcx", i);
        entries.push_back({name, data_test::image_bytes(ICON, ICON, static_cast<uint8_t>(DIM_ICON + i - 1))});
    }
    for (int i = 0; i < 30; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "bnum%02d", i);
        // Number 27, for example, is digit 7 of set 2, colour 157.
        entries.push_back({name, data_test::image_bytes(DIGIT_W, DIGIT_H, static_cast<uint8_t>(digit(i / 10, i % 10)))});
    }
    entries.push_back({"sbar", data_test::image_bytes(BAR_W, BAR_H, BAR)});
    entries.push_back({"sbar_select", data_test::image_bytes(3, 3, SELECT)});
    entries.push_back({"sbar_numpad", data_test::image_bytes(5, 3, PAD)});
    entries.push_back({"mouse1", data_test::image_bytes(4, 4, 1)});
    entries.push_back({"mouse2", data_test::image_bytes(4, 4, 2)});
    spec_directory sd;
    for (const Entry &e : entries)
        sd.add_by_hand(new spec_entry(SPEC_IMAGE, e.name.c_str(), nullptr, static_cast<uint32_t>(e.data.size()), 0));
    // Offsets follow from the sizes, so this comes after the last entry is added and before the
    // directory is written.
    sd.calc_offsets();
    qFILE *fp = sd.write((data_dir + "/art/statbar.spe").c_str());
    if (!fp) return false;
    // The data must follow in the order in which the entries were added, or the offsets in the
    // directory would lead to the wrong pictures.
    for (const Entry &e : entries) fp->write(e.data.data(), e.data.size());
    delete fp;
    return true;
}

class StatusBar : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(write_bar_art(data.string()));
        // The weapon count is a global shared with other tests; it is kept here and put back in
        // TearDown.
        saved_weapons_ = total_weapons;
        total_weapons = 3;
        make_level(20, 20);
        game->set_state(run_state);
        // Needs the archive written above, so the order of these steps matters.
        sbar.load();
        c_mouse1 = cache.reg("art/statbar.spe", "mouse1", SPEC_IMAGE);
        c_mouse2 = cache.reg("art/statbar.spe", "mouse2", SPEC_IMAGE);
        c_target = c_normal = c_mouse1;
        body = define_type("BODY", "(states \"art/sim.spe\" (stopped \"body\"))");
        player = add_player(body, 50, 50);
        player->focus->hp = 42;
        player->ammo[0] = 5;
        // An ammunition count of -1 marks a weapon as not owned. The tests rely on this gap
        // between weapons 0 and 2.
        player->ammo[1] = -1;
        player->ammo[2] = 12;
        player->current_weapon = 2;
        main_screen->clear(0);
    }
    void TearDown() override {
        l_mouse_can_switch = nullptr;
        c_mouse1 = c_mouse2 = c_target = c_normal = -1;
        total_weapons = saved_weapons_;
        ShellTest::TearDown();
    }
    static int at(int x, int y) { return main_screen->Pixel({x, y}); }
    // The bar's origin on the 320 x 200 screen.
    static constexpr int BX = 160 - BAR_W / 2, BY = 200 - BAR_H;
    // With BX at 10, slot 0 starts at x 50 and slot 2 at 118.
    static int slot_x(int slot) { return BX + 40 + 34 * slot; }
    void allow_pointer() {
        run("(setq mouse_can_switch t)");
        l_mouse_can_switch = LSymbol::Find("mouse_can_switch");
    }
    int body = 0;
    view *player = nullptr;
    int saved_weapons_ = 0;
};

TEST_F(StatusBar, NumbersAsATable) {
    // Both 1000 and -1 draw no digit, but only the value that is too large prints a message.
    const struct {
        int value;
        int digits[3];  // -1: nothing drawn
        bool bad;
    } rows[] = {
        {0, {0, 0, 0}, false}, {7, {0, 0, 7}, false}, {42, {0, 4, 2}, false},
        {999, {9, 9, 9}, false}, {1000, {-1, -1, -1}, true}, {-1, {-1, -1, -1}, false},
    };
    for (const auto &r : rows) {
        main_screen->clear(0);
        testing::internal::CaptureStdout();
        // The digit pictures lie in one run of three sets of ten, so an offset of 10 selects set
        // 1, the one the expected colours below are taken from.
        sbar.draw_num(main_screen, 10, 10, r.value, sbar.bnum + 10);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, r.bad ? "bad number for statbar\n" : "") << r.value;
        // Looks at the top left pixel of each digit, at x 10, 14 and 18.
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(at(10 + i * DIGIT_W, 10), r.digits[i] < 0 ? 0 : digit(1, r.digits[i])) << r.value << " digit " << i;
    }
}

TEST_F(StatusBar, TheBarShowsHealthAndTheOwnedWeapons) {
    sbar.redraw(main_screen);
    EXPECT_EQ(at(BX + 1, BY + 1), BAR);
    // The middle one of the three health digits, one digit width past the start of the number: x
    // 10 + 17 + 4 = 31.
    EXPECT_EQ(at(BX + 17 + DIGIT_W, BY + 11), digit(0, 4)) << "health 042";
    EXPECT_EQ(at(slot_x(0) + 1, BY + 1), DIM_ICON) << "weapon 0, not current";
    EXPECT_EQ(at(slot_x(1) + 1, BY + 1), BAR) << "weapon 1 is not owned";
    EXPECT_EQ(at(slot_x(2) + 1, BY + 1), BRIGHT_ICON + 2) << "the current weapon";
    EXPECT_EQ(at(slot_x(0) - 2, BY + 21), PAD);
    EXPECT_EQ(at(slot_x(0) + 12 + 2 * DIGIT_W, BY + 25), digit(1, 5)) << "ammunition 005";
    // The last digit of 012 is 2, and the weapon in hand uses set 2, so colour 152 is expected;
    // weapon 0 above shows its number in set 1.
    EXPECT_EQ(at(slot_x(2) + 12 + 2 * DIGIT_W, BY + 25), digit(2, 2)) << "ammunition 012, current set";

    // Nothing in the editor, or outside the playing states.
    for (int case_ = 0; case_ < 2; case_++) {
        main_screen->clear(0);
        // Bit 0 of dev stands for the editor. It is cleared again at the end of each round, so the
        // second round tests the menu state alone.
        if (case_ == 0) dev |= 1;
        if (case_ == 1) game->set_state(menu_state);
        sbar.redraw(main_screen);
        EXPECT_EQ(at(BX + 1, BY + 1), 0) << case_;
        dev &= ~1;
    }
}

TEST_F(StatusBar, WhatLiesOutsideTheBarIsNeverDrawn) {
    // Slots past the eighth, taken ammunition and negative health.
    main_screen->clear(0);
    sbar.draw_ammo(main_screen, 8, 5, false);
    sbar.draw_ammo(main_screen, 2, -1, true);
    sbar.draw_health(main_screen, -30);
    int drawn = 0;
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) drawn += at(x, y) != 0;
    // A drawn zero has colour 130, not 0, so all 3 x 4 x 6 = 72 pixels of the health are counted
    // and any other drawing would raise the sum.
    EXPECT_EQ(drawn, 3 * DIGIT_W * DIGIT_H) << "only the health, as 000";
    EXPECT_EQ(at(BX + 17, BY + 11), digit(0, 0));
}

TEST_F(StatusBar, PickingAWeaponWithThePointer) {
    allow_pointer();
    // The order of the rows matters, because the selection lasts from one step to the next: the
    // third row expects 2 only because the second left it there. In the fourth, 250 / 33 gives
    // slot 7, which is brought down to 2, the last of three weapons.
    const struct {
        int x;
        int highlight;
    } rows[] = {
        {BX + 10, 0},                 // left of the first slot: the first
        {BX + 47 + 33 * 2 + 5, 2},    // the third slot
        {BX + 47 + 33 * 1 + 5, 2},    // weapon 1 is not owned: no change
        {BX + 47 + 250, 2},           // slot 7: held to the last weapon there is
        {BX - 5, -1},                 // off the bar
    };
    for (const auto &r : rows) {
        last_demo_mpos = {r.x, BY + 10};
        sbar.step();
        EXPECT_EQ(sbar.icon_in_selection, r.highlight) << r.x;
    }

    // A right click on the weapon in hand asks for nothing; on another
    // owned one it asks for that one.
    last_demo_mpos = {BX + 47 + 33 * 2 + 5, BY + 10};
    last_demo_mbut = 2;
    sbar.step();
    EXPECT_FALSE(player->weapon_change_pending);
    // This x lies left of the first slot, which counts as weapon 0; that one is owned, with 5
    // rounds.
    last_demo_mpos = {BX + 20, BY + 10};
    sbar.step();
    EXPECT_TRUE(player->weapon_change_pending);
    EXPECT_EQ(player->requested_weapon, 0);
    last_demo_mbut = 0;

    // Without mouse_can_switch the pointer picks nothing.
    player->weapon_change_pending = 0;
    run("(setq mouse_can_switch nil)");
    // Cleared by hand, since the step before left a weapon selected. The pointer is still over the
    // bar, so a step that picked something would show.
    sbar.icon_in_selection = -1;
    sbar.step();
    EXPECT_EQ(sbar.icon_in_selection, -1);
}

TEST_F(StatusBar, ViewsKeepClearOfTheBar) {
    // The bar and the margin leave 200 - 32 - 10 = 158 rows, so a wish for 500 is cut to that,
    // while the 50 below fits and is kept.
    EXPECT_EQ(sbar.camera_view_height(500, 10), 200 - BAR_H - 10);
    EXPECT_EQ(sbar.camera_view_height(50, 10), 50);
    // Here 200 - 32 - 199 is negative, and the height is held to 1.
    EXPECT_EQ(sbar.camera_view_height(50, 199), 1);
    int x1, y1, x2, y2;
    sbar.area(x1, y1, x2, y2);
    // The right and bottom edges are one past the last pixel: the bar covers x 10 to 309.
    EXPECT_EQ(std::vector<int>({x1, y1, x2, y2}), std::vector<int>({BX, BY, BX + BAR_W, 200}));

    // A view reaching into the bar asks to end above it.
    allow_pointer();
    player->cx1 = 0;
    player->cy1 = 0;
    player->cx2 = 319;
    player->cy2 = 199;
    sbar.step();
    EXPECT_TRUE(player->resize_pending);
    EXPECT_EQ(player->req_cy2, BY - 2);

    // No weapons: no bar at all.
    total_weapons = 0;
    sbar.area(x1, y1, x2, y2);
    // The area shrinks to an empty rectangle at the lower right corner of the screen, and the
    // height below comes back uncut.
    EXPECT_EQ(std::vector<int>({x1, y1, x2, y2}), std::vector<int>({320, 200, 320, 200}));
    EXPECT_EQ(sbar.camera_view_height(500, 10), 500);
}

TEST_F(StatusBar, ThePointerShapeIsSetOnlyWhenItChanges) {
    allow_pointer();
    EventHandler *eh = wm->event_source();
    last_demo_mpos = {BX + 20, BY + 10};
    current_level->tick_counter = 0;
    sbar.draw_update();
    EXPECT_TRUE(sbar.changed_cursor);
    EXPECT_EQ(eh->GetMouseHotSpot(), vx::Vec2<int>(4, 4));
    Sprite *sprite = eh->MouseSprite();
    // The sprite may be null; the picture checks then have nothing to compare, while the hot spot
    // and the flag are still tested.
    image *shown = sprite ? sprite->visual : nullptr;
    sbar.draw_update();
    EXPECT_EQ(sprite ? sprite->visual : nullptr, shown) << "the same picture is not set again";

    // Every fourth tick the second picture, then back to the game's own.
    current_level->tick_counter = 4;
    sbar.draw_update();
    if (sprite) {
        EXPECT_NE(sprite->visual, shown);
    }
    last_demo_mpos = {5, 5};
    sbar.draw_update();
    EXPECT_FALSE(sbar.changed_cursor);
    // The hot spot changes with the picture: (4, 4) over the bar and (8, 8) for the game's own
    // pointer.
    EXPECT_EQ(eh->GetMouseHotSpot(), vx::Vec2<int>(8, 8));
}

}  // namespace
