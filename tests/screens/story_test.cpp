// The scrolling text of the story screens on a small picture, and the
// scene director driven through the script built-ins: text and pan waits,
// the keys that speed the text up, end the wait and cut the scene short,
// and a quit.
#include "bindings/builtin_functions.h"
#include "media/keys.h"
#include "shell/game.h"
#include "story_fixture.h"

namespace story_test {
namespace {

// --- text_draw -------------------------------------------------------------------

class TextDrawTest : public StoryTest {
protected:
    static constexpr int kPaper = 5;
    // A 10-character box from (10, 10) to (69, 49) on a 100 x 130 picture.
    static constexpr int X1 = 10, Y1 = 10, X2 = 69, Y2 = 49;

    void SetUp() override {
        StoryTest::SetUp();
        pict = std::make_unique<image>(vx::Vec2<int>(100, 130));
        pict->clear(kPaper);
        for (int k = 0; k < 32; k++) ramp[k] = static_cast<uint8_t>(100 + k);
    }
    void TearDown() override {
        pict.reset();
        StoryTest::TearDown();
    }
    bool draw(const char *text, int y, int y2 = Y2) {
        return text_draw(pict.get(), y, X1, Y1, X2, y2, text, game->window_font(), ramp, BRIGHT_TEXT);
    }
    // The colour of the glyph whose cell starts at (x, y): the test font
    // marks a glyph by its cell's top-left pixel, and the shadow lies one
    // pixel right and down.
    int glyph(int x, int y) const { return pict->Pixel({x, y}); }
    int shadow(int x, int y) const { return pict->Pixel({x + 1, y + 1}); }

    static constexpr int BRIGHT_TEXT = 250;
    std::unique_ptr<image> pict;
    uint8_t ramp[32] = {};
};

TEST_F(TextDrawTest, WordsWrapAtTheBoxEdgeAndParagraphsSkipALine) {
    struct Case {
        const char *text;
        vx::Vec2<int> last_word;  // where the last word's first glyph lies
    };
    const Case cases[] = {
        {"ab cd", {X1 + 3 * CW, Y1}},
        // "efgh" ends on the box's last column: it stays.
        {"abcd efgh", {X1 + 5 * CW, Y1}},
        {"abcdef ghij", {X1, Y1 + CH + 2}},
        // A run of blanks is one character wide.
        {"a \t\r\n  b", {X1 + 2 * CW, Y1}},
        // Backslash and n: a new paragraph, two lines down.
        {"a\\nb", {X1, Y1 + 2 * (CH + 2)}},
        // A word wider than the box cannot fit anywhere: it stays.
        {"a bcdefghijklm", {X1 + 2 * CW, Y1}},
    };
    for (const Case &c : cases) {
        pict->clear(kPaper);
        EXPECT_FALSE(draw(c.text, 0)) << c.text;
        EXPECT_EQ(glyph(c.last_word.x, c.last_word.y), ramp[std::min(c.last_word.y - Y1, Y2 - c.last_word.y)])
            << c.text;
        EXPECT_EQ(shadow(c.last_word.x, c.last_word.y), 0) << c.text;
        EXPECT_EQ(glyph(X1, Y1), ramp[0]) << c.text;
    }
}

TEST_F(TextDrawTest, TextFadesByItsDistanceToTheNearerEdge) {
    struct Case {
        int y;      // the line's offset from the box's top
        int y2;     // the box's bottom
        int entry;  // the ramp entry it is drawn in
    };
    const Case cases[] = {
        {0, Y2, 0},     // on the top edge
        {7, Y2, 7},     // nearer the top
        {30, Y2, 9},    // nearer the bottom: 49 - 40
        {39, Y2, 0},    // on the bottom edge
        {45, 119, 31},  // far from both: the last entry
    };
    for (const Case &c : cases) {
        pict->clear(kPaper);
        draw("x", c.y, c.y2);
        EXPECT_EQ(glyph(X1, Y1 + c.y), ramp[c.entry]) << c.y;
    }
    // Without a ramp the colour is the one given.
    pict->clear(kPaper);
    text_draw(pict.get(), 0, X1, Y1, X2, Y2, "x", game->window_font(), nullptr, BRIGHT_TEXT);
    EXPECT_EQ(glyph(X1, Y1), BRIGHT_TEXT);
}

TEST_F(TextDrawTest, NothingLeavesTheBoxAndTheEndIsWhenTheLastLineIsAbove) {
    vx::Vec2<int> ul, lr;
    pict->GetClip(ul, lr);
    // Above the box and below it nothing is drawn; the clip is put back.
    EXPECT_FALSE(draw("a\\nb", -8));
    EXPECT_EQ(glyph(X1, Y1 - 8), kPaper);
    EXPECT_EQ(glyph(X1, Y1 - 8 + 20), ramp[12]);
    draw("a", Y2 - Y1 + 2);
    EXPECT_EQ(glyph(X1, Y2 + 2), kPaper);
    vx::Vec2<int> ul2, lr2;
    pict->GetClip(ul2, lr2);
    EXPECT_EQ(ul2, ul);
    EXPECT_EQ(lr2, lr);

    // Out once the last line's 10 pixels are above the top.
    EXPECT_FALSE(draw("a", -9));
    EXPECT_TRUE(draw("a", -10));
    EXPECT_FALSE(draw("a\\nb", -29));
    EXPECT_TRUE(draw("a\\nb", -30));
    // A box off the picture draws nothing and still says where the text is.
    EXPECT_FALSE(text_draw(pict.get(), 0, 500, 500, 560, 540, "far", game->window_font(), ramp, 1));
}

// --- The director ----------------------------------------------------------------

class DirectorTest : public StoryTest {
protected:
    void SetUp() override {
        StoryTest::SetUp();
        make_level(20, 20);
        add_player(-1, 0, 0);
        enter_scene();
    }
    // The game enters the scene state from play, which draws the scene in
    // a view of its own; a short one here, so that the text has not far
    // to go.
    void enter_scene() {
        game->set_state(run_state);
        game->set_state(scene_state);
        scene_view = game->first_view();
        ASSERT_NE(scene_view, player_list);
        scene_view->cx1 = 0;
        scene_view->cy1 = 0;
        scene_view->cx2 = 159;
        scene_view->cy2 = 39;
    }
    // The built-in with its arguments given as script text.
    static void call(int32_t (*builtin)(LObject *), const char *args) {
        builtin(sim_game::run((std::string("(list ") + args + ")").c_str()));
    }
    static void wait_for(const char *what) { call(cfun::scene_wait, what); }

    view *scene_view = nullptr;
};

TEST_F(DirectorTest, TextScrollsUpFromBelowTheViewUntilItHasLeftIt) {
    call(cfun::scene_set_scroll_speed, "20");
    call(cfun::scene_scroll_text, "\"It begins\"");
    EXPECT_EQ(scene_director.scroll_position(), 40);
    std::vector<int> seen;
    at(200, [&] { seen.push_back(scene_director.scroll_position()); });
    wait_for("'text");
    // 2 pixels every 20 ms from 40 until the one line is above the top.
    EXPECT_FALSE(scene_director.has_text());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NEAR(seen[0], 40 - 2 * 200 / 20, 2);
    EXPECT_GE(elapsed(), 25u * 20);
    EXPECT_LT(elapsed(), 30u * 20);
    // Nothing left to wait for: the next text wait returns at once.
    const uint64_t before = elapsed();
    wait_for("'text");
    EXPECT_EQ(elapsed(), before);
}

TEST_F(DirectorTest, PanStepsMoveTheViewAndCountDown) {
    call(cfun::scene_set_pan_speed, "100");
    call(cfun::scene_pan, "30 -12 3");
    EXPECT_EQ(scene_director.pan_steps_left(), 3);
    wait_for("'pan");
    EXPECT_EQ(scene_director.pan_steps_left(), 0);
    EXPECT_EQ(scene_view->pan_x, 30);
    EXPECT_EQ(scene_view->pan_y, -12);
    EXPECT_GE(elapsed(), 300u);
    EXPECT_LT(elapsed(), 400u);
}

TEST_F(DirectorTest, EscapeCutsTheWholeSceneShortUntilTheGameLeavesIt) {
    call(cfun::scene_scroll_text, "\"A long story\"");
    at(200, [] { type_key(27); });
    wait_for("'text");
    EXPECT_TRUE(scene_director.aborted());
    EXPECT_LT(elapsed(), 400u);
    // Every later wait of the scene returns at once, whatever it waits for.
    const uint64_t before = elapsed();
    call(cfun::scene_pan, "10 10 5");
    wait_for("'pan");
    wait_for("nil");
    EXPECT_EQ(elapsed(), before);
    EXPECT_EQ(scene_view->pan_x, 0);

    // Leaving the scene state ends the scene: the next one plays.
    enter_scene();
    EXPECT_FALSE(scene_director.aborted());
    call(cfun::scene_pan, "10 0 1");
    wait_for("'pan");
    EXPECT_EQ(scene_view->pan_x, 10);
}

TEST_F(DirectorTest, ArrowKeysChangeTheTextSpeedWithinItsLimits) {
    struct Case {
        std::vector<int> keys;
        int delay, step;
    };
    const Case cases[] = {
        {{}, 60, -2},
        {{JK_UP}, 40, -2},
        {{JK_LEFT, JK_UP, JK_UP}, 0, -2},
        // Once the delay is below 20 the step grows.
        {{JK_UP, JK_UP, JK_UP, JK_UP, JK_UP}, 0, -4},
        // Slower: the step goes back to -2 first, then the delay grows.
        {{JK_UP, JK_UP, JK_UP, JK_UP, JK_UP, JK_DOWN, JK_RIGHT, JK_DOWN}, 20, -2},
        {std::vector<int>(12, JK_DOWN), 200, -2},
    };
    for (const Case &c : cases) {
        scene_director = director();
        call(cfun::scene_scroll_text, "\"Slowly\"");
        at(50, [&] {
            for (int k : c.keys) type_key(k);
            type_key(13);  // Enter ends the wait
        });
        wait_for("nil");
        EXPECT_FALSE(scene_director.aborted());
        EXPECT_EQ(scene_director.text_delay(), c.delay) << c.keys.size();
        EXPECT_EQ(scene_director.text_step(), c.step) << c.keys.size();
    }
}

TEST_F(DirectorTest, QuitEndsTheWaitAndIsLeftForTheGame) {
    at(300, [] { post_quit(); });
    wait_for("nil");
    EXPECT_LT(elapsed(), 400u);
    EXPECT_TRUE(quit_queued());
    // The rest of the scene does not hold the game up either.
    const uint64_t before = elapsed();
    call(cfun::scene_scroll_text, "\"More\"");
    wait_for("'text");
    EXPECT_EQ(elapsed(), before);
}

TEST_F(DirectorTest, ScrolledTextIsTheDirectorsOwnCopy) {
    // The script's string lives in the temporary space, which goes after
    // the call; the director keeps what it scrolls.
    LSpace *previous = LSpace::Current;
    LSpace::Current = &LSpace::Tmp;
    const LSpaceMark mark = LSpace::Tmp.Mark();
    call(cfun::scene_set_scroll_speed, "10");
    call(cfun::scene_scroll_text, "(concatenate 'string \"Once \" \"more\")");
    LSpace::Tmp.Restore(mark);
    sim_game::run("(concatenate 'string \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\" \"yyyy\")");
    LSpace::Current = previous;
    EXPECT_TRUE(scene_director.has_text());
    wait_for("'text");
    EXPECT_FALSE(scene_director.has_text());
}

}  // namespace
}  // namespace story_test
