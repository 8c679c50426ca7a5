// Drawing operations of images.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "media/image.h"
#include "media/palette.h"

namespace {

using V = vx::Vec2<int>;
using Rect = std::tuple<int, int, int, int>;

// Needs an image with a descriptor. The list is a ring, so the count ends the walk; the corners
// are inclusive.
std::vector<Rect> rects(const image &im) {
    std::vector<Rect> out;
    const image_descriptor *d = im.descriptor();
    linked_node *n = d->dirties.first();
    for (int i = 0; i < d->dirties.count(); i++, n = n->next()) {
        auto *r = static_cast<dirty_rect *>(n);
        out.emplace_back(r->dx1, r->dy1, r->dx2, r->dy2);
    }
    return out;
}

// Looks at the whole image and ignores the clip, so pixels drawn outside the clip show up as well.
std::set<std::pair<int, int>> lit(image &im, unsigned char colour) {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < im.Size().y; y++)
        for (int x = 0; x < im.Size().x; x++)
            if (im.Pixel(V(x, y)) == colour) out.insert({x, y});
    return out;
}

// The caller deletes the image. clear marks the whole area dirty, so the list is emptied for the
// test to see only its own drawing; the check allows for images without a descriptor.
image *blank(V size, int mode = 2) {
    auto *im = new image(size, nullptr, mode);
    im->clear();
    if (im->descriptor()) im->descriptor()->ClearDirties();
    return im;
}

TEST(Line, PointsAndDirtyAreas) {
    struct Case {
        V p1, p2;
        // Left empty for the two long lines that cross the image, which are checked by count
        // below.
        std::set<std::pair<int, int>> pixels;
        std::vector<Rect> dirty;
    };
    // The same line drawn from either end must light the same pixels. The dirty area is the box
    // around the line cut to the image, with inclusive corners; a line wholly outside leaves no
    // area at all.
    const std::vector<Case> cases = {
        {V(5, 5), V(5, 5), {{5, 5}}, {{5, 5, 5, 5}}},
        {V(0, 0), V(4, 2), {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}, {{0, 0, 4, 2}}},
        {V(4, 2), V(0, 0), {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}, {{0, 0, 4, 2}}},
        {V(2, 0), V(0, 4), {{2, 0}, {2, 1}, {1, 2}, {1, 3}, {0, 4}}, {{0, 0, 2, 4}}},
        {V(0, 0), V(3, 3), {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, {{0, 0, 3, 3}}},
        {V(6, 1), V(3, 4), {{6, 1}, {5, 2}, {4, 3}, {3, 4}}, {{3, 1, 6, 4}}},
        {V(-10, 3), V(30, 3), {}, {{0, 3, 19, 3}}},
        {V(-10, 1), V(-2, 8), {}, {}},
        {V(3, -5), V(3, 50), {}, {{3, 0, 3, 9}}},
    };
    for (const Case &c : cases) {
        image *im = blank(V(20, 10));
        im->Line(c.p1, c.p2, 9);
        auto got = lit(*im, 9);
        // These two cases are recognised by their start point. The horizontal line must fill the
        // 20 columns of row 3, the vertical one the 10 rows.
        if (c.p1 == V(-10, 3)) {
            EXPECT_EQ(got.size(), 20u);
            for (int x = 0; x < 20; x++) EXPECT_TRUE(got.count({x, 3}));
        } else if (c.p1 == V(3, -5)) {
            EXPECT_EQ(got.size(), 10u);
        } else {
            EXPECT_EQ(got, c.pixels) << c.p1 << " " << c.p2;
        }
        EXPECT_EQ(rects(*im), c.dirty) << c.p1 << " " << c.p2;
        delete im;
    }
}

TEST(Line, ClippedDiagonalStaysInsideClip) {
    image *im = blank(V(40, 40));
    // The lower right is exclusive, so columns and rows 10..19 may be drawn.
    im->SetClip(V(10, 10), V(20, 20));
    im->Line(V(0, 0), V(39, 39), 3);
    auto got = lit(*im, 3);
    EXPECT_FALSE(got.empty());
    for (auto [x, y] : got) {
        EXPECT_GE(x, 10);
        EXPECT_LT(x, 20);
        EXPECT_GE(y, 10);
        EXPECT_LT(y, 20);
    }
    // Huge coordinates neither overflow nor escape the clip.
    im->Line(V(-2000000000, 15), V(2000000000, 16), 4);
    // The end points are 4,000,000,000 apart, more than a 32-bit int holds. Colour 4 keeps this
    // line apart from the first one.
    for (auto [x, y] : lit(*im, 4)) EXPECT_TRUE(x >= 10 && x < 20 && y >= 10 && y < 20);
    delete im;
}

TEST(Bar, ClipsAndMarks) {
    image *im = blank(V(10, 8));
    im->Bar(V(5, 5), V(3, 7), 1);  // lr.x < ul.x
    EXPECT_TRUE(lit(*im, 1).empty());
    EXPECT_TRUE(rects(*im).empty());
    im->SetClip(V(1, 2), V(6, 5));
    im->Bar(V(-100, -100), V(100, 100), 2);
    // Clip columns 1..5 and rows 2..4: 5 * 3 = 15 pixels.
    EXPECT_EQ(lit(*im, 2).size(), 15u);
    EXPECT_EQ(rects(*im), (std::vector<Rect>{{1, 2, 5, 4}}));
    im->xor_bar(0, 0, 2, 2, 3);  // only (1..2, 2) inside the clip
    // The bar left 2 here, and 2 xor 3 is 1. Column 0 lies left of the clip and keeps its 0.
    EXPECT_EQ(im->Pixel(V(1, 2)), 1);
    EXPECT_EQ(im->Pixel(V(2, 2)), 1);
    EXPECT_EQ(im->Pixel(V(0, 2)), 0);
    delete im;
}

TEST(WidgetBar, EdgesAndFill) {
    image *im = blank(V(12, 7));
    // The corners are inclusive: column 10 and row 5 belong to the frame, column 11 and row 6 stay
    // untouched.
    im->WidgetBar(V(0, 0), V(10, 5), 1, 2, 3);
    for (int y = 0; y < 7; y++)
        for (int x = 0; x < 12; x++) {
            // Colour 1 runs along the top and left and keeps the corners (10,0) and (0,5); colour
            // 3 takes the right and bottom, and 2 fills the inside.
            int want = 0;
            if (y == 0 && x <= 10) want = 1;
            if (x == 0 && y <= 5) want = 1;
            if (x == 10 && y >= 1 && y <= 5) want = 3;
            if (y == 5 && x >= 1 && x <= 9) want = 3;
            if (x >= 1 && x <= 9 && y >= 1 && y <= 4) want = 2;
            EXPECT_EQ(im->Pixel(V(x, y)), want) << x << "," << y;
        }
    delete im;
}

// Each pixel tells where it came from: column 2, row 1 gives 31. In the small sizes used here the
// values are distinct and never 0, so nothing is transparent by accident. The caller deletes the
// image.
image *pattern(V size) {
    auto *im = new image(size);
    for (int y = 0; y < size.y; y++)
        for (int x = 0; x < size.x; x++) im->scan_line(y)[x] = static_cast<unsigned char>((x + 1) * 10 + y);
    return im;
}

TEST(PutPart, PlacementClippingAndTransparency) {
    image *src = pattern(V(5, 4));
    // The one transparent pixel, for the masked copy below.
    src->scan_line(1)[1] = 0;

    image *dst = blank(V(8, 8));
    // 200 does not occur in the pattern, so untouched pixels can be told from copied ones.
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) dst->scan_line(y)[x] = 200;
    // Two columns and one row fall off the upper left; the 3 by 3 rest is drawn and marked as
    // 0,0,2,2.
    dst->PutImage(src, V(-2, -1));
    // Source (u, v) lands at (u - 2, v - 1).
    EXPECT_EQ(dst->Pixel(V(0, 0)), src->Pixel(V(2, 1)));
    EXPECT_EQ(dst->Pixel(V(2, 2)), src->Pixel(V(4, 3)));
    EXPECT_EQ(dst->Pixel(V(3, 0)), 200);
    EXPECT_EQ(rects(*dst), (std::vector<Rect>{{0, 0, 2, 2}}));

    image *d2 = blank(V(8, 8));
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) d2->scan_line(y)[x] = 200;
    // The last argument 1 makes source pixels of 0 leave the target as it is.
    d2->PutImage(src, V(1, 1), 1);
    EXPECT_EQ(d2->Pixel(V(2, 2)), 200);  // the source's 0 was transparent
    EXPECT_EQ(d2->Pixel(V(1, 1)), src->Pixel(V(0, 0)));

    image *d3 = blank(V(8, 8));
    // The part begins three columns left of the source. Those columns are skipped but still take
    // up room, so column 0 lands at 1 + 3 = 4 and x = 3 stays blank.
    d3->PutPart(src, V(1, 0), V(-3, 0), V(2, 2));
    EXPECT_EQ(d3->Pixel(V(4, 0)), src->Pixel(V(0, 0)));  // column 0 at pos.x + 3
    EXPECT_EQ(d3->Pixel(V(5, 1)), src->Pixel(V(1, 1)));
    EXPECT_EQ(d3->Pixel(V(3, 0)), 0);

    // One column wide: of the image placed at x = 4 only source column 1 shows, at x = 5.
    d3->SetClip(V(5, 0), V(6, 8));
    d3->descriptor()->ClearDirties();
    d3->PutImage(src, V(4, 4));
    EXPECT_EQ(d3->Pixel(V(5, 4)), src->Pixel(V(1, 0)));
    EXPECT_EQ(d3->Pixel(V(4, 4)), 0);
    EXPECT_EQ(rects(*d3), (std::vector<Rect>{{5, 4, 5, 7}}));

    d3->PutImage(src, V(6, 0));  // entirely right of the clip
    // Still the one area from before: a copy that is clipped away completely must not mark
    // anything.
    EXPECT_EQ(rects(*d3).size(), 1u);
    delete src;
    delete dst;
    delete d2;
    delete d3;
}

TEST(PutPart, OverlappingCopyInsideOneImage) {
    image *im = pattern(V(6, 6));
    // Keeps the original pixels, because the copy below writes over part of its own source.
    image *ref = im->copy();
    // Moves down and right onto itself. Copying from the top row down would overwrite rows before
    // they are read.
    im->PutPart(im, V(1, 1), V(0, 0), V(5, 5));
    for (int y = 1; y < 6; y++)
        for (int x = 1; x < 6; x++) EXPECT_EQ(im->Pixel(V(x, y)), ref->Pixel(V(x - 1, y - 1)));
    delete im;
    delete ref;
}

TEST(Transforms, ScaleAndFlips) {
    image *im = pattern(V(5, 3));
    image *ref = im->copy();
    im->Scale(V(5, 3));
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5; x++) EXPECT_EQ(im->Pixel(V(x, y)), ref->Pixel(V(x, y)));
    im->Scale(V(10, 6));
    EXPECT_EQ(im->Size(), V(10, 6));
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 10; x++) EXPECT_EQ(im->Pixel(V(x, y)), ref->Pixel(V(x / 2, y / 2)));
    // Works on the already doubled image, so two roundings follow each other.
    im->Scale(V(3, 1));
    EXPECT_EQ(im->Pixel(V(2, 0)), ref->Pixel(V(3, 0)));  // column 2 * 10/3 = 6.67 -> 6 -> old 3

    image *f = ref->copy();
    f->FlipY();
    for (int x = 0; x < 5; x++) {
        EXPECT_EQ(f->Pixel(V(x, 1)), ref->Pixel(V(x, 1)));  // middle row unchanged
        EXPECT_EQ(f->Pixel(V(x, 0)), ref->Pixel(V(x, 2)));
    }
    // On top of FlipY this makes a half turn, so the first pixel comes from the opposite corner
    // (4,2).
    f->FlipX();
    EXPECT_EQ(f->Pixel(V(0, 0)), ref->Pixel(V(4, 2)));

    image *g = new image(V(4, 4), nullptr, 1);
    // Set only so that the scaling has a clip to discard; afterwards it must span the new size.
    g->SetClip(V(1, 1), V(2, 2));
    g->Scale(V(8, 2));
    V ul, lr;
    g->GetClip(ul, lr);
    EXPECT_EQ(ul, V(0, 0));
    EXPECT_EQ(lr, V(8, 2));
    delete g;
    delete im;
    delete ref;
    delete f;
}

TEST(Effects, ScrollFloodSmoothDither) {
    image *im = pattern(V(6, 5));
    image *ref = im->copy();
    // Corners are inclusive, so this is the whole 6 by 5 image moved two right and one down: (5,4)
    // receives the old (3,3).
    im->scroll(0, 0, 5, 4, 2, 1);
    EXPECT_EQ(im->Pixel(V(2, 1)), ref->Pixel(V(0, 0)));
    EXPECT_EQ(im->Pixel(V(5, 4)), ref->Pixel(V(3, 3)));
    // Moving back returns the pixel saved at (2,1) to (0,0).
    im->scroll(0, 0, 5, 4, -2, -1);
    EXPECT_EQ(im->Pixel(V(0, 0)), ref->Pixel(V(0, 0)));

    image *f = blank(V(7, 5), 0);
    // Splits the image from top to bottom. The fill must stop at column 3 and leave the 0s to its
    // right.
    f->Line(V(3, 0), V(3, 4), 1);  // a wall
    f->flood_fill(0, 0, 5);
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < 7; x++) EXPECT_EQ(f->Pixel(V(x, y)), x < 3 ? 5 : x == 3 ? 1 : 0);

    EXPECT_EQ(f->create_smooth(0), nullptr);
    image *s = f->create_smooth(1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Pixel(V(6, 4)), 0);
    EXPECT_EQ(s->Pixel(V(0, 0)), 5);  // outside samples take the centre pixel
    // The 3 by 3 window has six 5s from columns 1 and 2 and three 1s from the wall: 33 / 9 is 3 in
    // whole numbers.
    EXPECT_EQ(s->Pixel(V(2, 2)), (5 * 6 + 1 * 3) / 9);

    palette pal(256);
    // Only red varies and equals the index.
    for (int i = 0; i < 256; i++) pal.set(i, static_cast<unsigned char>(i), 0, 0);
    image *dth = new image(V(4, 4));
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) dth->scan_line(y)[x] = 100;
    // With the same value in each pixel, the result depends on the matrix entry alone: 255 where
    // 100 is above it, otherwise 0.
    dth->dither(&pal);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(dth->Pixel(V(x, y)), 100 > dither_matrix[y * 4 + x] ? 255 : 0);

    image *packed = new image(V(10, 1));
    // 0xA5 is 10100101, highest bit first. The tenth pixel needs the second bit of the next byte,
    // 0x80. Both bytes lie in the row being unpacked, so writing from the left would destroy the
    // second before it is read.
    packed->scan_line(0)[0] = 0xA5;
    packed->scan_line(0)[1] = 0x80;
    packed->unpack_scanline(0, 1);
    const unsigned char want[10] = {1, 0, 1, 0, 0, 1, 0, 1, 1, 0};
    for (int x = 0; x < 10; x++) EXPECT_EQ(packed->Pixel(V(x, 0)), want[x]);

    delete im;
    delete ref;
    delete f;
    delete s;
    delete dth;
    delete packed;
}

TEST(Effects, BurnLedAndDitheredCopy) {
    image *im = blank(V(120, 20));
    im->burn_led(0, 0, 8, 1, 1);  // "       8": only the last cell lights
    // Cells are 6 pixels wide, so the eighth begins at x = 42.
    for (auto [x, y] : lit(*im, 1)) EXPECT_GE(x, 7 * 6);
    // Needed because the loop above would also pass with nothing lit.
    EXPECT_FALSE(lit(*im, 1).empty());
    image *none = blank(V(120, 20));
    none->burn_led(0, 0, -1, 1, 1);  // "      -1": the sign's cell stays dark
    EXPECT_FALSE(lit(*none, 1).empty());
    for (auto [x, y] : lit(*none, 1)) EXPECT_GE(x, 7 * 6);

    palette *saved = lastl;
    // lastl is shared by the whole program, so it is put aside while the copy runs without a
    // palette and restored afterwards.
    lastl = nullptr;
    image *dc = im->copy_part_dithered(0, 0, 9, 1);
    ASSERT_NE(dc, nullptr);
    // Ten columns packed at eight pixels a byte need 2 bytes, and rows 0 to 1 make 2 lines.
    EXPECT_EQ(dc->Size(), V(2, 2));
    EXPECT_EQ(dc->Pixel(V(0, 0)), 0);
    delete dc;
    lastl = saved;
    delete im;
    delete none;
    // Comes after the deletes, so none of this test's images is still in the list that it empties.
    image_uninit();
}

}  // namespace
