// Level layouts: what a layout places where, the tiles the map becomes,
// and the messages that point at the line of a bad layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout.h"
#include "level_build.h"
#include "tiles.h"

using namespace datagen;

namespace {

// Returns a value, so it has to use EXPECT: ASSERT works only in functions returning void. After a
// failed parse the caller still gets whatever was filled in, which is why the tests ASSERT list
// sizes before they index.
Layout parse_ok(const std::string &text) {
    Layout l;
    std::string error;
    EXPECT_TRUE(parse_layout(text, "t.txt", l, error)) << error;
    return l;
}

TEST(DataLayout, PlacesObjectsLaddersDoorsAndLights) {
    const std::string text =
        "# a comment\n"
        "background night\n"
        "ambient 30\n"
        "map\n"
        "#..a.....\n"
        "#...H..Dx\n"
        "#.S.H..D.\n"
        "#########\n"
        "end\n"
        "at S START\n"
        "at a ANT_ROOF aistate=2 dy=-1 name=ant\n"
        "object HEALTH 100 20 hp=5\n"
        "link door1 ant\n"
        "light 0 @x 4 50 color=3\n"
        "light 2 7 9 1 2 xshift=1\n";
    Layout l = parse_ok(text);
    EXPECT_EQ(l.width, 9);
    EXPECT_EQ(l.height, 4);
    EXPECT_EQ(l.background, "night");
    EXPECT_EQ(l.ambient, 30);

    // The door's object comes first (found with the map), then the lines.
    ASSERT_EQ(l.objects.size(), 4u);
    EXPECT_EQ(l.objects[0].type, "DOOR");
    EXPECT_EQ(l.objects[0].name, "door1");
    // The D cells at column 7, rows 1 and 2, become one object at (120, 47). Its name, door1,
    // comes from the parser and can be used by the link line.
    EXPECT_EQ(l.objects[0].x, 7 * 16 + 8);
    EXPECT_EQ(l.objects[0].y, 2 * 16 + 15);  // its lowest cell's bottom row
    // An object on a cell stands on that cell's floor, at its middle.
    EXPECT_EQ(l.objects[1].type, "START");
    EXPECT_EQ(l.objects[1].x, 2 * 16 + 8);
    EXPECT_EQ(l.objects[1].y, 2 * 16 + 15);
    EXPECT_EQ(l.objects[2].name, "ant");
    // The marker is in row 0, whose bottom pixel row is 15, and dy=-1 lifts the object to 14. Both
    // dy and name are settings of the placement, so aistate is the one variable left in vars.
    EXPECT_EQ(l.objects[2].y, 15 - 1);
    ASSERT_EQ(l.objects[2].vars.size(), 1u);
    EXPECT_EQ(l.objects[2].vars[0], (std::pair<std::string, int32_t>("aistate", 2)));
    EXPECT_EQ(l.objects[3].x, 100);
    EXPECT_EQ(l.objects[3].vars[0].first, "hp");

    ASSERT_EQ(l.ladders.size(), 1u);
    // The two H cells below each other form a single ladder, with both end rows inclusive.
    EXPECT_EQ(l.ladders[0].column, 4);
    EXPECT_EQ(l.ladders[0].top_row, 1);
    EXPECT_EQ(l.ladders[0].bottom_row, 2);

    ASSERT_EQ(l.links.size(), 1u);
    ASSERT_EQ(l.lights.size(), 2u);
    // A light placed by marker sits at the middle of the cell in both directions, unlike an
    // object, which stands on the bottom row. The x in column 8, row 1 gives (136, 24). It has no
    // "at" line and so adds no object.
    EXPECT_EQ(l.lights[0].x, 8 * 16 + 8);
    EXPECT_EQ(l.lights[0].y, 16 + 8);
    EXPECT_EQ(l.lights[0].color, 3);
    EXPECT_EQ(l.lights[1].shape, 2);
    EXPECT_EQ(l.lights[1].xshift, 1);
}

TEST(DataLayout, MarkerOnEveryCellShortRowsAndWindowsLineEnds) {
    Layout l = parse_ok("map\r\n#a\r\n#a.a\r\n####\r\nend\r\nat a HEALTH\r\n");
    // The longest row sets the width. The carriage returns must not count, or this would be 5.
    EXPECT_EQ(l.width, 4);
    ASSERT_EQ(l.rows.size(), 3u);
    EXPECT_EQ(l.rows[0], "#a  ");  // padded with open cells
    ASSERT_EQ(l.objects.size(), 3u);  // top row first, left to right
    // Column 1 gives 16 + 8 = 24, and the third marker in column 3 gives 48 + 8 = 56.
    EXPECT_EQ(l.objects[0].x, 24);
    EXPECT_EQ(l.objects[0].y, 15);
    EXPECT_EQ(l.objects[1].x, 24);
    EXPECT_EQ(l.objects[1].y, 31);
    EXPECT_EQ(l.objects[2].x, 56);
}

TEST(DataLayout, Errors) {
    const struct {
        const char *what, *text, *message;
    } cases[] = {
        {"no map", "ambient 3\n", "t.txt:1: no map"},
        {"unterminated map", "map\n###\n", "the map has no \"end\""},
        {"second map", "map\n#\nend\nmap\n#\nend\n", "t.txt:4: a second map"},
        {"unknown line", "map\n#\nend\nbogus 1\n", "t.txt:4: unknown line \"bogus\""},
        {"bad map character", "map\n##\n#*\nend\n", "t.txt:3: the map has the character '*' in column 2"},
        {"marker not in map", "map\n#\nend\nat q START\n", "t.txt:4: no cell of the map is marked 'q'"},
        {"tile as marker", "map\n#\nend\nat # START\n", "is not a marker"},
        {"name on many cells", "map\naa\nend\nat a START name=x\n", "a name belongs to one object, but 'a' marks 2 cells"},
        {"bad number", "map\na\nend\nat a START hp=lots\n", "t.txt:4: the value of hp is not a whole number"},
        {"missing key value", "map\na\nend\nat a START hp\n", "expected key=value"},
        {"duplicate name", "map\nab\nend\nat a X name=n\nat b X name=n\n", "t.txt:5: the name \"n\" is given twice"},
        {"link to nobody", "map\na\nend\nat a X name=n\nlink n m\n", "t.txt:5: no object is named \"m\""},
        {"self link", "map\na\nend\nat a X name=n\nlink n n\n", "cannot link itself"},
        {"radii", "map\na\nend\nlight 0 @a 9 9\n", "radii must be 0 <= R1 < R2"},
        {"light shape", "map\na\nend\nlight 11 @a 1 9\n", "light SHAPE (0 to 8)"},
        {"light colour", "map\na\nend\nlight 0 @a 1 9 color=9\n", "bad light setting \"color=9\""},
        {"no lamps", "map\na\nend\nlight 0 lamps 1 9\n", "the map has no lamps"},
        {"ambient range", "map\na\nend\nambient 64\n", "ambient takes a level 0 to 63"},
        {"background", "map\na\nend\nbackground sea\n", "background is cave or night"},
        {"object line", "map\na\nend\nobject START 5\n", "expected: object TYPE X Y"},
    };
    for (const auto &c : cases) {
        // A new layout for each case, so nothing from a failed parse reaches the next.
        Layout l;
        std::string error;
        EXPECT_FALSE(parse_layout(c.text, "t.txt", l, error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

TEST(DataLayout, GrassGrowsWhereTheTileAboveIsOpen) {
    Layout l = parse_ok("map\n.#H/\n##H#\n#=D#\nend\n");
    std::vector<uint16_t> t = foreground_tiles(l);
    // Tiles lie row by row, so with a width of 4 the cell (3, 1) is entry 7.
    auto at = [&](int x, int y) { return t[static_cast<size_t>(y * l.width + x)]; };
    // Grass and earth have two variants each. Either is accepted, so the test does not fix which
    // one a cell gets.
    auto grass = [](uint16_t v) { return v == FT_GRASS || v == FT_GRASS2; };
    auto earth = [](uint16_t v) { return v == FT_EARTH || v == FT_EARTH2; };
    EXPECT_EQ(at(0, 0), FT_EMPTY);
    EXPECT_TRUE(earth(at(1, 0)));   // nothing above the top row: it is a ceiling
    EXPECT_TRUE(grass(at(0, 1)));   // open cell above
    EXPECT_TRUE(earth(at(1, 1)));   // earth above
    EXPECT_TRUE(earth(at(3, 1)));   // a slope above counts as ground
    EXPECT_TRUE(earth(at(0, 2)));
    // The upper H becomes the ladder's top and the one below it a plain rung. The door under them
    // keeps its own tile.
    EXPECT_EQ(at(2, 0), FT_LADDER_TOP);
    EXPECT_EQ(at(2, 1), FT_LADDER);
    EXPECT_EQ(at(3, 0), FT_SLOPE_UP);
    EXPECT_EQ(at(1, 2), FT_PLATFORM);
    EXPECT_EQ(at(2, 2), FT_DOOR);
}

}  // namespace
