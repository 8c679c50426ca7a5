// The save slots: real save games written by the level writer, the slot
// window driven as a player drives it, the rotating names, and save files
// whose thumbnails are missing, damaged or larger than the screen.
#include <SDL3/SDL.h>

#include <memory>

#include "media/specs.h"
#include "screens_fixture.h"
#include "world/level.h"

namespace screens_test {
namespace {

class SlotsTest : public ScreensTest {
protected:
    // A save game in the slot, written by the game's own writer while the
    // screen is filled with `colour` (its thumbnail shows that colour).
    void save_game_in(int slot, int colour) {
        make_level(10, 10);
        main_screen->clear(static_cast<short>(colour));
        testing::internal::CaptureStdout();
        ASSERT_TRUE(lev->save(save_slot_path(slot).c_str(), 1));
        testing::internal::GetCapturedStdout();
    }
    // A save file of an archive with nothing but a "thumb nail" entry of
    // the given header and `pixels` bytes of colour 9.
    void thumbnail_file(int slot, int w, int h, size_t pixels) {
        data_test::Bytes b;
        data_test::put16(b, static_cast<unsigned>(w));
        data_test::put16(b, static_cast<unsigned>(h));
        b.insert(b.end(), pixels, 9);
        data_test::write_archive(save_slot_path(slot), {{SPEC_IMAGE, "thumb nail", b}});
    }
    static void used(int slot) { data_test::spit(save_slot_path(slot), "not even an archive"); }

    // Where slot s's button is on the screen, and its look in the window.
    static vx::Vec2<int> slot_centre(Qwindow *w, int slot) {
        const int i = slot - 1;
        return w->m_pos + w->m_deco + vx::Vec2<int>(kCellW * (i / 5) + kCellW / 2, kCellH * (i % 5) + kCellH / 2);
    }
    static int slot_look(Qwindow *w, int slot) {
        const int i = slot - 1;
        return w->m_surf->Pixel(w->m_deco + vx::Vec2<int>(kCellW * (i / 5), kCellH * (i % 5)));
    }
    static bool looks_enabled(Qwindow *w, int slot) { return slot_look(w, slot) == nums_colour(3 * slot - 1); }
    // The preview's inner area begins here, in the window's image.
    static vx::Vec2<int> preview_inner(Qwindow *w, vx::Vec2<int> largest) {
        const int inner_h = std::max(5 * kCellH, largest.y + 2);
        return vx::Vec2<int>(w->m_deco.x + 3 * kCellW + 5, w->m_deco.y + (inner_h - (largest.y + 2)) / 2) +
               vx::Vec2<int>(1, 1);
    }
    // The thumbnail the writer made: 160 wide, 100 rows of picture and two
    // caption lines of the small font.
    static vx::Vec2<int> saved_thumb() { return {160, 100 + 2 * shell_test::CH}; }
};

TEST_F(SlotsTest, RotatingNamesCycleThroughTheFifteenSlots) {
    last_save_game_number = 0;
    std::vector<std::string> names;
    for (int i = 0; i < 16; i++) {
        names.push_back(get_savegame_name());
        if (i == 0) {
            EXPECT_EQ(last_savegame_name(), save.string() + "/save0001.spe");
        }
    }
    EXPECT_EQ(names[0], "save0001.spe");
    EXPECT_EQ(names[14], "save0015.spe");
    EXPECT_EQ(names[15], "save0001.spe");
    EXPECT_EQ(last_savegame_name(), save.string() + "/save0001.spe");

    // A script may leave any number in the counter.
    last_save_game_number = -7;
    EXPECT_EQ(get_savegame_name(), "save0009.spe");
    last_save_game_number = 2147483647;
    EXPECT_EQ(get_savegame_name(), "save0008.spe");
    EXPECT_EQ(last_savegame_name(), save.string() + "/save0008.spe");

    // The save directory's name has no length limit.
    const std::string deep = save.string() + "/" + std::string(300, 'd');
    set_save_filename_prefix(deep.c_str());
    EXPECT_EQ(last_savegame_name(), deep + "/save0008.spe");
    set_save_filename_prefix(save.c_str());
    last_save_game_number = 0;
}

TEST_F(SlotsTest, SaveSpotIsTheSlotAfterTheHighestUsedOne) {
    const struct {
        std::vector<int> used;
        int spot;
    } cases[] = {{{}, 1}, {{1, 2, 3, 4}, 5}, {{2, 7}, 8}, {{14}, 15}};
    for (const auto &c : cases) {
        for (int s = 1; s <= 15; s++) std::filesystem::remove(save_slot_path(s));
        for (int s : c.used) used(s);
        EXPECT_EQ(get_save_spot(), c.spot);
        EXPECT_EQ(show_load_icon(), c.used.empty() ? 0 : 1);
        EXPECT_EQ(wm->first_window(), nullptr);
    }
}

TEST_F(SlotsTest, SaveSpotAsksWhenTheLastSlotIsUsed) {
    used(15);
    then([] {
        Qwindow *w = top_window();
        ASSERT_NE(w, nullptr);
        EXPECT_STREQ(w->name(), "SAVE");
        for (int s = 1; s <= 15; s++) EXPECT_TRUE(looks_enabled(w, s)) << s;
        click(slot_centre(w, 4));
    });
    game->set_key('x', true);
    EXPECT_EQ(get_save_spot(), 4);
    EXPECT_FALSE(game->key_down('x'));  // held keys are forgotten
    EXPECT_EQ(wm->first_window(), nullptr);

    then([] { type_key(27); });
    EXPECT_EQ(get_save_spot(), 0);
    EXPECT_FALSE(gave_up);
}

TEST_F(SlotsTest, LoadModeOffersExactlyTheSavedSlotsAndPreviewsThem) {
    save_game_in(2, 33);
    save_game_in(7, 44);
    main_screen->clear(0);
    const vx::Vec2<int> thumb = saved_thumb();
    int background = -1;
    then([&] {
        Qwindow *w = top_window();
        ASSERT_NE(w, nullptr);
        EXPECT_STREQ(w->name(), "LOAD");
        EXPECT_EQ(w->m_size.x - w->m_deco.x - frame_right(), 3 * kCellW + thumb.x + 7);
        for (int s = 1; s <= 15; s++) EXPECT_EQ(looks_enabled(w, s), s == 2 || s == 7) << s;
        background = w->m_backg;
        move_to(slot_centre(w, 2));
    });
    then([&] {
        Qwindow *w = top_window();
        const vx::Vec2<int> in = preview_inner(w, thumb);
        EXPECT_EQ(w->m_surf->Pixel(in + vx::Vec2<int>(40, 40)), 33);
        EXPECT_EQ(w->m_surf->Pixel(in - vx::Vec2<int>(1, 1)), shell_test::DARK);
        move_to(slot_centre(w, 7));
    });
    then([&] {
        Qwindow *w = top_window();
        EXPECT_EQ(w->m_surf->Pixel(preview_inner(w, thumb) + vx::Vec2<int>(40, 40)), 44);
        move_to(slot_centre(w, 1));  // a slot without a game clears the preview
    });
    then([&] {
        Qwindow *w = top_window();
        EXPECT_EQ(w->m_surf->Pixel(preview_inner(w, thumb) + vx::Vec2<int>(40, 40)), background);
        click(slot_centre(w, 1));  // disabled: nothing
    });
    then([&] { click(slot_centre(top_window(), 7)); });
    EXPECT_EQ(load_game(0, "LOAD"), 7);
    EXPECT_EQ(wm->first_window(), nullptr);
    EXPECT_FALSE(gave_up);
}

TEST_F(SlotsTest, LoadModeWithoutSavesReturnsAtOnce) {
    used(3);  // a file that is no save game
    EXPECT_EQ(load_game(0, "LOAD"), 0);
    EXPECT_EQ(wm->first_window(), nullptr);
    EXPECT_EQ(shell_test::fake_ms, 100000u);  // no wait at all
}

TEST_F(SlotsTest, SaveModeOffersEverySlotWithAnEmptyPreview) {
    save_game_in(5, 33);
    main_screen->clear(0);
    then([] {
        Qwindow *w = top_window();
        for (int s = 1; s <= 15; s++) EXPECT_TRUE(looks_enabled(w, s)) << s;
        move_to(slot_centre(w, 9));
    });
    then([&] {
        Qwindow *w = top_window();
        // The largest thumbnail is the saved one; the placeholder is 160 x
        // 100, centred, with "EMPTY" at its top left in the console font.
        const vx::Vec2<int> in = preview_inner(w, saved_thumb());
        const vx::Vec2<int> at = in + (saved_thumb() - vx::Vec2<int>(160, 100)) / 2;
        EXPECT_EQ(w->m_surf->Pixel(at), shell_test::GLYPH);
        EXPECT_EQ(w->m_surf->Pixel(at + vx::Vec2<int>(1, 1)), 0);
        click(slot_centre(w, 9));
    });
    EXPECT_EQ(load_game(1, "SAVE"), 9);
}

TEST_F(SlotsTest, ThumbnailsThatCannotBeShownAreNone) {
    // The screen is 320 x 200 with frames of 3 and a 6 x 8 font.
    const struct {
        const char *name;
        int w, h;
        size_t pixels;
        bool offered;
    } cases[] = {
        {"ordinary", 160, 100, 16000, true},
        {"larger, still fits", 200, 120, 24000, true},
        {"wider than the screen allows", 300, 50, 15000, false},
        {"taller than the screen allows", 100, 190, 19000, false},
        {"declares a huge size", 60000, 60000, 100, false},
        {"shorter than its pixels", 40, 40, 100, false},
        {"empty", 0, 10, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        thumbnail_file(4, c.w, c.h, c.pixels);
        testing::internal::CaptureStderr();
        if (c.offered) {
            then([&] {
                Qwindow *w = top_window();
                ASSERT_NE(w, nullptr);
                EXPECT_TRUE(looks_enabled(w, 4));
                // Thumbnails above 160 x 100 grow the window.
                EXPECT_EQ(w->m_corner.x - w->m_deco.x + 1, 3 * kCellW + std::max(160, c.w) + 7);
                EXPECT_EQ(w->m_corner.y - w->m_deco.y + 1, std::max(5 * kCellH, std::max(100, c.h) + 2));
                type_key(27);
            });
        }
        EXPECT_EQ(load_game(0, "LOAD"), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(idle_steps.empty());
    }
}

TEST_F(SlotsTest, KeyboardPointerStaysOnTheGrid) {
    save_game_in(1, 33);
    // Keys and the cell the pointer is on afterwards (slot numbers).
    const struct {
        int key;
        int slot;
    } moves[] = {{'a', 1}, {'w', 1}, {'d', 6}, {259, 11}, {'d', 11}, {'s', 12}, {257, 13},
                 {'s', 14}, {'s', 15}, {'s', 15}, {'a', 10}, {258, 5}, {'w', 4}};
    for (const auto &m : moves) {
        then([m] {
            type_key(m.key);
        });
        then([m] {
            EXPECT_EQ(wm->event_source()->GetMousePos(), slot_centre(top_window(), m.slot)) << m.key;
        });
    }
    then([] { type_key(27); });
    EXPECT_EQ(load_game(0, "LOAD"), 0);
    EXPECT_FALSE(gave_up);
}

TEST_F(SlotsTest, QuitAndCloseEndTheWindow) {
    save_game_in(1, 33);
    // The close box: the window's top left corner.
    then([] { click(top_window()->m_pos + vx::Vec2<int>(2, 2)); });
    EXPECT_EQ(load_game(0, "LOAD"), 0);

    then([] { post_quit(); });
    EXPECT_EQ(load_game(0, "LOAD"), 0);
    // The quit stays for the loop outside.
    Event e;
    ASSERT_GT(wm->event_source()->QueueSize(), 0u);
    wm->event_source()->Get(e);
    EXPECT_EQ(e.type, EVENT_QUIT);

    used(15);
    then([] { post_quit(); });
    EXPECT_EQ(get_save_spot(), 0);
    EXPECT_FALSE(gave_up);
}

// The window was closed while the game still ran (its input pass took the
// quit), and then a script asks for a slot: no window waits for input
// that will never come.
TEST_F(SlotsTest, AQuitTheGameAlreadyTookEndsTheWindowsAtOnce) {
    // Slot 1 is empty, so that its button, the first, posts no focus
    // message when the window opens: nothing at all waits in the queue.
    save_game_in(2, 33);
    SDL_Event q{};
    q.type = SDL_EVENT_QUIT;
    ASSERT_TRUE(SDL_PushEvent(&q));
    Event taken;
    wm->event_source()->Get(taken);
    ASSERT_EQ(taken.type, EVENT_QUIT);
    ASSERT_TRUE(application_quit_requested());

    const struct {
        const char *name;
        std::function<int()> open;
    } windows[] = {
        {"load", [] { return load_game(0, "LOAD"); }},
        {"save", [] { return load_game(1, "SAVE"); }},
        {"save spot", [] {
             used(15);
             return get_save_spot();
         }},
    };
    for (const auto &w : windows) {
        gave_up = false;
        idle_without_step = 0;
        EXPECT_EQ(w.open(), 0) << w.name;
        EXPECT_FALSE(gave_up) << w.name;
        EXPECT_EQ(wm->first_window(), nullptr) << w.name;
    }
}

TEST_F(SlotsTest, MissingNumberPicturesStopTheLoaderAndTheWindow) {
    write_icons("nums0007.pcx");
    testing::internal::CaptureStdout();
    load_number_icons();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "File not found in cache: nums0007.pcx. Stopping further loading.\n");
    EXPECT_GE(save_buts[5], 0);
    for (int i = 6; i < kSlotIcons; i++) EXPECT_EQ(save_buts[i], -1) << i;
    EXPECT_FALSE(slot_icons_complete());

    save_game_in(2, 33);
    EXPECT_EQ(load_game(1, "SAVE"), 0);
    for (int s = 1; s <= 15; s++) used(s);
    EXPECT_EQ(get_save_spot(), 0);
    EXPECT_EQ(wm->first_window(), nullptr);
}

}  // namespace
}  // namespace screens_test
