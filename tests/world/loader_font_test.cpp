// The built-in font picture: its size, one glyph per cell, printable
// glyphs that are all there and all different, and a font made from it
// that draws what the picture holds.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "media/font.h"
#include "media/image.h"
#include "world/loader.h"

using namespace ferox;

namespace {

// The pixels of one cell, row by row.
std::string cell_of(image *im, int code) {
    std::string s;
    const int x0 = (code % 32) * BUILTIN_FONT_CELL_W, y0 = (code / 32) * BUILTIN_FONT_CELL_H;
    for (int y = 0; y < BUILTIN_FONT_CELL_H; y++)
        for (int x = 0; x < BUILTIN_FONT_CELL_W; x++) s.push_back(static_cast<char>(im->Pixel({x0 + x, y0 + y})));
    return s;
}

bool blank(const std::string &cell) { return cell.find_first_not_of('\0') == std::string::npos; }

TEST(BuiltinFont, PictureAndFontSizes) {
    std::unique_ptr<image> im(make_builtin_font_image());
    EXPECT_EQ(im->Size(), vx::Vec2<int>(192, 104));
    KTFont font(im.get());
    EXPECT_EQ(font.Width(), 6);
    EXPECT_EQ(font.Height(), 13);
    // Only the glyph colour and the transparent colour are used.
    for (int y = 0; y < 104; y++)
        for (int x = 0; x < 192; x++) {
            unsigned char p = im->Pixel({x, y});
            ASSERT_TRUE(p == 0 || p == BUILTIN_FONT_COLOUR) << x << "," << y;
        }
}

TEST(BuiltinFont, PrintableGlyphsAreThereAndDistinct) {
    std::unique_ptr<image> im(make_builtin_font_image());
    std::set<std::string> seen;
    for (int c = 33; c <= 126; c++) {
        std::string cell = cell_of(im.get(), c);
        EXPECT_FALSE(blank(cell)) << "code " << c;
        EXPECT_TRUE(seen.insert(cell).second) << "code " << c << " repeats another glyph";
        // The last column is the gap between characters.
        for (int y = 0; y < BUILTIN_FONT_CELL_H; y++) EXPECT_EQ(cell[static_cast<size_t>(y * 6 + 5)], 0) << c;
    }
    EXPECT_TRUE(blank(cell_of(im.get(), ' ')));
    for (int c : {0, 1, 31, 127, 128, 255}) EXPECT_TRUE(blank(cell_of(im.get(), c))) << c;
}

TEST(BuiltinFont, AccentedLettersDifferFromTheirBase) {
    std::unique_ptr<image> im(make_builtin_font_image());
    const struct {
        int code;
        char base;
    } letters[] = {{0x81, 'u'}, {0x82, 'e'}, {0x83, 'a'}, {0x84, 'a'}, {0x85, 'a'}, {0x87, 'c'},
                   {0x88, 'e'}, {0x89, 'e'}, {0x8A, 'e'}, {0x8B, 'i'}, {0x8E, 'A'}, {0x93, 'o'},
                   {0x94, 'o'}, {0x96, 'u'}, {0x97, 'u'}, {0x99, 'O'}, {0x9A, 'U'}};
    std::set<std::string> seen;
    for (const auto &l : letters) {
        std::string cell = cell_of(im.get(), l.code);
        EXPECT_NE(cell, cell_of(im.get(), l.base)) << l.code;
        EXPECT_TRUE(seen.insert(cell).second) << l.code;
    }
    EXPECT_FALSE(blank(cell_of(im.get(), 0xE1)));  // sharp s
}

TEST(BuiltinFont, TheFontDrawsThePicturesGlyphs) {
    std::unique_ptr<image> im(make_builtin_font_image());
    KTFont font(im.get());
    image screen(vx::Vec2<int>(6 * 4, 13));
    screen.clear(0);
    // "Aé" as UTF-8 plus two more: cells at x 0, 6, 12, 18.
    font.PutString(&screen, {0, 0}, "A\xc3\xa9g~");
    const int codes[] = {'A', 0x82, 'g', '~'};
    for (int i = 0; i < 4; i++) {
        std::string want = cell_of(im.get(), codes[i]), got;
        for (int y = 0; y < 13; y++)
            for (int x = 0; x < 6; x++) got.push_back(static_cast<char>(screen.Pixel({i * 6 + x, y})));
        EXPECT_EQ(got, want) << i;
    }
}

}  // namespace
