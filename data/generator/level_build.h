#pragma once
// Turns a level layout into a level file with the world's own level writer.
// The object types must be defined first (types.h), since the writer
// stores every object by its type's name, states and variables.

#include <string>

#include "layout.h"

namespace datagen {

// Writes `file` (a name under the output directory, such as
// "levels/level00.spe").  False with `error` set when the layout names an
// unknown type or variable, or the file cannot be written.
bool build_level(const Layout &layout, const std::string &source, const std::string &file, std::string &error);

// The foreground tile of every map cell (earth grows grass where the tile
// above is open), row by row.
std::vector<uint16_t> foreground_tiles(const Layout &layout);

}  // namespace datagen
