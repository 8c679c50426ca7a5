// A play test from the editor and the way back: the level as edited is
// played from its own file, and the editor comes back to it, under its
// name, whatever happened in play.

#include <filesystem>

#include "editor_fixture.h"

namespace editor_test {
namespace {

namespace fs = std::filesystem;

class PlayTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        settings.video.framebuffer_width = settings.video.editor_framebuffer_width = 320;
        settings.video.framebuffer_height = settings.video.editor_framebuffer_height = 200;
    }
};

TEST_F(PlayTest, PlayingTheLevelAndComingBack) {
    lev->put_fg(2, 2, 1);
    add(body, 100, 100);
    ASSERT_TRUE(dev & 1);
    ASSERT_TRUE(start_edit);

    type_key(9);  // Tab in the editor starts the play test
    EXPECT_FALSE(dev & 1);
    EXPECT_FALSE(start_edit);
    EXPECT_EQ(game->state(), run_state);
    EXPECT_TRUE(fs::exists(save / "playtest.spe"));
    ASSERT_NE(current_level, nullptr);
    EXPECT_EQ(current_level->get_fg(2, 2) & 0x3fff, 1);
    // Play changes the level; the editor gets the edited one back.
    current_level->put_fg(2, 2, 0);
    current_level->put_fg(3, 3, 2);

    ASSERT_TRUE(game->set_editor_mode(true));
    EXPECT_TRUE(dev & 1);
    EXPECT_TRUE(start_edit);
    ASSERT_NE(current_level, nullptr);
    EXPECT_EQ(current_level->get_fg(2, 2) & 0x3fff, 1);
    EXPECT_EQ(current_level->get_fg(3, 3) & 0x3fff, 0);
    EXPECT_STREQ(current_level->name, "levels/level05.spe");
    game_object *back = nullptr;
    int bodies = 0;
    for (game_object *o = current_level->first; o; o = o->next)
        if (o->otype == body) {
            bodies++;
            back = o;
        }
    ASSERT_EQ(bodies, 1);
    EXPECT_FALSE(fs::exists(save / "playtest.spe"));
    // The editor works on the level it got back.
    const vx::Vec2<int> s = game->GameToMouse({back->x, back->y - 5}, game->first_view());
    // The way back puts the pointer where it was, and that comes as an
    // event of its own first.
    game->get_input();
    hover(s.x, s.y);
    EXPECT_EQ(ed->selected_object, back);
}

}  // namespace
}  // namespace editor_test
