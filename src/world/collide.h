#pragma once
// Swept movement against outlines.  A moving point is the segment from
// where it is to where it wants to go; the segment is cut one pixel before
// the first outline edge it crosses.  The level's clipping operations
// (foreground tiles, blocking objects) and the attack pass are members of
// `level` (level.h); this header holds the edge test itself, the tile of
// the last cut, and the rectangle-patch list.

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace ferox {

class game_object;
class simple_object;
struct object_array;

// A filter over one of the level's per-tick lists of blocking objects (or
// targets): it finds, in list order, the positions of the objects whose
// picture rectangle may overlap a box, so that clipping and the attack
// pass need not look at every object of the list.  It never changes a
// result: every object whose rectangle does overlap the box is returned
// (the exact tests stay with the caller).
//
// Objects are filed in buckets of 64 pixels of x by the rectangle they had
// when last looked at, with what the rectangle depends on (position,
// facing, type, state, frame).  Before a query the index looks again at
// every object that may have changed since its last query: the moving
// object, the object whose tick runs and the current object; every object
// reported through note_pose_change() since (each object leaving the
// current-object post is, and so is each object whose own moving or
// posing operations ran: set_var, set_state, next_picture, frame_advance,
// change_type, morph_into, defaults, move, mover, tick, float_tick,
// bmove); and every object when `world_change_epoch` has moved.
//
// So scripts, whatever objects they make current in turn, and code that
// changes objects through their operations keep the filter exact without
// further thought.  Only code that writes the position, facing, type,
// state or frame fields of some other object directly (the level's pushes)
// reports it itself, with note_pose_change(o) or note_world_change().
// (Even where that is missed the simulation stays in lock-step: every
// list is refiled at the next tick.)
class rect_index {
public:
    // The candidates' positions in `list`, ascending.  `suspects` are the
    // objects that may have changed since the last query without the
    // epoch moving; `width` is the level's width in pixels.
    const std::vector<int32_t> &query(const object_array &list, int32_t width, int32_t x1, int32_t y1,
                                      int32_t x2, int32_t y2, game_object *const *suspects,
                                      int nsuspects);
    // Files an object anew (after it has moved on its own).
    void refresh(const object_array &list, const game_object *o);

private:
    struct entry {
        game_object *o = nullptr;
        int32_t x = 0, y = 0, state = 0;
        int16_t frame = 0;
        uint16_t otype = 0;
        bool forward = false;
        int32_t rx1 = 0, ry1 = 0, rx2 = -1, ry2 = -1;  // the rectangle
        int32_t b1 = -1, b2 = -1;                      // its buckets; -1: none
    };
    void rebuild(const object_array &list, int32_t width);
    bool stale(const entry &e) const;
    void file(int32_t i);
    void unfile(int32_t i);
    void check(int32_t i) {
        if (stale(entries[static_cast<size_t>(i)])) {
            unfile(i);
            file(i);
        }
    }

    const object_array *built_for = nullptr;
    uint32_t list_version = 0;
    uint32_t epoch = 0;
    uint32_t log_generation = 0;  // how far the pose log has been read
    size_t log_read = 0;
    bool linear = true;
    std::vector<entry> entries;
    std::vector<std::vector<int32_t>> buckets;
    std::vector<int32_t> wide;  // rectangles over too many buckets
    std::unordered_map<const simple_object *, int32_t> slot;
    std::vector<uint32_t> seen;
    uint32_t stamp = 0;
    std::vector<int32_t> result;
};

// With the filters off every query returns the whole list (the results are
// the same; the tests compare the two).
extern bool rect_filter_enabled;

// Moved by code that changes the position, facing, type, state or frame
// fields of many objects directly at once (see rect_index): every filter
// then looks at every object again.
extern uint32_t world_change_epoch;
inline void note_world_change() { ++world_change_epoch; }

// Reports one object whose position, facing, type, state or frame may
// have changed (see rect_index).
void note_pose_change(const simple_object *o);

// Reports the object when the scope ends, after the changes made in it.
class pose_change_scope {
public:
    explicit pose_change_scope(const simple_object *o) : o(o) {}
    ~pose_change_scope() { note_pose_change(o); }
    pose_change_scope(const pose_change_scope &) = delete;
    pose_change_scope &operator=(const pose_change_scope &) = delete;

private:
    const simple_object *o;
};

// Cuts the segment (x1, y1)-(x2, y2) at the edge (lx1, ly1)-(lx2, ly2).
// With side 0 the edge blocks both ways; otherwise only from one side, and
// a set-back end still beyond the edge cancels the move (end = start).
// Returns 1 and moves (x2, y2) when the segment was cut, else 0.  All
// arithmetic is 32-bit and wraps; a crossing whose quotient would be
// INT32_MIN / -1 has no representable point and counts as no cut.
int setback_intersect(int32_t x1, int32_t y1, int32_t &x2, int32_t &y2, int32_t lx1, int32_t ly1,
                      int32_t lx2, int32_t ly2, int32_t side);

// The tile column and row of the last tile outline that cut a segment.
extern int32_t last_tile_hit_x, last_tile_hit_y;

// A list of non-overlapping rectangles, each with the objects covering it.
struct collide_patch {
    int32_t total = 0;
    int32_t x1, y1, x2, y2;  // inclusive
    game_object **touch = nullptr;
    collide_patch *next;

    collide_patch(int32_t x1, int32_t y1, int32_t x2, int32_t y2, collide_patch *next)
        : x1(x1), y1(y1), x2(x2), y2(y2), next(next) {}
    ~collide_patch();
    collide_patch(const collide_patch &) = delete;
    collide_patch &operator=(const collide_patch &) = delete;

    void add(game_object *o);
    collide_patch *copy(collide_patch *next) const;
};

void add_collide(collide_patch *&list, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                 game_object *who);
void delete_collide_list(collide_patch *list);

}  // namespace ferox
