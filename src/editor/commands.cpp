// The editor's one-line commands, run from the console, from keys and
// menus, and from scripts (do_command).

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bindings/language.h"
#include "bindings/symbols.h"
#include "editor/console.h"
#include "editor/editor.h"
#include "interpreter/lisp.h"
#include "platform/event.h"
#include "media/image.h"
#include "media/timage.h"
#include "platform/settings.h"
#include "platform/sound.h"
#include "platform/setup.h"
#include "platform/video.h"
#include "shell/game.h"
#include "world/game_palette.h"
#include "world/services.h"
#include "world/cache.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/level.h"
#include "world/light.h"
#include "world/objects.h"
#include "world/tiles.h"
#include "world/view.h"

namespace ferox {

// Turns a key into an AI type for `set_aitype` given without a number; a negative result makes
// that command do nothing.
int aitype_for_key(int key);

namespace {

void redraw() {
    if (the_game) the_game->request_redraw();
}

void show_text(const char *symbol) {
    if (the_game) the_game->show_help(symbol_str(symbol));
}

// A language text with one string in it, shown as plain text when it does
// not hold exactly that.
void show_text_with(const char *symbol, const char *arg) {
    const char *text = symbol_str(symbol);
    char line[300];
    // The text itself becomes the printf format, so a conversion other than the one string would
    // read an argument that is not passed. With the arg "cave", "now %s" gives "now cave"; a text
    // without a conversion takes the other branch and is printed unchanged.
    if (format_fits(text, "s"))
        std::snprintf(line, sizeof line, text, arg);
    else
        std::snprintf(line, sizeof line, "%s", text);
    if (the_game) the_game->show_help(line);
}

void play_delete_sound() {
    // S_DELETE_SND is -1 when the start-up script gives it no number, so it must be tested before
    // it is used as a cache id.
    if (S_DELETE_SND < 0 || !sound_is_initialized()) return;
    if (sound_effect *e = cache.sfx(S_DELETE_SND))
        e->play(static_cast<float>(settings.audio.sound_volume * 0.5), 1.0f, 128);
}

// Whole decimal numbers, as many as asked for; false when one is missing
// or is not a number.
bool read_ints(const char *text, int *out, int count) {
    // "64 40" gives 64 and 40, while "64x40" fails at the x. Text after the last number asked for
    // is not looked at as long as a blank separates it. On false, `out` may already hold the
    // earlier numbers, so callers must not use it.
    const char *p = text;
    for (int i = 0; i < count; i++) {
        while (*p == ' ' || *p == '\t') p++;
        char *end = nullptr;
        // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
        // reject a good number.
        errno = 0;
        const long v = std::strtol(p, &end, 10);
        if (end == p || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
        if (*end && *end != ' ' && *end != '\t') return false;
        out[i] = static_cast<int>(v);
        p = end;
    }
    return true;
}

// The last object type of that name, or -1.
int type_named(const char *name) {
    int found = -1;
    for (size_t i = 0; i < object_names.size(); i++)
        if (object_names[i] == name) found = static_cast<int>(i);
    return found;
}

vx::Vec2<int> pointer_world() { return the_game ? the_game->MouseToGame(dlast) : dlast; }

// The foreground cell under dlast, or false outside the level.
bool fg_cell(vx::Vec2<int> &cell) {
    // True promises that current_level is set and that the cell lies inside it; `fg_select` and
    // `toggle_fg_raise` index the map on that promise alone.
    if (!current_level || !the_game || f_wid <= 0 || f_hi <= 0) return false;
    cell = the_game->GetFgTile(dlast);
    return cell.x >= 0 && cell.y >= 0 && cell.x < current_level->fg_width && cell.y < current_level->fg_height;
}

int sequence_memory(CharacterType *t, int state) {
    // -1 keeps "no such sequence" apart from a sequence of 0 bytes: show_char_mem leaves out the
    // first and still lists the second.
    if (!t || !t->has_sequence(state)) return -1;
    return t->sequences[static_cast<size_t>(state)]->MemUsage();
}

}  // namespace

void dev_controll::show_mem() {
    int fg_count = 0, fg_bytes = 0;
    for (int i = 0; i < nforetiles; i++) {
        const int id = foretiles[static_cast<size_t>(i)];
        // Only tiles already in the cache count, so the report shows memory in use rather than the
        // size of the whole tile set.
        if (id < 0 || !cache.loaded(id)) continue;
        foretile *t = cache.foret(id);
        fg_count++;
        const vx::Vec2<int> sz = t->sprite ? t->sprite->Size() : vx::Vec2<int>(0, 0);
        // A 30x15 sprite with an outline count of 10 adds 450 + 20 + 8 = 478; a tile without a
        // sprite or outline still adds the fixed 8.
        fg_bytes += sz.x * sz.y + 2 * (t->outline ? t->outline->count : 0) + 8;
    }
    int bg_count = 0, bg_bytes = 0;
    for (int i = 0; i < nbacktiles; i++) {
        const int id = backtiles[static_cast<size_t>(i)];
        if (id < 0 || !cache.loaded(id)) continue;
        backtile *t = cache.backt(id);
        bg_count++;
        const vx::Vec2<int> sz = t->image ? t->image->Size() : vx::Vec2<int>(0, 0);
        bg_bytes += sz.x * sz.y + 6;
    }
    int char_bytes = 0;
    // `figures` can hold null entries; sequence_memory answers -1 for them, and the test below
    // drops it.
    for (CharacterType *t : figures)
        for (int s = 0; s < 11; s++) {
            const int m = sequence_memory(t, s);
            if (m > 0) char_bytes += m;
        }
    std::printf("%d loaded foretiles=%d bytes\n", fg_count, fg_bytes);
    std::printf("%d loaded backtiles=%d bytes\n", bg_count, bg_bytes);
    std::printf("%d character=%d bytes\n", total_objects, char_bytes);
}

void dev_controll::show_char_mem(const char *type_name) {
    const int type = type_named(type_name);
    // A type can have a name without a loaded figure, so an unknown name and a missing figure end
    // in the same message.
    if (type < 0 || type >= static_cast<int>(figures.size()) || !figures[static_cast<size_t>(type)]) {
        std::printf("No character '%s' defined\n", type_name);
        return;
    }
    CharacterType *t = figures[static_cast<size_t>(type)];
    int total = 0;
    for (int s = 0; s < 11; s++) {
        const int m = sequence_memory(t, s);
        if (m < 0) continue;
        // The symbol list may be shorter than the range of states walked here; a state without a
        // symbol is printed as "?".
        LSymbol *sym = s < static_cast<int>(t->state_symbols.size()) ? t->state_symbols[static_cast<size_t>(s)] : nullptr;
        const char *name = sym && sym->GetName() ? sym->GetName()->GetString() : "?";
        std::printf("(%s=%d)", name, m);
        total += m;
    }
    std::printf("\ntotal=%d\n", total);
}

// A line that starts with "(" goes to the interpreter whole; otherwise the first word picks the
// branch by exact, case-sensitive match, and an unknown word does nothing. `ev` matters only to
// `set_aitype`, which may take its type from the key.
void dev_controll::do_command(const char *line, Event &ev) {
    if (!line) return;
    if (line[0] == '(') {
        eval_editor_line(line);
        return;
    }
    size_t word = 0;
    while (line[word] && !std::isspace(static_cast<unsigned char>(line[word]))) word++;
    const std::string name(line, word);
    // For "size 64 40" this points at "64 40"; for "quit" it points at the closing zero, so `*arg`
    // tests for an argument and `arg` is never null. Just one blank is skipped: a second one stays
    // part of the text for `name`, `load` and `create`, while read_ints passes over it.
    const char *arg = line[word] ? line + word + 1 : line + word;
    // The selected object wins over the edited one in `to_front`, `to_back` and `set_aitype`.
    game_object *selection = selected_object ? selected_object : edit_object;
    level *lev = current_level;

    if (name == "active") {
        if (!lev) return;
        for (game_object *o = lev->first_active; o; o = o->next_active) {
            // The type number is checked against both tables, since either may be too short for
            // it; the line then shows "?" or ranges of 0.
            const bool typed = o->otype < figures.size() && figures[o->otype];
            std::printf("%s %d %d %d %d\n", o->otype < object_names.size() ? object_names[o->otype].c_str() : "?", o->x,
                        o->y, typed ? figures[o->otype]->range_x : 0, typed ? figures[o->otype]->range_y : 0);
        }
    } else if (name == "unchop") {
        if (!lev || !the_game) return;
        int wh[2];
        if (!read_ints(arg, wh, 2)) {
            show_text("unchop1");
            return;
        }
        const vx::Vec2<int> start = the_game->GetBgTile(dlast);
        if (start.x < 0 || start.y < 0 || start.x >= lev->bg_width || start.y >= lev->bg_height || b_wid <= 0 ||
            b_hi <= 0)
            return;
        if (wh[0] < 1 || wh[1] < 1) {
            show_text("unchop1");
            return;
        }
        std::printf("unchopped %dx%d to ", wh[0], wh[1]);
        // Rounds up to whole tiles: with b_wid 160, a width of 320 gives 2 columns and 321 gives
        // 3. The sum is done in long long because a width near INT_MAX would overflow an int. The
        // check above has already ruled out a zero divisor.
        const int cols = static_cast<int>((static_cast<long long>(wh[0]) + b_wid - 1) / b_wid);
        const int rows = static_cast<int>((static_cast<long long>(wh[1]) + b_hi - 1) / b_hi);
        // Only cells of the map, and only tiles that exist.
        long long tile = cur_bg;
        for (int y = 0; y < rows && start.y + y < lev->bg_height; y++)
            for (int x = 0; x < cols; x++, tile++) {
                if (tile < 0 || tile >= nbacktiles) continue;
                if (start.x + x >= lev->bg_width) continue;
                the_game->PutBg({start.x + x, start.y + y}, static_cast<int>(tile));
            }
        std::printf("%dx%d\n", cols, rows);
    } else if (name == "center") {
        for (view *v = the_game ? the_game->first_view() : player_list; v; v = v->next) {
            v->pan_x = v->pan_y = 0;
            v->shift_right = v->shift_down = 0;
        }
        redraw();
    } else if (name == "size") {
        if (!lev) return;
        int wh[2];
        if (!read_ints(arg, wh, 2)) {
            show_text("size1");
            return;
        }
        lev->set_size(wh[0], wh[1]);  // refuses what no level can have, with a message
        // The level's own dimensions tell whether the change was accepted; asking for the size it
        // already has also reports success.
        if (lev->fg_width == wh[0] && lev->fg_height == wh[1]) {
            std::printf("level is now %dx%d\n", wh[0], wh[1]);
            redraw();
        }
    } else if (name == "name") {
        if (!lev) return;
        if (*arg) {
            // The level's name is a malloc block, so its replacement must come from malloc too and
            // not from new[].
            std::free(lev->name);
            const size_t n = std::strlen(arg);
            lev->name = static_cast<char *>(std::malloc(n + 1));
            std::memcpy(lev->name, arg, n + 1);
        }
        show_text_with("name_now", lev->name ? lev->name : "");
    } else if (name == "set_first_level") {
        // A path too long for `level_file` is cut to fit. `load STARTING_LEVEL` reads the path
        // back from here.
        std::snprintf(level_file, sizeof level_file, "%s", arg);
        std::printf("first level will be '%s'\n", level_file);
    } else if (name == "load") {
        if (!the_game) return;
        const std::string file = std::strcmp(arg, "STARTING_LEVEL") == 0 ? std::string(level_file) : std::string(arg);
        std::printf("loading '%s'\n", file.c_str());
        the_game->load_level(file.c_str());
        // The editor's object and area pointers refer to the level just replaced and must go
        // before anything uses them. For the same reason `current_level` is read again below
        // instead of using `lev`.
        forget_level();
        if (current_level) current_level->unactivate_all();
        redraw();
    } else if (name == "mem") {
        if (*arg)
            show_char_mem(arg);
        else
            show_mem();
    } else if (name == "esave") {
        show_text("esave");
        if (dev_tools.save_palettes) dev_tools.save_palettes(*this);
    } else if (name == "delete") {
        if (selected_object) {
            if (!lev) return;
            // An object with a controller can't be deleted in either mode; another attacker is
            // protected only while edit mode (bit 1 of `dev`) is off.
            if (selected_object->controller || (!(dev & 1) && lev->is_attacker(selected_object))) {
                show_text("nd_player");
            } else {
                game_object *o = selected_object;
                lev->delete_object(o);  // the editor is told and forgets it
                selected_object = nullptr;
                play_delete_sound();
            }
        } else if (selected_light && !edit_light) {
            light_source *l = selected_light;
            // Cleared before the light is destroyed, so that the selection does not point at a
            // dead light meanwhile. Without a level there is no list to take it from, and it is
            // deleted directly.
            selected_light = nullptr;
            if (lev)
                lev->remove_light(l);
            else
                delete_light(l);
            play_delete_sound();
        } else {
            show_text("d_nosel");
        }
        redraw();
    } else if (name == "create") {
        if (!lev || !the_game) return;
        const int type = type_named(arg);
        if (type < 0) {
            char text[200];
            std::snprintf(text, sizeof text, "No such object type : %s\n", arg);
            the_game->show_help(text);
            return;
        }
        const vx::Vec2<int> w = pointer_world();
        game_object *o = create(type, w.x, w.y);
        lev->add_object(o);
        // As the edited object, the new one is what a following `move` picks up when nothing is
        // selected.
        edit_object = o;
        last_created_type = type;
        redraw();
    } else if (name == "move") {
        if (selected_object) {
            // The moving state works on edit_object, so a selected object takes that place first
            // and replaces whatever was edited before.
            edit_object = selected_object;
            state = DEV_MOVING;
        } else if (edit_object) {
            state = DEV_MOVING;
        } else if (the_game) {
            the_game->show_help("No object selected");
        }
    } else if (name == "move_light") {
        if (selected_light) {
            edit_light = selected_light;
            state = DEV_MOVE_LIGHT;
        } else if (edit_light) {
            state = DEV_MOVE_LIGHT;
        } else if (the_game) {
            the_game->show_help("No light selected");
        }
    } else if (name == "clear_auto") {
        if (!lev) return;
        for (int y = 0; y < lev->fg_height; y++)
            for (int x = 0; x < lev->fg_width; x++) lev->put_fg(x, y, lev->get_fg(x, y) & 0x7fff);
    } else if (name == "fg_select") {
        vx::Vec2<int> c;
        if (!fg_cell(c)) return;
        // Drops both flag bits, 0x8000 and 0x4000, so cur_fg holds a bare tile number: 0x4005
        // gives 5.
        cur_fg = current_level->get_fg(c.x, c.y) & 0x3fff;
        if (dev_tools.recenter_fg_window) dev_tools.recenter_fg_window();
        redraw();
    } else if (name == "toggle_fg_raise") {
        vx::Vec2<int> c;
        if (!fg_cell(c)) return;
        // Flips only the raised bit: 0x0005 becomes 0x4005, and a second call restores it.
        current_level->put_fg(c.x, c.y, current_level->get_fg(c.x, c.y) ^ 0x4000);
    } else if (name == "fg_add") {
        // With no tiles the upper limit below would be -1, which is no tile number.
        if (nforetiles <= 0) return;
        int n = 1;
        if (*arg && !read_ints(arg, &n, 1)) return;
        // Moves by one without an argument and stops at both ends: of 100 tiles, 98 plus 5 gives
        // 99, and a large negative step gives 0. The wide type keeps the sum from overflowing
        // before it is limited.
        long long v = static_cast<long long>(cur_fg) + n;
        if (v < 0) v = 0;
        if (v > nforetiles - 1) v = nforetiles - 1;
        cur_fg = static_cast<int32_t>(v);
        if (dev_tools.recenter_fg_window) dev_tools.recenter_fg_window();
    } else if (name == "restart") {
        if (lev) lev->restart();
    } else if (name == "quit") {
        if (the_game) the_game->end_session();
    } else if (name == "to_front") {
        if (!lev) return;
        if (selection)
            lev->to_front(selection);
        else
            show_text("forward?");
    } else if (name == "to_back") {
        if (!lev) return;
        if (selection)
            lev->to_back(selection);
        else
            show_text("back?");
    } else if (name == "set_aitype") {
        if (!selection) {
            show_text("aitype");
            return;
        }
        int n = 0;
        if (*arg) {
            if (!read_ints(arg, &n, 1) || n < 0 || n > 255) return;
        } else {
            // Without a number the type comes from the key that triggered the command.
            n = aitype_for_key(ev.key);
            if (n < 0) return;
        }
        // Changing the type can run a script; editor_change_aitype catches its errors, so control
        // returns here and the redraw follows either way.
        editor_change_aitype(selection, n);
        redraw();
    }
}

}  // namespace ferox
