// Reading level files and save games.  Every entry is read whole (as far
// as the archive has its bytes) and parsed from memory: counts, sizes,
// storage types, object and light numbers and string lengths are checked
// against the bytes present.  A file whose structure is damaged fails the
// load (the level is left without maps, objects or name); differences
// between the file's types and the running game's are matched by name and
// never fatal.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/check.h"
#include "base/progress.h"
#include "interpreter/lisp.h"
#include "media/file.h"
#include "media/lockstep_random.h"
#include "media/specs.h"
#include "world/cache.h"
#include "world/chars.h"
#include "world/level.h"
#include "world/level_file.h"
#include "world/light.h"
#include "world/objects.h"
#include "world/services.h"
#include "world/tiles.h"
#include "world/view.h"

namespace ferox {

namespace {

// One entry's bytes and a cursor over them.
struct entry_data {
    std::vector<uint8_t> b;
    // Holds the bytes that actually arrived, while `declared` keeps the size the directory
    // promised. The two differ when the archive ends early, and complete() reports that.
    size_t at = 0;
    uint32_t declared = 0;

    // Cannot wrap below zero, because each reader checks left() before it moves `at`. A reader
    // that fails leaves the cursor where its last successful read ended.
    size_t left() const { return b.size() - at; }
    bool complete() const { return b.size() == declared; }
    bool u8(uint8_t &v) {
        if (left() < 1) return false;
        v = b[at++];
        return true;
    }
    bool u16(uint16_t &v) {
        if (left() < 2) return false;
        // Values are little-endian whatever the host's byte order: the bytes 34 12 (hex) give
        // 0x1234.
        v = static_cast<uint16_t>(b[at] | b[at + 1] << 8);
        at += 2;
        return true;
    }
    bool u32(uint32_t &v) {
        if (left() < 4) return false;
        // Each byte is widened to unsigned before shifting, since a uint8_t would otherwise
        // promote to int and a top byte of 0x80 or more would be shifted into the sign bit.
        v = static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
            static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
        at += 4;
        return true;
    }
    bool s32(int32_t &v) {
        uint32_t u;
        if (!u32(u)) return false;
        v = static_cast<int32_t>(u);
        return true;
    }
    // A value of 1, 2 or 4 bytes, widened without sign (storing it keeps
    // its low bits).
    bool value(int size, int32_t &v) {
        if (size == 1) {
            uint8_t x;
            if (!u8(x)) return false;
            v = x;
        } else if (size == 2) {
            uint16_t x;
            if (!u16(x)) return false;
            v = x;
        } else {
            if (!s32(v)) return false;
        }
        return true;
    }
    // A u8 length that counts the zero, then the bytes; the text ends at
    // its first zero.
    bool str(std::string &s) {
        uint8_t len;
        // The length byte is consumed first, then checked against what remains. For the bytes 4
        // 'a' 'b' 'c' 0 the text is "abc" and the cursor moves five bytes in all; a length of 0
        // gives an empty string. The cursor skips the full stored length even when a zero ends the
        // text sooner, so the next field still lines up.
        if (!u8(len) || left() < len) return false;
        const char *p = reinterpret_cast<const char *>(b.data() + at);
        s.assign(p, strnlen(p, len));
        at += len;
        return true;
    }
};

// Reads the named entry; false when the directory has none.
bool read_entry(spec_directory *sd, bFILE *fp, const char *name, entry_data &e) {
    // Callers reuse one entry_data for entry after entry, so it is emptied before the lookup; a
    // missing entry then leaves no bytes of the previous one behind.
    e.b.clear();
    e.at = 0;
    e.declared = 0;
    spec_entry *se = sd->find(name);
    if (!se) return false;
    e.declared = se->size;
    fp->seek(static_cast<long>(se->offset), 0);
    // Grown as bytes arrive, so that a size the stream cannot back costs
    // nothing.
    size_t want = se->size;
    // A size of 150000 is read as 65536, 65536 and 18928 bytes. If the directory claims gigabytes
    // but the stream holds 1000 bytes, the buffer grows to 65536, is cut back to 1000 and the loop
    // ends.
    while (e.b.size() < want) {
        size_t chunk = want - e.b.size();
        if (chunk > 65536) chunk = 65536;
        size_t old = e.b.size();
        e.b.resize(old + chunk);
        size_t got = fp->read(e.b.data() + old, chunk);
        e.b.resize(old + got);
        if (got < chunk) break;
    }
    // True means that the directory has the entry, not that all its bytes came. Callers have to
    // test the reads, left() or complete() themselves.
    return true;
}

bool sizes_ok(uint64_t w, uint64_t h) {
    // The arguments are 64 bits wide so that the product cannot wrap, even for two full 32-bit
    // sizes. 1000 x 200 is exactly the cell limit and passes; 1000 x 201 is refused.
    return w >= 1 && w <= 65535 && h >= 1 && h <= 65535 && w * h <= static_cast<uint64_t>(kMaxLevelCells);
}

const char *sym_text(const LSymbol *s) {
    return s ? const_cast<LSymbol *>(s)->GetName()->GetString() : "";
}

// The level being read, for the messages.
const char *reading_name = "";

// Gives false so that a reading step can print its message and fail in one return statement.
bool damaged(const char *what) {
    std::printf("Unable to read level '%s': %s\n", reading_name, what);
    return false;
}

// The counterpart of damaged() for load_player_info, where 0 already means that the level loads
// without saved players and -1 is what fails the load.
int players_damaged(const char *what) {
    damaged(what);
    return -1;
}

bool symbol_has_value(const char *name) {
    LSymbol *s = LSymbol::Find(name);
    return s && s->value && s->value != l_undefined;
}

// A map entry: u32 width, u32 height, then the words.
bool read_map(entry_data &e, uint16_t *&map, uint16_t &w, uint16_t &h, const char *what) {
    // The size limits and the byte count are both checked before anything is allocated, so a
    // refused map leaves `map`, `w` and `h` as they were. After the check the u16 reads in the
    // loop cannot fail, which is why their results are ignored.
    uint32_t mw, mh;
    if (!e.u32(mw) || !e.u32(mh)) return damaged(what);
    if (!sizes_ok(mw, mh)) {
        std::string m = std::string(what) + " has an impossible size";
        return damaged(m.c_str());
    }
    const size_t cells = static_cast<size_t>(mw) * mh;
    if (e.left() < cells * 2) {
        std::string m = std::string(what) + " is cut short";
        return damaged(m.c_str());
    }
    map = static_cast<uint16_t *>(std::malloc(cells * 2));
    FEROX_CHECK(map, "out of memory for the level maps");
    for (size_t i = 0; i < cells; i++) e.u16(map[i]);
    w = static_cast<uint16_t>(mw);
    h = static_cast<uint16_t>(mh);
    return true;
}

void show_warning(const char *text) {
    if (world_services.show_help)
        world_services.show_help(text);
    else
        std::printf("%s\n", text);
}

uint16_t *blank_map(uint16_t w, uint16_t h) {
    // calloc makes every cell tile 0 with no flags set.
    auto *m = static_cast<uint16_t *>(std::calloc(static_cast<size_t>(w) * h, 2));
    FEROX_CHECK(m, "out of memory for the level maps");
    return m;
}

// The progress title: the localised format with the level's name in
// place of its "%s"; any other '%' is kept as it is (the format comes
// from a script).
std::string progress_title(const char *lev_name) {
    const char *fmt = world_services.symbol_str ? world_services.symbol_str("loading") : nullptr;
    if (!fmt) return lev_name;
    std::string s = fmt;
    size_t at = s.find("%s");
    // Plain text replacement rather than printf formatting, so a stray conversion in the script's
    // text cannot read arguments that do not exist. Without a "%s" the level's name is simply left
    // out.
    if (at != std::string::npos) s.replace(at, 2, lev_name);
    return s;
}

// Indexed copies of a list, 1-based (entry 0 is null).
std::vector<game_object *> indexed(object_node *list) {
    // The files number list members from 1, so the null in front lets a stored number be used
    // directly as an index: for a list A, B, number 2 is B. Valid numbers are those from 1 to
    // size() - 1.
    std::vector<game_object *> v(1, nullptr);
    for (; list; list = list->next) v.push_back(list->me);
    return v;
}

}  // namespace

bool locate_var(bFILE *fp, spec_directory *sd, const char *name, int size) {
    spec_entry *se = sd->find(name);
    if (!se) return false;
    fp->seek(static_cast<long>(se->offset), 0);
    uint8_t st = 0;
    if (fp->read(&st, 1) != 1) return false;
    // The range test comes first so that RC_type_size is not asked about an unknown storage type.
    // On success the stream stands just after the type byte, at the first value.
    return st <= 2 && RC_type_size(st) == size;
}

// ---------------------------------------------------------------------------
// Maps and options

bool level::load_maps(spec_directory *sd, bFILE *fp) {
    entry_data e;
    bool have_fg = read_entry(sd, fp, "fgmap", e);
    // An entry that is present but malformed fails the load, while one that is absent only brings
    // a warning, as long as the other map exists.
    if (have_fg && !read_map(e, map_fg, fg_width, fg_height, "the foreground map")) return false;
    if (!have_fg) show_warning("Warning foreground map missing");
    progress_update(5);

    bool have_bg = read_entry(sd, fp, "bgmap", e);
    if (have_bg && !read_map(e, map_bg, bg_width, bg_height, "the background map")) return false;
    if (!have_fg && !have_bg) return damaged("it has neither a foreground nor a background map");
    if (!have_bg) {
        show_warning("Warning background map missing");
        // An eighth of the foreground plus 8 spare tiles, in line with the 1/8 default scroll rate
        // in load_options: a foreground 200 tiles wide gets a background of 200 / 8 + 8 = 33.
        bg_width = static_cast<uint16_t>(fg_width / 8 + 8);
        bg_height = static_cast<uint16_t>(fg_height / 8 + 8);
        map_bg = blank_map(bg_width, bg_height);
    }
    // Has to come after the background is read, because its size is borrowed here. The check above
    // guarantees that a background exists when the foreground does not.
    if (!have_fg) {
        fg_width = bg_width;
        fg_height = bg_height;
        map_fg = blank_map(fg_width, fg_height);
    }
    progress_update(10);

    // Tiles the running game does not have become tile 0.
    const size_t fcells = static_cast<size_t>(fg_width) * fg_height;
    for (size_t i = 0; i < fcells; i++) {
        uint16_t &w = map_fg[i];
        // The low 14 bits are the tile number and the top two are flags. An unknown tile loses its
        // flags too. In a level file the top bit is cleared from known tiles, so 0x8005 becomes
        // 0x0005, while a save game keeps it; the other flag (0x4000) survives in both.
        if (foretile_id(w & 0x3fff) < 0)
            w = 0;
        else if (!from_save_game)
            w = static_cast<uint16_t>(w & 0x7fff);
    }
    const size_t bcells = static_cast<size_t>(bg_width) * bg_height;
    for (size_t i = 0; i < bcells; i++)
        if (backtile_id(map_bg[i] & 0x3fff) < 0) map_bg[i] = 0;
    return true;
}

bool level::load_options(spec_directory *sd, bFILE *fp) {
    entry_data e;
    uint8_t st;
    // These are globals that still hold the previous level's rate, so they are set to the default
    // before looking for the entry. An entry with another storage type leaves the default in
    // place.
    bg_xmul = 1, bg_xdiv = 8, bg_ymul = 1, bg_ydiv = 8;
    if (read_entry(sd, fp, "bg_scroll_rate", e) && e.u8(st) && st == 2) {
        int32_t v[4];
        for (int32_t &x : v)
            if (!e.s32(x)) return damaged("the background scroll rate is cut short");
        bg_xmul = v[0], bg_xdiv = v[1], bg_ymul = v[2], bg_ydiv = v[3];
    }

    if (read_entry(sd, fp, "area_list.v1", e) && e.u8(st) && st == 2) {
        uint32_t a;
        // Each area is 11 values of 4 bytes, 44 in all. Dividing the bytes left avoids the
        // overflow that multiplying an arbitrary count could cause: with 100 bytes left, a count
        // of 2 passes and 3 is refused. The s32 reads below rely on this check.
        if (!e.u32(a) || e.left() / 44 < a) return damaged("the area list is cut short");
        area_controller *tail = area_list;
        while (tail && tail->next) tail = tail->next;
        for (uint32_t i = 0; i < a; i++) {
            int32_t v[11];
            for (int32_t &x : v) e.s32(x);
            // Created with no successor and linked at the tail, so the list keeps the order of the
            // file. The eleven values must be taken in exactly this order.
            auto *ac = new area_controller(v[0], v[1], v[2], v[3], nullptr);
            ac->active = v[4];
            ac->ambient = v[5];
            ac->view_xoff = v[6];
            ac->view_yoff = v[7];
            ac->ambient_speed = v[8];
            ac->view_xoff_speed = v[9];
            ac->view_yoff_speed = v[10];
            if (tail)
                tail->next = ac;
            else
                area_list = ac;
            tail = ac;
        }
    }

    tick_counter = 0;
    if (read_entry(sd, fp, "tick_counter", e) && e.u8(st) && st == 2) {
        uint32_t t;
        if (!e.u32(t)) return damaged("the tick counter is cut short");
        tick_counter = t;
    }
    progress_update(15);
    return true;
}

// ---------------------------------------------------------------------------
// Objects

namespace {

// The current type of each stored type name (the last type of that name),
// 65535 for names the game lacks.
bool read_type_map(entry_data &e, uint32_t count, std::vector<int> &map) {
    // Names that find no match keep NO_TYPE. Both callers take `count` from a 16-bit field, which
    // bounds this allocation before the names themselves have been checked.
    map.assign(count, NO_TYPE);
    for (uint32_t i = 0; i < count; i++) {
        std::string n;
        if (!e.str(n)) return false;
        // Counts down so that the latest definition wins when several types share a name. The test
        // happens before the decrement, so index 0 is still visited and the unsigned counter ends
        // the loop without being used after it wraps.
        for (size_t t = object_names.size(); t-- > 0;)
            if (object_names[t] == n) {
                map[i] = static_cast<int>(t);
                break;
            }
    }
    return true;
}

// The current state of the type whose symbol has the name, among the
// states that have a sequence; stopped when there is none.
int32_t match_state(int type, const std::string &n) {
    if (type == NO_TYPE || type < 0 || type >= static_cast<int>(figures.size())) return stopped;
    const CharacterType *ct = figures[static_cast<size_t>(type)];
    if (!ct) return stopped;
    for (int s = 0; s < ct->state_count; s++)
        if (ct->has_sequence(s) && n == sym_text(ct->state_symbols[static_cast<size_t>(s)])) return s;
    return stopped;
}

int match_var_slot(int type, const std::string &n) {
    if (type == NO_TYPE || type < 0 || type >= static_cast<int>(figures.size())) return -1;
    const CharacterType *ct = figures[static_cast<size_t>(type)];
    if (!ct) return -1;
    // Gives the variable's slot in the object's lvars, which need not equal its position i in the
    // type's symbol list. Entries without a symbol are skipped.
    for (size_t i = 0; i < ct->var_symbols.size(); i++)
        if (ct->var_symbols[i] && n == sym_text(ct->var_symbols[i])) return ct->var_slots[i];
    return -1;
}

}  // namespace

// Creates the stored objects in file order, with their types and states.
// `state_map` maps each stored type's state numbers to the current type's
// (types may share one map).
static bool create_objects(level *lev, spec_directory *sd, bFILE *fp, uint32_t n,
                           const std::vector<int> &type_map,
                           const std::vector<const std::vector<int32_t> *> &state_map,
                           std::vector<game_object *> &made, std::vector<uint32_t> &stored_types) {
    entry_data e;
    uint8_t st;
    // A file without this entry is acceptable only if it announces no objects; otherwise damaged()
    // prints and the result is false.
    if (!read_entry(sd, fp, "type", e)) return n == 0 || damaged("the object types are missing");
    if (!e.u8(st) || st != 1) return damaged("the object types have the wrong storage type");
    // Checked before the reserve calls, so the memory asked for is bounded by bytes that are
    // really present.
    if (e.left() / 2 < n) return damaged("there are more objects than the object types hold");
    made.reserve(n);
    stored_types.reserve(n);
    for (uint32_t i = 0; i < n; i++) {
        uint16_t t = 0;
        e.u16(t);
        // An object of an unknown type is still created. The state and variable columns and the
        // link numbers all go by position in the file, so leaving one out would shift every later
        // object onto its neighbour's data. drop_unplaceable removes such objects once the numbers
        // are no longer needed.
        int type = t < type_map.size() ? type_map[t] : NO_TYPE;
        auto *o = new game_object(type, true);
        o->next = nullptr;
        if (lev->last)
            lev->last->next = o;
        else
            lev->first = o;
        lev->last = o;
        lev->object_count++;
        made.push_back(o);
        // Keeps the file's own type number, not the current one, because the state and type
        // variable maps are indexed by it.
        stored_types.push_back(t);
        // Empties the temporary Lisp space after each object, so that whatever building it left
        // there does not pile up over a long list.
        LSpace::Tmp.Clear();
    }

    if (read_entry(sd, fp, "state", e) && e.u8(st) && st == 1) {
        if (e.left() / 2 < n) return damaged("the object states are cut short");
        for (uint32_t i = 0; i < n; i++) {
            uint16_t s = 0;
            e.u16(s);
            game_object *o = made[i];
            int32_t state = stopped;
            uint32_t t = stored_types[i];
            // Both numbers come from the file and are bounds-checked. Stored type 3 in state 5
            // becomes (*state_map[3])[5], and anything outside the maps stays `stopped`.
            if (o->type() && t < state_map.size() && s < state_map[t]->size()) state = (*state_map[t])[s];
            if (!o->type() || !o->has_sequence(state)) state = stopped;
            o->state = state;
            o->cur_frame = 0;
        }
    }
    return true;
}

static bool read_object_vars(spec_directory *sd, bFILE *fp, const std::vector<game_object *> &made) {
    entry_data e;
    const size_t n = made.size();
    // Goes by the running game's variables, not by the file's entries. A variable the file lacks,
    // or stores in another size, keeps the value the object was created with, and an entry the
    // game no longer knows is not looked at.
    for (int i = 0; i < simple_object::total_vars(); i++) {
        const char *vn = simple_object::var_name(i);
        if (!read_entry(sd, fp, vn, e)) {
            std::printf("Warning : load level -> no previous var %s\n", vn);
            continue;
        }
        uint8_t st;
        if (!e.u8(st)) return damaged("an object variable has no storage type");
        if (st != simple_object::var_type(i)) {
            std::printf("Warning : load level -> var '%s' size changed\n", vn);
            continue;
        }
        const int size = RC_type_size(st);
        if (e.left() / static_cast<size_t>(size) < n) {
            std::string m = std::string("the object variable ") + vn + " is cut short";
            return damaged(m.c_str());
        }
        // Each entry is one column: value k belongs to the k-th object created. The size check
        // above covers all n values, so value() cannot fail here.
        for (size_t k = 0; k < n; k++) {
            int32_t v = 0;
            e.value(size, v);
            made[k]->set_var(i, v);
        }
    }
    // A frame beyond the state's sequence starts the sequence again.
    for (game_object *o : made) {
        // Done after all columns are in, because a column may have changed the state or the frame
        // that create_objects set. An object of an unknown type has no sequence to measure against
        // and is passed over.
        CharacterType *t = o->type();
        if (!t) continue;
        sequence *seq = t->get_sequence(o->state);
        if (o->cur_frame < 0 || !seq || o->cur_frame >= seq->length()) o->cur_frame = 0;
    }
    return true;
}

bool level::load_objects(spec_directory *sd, bFILE *fp) {
    entry_data e;
    // The entry's presence decides the layout, and its name is matched letter for letter. Any
    // other spelling here would send current files to old_load_objects.
    if (!read_entry(sd, fp, "object_descripitions", e)) return old_load_objects(sd, fp);
    uint16_t types;
    if (!e.u16(types)) return damaged("the object type count is cut short");
    entry_data names;
    // Without type names no object can be matched, so the level loads with an empty object list;
    // that does not count as damage.
    if (!read_entry(sd, fp, "describe_names", names) || types == 0) return true;

    std::vector<int> type_map;
    if (!read_type_map(names, types, type_map)) return damaged("the object type names are cut short");

    entry_data se;
    if (!read_entry(sd, fp, "describe_states", se)) return true;
    std::vector<std::vector<int32_t>> state_map(types);
    for (uint32_t t = 0; t < types; t++) {
        uint16_t k;
        if (!se.u16(k)) return damaged("the state names are cut short");
        // Sized by the file's state count, since it is indexed by stored state numbers. States
        // that match nothing end up as `stopped`.
        state_map[t].assign(k, stopped);
        for (uint32_t s = 0; s < k; s++) {
            std::string n;
            if (!se.str(n)) return damaged("the state names are cut short");
            state_map[t][s] = match_state(type_map[t], n);
        }
    }

    entry_data le;
    const bool have_lvars = read_entry(sd, fp, "describe_lvars", le);
    std::vector<std::vector<int>> var_map;
    if (have_lvars) {
        var_map.resize(types);
        for (uint32_t t = 0; t < types; t++) {
            uint16_t k;
            if (!le.u16(k)) return damaged("the type variable names are cut short");
            // -1 marks a stored variable with no slot in the current type; its values are read and
            // dropped later.
            var_map[t].assign(k, -1);
            for (uint32_t s = 0; s < k; s++) {
                std::string n;
                if (!le.str(n)) return damaged("the type variable names are cut short");
                var_map[t][s] = match_var_slot(type_map[t], n);
            }
        }
    }

    uint32_t n = 0;
    if (read_entry(sd, fp, "object_list", e) && !e.u32(n)) return damaged("the object count is cut short");

    std::vector<const std::vector<int32_t> *> state_of_type;
    // These pointers refer to the elements of state_map, which must not be resized from here until
    // create_objects returns. Passing pointers lets old_load_objects share one map between all
    // types.
    for (const std::vector<int32_t> &m : state_map) state_of_type.push_back(&m);
    std::vector<game_object *> made;
    std::vector<uint32_t> stored_types;
    if (!create_objects(this, sd, fp, n, type_map, state_of_type, made, stored_types)) return false;

    if (have_lvars && read_entry(sd, fp, "lvars", e)) {
        for (size_t i = 0; i < made.size(); i++) {
            uint16_t count;
            if (!e.u16(count)) return damaged("the type variables are cut short");
            game_object *o = made[i];
            const uint32_t t = stored_types[i];
            bool stop = false;
            for (uint32_t k = 0; k < count; k++) {
                uint8_t st;
                if (!e.u8(st)) return damaged("the type variables are cut short");
                if (st != 2) {
                    stop = true;
                    continue;
                }
                int32_t v;
                if (!e.s32(v)) return damaged("the type variables are cut short");
                // The value has already been taken from the entry at this point. Dropping it only
                // now keeps the cursor in step for the variables and objects that follow.
                if (!o->type() || t >= var_map.size() || k >= var_map[t].size()) continue;
                int slot = var_map[t][k];
                if (slot >= 0 && slot < o->var_count()) o->lvars[slot] = v;
            }
            if (stop) break;
        }
    }
    return read_object_vars(sd, fp, made);
}

bool level::old_load_objects(spec_directory *sd, bFILE *fp) {
    entry_data e;
    // In this layout one entry holds the type names, state names and object count one after
    // another, so the same cursor runs through all three. The types, states and variables of the
    // objects still come from their own entries, through the same helpers as in the newer layout.
    if (!read_entry(sd, fp, "objects", e)) return true;
    uint16_t types;
    if (!e.u16(types)) return damaged("the object table is cut short");
    std::vector<int> type_map;
    if (!read_type_map(e, types, type_map)) return damaged("the object table is cut short");
    uint16_t states;
    if (!e.u16(states)) return damaged("the object table is cut short");
    // Only the built-in states keep their meaning in this layout.
    std::vector<int32_t> builtin(states, stopped);
    for (uint32_t s = 0; s < states; s++) {
        std::string n;
        if (!e.str(n)) return damaged("the object table is cut short");
        for (int k = 0; k < MAX_STATE; k++)
            if (n == state_names[k]) builtin[s] = k;
    }
    uint32_t n;
    if (!e.u32(n)) return damaged("the object table is cut short");
    // One map for every type: a copy per type would cost types x states.
    const std::vector<const std::vector<int32_t> *> state_map(types, &builtin);
    std::vector<game_object *> made;
    std::vector<uint32_t> stored_types;
    if (!create_objects(this, sd, fp, n, type_map, state_map, made, stored_types)) return false;
    return read_object_vars(sd, fp, made);
}

// ---------------------------------------------------------------------------
// Links

bool level::load_links(bFILE *fp, spec_directory *sd, object_node *save_list, object_node *exclude_list) {
    // Two number ranges share the signed target field: positive numbers are the level's objects
    // and negative ones the player objects. 7 is the seventh object, -2 the second player and 0
    // nobody. Owners can only be level objects.
    const std::vector<game_object *> objects = indexed(save_list), players = indexed(exclude_list);
    entry_data e;
    uint8_t st;
    if (read_entry(sd, fp, "object_links", e) && e.u8(st) && st == 2) {
        uint32_t L;
        if (!e.u32(L) || e.left() / 8 < L) return damaged("the object links are cut short");
        for (uint32_t i = 0; i < L; i++) {
            int32_t owner = 0, target = 0;
            e.s32(owner);
            e.s32(target);
            if (owner < 0) return damaged("an object link has a negative owner");
            // A negative owner fails the load, but one that is zero or too large costs just this
            // link.
            if (owner == 0 || static_cast<size_t>(owner) >= objects.size()) {
                std::printf("bad object link\n");
                continue;
            }
            // The target is negated in 64 bits because the lowest 32-bit value has no positive
            // counterpart. A target outside both ranges leaves `t` null and the link is dropped.
            game_object *t = nullptr;
            if (target > 0 && static_cast<size_t>(target) < objects.size())
                t = objects[static_cast<size_t>(target)];
            else if (target < 0 && -static_cast<int64_t>(target) < static_cast<int64_t>(players.size()))
                t = players[static_cast<size_t>(-static_cast<int64_t>(target))];
            if (t) objects[static_cast<size_t>(owner)]->add_object(t);
        }
    }

    if (read_entry(sd, fp, "light_links", e) && e.u8(st) && st == 2) {
        uint32_t M;
        if (!e.u32(M) || e.left() / 8 < M) return damaged("the light links are cut short");
        // Light numbers are positions in the global light list, starting at 1, so read_lights must
        // have filled that list before this runs.
        std::vector<light_source *> lights(1, nullptr);
        for (light_source *l = first_light_source; l; l = l->next) lights.push_back(l);
        for (uint32_t i = 0; i < M; i++) {
            uint32_t owner = 0, number = 0;
            e.u32(owner);
            e.u32(number);
            if (owner == 0 || owner >= objects.size()) {
                std::printf("bad object/light link\n");
                continue;
            }
            objects[owner]->add_light(number < lights.size() ? lights[number] : nullptr);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Players

namespace {

// A saved game's player data, read and checked before anything changes.
struct saved_players {
    std::vector<game_object *> focus;
    std::vector<bool> var_present;
    std::vector<std::vector<int32_t>> vars;  // [variable][view]
    bool have_rand = false;
    uint16_t rand = 0;
    bool have_weapons = false;
    // The file's weapon count, which may differ from the running game's total_weapons. It is also
    // the row length of `ammo`, so indexing has to use this value.
    uint32_t weapons = 0;
    std::vector<int32_t> ammo;  // [view * weapons + w]
    bool have_names = false;
    std::vector<std::string> names;
    bool have_ids = false;
    std::vector<uint8_t> ids;
    bool have_coop = false;
    std::string coop;
    bool have_keys = false;
    std::vector<uint8_t> keys;
};

void call_player_defaults() {
    LSymbol *s = LSymbol::Find("set_player_defaults");
    if (!s || !s->function || s->function == l_undefined) return;
    // The script function works on current_object, which is pointed at each view's player in turn
    // and restored at the end. The temporary Lisp space is wound back after each call.
    game_object *previous = current_object;
    for (view *v = player_list; v; v = v->next) {
        if (!v->focus) continue;
        current_object = v->focus;
        LSpaceMark mark = LSpace::Tmp.Mark();
        s->EvalFunction(nullptr);
        LSpace::Tmp.Restore(mark);
    }
    current_object = previous;
}

bool is_hex_id(const uint8_t *p) {
    // Reads exactly 32 bytes, so the caller must have checked the length. Upper-case digits are
    // refused.
    for (int i = 0; i < 32; i++)
        if (!((p[i] >= '0' && p[i] <= '9') || (p[i] >= 'a' && p[i] <= 'f'))) return false;
    return true;
}

void ask_for_owned_weapon() {
    if (total_weapons <= 0) return;
    for (view *v = player_list; v; v = v->next) {
        if (!v->ammo) continue;
        // An ammo value of -1 means that the weapon is not owned, while 0 is owned but empty. The
        // range test comes first because current_weapon may have come from a file and is used as
        // an index.
        bool owned = v->current_weapon >= 0 && v->current_weapon < total_weapons && v->ammo[v->current_weapon] != -1;
        if (!owned) {
            v->requested_weapon = 0;
            v->weapon_change_pending = 1;
        }
    }
}

// Objects of types the game lacks, and objects off the map's top or left,
// do not stay.  They go in one pass over the links and one over the list:
// deleting them one by one searches the list (and, for a linked object,
// every object's links) each time, which a file of many such objects
// turns into a wait without end.  Nothing else refers to them yet: the
// level has not been activated, so no tick, active or blocking list holds
// them, and only this file's objects link to them.
void drop_unplaceable(level *lev) {
    std::unordered_set<const game_object *> gone;
    for (game_object *o = lev->first; o; o = o->next)
        if (o->otype == NO_TYPE || o->x < 0 || o->y < 0) gone.insert(o);
    if (gone.empty()) return;
    // Links are cut before anything is freed, so that no surviving object keeps a pointer to a
    // deleted one. The index runs downwards so that a removal does not disturb the entries still
    // to be visited.
    for (game_object *q = lev->first; q; q = q->next)
        for (int i = q->object_link_count; i-- > 0;)
            if (gone.count(q->object_links[i])) q->simple_object::remove_object(q->object_links[i]);
    game_object *prev = nullptr;
    for (game_object *o = lev->first; o;) {
        game_object *next = o->next;
        if (!gone.count(o)) {
            prev = o;
            o = next;
            continue;
        }
        if (prev)
            prev->next = next;
        else
            lev->first = next;
        // `prev` is the last object kept so far, so removing the tail moves `last` back to it.
        // From A, B, C with A and C going, `first` and `last` both end at B and the count drops
        // from 3 to 1; if all go, both are null.
        if (lev->last == o) lev->last = prev;
        lev->object_count--;
        // Told before the delete, while the pointer is still valid.
        if (world_services.notify_deleted_object) world_services.notify_deleted_object(o);
        delete o;  // a view whose player it was keeps no object
        o = next;
    }
}

}  // namespace

int level::load_player_info(bFILE *fp, spec_directory *sd, object_node *save_list) {
    entry_data e;
    // Works in two phases: everything is read into `sp` and checked first, and only then are the
    // old views replaced. Each return before that point leaves the existing player list in place.
    if (!read_entry(sd, fp, "player_info", e)) {
        call_player_defaults();
        ask_for_owned_weapon();
        return 0;
    }
    if (!e.complete()) return players_damaged("the player data is cut short");
    const uint32_t size = e.declared;
    if (size < 4 || size % 4) {
        std::printf("Invalid player_info section size (%lu)\n", static_cast<unsigned long>(size));
        ask_for_owned_weapon();
        return 0;
    }
    uint32_t p = 0;
    e.u32(p);
    // The entry is a count followed by one object number per player, so the count must agree with
    // the size: 12 bytes mean (12 - 4) / 4 = 2 players. Disagreement refuses the player data
    // without failing the level.
    if (p != (size - 4) / 4 || p == 0) {
        std::printf("Invalid player count in player_info (%u, expected %u)\n", p, (size - 4) / 4);
        ask_for_owned_weapon();
        return 0;
    }
    const std::vector<game_object *> objects = indexed(save_list);
    saved_players sp;
    std::vector<bool> taken(objects.size(), false);
    for (uint32_t i = 0; i < p; i++) {
        uint32_t number = 0;
        e.u32(number);
        // One object cannot be the player object of two views.
        const bool bad = number == 0 || number >= objects.size() || taken[number];
        if (bad) {
            std::printf("Invalid player object reference %u in player_info\n", number);
            ask_for_owned_weapon();
            return 0;
        }
        taken[number] = true;
        sp.focus.push_back(objects[number]);
    }

    uint8_t st;
    sp.var_present.assign(static_cast<size_t>(total_view_vars()), false);
    sp.vars.assign(static_cast<size_t>(total_view_vars()), std::vector<int32_t>(p, 0));
    for (int i = 0; i < total_view_vars(); i++) {
        // A variable that is missing or has another storage type stays marked as absent and gets
        // its fallback once the new views exist.
        if (!read_entry(sd, fp, get_view_var_name(i), e) || !e.u8(st) || st != 2) continue;
        if (e.left() / 4 < p) return players_damaged("a view variable is cut short");
        for (uint32_t k = 0; k < p; k++) e.s32(sp.vars[static_cast<size_t>(i)][k]);
        sp.var_present[static_cast<size_t>(i)] = true;
    }
    if (read_entry(sd, fp, "random_start", e) && e.u8(st) && st == 2) {
        uint32_t r;
        if (!e.u32(r)) return players_damaged("the random position is cut short");
        sp.have_rand = true;
        sp.rand = static_cast<uint16_t>(r);
    }
    if (read_entry(sd, fp, "weapon_array", e) && e.u8(st) && st == 2) {
        uint32_t w;
        // Testing `w` first avoids a division by zero, and dividing avoids overflow in w * p. With
        // 8 weapons and 2 players, 64 bytes are needed: 64 / 4 / 8 = 2 passes. A count of 0 is
        // valid and gives an empty table.
        if (!e.u32(w) || (w && e.left() / 4 / w < p)) return players_damaged("the weapons are cut short");
        sp.have_weapons = true;
        sp.weapons = w;
        sp.ammo.resize(static_cast<size_t>(w) * p);
        for (int32_t &a : sp.ammo) e.s32(a);
    }
    if (read_entry(sd, fp, "player_names", e)) {
        sp.names.resize(p);
        for (std::string &n : sp.names)
            if (!e.str(n)) return players_damaged("the player names are cut short");
        sp.have_names = true;
    }
    // The ids are optional: a wrong length just leaves them out, as with the co-op record and the
    // keys below. The 64-bit product keeps a large player count from wrapping to a size that
    // happens to match.
    if (read_entry(sd, fp, "player_ids", e) && e.declared == 32ull * p && e.complete()) {
        sp.have_ids = true;
        sp.ids = e.b;
    }
    if (read_entry(sd, fp, "coop_state.v1", e) && e.declared <= kMaxCoopStateBytes && e.complete()) {
        sp.have_coop = true;
        sp.coop.assign(e.b.begin(), e.b.end());
    }
    if (read_entry(sd, fp, "player_keys", e) && e.declared == 64ull * p && e.complete()) {
        sp.have_keys = true;
        sp.keys = e.b;
    }

    // The old views go, with their player objects.
    view *old_list = player_list;
    // Has to be asked before the old views are deleted, as it depends on whether the shell's list
    // is the very one being freed.
    const bool game_showed_old = world_services.game_views && world_services.game_views() == old_list;
    for (view *v = old_list; v;) {
        view *next = v->next;
        if (game_object *f = v->focus) {
            f->controller = nullptr;
            v->focus = nullptr;
            // The old player object may be in the list of the level being left, which would
            // otherwise keep a pointer to freed memory.
            if (current_level && current_level != this) current_level->remove_object(f);
            // Objects of this file may link to it (as a player object).
            for (game_object *q = first; q; q = q->next) q->simple_object::remove_object(f);
            if (world_services.notify_deleted_object) world_services.notify_deleted_object(f);
            delete f;
        }
        delete v;
        v = next;
    }
    player_list = nullptr;

    view *tail = nullptr;
    std::vector<view *> views;
    // Views are created in file order, so views[k] corresponds to index k in every table of `sp`.
    // The link is set both ways: the view holds the object as its focus and the object holds the
    // view as its controller.
    for (game_object *f : sp.focus) {
        auto *v = new view(f, nullptr, 0);
        f->controller = v;
        if (tail)
            tail->next = v;
        else
            player_list = v;
        tail = v;
        views.push_back(v);
    }
    // The shell receives the new list after it is completely linked, since the pointer it was
    // showing has been freed.
    if (game_showed_old && level_file_services.set_game_views) level_file_services.set_game_views(player_list);

    const int tint_var = 44, upper_var = 45;
    // The outer loop goes over variables, so the tint (44) is settled for every view before the
    // upper tint (45), whose fallback reads v->tint. Swapping the loops keeps that order, but
    // reversing the variables would not.
    for (int i = 0; i < total_view_vars(); i++) {
        for (uint32_t k = 0; k < p; k++) {
            view *v = views[k];
            if (sp.var_present[static_cast<size_t>(i)]) {
                set_view_var_value(v, i, sp.vars[static_cast<size_t>(i)][k]);
            } else if (i == tint_var) {
                bool local = view_services.is_local && view_services.is_local(v);
                set_view_tint(v, local && view_services.player_lower_skin ? view_services.player_lower_skin()
                                                                          : v->player_number);
            } else if (i == upper_var) {
                bool local = view_services.is_local && view_services.is_local(v);
                set_view_upper_tint(v, local && view_services.player_upper_skin ? view_services.player_upper_skin()
                                                                                : v->tint);
            } else {
                set_view_var_value(v, i, 0);
            }
        }
    }
    rand_on = sp.have_rand ? sp.rand : 0;
    for (uint32_t k = 0; k < p; k++) {
        view *v = views[k];
        if (!v->ammo) continue;
        // Rows are indexed with the file's weapon count. With 5 weapons stored and 8 in the game,
        // player 1's weapon 2 is ammo[1 * 5 + 2] = ammo[7], and weapons 5 to 7 become -1, not
        // owned. Surplus stored weapons are ignored.
        for (int w = 0; w < total_weapons; w++) {
            int32_t a = sp.have_weapons && static_cast<uint32_t>(w) < sp.weapons
                            ? sp.ammo[static_cast<size_t>(k) * sp.weapons + static_cast<size_t>(w)]
                            : -1;
            v->ammo[w] = v->shown_ammo[w] = a;
        }
    }
    for (uint32_t k = 0; k < p; k++) {
        view *v = views[k];
        if (sp.have_names) copy_player_name(v->name, sizeof v->name, sp.names[k].c_str());
        // Cleared first, so that an id that is missing or is not 32 lower-case hex digits leaves
        // no earlier text behind.
        std::memset(v->identity, 0, sizeof v->identity);
        if (sp.have_ids && is_hex_id(sp.ids.data() + 32 * k)) std::memcpy(v->identity, sp.ids.data() + 32 * k, 32);
        if (sp.have_keys) {
            // Each player has 64 bytes, split into two halves of 32: player 1's start at byte 64
            // and the second half at byte 96.
            std::memcpy(v->keys_down, sp.keys.data() + 64 * k, 32);
            std::memcpy(v->keys_down_high, sp.keys.data() + 64 * k + 32, 32);
        }
    }
    // The hook's answer is not used: a refused co-op record does not fail the load.
    if (sp.have_coop && level_file_services.deserialize_coop_state) level_file_services.deserialize_coop_state(sp.coop);
    if (view_services.recalc_local_view_space) view_services.recalc_local_view_space();
    // Must follow the ammo and the view variables, since it compares the restored current weapon
    // with the restored ammo.
    ask_for_owned_weapon();
    return 1;
}

void level::load_cache_info(spec_directory *, bFILE *) {
    if (symbol_has_value("empty_cache")) return;
    // Prefers the stored first name, so a save game under another name still uses the profile of
    // the level it names: "a.lvl" gives "a.cpf".
    std::string pname = get_prof_assoc_filename(first_name ? first_name : name);
    cache.load_cache_prof_info(pname.c_str(), this);
}

// ---------------------------------------------------------------------------
// The reader

level::level(spec_directory *sd, bFILE *fp, const char *lev_name) {
    // The presence of player data is what makes a file a save game. This has to be known before
    // load_maps, which uses it to decide whether a tile's top bit is kept.
    from_save_game = sd && sd->find("player_info") ? 1 : 0;
    if (world_services.request_full_redraw) world_services.request_full_redraw();
    const std::string shown = lev_name ? lev_name : "";
    // Points into the local string `shown`, so it is set back to "" before the constructor
    // returns.
    reading_name = shown.c_str();
    // The title is formed only when something shows it (it asks the
    // script bindings for the localised format).
    if (progress_services.push) progress_push(progress_title(shown.c_str()).c_str());

    name = static_cast<char *>(std::malloc(shown.size() + 1));
    FEROX_CHECK(name, "out of memory");
    std::memcpy(name, shown.c_str(), shown.size() + 1);

    // Every later step runs only while `ok` holds, and a failure falls through to the end instead
    // of returning, so that load_fail, progress_pop and the reset of reading_name are reached.
    bool ok = sd && fp;
    if (!ok) damaged("there is no archive to read");
    entry_data e;
    if (ok && read_entry(sd, fp, "first name", e)) {
        std::string n;
        if (!e.str(n)) {
            ok = damaged("the first name is cut short");
        } else {
            first_name = static_cast<char *>(std::malloc(n.size() + 1));
            FEROX_CHECK(first_name, "out of memory");
            std::memcpy(first_name, n.c_str(), n.size() + 1);
        }
    } else if (ok) {
        first_name = static_cast<char *>(std::malloc(shown.size() + 1));
        FEROX_CHECK(first_name, "out of memory");
        std::memcpy(first_name, shown.c_str(), shown.size() + 1);
    }

    ok = ok && load_maps(sd, fp);
    ok = ok && load_options(sd, fp);
    ok = ok && load_objects(sd, fp);
    if (ok) progress_update(25);

    int had_players = 0;
    if (ok) {
        object_node *exclude_list = make_player_onodes(-1);
        // All objects other than those of the current players, in the numbering the links and the
        // player data use. It has to be built after load_objects has filled the list.
        object_node *save_list = make_not_list(exclude_list);
        // Comes before load_links, which finds lights by their position in the list filled here.
        read_lights(sd, fp, shown.c_str());
        // Comes before load_player_info, which may delete the old player objects that negative
        // link targets refer to.
        ok = load_links(fp, sd, save_list, exclude_list);
        if (ok) {
            had_players = load_player_info(fp, sd, save_list);
            ok = had_players >= 0;
        }
        delete_object_list(save_list);
        delete_object_list(exclude_list);
    }

    if (ok) {
        // Waits until links and players have been resolved, because both go by object position;
        // dropping objects earlier would shift the numbers.
        drop_unplaceable(this);
        load_cache_info(sd, fp);
        // Saved players mean a game in progress, which continues as stored. Otherwise the objects
        // are notified of the reload and the current players are put into the level.
        if (had_players <= 0) {
            level *previous = current_level;
            current_level = this;
            // The scripts may delete objects: those are freed afterwards and
            // not notified once they are gone.
            std::vector<game_object *> all;
            for (game_object *o = first; o; o = o->next) all.push_back(o);
            // A raised pass depth defers deletions, so the pointers in `all` stay valid during the
            // loop. It is lowered again before free_deferred releases what the scripts deleted.
            pass_depth++;
            for (game_object *o : all)
                if (!o->deleted_in_pass) o->reload_notify();
            pass_depth--;
            free_deferred();
            current_level = previous;
            insert_players();
        }
    } else {
        load_fail();
    }
    progress_pop();
    reading_name = "";
}

}  // namespace ferox
