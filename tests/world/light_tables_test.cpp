// The light and tint tables computed from a palette, and their cache file
// "light.tbl" in the save directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/progress.h"
#include "media/file.h"
#include "media/filter.h"
#include "media/palette.h"
#include "world/crc.h"
#include "world/data_support.h"
#include "world/light.h"

using namespace ferox;
using data_test::Bytes;
namespace fs = std::filesystem;

namespace {

// Checks the tables against a plain search over all 256 palette entries, and the cache against a
// file image rebuilt from the tables in memory. The fixture supplies a fixed palette and blank
// progress hooks, and puts the saved hooks back at the end. calc() runs the computation and
// returns what it printed, so an empty string marks a cache hit. The tables are globals: a test
// has to fill them before reading them, and teardown frees them. The cache tests edit or replace
// light.tbl between two calc() calls and look at which bytes win.
Bytes read_bytes(const fs::path &p) {
    std::string s = data_test::slurp(p);
    return Bytes(s.begin(), s.end());
}
void write_bytes(const fs::path &p, const Bytes &b) { data_test::spit(p, std::string(b.begin(), b.end())); }

// A palette with black at 0 and 77, a grey ramp in part of it and mixed
// colours elsewhere.
void fill_palette(palette &pal, int seed) {
    // With seed 1, colour 63 is grey 252 and colour 64 is (449 & 255, 832 & 255, 1859 & 255) =
    // (193, 64, 67). The seed reaches only red and blue from 64 up, so palettes of two seeds share
    // the grey ramp.
    for (int c = 0; c < 256; c++) {
        if (c < 64)
            pal.set(c, static_cast<unsigned char>(c * 4), static_cast<unsigned char>(c * 4),
                    static_cast<unsigned char>(c * 4));
        else
            pal.set(c, static_cast<unsigned char>((c * 7 + seed) & 255), static_cast<unsigned char>((c * 13) & 255),
                    static_cast<unsigned char>((c * 29 + seed * 3) & 255));
    }
    // Has to follow the loop, which would otherwise give 77 a mixed colour. Black now has two
    // exact matches, so tie-breaking and identity mapping can be told apart.
    pal.set(77, 0, 0, 0);
}

class LightTables : public data_test::Scratch {
protected:
    void SetUp() override {
        Scratch::SetUp();
        fill_palette(pal, 1);
        saved_progress = progress_services;
        progress_services = ProgressServices{};
    }
    void TearDown() override {
        // The hooks are global, so lambdas a test installed would otherwise stay in place for the
        // next one.
        progress_services = saved_progress;
        free_light_tables();
        Scratch::TearDown();
    }

    ProgressServices saved_progress;

    // Runs calc_light_table; what it printed.
    std::string calc() {
        testing::internal::CaptureStdout();
        calc_light_table(&pal);
        return testing::internal::GetCapturedStdout();
    }
    fs::path cache() const { return save / "light.tbl"; }

    // The file contents the current tables make.
    Bytes expected_file() const {
        // Layout: a 2-byte tag, 64 * 256 bytes of white light from offset 2, then 256 bytes for
        // each tint from offset 16386, and the bright tint last. The tests below index the file by
        // these offsets.
        Bytes b;
        uint16_t tag = light_table_crc(const_cast<palette *>(&pal));
        data_test::put16(b, tag);
        b.insert(b.end(), white_light, white_light + 64 * 256);
        for (uint8_t *t : tints) b.insert(b.end(), t, t + 256);
        b.insert(b.end(), bright_tint, bright_tint + 256);
        return b;
    }

    palette pal{256};
};

const char kRecalculating[] = "Palette has changed, recalculating light table...\n";

// The strict comparison keeps the lowest index on a tie: black matches 0 and 77 exactly and gives
// 0. The tests compare indices, not colours, so the tables must break ties the same way.
int closest(const palette &p, int r, int g, int b) {
    int best = 0;
    long best_d = -1;
    for (int i = 0; i < 256; i++) {
        long dr = r - p.red(i), dg = g - p.green(i), db = b - p.blue(i);
        long d = dr * dr + dg * dg + db * db;
        if (best_d < 0 || d < best_d) best_d = d, best = i;
    }
    return best;
}

}  // namespace

TEST_F(LightTables, WhiteLightDimsEachChannel) {
    calc();
    for (int c : {0, 1, 5, 63, 77, 100, 200, 255}) {
        for (int level : {0, 1, 20, 40, 62, 63}) {
            // Level 63 subtracts nothing and level 0 subtracts 63. Colour 5 is (20, 20, 20); at
            // level 40 it loses 23 and clamps to black, while colour 63 goes from 252 to 229.
            int r = std::max(pal.red(c) - (63 - level), 0);
            int g = std::max(pal.green(c) - (63 - level), 0);
            int b = std::max(pal.blue(c) - (63 - level), 0);
            // A colour that is black to begin with stays index 0.
            int want = pal.red(c) == 0 && pal.green(c) == 0 && pal.blue(c) == 0 ? 0 : closest(pal, r, g, b);
            EXPECT_EQ(white_light[level * 256 + c], want) << "colour " << c << " level " << level;
        }
    }
    EXPECT_EQ(white_light, white_light_initial);
}

TEST_F(LightTables, TintRemaps) {
    calc();
    // Tint 0 keeps the index itself. A colour search would not do, since it would turn 77 into 0.
    for (int c = 0; c < 256; c++) EXPECT_EQ(tints[0][c], c);
    for (int c : {0, 3, 64, 150, 255}) {
        int r = pal.red(c), g = pal.green(c), b = pal.blue(c);
        // Integer arithmetic: colour 3, (12, 12, 12), becomes (6, 213, 57). Colour 255 has green
        // 243, so 225 - 243 is negative and needs the clamp to 0.
        EXPECT_EQ(tints[8][c], closest(pal, r / 2, std::max(225 - g, 0), b * 3 / 5 + 50)) << c;
        EXPECT_EQ(bright_tint[c], closest(pal, r + (255 - r) / 2, g + (255 - g) / 2, b + (255 - b) / 2)) << c;
    }
    // Tint 5 is the green ramp: through a palette of (0, i, 0).
    palette ramp(256);
    for (int i = 0; i < 256; i++) ramp.set(i, 0, static_cast<unsigned char>(i), 0);
    // The remap takes two steps: palette colour to ramp entry, then that entry back to a palette
    // index.
    Filter forward(&pal, &ramp), back(&ramp, &pal);
    for (int c = 0; c < 256; c++) EXPECT_EQ(tints[5][c], back.Get(forward.Get(c))) << c;

    // A ramp whose channels run out of range is clamped, never wrapped.
    uint8_t remap[256];
    calc_tint(remap, 250, -10, 0, 3, -1, 0, &pal);
    palette clamped(256);
    // All entries are equal, so whichever one f2 picks, b2 starts from (255, 0, 0).
    for (int i = 0; i < 256; i++) clamped.set(i, 255, 0, 0);
    Filter f2(&pal, &clamped), b2(&clamped, &pal);
    for (int c = 0; c < 256; c++) EXPECT_EQ(remap[c], b2.Get(f2.Get(c))) << c;
}

TEST_F(LightTables, ColouredTableMovesChannelsTowardTheTint) {
    calc_colored_light_table(&pal);
    ASSERT_EQ(light_tint_table.size(), 9u * 17u * 256u);
    // Rows are ordered by tint, then by strength 0 to 16: at(4, 16, 0) reads offset (4 * 17 + 16)
    // * 256 = 21504.
    auto at = [](int t, int s, int c) { return light_tint_table[(t * 17 + s) * 256 + c]; };
    for (int c = 0; c < 256; c++) {
        EXPECT_EQ(at(0, 16, c), c);
        EXPECT_EQ(at(6, 0, c), c);
    }
    for (int t : {1, 4, 8}) {
        for (int s : {1, 5, 16}) {
            // Scales strength 0..16 to 0..63: 1 gives 3, 5 gives 19 and 16 gives 63. Adding 31
            // before each division by 63 rounds to nearest: a tint value of 63 at k = 19 lifts a
            // channel from 0 to 77.
            unsigned k = (63u * s) >> 4;
            for (int c : {0, 10, 77, 130, 255}) {
                unsigned ch[3] = {pal.red(c), pal.green(c), pal.blue(c)};
                for (int i = 0; i < 3; i++)
                    ch[i] += (((tint_strength[t][i] * k + 31) / 63) * (255 - ch[i]) + 31) / 63;
                EXPECT_EQ(at(t, s, c), closest(pal, ch[0], ch[1], ch[2])) << t << " " << s << " " << c;
            }
        }
    }
    // Full white at full strength turns everything to the palette's white.
    EXPECT_EQ(at(4, 16, 0), closest(pal, 255, 255, 255));
}

TEST_F(LightTables, TagFollowsThePalette) {
    palette other(256);
    fill_palette(other, 9);
    // XOR with the palette's own checksum cancels it and leaves the constant mixed into the tag.
    // The 768 bytes are 256 colours of three channels.
    uint16_t key_a = light_table_crc(&pal) ^ static_cast<uint16_t>(calc_crc(pal.addr(), 768));
    uint16_t key_b = light_table_crc(&other) ^ static_cast<uint16_t>(calc_crc(other.addr(), 768));
    EXPECT_EQ(key_a, key_b) << "one fixed constant";
    EXPECT_NE(light_table_crc(&pal), light_table_crc(&other));
}

TEST_F(LightTables, CacheIsWrittenThenReused) {
    EXPECT_EQ(calc(), kRecalculating);
    ASSERT_TRUE(fs::exists(cache()));
    EXPECT_FALSE(fs::exists(save / "light.tbl.tmp"));
    Bytes file = read_bytes(cache());
    ASSERT_EQ(file.size(), static_cast<size_t>(kLightTableFileSize));
    EXPECT_EQ(file, expected_file());

    // A matching file is taken as it is: a changed byte comes back.
    file[2 + 30 * 256 + 9] ^= 0x5a;
    // Offset 18179, byte 1 of tint 7. The tag in bytes 0 and 1 is untouched, so the file still
    // matches the palette.
    file[2 + 64 * 256 + 7 * 256 + 1] ^= 0x33;
    write_bytes(cache(), file);
    EXPECT_EQ(calc(), "");
    EXPECT_NE(white_light, nullptr);
    EXPECT_EQ(white_light[30 * 256 + 9], file[2 + 30 * 256 + 9]);
    EXPECT_EQ(tints[7][1], file[2 + 64 * 256 + 7 * 256 + 1]);
    EXPECT_EQ(expected_file(), file);
    // This table is not stored in the file, so a cache hit still has to fill it.
    EXPECT_EQ(light_tint_table.size(), 9u * 17u * 256u);
}

TEST_F(LightTables, DamagedOrStaleCacheIsRebuilt) {
    calc();
    const Bytes good = read_bytes(cache());
    struct Case {
        const char *what;
        Bytes contents;
    } cases[] = {
        {"cut after the tag", Bytes(good.begin(), good.begin() + 2)},
        {"cut inside the tints", Bytes(good.begin(), good.end() - 300)},
        {"one byte short", Bytes(good.begin(), good.end() - 1)},
        {"trailing bytes", [&] { Bytes b = good; b.push_back(0); return b; }()},
        {"another tag", [&] { Bytes b = good; b[0] ^= 1; b[3] ^= 0xff; return b; }()},
        {"empty", Bytes{}},
    };
    // Each rebuild restores the good file, so no case depends on the one before.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(cache(), c.contents);
        EXPECT_EQ(calc(), kRecalculating);
        EXPECT_EQ(read_bytes(cache()), good);
        EXPECT_EQ(expected_file(), good);
    }
    // A cache made for another palette is replaced.
    fill_palette(pal, 5);
    EXPECT_EQ(calc(), kRecalculating);
    EXPECT_EQ(read_bytes(cache()), expected_file());
    EXPECT_NE(read_bytes(cache()), good);
}

TEST_F(LightTables, UnwritableCacheIsReportedAndTheTablesStillWork) {
    // The sibling temporary cannot be made: the old file stays as it was.
    Bytes stale(100, 7);
    write_bytes(cache(), stale);
    // A directory holding the temporary's name keeps a file of that name from being opened for
    // writing.
    fs::create_directories(save / "light.tbl.tmp");
    std::string out = calc();
    EXPECT_NE(out.find(kRecalculating), std::string::npos);
    EXPECT_NE(out.find("Unable to open file " + cache().string() + " for writing\n"), std::string::npos) << out;
    EXPECT_EQ(read_bytes(cache()), stale);
    Bytes file = expected_file();
    // Level 63 dims nothing, so this entry is the closest match to colour 40 itself.
    EXPECT_EQ(file[2 + 63 * 256 + 40], closest(pal, pal.red(40), pal.green(40), pal.blue(40)));
}

TEST_F(LightTables, ProgressIsShownWhileComputing) {
    // Static because the hook lambdas capture nothing; cleared because it outlives a single run of
    // the test.
    static std::vector<std::string> events;
    events.clear();
    progress_services.push = [](const char *name) { events.push_back(std::string("push ") + name); };
    // Updates are kept when they change and are one of a few values.
    progress_services.update = [](int p) {
        static int last = -1;
        if (p != last && (p == 0 || p == 12 || p == 50 || p == 87 || p == 99))
            events.push_back("update " + std::to_string(p));
        // Updated even for values not recorded, so 12 counts as new again in the second phase.
        last = p;
    };
    progress_services.pop = [] { events.push_back("pop"); };
    calc();
    // The tints push comes before either pop: the second phase is nested in the first.
    std::vector<std::string> want = {"push white light", "update 0", "update 12", "update 50", "update 87", "update 99",
                                     "push tints", "update 12", "update 50", "update 87", "pop", "pop"};
    EXPECT_EQ(events, want);
    events.clear();
    calc();
    EXPECT_TRUE(events.empty()) << "a cache hit computes nothing";
}
