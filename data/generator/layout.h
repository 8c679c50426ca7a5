#pragma once
// Level layouts: the plain text from which the data set's levels are made.
//
//   # a comment (from '#' at the start of a line to its end)
//   background cave|night       the background picture pattern
//   ambient N                   the light level of the level (0 to 63)
//   map                         then the rows of the map, one character
//   ...                         per tile, ended by a line "end"
//   end
//   at C TYPE [key=value...]    an object of TYPE on every cell marked C
//   object TYPE X Y [key=value...]   an object at pixel (X, Y)
//   link OWNER TARGET           OWNER links TARGET (objects by name=)
//   light SHAPE @C R1 R2 [color=N] [xshift=N] [yshift=N]
//   light SHAPE lamps R1 R2 [...]
//   light SHAPE X Y R1 R2 [...] a light at the centre of every cell marked
//                               C, of every lamp, or at a pixel position
//
// Map characters: ' ' and '.' empty; '#' earth (grass grows on top where
// the tile above is open); 'B' stone wall; '=' a platform that carries
// from above; 'H' a ladder ('H' cells in a column make one ladder, whose
// top cell carries from above); 'D' a door ('D' cells in a column make one
// door, whose DOOR object, named door1, door2 ... from the left, stands in
// its lowest cell); '^' grass tuft; 'o' a lamp;
// '/' and '\' earth slopes rising to the right and to the left.  Any other
// letter or digit is a marker: an empty cell that `at` and `light` lines
// name.
//
// An object placed on a cell stands on the cell's floor: x is the cell's
// middle and y its bottom row.  Keys: name (for links), dx and dy (pixel
// offsets), and any object variable or type variable with a number.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace datagen {

struct LayoutObject {
    std::string type;
    int32_t x = 0, y = 0;
    std::string name;
    std::vector<std::pair<std::string, int32_t>> vars;  // in the order given
    int line = 0;
};

struct LayoutLight {
    int32_t shape = 0;
    int32_t x = 0, y = 0;
    int32_t r1 = 0, r2 = 1;
    int32_t xshift = 0, yshift = 0;
    int32_t color = 0;
    int line = 0;
};

struct LayoutLink {
    std::string owner, target;
    int line = 0;
};

// One ladder: the column and the rows of its top and bottom cells.
struct LayoutLadder {
    int column, top_row, bottom_row;
};

struct Layout {
    std::vector<std::string> rows;  // all the same width
    int width = 0, height = 0;
    std::string background = "cave";
    int ambient = -1;  // -1: the views keep their own
    std::vector<LayoutObject> objects;
    std::vector<LayoutLight> lights;
    std::vector<LayoutLink> links;
    std::vector<LayoutLadder> ladders;
};

constexpr int kTileSize = 16;

// Parses a layout; on failure returns false and sets `error` to
// "<source>:<line>: <what>".
bool parse_layout(const std::string &text, const std::string &source, Layout &out, std::string &error);

// Whether a map character is one of the tile characters (not a marker).
bool is_tile_char(char c);

}  // namespace datagen
