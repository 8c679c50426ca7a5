// Built-ins: views, players, the random counter, game flow, story scenes and
// network play.
//
// The view built-ins act on the view of the current object (only player
// objects have one).  What happens without a view differs from built-in to
// built-in, as scripts have always relied on: some break, some print a
// line and give 0 or nil, some ignore the call.  Those that players' scripts
// call every tick (keys, suggestions, weapons) allocate nothing.

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/wrap.h"
#include "bindings/builtin_support.h"
#include "bindings/builtins.h"
#include "bindings/handles.h"
#include "bindings/language.h"
#include "bindings/symbols.h"
#include "interpreter/lisp.h"
#include "media/file.h"
#include "media/pcx.h"
#include "media/lockstep_random.h"
#include "platform/event.h"
#include "platform/gamepad.h"
#include "platform/settings.h"
#include "platform/video.h"
#include "world/chars.h"
#include "world/level.h"
#include "world/objects.h"
#include "world/packet.h"
#include "world/services.h"
#include "world/view.h"
#include "world/game_palette.h"

namespace ferox::cfun {

namespace {

// The first level's name holds this many characters.
constexpr size_t kMaxFirstLevelName = 99;

// Only the controller pointer decides whether an object counts as a player here. It comes back as
// it is, null included, so each caller has to choose what to do without a view.
view *view_of(const char *who) { return current(who)->controller; }

// The view, or a break with the message.
view *need_view(const char *who, const char *message) {
    // Callers use the result at once, as in need_view(...)->cx1, so the break must leave the
    // built-in instead of returning here. The message goes through "%s", which keeps a percent
    // sign in it from being read as a format.
    view *v = view_of(who);
    if (!v) lbreak("%s", message);
    return v;
}

// The view, or the argument list and "get_player_inputs : object has no
// view!" printed and null.
view *view_or_report(LObject *args, const char *who) {
    view *v = view_of(who);
    if (!v) {
        lprint(args);
        std::printf("get_player_inputs : object has no view!\n");
    }
    return v;
}

// The view of an object given as an argument.
view *view_of_object(LObject *value, const char *who) { return arg_object(value, who)->controller; }

// Valid numbers run from 0 to total_weapons - 1: with 8 weapons, 7 passes and 8 breaks. Callers
// index tables with the number straight afterwards, so they rely on the break not coming back.
void check_weapon(int32_t w) {
    if (w < 0 || w >= total_weapons) lbreak("weapon out of range (%d)\n", w);
}

// For built-ins with a single number. Those that take several use arg_list, which steps through
// the arguments.
int32_t first_number(LObject *args) { return lnumber_value(lcar(args)); }

// Checks an optional service hook and hands it back, so a call reads need(hook, who)(arguments).
// The hook expression is evaluated before the arguments, so an unset hook is reported before any
// argument written inside the call is read.
template <typename Fn>
Fn need(Fn fn, const char *who) {
    if (!fn) not_available(who);
    return fn;
}

}  // namespace

// --- Input and pointer -----------------------------------------------------

int32_t key_pressed(LObject *args) {
    // The view comes before the key code, so an object without one breaks even when the code is
    // out of range. A bad code with a view simply counts as not pressed.
    view *v = need_view("key_pressed", "object is not a player, cannot determine keypresses");
    int32_t code = first_number(args);
    if (code < 0 || code > 511) return 0;
    // The keys are two bitmaps of 256 bits, one bit for each key. Code 300 is in the high one: k
    // is 300 & 255 = 44, which is byte 5, bit 4.
    const uint8_t *bits = code < 256 ? v->keys_down : v->keys_down_high;
    const int k = code & 255;
    return (bits[k / 8] >> (k % 8)) & 1;
}

// Asks the shell instead of the view's bitmaps, so it also works for objects that have no view. If
// the hook is not set, no key counts as pressed.
int32_t local_key_pressed(LObject *args) {
    int32_t code = first_number(args);
    if (code < 0 || code > 511) return 0;
    return shell_services.local_key_down && shell_services.local_key_down(code);
}

// This getter and the six after it read one field of the current object's view. The arguments
// matter only without a view, when they are printed. The 0 given then looks the same as a stored
// 0, so a script can't tell the two apart by the result.
int32_t player_x_suggest(LObject *args) {
    view *v = view_or_report(args, "player_x_suggest");
    return v ? v->x_suggestion : 0;
}
int32_t player_y_suggest(LObject *args) {
    view *v = view_or_report(args, "player_y_suggest");
    return v ? v->y_suggestion : 0;
}
int32_t player_b1_suggest(LObject *args) {
    view *v = view_or_report(args, "player_b1_suggest");
    return v ? v->b1_suggestion : 0;
}
int32_t player_b2_suggest(LObject *args) {
    view *v = view_or_report(args, "player_b2_suggest");
    return v ? v->b2_suggestion : 0;
}
int32_t player_b3_suggest(LObject *args) {
    view *v = view_or_report(args, "player_b3_suggest");
    return v ? v->b3_suggestion : 0;
}
int32_t player_pointer_x(LObject *args) {
    view *v = view_or_report(args, "player_pointer_x");
    return v ? v->pointer_x : 0;
}
int32_t player_pointer_y(LObject *args) {
    view *v = view_or_report(args, "player_pointer_y");
    return v ? v->pointer_y : 0;
}

// --- Camera and view -------------------------------------------------------

int32_t view_x1(LObject *) { return need_view("view_x1", "object has no view : view_x1")->cx1; }
int32_t view_y1(LObject *) { return need_view("view_y1", "object has no view : view_x1")->cy1; }
int32_t view_x2(LObject *) { return need_view("view_x2", "object has no view : view_x1")->cx2; }
int32_t view_y2(LObject *) { return need_view("view_y2", "object has no view : view_x1")->cy2; }

// A positive number lowers last_y: 100 with an argument of 20 becomes 80. The script may pass any
// 32-bit number, and overflow in a plain signed subtraction would be undefined, hence wrap_sub.
int32_t view_push_down(LObject *args) {
    view *v = need_view("view_push_down", "object has no view : view_push_down");
    v->last_y = wrap_sub(v->last_y, first_number(args));
    return 0;
}

// Works on the object given as the first argument, not on the current one. The amount is read
// before the view is tested, and the result is 1 in both cases, so only the printed line shows
// that nothing was set.
int32_t set_shift_down(LObject *args) {
    arg_list a(args);
    view *v = view_of_object(a.next(), "set_shift_down");
    int32_t amount = a.number();
    if (v)
        v->shift_down = amount;
    else
        std::printf("set shift: object is not a focus\n");
    return 1;
}

int32_t set_shift_right(LObject *args) {
    arg_list a(args);
    view *v = view_of_object(a.next(), "set_shift_right");
    int32_t amount = a.number();
    if (v)
        v->shift_right = amount;
    else
        std::printf("set shift: object is not a focus\n");
    return 1;
}

// Like its setter it takes the object as an argument. lget_view has to leave the built-in when
// there is no view, because the next line reads through v.
int32_t shift_down(LObject *args) {
    view *v = view_of_object(lcar(args), "shift_down");
    if (!v) lget_view("shift_down");
    return v->shift_down;
}

int32_t shift_right(LObject *args) {
    view *v = view_of_object(lcar(args), "shift_right");
    if (!v) lget_view("shift_right");
    return v->shift_right;
}

int32_t set_no_scroll_range(LObject *args) {
    arg_list a(args);
    view *v = view_of_object(a.next(), "set_no_scroll_range");
    if (!v) lget_view("set_no_scroll_range");
    // The four numbers are read in separate statements, which fixes the order scripts must give
    // them in: left, top, right, bottom.
    v->no_xleft = a.number();
    v->no_ytop = a.number();
    v->no_xright = a.number();
    v->no_ybottom = a.number();
    return 0;
}

// The right side of an assignment is evaluated first, so the number is read before the view is
// looked up. An object without a view breaks after that.
int32_t freeze_player(LObject *args) {
    need_view("freeze_player", "set_freeze_time : object is not a focus\n")->freeze_time = first_number(args);
    return 1;
}

// The argument is read only when there is a view; otherwise the call prints its line and changes
// nothing.
int32_t make_view_solid(LObject *args) {
    view *v = view_of("make_view_solid");
    if (v)
        v->draw_solid = first_number(args);
    else
        std::printf("make_view_solid : object has no view\n");
    return 0;
}

// --- Player identity -------------------------------------------------------

int32_t local_player(LObject *) {
    return need_view("local_player", "object has no view : local_player")->local_player();
}

int32_t player_number(LObject *) {
    return need_view("player_number", "object has no view : local_player")->player_number;
}

int32_t set_player_name(LObject *args) {
    view *v = need_view("set_player_name", "get_player_name : object has no view!\n");
    // The view keeps as much of a name as every player name holds
    // (copy_player_name's limit), not the longer limit scripts once had.
    copy_player_name(v->name, sizeof v->name, arg_text(lcar(args), "set_player_name"));
    return 0;
}

// Calls the view's own reset only. Unlike reset_kills it leaves the counters alone here and does
// not call the scripts' restart function.
int32_t reset_player(LObject *) {
    if (view *v = view_of("reset_player"))
        v->reset_player();
    else
        std::printf("Can't use reset_player on non-players\n");
    return 0;
}

// --- Weapons ---------------------------------------------------------------

int32_t weapon_to_type(LObject *args) {
    int32_t w = first_number(args);
    // Must come before the cast below, which would turn a negative number into a huge index.
    check_weapon(w);
    return weapon_types[static_cast<size_t>(w)];
}

// The number is checked before the view, so a bad weapon breaks even for an object that is not a
// player. Giving a valid one to a non-player is silently ignored.
int32_t give_weapon(LObject *args) {
    int32_t w = first_number(args);
    check_weapon(w);
    if (view *v = view_of("give_weapon")) v->give_weapon(w);
    return 0;
}

int32_t add_ammo(LObject *args) {
    arg_list a(args);
    // Declarators in one declaration are evaluated from left to right, so the weapon is the first
    // argument and the amount the second.
    int32_t w = a.number(), amount = a.number();
    view *v = view_of("add_ammo");
    if (!v) {
        std::printf("Can't add weapons for non-players\n");
        return 0;
    }
    // Comes after the view test, the other way round from give_weapon: a non-player with a bad
    // number gets the printed line and 0, not a break.
    check_weapon(w);
    v->add_ammo(w, amount);
    return 0;
}

// Without a view the answer is 0 and the argument is not read at all.
int32_t ammo_total(LObject *args) {
    view *v = view_of("ammo_total");
    return v ? v->weapon_total(first_number(args)) : 0;
}

int32_t has_weapon(LObject *args) {
    view *v = need_view("has_weapon", "object has no view : local_player");
    int32_t w = first_number(args);
    // A number outside the table names no weapon the player could have.
    if (w < 0 || w >= total_weapons || !v->ammo) return 0;
    // An entry of -1 marks a weapon the player does not have, while 0 means it is held but empty.
    // With ammo of 50, -1, 0 the answers for weapons 0, 1 and 2 are 1, 0 and 1.
    return v->ammo[w] != -1;
}

// The 0 given without a view is also a valid weapon number, so the result alone does not show
// whether the object is a player.
int32_t current_weapon(LObject *) {
    view *v = view_of("current_weapon");
    return v ? v->current_weapon : 0;
}

int32_t current_weapon_type(LObject *) {
    return need_view("current_weapon_type", "current_weapon_type : object cannot hold weapons\n")->current_weapon;
}

// This call and set_stat_bar do nothing and do not even read their arguments, so scripts that
// still call them run on.
int32_t set_current_weapon(LObject *) { return 0; }
int32_t set_stat_bar(LObject *) { return 0; }

// --- Scores ----------------------------------------------------------------

namespace {

// The pointer to member picks the counter, so one body serves all four getters: kills passes
// &view::kills and gets v->kills. Without a view the argument list and a line are printed and the
// answer is 0.
int32_t score(LObject *args, const char *who, int32_t view::*counter) {
    view *v = view_or_report(args, who);
    return v ? v->*counter : 0;
}

// The new value is read only when there is a view. The result is 0 either way.
int32_t set_score(LObject *args, const char *who, int32_t view::*counter) {
    if (view *v = view_or_report(args, who)) v->*counter = first_number(args);
    return 0;
}

}  // namespace

int32_t kills(LObject *args) { return score(args, "kills", &view::kills); }
int32_t tkills(LObject *args) { return score(args, "tkills", &view::tkills); }
int32_t secrets(LObject *args) { return score(args, "secrets", &view::secrets); }
int32_t tsecrets(LObject *args) { return score(args, "tsecrets", &view::tsecrets); }
int32_t set_kills(LObject *args) { return set_score(args, "set_kills", &view::kills); }
int32_t set_tkills(LObject *args) { return set_score(args, "set_tkills", &view::tkills); }
int32_t set_secrets(LObject *args) { return set_score(args, "set_secrets", &view::secrets); }
int32_t set_tsecrets(LObject *args) { return set_score(args, "set_tsecrets", &view::tsecrets); }

// Moves each player's kills into the running total and restarts every player. With tkills at 10
// and kills at 3, a player ends with 13 and 0.
int32_t reset_kills(LObject *) {
    // A game whose scripts define no restart_player still restarts its
    // players: the call is left out rather than breaking the script.
    LObject *restart = l_restart_player ? l_restart_player->function : nullptr;
    // A null function and l_undefined both count as not defined. This is settled once, before the
    // first player is restarted.
    const bool scripted = restart && restart != l_undefined;
    for (view *v = player_list; v; v = v->next) {
        // The total must take the kills before the next line clears them.
        v->tkills = wrap_add(v->tkills, v->kills);
        v->kills = 0;
        game_object *previous = current_object;
        // Both the restart function and reset_player run with this view's object as the current
        // one. The earlier current object is put back before the next view, so the calling script
        // carries on as itself.
        current_object = v->focus;
        if (scripted) {
            // Temporaries left by the restart function are dropped after each player, so the
            // temporary space does not grow with the number of players, and what the caller had
            // there is kept.
            LSpaceMark mark = LSpace::Tmp.Mark();
            l_restart_player->EvalFunction(nullptr);
            LSpace::Tmp.Restore(mark);
        }
        // Runs after the script's function and also when there is none, so every view is reset
        // either way.
        v->reset_player();
        current_object = previous;
        // Done last, so the object starts from state 0 whatever the restart function set. A view
        // may have no object, hence the test.
        if (v->focus) v->focus->aistate = 0;
    }
    return 0;
}

// --- Players ---------------------------------------------------------------

int32_t total_players(LObject *) {
    int32_t n = 0;
    for (view *v = player_list; v; v = v->next) n++;
    return n;
}

int32_t local_players(LObject *) { return total_local_players(); }

int32_t set_local_players(LObject *args) {
    // The qualified name is needed: inside this namespace the plain one finds the built-in itself,
    // which takes an argument list.
    ferox::set_local_players(first_number(args));
    return 1;
}

int32_t create_players(LObject *args) {
    int32_t type = first_number(args);
    // The type is checked while it still has 32 bits. After the cast to 16 bits below, 65537 would
    // look like type 1.
    check_type_number(type, "create_players");
    current_start_type = static_cast<uint16_t>(type);
    ferox::set_local_players(1);
    return 0;
}

// Views without an object are passed over, and if none has an object the answer is 0, not 1. A
// single object that is in the dead state or has 0 hp is enough for 0.
int32_t all_players_alive(LObject *) {
    bool any = false;
    for (view *v = player_list; v; v = v->next) {
        game_object *o = v->focus;
        if (!o) continue;
        any = true;
        if (o->state == dead || o->hp == 0) return 0;
    }
    return any;
}

// --- The random counter ----------------------------------------------------

int32_t random(LObject *args) {
    // Read before the draw, so an argument that breaks does not move the table on. A draw of 17
    // with a range of 5 gives 2.
    int32_t n = first_number(args);
    int32_t v = rtable_draw();
    // A range of 0 has no values; the draw is made all the same, so that
    // every machine stays at the same place in the table.
    if (n == 0) return 0;
    return v % n;
}

// The leading :: reaches the global counter; the plain name would mean this built-in.
int32_t rand_on(LObject *) { return ::rand_on; }

int32_t set_rand_on(LObject *args) {
    ::rand_on = static_cast<uint16_t>(first_number(args));
    return 0;
}

// The sum is made in unsigned 32 bits and cut to 16, so the counter wraps in both directions:
// 65535 shifted by 2 gives 1, and 5 shifted by -1 gives 4.
int32_t shift_rand_table(LObject *args) {
    ::rand_on = static_cast<uint16_t>(::rand_on + static_cast<uint32_t>(first_number(args)));
    return 1;
}

// --- Game flow -------------------------------------------------------------

int32_t set_game_state(LObject *args) {
    need(shell_services.set_game_state, "set_game_state")(first_number(args));
    return 0;
}

int32_t request_end_game(LObject *) {
    need(shell_services.request_end, "request_end_game")();
    return 0;
}

namespace {

// Looks at the first four characters only, in lower case, so "savegame.lev" matches as well as
// "save0001.spe".
bool starts_with_save(const char *name) { return std::strncmp(name, "save", 4) == 0; }

// "save<anything>.spe" in the save directory itself, as the slots are
// named (in any letter case, as the reserved names are compared).
bool is_save_slot_name(const char *name) {
    std::string lower = name;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char may hold for letters outside ASCII.
    for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Eight is the length of "save.spe", the shortest name that passes, and testing it first keeps
    // size() - 4 from wrapping. "SAVE0001.SPE" passes, while "save/a.spe" fails on its slash.
    return lower.size() >= 8 && lower.compare(0, 4, "save") == 0 && lower.compare(lower.size() - 4, 4, ".spe") == 0 &&
           lower.find_first_of("/\\") == std::string::npos;
}

// The prefix is put in front as it stands, without adding a separator. A null prefix counts as
// empty, since a std::string can't be made from null.
std::string in_save_directory(const char *name) {
    const char *prefix = get_save_filename_prefix();
    return std::string(prefix ? prefix : "") + name;
}

}  // namespace

int32_t request_level_load(LObject *args) {
    const char *given = arg_text(lcar(args), "request_level_load");
    if (!script_file_name_ok(given, "request_level_load")) return 0;
    // During playback a save name loads the replay's own checkpoint and no file is asked for. The
    // quick load path stays unchanged on this way out.
    if (starts_with_save(given) && replay_playback()) {
        if (!need(shell_services.load_playback_checkpoint, "request_level_load")())
            std::fprintf(stderr, "Unable to load the replay checkpoint\n");
        return 0;
    }
    // Only save names get the save directory in front; other levels keep the name as given. The
    // string is a copy, so it stays valid for the settings after the hook has run.
    const std::string name = starts_with_save(given) ? in_save_directory(given) : std::string(given);
    need(shell_services.request_level_load, "request_level_load")(name.c_str());
    settings.quick_load_path = name;
    return 0;
}

int32_t set_first_level(LObject *args) {
    const char *name = arg_text(lcar(args), "set_first_level");
    // A name of 99 characters passes and one of 100 is refused. It is not shortened, because a cut
    // name would mean a different level.
    if (std::strlen(name) > kMaxFirstLevelName) {
        std::printf("set_first_level : the level name \"%s\" is longer than %zu characters; the first level stays "
                    "as it was\n",
                    name, kMaxFirstLevelName);
        return 0;
    }
    need(shell_services.set_first_level, "set_first_level")(name);
    return 0;
}

// Gives 1 only when something was saved. The refusals come first, then exactly one kind of save is
// tried: the replay checkpoint, the co-op checkpoint or an ordinary level file.
int32_t save_game(LObject *args) {
    const char *name = arg_text(lcar(args), "save_game");
    if (refuse_on_client("save_game")) return 0;
    if (!script_file_name_ok(name, "save_game")) return 0;
    // A save game may take a save slot's name, but no other name of the
    // files the program keeps for itself (its settings, the editor's
    // script, the replays...): those would be overwritten by a level.
    if (is_reserved_save_name(name) && !is_save_slot_name(name)) {
        std::printf("save_game : file name \"%s\" refused: the program keeps that file for itself\n", name);
        return 0;
    }
    if (replay_playback()) {
        if (need(shell_services.save_playback_checkpoint, "save_game")()) return 1;
        std::fprintf(stderr, "Unable to update the replay checkpoint\n");
        return 0;
    }
    // The co-op hook is optional. A network game without it, or one that is not co-op, goes on to
    // the ordinary level save below.
    if (network_game() && world_services.coop_game && world_services.coop_game()) {
        bool someone = false;
        for (view *v = player_list; v; v = v->next) {
            if (!v->focus) continue;
            // One dead player is enough to give up, so no co-op checkpoint is made with a player
            // in that state. Views without an object do not count, and if none has one nothing is
            // saved either.
            if (v->focus->state == dead) return 0;
            someone = true;
        }
        if (!someone) return 0;
        if (need(shell_services.save_coop_checkpoint, "save_game")()) return 1;
        // (Only the host reaches this point: a client was refused above.)
        std::fprintf(stderr, "Unable to update the co-op checkpoint\n");
        // The 4000 is in milliseconds, the unit in which show_help passes its time to the same
        // hook.
        need(shell_services.show_message, "save_game")(symbol_str("coop_save_failed"), 4000u);
        return 0;
    }
    if (!current_level) return 0;
    const std::string saved = name;  // the save may run scripts
    if (!current_level->save(saved.c_str(), 1)) return 0;
    // Set only after the save succeeded, so a failed save leaves quick load pointing at the
    // previous file.
    settings.quick_load_path = in_save_directory(saved.c_str());
    return 1;
}

// A network game gets 0 without any picker. Otherwise held keys and input sources are cleared
// before the picker opens, and in playback too, where 1 is given in place of a choice.
int32_t get_save_slot(LObject *) {
    if (network_game()) return 0;
    if (shell_services.forget_held_keys) shell_services.forget_held_keys();
    reset_input_sources();
    if (replay_playback()) return 1;
    return need(screen_services.pick_save_slot, "get_save_slot")(symbol_str("SAVE"));
}

int32_t game_tick(LObject *) { return current_level ? static_cast<int32_t>(current_level->tick_counter) : 0; }

// The main loop runs at most one tick per pass and never catches up, so it
// keeps no count of late frames: nothing is ever in a panic.  (A live
// answer would also let the frame rate steer scripts inside the tick.)
int32_t frame_panic(LObject *) { return 0; }

int32_t show_help(LObject *args) {
    arg_list a(args);
    const char *text = arg_text(a.next(), "show_help");
    if (a.more()) {
        // With a second argument the text becomes a timed message, without one a help text. A
        // negative time counts as 0, as the cast would turn -5 into more than four billion
        // milliseconds.
        int32_t ms = a.number();
        need(shell_services.show_message, "show_help")(text, ms < 0 ? 0u : static_cast<unsigned>(ms));
    } else {
        need(shell_services.show_help, "show_help")(text);
    }
    return 0;
}

int32_t show_stats(LObject *args) {
    // A call without arguments passes -1, which keeps it apart from a script that passes 0.
    int32_t next = args ? first_number(args) : -1;
    need(screen_services.show_stats, "show_stats")(next);
    return 0;
}

int32_t set_zoom(LObject *args) {
    need(shell_services.set_zoom, "set_zoom")(first_number(args));
    // The zoom is already set when this hook is looked up, so if it is missing the call breaks
    // with the new zoom in place.
    need(shell_services.draw, "set_zoom")();
    return 0;
}

int32_t screen_shot(LObject *args) {
    const char *name = arg_text(lcar(args), "screen_shot");
    if (refuse_on_client("screen_shot")) return 0;
    if (!script_file_name_ok(name, "screen_shot")) return 0;
    // Both the screen and the palette are needed to write the picture, and this is tested before
    // the file is opened, so an early call creates no file.
    if (!main_screen || !pal) {
        std::printf("screen_shot : there is no screen to write yet\n");
        return 0;
    }
    // Written by the rules for files that scripts write: into the save
    // directory, never over the program's own files or through a link
    // that leads out.
    const char *why = nullptr;
    // The unique_ptr closes the file on every way out. A reason in why means the name was refused,
    // and then nothing is written.
    std::unique_ptr<bFILE> fp(open_script_file(name, "wb", false, &why));
    if (why)
        std::printf("screen_shot : file name \"%s\" refused: %s\n", name, why);
    else if (!write_PCX(main_screen, pal, fp.get()))
        std::printf("screen_shot : unable to write %s\n", name);
    return 0;
}

// The hook has the opposite sense, true for no delay, so a true argument passes false and nil
// passes true.
int32_t set_delay_on(LObject *args) {
    // Scripts switch the delay on with a true argument: nil asks for none.
    need(shell_services.set_no_delay, "set_delay_on")(lcar(args) == nullptr);
    return 0;
}

int32_t set_morph_detail(LObject *args) {
    // Inside this namespace the plain name is the built-in below, so the variable needs its
    // qualifier.
    ferox::morph_detail = first_number(args);
    return 1;
}

int32_t morph_detail(LObject *) { return ferox::morph_detail; }

int32_t argc(LObject *) { return need(shell_services.argc, "argc")(); }

int32_t get_option(LObject *args) {
    const char *option = arg_text(lcar(args), "get_option");
    // Whatever nonzero number the hook gives becomes 1, so scripts see only 0 or 1.
    return need(shell_services.get_option, "get_option")(option) != 0;
}

int32_t get_key_code(LObject *args) { return get_keycode(arg_text(lcar(args), "get_key_code")); }

int32_t major_version(LObject *) { return 1; }
int32_t minor_version(LObject *) { return 20; }

int32_t trap(LObject *) {
    std::printf("trap\n");
    return 0;
}

int32_t mem_report(LObject *) {
    std::printf("mem_report is deprecated\n");
    return 0;
}

// --- Story scenes ----------------------------------------------------------

int32_t scene_set_text_region(LObject *args) {
    arg_list a(args);
    // Read into variables first because the order in which call arguments are evaluated is not
    // fixed; reading them inside the call could mix up the corners.
    int32_t x1 = a.number(), y1 = a.number(), x2 = a.number(), y2 = a.number();
    need(shell_services.scene_text_region, "scene:set_text_region")(x1, y1, x2, y2);
    return 0;
}

int32_t scene_set_frame_speed(LObject *args) {
    need(shell_services.scene_frame_speed, "scene:set_frame_speed")(first_number(args));
    return 0;
}

int32_t scene_set_scroll_speed(LObject *args) {
    need(shell_services.scene_scroll_speed, "scene:set_scroll_speed")(first_number(args));
    return 0;
}

int32_t scene_set_pan_speed(LObject *args) {
    need(shell_services.scene_pan_speed, "scene:set_pan_speed")(first_number(args));
    return 0;
}

int32_t scene_scroll_text(LObject *args) {
    const char *text = arg_text(lcar(args), "scene:scroll_text");
    need(shell_services.scene_scroll_text, "scene:scroll_text")(text);
    return 0;
}

int32_t scene_pan(LObject *args) {
    arg_list a(args);
    int32_t x = a.number(), y = a.number(), time = a.number();
    need(shell_services.scene_pan, "scene:pan")(x, y, time);
    return 0;
}

// The argument goes to the hook as a Lisp object, not as a number, so it is for the hook to say
// what can be waited for.
int32_t scene_wait(LObject *args) {
    need(shell_services.scene_wait, "scene:wait")(lcar(args));
    return 0;
}

// --- Network play ----------------------------------------------------------

namespace {

// The network configuration; null in single play without one.
NetConfigState *net_config() { return net_services.config ? net_services.config() : nullptr; }

// Longer game names are cut to this many characters, not refused as a first level's name is: one
// of 60 keeps its first 49.
constexpr size_t kMaxGameName = 49;

}  // namespace

int32_t start_server(LObject *) {
    // Without a network configuration the answer is 0 before any hook is needed, so single play
    // never breaks here.
    if (!net_config()) return 0;
    if (refuse_on_client("start_server")) return 0;
    const char *name = need(net_services.game_name, "start_server")();
    // A null game name is passed on as an empty string, so the hook gets a string in either case.
    return need(net_services.become_server, "start_server")(name ? name : "");
}

int32_t set_game_name(LObject *args) {
    std::string name = arg_text(lcar(args), "set_game_name");
    if (name.size() > kMaxGameName) name.resize(kMaxGameName);
    need(net_services.set_game_name, "set_game_name")(name.c_str());
    return 0;
}

int32_t set_net_min_players(LObject *args) {
    int32_t n = first_number(args);
    // The number is read even when there is no configuration, and is then dropped.
    if (NetConfigState *c = net_config()) c->min_players = static_cast<uint8_t>(n);
    return 0;
}

int32_t am_a_client(LObject *) {
    NetConfigState *c = net_config();
    // State 2 alone counts as being a client. Without a configuration the answer is 0.
    return c && c->state == 2;
}

int32_t cooperative(LObject *) {
    NetConfigState *c = net_config();
    return c && c->coop == 1;
}

int32_t time_for_next_level(LObject *) {
    NetConfigState *c = net_config();
    // Only states 1 and 2 can end a level by kills; in any other state the list of players is not
    // looked at.
    if (!c || (c->state != 1 && c->state != 2)) return 0;
    // One player at the limit is enough, and reaching it counts: with kills_to_win at 25, 25 kills
    // give 1 and 24 do not.
    for (view *v = player_list; v; v = v->next)
        if (v->kills >= c->kills_to_win) return 1;
    return 0;
}

// The chat and the message are independent and both optional, so without either hook the call does
// nothing and does not break. The text goes to the chat only when chat_exists says there is one.
int32_t chat_print(LObject *args) {
    const char *text = arg_text(lcar(args), "chat_print");
    if (view_services.chat_exists && view_services.chat_exists() && view_services.chat_put_all)
        view_services.chat_put_all(text);
    if (shell_services.show_message) shell_services.show_message(text, 3000u);
    return 0;
}

int32_t enable_chatting(LObject *) {
    need(screen_services.enable_chatting, "enable_chatting")();
    return 0;
}

}  // namespace ferox::cfun
