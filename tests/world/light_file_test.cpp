// The "lights" entry of level files: written with the archive writer and
// read back, the older 25-byte records, and damaged entries.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "media/file.h"
#include "media/specs.h"
#include "world/data_support.h"
#include "world/light.h"

using namespace ferox;
using data_test::Bytes;
namespace fs = std::filesystem;
using data_test::put32;

namespace {

// The fields stand in the order of a stored record. Type and colour are ints here although a
// record gives them one byte each, so a test can name values such as 0xf0 or 200 directly.
struct Stored {
    int32_t x, y, xshift, yshift, r1, r2;
    int type, color;
};

// Six 32-bit values make 24 bytes, the type byte makes 25 and the colour byte 26. Without the
// colour the result is the older form, and s.color is ignored.
Bytes light_record(const Stored &s, bool with_color = true) {
    Bytes b;
    for (int32_t v : {s.x, s.y, s.xshift, s.yshift, s.r1, s.r2}) put32(b, static_cast<uint32_t>(v));
    b.push_back(static_cast<uint8_t>(s.type));
    if (with_color) b.push_back(static_cast<uint8_t>(s.color));
    return b;
}

// The count goes into the header exactly as given and is not taken from the vector, which lets an
// entry claim more records than it carries. The header takes 8 bytes, so two lights give 60 bytes
// with colour and 58 without.
Bytes lights_entry(uint32_t count, uint32_t level, const std::vector<Stored> &lights, bool with_color = true) {
    Bytes b;
    put32(b, count);
    put32(b, level);
    for (const Stored &s : lights) data_test::append(b, light_record(s, with_color));
    return b;
}

class LightFiles : public data_test::Scratch {
protected:
    void SetUp() override {
        Scratch::SetUp();
        // The light list and min_light_level are globals, so whatever ran earlier must not leave
        // lights for this test to count.
        delete_all_lights();
        min_light_level = 0;
    }
    void TearDown() override {
        delete_all_lights();
        Scratch::TearDown();
    }

    // Reads the "lights" entry of an archive; what went to standard error.
    std::string read_back(const fs::path &path, const char *level_name = "lvl") {
        bFILE *fp = open_file(path.c_str(), "rb");
        EXPECT_FALSE(fp->open_failure());
        spec_directory sd(fp);
        // Capturing starts after the archive is open and its directory read, so the returned text
        // is what read_lights printed and can be compared for equality.
        testing::internal::CaptureStderr();
        read_lights(&sd, fp, level_name);
        std::string err = testing::internal::GetCapturedStderr();
        delete fp;
        return err;
    }

    // The pointers come in list order and are good only until the lights are deleted.
    std::vector<light_source *> lights() {
        std::vector<light_source *> v;
        for (light_source *l = first_light_source; l; l = l->next) v.push_back(l);
        return v;
    }
};

}  // namespace

TEST_F(LightFiles, WrittenLightsReadBackExactly) {
    // Made newest first: the list runs c, b, a.
    add_light_source(0, 10, 20, 5, 100, 1, 2, 0);
    add_light_source(9, -300, 40, 45, 46, 64, 16, 3);
    // The ends lie 2^32 - 1 apart along x, and the square of that is more than a signed 64-bit
    // value can hold.
    add_line_light_source(INT_MIN, 7, INT_MAX, -9, 0, 70, 8);
    light_source *odd = add_light_source(6, 1, 2, 0, 3, 31, -1, 1);
    odd->intensity = 10;  // not stored: lights come back at full intensity
    // Bit 15 is set, so a level read back as a signed 16-bit value would come out negative and
    // fail the comparison.
    min_light_level = 0xbeef;

    struct Saved {
        int32_t type, color, x, y, xshift, yshift, r1, r2, x1, y1, x2, y2;
    };
    // Values are copied instead of pointers, since the lights themselves are deleted before the
    // file is read.
    std::vector<Saved> before;
    for (light_source *l : lights())
        before.push_back({l->type, l->color, l->x, l->y, l->xshift, l->yshift, l->r1, l->r2, l->x1, l->y1, l->x2, l->y2});

    fs::path path = save / "level.spe";
    {
        spec_directory sd;
        // This entry gives "lights" a neighbour in front. Its size of 3 has to match the "abc"
        // written below, as the 2 of "after" matches "zz".
        sd.add_by_hand(new spec_entry(SPEC_DATA_ARRAY, "first", nullptr, 3, 0));
        add_light_spec(&sd, "ignored");
        sd.add_by_hand(new spec_entry(SPEC_DATA_ARRAY, "after", nullptr, 2, 0));
        spec_entry *e = sd.find("lights");
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->type, SPEC_LIGHT_LIST);
        EXPECT_EQ(e->size, 8u + 26u * 4u);
        // Offsets depend on the sizes of the entries in front, so this follows the last
        // add_by_hand and comes before the directory is written.
        sd.calc_offsets();
        qFILE *fp = sd.write(path.c_str());
        ASSERT_NE(fp, nullptr);
        fp->write("abc", 3);
        EXPECT_EQ(fp->tell(), static_cast<long>(e->offset));
        write_lights(fp);
        fp->write("zz", 2);
        delete fp;
    }
    delete_all_lights();
    // Any value other than 0xbeef will do: the level checked below can then only come from the
    // file.
    min_light_level = 1;

    EXPECT_EQ(read_back(path), "");
    EXPECT_EQ(min_light_level, 0xbeef);
    std::vector<light_source *> after = lights();
    ASSERT_EQ(after.size(), before.size());
    // Comparing by index also checks the order. New lights go to the front of the list, so a
    // reader that simply added each record in turn would reverse it.
    for (size_t i = 0; i < after.size(); i++) {
        const light_source *l = after[i];
        const Saved &s = before[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(l->type, s.type);
        EXPECT_EQ(l->color, s.color);
        EXPECT_EQ(l->x, s.x);
        EXPECT_EQ(l->y, s.y);
        EXPECT_EQ(l->xshift, s.xshift);
        EXPECT_EQ(l->yshift, s.yshift);
        EXPECT_EQ(l->r1, s.r1);
        EXPECT_EQ(l->r2, s.r2);
        // The box is not part of the 26-byte record, so equal edges show that it was worked out
        // again from the fields that are.
        EXPECT_EQ(l->x1, s.x1);
        EXPECT_EQ(l->y1, s.y1);
        EXPECT_EQ(l->x2, s.x2);
        EXPECT_EQ(l->y2, s.y2);
        EXPECT_EQ(l->intensity, 63);
        EXPECT_EQ(l->linked, 0);
    }
    // Index 1 is the long line, since the list starts with the light made last. Its squared length
    // stops at INT64_MAX instead of wrapping.
    EXPECT_EQ(after[1]->line_len2, INT64_MAX);
}

TEST_F(LightFiles, OlderRecordsWithoutColour) {
    // Colours 5 and 7 do not reach the file, because lights_entry is called with with_color false.
    // The second light is checked too: stepping by 26 bytes would misplace its fields.
    std::vector<Stored> stored = {{1, 2, 0, 0, 0, 10, 0, 5}, {3, 4, 0, 0, 2, 9, 2, 7}};
    data_test::write_archive(data / "old.spe",
                             {{SPEC_LIGHT_LIST, "lights", lights_entry(2, 40, stored, false)}});
    EXPECT_EQ(read_back(data / "old.spe"), "");
    std::vector<light_source *> got = lights();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0]->x, 1);
    EXPECT_EQ(got[1]->type, 2);
    EXPECT_EQ(got[1]->r1, 2);
    EXPECT_EQ(got[0]->color, 0);
    EXPECT_EQ(got[1]->color, 0);
    EXPECT_EQ(min_light_level, 40);
}

TEST_F(LightFiles, ValuesOutOfRangeAreNormalised) {
    // Colour 200 is read as unsigned and clamped to 8; as a signed byte it would be -56 and end up
    // as 0. The level keeps its low 16 bits, so 0x12345 becomes 0x2345.
    std::vector<Stored> stored = {
        {0, 0, 0, 0, 30, 30, 0, 200},  // r1 not below r2, colour past 8
        {0, 0, 0, 0, -4, 10, 12, 1},   // negative r1, unknown shape
        {5, 5, 0, 0, 0, 10, 0xf0, 2},  // type byte sign-extended: -16
    };
    data_test::write_archive(data / "odd.spe",
                             {{SPEC_LIGHT_LIST, "lights", lights_entry(3, 0x12345, stored)}});
    std::string err = read_back(data / "odd.spe", "odd");
    EXPECT_NE(err.find("Invalid light radii (30, 30) in odd; normalizing\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Invalid light radii (-4, 10) in odd; normalizing\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Invalid light type 12 in odd"), std::string::npos) << err;
    EXPECT_NE(err.find("Invalid light type -16 in odd"), std::string::npos) << err;
    std::vector<light_source *> got = lights();
    ASSERT_EQ(got.size(), 3u) << "every stored light keeps its position for the object links";
    EXPECT_EQ(got[0]->r2, 31);
    EXPECT_EQ(got[0]->color, 8);
    EXPECT_EQ(got[1]->r1, 0);
    EXPECT_EQ(got[1]->type, 12);
    EXPECT_GT(got[1]->x1, got[1]->x2);
    EXPECT_EQ(got[2]->type, -16);
    EXPECT_EQ(min_light_level, 0x2345);
}

TEST_F(LightFiles, DamagedEntriesLeaveNoLights) {
    Stored one = {1, 2, 3, 4, 5, 60, 0, 1};
    Bytes two_records = lights_entry(2, 9, {one, one});
    // The entry size is weighed against the count. For two lights, 60 bytes mean 26-byte records
    // and 58 mean 25-byte ones; three lights need at least 83, so 60 is too short. 0x7fffffff
    // records need more bytes than 32 bits can express, so a product that wrapped could seem to
    // fit.
    struct Case {
        const char *what;
        Bytes entry;
        const char *message;  // "" for none
        size_t lights;
    } cases[] = {
        {"count negative as 32 bits", lights_entry(0x80000000u, 9, {one}), "Invalid light count in lvl\n", 0},
        {"largest count", lights_entry(0x7fffffffu, 9, {one}), "Truncated light data in lvl\n", 0},
        {"fewer records than counted", lights_entry(3, 9, {one, one}), "Truncated light data in lvl\n", 0},
        {"header cut short", Bytes{1, 0, 0}, "Truncated light data in lvl\n", 0},
        {"count only", Bytes{0, 0, 0, 0}, "Truncated light data in lvl\n", 0},
        {"empty list", lights_entry(0, 9, {}), "", 0},
        {"exactly 25-byte records", lights_entry(2, 9, {one, one}, false), "", 2},
        {"whole records", two_records, "", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        add_light_source(0, 0, 0, 0, 10, 0, 0);  // replaced by whatever is read
        // A refused entry must leave the level alone, although the light added above is gone
        // either way. 77 differs from the 9 in the entries, so a level taken too early shows.
        min_light_level = 77;
        data_test::write_archive(data / "bad.spe", {{SPEC_LIGHT_LIST, "lights", c.entry}});
        EXPECT_EQ(read_back(data / "bad.spe"), c.message);
        EXPECT_EQ(lights().size(), c.lights);
        if (*c.message) {
            EXPECT_EQ(min_light_level, 77);
        }
        delete_all_lights();
    }
}

TEST_F(LightFiles, EntryLargerThanTheFile) {
    // A directory that claims more bytes than the file holds (as a stream
    // whose directory came from elsewhere could): nothing is read past the
    // end.
    data_test::write_archive(data / "short.spe", {{SPEC_LIGHT_LIST, "lights", lights_entry(1, 3, {})}});
    bFILE *fp = open_file((data / "short.spe").c_str(), "rb");
    spec_directory sd(fp);
    spec_entry *e = sd.find("lights");
    ASSERT_NE(e, nullptr);
    // The file holds a header that counts one light, but no record. Raising the size to 34 in the
    // directory entry gets past the size check, so it is the read itself that falls short, hence
    // "Incomplete" and not "Truncated".
    e->size = 8 + 26;
    testing::internal::CaptureStderr();
    // A null level name is accepted and replaced by a placeholder in the message.
    read_lights(&sd, fp, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Incomplete light data in <unknown level>\n");
    EXPECT_EQ(first_light_source, nullptr);
    delete fp;
}

TEST_F(LightFiles, NoEntryMeansNoLights) {
    add_light_source(0, 0, 0, 0, 10, 0, 0);
    data_test::write_archive(data / "none.spe", {{SPEC_DATA_ARRAY, "other", Bytes{1, 2}}});
    // A level without the entry still drops the lights that were there before, and does so
    // silently.
    EXPECT_EQ(read_back(data / "none.spe"), "");
    EXPECT_EQ(first_light_source, nullptr);
}
