// The bitmap font, UTF-8 conversion and sprite morphing.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "media/filter.h"
#include "media/font.h"
#include "media/image.h"
#include "media/morph.h"
#include "media/palette.h"
#include "media/lockstep_random.h"
#include "media/timage.h"

namespace {

using V = vx::Vec2<int>;

// A font image whose glyph for code c is a c-coloured block in the cell's
// top-left corner, (c % 3) + 1 pixels wide; code 32 stays empty.
image *font_image(V cell, V size) {
    auto *im = new image(size);
    std::memset(im->scan_line(0), 0, static_cast<size_t>(size.x) * size.y);
    for (int c = 0; c < 256; c++) {
        if (c == 32 || c == 0) continue;
        int x0 = (c % 32) * cell.x, y0 = (c / 32) * cell.y;
        for (int y = 0; y < 2 && y0 + y < size.y; y++)
            for (int x = 0; x < (c % 3) + 1 && x0 + x < size.x; x++) im->scan_line(y0 + y)[x0 + x] = static_cast<unsigned char>(c);
    }
    return im;
}

TEST(Font, CellsFromImageSize) {
    image *im = font_image(V(8, 10), V(255, 79));
    KTFont f(im);
    EXPECT_EQ(f.Size(), V(8, 10));
    delete im;
    image *exact = font_image(V(6, 13), V(192, 104));
    KTFont g(exact);
    EXPECT_EQ(g.Size(), V(6, 13));
    delete exact;
}

TEST(Font, EncodeForFont) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\xC3\xA9", "\x82"},          // é
        {"\xC3\x89", "\x82"},          // É
        {"\xC3\xB1", ""},              // ñ has no glyph
        {"\xE2\x82\xAC", ""},          // the euro sign
        {std::string("a\0b", 3), "ab"},
        {"\xC3\x84\xC3\xA4\xC3\x9F", "\x8E\x84\xE1"},
        {"x\xC3", "x"},                // a final lead byte
        {"\xC3" "a", ""},              // lead byte with a non-continuation
        {"\xC2\xA9z", "z"},            // ©
        {"\xC2z", "z"},                // lead without its continuation
        {"\xF0\x9F\x98\x80!", "!"},    // four-byte sequence
        {"\x80\xC0\xFF", "\x80\xC0\xFF"},  // cannot start a sequence
        {"\xE2\x82z", "z"},            // cut-short sequence
    };
    for (const auto &[in, want] : cases) EXPECT_EQ(KTFont::EncodeForFont(in), want) << in;
}

TEST(Font, MapUTF8Char) {
    const std::string s = "A\xC3\xBC\xC3\xB1\xE2\x82\xAC\x80";
    const char *p = s.data();
    const char *const end = s.data() + s.size();
    EXPECT_EQ(KTFont::MapUTF8Char(p, end), 'A');
    EXPECT_EQ(KTFont::MapUTF8Char(p, end), 0x81);  // ü
    EXPECT_EQ(KTFont::MapUTF8Char(p, end), 0);     // ñ
    EXPECT_EQ(KTFont::MapUTF8Char(p, end), 0);     // €
    EXPECT_EQ(p, end - 1);
    EXPECT_EQ(KTFont::MapUTF8Char(p, end), 0x80);
    EXPECT_EQ(p, end);
}

TEST(Font, PutStringAdvancesPerCode) {
    image *im = font_image(V(6, 8), V(192, 64));
    KTFont f(im);
    image scr(V(60, 10), nullptr, 2);
    scr.clear();
    f.PutString(&scr, V(1, 1), "A A");  // the space glyph is empty
    EXPECT_EQ(scr.Pixel(V(1, 1)), 'A');
    EXPECT_EQ(scr.Pixel(V(7, 1)), 0);
    EXPECT_EQ(scr.Pixel(V(13, 1)), 'A');
    EXPECT_EQ(scr.Pixel(V(13 + ('A' % 3) + 1, 1)), 0);
    f.PutString(&scr, V(1, 5), "\xC3\xA9" "B", 9);  // é then B, one cell apart
    EXPECT_EQ(scr.Pixel(V(1, 5)), 9);
    EXPECT_EQ(scr.Pixel(V(7, 5)), 9);
    f.PutChar(&scr, V(40, 0), 'C');
    EXPECT_EQ(scr.Pixel(V(40, 0)), 'C');
    f.PutString(&scr, V(0, 0), static_cast<const char *>(nullptr));
    // A very long text stops at the clip edge instead of running x on.
    std::string longtext(1 << 20, 'A');
    f.PutString(&scr, V(0, 8), longtext);
    EXPECT_EQ(scr.Pixel(V(54, 8)), 'A');
    delete im;
}

// --- morphing ----------------------------------------------------------

TransImage *sprite(const std::vector<std::string> &rows) {
    image im(V(static_cast<int>(rows[0].size()), static_cast<int>(rows.size())));
    for (size_t y = 0; y < rows.size(); y++)
        for (size_t x = 0; x < rows[y].size(); x++)
            im.scan_line(static_cast<int>(y))[x] = rows[y][x] == '.' ? 0 : static_cast<unsigned char>(rows[y][x] - '0');
    return new TransImage(&im);
}

TEST(Morph, PairsPixelsOfTheSameColour) {
    qrand_init();
    TransImage *a = sprite({"11.2", ".1.2", "...3"});
    TransImage *b = sprite({"2...", "1111", "3..."});
    uint16_t before = rand_on;
    std::vector<int> passes;
    static std::vector<int> *seen;
    seen = &passes;
    super_morph m(a, b, 3, [](int pass) { seen->push_back(pass); });
    EXPECT_EQ(rand_on, before);  // the shared position is not used
    EXPECT_EQ(passes, (std::vector<int>{0, 1, 2}));
    // Colour 1: 3 pixels in a, 4 in b; colour 2: 2 and 1; colour 3: 1 and 1.
    ASSERT_EQ(m.t, 4 + 2 + 1);
    EXPECT_EQ(m.w, 4);
    EXPECT_EQ(m.h, 3);
    image *ai = a->ToImage(), *bi = b->ToImage();
    for (int i = 0; i < m.t; i++) {
        const unsigned char *p = m.movers + i * 4;
        EXPECT_EQ(ai->Pixel(V(p[0], p[1])), bi->Pixel(V(p[2], p[3]))) << i;
        EXPECT_NE(ai->Pixel(V(p[0], p[1])), 0);
    }
    // Every pixel of b's matched colours is somebody's target.
    std::map<std::pair<int, int>, int> targets;
    for (int i = 0; i < m.t; i++) targets[{m.movers[i * 4 + 2], m.movers[i * 4 + 3]}]++;
    EXPECT_EQ(targets.size(), 6u);
    delete ai;
    delete bi;
    delete a;
    delete b;
}

TEST(Morph, SelfMorphWithoutPassesKeepsPixels) {
    TransImage *a = sprite({"12.", ".33", "4.."});
    super_morph m(a, a, 0);
    ASSERT_EQ(m.t, 5);
    for (int i = 0; i < m.t; i++) {
        EXPECT_EQ(m.movers[i * 4], m.movers[i * 4 + 2]);
        EXPECT_EQ(m.movers[i * 4 + 1], m.movers[i * 4 + 3]);
    }
    delete a;
}

TEST(Morph, MismatchedOrOversizedGivesEmpty) {
    TransImage *a = sprite({"15"});
    TransImage *b = sprite({"11"});
    super_morph m(a, b, 2);
    EXPECT_EQ(m.t, 0);
    image big(V(300, 1));
    std::memset(big.scan_line(0), 1, 300);
    TransImage tb(&big);
    super_morph m2(&tb, &tb, 1);
    EXPECT_EQ(m2.t, 0);
    palette pal;
    ColorFilter cf(&pal, 5);
    image scr(V(10, 10), nullptr, 2);
    smorph_player pl(&m, &pal, &big, &big, 2, 1);
    EXPECT_EQ(pl.show(&scr, 0, 0, &cf, &pal, 0), 1);
    EXPECT_EQ(pl.show(&scr, 0, 0, &cf, &pal, 0), 1);
    EXPECT_EQ(pl.show(&scr, 0, 0, &cf, &pal, 0), 0);
    delete a;
    delete b;
}

TEST(Morph, PlayerMovesFromStartToEnd) {
    // One pixel of colour 5 moves from (0, 0) to (6, 4) over 4 frames.
    TransImage *a = sprite({"5......", ".......", ".......", ".......", "......."});
    TransImage *b = sprite({".......", ".......", ".......", ".......", "......5"});
    super_morph m(a, b, 1);
    ASSERT_EQ(m.t, 1);
    palette pal;  // colour 5 is (0, 36, 170) in the 3-3-2 cube
    ColorFilter cf(&pal, 5);
    image *ai = a->ToImage(), *bi = b->ToImage();
    smorph_player pl(&m, &pal, ai, bi, 4, 1);
    image scr(V(20, 20), nullptr, 2);
    // 16.16 steps: x by 2 a frame, y by 4/3 truncated.  In the middle
    // frames the pixel sits on an inner cell with no neighbours, which the
    // smoothing clears; the first frame is on the edge and the last frame is
    // not smoothed.
    const V want[4] = {V(0, 0), V(2, 1), V(4, 2), V(6, 3)};
    const bool shown[4] = {true, false, false, true};
    for (int f = 0; f < 4; f++) {
        scr.clear();
        ASSERT_EQ(pl.show(&scr, 3, 2, &cf, &pal, 1 << 30), 1);
        int count = 0;
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 20; x++)
                if (scr.Pixel(V(x, y))) {
                    count++;
                    EXPECT_EQ(V(x, y), want[f] + V(3, 2)) << f;
                    EXPECT_EQ(scr.Pixel(V(x, y)), cf.LookupColour(pal.red(5), pal.green(5), pal.blue(5)));
                }
        EXPECT_EQ(count, shown[f] ? 1 : 0) << f;
    }
    EXPECT_EQ(pl.show(&scr, 3, 2, &cf, &pal, 0), 0);

    // Mirrored: the pixel starts at the right edge.
    smorph_player mirrored(&m, &pal, ai, bi, 2, -1);
    scr.clear();
    mirrored.show(&scr, 10, 0, &cf, &pal, 0);
    EXPECT_NE(scr.Pixel(V(16, 0)), 0);
    // Partly off the screen: drawn only inside the clip.
    smorph_player off(&m, &pal, ai, bi, 3, 1);
    scr.SetClip(V(0, 0), V(5, 5));
    scr.clear();
    off.show(&scr, 4, 4, &cf, &pal, 0);
    off.show(&scr, -1, 17, &cf, &pal, 0);
    EXPECT_NE(scr.Pixel(V(4, 4)), 0);
    delete ai;
    delete bi;
    delete a;
    delete b;
}

}  // namespace
