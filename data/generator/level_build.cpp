/*
 * Builds the game's level from a parsed layout, saves it and draws a preview of it.
 * foreground_tiles turns map characters into tile numbers; build_level puts these and a background
 * into a level, adds the ladders, then the layout's objects, and joins linked objects once all of
 * them exist. The light list and the background scroll ratios are globals, so they are set up
 * before saving and drawing; afterwards the lights are deleted and the ratios restored.
 */
#include "level_build.h"

#include <map>
#include <memory>

#include "media/image.h"
#include "media/timage.h"
#include "world/cache.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/level.h"
#include "world/light.h"
#include "world/objects.h"

#include "art.h"
#include "colours.h"
#include "tiles.h"

using namespace ferox;

namespace datagen {

namespace {

// A small position hash, so that tile variants look scattered but every
// build gives the same level.
unsigned cell_hash(int x, int y) {
    unsigned h = static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(y) * 19349663u;
    // The shifts bring high bits down, because callers use just the lowest bit or small remainders
    // such as r % 4.
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

// Decides where grass grows: earth beneath one of these stays bare, while a ladder, platform or
// marker above counts as open.
bool solid_char(char c) { return c == '#' || c == 'B' || c == '/' || c == '\\' || c == 'D'; }

int type_number(const std::string &name) {
    // Searches from the highest number down, so of two types with the same name the higher number
    // wins.
    for (int i = total_objects - 1; i >= 0; i--)
        if (object_names[static_cast<size_t>(i)] == name) return i;
    return -1;
}

void fill_background(level &lev, const std::string &style) {
    const int w = lev.bg_width, h = lev.bg_height;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // The offsets keep the background from following the foreground's pattern of variants
            // at the same coordinates.
            unsigned r = cell_hash(x + 1000, y + 77);
            uint16_t t;
            if (style == "night") {
                // With h = 16 the horizon is row 10: sky in rows 0 to 9, peaks in row 10, hills in
                // rows 11 to 15.
                const int horizon = h * 5 / 8;
                if (y < horizon)
                    t = static_cast<uint16_t>(BT_SKY + r % 4);
                else if (y == horizon)
                    t = static_cast<uint16_t>(BT_PEAK + r % 2);
                else
                    t = static_cast<uint16_t>(BT_HILL + r % 2);
            } else {
                t = static_cast<uint16_t>(BT_ROCK + r % 4);
            }
            lev.put_bg(x, y, t);
        }
}

// A picture of the whole level as the editor would show it: background,
// tiles, every object's first frame (read back through the game's cache)
// and a cross at every light.
Canvas level_picture(level &lev) {
    const int w = lev.fg_width * kForeTileSize, h = lev.fg_height * kForeTileSize;
    Canvas c(w, h);
    const std::vector<Canvas> &back = back_tile_pictures(), &fore = fore_tile_pictures();
    for (int y = 0; y < h; y += kBackTileSize)
        for (int x = 0; x < w; x += kBackTileSize) {
            uint16_t t = lev.get_bg((x / kBackTileSize) % lev.bg_width, (y / kBackTileSize) % lev.bg_height);
            if (t < back.size()) c.blit(back[t], x, y, false);
        }
    for (int y = 0; y < lev.fg_height; y++)
        for (int x = 0; x < lev.fg_width; x++) {
            // The top two bits are masked off, so that the table is indexed with the low 14 bits
            // alone.
            uint16_t t = lev.get_fg(x, y) & 0x3fff;
            if (t < fore.size()) c.blit(fore[t], x * kForeTileSize, y * kForeTileSize);
        }
    for (game_object *o = lev.first; o; o = o->next) {
        figure *f = o->current_figure();
        if (!f || !f->forward) continue;
        std::unique_ptr<image> im(f->forward->ToImage());
        Canvas pic = Canvas::from_image(im.get());
        // y is the object's bottom row, hence the + 1: a picture 20 pixels high at y = 79 covers
        // rows 60 to 79.
        c.blit(pic, o->x - f->center_x, o->y - pic.h() + 1);
    }
    for (light_source *l = first_light_source; l; l = l->next) {
        c.line(l->x - 3, l->y, l->x + 3, l->y, C(YELLOW, 15));
        c.line(l->x, l->y - 3, l->x, l->y + 3, C(YELLOW, 15));
    }
    return c;
}

}  // namespace

std::vector<uint16_t> foreground_tiles(const Layout &layout) {
    std::vector<uint16_t> out(static_cast<size_t>(layout.width) * layout.height, FT_EMPTY);
    auto at = [&](int x, int y) -> char {
        // Outside the map counts as empty, so a ladder that starts in the top row still gets its
        // top tile. Earth there stays without grass because its case asks for y > 0.
        if (x < 0 || y < 0 || x >= layout.width || y >= layout.height) return ' ';
        return layout.rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
    };
    for (int y = 0; y < layout.height; y++)
        for (int x = 0; x < layout.width; x++) {
            const unsigned r = cell_hash(x, y);
            uint16_t t = FT_EMPTY;
            switch (at(x, y)) {
            case '#':
                if (y > 0 && !solid_char(at(x, y - 1)))
                    t = r & 1 ? FT_GRASS2 : FT_GRASS;
                else
                    t = r % 3 == 0 ? FT_EARTH2 : FT_EARTH;
                break;
            case 'B': t = (x + y) % 2 ? FT_STONE2 : FT_STONE; break;
            case '=': t = FT_PLATFORM; break;
            case 'H': t = at(x, y - 1) == 'H' ? FT_LADDER : FT_LADDER_TOP; break;
            case 'D': t = FT_DOOR; break;
            case '^': t = FT_TUFT; break;
            case 'o': t = FT_LAMP; break;
            case '/': t = FT_SLOPE_UP; break;
            case '\\': t = FT_SLOPE_DOWN; break;
            default: break;
            }
            out[static_cast<size_t>(y) * layout.width + x] = t;
        }
    return out;
}

bool build_level(const Layout &layout, const std::string &source, const std::string &file, std::string &error) {
    // Widened to 64 bits before multiplying: the parser allows 65535 by 65535 cells, which is
    // 4294836225 and more than a 32-bit int holds.
    if (static_cast<int64_t>(layout.width) * layout.height > kMaxLevelCells) {
        error = source + ": the map has more than " + std::to_string(kMaxLevelCells) + " cells";
        return false;
    }
    auto fail = [&](int line, const std::string &what) {
        error = source + ":" + std::to_string(line) + ": " + what;
        return false;
    };

    level lev(layout.width, layout.height, file.c_str());
    const std::vector<uint16_t> fg = foreground_tiles(layout);
    for (int y = 0; y < layout.height; y++)
        for (int x = 0; x < layout.width; x++) lev.put_fg(x, y, fg[static_cast<size_t>(y) * layout.width + x]);
    fill_background(lev, layout.background);

    std::map<std::string, game_object *> named;
    // The level keeps the layout's order (which is also the order in which
    // the objects are drawn, first behind).
    auto place = [&](int type, int32_t x, int32_t y) {
        game_object *o = new game_object(type, false);
        o->x = o->last_x = o->draw_x = x;
        o->y = o->last_y = o->draw_y = y;
        lev.add_object_after(o, lev.last);
        return o;
    };

    // Ladders: the ladder object at the top, 6 pixels above the floor its
    // top cell carries, linked to the corner marker at the foot.
    if (!layout.ladders.empty()) {
        const int ladder = type_number("LADDER"), end = type_number("LADDER_END");
        if (ladder < 0 || end < 0) return fail(0, "the map has ladders, but the types lack LADDER or LADDER_END");
        for (const LayoutLadder &l : layout.ladders) {
            // With 16-pixel tiles, a ladder in column 5, rows 2 to 4, has its top object at (80,
            // 26) and its foot at (95, 79).
            game_object *top = place(ladder, l.column * kForeTileSize, l.top_row * kForeTileSize - 6);
            game_object *foot = place(end, l.column * kForeTileSize + kForeTileSize - 1,
                                      (l.bottom_row + 1) * kForeTileSize - 1);
            top->add_object(foot);
        }
    }

    for (const LayoutObject &lo : layout.objects) {
        const int type = type_number(lo.type);
        if (type < 0) return fail(lo.line, "no object type is named " + lo.type);
        game_object *o = place(type, lo.x, lo.y);
        for (const auto &[name, value] : lo.vars)
            if (!o->set_var_by_name(name.c_str(), value))
                return fail(lo.line, lo.type + " has no variable " + name);
        if (!lo.name.empty()) named[lo.name] = o;
    }
    // Runs after all objects are placed, so a link may point to a later one. Both names must
    // exist, which parse_layout has checked; operator[] would otherwise insert a null pointer.
    for (const LayoutLink &k : layout.links) named[k.owner]->add_object(named[k.target]);

    // The light list is built from its tail, so that the file keeps the
    // layout's order.
    delete_all_lights();
    for (auto it = layout.lights.rbegin(); it != layout.lights.rend(); ++it)
        add_light_source(static_cast<int8_t>(it->shape), it->x, it->y, it->r1, it->r2, it->xshift, it->yshift,
                         it->color);

    // A negative level adds no area; otherwise one area covering the whole map carries the light
    // level.
    if (layout.ambient >= 0) {
        lev.area_list = new area_controller(0, 0, layout.width * kForeTileSize, layout.height * kForeTileSize, nullptr);
        lev.area_list->ambient = layout.ambient;
        lev.area_list->ambient_speed = 63;
    }

    // The background moves at a quarter of the foreground's speed.
    const int32_t saved[4] = {bg_xmul, bg_xdiv, bg_ymul, bg_ydiv};
    // An early return before the ratios are restored would leave them changed for the rest of the
    // program, so a failed save is just remembered in ok.
    bg_xmul = 1;
    bg_xdiv = 4;
    bg_ymul = 1;
    bg_ydiv = 4;
    const bool ok = lev.save(file.c_str(), 0, file.c_str(), false, false);
    // "levels/level00.spe" becomes "level00". Without a slash rfind gives npos, and npos + 1 wraps
    // to 0, so the whole name is kept.
    std::string stem = file.substr(file.rfind('/') + 1);
    stem = stem.substr(0, stem.rfind('.'));
    // Only queues the picture; main calls write_previews after the levels. It has to be drawn
    // before the lights are deleted, since level_picture walks the global light list.
    previews().push_back({"preview/" + stem + ".pcx", level_picture(lev)});
    bg_xmul = saved[0];
    bg_xdiv = saved[1];
    bg_ymul = saved[2];
    bg_ydiv = saved[3];
    delete_all_lights();
    if (!ok) error = "cannot write " + file;
    return ok;
}

}  // namespace datagen
