// The presentation screens on small art of our own: each ends at once on a
// quit and leaves the quit for the game; the title's smoke part ends on a
// key or by itself; the end texts wait for a key once scrolled; the end
// screens leave the game in its menu without a level; the score table's
// lines and colours; the level-complete box; and the planet ending's
// sphere mapping, which stays inside its pictures and the screen.
#include <algorithm>
#include <cstring>

#include "media/lockstep_random.h"
#include "platform/settings.h"
#include "shell/game.h"
#include "story_fixture.h"
#include "world/loader.h"

namespace story_test {
namespace {

using data_test::write_archive;

class EndScreensTest : public StoryTest {
protected:
    void SetUp() override {
        StoryTest::SetUp();
        write_art();
        make_level(20, 20);
        add_player(-1, 0, 0);
        game->set_state(run_state);
        saved_logo_ = zel_logo;
        saved_title_ = title_screen;
        zel_logo = cache.reg("art/frame.spe", "end_level_screen", SPEC_IMAGE, 1);
        title_screen = -1;
        // No credits pages after the end screens, unless a test gives some.
        sim_game::run("(setq sell_screens nil)");
    }
    void TearDown() override {
        // The end screens delete the level themselves.
        if (current_level != lev) lev = nullptr;
        zel_logo = saved_logo_;
        title_screen = saved_title_;
        StoryTest::TearDown();
    }

    static std::vector<Entry> frames(const char *format, int count, int w, int h) {
        std::vector<Entry> e;
        for (int i = 1; i <= count; i++) {
            char name[40];
            std::snprintf(name, sizeof name, format, i);
            e.push_back({SPEC_IMAGE, name, image_bytes(w, h, 9)});
        }
        return e;
    }
    void write_art() {
        write_archive(data / "art/fore/endgame.spe",
                      {{SPEC_IMAGE, "end.pcx", image_bytes(40, 30, 20)},
                       {SPEC_IMAGE, "tbc", image_bytes(40, 30, 21)},
                       {SPEC_IMAGE, "credit", image_bytes(40, 30, 24)}});
        write_archive(data / "art/frame.spe", {{SPEC_IMAGE, "end_level_screen", image_bytes(30, 20, 22)}});
        std::vector<Entry> smoke = frames("smoke%04d.pcx", 5, 8, 8);
        std::vector<std::array<uint8_t, 3>> grey;
        for (int i = 0; i < 256; i++) grey.push_back({uint8_t(i), uint8_t(i), uint8_t(i)});
        smoke.push_back({SPEC_PALETTE, "palette", data_test::palette_bytes(grey)});
        smoke.push_back({SPEC_IMAGE, "gray_pict", image_bytes(50, 40, 23)});
        write_archive(data / "art/smoke.spe", smoke);
        // A round mask two rows taller than the planet's pictures.
        std::vector<uint8_t> mask(16 * 10, 0);
        for (int y = 0; y < 10; y++)
            for (int x = 4 - std::min(y, 9 - y) / 2; x < 12 + std::min(y, 9 - y) / 2; x++) mask[y * 16 + x] = 40;
        write_archive(data / "art/fore/origend.spe",
                      {{SPEC_IMAGE, "planet", image_bytes(24, 8, 30)},
                       {SPEC_IMAGE, "dead_planet", image_bytes(24, 8, 31)},
                       {SPEC_IMAGE, "mask", data_test::image_bytes(16, 10, mask)},
                       {SPEC_IMAGE, "ship", image_bytes(8, 4, 32)}});
        std::vector<Entry> exp = frames("small_wite%04d.pcx", 8, 4, 4);
        for (Entry &e : frames("small_fire%04d.pcx", 7, 4, 4)) exp.push_back(e);
        write_archive(data / "art/exp1.spe", exp);
    }

    // A level again after an end screen deleted the last one.
    void again_a_level() {
        if (current_level) return;
        lev = nullptr;
        make_level(20, 20);
    }

    int saved_logo_ = -1, saved_title_ = -1;
};

TEST_F(EndScreensTest, EveryScreenEndsAtOnceOnAQuitAndLeavesItForTheGame) {
    struct Case {
        const char *name;
        std::function<void()> run;
        bool original_plot;
    };
    const Case cases[] = {
        {"do_title", do_title, false},
        {"show_end", show_end, false},
        {"show_end2", show_end, true},
        {"share_end", share_end, false},
        {"show_stats", [] { show_stats(4); }, false},
        {"show_kills", show_kills, false},
    };
    for (const Case &c : cases) {
        again_a_level();
        settings.gameplay.original_plot = c.original_plot;
        const uint64_t start = elapsed();
        at(300, [] { post_quit(); });
        c.run();
        // A fade under way finishes its 0.8 seconds at most.
        EXPECT_LT(elapsed() - start, 300u + 1200u) << c.name;
        const std::vector<int> types = queued_types();
        EXPECT_EQ(std::count(types.begin(), types.end(), int(EVENT_QUIT)), 1) << c.name;
        // The game's loop takes it.
        drain_queue();
        steps.clear();
    }
}

TEST_F(EndScreensTest, TitleSmokeEndsOnAKeyOrAfterFortyEightSeconds) {
    palette *before = pal;
    // Logo 0.8 s in, 0.4 s shown, 0.8 s out; the smoke 0.4 s in, its 48 s,
    // 0.4 s out.
    do_title();
    EXPECT_GE(elapsed(), 800u + 400 + 800 + 400 + 48000);
    EXPECT_LT(elapsed(), 800u + 400 + 800 + 400 + 48000 + 400 + 200);
    EXPECT_EQ(pal, before);

    for (Event key : {press('a'), button(1)}) {
        const uint64_t start = elapsed();
        at(5000, [key] { push(key); });
        do_title();
        EXPECT_GE(elapsed() - start, 5000u);
        EXPECT_LT(elapsed() - start, 5000u + 400 + 200) << key.type;
    }

    // No logo: no title at all.
    zel_logo = -1;
    const uint64_t start = elapsed();
    do_title();
    EXPECT_EQ(elapsed(), start);
}

TEST_F(EndScreensTest, EndTextScrollsThenWaitsForAKeyAndTheGameGoesToItsMenu) {
    struct Case {
        uint64_t key_at;
        uint64_t at_least, below;
    };
    // 321 steps of 0.18 s after a fade out and in (0.4 + 0.8 s); then a
    // key is waited for.  A key during the scroll ends the screen.
    const Case cases[] = {
        {3000, 3000, 3000 + 400 + 50},
        {90000, 90000, 90000 + 400 + 50},
    };
    for (const Case &c : cases) {
        again_a_level();
        game->set_state(run_state);
        const uint64_t start = elapsed();
        at(c.key_at, [] { type_key(' '); });
        show_end();
        EXPECT_GE(elapsed() - start, c.at_least);
        EXPECT_LT(elapsed() - start, c.below);
        EXPECT_EQ(current_level, nullptr);
        EXPECT_EQ(game->state(), menu_state);
        steps.clear();
        drain_queue();
    }
}

TEST_F(EndScreensTest, StoryGoesOnScreenShowsTheCreditsAndAsksTheMenuForThem) {
    sim_game::run("(setq sell_screens '((\"art/fore/endgame.spe\" . \"credit\")))");
    // A key ends the scrolling text, the next the credits page.
    int credit_page = -1;
    at(2000, [] { type_key(' '); });
    at(3500, [&] { credit_page = main_screen->Pixel({160, 100}); });
    at(4000, [] { type_key(' '); });
    share_end();
    EXPECT_EQ(credit_page, 24);
    EXPECT_GE(elapsed(), 4000u);
    bool credits = false;
    Event ev;
    while (wm->event_source()->QueueSize() > 0) {
        wm->event_source()->Get(ev);
        credits |= ev.type == EVENT_WIDGET_MESSAGE && ev.message_id == 3304;
    }
    EXPECT_TRUE(credits);
}

TEST_F(EndScreensTest, ScoreTableLinesInTheScriptsColoursForEachTint) {
    view *first = player_list;
    std::strcpy(first->name, "abc");
    first->kills = 5;
    first->tkills = 2;
    first->tint = 1;
    view *second = add_player(-1, 0, 0, 1);
    std::strcpy(second->name, "a_name_of_twenty_five_chr");
    second->kills = 12;
    second->tkills = 0;
    second->tint = 7;  // beyond the script's array
    sim_game::run("(setq player_text_color (make-array 2 :initial-contents '(40 41)))");

    show_kills();
    // The picture's width plus 11; the header and a bar, then a line per
    // player from half the screen less half of (players + 2) lines.
    const int x = 30 + 11, y = 100 - 4 * CH / 2 + 2 * CH;
    auto at_column = [&](int row, int column) { return main_screen->Pixel({x + column * CW, y + row * CH}); };
    // "abc" padded to 18, "  5", two blanks, "  7".
    EXPECT_EQ(at_column(0, 0), 41);
    EXPECT_EQ(at_column(0, 2), 41);
    EXPECT_NE(at_column(0, 3), 41);
    EXPECT_EQ(at_column(0, 21), 41);
    EXPECT_NE(at_column(0, 22), 41);
    EXPECT_EQ(at_column(0, 26), 41);
    // The long name is cut at 18; a tint the array lacks is bright.
    EXPECT_EQ(at_column(1, 17), BRIGHT);
    EXPECT_NE(at_column(1, 18), BRIGHT);
    EXPECT_EQ(at_column(1, 20), BRIGHT);
    EXPECT_EQ(at_column(1, 21), BRIGHT);
    EXPECT_EQ(at_column(1, 25), BRIGHT);
    EXPECT_EQ(at_column(1, 26), BRIGHT);
}

TEST_F(EndScreensTest, LevelCompleteBoxSitsNearTheBottomAndLeavesTheGamesRandomAlone) {
    const uint16_t random_before = rand_on;
    show_stats(3);
    EXPECT_EQ(rand_on, random_before);
    char name[256];
    const std::string first = std::string("Done: ") + current_level->display_name(name, sizeof name);
    const int w = static_cast<int>(std::max<size_t>(first.size(), std::strlen("Next: 3"))) * CW + 20;
    const int x = (320 - w) / 2, y = std::min(200 - 2 * CH - 11, 180 - 2 * CH / 2);
    EXPECT_EQ(main_screen->Pixel({x, y}), BRIGHT);
    EXPECT_EQ(main_screen->Pixel({x + w - 1, y}), BRIGHT);
    EXPECT_EQ(main_screen->Pixel({x + 1, y + 1}), MEDIUM);
    EXPECT_NE(main_screen->Pixel({x - 1, y}), BRIGHT);
}

TEST_F(EndScreensTest, PlanetEndingLeavesTheGamesRandomAloneAndEndsInTheMenu) {
    settings.gameplay.original_plot = true;
    const uint16_t random_before = rand_on;
    // Through the turning, the explosion and the dead planet, then the text.
    at(40000, [] { type_key(' '); });
    at(50000, [] { type_key(' '); });
    show_end();
    EXPECT_GE(elapsed(), 50000u);
    EXPECT_LT(elapsed(), 50000u + 600);
    EXPECT_EQ(rand_on, random_before);
    EXPECT_EQ(current_level, nullptr);
    EXPECT_EQ(game->state(), menu_state);
}

TEST(PlanetMapping, SpanPixelsWrapHalfThePlanetRoundASphere) {
    struct Case {
        int p, l, width, column;
    };
    const Case cases[] = {
        // floor(sqrt(p / 2l) * w / 2) up to half the span.
        {0, 8, 16, 0}, {1, 8, 16, 2}, {2, 8, 16, 2}, {4, 8, 16, 4},
        // w/2 - floor(sqrt((l - p) / 2l) * w / 2) beyond.
        {5, 8, 16, 5}, {7, 8, 16, 6},
        {0, 1, 100, 0}, {50, 100, 200, 50}, {99, 100, 200, 93},
        {0, 0, 16, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(planet_column(c.p, c.l, c.width), c.column) << c.p << "/" << c.l;
}

TEST(PlanetMapping, MaskRowsGiveTheirSpanAfterTheLeadingZeros) {
    const uint8_t pixels[3][6] = {{0, 0, 3, 4, 5, 0}, {0, 0, 0, 0, 0, 0}, {7, 0, 7, 7, 0, 0}};
    image mask({6, 3});
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 6; x++) mask.PutPixel({x, y}, pixels[y][x]);
    const std::vector<mask_line> lines = make_mask_lines(&mask, 12);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].x, 2);
    EXPECT_EQ(lines[0].light, (std::vector<uint8_t>{3, 4, 5}));
    EXPECT_EQ(lines[0].remap.size(), 3u);
    EXPECT_EQ(lines[1].remap.size(), 0u);
    // Only the first run counts.
    EXPECT_EQ(lines[2].x, 0);
    EXPECT_EQ(lines[2].light, std::vector<uint8_t>{7});
}

TEST(PlanetMapping, ScanMapStaysInsideThePicturesAndTheScreen) {
    // A mask of 6 full rows over pictures of 3 rows, drawn so that it runs
    // off the screen's right and bottom edges.
    image mask({10, 6}), planet({12, 3}), dead({12, 3}), screen({16, 8});
    mask.clear(40);
    planet.clear(1);
    dead.clear(2);
    screen.clear(9);
    const std::vector<mask_line> lines = make_mask_lines(&mask, planet.Size().x);
    int rgb[768] = {};
    uint16_t random_at = 0;
    scan_map(&screen, 10, 6, &planet, &dead, 0, rgb, lines, 5, random_at);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 16; x++) {
            const bool covered = x >= 10 && y >= 6 && y < 6 + 3;
            EXPECT_EQ(screen.Pixel({x, y}) != 9, covered) << x << "," << y;
        }
    // Fully dead: the dead planet's colours.
    screen.clear(9);
    scan_map(&screen, 0, 0, &planet, &dead, 256, rgb, lines, 0, random_at);
    EXPECT_EQ(screen.Pixel({0, 0}), 2);
    EXPECT_EQ(screen.Pixel({0, 3}), 9);
}

}  // namespace
}  // namespace story_test
