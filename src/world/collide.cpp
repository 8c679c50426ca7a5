// Swept segments cut against outline edges: the edge test with its
// one-pixel set-back, clipping against the foreground tiles and against
// blocking objects, the per-tick attack pass, and the rectangle-patch list.
//
// Every product and sum here is 32-bit and wraps; the simulation depends on
// the exact results, so none of it may be undefined behaviour.

#include "world/collide.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/check.h"
#include "base/wrap.h"
#include "world/cache.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/level.h"
#include "world/objects.h"
#include "world/services.h"
#include "world/tiles.h"

namespace ferox {

int32_t last_tile_hit_x = 0, last_tile_hit_y = 0;
uint32_t world_change_epoch = 0;

namespace {

// The objects reported since the log was last emptied, in order.  Every
// index remembers how far it has read; the log is emptied when it grows
// long, and an index that had not read all of it then looks at every
// object (the generation tells it so).
std::vector<const simple_object *> pose_log;
uint32_t pose_log_generation = 0;
size_t pose_log_read_upto = 0;  // entries some index may have read
constexpr size_t kPoseLogLimit = size_t{1} << 16;

}  // namespace

void note_pose_change(const simple_object *o) {
    if (!o) return;
    // The same object twice in a row, with no query between: once is enough.
    if (pose_log.size() > pose_log_read_upto && pose_log.back() == o) return;
    if (pose_log.size() >= kPoseLogLimit) {
        pose_log.clear();
        pose_log_read_upto = 0;
        pose_log_generation++;
    }
    pose_log.push_back(o);
}
bool rect_filter_enabled = true;

namespace {

inline bool opposite_or_zero(int32_t a, int32_t b) {
    // True unless both are non-zero with the same sign.
    return a == 0 || b == 0 || ((a < 0) != (b < 0));
}

// The outline of an object's current frame for its facing, with what it
// takes to put its points into the world.
struct frame_outline {
    const point_list *points = nullptr;
    const uint8_t *flags = nullptr;
    int32_t ox = 0, oy = 0, c = 0, h = 0;
    bool forward = true;

    int32_t wx(int i) const {
        int32_t px = points->points[2 * i];
        return forward ? wrap_add(ox, px - c) : wrap_add(ox, c - px);
    }
    int32_t wy(int i) const {
        int32_t py = points->points[2 * i + 1];
        return wrap_add(wrap_sub(wrap_add(oy, py), h), 1);
    }
    int edges() const { return points && points->count >= 2 ? points->count - 1 : 0; }
};

bool damage_outline(const game_object *o, frame_outline &out) {
    figure *f = o->current_figure();
    if (!f) return false;
    out.forward = o->direction > 0;
    const boundary *b = out.forward ? f->damage : f->damage_mirrored;
    if (!b || b->count < 2) return false;
    out.points = b;
    out.flags = b->side_flags;
    out.ox = o->x;
    out.oy = o->y;
    out.c = f->center_x;
    out.h = f->height();
    return true;
}

bool attack_outline(const game_object *o, frame_outline &out) {
    figure *f = o->current_figure();
    if (!f || !f->attack || f->attack->count < 2) return false;
    out.forward = o->direction > 0;
    out.points = f->attack;
    out.ox = o->x;
    out.oy = o->y;
    out.c = f->center_x;
    out.h = f->height();
    return true;
}

bool rects_overlap(const game_object *a, const game_object *b) {
    int32_t ax1, ay1, ax2, ay2, bx1, by1, bx2, by2;
    a->picture_space(ax1, ay1, ax2, ay2);
    b->picture_space(bx1, by1, bx2, by2);
    return !(ax2 < bx1 || bx2 < ax1 || ay2 < by1 || by2 < ay1);
}

// A tile outline coordinate in the world: edges along the tile's border
// reach one pixel into the neighbours.
inline int32_t tile_coord(int32_t v, int32_t size, int32_t base) {
    if (v == 0)
        v = -1;
    else if (v == size - 1)
        v = size + 1;
    return wrap_add(base, v);
}

const boundary *tile_outline(uint16_t word) {
    int32_t id = foretile_id(word & 0x3fff);
    if (id < 0) id = foretile_id(0);
    if (id < 0) return nullptr;
    foretile *t = cache.foret(id);
    return t ? t->outline : nullptr;
}

// True when every product and sum of the edge test stays within 32 bits for
// segments and edges inside the box of these coordinates: each term is at
// most 2 X Y, each line value at most 6 X Y, with X and Y the largest
// magnitudes of x and of y.
bool no_overflow(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t cx, int32_t cy, int32_t dx,
                 int32_t dy) {
    auto mag = [](int32_t v) { return v < 0 ? -static_cast<int64_t>(v) : static_cast<int64_t>(v); };
    int64_t x = mag(ax), y = mag(ay);
    for (int64_t v : {mag(bx), mag(cx), mag(dx)}) x = v > x ? v : x;
    for (int64_t v : {mag(by), mag(cy), mag(dy)}) y = v > y ? v : y;
    const int64_t room = ((int64_t{1} << 31) - 1) / 6 - x - y;  // x, y <= 2^31: no overflow
    if (room <= 0) return false;
    return x == 0 || y <= room / x;
}

}  // namespace

int setback_intersect(int32_t x1, int32_t y1, int32_t &x2, int32_t &y2, int32_t lx1, int32_t ly1,
                      int32_t lx2, int32_t ly2, int32_t side) {
    if (ly1 > ly2 || (ly1 == ly2 && lx1 < lx2)) {
        int32_t t = lx1;
        lx1 = lx2;
        lx2 = t;
        t = ly1;
        ly1 = ly2;
        ly2 = t;
    }

    // The moving line a x + b y + c = 0.
    const int32_t a = wrap_sub(y2, y1);
    const int32_t b = wrap_sub(x1, x2);
    const int32_t c = wrap_sub(wrap_mul(x2, y1), wrap_mul(x1, y2));
    const int32_t r1 = wrap_add(wrap_add(wrap_mul(a, lx1), wrap_mul(b, ly1)), c);
    const int32_t r2 = wrap_add(wrap_add(wrap_mul(a, lx2), wrap_mul(b, ly2)), c);
    if (!opposite_or_zero(r1, r2)) return 0;

    // The edge line A x + B y + C = 0.
    const int32_t A = wrap_sub(ly1, ly2);
    const int32_t B = wrap_sub(lx2, lx1);
    const int32_t C = wrap_sub(wrap_mul(ly2, lx1), wrap_mul(ly1, lx2));
    const int32_t s = wrap_add(wrap_add(wrap_mul(A, x1), wrap_mul(B, y1)), C);
    const int32_t e = wrap_add(wrap_add(wrap_mul(A, x2), wrap_mul(B, y2)), C);
    if (!opposite_or_zero(s, e)) return 0;

    if (side && e) {
        if (lx2 >= lx1) {
            if (!((side ^ e) < 0)) return 0;
        } else {
            if (!((side ^ e) > 0)) return 0;
        }
    }

    const int32_t aB = wrap_mul(a, B), bA = wrap_mul(b, A);
    if (aB == bA) return 0;  // parallel (also a zero-length move)

    const int32_t den_x = wrap_sub(aB, bA), num_x = wrap_sub(wrap_mul(b, C), wrap_mul(c, B));
    const int32_t den_y = wrap_sub(bA, aB), num_y = wrap_sub(wrap_mul(a, C), wrap_mul(c, A));
    // A crossing whose quotient is INT32_MIN / -1 lies outside 32 bits; the
    // products have wrapped, so there is no meaningful point: no cut.
    if ((num_x == INT32_MIN && den_x == -1) || (num_y == INT32_MIN && den_y == -1)) return 0;
    const int32_t ix = num_x / den_x;
    const int32_t iy = num_y / den_y;

    int32_t nx = ix > x1 ? ix - 1 : ix < x1 ? ix + 1 : ix;
    int32_t ny = iy > y1 ? iy - 1 : iy < y1 ? iy + 1 : iy;
    x2 = nx;
    y2 = ny;

    if (side) {
        int32_t v = wrap_add(wrap_add(wrap_mul(A, x2), wrap_mul(B, y2)), C);
        if (v != 0 && ((v < 0) != (s < 0))) {
            x2 = x1;
            y2 = y1;
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Foreground tiles

void level::foreground_intersect(int32_t x1, int32_t y1, int32_t &x2, int32_t &y2) {
    const int32_t tw = f_wid, th = f_hi;
    if (tw <= 0 || th <= 0 || !map_fg) return;
    const int32_t minx = x1 < x2 ? x1 : x2, maxx = x1 > x2 ? x1 : x2;
    const int32_t miny = y1 < y2 ? y1 : y2, maxy = y1 > y2 ? y1 : y2;
    int32_t bx1 = wrap_sub(wrap_div(wrap_sub(minx, 2), tw), 1);
    int32_t by1 = wrap_sub(wrap_div(wrap_sub(miny, 2), th), 1);
    if (bx1 < 0) bx1 = 0;
    if (by1 < 0) by1 = 0;
    const int32_t bx2 = wrap_add(wrap_div(wrap_add(wrap_add(maxx, tw), 2), tw), 1);
    const int32_t by2 = wrap_add(wrap_div(wrap_add(wrap_add(maxy, th), 2), th), 1);

    // The end point is pulled to the map's last column or row whenever the
    // window reaches the map edge, whatever the direction of the move.
    if (bx2 >= fg_width) x2 = wrap_sub(wrap_mul(fg_width, tw), 1);
    if (by2 >= fg_height) y2 = wrap_sub(wrap_mul(fg_height, th), 1);

    const int32_t last_col = bx2 < fg_width - 1 ? bx2 : fg_width - 1;
    const int32_t last_row = by2 < fg_height - 1 ? by2 : fg_height - 1;
    // When no product of the edge test can leave 32 bits, the test is
    // exact geometry, and an outline whose box the segment's box does not
    // touch cannot cut it: such tiles are passed over.  (Outline points
    // are bytes, so every outline lies within 256 pixels of its cell.)
    const bool exact = rect_filter_enabled &&
                       no_overflow(x1, y1, x2, y2, bx1 * tw - 1, by1 * th - 1,
                                   (last_col + 1) * tw + 256, (last_row + 1) * th + 256);
    // The segment's box, kept up to date as the end is cut.
    int32_t sx1 = x1 < x2 ? x1 : x2, sx2 = x1 > x2 ? x1 : x2;
    int32_t sy1 = y1 < y2 ? y1 : y2, sy2 = y1 > y2 ? y1 : y2;
    for (int32_t col = bx1; col <= last_col; col++) {
        const int32_t base_x = col * tw;
        const uint16_t *column = map_fg + col;
        for (int32_t row = by1; row <= last_row; row++) {
            uint16_t word = column[row * fg_width];
            if ((word & 0x3fff) == 0) continue;
            const int32_t base_y = row * th;
            if (exact) {
                const tile_box &box = outline_box(word);
                if (!box.solid) continue;
                if (sx2 < base_x + box.x1 || sx1 > base_x + box.x2 || sy2 < base_y + box.y1 ||
                    sy1 > base_y + box.y2)
                    continue;
            }
            const boundary *b = tile_outline(word);
            if (!b || b->count < 2) continue;
            const uint8_t *p = b->points;
            for (int i = 0; i + 1 < b->count; i++) {
                int32_t ex1 = tile_coord(p[2 * i], tw, base_x);
                int32_t ey1 = tile_coord(p[2 * i + 1], th, base_y);
                int32_t ex2 = tile_coord(p[2 * i + 2], tw, base_x);
                int32_t ey2 = tile_coord(p[2 * i + 3], th, base_y);
                int32_t ox = x2, oy = y2;
                setback_intersect(x1, y1, x2, y2, ex1, ey1, ex2, ey2, b->side_flags[i] ? 1 : -1);
                if (ox != x2 || oy != y2) {
                    last_tile_hit_x = col;
                    last_tile_hit_y = row;
                    sx1 = x1 < x2 ? x1 : x2;
                    sx2 = x1 > x2 ? x1 : x2;
                    sy1 = y1 < y2 ? y1 : y2;
                    sy2 = y1 > y2 ? y1 : y2;
                }
            }
        }
    }
}

const level::tile_box &level::fill_outline_box(uint16_t word) {
    const int number = word & 0x3fff;
    if (tile_boxes.size() <= static_cast<size_t>(number)) tile_boxes.resize(static_cast<size_t>(number) + 1);
    tile_box &box = tile_boxes[static_cast<size_t>(number)];
    int32_t id = foretile_id(number);
    if (id < 0) id = foretile_id(0);
    if (box.id == id) return box;
    box = tile_box{};
    box.id = id;
    const boundary *b = tile_outline(word);
    if (!b || b->count < 2) return box;
    box.solid = true;
    box.x1 = box.y1 = INT32_MAX;
    box.x2 = box.y2 = INT32_MIN;
    for (int i = 0; i < b->count; i++) {
        int32_t px = tile_coord(b->points[2 * i], f_wid, 0), py = tile_coord(b->points[2 * i + 1], f_hi, 0);
        box.x1 = px < box.x1 ? px : box.x1;
        box.x2 = px > box.x2 ? px : box.x2;
        box.y1 = py < box.y1 ? py : box.y1;
        box.y2 = py > box.y2 ? py : box.y2;
    }
    return box;
}

int level::vforeground_intersect(int32_t x, int32_t y1, int32_t &y2) {
    const int32_t tw = f_wid, th = f_hi;
    if (tw <= 0 || th <= 0 || !map_fg || x < 0) return 0;
    const int32_t col = x / tw;
    if (col >= fg_width) return 0;
    int32_t r1 = y1 / th, r2 = y2 / th;
    if (r1 > r2) {
        int32_t t = r1;
        r1 = r2;
        r2 = t;
    }
    if (r1 < 0) r1 = 0;
    if (r2 >= fg_height) r2 = fg_height - 1;
    int cut = 0;
    const int32_t lx = x - col * tw;
    for (int32_t row = r1; row <= r2; row++) {
        uint16_t word = map_fg[col + row * fg_width];
        if ((word & 0x3fff) == 0) continue;
        const boundary *b = tile_outline(word);
        if (!b || b->count < 2) continue;
        const int32_t base_y = row * th;
        int32_t ly1 = wrap_sub(y1, base_y), ly2 = wrap_sub(y2, base_y);
        const uint8_t *p = b->points;
        for (int i = 0; i + 1 < b->count; i++) {
            int32_t cx = lx;
            int32_t oy = ly2;
            setback_intersect(lx, ly1, cx, ly2, tile_coord(p[2 * i], tw, 0),
                              tile_coord(p[2 * i + 1], th, 0), tile_coord(p[2 * i + 2], tw, 0),
                              tile_coord(p[2 * i + 3], th, 0), b->side_flags[i] ? 1 : -1);
            if (oy != ly2) {
                cut = 1;
                last_tile_hit_x = col;
                last_tile_hit_y = row;
            }
        }
        y2 = wrap_add(ly2, base_y);
    }
    return cut;
}

// ---------------------------------------------------------------------------
// Blocking objects

game_object *level::boundary_setback(game_object *mover, int32_t x1, int32_t y1, int32_t &x2,
                                     int32_t &y2, bool use_all_block, bool enemy_rule) {
    const bool rule = enemy_rule && mover && mover->is_enemy() && mover->otype != S_TRACK_GUN &&
                      mover->otype != S_SPRAY_GUN;
    const object_array &list = use_all_block ? all_block_list : block_list;
    rect_index &index = use_all_block ? all_block_index : block_index;
    game_object *suspects[3] = {mover, current_object, tick_current};
    const std::vector<int32_t> &candidates =
        index.query(list, fg_width * f_wid, x1 < x2 ? x1 : x2, y1 < y2 ? y1 : y2, x1 > x2 ? x1 : x2, y1 > y2 ? y1 : y2,
                    suspects, 3);
    game_object *result = nullptr;
    for (int32_t i : candidates) {
        game_object *o = list[i];
        if (o == mover || o->deleted_in_pass) continue;
        if (o->object_link_count && o->object_links[0] == mover) continue;
        if (o->has_type_flag(CFLAG_HURTABLE) &&
            ((mover && !o->has_type_flag(CFLAG_CAN_BLOCK) && mover->is_friendly_to(o)) ||
             (rule && o->is_enemy())))
            continue;
        int32_t px1, py1, px2, py2;
        o->picture_space(px1, py1, px2, py2);
        const int32_t sx1 = x1 < x2 ? x1 : x2, sx2 = x1 > x2 ? x1 : x2;
        const int32_t sy1 = y1 < y2 ? y1 : y2, sy2 = y1 > y2 ? y1 : y2;
        if (px2 < sx1 || sx2 < px1 || py2 < sy1 || sy2 < py1) continue;
        frame_outline ol;
        if (!damage_outline(o, ol)) continue;
        for (int e = 0; e < ol.edges(); e++) {
            if (setback_intersect(x1, y1, x2, y2, ol.wx(e), ol.wy(e), ol.wx(e + 1), ol.wy(e + 1),
                                  ol.flags[e] ? 1 : -1))
                result = o;
        }
    }
    return result;
}

// ---------------------------------------------------------------------------
// The attack pass

void level::check_collisions() {
    pass_depth++;
    for (int32_t i = 0; i < attack_list.count; i++) {
        game_object *a = attack_list[i];
        if (a->deleted_in_pass) continue;
        // The targets in list order whose rectangles may overlap the
        // attacker's; gathered again whenever a push has moved the two.
        int32_t ax1, ay1, ax2, ay2;
        a->picture_space(ax1, ay1, ax2, ay2);
        game_object *suspects[1] = {a};
        const int32_t width = fg_width * f_wid;
        std::vector<int32_t> candidates =
            target_index.query(target_list, width, ax1, ay1, ax2, ay2, suspects, 1);
        bool hit = false;
        for (size_t k = 0; k < candidates.size() && !hit && !a->deleted_in_pass; k++) {
            const int32_t j = candidates[k];
            game_object *t = target_list[j];
            // An attacker's own outline lies on its attack line: it is not
            // its own target.
            if (t == a || t->deleted_in_pass || !rects_overlap(a, t)) continue;
            const int32_t ax = a->x, tx = t->x;
            try_pushback(a, t);
            if (a->x != ax || t->x != tx) {
                a->picture_space(ax1, ay1, ax2, ay2);
                const std::vector<int32_t> &again =
                    target_index.query(target_list, width, ax1, ay1, ax2, ay2, suspects, 1);
                std::vector<int32_t> rest;
                for (int32_t c : again)
                    if (c > j) rest.push_back(c);
                candidates.resize(k + 1);
                candidates.insert(candidates.end(), rest.begin(), rest.end());
            }
            if (!a->can_hurt(t)) continue;
            frame_outline atk, tgt;
            if (!attack_outline(a, atk) || !damage_outline(t, tgt)) continue;
            int32_t hx = 0, hy = 0;
            for (int ae = 0; ae < atk.edges() && !hit; ae++) {
                const int32_t sx1 = atk.wx(ae), sy1 = atk.wy(ae);
                const int32_t sx2 = atk.wx(ae + 1), sy2 = atk.wy(ae + 1);
                for (int te = 0; te < tgt.edges(); te++) {
                    const int32_t tx1 = tgt.wx(te), ty1 = tgt.wy(te);
                    const int32_t tx2 = tgt.wx(te + 1), ty2 = tgt.wy(te + 1);
                    int32_t cx = sx2, cy = sy2;
                    setback_intersect(sx1, sy1, cx, cy, tx1, ty1, tx2, ty2, 0);
                    if (cx != sx2 || cy != sy2) {
                        hx = wrap_div(wrap_add(wrap_div(wrap_add(sx1, cx), 2), wrap_div(wrap_add(tx1, tx2), 2)), 2);
                        hy = wrap_div(wrap_add(wrap_div(wrap_add(ty1, ty2), 2), sy1), 2);
                        hit = true;
                        break;
                    }
                }
            }
            if (!hit) continue;
            figure *f = a->current_figure();
            int damage = f ? f->hit_damage : 0;
            t->do_damage(damage, a, hx, hy, 0, 0);
            a->note_attack(t);
        }
    }
    pass_depth--;
    if (pass_depth == 0) free_deferred();
}

// ---------------------------------------------------------------------------
// The rectangle filter

namespace {

constexpr int32_t kLinearBelow = 48;  // short lists are simply walked
constexpr int kBucketShift = 6;       // 64 pixels of x per bucket
constexpr int32_t kWideBuckets = 16;  // wider rectangles are kept apart

int32_t world_buckets(int32_t width) {
    int64_t n = (static_cast<int64_t>(width < 0 ? 0 : width) >> kBucketShift) + 2;
    if (n > 1 << 20) n = 1 << 20;
    return static_cast<int32_t>(n);
}

}  // namespace

bool rect_index::stale(const entry &e) const {
    const game_object *o = e.o;
    return o->x != e.x || o->y != e.y || o->state != e.state || o->cur_frame != e.frame ||
           o->otype != e.otype || (o->direction > 0) != e.forward;
}

void rect_index::file(int32_t i) {
    entry &e = entries[static_cast<size_t>(i)];
    const game_object *o = e.o;
    e.x = o->x;
    e.y = o->y;
    e.state = o->state;
    e.frame = o->cur_frame;
    e.otype = o->otype;
    e.forward = o->direction > 0;
    o->picture_space(e.rx1, e.ry1, e.rx2, e.ry2);
    e.b1 = e.b2 = -1;
    if (e.rx2 < e.rx1 || e.ry2 < e.ry1) return;  // no picture: never overlaps
    const int32_t last = static_cast<int32_t>(buckets.size()) - 1;
    int32_t b1 = e.rx1 >> kBucketShift, b2 = e.rx2 >> kBucketShift;
    b1 = b1 < 0 ? 0 : b1 > last ? last : b1;
    b2 = b2 < 0 ? 0 : b2 > last ? last : b2;
    e.b1 = b1;
    e.b2 = b2;
    if (b2 - b1 >= kWideBuckets) {
        wide.push_back(i);
        return;
    }
    for (int32_t b = b1; b <= b2; b++) buckets[static_cast<size_t>(b)].push_back(i);
}

void rect_index::unfile(int32_t i) {
    entry &e = entries[static_cast<size_t>(i)];
    if (e.b1 < 0) return;
    auto drop = [i](std::vector<int32_t> &v) {
        for (size_t k = 0; k < v.size(); k++)
            if (v[k] == i) {
                v[k] = v.back();
                v.pop_back();
                return;
            }
    };
    if (e.b2 - e.b1 >= kWideBuckets)
        drop(wide);
    else
        for (int32_t b = e.b1; b <= e.b2; b++) drop(buckets[static_cast<size_t>(b)]);
    e.b1 = e.b2 = -1;
}

void rect_index::rebuild(const object_array &list, int32_t width) {
    built_for = &list;
    list_version = list.version;
    linear = false;
    entries.assign(static_cast<size_t>(list.count), entry{});
    buckets.assign(static_cast<size_t>(world_buckets(width)), {});
    wide.clear();
    slot.clear();
    seen.assign(static_cast<size_t>(list.count), 0);
    stamp = 0;
    for (int32_t i = 0; i < list.count; i++) {
        if (!slot.emplace(list[i], i).second) linear = true;  // listed twice: walk the list
        entries[static_cast<size_t>(i)].o = list[i];
    }
    if (linear) return;
    for (int32_t i = 0; i < list.count; i++) file(i);
}

void rect_index::refresh(const object_array &list, const game_object *o) {
    if (built_for != &list || list_version != list.version || linear) return;
    auto it = slot.find(o);
    if (it != slot.end()) check(it->second);
}

const std::vector<int32_t> &rect_index::query(const object_array &list, int32_t width, int32_t x1,
                                              int32_t y1, int32_t x2, int32_t y2,
                                              game_object *const *suspects, int nsuspects) {
    result.clear();
    if (list.count < kLinearBelow || !rect_filter_enabled) {
        for (int32_t i = 0; i < list.count; i++) result.push_back(i);
        return result;
    }
    if (built_for != &list || list_version != list.version) {
        rebuild(list, width);
    } else if (!linear && (epoch != world_change_epoch || log_generation != pose_log_generation)) {
        for (int32_t i = 0; i < list.count; i++) check(i);
    } else if (!linear) {
        auto check_object = [&](const simple_object *o) {
            if (!o) return;
            auto it = slot.find(o);
            if (it != slot.end()) check(it->second);
        };
        for (int k = 0; k < nsuspects; k++) check_object(suspects[k]);
        check_object(static_cast<game_object *>(current_object));
        for (size_t k = log_read; k < pose_log.size(); k++) check_object(pose_log[k]);
    }
    epoch = world_change_epoch;
    log_generation = pose_log_generation;
    log_read = pose_log.size();
    pose_log_read_upto = pose_log.size();
    if (linear) {
        for (int32_t i = 0; i < list.count; i++) result.push_back(i);
        return result;
    }
    if (++stamp == 0) {
        std::fill(seen.begin(), seen.end(), 0);
        stamp = 1;
    }
    auto consider = [&](int32_t i) {
        if (seen[static_cast<size_t>(i)] == stamp) return;
        seen[static_cast<size_t>(i)] = stamp;
        const entry &e = entries[static_cast<size_t>(i)];
        if (e.rx2 < x1 || x2 < e.rx1 || e.ry2 < y1 || y2 < e.ry1) return;
        result.push_back(i);
    };
    const int32_t last = static_cast<int32_t>(buckets.size()) - 1;
    int32_t b1 = x1 >> kBucketShift, b2 = x2 >> kBucketShift;
    b1 = b1 < 0 ? 0 : b1 > last ? last : b1;
    b2 = b2 < 0 ? 0 : b2 > last ? last : b2;
    if (b2 - b1 > last / 2) {
        for (int32_t i = 0; i < list.count; i++) consider(i);
    } else {
        for (int32_t b = b1; b <= b2; b++)
            for (int32_t i : buckets[static_cast<size_t>(b)]) consider(i);
        for (int32_t i : wide) consider(i);
        std::sort(result.begin(), result.end());
    }
    return result;
}

// ---------------------------------------------------------------------------
// Patch list

collide_patch::~collide_patch() { std::free(touch); }

void collide_patch::add(game_object *o) {
    game_object **grown =
        static_cast<game_object **>(std::realloc(touch, sizeof(game_object *) * (total + 1u)));
    FEROX_CHECK(grown, "out of memory for a collision patch");
    touch = grown;
    touch[total++] = o;
}

collide_patch *collide_patch::copy(collide_patch *next_patch) const {
    collide_patch *p = new collide_patch(x1, y1, x2, y2, next_patch);
    for (int32_t i = 0; i < total; i++) p->add(touch[i]);
    return p;
}

void delete_collide_list(collide_patch *list) {
    while (list) {
        collide_patch *n = list->next;
        delete list;
        list = n;
    }
}

void add_collide(collide_patch *&list, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                 game_object *who) {
    for (collide_patch *p = list; p; p = p->next) {
        if (x2 < p->x1 || y2 < p->y1 || x1 > p->x2 || y1 > p->y2) continue;
        // Split the patch into the parts outside the new rectangle (each
        // a copy holding the patch's objects) and the overlap, which also
        // gets the new object.
        if (x1 > p->x1) {
            list = p->copy(list);
            list->x2 = x1 - 1;
            p->x1 = x1;
        }
        if (x2 < p->x2) {
            list = p->copy(list);
            list->x1 = x2 + 1;
            p->x2 = x2;
        }
        if (y1 > p->y1) {
            list = p->copy(list);
            list->y2 = y1 - 1;
            p->y1 = y1;
        }
        if (y2 < p->y2) {
            list = p->copy(list);
            list->y1 = y2 + 1;
            p->y2 = y2;
        }
        p->add(who);
        // The parts of the new rectangle outside the patch go in anew.
        if (x1 < p->x1) add_collide(list, x1, y1, p->x1 - 1, y2, who);
        if (x2 > p->x2) add_collide(list, p->x2 + 1, y1, x2, y2, who);
        if (y1 < p->y1) add_collide(list, p->x1, y1, p->x2, p->y1 - 1, who);
        if (y2 > p->y2) add_collide(list, p->x1, p->y2 + 1, p->x2, y2, who);
        return;
    }
    list = new collide_patch(x1, y1, x2, y2, list);
    list->add(who);
}

}  // namespace ferox
