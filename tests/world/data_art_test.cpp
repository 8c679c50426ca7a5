// Art items (outlines, frames, tiles, tints) and particles.

#include <memory>

#include "interpreter/lisp.h"
#include "media/filter.h"
#include "media/image.h"
#include "media/palette.h"
#include "media/lockstep_random.h"
#include "media/timage.h"
#include "world/cache.h"
#include "world/crc.h"
#include "world/game_palette.h"
#include "world/items.h"
#include "world/particles.h"
#include "world/data_support.h"

using namespace data_test;
using namespace ferox;

namespace {

// EXPECT_EXIT matches its pattern against standard error only, so standard output is pointed there
// before the statement runs. The redirection happens in the death test's child process and leaves
// the parent's output alone.
#define TO_STDERR(stmt) \
    {                   \
        dup2(2, 1);     \
        stmt;           \
    }

// N points make N - 1 sides, so the loop stops one short of count. With 0 or 1 points it never
// runs, and the null side_flags of such an outline is not read.
std::vector<int> flags_of(const boundary &b) {
    std::vector<int> f;
    for (int i = 0; i + 1 < b.count; i++) f.push_back(b.side_flags[i]);
    return f;
}

// Interleaves the pairs as x, y, x, y, the form the in-memory constructors take together with a
// point count. Values must fit in a byte.
Bytes flat(const std::vector<std::pair<int, int>> &pts) {
    Bytes b;
    for (auto &p : pts) {
        b.push_back(static_cast<uint8_t>(p.first));
        b.push_back(static_cast<uint8_t>(p.second));
    }
    return b;
}

// A closed outline repeats its first point at the end, so the square has 5 points and 4 flags. The
// triangle's one set flag belongs to its base, from (20, 10) back to (0, 10), and it stays the
// third flag after mirroring.
TEST(Boundary, SideFlagsOfASquareAndATriangle) {
    Bytes sq = flat(kSquare);
    boundary square(5, sq.data());
    EXPECT_EQ(flags_of(square), (std::vector<int>{0, 0, 1, 1}));
    boundary mirrored(&square);
    EXPECT_EQ(flags_of(mirrored), (std::vector<int>{0, 1, 1, 0}));
    EXPECT_EQ(mirrored.count, 5);

    Bytes tr = flat({{0, 10}, {10, 0}, {20, 10}, {0, 10}});
    boundary tri(4, tr.data());
    EXPECT_EQ(flags_of(tri), (std::vector<int>{0, 0, 1}));
    boundary tri_m(&tri);
    EXPECT_EQ(flags_of(tri_m), (std::vector<int>{0, 0, 1}));
}

// Fixture for items read from scratch files. The cache, the file table, pal and color_table are
// globals, so they are cleared around each test; whatever a test stores in pal or color_table must
// come from new, because TearDown deletes it.
class ArtFiles : public Scratch {
protected:
    void SetUp() override {
        Scratch::SetUp();
        cache.empty();
        crc_manager.clean_up();
    }
    void TearDown() override {
        cache.empty();
        crc_manager.clean_up();
        delete color_table;
        color_table = nullptr;
        delete pal;
        pal = nullptr;
        Scratch::TearDown();
    }
    // A stream over bytes written to a scratch file.
    std::unique_ptr<qFILE> stream_of(const Bytes &b, const char *name = "item.bin") {
        // The file goes into the save directory and is opened by its bare name. Calls with the
        // same name rewrite the same file, so a stream that is still to be read needs a name of
        // its own.
        spit(save / name, std::string(b.begin(), b.end()));
        auto fp = std::make_unique<qFILE>(name, "rb");
        // EXPECT rather than ASSERT, because the ASSERT macros can only be used in functions that
        // return void.
        EXPECT_FALSE(fp->open_failure());
        return fp;
    }
    // Only entries 1 to 3 differ from black, so the nearest entry to a strong red is 1, to a blue
    // 2 and to a near white 3. The filter has 5 bits a component, hence lookups from 0 to 31.
    void make_palette() {
        pal = new palette(256);
        for (int i = 0; i < 256; i++) pal->set(i, 0, 0, 0);
        pal->set(1, 200, 0, 0);
        pal->set(2, 0, 0, 200);
        pal->set(3, 250, 250, 250);
        color_table = new ColorFilter(pal, 5);
    }
};

TEST_F(ArtFiles, OutlinesFromStreams) {
    auto empty = stream_of(points_bytes({}));
    boundary e(empty.get(), "x");
    // No points and a single point both have no side, so neither outline gets a flag array.
    EXPECT_EQ(e.count, 0);
    EXPECT_EQ(e.side_flags, nullptr);
    auto single = stream_of(points_bytes({{3, 4}}));
    boundary one(single.get(), "x");
    EXPECT_EQ(one.count, 1);
    EXPECT_EQ(one.side_flags, nullptr);

    // A stream that ends inside the points gives zeroed points, no stale bytes.
    Bytes cut = {3, 1, 1};
    auto c = stream_of(cut);
    // The count byte promises 3 points, which is 6 bytes, but only 2 follow; points[5] is the y of
    // the last point.
    point_list pl(c.get());
    EXPECT_EQ(pl.count, 3);
    EXPECT_EQ(pl.points[5], 0);

    // save writes the reading form.
    qFILE out("pl.bin", "wb");
    Bytes pts = flat({{1, 2}, {3, 4}});
    point_list(2, pts.data()).save(&out);
    // The stream is still open here, so its buffered bytes must be written out before the file is
    // read back.
    out.flush_writes();
    EXPECT_EQ(slurp(save / "pl.bin"), std::string("\x02\x01\x02\x03\x04", 5));
}

// The last point (5, 5) differs from the first (0, 0). The name passed to the constructor leads
// the message, which tells the user which item is broken.
TEST_F(ArtFiles, OpenOutlineIsAFatalDataError) {
    auto fp = stream_of(points_bytes({{0, 0}, {5, 0}, {5, 5}}));
    EXPECT_EXIT(TO_STDERR(boundary(fp.get(), "fig bound")), testing::ExitedWithCode(1),
                "fig bound : Endpoints of foretile do not match start points");
}

TEST_F(ArtFiles, FramesOfBothLayouts) {
    // Type 7 frames have no advance and no attack outline: the three extra points passed here
    // leave attack with a count of 0.
    auto f7 = stream_of(figure7_bytes(3, 2, 4, 9, 1, {{7, 7}, {8, 8}, {9, 9}}));
    figure a(f7.get(), 7);
    EXPECT_EQ(a.advance, 0);
    EXPECT_EQ(a.hit_damage, 9);
    EXPECT_EQ(a.center_x, 1);
    EXPECT_EQ(a.damage->count, 5);
    EXPECT_EQ(a.attack->count, 0);
    EXPECT_EQ(flags_of(*a.damage_mirrored), (std::vector<int>{0, 1, 1, 0}));

    // Two rows of three pixels: 1 0 0 above 0 2 2. The uneven pattern makes a mirrored sprite
    // differ from the original.
    std::vector<uint8_t> px = {1, 0, 0, 0, 2, 2};
    Bytes b = image_bytes(3, 2, px);
    // The third byte is the advance and is read as signed: 0xfd becomes -3.
    b.insert(b.end(), {5, 2, 0xfd});
    append(b, points_bytes(kSquare));
    append(b, points_bytes({{1, 1}, {2, 1}}));
    auto f21 = stream_of(b, "f21.bin");
    figure c(f21.get(), 21);
    EXPECT_EQ(c.advance, -3);
    EXPECT_EQ(c.attack->count, 2);
    EXPECT_EQ(c.width(), 3);
    EXPECT_EQ(c.height(), 2);
    // The backward sprite is the mirror image.
    image *fw = c.forward->ToImage();
    // ToImage hands over a new image that the caller deletes. With width 3, column x moves to 2 -
    // x: the 1 at (0, 0) goes to (2, 0), and the 2 at (2, 1) goes to (0, 1).
    image *bw = c.backward->ToImage();
    EXPECT_EQ(fw->Pixel({0, 0}), 1);
    EXPECT_EQ(bw->Pixel({2, 0}), 1);
    EXPECT_EQ(bw->Pixel({0, 1}), 2);
    delete fw;
    delete bw;
    // The outlines count two bytes a point: 2 for attack, 5 for damage and 5 for its mirrored
    // copy, so 24 bytes, plus the sizes of both sprites.
    EXPECT_EQ(c.MemUsage(), 51 + 2 * (2 + 5 + 5) + c.forward->DiskUsage() + c.backward->DiskUsage());
}

// The palette is checked before the filter, so with neither set the palette message comes first.
TEST_F(ArtFiles, ForeTilesNeedThePaletteAndFilter) {
    Lisp::Init();
    auto fp = stream_of(foretile_bytes(12, 6, 1));
    EXPECT_EQ(break_of([&] { foretile t(fp.get()); }),
              "Palette has no been defined\nuse load_palette before load_tiles");
    // With pal set and color_table still null, loading gets past the first check and stops at the
    // second. TearDown deletes this palette.
    pal = new palette(256);
    // Rewinds, so the second attempt reads the tile from its first byte.
    fp->seek(0, 0);
    EXPECT_EQ(break_of([&] { foretile t(fp.get()); }),
              "color filter has no been defined\nuse load_color_filter before load_tiles");
    Lisp::Uninit();
}

TEST_F(ArtFiles, ForeTileOverviewSummarisesItsCells) {
    make_palette();
    // Left half colour 1, right half colour 2; 12 x 6 gives 2 x 2 pixels a cell.
    std::vector<uint8_t> px(72);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 12; x++) px[static_cast<size_t>(y * 12 + x)] = x < 6 ? 1 : 2;
    Bytes b = image_bytes(12, 6, px);
    // After the image come next as 16 bits, extra as one byte, and then the outline.
    put16(b, 77);
    b.push_back(5);
    append(b, points_bytes(kSquare));
    auto fp = stream_of(b);
    foretile t(fp.get());
    EXPECT_EQ(t.next, 77);
    EXPECT_EQ(t.extra, 5);
    EXPECT_EQ(t.outline->count, 5);
    EXPECT_EQ(t.overview->Size(), vx::Vec2<int>(6, 3));
    // Four pixels of red 200: 800 / (16 / 5 = 3) = 266 >> 3 = 33, kept at 31.
    EXPECT_EQ(t.overview->Pixel({0, 0}), color_table->Lookup(31, 0, 0));
    // Blue 200 goes through the same sum as red and is also kept at 31; cell (5, 2) lies wholly in
    // the right half.
    EXPECT_EQ(t.overview->Pixel({5, 2}), color_table->Lookup(0, 0, 31));
    // Fixes the actual palette entry too, so the test does not rest on Lookup alone.
    EXPECT_EQ(t.overview->Pixel({0, 0}), 1);
}

TEST_F(ArtFiles, TinyForeTilesHaveNoDivisionByZero) {
    make_palette();
    // Each width is below 6, so whole-number division by the 6 columns gives a cell width of 0;
    // the heights 1, 2 and 0 do the same against the 3 rows, while 7 / 3 gives 2.
    for (auto [w, h] : std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {5, 2}, {0, 0}, {1, 7}}) {
        auto fp = stream_of(foretile_bytes(w, h, 3));
        foretile t(fp.get());
        ASSERT_EQ(t.overview->Size(), vx::Vec2<int>(6, 3)) << w << "x" << h;
        // Colour 3 is 250 in each component, and one pixel gives 250 >> 3 = 31 with no averaging.
        // Cells that receive no pixel come out black.
        if (w == 1 && h == 1) {
            // The single pixel lands in cell (0, 0), counted as itself.
            EXPECT_EQ(t.overview->Pixel({0, 0}), color_table->Lookup(31, 31, 31));
            EXPECT_EQ(t.overview->Pixel({5, 2}), color_table->Lookup(0, 0, 0));
        }
    }
}

TEST_F(ArtFiles, TintsMapColoursMissingFromAShortPaletteToThemselves) {
    make_palette();
    // Each of the three colours is matched to its nearest in pal: black to 0, (0, 0, 190) to 2 and
    // (201, 0, 0) to 1. Entries from 3 up have no colour in the file.
    auto fp = stream_of(palette_bytes({{0, 0, 0}, {0, 0, 190}, {201, 0, 0}}));
    char_tint t(fp.get());
    EXPECT_EQ(t.data[0], 0);
    EXPECT_EQ(t.data[1], 2);
    EXPECT_EQ(t.data[2], 1);
    for (int i = 3; i < 256; i++) ASSERT_EQ(t.data[i], i);
    // A count larger than the bytes: the colours that are there.
    Bytes cut;
    // Claims 256 colours but supplies one, so only entry 0 is mapped and entry 1 keeps its own
    // number.
    put16(cut, 256);
    cut.insert(cut.end(), {0, 0, 190});
    auto fc = stream_of(cut, "cut.bin");
    char_tint u(fc.get());
    EXPECT_EQ(u.data[0], 2);
    EXPECT_EQ(u.data[1], 1);
}

TEST_F(ArtFiles, TransparentPutRemapsUnderColourZero) {
    // Zeros lie on one diagonal and 9s on the other, so both cases of the put are seen in each
    // row.
    image from(vx::Vec2<int>(2, 2));
    from.scan_line(0)[0] = 0;
    from.scan_line(0)[1] = 9;
    from.scan_line(1)[0] = 9;
    from.scan_line(1)[1] = 0;
    image to(vx::Vec2<int>(4, 4), nullptr, 1);
    to.clear(5);
    uint8_t remap[256];
    // Adds one to a colour, with 255 wrapping to 0. A background of 5 therefore shows as 6 where
    // it was remapped.
    for (int i = 0; i < 256; i++) remap[i] = static_cast<uint8_t>(i + 1);
    transp_put(&from, &to, remap, 1, 1);
    // Where the source is 0 the pixel already in the target goes through remap, 5 to 6; elsewhere
    // the source colour 9 is copied without remapping.
    EXPECT_EQ(to.Pixel({1, 1}), 6);
    EXPECT_EQ(to.Pixel({2, 1}), 9);
    EXPECT_EQ(to.Pixel({1, 2}), 9);
    EXPECT_EQ(to.Pixel({2, 2}), 6);
    // The clip's last column and row are left alone.
    transp_put(&from, &to, remap, 2, 2);
    // An unclipped put at (2, 2) would have turned (3, 3) into 6 and (3, 2) into 9.
    EXPECT_EQ(to.Pixel({3, 3}), 5);
    EXPECT_EQ(to.Pixel({3, 2}), 5);
}

// --- particles -------------------------------------------------------------

TEST_F(ArtFiles, ParticleFramesBelieveCountsOnlyAsFarAsTheBytesGo) {
    auto none = stream_of(particle_bytes({}));
    part_frame e(none.get(), 4);
    EXPECT_EQ(e.count, 0);
    // The box starts inside out, lowest above highest, so taking the minimum and maximum with a
    // first point would set both ends to that point.
    EXPECT_EQ(e.x1, 100000);
    EXPECT_EQ(e.y1, 100000);
    EXPECT_EQ(e.x2, -100000);
    EXPECT_EQ(e.y2, -100000);
    image screen(vx::Vec2<int>(10, 10), nullptr, 1);
    screen.clear(0);
    e.draw(&screen, 5, 5, 0);

    Bytes big = particle_bytes({{1, 1, 3}, {2, 2, 4}}, 0x7fffffff);
    auto fb = stream_of(big, "big.bin");
    // The length passed in limits the count: 0x7fffffff points are claimed, but the entry has room
    // for two.
    part_frame b(fb.get(), static_cast<long>(big.size()));
    EXPECT_EQ(b.count, 2);
    // As a signed number this count is -1. It means no points, even though one is present in the
    // bytes.
    Bytes neg = particle_bytes({{1, 1, 3}}, 0xffffffffu);
    auto fn = stream_of(neg, "neg.bin");
    part_frame n(fn.get(), static_cast<long>(neg.size()));
    EXPECT_EQ(n.count, 0);
    auto fs2 = stream_of(big, "big2.bin");
    part_frame unbounded(fs2.get());  // bounded by what the stream holds
    EXPECT_EQ(unbounded.count, 2);
}

TEST_F(ArtFiles, ParticlePointsAreClippedOneByOne) {
    // Points out of row order, some outside the clip.
    Bytes b = particle_bytes({{0, 3, 1}, {0, -9, 2}, {1, 0, 3}, {-1, 1, 4}, {0, 20, 5}, {9, 2, 6}});
    auto fp = stream_of(b);
    part_frame f(fp.get(), static_cast<long>(b.size()));
    image screen(vx::Vec2<int>(10, 10), nullptr, 1);
    screen.clear(0);
    // The second corner is exclusive: columns and rows 1 to 8 may be drawn.
    screen.SetClip(vx::Vec2<int>(1, 1), vx::Vec2<int>(9, 9));
    f.draw(&screen, 4, 4, 0);
    EXPECT_EQ(screen.Pixel({4, 7}), 1);  // after a point above the clip
    EXPECT_EQ(screen.Pixel({5, 4}), 3);
    EXPECT_EQ(screen.Pixel({3, 5}), 4);
    int drawn = 0;
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++) drawn += screen.Pixel({x, y}) != 0;
    EXPECT_EQ(drawn, 3);  // the points at row -5, row 24 and column 13 are clipped

    screen.clear(0);
    // Mirroring subtracts a point's x from the position instead of adding it: the point (1, 0)
    // lands on column 4 - 1 = 3, and (-1, 1) on column 5. Rows do not change.
    f.draw(&screen, 4, 4, 1);  // mirrored
    EXPECT_EQ(screen.Pixel({3, 4}), 3);
    EXPECT_EQ(screen.Pixel({5, 5}), 4);
    EXPECT_EQ(screen.Pixel({4, 7}), 1);

    screen.clear(0);
    f.draw(&screen, INT32_MAX, INT32_MIN, 0);  // far away: nothing, and no overflow
    // Together the two calls take both edges of the range: INT32_MAX + 9 when x is added, and
    // INT32_MIN - 9 when it is subtracted.
    f.draw(&screen, INT32_MIN, INT32_MAX, 1);
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++) ASSERT_EQ(screen.Pixel({x, y}), 0);
}

// Adds a running Lisp and two archives. In p.spe an image sits between the two particle frames, so
// a sequence has to pick entries by type; none.spe has no particle frame at all.
class ParticleSeq : public ArtFiles {
protected:
    void SetUp() override {
        ArtFiles::SetUp();
        Lisp::Init();
        write_archive(data / "art/p.spe", {{SPEC_PARTICLE, "a", particle_bytes({{0, 0, 7}})},
                                           {SPEC_IMAGE, "pic", image_bytes(1, 1, 1)},
                                           {SPEC_PARTICLE, "b", particle_bytes({{1, 0, 8}})}});
        write_archive(data / "art/none.spe", {{SPEC_IMAGE, "pic", image_bytes(1, 1, 1)}});
    }
    void TearDown() override {
        // Animations go before the sequences they play, and both go before the cache that holds
        // the frames is emptied in ArtFiles::TearDown.
        delete_panims();
        free_pframes();
        Lisp::Uninit();
        ArtFiles::TearDown();
    }
};

TEST_F(ParticleSeq, DefiningSequencesAndPlayingThem) {
    LObject *args = run_lisp("'(smoke \"art/p.spe\")");
    // The return value is the number of sequences so far, while the symbol is set to the new
    // sequence's index: 1 and 0 for the first.
    EXPECT_EQ(defun_pseq(args), 1);
    EXPECT_EQ(lnumber_value(LSymbol::FindOrCreate("smoke")->GetValue()), 0);
    ASSERT_EQ(total_pseqs, 1);
    EXPECT_EQ(pseqs[0]->total, 2);
    EXPECT_EQ(defun_pseq(run_lisp("'(smoke2 \"art/p.spe\")")), 2);
    EXPECT_EQ(pseqs[1]->frames[0], pseqs[0]->frames[0]);  // shared ids

    image screen(vx::Vec2<int>(10, 10), nullptr, 1);
    screen.clear(0);
    add_panim(0, 3, 3, 0);
    add_panim(1, 6, 6, 0);
    // The offset is added to each position: the animation at (3, 3) with its point at (0, 0) is
    // drawn at (4, 3).
    draw_panims(&screen, 1, 0);
    EXPECT_EQ(screen.Pixel({4, 3}), 7);
    EXPECT_EQ(screen.Pixel({7, 6}), 7);
    tick_panims();
    screen.clear(0);
    // Without an offset the second frame's point (1, 0) lands on the same pixel, 3 + 1 = 4, so
    // colour 8 shows that the frame changed.
    draw_panims(&screen, 0, 0);
    EXPECT_EQ(screen.Pixel({4, 3}), 8);  // the second frame
    tick_panims();
    EXPECT_EQ(first_anim, nullptr);  // ended the tick after its last frame
    EXPECT_EQ(last_anim, nullptr);

    // An animation added after others keeps the list's tail right.
    add_panim(0, 0, 0, 0);
    add_panim(1, 0, 0, 0);
    tick_panims();
    // Goes in after a tick has walked the list; its x of 1 tells it from the two earlier
    // animations at 0.
    add_panim(0, 1, 1, 0);
    ASSERT_NE(last_anim, nullptr);
    EXPECT_EQ(last_anim->x, 1);
    delete_panims();
    EXPECT_EQ(first_anim, nullptr);

    // Two sequences exist, so valid ids are 0 and 1; 2 and -1 are the nearest values outside on
    // either side.
    EXPECT_EXIT(TO_STDERR(add_panim(2, 0, 0, 0)), testing::ExitedWithCode(1),
                "bad id for particle animation");
    EXPECT_EXIT(TO_STDERR(add_panim(-1, 0, 0, 0)), testing::ExitedWithCode(1),
                "bad id for particle animation");
    free_pframes();
    EXPECT_EQ(total_pseqs, 0);
}

TEST_F(ParticleSeq, BadDefinitionsAreRefused) {
    EXPECT_EQ(break_of([] { defun_pseq(run_lisp("'(empty \"art/none.spe\")")); }),
              "particle sequence : no particle frames in art/none.spe\n");
    Lisp::Init();
    EXPECT_EQ(break_of([] { defun_pseq(run_lisp("'(up \"art/../../p.spe\")")); }),
              "file name \"art/../../p.spe\" refused: it has a \"..\" part\n");
    Lisp::Init();
    EXPECT_EQ(break_of([] { defun_pseq(run_lisp("'(num 5)")); }), " is not a string\n");
    Lisp::Init();
    // None of the refused definitions above has left a sequence behind.
    EXPECT_EQ(total_pseqs, 0);
    EXPECT_EXIT(TO_STDERR(defun_pseq(run_lisp("'(\"x\" \"art/p.spe\")"))), testing::ExitedWithCode(1),
                "expecting first arg to def-particle to be a symbol!");
    // Needs no TO_STDERR: this message is already written to standard error.
    EXPECT_EXIT(defun_pseq(run_lisp("'(gone \"art/gone.spe\")")), testing::ExitedWithCode(1),
                "particle sequence : Unable to open art/gone.spe for reading\ntotal files open=");
}

TEST(Scatter, LinesConsumeTheSharedCounter) {
    image screen(vx::Vec2<int>(40, 40), nullptr, 1);
    screen.clear(0);
    rand_on = 10;
    ScatterLine(&screen, {20, 20}, {20, 20}, 5, 0);
    // Each point takes two numbers from the table, the first for its column and the next for its
    // row. A line of one point moves the counter from 10 to 12.
    EXPECT_EQ(rand_on, 12);
    int col = 20 + (rtable[10] >> 15) - 1, row = 20 + (rtable[11] >> 15) - 1;
    EXPECT_EQ(screen.Pixel({col, row}), 5);

    rand_on = 65535;  // the counter wraps at 16 bits
    ScatterLine(&screen, {0, 0}, {3, 0}, 6, 2);
    // Four points use eight numbers: 65535 + 8 = 65543, less 65536 is 7.
    EXPECT_EQ(rand_on, 7);

    // Lines across the whole plane with the widest scatter: no overflow,
    // nothing outside the clip is touched.
    screen.SetClip(vx::Vec2<int>(0, 0), vx::Vec2<int>(40, 40));
    // Cleared under the full clip before it is narrowed, so the border starts at 0 and a colour
    // found there later means a write outside the clip.
    screen.clear(0);
    screen.SetClip(vx::Vec2<int>(5, 5), vx::Vec2<int>(35, 35));
    for (int s : {-3, 0, 15, 40}) {
        // The lines start at the ends of the int range, where adding a scatter offset to a
        // coordinate could overflow.
        ScatterLine(&screen, {INT32_MIN, INT32_MIN}, {INT32_MIN + 3, INT32_MIN}, 1, s);
        AScatterLine(&screen, {INT32_MAX, 0}, {INT32_MAX - 2, 0}, 1, 2, s);
    }
    AScatterLine(&screen, {20, 20}, {22, 20}, 9, 4, 0);
    int inside = 0;
    for (int y = 0; y < 40; y++) {
        for (int x = 0; x < 40; x++) {
            bool in_clip = x >= 5 && x < 35 && y >= 5 && y < 35;
            if (!in_clip) {
                ASSERT_EQ(screen.Pixel({x, y}), 0);
            }
            // Only the last call uses colour 9, so the far lines cannot add to this count.
            // Scattered points may share a pixel, which is why at least one is expected and not an
            // exact number.
            inside += screen.Pixel({x, y}) == 9;
        }
    }
    EXPECT_GE(inside, 1);
}

}  // namespace
