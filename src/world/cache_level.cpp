// The cache's view of a level: what its objects and tile maps need.
#include "world/cache.h"
#include "world/level.h"

namespace ferox {

namespace {

LevelNeeds needs_of(level *lev) {
    LevelNeeds n;
    if (!lev) return n;
    for (game_object *o = lev->first; o; o = o->next) n.object_types.push_back(o->otype);
    n.map_fg = lev->map_fg;
    n.fg_width = lev->fg_width;
    n.fg_height = lev->fg_height;
    n.map_bg = lev->map_bg;
    n.bg_width = lev->bg_width;
    n.bg_height = lev->bg_height;
    return n;
}

}  // namespace

void CacheList::preload_cache(level *lev) { preload_cache(needs_of(lev)); }

void CacheList::load_cache_prof_info(const char *filename, level *lev) {
    load_cache_prof_info(filename, needs_of(lev));
}

}  // namespace ferox
