#include "shell/state_log.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "media/lockstep_random.h"
#include "world/chars.h"
#include "world/level.h"
#include "world/light.h"
#include "world/objects.h"
#include "world/view.h"

namespace ferox {

namespace {

// 64-bit FNV-1a over the values' bytes, little end first, so that the hash
// does not depend on the machine's byte order.
class StateHash {
public:
    void add(uint64_t v, int bytes) {
        for (int i = 0; i < bytes; i++) {
            h_ ^= (v >> (8 * i)) & 0xff;
            h_ *= 0x100000001b3ull;
        }
    }
    void add32(int32_t v) { add(static_cast<uint32_t>(v), 4); }
    uint64_t value() const { return h_; }

private:
    uint64_t h_ = 0xcbf29ce484222325ull;
};

constexpr int kViewVars = 48;

// View variables that each machine keeps for itself: the camera point that
// drawing moves after the followed player ("view.last_x", "view.last_y")
// and the health the status bar last drew ("view.last_hp").  Only local
// views are drawn, so these differ between the machines of one game.
bool machine_own_view_var(int i) { return i == 23 || i == 24 || i == 33; }

int object_number(const game_object *o) {
    if (!o || !current_level) return -1;
    int n = 0;
    for (const game_object *p = current_level->first; p; p = p->next, n++)
        if (p == o) return n;
    return -1;
}

// The log's state: unread until the first tick, then either a file or none.
bool log_checked = false;
std::FILE *log_file = nullptr;

void close_log() {
    if (log_file) std::fclose(log_file);
    log_file = nullptr;
}

void open_log() {
    log_checked = true;
    const char *path = std::getenv("FEROX_STATE_LOG");
    if (!path || !*path) return;
    log_file = std::fopen(path, "w");
    if (!log_file) {
        std::fprintf(stderr, "Unable to open the world-state log %s\n", path);
        return;
    }
    // One line per tick, complete even when the process is killed.
    std::setvbuf(log_file, nullptr, _IOLBF, 0);
    static bool hooked = false;
    if (!hooked) hooked = std::atexit(close_log) == 0;
}

}  // namespace

uint64_t world_state_hash() {
    StateHash h;
    h.add(rand_on, 2);
    if (current_level) {
        h.add(current_level->tick_counter, 4);
        for (const game_object *o = current_level->first; o; o = o->next) {
            h.add(o->otype, 2);
            h.add32(o->state);
            h.add(static_cast<uint16_t>(o->cur_frame), 2);
            h.add32(o->x);
            h.add32(o->y);
            h.add32(o->xvel);
            h.add32(o->yvel);
            for (int i = 0; i < simple_object::total_vars(); i++) h.add32(o->get_var(i));
            const int n = o->var_count();
            for (int i = 0; i < n && o->lvars; i++) h.add32(o->lvars[i]);
        }
    }
    for (const light_source *l = first_light_source; l; l = l->next) {
        for (int32_t v : {l->type, l->color, l->intensity, l->x, l->xshift, l->y, l->yshift, l->r1, l->r2,
                          l->falloff, l->x1, l->y1, l->x2, l->y2})
            h.add32(v);
    }
    for (const view *v = player_list; v; v = v->next) {
        for (int i = 0; i < kViewVars; i++)
            if (!machine_own_view_var(i)) h.add32(get_view_var_value(v, i));
        h.add32(object_number(v->focus));
        for (int i = 0; i < total_weapons && v->ammo; i++) h.add32(v->ammo[i]);
    }
    return h.value();
}

void log_world_state() {
    if (!log_checked) open_log();
    if (!log_file) return;
    const uint32_t tick = current_level ? current_level->tick_counter : 0;
    std::fprintf(log_file, "%" PRIu32 " %016" PRIx64 "\n", tick, world_state_hash());
}

void reset_world_state_log() {
    close_log();
    log_checked = false;
}

long test_tick_limit() {
    static const long limit = [] {
        const char *text = std::getenv("FEROX_TEST_TICKS");
        if (!text || !*text) return 0L;
        char *end = nullptr;
        const long n = std::strtol(text, &end, 10);
        return *end == 0 && n >= 1 && n <= 10000000 ? n : 0L;
    }();
    return limit;
}

}  // namespace ferox
