// Run-length sprites: encoding, clipping and the drawing variants.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "media/filter.h"
#include "media/image.h"
#include "media/palette.h"
#include "media/timage.h"

namespace {

using V = vx::Vec2<int>;
using Bytes = std::vector<unsigned char>;

// The first row sets the width, so `rows` must not be empty and no later row may be longer than
// the first. The caller owns the image and deletes it.
image *from_rows(const std::vector<Bytes> &rows) {
    auto *im = new image(V(static_cast<int>(rows[0].size()), static_cast<int>(rows.size())));
    for (size_t y = 0; y < rows.size(); y++)
        for (size_t x = 0; x < rows[y].size(); x++) im->scan_line(static_cast<int>(y))[x] = rows[y][x];
    return im;
}

// Copies just the encoded row bytes, so a test can compare them with a literal list.
Bytes encoded(const TransImage &t) { return Bytes(t.Data(), t.Data() + t.EncodedSize()); }

TEST(TransImage, RowEncodings) {
    // A row is a skip count, a run count and that many pixels, repeated until the width is
    // reached. Row 0 0 5 6 0 gives skip 2, run 2, the pixels 5 and 6, then skip 1. No run count
    // follows a skip that ends the row, which is why the fully transparent row is the single byte
    // 5, while a row that starts opaque needs a leading skip of 0.
    const std::vector<std::pair<Bytes, Bytes>> cases = {
        {{0, 0, 5, 6, 0}, {2, 2, 5, 6, 1}},
        {{7, 0, 0}, {0, 1, 7, 2}},
        {{0, 0, 0, 0, 0}, {5}},
        {{1, 2, 3}, {0, 3, 1, 2, 3}},
        {{4, 0, 4}, {0, 1, 4, 1, 1, 4}},
    };
    for (const auto &[row, want] : cases) {
        image *im = from_rows({row});
        TransImage t(im, "x");
        EXPECT_EQ(encoded(t), want);
        // The usage is the encoded bytes plus a fixed 16, so the first case gives 5 + 16 = 21.
        EXPECT_EQ(t.DiskUsage(), static_cast<int>(want.size()) + 16);
        delete im;
    }
    // With a width of 0 the three rows encode to no bytes at all, which leaves only the fixed 16.
    image *empty = new image(V(0, 3));
    TransImage te(empty);
    EXPECT_EQ(te.DiskUsage(), 16);
    image out(V(4, 4), nullptr, 2);
    te.PutImage(&out, V(0, 0));  // nothing to draw, nothing read
    EXPECT_EQ(out.descriptor()->dirties.count(), 0);
    delete empty;
}

// Counts are single bytes, so a span above 255 has to be split. A gap is continued through a run
// of length 0, and a run through a skip of 0.
TEST(TransImage, WideSpansAreSplitNotWrapped) {
    // 300 transparent then 300 opaque then 100 transparent.
    Bytes row(700, 0);
    // The values stay within 1 to 200. A 0 here would count as transparent and break the run of
    // 300 into pieces.
    for (int x = 300; x < 600; x++) row[x] = static_cast<unsigned char>(1 + x % 200);
    image *im = from_rows({row, Bytes(700, 3)});
    TransImage t(im);
    Bytes e = encoded(t);
    // Row 0: skip 255, empty run, skip 45, run 255, pixels, skip 0, run 45,
    // pixels, skip 100.  Row 1: skip 0, run 255, ..., skip 0, run 255, ...,
    // skip 0, run 190.
    ASSERT_GE(e.size(), 6u);
    EXPECT_EQ(e[0], 255);
    EXPECT_EQ(e[1], 0);
    EXPECT_EQ(e[2], 45);
    EXPECT_EQ(e[3], 255);
    // Row 0 takes 307 bytes and row 1 takes 706, which makes 1013 for the sprite.
    EXPECT_EQ(e.size(), (3 + 1 + 255 + 2 + 45 + 1) + (2 + 255 + 2 + 255 + 2 + 190));
    // Decoding checks the split counts from the other side: pixels lost or shifted at a split
    // would show up here. The returned image belongs to the caller.
    image *back = t.ToImage();
    ASSERT_EQ(back->Size(), im->Size());
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 700; x++) ASSERT_EQ(back->Pixel(V(x, y)), im->Pixel(V(x, y))) << x << "," << y;
    delete back;
    delete im;
}

// A sprite with holes and a few long runs.
image *sample_sprite(V size) {
    auto *im = new image(size);
    for (int y = 0; y < size.y; y++)
        for (int x = 0; x < size.x; x++) {
            // The first condition punches short holes and the second empties the right half of
            // every third row. Opaque values stay within 1 to 250, so none turns into a hole by
            // accident. At y = 0, x = 0 gives 0 and is a hole, while x = 1 gives 7, which is not
            // below 4, so the pixel is 1 + 1 = 2.
            int v = ((x * 7 + y * 3) % 11 < 4 || (x > size.x / 2 && y % 3 == 0)) ? 0 : 1 + (x + 2 * y) % 250;
            im->scan_line(y)[x] = static_cast<unsigned char>(v);
        }
    return im;
}

// What a draw must give: every opaque pixel inside the clip becomes
// f(pixel value, old target value); nothing else changes.
void expect_matches_model(image *sprite_im, TransImage &t, V target_size, V pos, V cul, V clr,
                          const std::function<void(TransImage &, image *, V)> &draw,
                          const std::function<int(int, int)> &f) {
    // The background runs from 200 to 206 and varies along both axes, so a pixel copied from the
    // wrong place is likely to show.
    image tgt(target_size, nullptr, 2);
    for (int y = 0; y < target_size.y; y++)
        for (int x = 0; x < target_size.x; x++) tgt.scan_line(y)[x] = static_cast<unsigned char>(200 + (x + y) % 7);
    // The copy must be taken before the clip is set and before the draw, because it supplies the
    // old target values for the model.
    image ref(target_size);
    ref.PutImage(&tgt, V(0, 0));
    tgt.SetClip(cul, clr);
    V ul, lr;
    // The clip is read back because a caller may ask for one that reaches past the target. The
    // model uses the corners the image reports, with the lower right one exclusive.
    tgt.GetClip(ul, lr);
    draw(t, &tgt, pos);
    for (int y = 0; y < target_size.y; y++)
        for (int x = 0; x < target_size.x; x++) {
            // Maps a target pixel back to the sprite. With the sprite at x = -6, target column 0
            // shows sprite column 6.
            int sx = x - pos.x, sy = y - pos.y;
            int want = ref.Pixel(V(x, y));
            bool in_clip = x >= ul.x && x < lr.x && y >= ul.y && y < lr.y;
            // The bounds are tested before `Pixel`, so the sprite is never read outside its size.
            // A sprite pixel of 0 leaves the old value expected.
            if (in_clip && sx >= 0 && sy >= 0 && sx < sprite_im->Size().x && sy < sprite_im->Size().y &&
                sprite_im->Pixel(V(sx, sy)))
                want = f(sprite_im->Pixel(V(sx, sy)), want);
            ASSERT_EQ(tgt.Pixel(V(x, y)), want) << "at " << x << "," << y << " pos " << pos << " clip " << ul << lr;
        }
    // Everything drawn lies inside the dirty rectangles.
    std::vector<uint8_t> dirty(static_cast<size_t>(target_size.x) * target_size.y, 0);
    linked_node *n = tgt.descriptor()->dirties.first();
    // The walk is bounded by the list's count and not by a null link.
    for (int i = 0; i < tgt.descriptor()->dirties.count(); i++, n = n->next()) {
        auto *r = static_cast<dirty_rect *>(n);
        // Both corners of a dirty rectangle are inclusive. They index `dirty` directly, so each
        // rectangle has to lie inside the target.
        for (int y = r->dy1; y <= r->dy2; y++)
            for (int x = r->dx1; x <= r->dx2; x++) dirty[y * target_size.x + x] = 1;
    }
    // The check goes one way: a changed pixel must be covered, but a rectangle may also cover
    // unchanged ones. A pixel drawn in the colour it already had is not noticed.
    for (int y = 0; y < target_size.y; y++)
        for (int x = 0; x < target_size.x; x++)
            if (tgt.Pixel(V(x, y)) != ref.Pixel(V(x, y))) {
                ASSERT_TRUE(dirty[y * target_size.x + x]);
            }
}

TEST(TransImage, ClippingMatchesPixelModel) {
    image *sp = sample_sprite(V(23, 17));
    TransImage t(sp);
    // Each tuple holds the position, then the clip's upper left and exclusive lower right corner.
    // For the sprite of 23 by 17, position (3, 2) with clip (6, 8) to (20, 12) leaves sprite
    // columns 3 to 16 and rows 6 to 9.
    const std::vector<std::tuple<V, V, V>> cases = {
        {V(5, 5), V(0, 0), V(40, 30)},     // wholly inside
        {V(-6, 3), V(0, 0), V(40, 30)},    // cut on the left
        {V(30, 3), V(0, 0), V(40, 30)},    // cut on the right
        {V(5, -9), V(0, 0), V(40, 30)},    // half above
        {V(5, 20), V(0, 0), V(40, 30)},    // half below
        {V(3, 2), V(6, 8), V(20, 12)},     // cut at the top and the bottom and both sides
        {V(10, 0), V(0, 5), V(40, 9)},     // a clip band through the middle
        {V(-30, 0), V(0, 0), V(40, 30)},   // entirely left
        {V(5, 40), V(0, 0), V(40, 30)},    // entirely below
        {V(5, 5), V(12, 12), V(13, 13)},   // one-pixel clip
    };
    auto plain = [](TransImage &s, image *scr, V p) { s.PutImage(scr, p); };
    for (auto &[pos, cul, clr] : cases)
        expect_matches_model(sp, t, V(40, 30), pos, cul, clr, plain, [](int v, int) { return v; });

    unsigned char remap[256], remap2[256];
    // Neither table is the identity and their order matters: 1 becomes 84 and then 87, whereas the
    // second table first would give 4 and then 81.
    for (int i = 0; i < 256; i++) remap[i] = static_cast<unsigned char>(i ^ 0x55), remap2[i] = static_cast<unsigned char>(i + 3);
    for (auto &[pos, cul, clr] : cases) {
        expect_matches_model(
            sp, t, V(40, 30), pos, cul, clr, [&](TransImage &s, image *scr, V p) { s.PutRemap(scr, p, remap); },
            [&](int v, int) { return remap[v]; });
        expect_matches_model(
            sp, t, V(40, 30), pos, cul, clr,
            [&](TransImage &s, image *scr, V p) { s.PutDoubleRemap(scr, p, remap, remap2); },
            [&](int v, int) { return remap2[remap[v]]; });
        expect_matches_model(
            sp, t, V(40, 30), pos, cul, clr, [](TransImage &s, image *scr, V p) { s.PutColor(scr, p, 9); },
            [](int, int) { return 9; });
        expect_matches_model(
            sp, t, V(40, 30), pos, cul, clr, [](TransImage &s, image *scr, V p) { s.PutFilled(scr, p, 4); },
            [](int, int) { return 4; });
    }
    delete sp;
}

// Sprites of many widths and patterns at random places and clips, the
// corners of the screen's buffer included (the sanitizers see any access
// past it), against the pixel model for every variant that copies runs.
TEST(TransImage, RandomPlacementsMatchPixelModel) {
    // The fixed seed makes the sequence of numbers repeat from run to run, so a failure can be
    // reproduced.
    uint32_t seed = 2024;
    auto rnd = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        // The low 8 bits are dropped, as they are the least random ones of such a generator. The
        // result lies in 0 to n - 1, and `n` must be positive.
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
    };
    unsigned char remap[256], remap2[256];
    // The tables wrap at 256. `remap[73]` is 512 cut to 0, and a sprite pixel of 73 must still be
    // drawn, as 0: transparency is decided by the sprite's value and not by the remapped one.
    for (int i = 0; i < 256; i++) remap[i] = static_cast<unsigned char>(i * 7 + 1), remap2[i] = static_cast<unsigned char>(i ^ 0xA5);
    // The widths sit on both sides of 32, and the last two exceed 255, so their rows can need
    // split counts.
    const V sizes[] = {V(1, 1), V(3, 2), V(31, 5), V(32, 32), V(33, 7), V(47, 9), V(64, 4), V(80, 3), V(300, 2),
                       V(1100, 2)};
    for (V size : sizes) {
        SCOPED_TRACE(size.x);
        // Runs and gaps of every length up to past a block, and solid rows.
        auto *sp = new image(size);
        for (int y = 0; y < size.y; y++) {
            int x = 0;
            bool opaque = rnd(2);
            while (x < size.x) {
                // Three draws in four give a length of 1 to 12, the others 1 to 70, so short and
                // long spans mix within a row.
                int len = 1 + (rnd(4) ? rnd(12) : rnd(70));
                // Every fifth row is one span over the full width, opaque or empty depending on
                // the first draw of `opaque`.
                if (y % 5 == 4) len = size.x;
                for (int i = 0; i < len && x < size.x; i++, x++)
                    sp->scan_line(y)[x] = opaque ? static_cast<unsigned char>(1 + rnd(255)) : 0;
                opaque = !opaque;
            }
        }
        TransImage t(sp);
        for (int round = 0; round < 12; round++) {
            // The target can be narrower or lower than the sprite, so one draw may be cut on
            // opposite sides at once.
            const V target(std::max(4, size.x / 2 + rnd(size.x + 40)), 3 + rnd(size.y + 12));
            // The x position runs from -size.x - 4 to target.x + 3, so a sprite can also miss the
            // target completely on either side.
            V pos(rnd(target.x + size.x + 8) - size.x - 4, rnd(target.y + size.y + 4) - size.y - 2);
            if (round % 4 == 0) pos = target - size;  // the last pixel of the buffer
            if (round % 4 == 1) pos = V(target.x - size.x, target.y - 1);
            V cul(0, 0), clr = target;
            // The clip starts inside the target and is at least one pixel in size, but its far
            // corner may lie beyond the target's edge.
            if (round % 3 == 2) cul = V(rnd(target.x), rnd(target.y)), clr = cul + V(1 + rnd(target.x), 1 + rnd(target.y));
            SCOPED_TRACE(round);
            expect_matches_model(
                sp, t, target, pos, cul, clr, [](TransImage &s, image *scr, V p) { s.PutImage(scr, p); },
                [](int v, int) { return v; });
            expect_matches_model(
                sp, t, target, pos, cul, clr, [&](TransImage &s, image *scr, V p) { s.PutRemap(scr, p, remap); },
                [&](int v, int) { return remap[v]; });
            expect_matches_model(
                sp, t, target, pos, cul, clr,
                [&](TransImage &s, image *scr, V p) { s.PutDoubleRemap(scr, p, remap, remap2); },
                [&](int v, int) { return remap2[remap[v]]; });
            expect_matches_model(
                sp, t, target, pos, cul, clr, [](TransImage &s, image *scr, V p) { s.PutColor(scr, p, 3); },
                [](int, int) { return 3; });
            // A failed ASSERT in the helper returns from the helper only, so the loop has to ask
            // whether to go on.
            if (HasFatalFailure()) break;
        }
        // One row at a time reproduces the whole sprite.
        image whole(size + V(2, 2)), rows(size + V(2, 2));
        // Filling from row 0 in one call relies on the rows lying one after another in memory. The
        // sprite is drawn at (1, 1), which leaves a border of one pixel that must keep its 9.
        for (image *im : {&whole, &rows}) std::memset(im->scan_line(0), 9, static_cast<size_t>(im->Size().x) * im->Size().y);
        t.PutImage(&whole, V(1, 1));
        for (int line = 0; line < size.y; line++) t.PutScanLine(&rows, V(1, 1), line);
        ASSERT_EQ(std::memcmp(whole.scan_line(0), rows.scan_line(0), static_cast<size_t>(whole.Size().x) * whole.Size().y), 0);
        delete sp;
    }
}

TEST(TransImage, WideSpriteClipsLikeNarrowOnes) {
    image *sp = sample_sprite(V(600, 9));
    TransImage t(sp);
    auto plain = [](TransImage &s, image *scr, V p) { s.PutImage(scr, p); };
    // At x = -290 the clip starts at 7, so 297 sprite columns are skipped, more than one count can
    // hold. The other positions cut the right side as well.
    for (V pos : {V(-290, 2), V(100, -3), V(-10, 5)})
        expect_matches_model(sp, t, V(520, 12), pos, V(7, 1), V(510, 10), plain, [](int v, int) { return v; });
    delete sp;
}

TEST(TransImage, TopAndBottomCutStaysInsideClip) {
    // The sprite starts 10 rows above the clip and ends below it: rows are
    // counted from the first drawn row, so nothing lands under the clip.
    image *sp = new image(V(4, 40));
    for (int i = 0; i < 160; i++) sp->scan_line(0)[i] = 7;
    TransImage t(sp);
    image tgt(V(10, 60), nullptr, 2);
    tgt.clear();
    // The list is emptied after the clear, so the first rectangle found below is the one from the
    // draw.
    tgt.descriptor()->ClearDirties();
    tgt.SetClip(V(0, 10), V(10, 20));
    t.PutImage(&tgt, V(2, 0));
    for (int y = 0; y < 60; y++) EXPECT_EQ(tgt.Pixel(V(2, y)), (y >= 10 && y < 20) ? 7 : 0) << y;
    linked_node *n = tgt.descriptor()->dirties.first();
    auto *r = static_cast<dirty_rect *>(n);
    // The corners are inclusive: four columns from x = 2 end at 5, and clip rows 10 up to but not
    // including 20 end at 19.
    EXPECT_EQ(std::make_tuple(r->dx1, r->dy1, r->dx2, r->dy2), std::make_tuple(2, 10, 5, 19));
    delete sp;
}

TEST(TransImage, ScanLineDrawsOneRow) {
    image *sp = sample_sprite(V(12, 8));
    TransImage t(sp);
    // Rows outside 0 to 7 must draw nothing and must not add a dirty rectangle either.
    for (int line : {-1, 8, 100}) {
        image tgt(V(20, 20), nullptr, 2);
        tgt.clear();
        tgt.descriptor()->ClearDirties();
        t.PutScanLine(&tgt, V(4, 4), line);
        for (int i = 0; i < 400; i++) ASSERT_EQ(tgt.scan_line(0)[i], 0);
        EXPECT_EQ(tgt.descriptor()->dirties.count(), 0);
    }
    for (int line : {0, 1, 5, 7}) {
        image tgt(V(20, 20));
        tgt.clear();
        t.PutScanLine(&tgt, V(4, 4), line);
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 20; x++) {
                // The position is that of the whole sprite, so row 5 lands on y = 4 + 5 = 9 and
                // not on y = 4.
                int want = (y == 4 + line && x >= 4 && x < 16) ? sp->Pixel(V(x - 4, line)) : 0;
                ASSERT_EQ(tgt.Pixel(V(x, y)), want) << line << " " << x << "," << y;
            }
    }
    delete sp;
}

struct FadeFixture : ::testing::Test {
    FadeFixture() : cf(&pal, 5) {}
    // `pal` has to stay declared before `cf`: members are built in that order, and the filter's
    // constructor is given the palette's address.
    palette pal;  // 3-3-2 cube
    ColorFilter cf;
    // The colour a faded pixel ends up with. Shifting a channel of 0 to 255 right by 3 gives the
    // range 0 to 31 for the lookup.
    int cube(int v) { return cf.Lookup(pal.red(v) >> 3, pal.green(v) >> 3, pal.blue(v) >> 3); }
};

TEST_F(FadeFixture, EndsOfTheFadeAndZeroTotal) {
    image *sp = sample_sprite(V(10, 6));
    TransImage t(sp);
    // Even with nothing mixed in, the colour goes through the filter, so the expected value is
    // `cube(v)` and not `v` itself.
    auto model_sprite = [&](int v, int) { return cube(v); };
    auto model_bg = [&](int, int b) { return cube(b); };
    expect_matches_model(
        sp, t, V(16, 10), V(3, 2), V(0, 0), V(16, 10),
        [&](TransImage &s, image *scr, V p) { s.PutFade(scr, p, 0, 8, &cf, &pal); }, model_sprite);
    // At the full amount the sprite only supplies the shape: its opaque pixels show the old target
    // colour after the lookup.
    expect_matches_model(
        sp, t, V(16, 10), V(3, 2), V(0, 0), V(16, 10),
        [&](TransImage &s, image *scr, V p) { s.PutFade(scr, p, 8, 8, &cf, &pal); }, model_bg);
    // No interval to fade over: the sprite's own colours, no division.
    expect_matches_model(
        sp, t, V(16, 10), V(3, 2), V(0, 0), V(16, 10),
        [&](TransImage &s, image *scr, V p) { s.PutFade(scr, p, 5, 0, &cf, &pal); }, model_sprite);
    unsigned char tint[256];
    for (int i = 0; i < 256; i++) tint[i] = static_cast<unsigned char>(255 - i);
    expect_matches_model(
        sp, t, V(16, 10), V(-2, 5), V(0, 0), V(16, 10),
        [&](TransImage &s, image *scr, V p) { s.PutFadeTint(scr, p, 0, 3, tint, &cf, &pal); },
        [&](int v, int) { return cube(tint[v]); });

    // Half way, against a hand computation for one pixel.
    image tgt(V(16, 10));
    for (int i = 0; i < 160; i++) tgt.scan_line(0)[i] = 0x1F;
    t.PutFade(&tgt, V(0, 0), 1, 2, &cf, &pal);
    // `v` holds the value and also stops both loops at the first opaque pixel, which here is the 2
    // at (1, 0).
    int v = 0;
    V at;
    for (int y = 0; y < 6 && !v; y++)
        for (int x = 0; x < 10 && !v; x++)
            if (sp->Pixel(V(x, y))) v = sp->Pixel(V(x, y)), at = V(x, y);
    // One step of two is 32768 in 16.16 fixed point. The shift rounds down, so 20 and 11 give 20 -
    // 5 = 15.
    auto mix = [](int s, int b) { return s + ((32768 * (b - s)) >> 16); };
    int want = cf.Lookup(mix(pal.red(v), pal.red(0x1F)) >> 3 & 31, mix(pal.green(v), pal.green(0x1F)) >> 3 & 31,
                         mix(pal.blue(v), pal.blue(0x1F)) >> 3 & 31);
    EXPECT_EQ(tgt.Pixel(at), want);

    // A small colour table keeps every lookup inside it.
    ColorFilter small(&pal, 2);
    image tgt2(V(16, 10));
    for (int i = 0; i < 160; i++) tgt2.scan_line(0)[i] = 0xFF;
    t.PutFade(&tgt2, V(0, 0), 1, 3, &small, &pal);
    delete sp;
}

TEST_F(FadeFixture, BlendMixesWithTheBlendImage) {
    image *sp = sample_sprite(V(10, 6));
    TransImage t(sp);
    image blend(V(5, 20));
    for (int i = 0; i < 100; i++) blend.scan_line(0)[i] = 0xE0;
    image tgt(V(16, 10));
    tgt.clear();
    t.PutBlend(&tgt, V(0, 0), &blend, V(2, 0), 256, &cf, &pal);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 10; x++) {
            int v = sp->Pixel(V(x, y));
            if (!v) continue;
            // The blend image covers columns 2 to 6 and is taller than the sprite, so only x
            // decides. Inside, the weight 256 leaves just the blend colour. Outside, the sprite's
            // value is stored without a lookup.
            int want = (x >= 2 && x < 7) ? cube(0xE0) : v;
            EXPECT_EQ(tgt.Pixel(V(x, y)), want) << x << "," << y;
        }
    delete sp;
}

TEST(TransImage, PredatorReadsAheadButNeverPastTheBuffer) {
    image *sp = new image(V(3, 3));
    for (int i = 0; i < 9; i++) sp->scan_line(0)[i] = 1;
    TransImage t(sp);
    image tgt(V(20, 10));
    // Each byte holds its own index, so a drawn pixel tells which byte it was read from.
    for (int i = 0; i < 200; i++) tgt.scan_line(0)[i] = static_cast<unsigned char>(i);
    t.PutPredator(&tgt, V(2, 1));
    // Each drawn pixel shows the byte 6 further on.
    EXPECT_EQ(tgt.Pixel(V(2, 1)), 20 + 8);
    EXPECT_EQ(tgt.Pixel(V(4, 3)), 60 + 10);
    EXPECT_EQ(tgt.Pixel(V(1, 1)), 21);

    // At the bottom right corner the rows are limited and the reads stay
    // inside the buffer (ASan would report any overrun).
    image *wide = new image(V(9, 9));
    for (int i = 0; i < 81; i++) wide->scan_line(0)[i] = 5;
    TransImage tw(wide);
    image small(V(10, 10));
    for (int i = 0; i < 100; i++) small.scan_line(0)[i] = static_cast<unsigned char>(i);
    tw.PutPredator(&small, V(1, 0));
    // Byte 19 lies in row 1, which the sprite covers too, so it must be read before that row is
    // drawn.
    EXPECT_EQ(small.Pixel(V(1, 0)), 1 + 18);
    // The last column of row 6 reads byte 69 + 18 = 87 and that of row 7 byte 97. Row 8 would need
    // byte 107 of a buffer of 100.
    tw.PutPredator(&small, V(1, 6));
    tw.PutPredator(&small, V(-3, -3));
    // Wider than the whole buffer ahead: every read would be past the end,
    // so nothing changes.
    image *huge = new image(V(60, 3));
    for (int i = 0; i < 180; i++) huge->scan_line(0)[i] = 5;
    TransImage th(huge);
    image before(V(10, 10));
    // The copy is taken at this point because the earlier draws have already changed `small`.
    before.PutImage(&small, V(0, 0));
    th.PutPredator(&small, V(0, 0));
    for (int i = 0; i < 100; i++) EXPECT_EQ(small.scan_line(0)[i], before.scan_line(0)[i]);
    delete huge;
    delete sp;
    delete wide;
}

TEST(TransImage, ToImageRoundTrip) {
    image *sp = sample_sprite(V(31, 13));
    TransImage t(sp);
    image *back = t.ToImage();
    EXPECT_EQ(back->descriptor(), nullptr);
    for (int i = 0; i < 31 * 13; i++) ASSERT_EQ(back->scan_line(0)[i], sp->scan_line(0)[i]);
    delete back;
    delete sp;
}

}  // namespace
