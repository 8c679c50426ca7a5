// Light records: boxes and ranges per shape, radius normalisation, making,
// copying and deleting lights, and list positions.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "world/light.h"
#include "world/services.h"

using namespace ferox;

namespace {

class Lights : public ::testing::Test {
protected:
    void SetUp() override { delete_all_lights(); }
    void TearDown() override {
        // The hook is cleared first because delete_all_lights calls it for the lights it removes,
        // and a callback set by a test should not run during the cleanup.
        world_services.notify_deleted_light = nullptr;
        delete_all_lights();
    }
};

std::vector<light_source *> list_order() {
    std::vector<light_source *> v;
    for (light_source *l = first_light_source; l; l = l->next) v.push_back(l);
    return v;
}

}  // namespace

TEST_F(Lights, BoxOfEachShape) {
    // Centre (100, 200), r2 40, xshift 1 (rx 20), yshift 2 (ry 10).
    struct Case {
        // Shape 0 reaches to all sides of the centre, 1 and 2 are its upper and lower halves, 3
        // and 4 the right and left ones, and 5 to 8 the quarters. y grows downwards, so the upper
        // half runs from 200 - 10 to 200. A cut edge lies on the centre itself, which stays inside
        // the box.
        int type;
        int x1, x2, y1, y2;
    } cases[] = {
        {0, 80, 120, 190, 210}, {1, 80, 120, 190, 200}, {2, 80, 120, 200, 210},
        {3, 100, 120, 190, 210}, {4, 80, 100, 190, 210}, {5, 100, 120, 190, 200},
        {6, 80, 100, 190, 200}, {7, 80, 100, 200, 210}, {8, 100, 120, 200, 210},
    };
    for (const Case &c : cases) {
        light_source *l = add_light_source(static_cast<int8_t>(c.type), 100, 200, 8, 40, 1, 2);
        EXPECT_EQ(l->x1, c.x1) << "type " << c.type;
        EXPECT_EQ(l->x2, c.x2) << "type " << c.type;
        EXPECT_EQ(l->y1, c.y1) << "type " << c.type;
        EXPECT_EQ(l->y2, c.y2) << "type " << c.type;
        // r2 - r1 is 32, and the division comes before the multiplication: 2048 * 64 = 131072,
        // whatever the shape.
        EXPECT_EQ(l->falloff, (65536 / 32) * 64);
        EXPECT_EQ(l->line_len2, 0) << "only lines get line terms";
    }

    // A rectangle: x, y its corner, the shifts its width and height.
    light_source *r = add_light_source(9, -5, 7, 30, 31, 12, 4);
    // The radii play no part in this box: -5 + 12 = 7 and 7 + 4 = 11.
    EXPECT_EQ(r->x1, -5);
    EXPECT_EQ(r->x2, 7);
    EXPECT_EQ(r->y1, 7);
    EXPECT_EQ(r->y2, 11);

    // A line from (10, 50) to (-20, 90), r2 5.
    light_source *ln = add_line_light_source(10, 50, -20, 90, 0, 5, 0);
    EXPECT_EQ(ln->type, 10);
    // For a line the shift fields hold the second end. The box spans both ends and grows by r2 on
    // each side, so x runs from -20 - 5 to 10 + 5.
    EXPECT_EQ(ln->xshift, -20);
    EXPECT_EQ(ln->yshift, 90);
    EXPECT_EQ(ln->x1, -25);
    EXPECT_EQ(ln->x2, 15);
    EXPECT_EQ(ln->y1, 45);
    EXPECT_EQ(ln->y2, 95);
    EXPECT_EQ(ln->line_dx, -30);
    EXPECT_EQ(ln->line_dy, 40);
    EXPECT_EQ(ln->line_len2, 2500);
    // The length is an estimate, the larger difference plus half the smaller: 55 here, where the
    // true length is 50.
    EXPECT_EQ(ln->line_len, 40 + 15);
}

TEST_F(Lights, ShiftCountsAreTakenModulo32) {
    // 33 acts as 1, -1 as 31 (r2 >> 31 is 0).
    light_source *l = add_light_source(0, 0, 0, 0, 64, 33, -1);
    EXPECT_EQ(l->x2, 32);
    EXPECT_EQ(l->y1, 0);
    EXPECT_EQ(l->y2, 0);
}

TEST_F(Lights, RadiiAreNormalised) {
    // Raising r2 to r1 + 1 keeps the divisor of the falloff above zero. With r1 at INT_MAX that
    // sum would overflow, so r1 gives way by one instead. The quotient is an integer: 65536 /
    // 65536 is 1, and one unit wider it drops to 0.
    struct Case {
        int r1, r2;
        int want_r1, want_r2, want_falloff;
    } cases[] = {
        {10, 5, 10, 11, 65536 * 64},          // r2 not above r1
        {-7, 3, 0, 3, (65536 / 3) * 64},      // negative r1
        {INT_MAX, 0, 2147483646, INT_MAX, 65536 * 64},
        {0, 65536, 0, 65536, 64},
        {0, 65537, 0, 65537, 0},              // wider than 65536 gives no falloff
    };
    for (const Case &c : cases) {
        light_source *l = add_light_source(0, 0, 0, c.r1, c.r2, 0, 0);
        EXPECT_EQ(l->r1, c.want_r1) << c.r1 << " " << c.r2;
        EXPECT_EQ(l->r2, c.want_r2) << c.r1 << " " << c.r2;
        EXPECT_EQ(l->falloff, c.want_falloff) << c.r1 << " " << c.r2;
    }
}

TEST_F(Lights, ExtremeCoordinatesStayDefined) {
    // Boxes wrap like the machine; the line terms use 64 bits.
    light_source *l = add_line_light_source(INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, INT_MAX, 0);
    // INT_MAX - INT_MIN is 2^32 - 1, which needs the 64-bit field. Two squares of that size exceed
    // INT64_MAX, so line_len2 is capped.
    EXPECT_EQ(l->line_dx, int64_t{UINT32_MAX});
    EXPECT_EQ(l->line_len2, INT64_MAX);
    EXPECT_EQ(l->line_len, int64_t{UINT32_MAX} + (int64_t{UINT32_MAX} >> 1));
    light_source *p = add_light_source(0, INT_MAX, 0, 0, 100, 0, 0);
    // INT_MAX + 100 wraps round to INT_MIN + 99.
    EXPECT_EQ(p->x2, INT_MIN + 99);
}

TEST_F(Lights, UnknownShapeHasAnEmptyBox) {
    light_source *l = add_light_source(-3, 50, 50, 0, 100, 0, 0);
    EXPECT_EQ(l->type, -3);
    // With the edges crossed no coordinate can lie between them, so a box test rejects every
    // point.
    EXPECT_GT(l->x1, l->x2);
    EXPECT_GT(l->y1, l->y2);
}

TEST_F(Lights, CreationClampsAndOrdersTheList) {
    light_source *a = add_light_source(0, 1, 1, 0, 10, 0, 0, 12);
    light_source *b = add_light_source(0, 2, 2, 0, 10, 0, 0, -4);
    EXPECT_EQ(a->color, 8);
    EXPECT_EQ(b->color, 0);
    EXPECT_EQ(a->intensity, 63);
    EXPECT_EQ(a->linked, 0);
    EXPECT_EQ(list_order(), (std::vector<light_source *>{b, a}));
    EXPECT_EQ(count_lights(), 2);

    // A light on the stack takes its next pointer as an argument without being linked in.
    // Intensity is limited to 0..63 here, so 99 gives 63 and, further down, -5 gives 0.
    light_source loose(2, 5, 6, 1, 20, 0, 0, a, 3, 99);
    EXPECT_EQ(loose.intensity, 63);
    EXPECT_EQ(loose.next, a);
    EXPECT_EQ(loose.y1, 6);
    EXPECT_EQ(count_lights(), 2) << "the constructor leaves the list alone";
    light_source dim(0, 0, 0, 0, 10, 0, 0, nullptr, 0, -5);
    EXPECT_EQ(dim.intensity, 0);
}

TEST_F(Lights, CopyGoesRightAfterTheOriginal) {
    light_source *a = add_light_source(0, 1, 1, 0, 10, 0, 0);
    light_source *b = add_light_source(3, 40, 50, 4, 30, 1, 2, 5);
    b->intensity = 20;
    b->linked = 1;
    b->r1 = 50;  // changed without calc_range: the copy normalises again
    light_source *c = b->copy();
    EXPECT_EQ(list_order(), (std::vector<light_source *>{b, c, a}));
    EXPECT_EQ(c->type, 3);
    EXPECT_EQ(c->color, 5);
    EXPECT_EQ(c->intensity, 20);
    EXPECT_EQ(c->x, 40);
    EXPECT_EQ(c->y, 50);
    EXPECT_EQ(c->xshift, 1);
    EXPECT_EQ(c->yshift, 2);
    EXPECT_EQ(c->r1, 50);
    EXPECT_EQ(c->r2, 51);
    EXPECT_EQ(c->x1, 40);
    // The copy's r2 was raised from 30 to 51 because r1 is 50, and the box follows: 51 >> 1 is 25,
    // so x2 is 65. x1 stays at the centre because shape 3 is the right half.
    EXPECT_EQ(c->x2, 40 + (51 >> 1));
    EXPECT_EQ(c->linked, 0);
}

TEST_F(Lights, CalcRangeFollowsChangedFields) {
    light_source *l = add_light_source(0, 0, 0, 0, 10, 0, 0);
    l->type = 10;
    // Once the type is 10 the shift fields are read as the far end, here (30, 0). The box and line
    // terms change only when calc_range runs.
    l->xshift = 30;
    l->yshift = 0;
    l->calc_range();
    EXPECT_EQ(l->x2, 40);
    EXPECT_EQ(l->line_dx, 30);
    EXPECT_EQ(l->line_len2, 900);
    l->r1 = 20;
    l->calc_range();
    EXPECT_EQ(l->r2, 21);
    // The left end is at 0, and the box now uses the corrected radius of 21.
    EXPECT_EQ(l->x1, -21);
}

TEST_F(Lights, NumbersAndLightsRoundTrip) {
    std::vector<light_source *> made;
    for (int i = 0; i < 5; i++) made.push_back(add_light_source(0, i, 0, 0, 10, 0, 0));
    std::vector<light_source *> order = list_order();
    for (int i = 0; i < 5; i++) {
        // Positions count from 1 at the front of the list, which leaves 0 free to mean no light,
        // both for null and for a light outside the list.
        EXPECT_EQ(light_to_number(order[i]), i + 1);
        EXPECT_EQ(number_to_light(i + 1), order[i]);
    }
    EXPECT_EQ(number_to_light(0), nullptr);
    EXPECT_EQ(number_to_light(6), nullptr);
    EXPECT_EQ(number_to_light(-1), nullptr);
    EXPECT_EQ(light_to_number(nullptr), 0);
    light_source stranger;
    EXPECT_EQ(light_to_number(&stranger), 0);
}

TEST_F(Lights, DeletingTellsTheEditorAndKeepsTheList) {
    // Static storage lets the lambda reach the vector without a capture, which it needs to be
    // stored as a plain callback. The contents outlive a run of the test, hence the clear.
    static std::vector<light_source *> told;
    told.clear();
    world_services.notify_deleted_light = [](light_source *l) { told.push_back(l); };
    light_source *a = add_light_source(0, 1, 1, 0, 10, 0, 0);
    light_source *b = add_light_source(0, 2, 2, 0, 10, 0, 0);
    light_source *c = add_light_source(0, 3, 3, 0, 10, 0, 0);
    light_source stranger;
    // This light lives on the stack and is not in the list. Deleting it must do nothing, neither
    // free it nor tell the hook.
    delete_light(&stranger);
    delete_light(nullptr);
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(count_lights(), 3);
    delete_light(b);
    EXPECT_EQ(told, (std::vector<light_source *>{b}));
    EXPECT_EQ(list_order(), (std::vector<light_source *>{c, a}));
    delete_all_lights();
    // The remaining lights are reported from the front of the list to its end. The pointers are
    // compared as addresses and not followed.
    EXPECT_EQ(told, (std::vector<light_source *>{b, c, a}));
    EXPECT_EQ(first_light_source, nullptr);
}
