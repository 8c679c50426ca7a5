/*
 * Builds the small art archive byte by byte, connects script functions to the simulation and turns
 * script text into object types. write_art has to put the archive on disk before anything loads
 * the entries that setup_art registers in the cache. install_hooks must come before the
 * interpreter starts, because game_clisp_init runs as a start-up hook and binds the names that
 * scripts use. A script call then arrives in game_c_caller as a number with a list of arguments
 * and acts on current_object, which the simulation sets beforehand. define_type goes through run,
 * and both work in the permanent space so that types and functions outlast a tick.
 */
#include "world/sim_game.h"

#include <cstdio>
#include <vector>

#include "interpreter/lisp.h"
#include "media/file.h"
#include "media/filter.h"
#include "media/palette.h"
#include "media/lockstep_random.h"
#include "media/specs.h"
#include "platform/sound.h"
#include "world/cache.h"
#include "world/chars.h"
#include "world/game_palette.h"
#include "world/level.h"
#include "world/objects.h"
#include "world/tiles.h"

using namespace ferox;

namespace sim_game {

// Counts each entry into game_c_caller, including calls made without a current object. Nothing
// here sets it back to 0, so a reader should compare two readings.
int c_calls = 0;

namespace {

using Bytes = std::vector<uint8_t>;
using Points = std::vector<std::pair<int, int>>;

// Low byte first, and bits above the 16th are dropped: 300 is stored as 44, 1.
void put16(Bytes &b, unsigned v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// Width, height, then one byte per pixel: a 10 x 20 image takes 4 + 200 = 204 bytes.
Bytes image_bytes(int w, int h, uint8_t fill) {
    Bytes b;
    put16(b, static_cast<unsigned>(w));
    put16(b, static_cast<unsigned>(h));
    b.insert(b.end(), static_cast<size_t>(w * h), fill);
    return b;
}

void put_points(Bytes &b, const Points &pts) {
    // The count and each coordinate get one byte, so a list can hold up to 255 points with
    // coordinates from 0 to 255. An empty list is a single 0 byte.
    b.push_back(static_cast<uint8_t>(pts.size()));
    for (auto &p : pts) {
        b.push_back(static_cast<uint8_t>(p.first));
        b.push_back(static_cast<uint8_t>(p.second));
    }
}

// The first corner is repeated at the end, so five points give four edges and a closed outline.
// Corners are the last pixels inside: a 10 x 20 box reaches (9, 19).
Points box(int w, int h) { return {{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}, {0, 0}}; }

// A "Character2" frame.
Bytes frame(int w, int h, int damage, int centre, int advance, const Points &outline, const Points &attack) {
    // The fields have no tags and are known by their position alone, so this order must stay the
    // one the frame loader reads.
    Bytes b = image_bytes(w, h, 7);
    b.push_back(static_cast<uint8_t>(damage));
    b.push_back(static_cast<uint8_t>(centre));
    b.push_back(static_cast<uint8_t>(advance));
    put_points(b, outline);
    put_points(b, attack);
    return b;
}

Bytes body_frame(int advance = 0, bool attack = false, int h = kBodyH) {
    Points line;
    // The line runs at half height from x = 0 to 18, which is 9 pixels past the frame's last
    // column. It can therefore reach an object standing beside this one.
    if (attack) line = {{0, h / 2}, {kBodyW - 1, h / 2}, {kBodyW + 8, h / 2}};
    return frame(kBodyW, h, attack ? 3 : 0, kBodyW / 2, advance, box(kBodyW, h), line);
}

Bytes tile(uint8_t fill, const Points &outline) {
    Bytes b = image_bytes(kTile, kTile, fill);
    put16(b, 0);
    b.push_back(0);
    put_points(b, outline);
    return b;
}

// The C functions that object scripts call; all act on current_object.
enum {
    // These numbers tie the table in game_clisp_init to the switch in game_c_caller. A new
    // function needs an entry in both.
    C_WALK = 0,
    C_PHYS,
    C_RND,
    C_SET_XVEL,
    C_FIRE,
    C_BULLET_STEP,
    C_HURT_RADIUS,
    C_MORPH_TO,
    C_HP,
    C_STATE,
    C_NEXT_PIC,
    C_SET_STATE,
    C_PLAYER_DX,
    C_KILL_RANDOM,
    C_LINKS,
    C_X,
    C_FLOAT,
    C_SET_AISTATE,
    C_PUSH,
    C_DELETE_ME,
    C_MUTED,
};

void game_clisp_init() {
    // Gives each state name its index as a value, so a script can write a state by name where a C
    // function expects a number.
    for (int i = 0; i < MAX_STATE; i++) LSymbol::FindOrCreate(state_names[i])->SetNumber(i);
    LSymbol::FindOrCreate("max_hp")->SetNumber(200);
    LSymbol::FindOrCreate("max_power")->SetNumber(999);
    const struct {
        const char *name;
        // The smallest and largest argument counts are equal for each function, which is what lets
        // the cases below read their arguments without checking the length of the list.
        int min, max, number;
    } funs[] = {
        {"walk", 2, 2, C_WALK},           {"phys", 0, 0, C_PHYS},
        {"rnd", 1, 1, C_RND},             {"set_xvel", 1, 1, C_SET_XVEL},
        {"fire", 2, 2, C_FIRE},           {"bullet_step", 0, 0, C_BULLET_STEP},
        {"hurt_radius", 3, 3, C_HURT_RADIUS}, {"morph_to", 1, 1, C_MORPH_TO},
        {"hp", 0, 0, C_HP},               {"state", 0, 0, C_STATE},
        {"next_pic", 0, 0, C_NEXT_PIC},   {"set_state", 1, 1, C_SET_STATE},
        {"player_dx", 0, 0, C_PLAYER_DX}, {"kill_random", 0, 0, C_KILL_RANDOM},
        {"links", 0, 0, C_LINKS},         {"x", 0, 0, C_X},
        {"float_step", 0, 0, C_FLOAT},    {"set_aistate", 1, 1, C_SET_AISTATE},
        {"push_chars", 1, 1, C_PUSH},     {"delete_me", 0, 0, C_DELETE_ME},
        {"muted", 0, 0, C_MUTED},
    };
    for (const auto &f : funs)
        add_c_function(f.name, static_cast<short>(f.min), static_cast<short>(f.max),
                       static_cast<short>(f.number));
}

int32_t arg(LObject *args, int i) { return lnumber_value(nth(i, args)); }

int32_t game_c_caller(long number, LObject *args) {
    c_calls++;
    game_object *me = current_object;
    // Covers even functions that do not need an object: without one, (rnd 6) gives 0 and draws
    // nothing from the random table.
    if (!me) return 0;
    switch (number) {
    case C_WALK: return me->mover(arg(args, 0), arg(args, 1), 0);
    case C_PHYS: return me->tick();
    case C_RND: {
        int32_t n = arg(args, 0);
        // The result lies between 0 and n - 1. For n of 0 or less there is no draw, which avoids
        // dividing by zero and leaves the random sequence where it was.
        return n > 0 ? rtable_draw() % n : 0;
    }
    case C_SET_XVEL: me->xvel = arg(args, 0); return 0;
    case C_FIRE: {
        game_object *b = create(arg(args, 0), me->x, me->y - 5);
        b->direction = me->direction;
        // The speed takes its sign from the shooter's direction, and direction 0 counts as left:
        // speed 12 becomes -12.
        b->xvel = me->direction > 0 ? arg(args, 1) : -arg(args, 1);
        b->gravity_on = 0;
        // The shooter becomes the bullet's first link, the one C_BULLET_STEP reads back as the
        // owner with get_object(0).
        b->add_object(me);
        current_level->add_object(b);
        return 1;
    }
    case C_BULLET_STEP: {
        int blocked = 0;
        game_object *owner = me->get_object(0);
        game_object *hit = me->bmove(blocked, owner);
        if (hit) {
            hit->do_damage(2, me, me->x, me->y, me->xvel, -2);
            return 0;
        }
        // The result is 0 once the bullet has hit something or is blocked, and 1 while it can fly
        // on.
        return blocked ? 0 : 1;
    }
    case C_HURT_RADIUS:
        current_level->hurt_radius(me->x, me->y, arg(args, 0), arg(args, 1), me, me, arg(args, 2));
        return 0;
    case C_MORPH_TO: me->morph_into(arg(args, 0), nullptr, -1, 4); return 0;
    case C_HP: return me->hp;
    case C_STATE: return me->state;
    case C_NEXT_PIC: return me->next_picture() ? 1 : 0;
    case C_SET_STATE: me->set_state(arg(args, 0)); return 0;
    case C_PLAYER_DX: {
        game_object *p = current_level->attacker(me);
        // Positive when the player is to the right. A missing player also gives 0, so a script
        // cannot tell that from standing at the same x.
        return p ? p->x - me->x : 0;
    }
    // Counts the other active objects first and then walks to the chosen one, so a single draw is
    // enough. With 3 others and a draw of 7, k is 1 and the second goes. With no others the table
    // is left alone.
    case C_KILL_RANDOM: {
        int n = 0;
        for (game_object *o = current_level->first_active; o; o = o->next_active)
            if (o != me) n++;
        if (!n) return 0;
        int k = rtable_draw() % n;
        for (game_object *o = current_level->first_active; o; o = o->next_active) {
            if (o == me) continue;
            if (k-- == 0) {
                current_level->delete_object(o);
                // Returns at once, because o has just been deleted and its link must not be
                // followed.
                return 1;
            }
        }
        return 0;
    }
    case C_LINKS: return me->object_link_count;
    case C_X: return me->x;
    case C_FLOAT: {
        LObject *r = me->float_tick();
        // These two results are not lists, so they have to be sorted out before lcar takes the
        // first element.
        if (r == true_symbol || !r) return 0;
        return lnumber_value(lcar(r));
    }
    // Keeps the low 16 bits: (set_aistate -1) stores 65535.
    case C_SET_AISTATE: me->aistate = static_cast<uint16_t>(arg(args, 0)); return 0;
    case C_PUSH: return current_level->push_characters(me, arg(args, 0), 0) ? 1 : 0;
    case C_DELETE_ME: current_level->delete_object(me); return 0;
    case C_MUTED: return ScopedSoundMute::is_muted() ? 1 : 0;
    }
    std::printf("Undefined c function %ld\n", number);
    return 0;
}

void *game_current_object() { return current_object; }

}  // namespace

bool write_art(const std::string &data_dir) {
    struct Entry {
        int type;
        const char *name;
        Bytes data;
    };
    // A floor that only blocks what comes from above: one edge.
    const Points floor = {{0, 0}, {kTile - 1, 0}, {0, 0}};
    // A block whose top lies 3 pixels below the tile's top.
    const Points low = {{0, 3}, {kTile - 1, 3}, {kTile - 1, kTile - 1}, {0, kTile - 1}, {0, 3}};
    // Ledges whose tops lie 5 and 6 pixels above the top of the tile below.
    auto ledge = [](int top) {
        // A top of 11 leaves rows 11 to 15 solid, 5 pixels; a top of 10 leaves 6.
        return Points{{0, top}, {kTile - 1, top}, {kTile - 1, kTile - 1}, {0, kTile - 1}, {0, top}};
    };
    const std::vector<Entry> entries = {
        {SPEC_CHARACTER2, "body", body_frame()},
        {SPEC_CHARACTER2, "body2", body_frame()},
        {SPEC_CHARACTER2, "hit", body_frame(0, true)},
        {SPEC_CHARACTER2, "step", body_frame(4)},
        {SPEC_CHARACTER2, "tall", body_frame(0, false, 30)},
        {SPEC_CHARACTER2, "shot", frame(4, 4, 0, 2, 0, box(4, 4), {})},
        {SPEC_IMAGE, "mimg", image_bytes(kBodyW, kBodyH, 7)},
        {SPEC_IMAGE, "mimg2", image_bytes(kBodyW, 30, 7)},
        {SPEC_FORETILE, "0", tile(0, {})},
        {SPEC_FORETILE, "1", tile(5, box(kTile, kTile))},
        {SPEC_FORETILE, "2", tile(6, floor)},
        {SPEC_FORETILE, "3", tile(4, low)},
        {SPEC_FORETILE, "4", tile(4, ledge(kTile - 5))},
        {SPEC_FORETILE, "5", tile(4, ledge(kTile - 6))},
    };
    spec_directory sd;
    for (const Entry &e : entries)
        sd.add_by_hand(new spec_entry(static_cast<uint8_t>(e.type), e.name, nullptr,
                                      static_cast<uint32_t>(e.data.size()), 0));
    // The offsets depend on the sizes of all entries, so this comes after the last one is added
    // and before the directory is written.
    sd.calc_offsets();
    std::string path = data_dir + "/art/sim.spe";
    qFILE *fp = sd.write(path.c_str());
    if (!fp) return false;
    bool ok = true;
    // The data must follow in the order in which the entries were added, since the offsets were
    // worked out for that order.
    for (const Entry &e : entries)
        if (!e.data.empty() && fp->write(e.data.data(), e.data.size()) != e.data.size()) ok = false;
    delete fp;
    return ok;
}

void install_hooks() {
    lisp_hooks.clisp_init = game_clisp_init;
    lisp_hooks.c_caller = game_c_caller;
    lisp_hooks.l_caller = nullptr;
    lisp_hooks.l_obj_get = ferox::l_obj_get;
    lisp_hooks.l_obj_set = ferox::l_obj_set;
    lisp_hooks.l_obj_print = ferox::l_obj_print;
    lisp_hooks.current_object = game_current_object;
}

void setup_art() {
    pal = new palette(256);
    // The filter is built from the palette, so the palette comes first; free_art deletes them the
    // other way round.
    color_table = new ColorFilter(pal, 5);
    clear_tiles();
    resize_foretiles(6);
    for (int i = 0; i < 6; i++)
        foretiles[static_cast<size_t>(i)] = cache.reg("art/sim.spe", std::to_string(i).c_str(), SPEC_FORETILE);
    // Comes after the tiles are registered, because the size is taken from them.
    set_tile_sizes();
}

void free_art() {
    clear_tiles();
    cache.empty();
    delete color_table;
    color_table = nullptr;
    delete pal;
    pal = nullptr;
}

LObject *run(const char *text) {
    // Definitions outlive the temporary space, which every tick empties.
    LSpace *old = LSpace::Current;
    LSpace::Current = &LSpace::Perm;
    // Stays null when the text holds no expression.
    LObject *result = nullptr;
    const char *s = text;
    PtrRef r(result);
    while (!end_of_program(s)) {
        // Compile moves s past the form it has read, which is what brings the loop to its end.
        // Each form is evaluated before the next is read, so later ones can use earlier
        // definitions.
        LObject *form = LObject::Compile(s);
        PtrRef rf(form);
        result = leval(form);
    }
    LSpace::Current = old;
    return result;
}

int define_type(const char *name, const char *sections) {
    // The quote makes the evaluation return the sections as a list instead of calling them:
    // "(range 20 20)" becomes "'((range 20 20))".
    std::string text = std::string("'(") + sections + ")";
    LObject *list = run(text.c_str());
    PtrRef r(list);
    LSymbol *sym = LSymbol::FindOrCreate(name);
    CharacterType *t = new CharacterType(list, sym);
    int n = add_object_type(name, t);
    LSpace *old = LSpace::Current;
    // The symbol's number must outlast the tick too, so it is set with the permanent space
    // current, as in run.
    LSpace::Current = &LSpace::Perm;
    sym->SetNumber(n);
    LSpace::Current = old;
    return n;
}

}  // namespace sim_game
