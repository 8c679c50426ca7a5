#pragma once
// The level: two tile maps, the list of every object, the list of objects
// active this tick, the per-tick lists of attackers, targets and blockers,
// the area controllers and the tick counter.  One level is current at a
// time (`current_level`).

#include <cstdint>
#include <string>
#include <vector>

#include "world/collide.h"
#include "world/objects.h"
#include "world/tiles.h"

struct LObject;
class bFILE;
class image;
class qFILE;
class spec_directory;

namespace ferox {

struct view;
struct light_source;

// A rectangle of the level with ambient-light and view-offset targets for
// the player's view inside it.
struct area_controller {
    int32_t x, y, w, h;
    int32_t active = 0;
    int32_t ambient = -1;
    int32_t view_xoff = -1, view_yoff = -1;
    int32_t ambient_speed = 2;
    int32_t view_xoff_speed = 4, view_yoff_speed = 4;
    area_controller *next;

    area_controller(int32_t x, int32_t y, int32_t w, int32_t h, area_controller *next)
        : x(x), y(y), w(w), h(h), next(next) {}
};

// A per-tick list of objects: grows one slot at a time when full, never
// shrinks; only its count is reset.
struct object_array {
    game_object **data = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
    uint32_t version = 0;  // changes with the contents

    object_array() = default;
    ~object_array();
    object_array(const object_array &) = delete;
    object_array &operator=(const object_array &) = delete;

    void append(game_object *o);
    void clear() {
        count = 0;
        version++;
    }
    // Removes every occurrence, closing the gap.
    void remove_all(game_object *o);
    game_object *operator[](int32_t i) const { return data[i]; }
};

// Largest number of foreground cells a level may have.
constexpr int64_t kMaxLevelCells = 200000;

// The background map size for a foreground of w x h tiles.
void calc_bgsize(uint16_t fgw, uint16_t fgh, uint16_t &bgw, uint16_t &bgh);

class level {
public:
    uint16_t *map_fg = nullptr;
    uint16_t *map_bg = nullptr;
    uint16_t bg_width = 0, bg_height = 0;
    uint16_t fg_width = 0, fg_height = 0;
    char *name = nullptr;
    char *first_name = nullptr;
    uint8_t from_save_game = 0;
    int32_t object_count = 0;
    game_object *first = nullptr, *last = nullptr;
    game_object *first_active = nullptr;
    object_array attack_list;
    object_array target_list;
    object_array block_list;
    object_array all_block_list;
    uint32_t tick_counter = 0;
    area_controller *area_list = nullptr;

    // An empty level of width x height tiles (1 to 65535 each, at most
    // kMaxLevelCells in all) with a solid border.
    level(int width, int height, const char *name);
    // Reads a level file (built with the level files).
    level(spec_directory *sd, bFILE *fp, const char *name);
    ~level();
    level(const level &) = delete;
    level &operator=(const level &) = delete;

    void load_fail();

    // Tile access (the tile words, flags included).
    uint16_t get_fg(int x, int y) const { return map_fg[x + y * fg_width]; }
    uint16_t get_bg(int x, int y) const { return map_bg[x + y * bg_width]; }
    void put_fg(int x, int y, uint16_t tile) { map_fg[x + y * fg_width] = tile; }
    void put_bg(int x, int y, uint16_t tile) { map_bg[x + y * bg_width] = tile; }

    // Object list.
    void add_object(game_object *o);
    void add_object_after(game_object *o, game_object *after);
    void remove_object(game_object *o);
    void delete_object(game_object *o);
    void to_front(game_object *o);
    void to_back(game_object *o);
    game_object *find_self(game_object *o) { return o; }
    void send_signal(int) {}
    void next_focus() {}
    object_node *make_not_list(object_node *list);

    // Per-tick lists.
    void add_attacker(game_object *o) { attack_list.append(o); }
    void add_target(game_object *o) { target_list.append(o); }
    void add_block(game_object *o) { block_list.append(o); }
    void add_all_block(game_object *o) { all_block_list.append(o); }
    void remove_block(game_object *o) { block_list.remove_all(o); }
    void remove_all_block(game_object *o) { all_block_list.remove_all(o); }

    // Activity.
    void unactivate_all();
    int add_actives(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void pull_actives(game_object *o, game_object *&tail, int &count);
    int add_drawables(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

    // The tick and drawing.
    void tick();
    void set_tick_counter(uint32_t x) { tick_counter = x; }
    void interpolate_object_positions(float fraction);
    void restore_object_positions();
    void draw_objects(view *v);
    void draw_areas(view *v);

    // Queries.
    game_object *find_object(int32_t x, int32_t y);
    game_object *find_type(int type, int n);
    game_object *find_closest(int32_t x, int32_t y, int type, game_object *exclude);
    game_object *find_xclosest(int32_t x, int32_t y, int type, game_object *exclude);
    game_object *find_xrange(int32_t x, int32_t y, int type, int32_t xrange);
    game_object *find_object_in_area(int32_t x, int32_t y, int32_t x1, int32_t y1, int32_t x2,
                                     int32_t y2, LObject *list, game_object *who,
                                     bool hurtable_only);
    game_object *find_object_in_angle(int32_t x, int32_t y, int32_t a1, int32_t a2, LObject *list,
                                      game_object *who);
    // The nearest living player object; none when there is no player
    // object at all.
    game_object *attacker(game_object *who);
    bool is_attacker(game_object *who) const { return who->controller != nullptr; }
    game_object *main_character();
    game_object *get_random_start(int32_t radius, view *exclude);

    // Damage and pushes.
    void hurt_radius(int32_t x, int32_t y, int32_t r, int32_t m, game_object *from,
                     game_object *exclude, int32_t max_push);
    bool platform_push(game_object *platform, int32_t dx, int32_t dy);
    bool push_characters(game_object *pusher, int32_t dx, int32_t dy);
    bool crush(game_object *mover, int32_t dx, int32_t dy);
    void wall_push();
    void try_pushback(game_object *a, game_object *b);

    // Players, size, names, music.
    void insert_players();
    view *make_view_list(int n);
    void restart();
    // Resizes the maps; refused (with the localised "too_big" message) when
    // a size lies outside 1 to 65535 or the cells exceed kMaxLevelCells.
    void set_size(int w, int h);
    const char *display_name(char *buffer, int size) const;
    void level_loaded_notify();
    int write_object_info(const char *file);
    void remove_light(light_source *l);

    // Collision and tile intersection (collide.cpp).
    void foreground_intersect(int32_t x1, int32_t y1, int32_t &x2, int32_t &y2);
    int vforeground_intersect(int32_t x, int32_t y1, int32_t &y2);
    game_object *boundary_setback(game_object *mover, int32_t x1, int32_t y1, int32_t &x2,
                                  int32_t &y2, bool use_all_block, bool enemy_rule);
    void check_collisions();

    // Level and save-game files (level_file_*.cpp).  A level file (save_game
    // 0) holds the maps, options, objects, lights and links; a save game
    // adds the players, their views and weapons and a thumbnail.  The name
    // is a relative name below the save directory; the file is written to a
    // sibling temporary that replaces it only when every byte went out, so
    // a failed save leaves the old file and gives false.
    bool save(const char *filename, int save_game, const char *origin = nullptr, bool backup = false,
              bool keys = false);
    // Builds and writes the directory; the stream is positioned after it,
    // for the entries' data in directory order.  Null when the file cannot
    // be created.
    qFILE *create_dir(const char *filename, int save_game, object_node *save_list,
                      object_node *exclude_list, bool keys, const std::string &coop);
    void write_objects(bFILE *fp, object_node *save_list);
    void write_links(bFILE *fp, object_node *save_list, object_node *exclude_list);
    void write_options(bFILE *fp);
    void write_player_info(bFILE *fp, object_node *save_list);
    void write_thumb_nail(bFILE *fp, image *screen);
    int total_object_links(object_node *save_list);
    int total_light_links(object_node *save_list);
    void write_cache_prof_info();
    // True when reading a file failed (the level then has no maps, no
    // objects and no name, and must not be played).
    bool load_failed() const { return map_fg == nullptr; }

    // True while a tick or an attack pass runs (deletions are deferred).
    bool in_pass() const { return pass_depth > 0; }

private:
    // The steps of reading a file; false when the file is damaged (a
    // message has been printed).
    bool load_maps(spec_directory *sd, bFILE *fp);
    bool load_options(spec_directory *sd, bFILE *fp);
    bool load_objects(spec_directory *sd, bFILE *fp);
    bool old_load_objects(spec_directory *sd, bFILE *fp);
    bool load_links(bFILE *fp, spec_directory *sd, object_node *save_list, object_node *exclude_list);
    // 1 when the file had player data and it was taken, 0 when it had none
    // or it was refused; -1 when the file is damaged.
    int load_player_info(bFILE *fp, spec_directory *sd, object_node *save_list);
    void load_cache_info(spec_directory *sd, bFILE *fp);

    void activate(game_object *o, game_object *&tail, int &count);
    void free_deferred();

    // The object whose tick is running and the object to run after it when
    // it leaves the active list while it runs.
    game_object *tick_current = nullptr;
    game_object *tick_after_removed = nullptr;
    bool tick_current_removed = false;
    int pass_depth = 0;
    // Objects deleted while a pass runs, freed when it ends.
    object_array deferred;
    // Filters over the blocking lists and the targets.
    rect_index block_index, all_block_index, target_index;
    // The box of each foreground tile number's outline in the tile's own
    // coordinates (as edges reach into the neighbours), with the cache id
    // it was taken from; filled as tiles are met.
    struct tile_box {
        int32_t id = -2;  // -2: not looked at yet
        int32_t x1 = 0, y1 = 0, x2 = -1, y2 = -1;
        bool solid = false;  // an outline with at least one edge
    };
    std::vector<tile_box> tile_boxes;
    const tile_box &outline_box(uint16_t word) {
        const size_t n = word & 0x3fff;
        if (n < tile_boxes.size()) {
            const tile_box &b = tile_boxes[n];
            int32_t id = static_cast<int>(n) < nforetiles ? foretiles[n] : -1;
            if (b.id == id && id >= 0) return b;
        }
        return fill_outline_box(word);
    }
    const tile_box &fill_outline_box(uint16_t word);
    friend class rect_index;
};

extern level *current_level;
// The sum of objects activated for the tick (kept by the game shell).
extern int32_t total_active;
// The background scroll rate.
extern int32_t bg_xmul, bg_xdiv, bg_ymul, bg_ydiv;

// The name of the cache profile that belongs to a level: the level's name
// with its extension (after the last '.') replaced by "cpf", or "cpf"
// appended to a name without one.
std::string get_prof_assoc_filename(const char *level_name);
// Seeks to the named entry; true when its storage-type byte gives values
// of `size` bytes.
bool locate_var(bFILE *fp, spec_directory *sd, const char *name, int size);

}  // namespace ferox
