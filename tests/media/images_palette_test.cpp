// Palettes, remap filters, colour cubes and the readers of the Image,
// Palette and Color table entries.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "media/file.h"
#include "media/files_support.h"
#include "media/filter.h"
#include "media/image.h"
#include "media/palette.h"
#include "media/specs.h"

namespace {

using V = vx::Vec2<int>;
using files_test::MemStream;

// Low byte first, the order in which the entry readers take their counts and sizes: 300 gives
// 0x2C, 0x01. The cast keeps only the low 16 bits of the value.
std::vector<uint8_t> le16(int v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }

// In an index the top three bits are red, the next three green and the last two blue, each scaled
// to 0..255. 0x25 has red 1 of 7, so 255 / 7 = 36, and blue 1 of 3, so 85. The size is that of the
// stored form: a two-byte count and three bytes a colour.
TEST(Palette, DefaultsAreA332Cube) {
    palette p;
    EXPECT_EQ(p.pal_size(), 256);
    EXPECT_NE(p.used(0), 0);
    EXPECT_EQ(p.used(1), 0);
    unsigned char r, g, b;
    p.get(0xFF, r, g, b);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 255);
    EXPECT_EQ(b, 255);
    p.get(0x25, r, g, b);  // 001 001 01
    EXPECT_EQ(r, 255 / 7);
    EXPECT_EQ(g, 255 / 7);
    EXPECT_EQ(b, 85);
    EXPECT_EQ(p.getquad(0xE0), 0xFF0000u);
    EXPECT_EQ(p.size(), 256 * 3 + 2);
}

// The first argument of brightest and darkest chooses between all colours (1) and those marked
// used (0). Brightness is compared as the product of the channels, so colour 6 counts as 0 despite
// its two full channels.
TEST(Palette, ClosestBrightestDarkest) {
    palette p(8);
    for (int i = 0; i < 8; i++) p.set(i, 50, 50, 50);
    p.set(0, 0, 0, 0);
    p.set(3, 10, 200, 30);
    p.set(5, 10, 200, 30);
    p.set(6, 0, 255, 255);  // bright but with a zero channel
    p.set(7, 5, 5, 5);
    EXPECT_EQ(p.find_closest(10, 200, 30), 3);  // present twice: lower index
    EXPECT_EQ(p.find_closest(0, 0, 0), 0);
    // Colours 3 and 5 are both 4 + 4 + 9 = 17 away in squared distance, and the tie goes to the
    // lower index.
    EXPECT_EQ(p.find_closest(12, 198, 33), 3);
    EXPECT_EQ(p.brightest(1), 1);  // 50^3 beats 10*200*30
    EXPECT_EQ(p.darkest(1, 0), 0);
    // The second argument leaves out colours with a zero channel, so 0 and 6 drop out and 5 * 5 *
    // 5 = 125 is the smallest product left.
    EXPECT_EQ(p.darkest(1, 1), 7);
    EXPECT_EQ(p.brightest(0), 0);  // only colour 0 is marked used
    p.set_all_unused();
    // find_color looks for an exact match among used colours only, so the two entries that hold
    // this colour don't count until one is marked. Marking 5 then gives 5, not the lower index 3.
    EXPECT_EQ(p.find_color(10, 200, 30), -1);
    p.set_used(5);
    EXPECT_EQ(p.find_color(10, 200, 30), 5);
    p.set_unused(5);
    EXPECT_EQ(p.used(5), 0);

    palette c(4);
    c.set(1, 8, 16, 255);
    // Shifting down loses the lowest bit: 255 becomes 127, and shifting back up gives 254.
    c.shift(-1);
    unsigned char r, g, b;
    c.get(1, r, g, b);
    EXPECT_EQ(r, 4);
    EXPECT_EQ(b, 127);
    c.shift(1);
    c.get(1, r, g, b);
    EXPECT_EQ(b, 254);
    palette *cp = c.copy();
    EXPECT_EQ(cp->getquad(1), c.getquad(1));
    EXPECT_EQ(cp->used(0), c.used(0));
    delete cp;
    c.fade_to(0, 1, 0, 0, 0);  // no steps: nothing happens, no division
    // Two steps with the first one taken goes halfway to black, so red 8 ends at 4. That result
    // also proves the call with zero steps left the colour alone.
    c.fade_to(2, 1, 0, 0, 0);
    c.get(1, r, g, b);
    EXPECT_EQ(r, 8 - 8 / 2);
}

// Source colour 1 is closest to black, but mapping it there would make a visible pixel look empty,
// so it goes to the darkest target without a zero channel: 40^3 = 64000 beats 190 * 20 * 20 =
// 76000. Source colour 3 is itself black and may map to 0.
TEST(Filter, RemapKeepsVisibleColoursOffBlack) {
    palette from(4), to(4);
    from.set(0, 0, 0, 0);
    from.set(1, 3, 3, 3);      // dark, nearest in `to` is pure black
    from.set(2, 200, 10, 10);
    from.set(3, 0, 0, 0);
    to.set(0, 0, 0, 0);
    to.set(1, 255, 255, 255);
    to.set(2, 190, 20, 20);
    to.set(3, 40, 40, 40);  // darkest without a zero channel
    Filter f(&from, &to);
    EXPECT_EQ(f.Get(0), 0);
    EXPECT_EQ(f.Get(1), 3);
    EXPECT_EQ(f.Get(2), 2);
    EXPECT_EQ(f.Get(3), 0);

    image im(V(3, 2));
    // Rows lie back to back, so indexing on from row 0 fills both rows.
    for (int i = 0; i < 6; i++) im.scan_line(0)[i] = static_cast<unsigned char>(i % 4);
    f.Apply(&im);
    EXPECT_EQ(im.Pixel(V(1, 0)), 3);
    EXPECT_EQ(im.Pixel(V(2, 0)), 2);

    Filter g(256);
    for (int i = 0; i < 256; i++) g.Set(i, 255 - i);
    image src(V(2, 2));
    src.scan_line(0)[0] = 0, src.scan_line(0)[1] = 1, src.scan_line(1)[0] = 2, src.scan_line(1)[1] = 3;
    image dst(V(4, 4), nullptr, 2);
    dst.clear(9);
    // Emptying the list after the clear makes the count below measure PutImage alone.
    dst.descriptor()->ClearDirties();
    g.PutImage(&dst, &src, V(-1, 3));  // only source column 1, row 0 shows
    EXPECT_EQ(dst.Pixel(V(0, 3)), 254);
    EXPECT_EQ(dst.Pixel(V(1, 3)), 9);
    EXPECT_EQ(dst.descriptor()->dirties.count(), 1);
}

// Five bits a channel give 32 cells a side. Each cell must hold the palette index nearest to the
// cell's low corner, which is the cell coordinate times 8.
TEST(ColorFilter, CubeMatchesBruteForce) {
    palette p;  // the default 3-3-2 cube, plus a few odd colours
    p.set(7, 13, 99, 201);
    p.set(8, 13, 99, 201);
    ColorFilter cf(&p, 5);
    ASSERT_EQ(cf.size(), 32);
    EXPECT_EQ(cf.DiskUsage(), 32 * 32 * 32 + 2);
    for (int r = 0; r < 32; r += 3)
        for (int g = 0; g < 32; g += 5)
            for (int b = 0; b < 32; b++) {
                int best = 0, best_d = 1 << 30;
                for (int i = 0; i < 256; i++) {
                    int dr = p.red(i) - (r << 3), dg = p.green(i) - (g << 3), db = p.blue(i) - (b << 3);
                    int d = dr * dr + dg * dg + db * db;
                    // The strict comparison keeps the lower index on a tie, which the cube must do
                    // too: colours 7 and 8 are equal, so 8 can't be the answer.
                    if (d < best_d) best_d = d, best = i;
                }
                ASSERT_EQ(cf.Lookup(r, g, b), best) << r << " " << g << " " << b;
            }
    // LookupColour takes full 8-bit channels and drops the low bits, here 255 >> 3 = 31.
    EXPECT_EQ(cf.LookupColour(255, 255, 255), cf.Lookup(31, 31, 31));
    palette none(0);
    // With no colours to choose from, all 4 * 4 * 4 cells stay 0.
    ColorFilter zero(&none, 2);
    for (int i = 0; i < 64; i++) EXPECT_EQ(zero.table()[i], 0);
}

// --- entry readers over bytes ------------------------------------------

struct EntryCase {
    const char *what;
    std::vector<uint8_t> bytes;
    uint32_t entry_size;  // what the directory claims
    // When false, the reader must fall back to its default object and print a warning that names
    // the entry.
    bool ok;
};

// The pixel count is separate from the width and height so that a case can store fewer pixels than
// its header promises.
std::vector<uint8_t> image_bytes(int w, int h, size_t pixels) {
    std::vector<uint8_t> b = le16(w);
    auto hh = le16(h);
    b.insert(b.end(), hh.begin(), hh.end());
    for (size_t i = 0; i < pixels; i++) b.push_back(static_cast<uint8_t>(i * 7));
    return b;
}

// A picture must fit both its entry and the stream. 3x2 needs 4 + 6 = 10 bytes, so a claim of 8
// fails even with all the pixels present, and the 32767-square case fails on the stream although
// its entry claims enough. Sides above 32767 are refused.
TEST(EntryReaders, ImageEntryChecksSizes) {
    const std::vector<EntryCase> cases = {
        {"good 3x2", image_bytes(3, 2, 6), 10, true},
        {"empty 0x5", image_bytes(0, 5, 0), 4, true},
        {"short pixels", image_bytes(3, 2, 5), 9, false},
        {"entry claims less than the pixels", image_bytes(3, 2, 6), 8, false},
        {"too wide", image_bytes(40000, 1, 16), 20, false},
        {"too tall", image_bytes(1, 32768, 16), 20, false},
        {"widest allowed but short", image_bytes(32767, 32767, 16), 0xFFFFFFFFu, false},
        {"no header", {1, 0, 1}, 3, false},
    };
    for (const EntryCase &c : cases) {
        // Four bytes of something else first, so the entry's offset matters.
        std::vector<uint8_t> all = {0xAA, 0xBB, 0xCC, 0xDD};
        all.insert(all.end(), c.bytes.begin(), c.bytes.end());
        MemStream s(all);
        spec_entry e(SPEC_IMAGE, "pic", nullptr, c.entry_size, 4);
        // The readers work in their constructors, so capturing has to start before the object is
        // made.
        testing::internal::CaptureStderr();
        image im(&s, &e);
        std::string err = testing::internal::GetCapturedStderr();
        if (c.ok) {
            EXPECT_EQ(err, "") << c.what;
            int w = c.bytes[0] | c.bytes[1] << 8, h = c.bytes[2] | c.bytes[3] << 8;
            ASSERT_EQ(im.Size(), V(w, h)) << c.what;
            for (int i = 0; i < w * h; i++) EXPECT_EQ(im.scan_line(0)[i], c.bytes[4 + i]);
        } else {
            EXPECT_EQ(im.Size(), V(0, 0)) << c.what;
            EXPECT_NE(err.find("Warning: image entry \"pic\""), std::string::npos) << c.what << ": " << err;
        }
        EXPECT_EQ(im.descriptor(), nullptr);
    }
    // Without an entry the rest of the stream is the bound.
    MemStream s(image_bytes(2, 2, 4));
    // The eight bytes are exactly the header and four pixels.
    image im(&s, nullptr);
    EXPECT_EQ(im.Size(), V(2, 2));
}

// Short palettes are filled up with black to 256 colours, while longer ones keep their count. A
// warning comes only when the count promises more than the entry or the stream holds.
TEST(EntryReaders, PaletteIsPaddedAndBounded) {
    struct Case {
        const char *what;
        int count;
        int stored;  // colours present in the bytes
        uint32_t entry_size;
        int want_count;
        bool warns;
    };
    const std::vector<Case> cases = {
        {"full", 256, 256, 2 + 768, 256, false},
        {"few colours padded", 16, 16, 2 + 48, 256, false},
        {"count beyond entry", 300, 300, 2 + 30, 256, true},
        {"more than 256", 300, 300, 2 + 900, 300, false},
        {"empty entry", 0, 0, 0, 256, false},
        {"stream shorter than entry", 100, 10, 2 + 300, 256, true},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> b = le16(c.count);
        for (int i = 0; i < c.stored * 3; i++) b.push_back(static_cast<uint8_t>(i + 1));
        if (c.entry_size == 0) b.clear();
        MemStream s(b);
        spec_entry e(SPEC_PALETTE, "pal", nullptr, c.entry_size, 0);
        testing::internal::CaptureStderr();
        palette p(&e, &s);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(p.pal_size(), c.want_count) << c.what;
        EXPECT_EQ(!err.empty(), c.warns) << c.what << ": " << err;
        // The cast to int comes before the subtraction because an entry size of 0 would wrap round
        // as unsigned; as int, -2 / 3 is 0. For "count beyond entry" this gives (32 - 2) / 3 = 10
        // colours.
        int readable = std::min<int>(c.stored, (static_cast<int>(c.entry_size) - 2) / 3);
        for (int i = 0; i < p.pal_size(); i++) {
            unsigned char r, g, bb;
            p.get(i, r, g, bb);
            if (i < readable)
                EXPECT_EQ(r, static_cast<uint8_t>(i * 3 + 1)) << c.what << " " << i;
            else
                EXPECT_EQ(r | g | bb, 0) << c.what << " " << i;
            EXPECT_EQ(p.used(i), 0);
        }
        // The first colour is 1, 2, 3 wherever bytes were stored, but loaded colours aren't marked
        // used, so the search finds nothing.
        EXPECT_EQ(p.find_color(1, 2, 3), -1);
    }
}

// The side must be 1 to 32 and the entry exactly side^3 + 2 bytes: a side of 4 needs 66, so both
// 60 and 70 are refused.
TEST(EntryReaders, ColourTableSidesAndSize) {
    struct Case {
        const char *what;
        int n;
        size_t cells;
        uint32_t entry_size;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"32 a side", 32, 32768, 32768 + 2, true},
        {"1 a side", 1, 1, 3, true},
        {"3 a side", 3, 27, 29, true},
        {"zero", 0, 0, 2, false},
        {"33 a side", 33, 35937, 35937 + 2, false},
        {"size mismatch", 4, 64, 60, false},
        {"entry larger than the table", 4, 64, 70, false},
        {"bytes missing", 8, 100, 514, false},
        {"no header", 0, 0, 1, false},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> b = le16(c.n);
        if (c.entry_size < 2) b.resize(c.entry_size);
        // Neither a row nor a plane of 32 cells is a multiple of 251, so reading from a shifted
        // position would give other values.
        for (size_t i = 0; i < c.cells; i++) b.push_back(static_cast<uint8_t>(i % 251));
        MemStream s(b);
        spec_entry e(SPEC_COLOR_TABLE, "ct", nullptr, c.entry_size, 0);
        testing::internal::CaptureStderr();
        ColorFilter cf(&e, &s);
        std::string err = testing::internal::GetCapturedStderr();
        if (c.ok) {
            EXPECT_EQ(cf.size(), c.n) << c.what;
            EXPECT_EQ(err, "") << c.what;
            EXPECT_EQ(cf.Lookup(c.n - 1, c.n - 1, c.n - 1), (c.cells - 1) % 251) << c.what;
        } else {
            // A refused table becomes a single cell holding 0, so lookups still have a cell to
            // read.
            EXPECT_EQ(cf.size(), 1) << c.what;
            EXPECT_EQ(cf.Lookup(0, 0, 0), 0);
            EXPECT_EQ(cf.LookupColour(255, 255, 255), 0);
            EXPECT_NE(err.find("Warning: colour table \"ct\""), std::string::npos) << c.what;
        }
    }
}

// Entries written into an archive by the project's writer read back.
class ArchiveRoundTrip : public files_test::ScratchDir {};

TEST_F(ArchiveRoundTrip, ImagePaletteAndColourTable) {
    image pic(V(5, 3));
    for (int i = 0; i < 15; i++) pic.scan_line(0)[i] = static_cast<unsigned char>(i * 11);
    palette pal;
    pal.set(200, 1, 2, 3);
    ColorFilter cf(&pal, 4);

    spec_directory sd;
    // The offset of 0 is filled in by calc_offsets, which needs the sizes first. The bodies below
    // are written in the order in which the entries are added.
    sd.add_by_hand(new spec_entry(SPEC_IMAGE, "pic", nullptr, static_cast<uint32_t>(pic.DiskUsage()), 0));
    sd.add_by_hand(new spec_entry(SPEC_PALETTE, "pal", nullptr, static_cast<uint32_t>(pal.size()), 0));
    sd.add_by_hand(new spec_entry(SPEC_COLOR_TABLE, "ct", nullptr, static_cast<uint32_t>(cf.DiskUsage()), 0));
    sd.calc_offsets();
    qFILE *out = sd.write("art.spe");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(pic.write(out), 1);
    EXPECT_EQ(pal.write(out), 1);
    EXPECT_EQ(cf.Write(out), 1);
    // The writer is closed before the same file is opened for reading.
    delete out;

    qFILE in("art.spe", "rb");
    ASSERT_FALSE(in.open_failure());
    spec_directory rd(&in);
    ASSERT_EQ(rd.total, 3);
    image back(&in, rd.find("pic", SPEC_IMAGE));
    ASSERT_EQ(back.Size(), V(5, 3));
    for (int i = 0; i < 15; i++) EXPECT_EQ(back.scan_line(0)[i], pic.scan_line(0)[i]);
    palette pb(rd.find("pal"), &in);
    EXPECT_EQ(pb.getquad(200), 0x010203u);
    ColorFilter cb(rd.find(SPEC_COLOR_TABLE), &in);
    ASSERT_EQ(cb.size(), 16);
    for (int i = 0; i < 16 * 16 * 16; i++) ASSERT_EQ(cb.table()[i], cf.table()[i]);
}

}  // namespace
