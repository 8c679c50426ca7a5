/*
 * Keeps the tables from tile numbers to cache ids, plus the grid sizes measured from tile 0. The
 * counts bound the lookups, so a table must be resized before an id is stored in it, and
 * set_tile_sizes finds a size only once tile 0 has an id.
 */
#include "world/tiles.h"

#include "media/image.h"
#include "world/cache.h"
#include "world/items.h"
#include "media/timage.h"

namespace ferox {

std::vector<int32_t> foretiles;
std::vector<int32_t> backtiles;
int nforetiles = 0, nbacktiles = 0;
int f_wid = 0, f_hi = 0, b_wid = 0, b_hi = 0;

void resize_foretiles(int size) {
    if (size <= nforetiles) return;
    // Growing from 10 to 25 keeps ids 0 to 9 and sets 10 to 24 to -1.
    foretiles.resize(static_cast<size_t>(size), -1);
    nforetiles = size;
}

void resize_backtiles(int size) {
    if (size <= nbacktiles) return;
    backtiles.resize(static_cast<size_t>(size), -1);
    nbacktiles = size;
}

void clear_tiles() {
    foretiles.clear();
    backtiles.clear();
    nforetiles = nbacktiles = 0;
    f_wid = f_hi = b_wid = b_hi = 0;
}

void set_tile_sizes() {
    f_wid = f_hi = b_wid = b_hi = 0;
    if (foretile_id(0) >= 0) {
        foretile *ft = cache.foret(foretile_id(0));
        if (ft && ft->sprite) {
            f_wid = ft->sprite->Size().x;
            f_hi = ft->sprite->Size().y;
        }
    }
    if (backtile_id(0) >= 0) {
        backtile *bt = cache.backt(backtile_id(0));
        if (bt && bt->image) {
            b_wid = bt->image->Size().x;
            b_hi = bt->image->Size().y;
        }
    }
}

}  // namespace ferox
