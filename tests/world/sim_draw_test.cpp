// Drawing objects on the framebuffer: placement by facing, the type's own
// drawing function, fades, and morphs.
#include "media/image.h"
#include "world/cache.h"
#include "world/chars.h"
#include "world/services.h"
#include "world/sim_support.h"

using namespace ferox;
using namespace sim_test;

namespace {

image *test_screen = nullptr;

class Drawing : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        make_level(30, 20);
        test_screen = new image(vx::Vec2<int>(100, 100));
        test_screen->clear(0);
        // The lambda captures nothing and reads the namespace-level pointer when it is called, so
        // it hands out whichever image the running test has made.
        world_services.screen = [] { return test_screen; };
        // With both view offsets at 0, world and screen coordinates are the same, which the
        // expected rows and columns in the tests rely on.
        current_vxadd = current_vyadd = 0;
        body = define_type("BODY", "(states \"art/sim.spe\" (stopped \"body\"))");
    }
    void TearDown() override {
        delete test_screen;
        test_screen = nullptr;
        SimTest::TearDown();
    }
    // The leftmost and rightmost drawn columns on row y.
    static std::pair<int, int> span(int y) {
        // Any non-zero pixel counts as drawn, so the screen must have been cleared to 0 first. An
        // empty row gives {-1, -1}; gaps between the two ends go unnoticed.
        int l = -1, r = -1;
        for (int x = 0; x < 100; x++)
            if (test_screen->Pixel({x, y})) {
                if (l < 0) l = x;
                r = x;
            }
        return {l, r};
    }
    int body = 0;
};

}  // namespace

TEST_F(Drawing, SpritePlacementByFacing) {
    game_object *o = add(body, 50, 60);
    const struct {
        // The frame is 10 wide with its centre at 5. Facing right the left edge is 50 - 5 = 45;
        // mirrored, the centre counts from the other side, giving 50 - (10 - 1 - 5) = 46.
        int direction, left;
    } cases[] = {{1, 45}, {-1, 46}, {0, 45}};
    for (const auto &c : cases) {
        test_screen->clear(0);
        o->direction = static_cast<int8_t>(c.direction);
        o->draw();
        EXPECT_EQ(span(50), std::make_pair(c.left, c.left + kBodyW - 1)) << c.direction;
        // The object's y is the bottom row of its picture: 20 rows ending at 60 start at 41, so
        // row 40 must stay empty.
        EXPECT_EQ(span(41).first, c.left) << "top row " << c.direction;
        EXPECT_EQ(span(40).first, -1) << c.direction;
    }
    // Direction 0 is drawn as facing right but collides as facing left.
    int32_t x1, y1, x2, y2;
    o->picture_space(x1, y1, x2, y2);
    EXPECT_EQ(x1, 46);

    // The view's offsets move the sprite on the screen.
    test_screen->clear(0);
    o->direction = 1;
    current_vxadd = 20;
    current_vyadd = 10;
    o->draw();
    // The offsets are subtracted: columns 45 to 54 become 25 to 34, and world row 50 appears on
    // screen row 40.
    EXPECT_EQ(span(40), std::make_pair(25, 34));
}

TEST_F(Drawing, TheTypesDrawingFunctionReplacesTheBuiltIn) {
    run("(defun paint () (set_aistate 9))");
    int painted = define_type("PAINTED", "(funs (draw_fun paint)) (states \"art/sim.spe\" (stopped \"body\"))");
    game_object *o = add(painted, 50, 60);
    // game_c_caller does nothing without a current object, so an aistate of 9 shows that draw
    // itself made this object current before it ran the script.
    current_object = nullptr;
    o->draw();
    EXPECT_EQ(o->aistate, 9);
    EXPECT_EQ(current_object, o) << "drawing leaves the object current";
    EXPECT_EQ(span(50).first, -1) << "nothing built-in drawn";
}

TEST_F(Drawing, AFadingObjectIsDrawnThroughTheFade) {
    game_object *o = add(body, 50, 60);
    o->fade_count = 16;
    o->fade_max = 16;
    o->draw();  // fully faded into the (black) background
    // This point lies inside the sprite (columns 45 to 54, rows 41 to 60), whose pixels have
    // colour 7 when drawn without a fade.
    EXPECT_EQ(test_screen->Pixel({50, 50}), 0);
}

TEST_F(Drawing, MorphsStepAndEnd) {
    int from = define_type("FROM", "(states \"art/sim.spe\" (stopped \"body\") (morph_pose \"body\"))");
    int to = define_type("TO", "(states \"art/sim.spe\" (stopped \"tall\") (morph_pose \"tall\"))");
    figures[from]->morph_image = cache.reg("art/sim.spe", "mimg", SPEC_IMAGE);
    figures[to]->morph_image = cache.reg("art/sim.spe", "mimg2", SPEC_IMAGE);
    game_object *o = add(from, 50, 80);
    o->morph_into(to, nullptr, 3, 4);
    ASSERT_NE(o->morph, nullptr);
    EXPECT_EQ(o->otype, to);
    EXPECT_EQ(o->morph->frames_left, 4);
    // Positions are fixed point with 16 fraction bits. Over 4 frames there are 3 steps, so the
    // height grows by 10 * 65536 / 3 = 218453 a step.
    EXPECT_EQ(o->morph->x, 5 * 65536);
    EXPECT_EQ(o->morph->dx, 0);
    EXPECT_EQ(o->morph->y, (kBodyH - 1) * 65536);
    EXPECT_EQ(o->morph->dy, (30 - kBodyH) * 65536 / 3);
    for (int i = 0; i < 3; i++) {
        o->draw();
        ASSERT_NE(o->morph, nullptr) << i;
    }
    EXPECT_NE(span(70).first, -1) << "the morph is drawn";
    o->draw();
    EXPECT_EQ(o->morph, nullptr) << "gone after its last frame";

    // A morph of one frame has no steps to divide into.
    o->morph_into(from, nullptr, 3, 1);
    ASSERT_NE(o->morph, nullptr);
    EXPECT_EQ(o->morph->dx, 0);
    EXPECT_EQ(o->morph->dy, 0);
    o->draw();
    EXPECT_EQ(o->morph, nullptr);
}

TEST_F(Drawing, ADrawingFunctionMayDeleteObjects) {
    // Each call deletes another active object and then the one being drawn, so the walk through
    // the list may not rely on either still being there afterwards.
    run("(defun vanish () (kill_random) (delete_me))");
    int vanishing = define_type("VANISHING", "(funs (draw_fun vanish)) (range 1000 1000)"
                                             "(states \"art/sim.spe\" (stopped \"body\"))");
    for (int i = 0; i < 6; i++) add(vanishing, 10 + 10 * i, 60);
    activate_all();
    lev->draw_objects(nullptr);
    EXPECT_EQ(lev->object_count, 0);
    EXPECT_EQ(lev->first_active, nullptr);
}
