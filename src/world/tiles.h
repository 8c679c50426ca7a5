#pragma once
// The tile tables: foreground and background tile numbers map to resource
// cache ids (-1 where no tile has that number; tile 0 of each table is the
// empty, black tile), and the sizes of tile 0 that measure the tile grid.

#include <cstdint>
#include <vector>

namespace ferox {

extern std::vector<int32_t> foretiles;
extern std::vector<int32_t> backtiles;
extern int nforetiles, nbacktiles;
extern int f_wid, f_hi, b_wid, b_hi;

// The cache id of a tile number, or -1 outside the table or for no tile.
inline int32_t foretile_id(int number) {
    return number >= 0 && number < nforetiles ? foretiles[static_cast<size_t>(number)] : -1;
}
inline int32_t backtile_id(int number) {
    return number >= 0 && number < nbacktiles ? backtiles[static_cast<size_t>(number)] : -1;
}

// Grows a table to `size` entries (new entries -1); never shrinks.
void resize_foretiles(int size);
void resize_backtiles(int size);
// Empties both tables and zeroes the sizes (start of a cycle).
void clear_tiles();
// Takes the tile sizes from tile 0 of each table (loading them through the
// cache); a missing tile 0 leaves that pair of sizes at 0.
void set_tile_sizes();

}  // namespace ferox
