// Loading levels, starting a game, the switch into and out of the editor
// with its play test, ending a session, and the menu's tick of a network
// game.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "bindings/services.h"
#include "gui/window.h"
#include "media/file.h"
#include "media/image.h"
#include "media/palette.h"
#include "media/specs.h"
#include "platform/event.h"
#include "platform/gamepad.h"
#include "platform/settings.h"
#include "platform/setup.h"
#include "platform/video.h"
#include "shell/clock.h"
#include "shell/demo.h"
#include "shell/game.h"
#include "shell/loop.h"
#include "shell/packet.h"
#include "world/chars.h"
#include "world/game_palette.h"
#include "world/level.h"
#include "world/objects.h"
#include "world/services.h"
#include "world/view.h"

namespace ferox {

namespace {

// A relative name: saving puts the file under the save directory, so removing it goes through
// save_path, while load_level is given the bare name.
constexpr const char *kPlaytestFile = "playtest.spe";

// Null when no config service is installed or the service has none to give, so callers test the
// result first.
NetConfigState *net_config() { return net_services.config ? net_services.config() : nullptr; }
bool coop_game() {
    NetConfigState *cfg = net_config();
    return cfg && cfg->coop == 1;
}

// The error_code overload keeps a file that is already gone from raising an exception.
void remove_quietly(const std::string &path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// Where a relative name opened for writing lands: under the save directory.
std::string save_path(const char *name) {
    const char *prefix = get_save_filename_prefix();
    return std::string(prefix ? prefix : "") + name;
}

// The name a level is matched by when its checkpoint is compared: first_name wins over name, and
// with neither set the result is an empty string, never null.
const char *source_name(const level *lev) { return lev->first_name ? lev->first_name : lev->name ? lev->name : ""; }

// Hands the event source the position it already reports, once the framebuffer has changed size.
void reapply_pointer() {
    if (wm && wm->event_source()) wm->event_source()->SetMousePos(wm->event_source()->GetMousePos());
}

void mark_screen_dirty() {
    if (main_screen) main_screen->AddDirty({0, 0}, main_screen->Size());
}

// The flash variables of the player's body (slots 11 to 13 of the start
// type's variables) start at 0 on every level.
void reset_player_flash() {
    for (view *v = player_list; v; v = v->next) {
        game_object *o = v->focus;
        // Slot 13 is the highest one written, so an object needs at least 14 variables; a view
        // without a focus or with another type of body is skipped.
        if (!o || o->otype != current_start_type || o->var_count() < 14) continue;
        for (int i = 11; i <= 13; i++) o->lvars[i] = 0;
    }
}

}  // namespace

// Replaces the current level and always leaves one in place: a file that can't be opened or read
// gives an empty 100 x 100 level under the same name. The old level is deleted before `name` is
// used, so `name` must not point into storage that goes with it.
void Game::load_level(const char *name) {
    if (!name) name = "";
    fps_start_ns_ = fps_frames_ = fps_rate_ = 0;
    const bool checkpoint = is_coop_checkpoint_path(name);

    // With no level loaded, an ordinary load starts afresh and drops any checkpoint left behind.
    // When a level is being replaced, the comparison near the end decides instead.
    if (current_level) {
        delete current_level;
        current_level = nullptr;
    } else if (!checkpoint) {
        remove_quietly(coop_checkpoint_path());
        checkpoint_level_.clear();
    }

    std::unique_ptr<bFILE> fp(open_file(name, "rb"));
    if (!fp || fp->open_failure()) {
        current_level = new level(100, 100, name);
        char text[300];
        const char *no_file = world_services.symbol_str ? world_services.symbol_str("no_file") : "no_file";
        std::snprintf(text, sizeof text, "%s: %s", no_file ? no_file : "", name);
        show_help(text);
    } else {
        // Remembers the last ordinary level of a cooperative game; checkpoints and the network
        // start level don't overwrite it.
        if (coop_game() && !checkpoint && std::strcmp(name, "netstart.spe") != 0) coop_level_ = name;
        spec_directory sd(fp.get());
        // A "player_info" entry marks a saved game. Its players keep the damage they were saved
        // with, while a plain level in a cooperative game starts everyone at 0.
        const bool save_game = sd.find("player_info") != nullptr;
        auto *lev = new level(&sd, fp.get(), name);
        if (lev->load_failed()) {
            // A damaged file is refused whole; play goes on in an empty level.
            delete lev;
            lev = new level(100, 100, name);
        } else if (!save_game && coop_game()) {
            for (view *v = player_list; v; v = v->next) v->damage = 0;
        }
        current_level = lev;
        fp.reset();

        // Only the low eight bits of the level's counter are taken: a level saved at tick 300
        // gives 300 & 255 = 44.
        base->current_tick = static_cast<int16_t>(current_level->tick_counter & 0xff);
        current_level->level_loaded_notify();
        reset_player_flash();
        if (pal) pal->load();
        hide_message();
    }

    // A checkpoint is kept only while play stays on the level it was made from. Loading the
    // checkpoint itself is exempt, since that must not delete the file.
    if (!checkpoint && !checkpoint_level_.empty() && checkpoint_level_ != source_name(current_level)) {
        remove_quietly(coop_checkpoint_path());
        checkpoint_level_.clear();
    }
    // Comes last because the recorder is told about a level that is already in place.
    if (demo_man.state == demo_manager::RECORDING) demo_man.level_loaded();
}

// Takes ownership of `lev`, which may be null but must not be the level already current, as that
// one is deleted first.
void Game::set_level(level *lev) {
    delete current_level;
    current_level = lev;
}

bool Game::request_new_level(int w, int h, const char *name) {
    // The product is taken in 64 bits: 65535 x 65535 is 4,294,836,225, too large for a 32-bit int.
    if (w < 1 || h < 1 || w > 65535 || h > 65535 || static_cast<int64_t>(w) * h > kMaxLevelCells) {
        std::printf("level:new: a level of %d x %d tiles is refused (at most %lld tiles)\n", w, h,
                    static_cast<long long>(kMaxLevelCells));
        return false;
    }
    // There is one slot for requests, so a second one made before the swap replaces the first.
    // True means accepted; during a pass the level is made later.
    new_level_.pending = true;
    new_level_.w = w;
    new_level_.h = h;
    new_level_.name = name ? name : "";
    // Outside the world's passes (a prompt, a console) the swap is safe now.
    if (!current_level || !current_level->in_pass()) make_requested_level();
    return true;
}

void Game::make_requested_level() {
    if (!new_level_.pending) return;
    // The old level lets go of the players' objects before the new one
    // takes them in.
    new_level_.pending = false;
    set_level(nullptr);
    current_level = new level(new_level_.w, new_level_.h, new_level_.name.c_str());
}

void Game::start_new_game() {
    // Playback or recording stops before the load, so load_level doesn't report the new level to a
    // recorder.
    if (demo_man.state != demo_manager::NORMAL) demo_man.set_state(demo_manager::NORMAL);
    load_level(level_file);
    set_state(run_state);
    for (view *v = player_list; v; v = v->next)
        if (v->focus) v->reset_player();
    settings.quick_load_path = level_file;
}

// Bit 0 of `dev` tells whether the editor is on, and asking for the mode already set succeeds at
// once. Both directions resize the framebuffer before anything else, so a refused size returns
// false with the mode and the level unchanged.
bool Game::set_editor_mode(bool on) {
    if (((dev & 1) != 0) == on) return true;
    if (!editor_services.toggle_edit_mode) return false;
    if (on) {
        int16_t w = 0, h = 0;
        if (!settings.GetEditorFramebufferSize(w, h) || !resize_framebuffer(w, h)) return false;
        reapply_pointer();
        if (pal) pal->load();
        if (editor_services.set_editing_started) editor_services.set_editing_started(true);
        set_frame_size(0);
        // Coming back from a play test reloads the file saved when it began, so what happened
        // during play is dropped and the edited level returns.
        if (playtest_) {
            load_level(kPlaytestFile);
            // The level takes back the name it had in the editor.
            if (current_level) {
                std::free(current_level->name);
                // The name is released with free(), so its replacement comes from malloc; the
                // extra byte holds the terminating zero.
                current_level->name = static_cast<char *>(std::malloc(editor_level_.size() + 1));
                std::memcpy(current_level->name, editor_level_.c_str(), editor_level_.size() + 1);
            }
            // Must follow the copy of the name, because it clears editor_level_.
            discard_editor_playtest();
        } else {
            load_level(level_file);
        }
        editor_services.toggle_edit_mode();
        if (editor_services.load_stuff) editor_services.load_stuff();
        recalc_local_view_space();
        set_state(run_state);
    } else {
        if (!resize_framebuffer(settings.video.framebuffer_width, settings.video.framebuffer_height))
            return false;
        reapply_pointer();
        if (pal) pal->load();
        editor_services.toggle_edit_mode();
        if (editor_services.set_editing_started) editor_services.set_editing_started(false);
        set_frame_size(3);
        recalc_local_view_space();
        set_state(menu_state);
    }
    mark_screen_dirty();
    return true;
}

// Saves the edited level, leaves the editor and plays the saved copy. load_level deletes the
// edited level in memory, so from then on the file is what set_editor_mode(true) restores it from.
void Game::start_editor_playtest() {
    if (!(dev & 1) || !current_level) return;
    // Keys held in the editor, and input already queued there, would otherwise act on the player
    // in the first ticks of play.
    clear_keys_and_sources();
    pending_.clear();
    for (view *v = player_list; v; v = v->next) {
        std::memset(v->keys_down, 0, sizeof v->keys_down);
        std::memset(v->keys_down_high, 0, sizeof v->keys_down_high);
    }
    // Clears editor_level_ too, so it has to run before the name is stored.
    discard_editor_playtest();
    editor_level_ = current_level->name ? current_level->name : "";
    if (current_level->save(kPlaytestFile, 0, editor_level_.c_str())) {
        playtest_ = true;
        playtest_written_ = true;
        if (set_editor_mode(false)) {
            load_level(kPlaytestFile);
            // Leaving the editor ended in the menu state; play needs the run state set again after
            // the load.
            set_state(run_state);
            for (view *v = player_list; v; v = v->next)
                if (v->focus) {
                    v->reset_player();
                    v->reset_camera();
                }
        } else {
            // The switch was refused, so the editor is still open with its level loaded, and only
            // the file and the flags are undone.
            discard_editor_playtest();
        }
    } else {
        editor_level_.clear();
    }
}

void Game::discard_editor_playtest() {
    // Only the file this game wrote, where it wrote it.
    if (playtest_written_) remove_quietly(save_path(kPlaytestFile));
    playtest_written_ = false;
    playtest_ = false;
    editor_level_.clear();
}

bool Game::end_session() {
    // In the editor this closes just the editor: the session goes on, and the result is that of
    // the switch.
    if (dev & 1) return set_editor_mode(false);
    remove_quietly(coop_checkpoint_path());
    checkpoint_level_.clear();
    // The main loop reads this through done() and stops.
    done_ = true;
    if (net_services.delete_config) net_services.delete_config();
    return true;
}

bool Game::multiplayer_menu_active() const { return state_ == menu_state && current_level && net_game(); }

// Runs one world tick of a network game while the menu is showing: receive, load a requested
// level, send, then advance. Each stage can end the game, leave the menu or drop the level, so
// `still` is asked again before going on.
void Game::run_multiplayer_menu_tick() {
    auto still = [this] {
        if (req_end) {
            // Leaves the menu state when the game is to end; req_end itself stays set for the main
            // loop.
            set_state(run_state);
            return false;
        }
        return multiplayer_menu_active();
    };
    if (!still()) return;
    if (net_services.service_net_request) net_services.service_net_request();
    if (!still()) return;
    if (net_services.net_input_ready && !net_services.net_input_ready()) {
        // The time counts from the last completed tick and isn't reset here. After a tick at 1000
        // ms, a call at 1249 just returns, while one at 1250, and each later one until input
        // arrives, asks for a resend.
        if (clock_ms() - menu_net_tick_ms_ >= 250 && net_services.request_net_input_resend)
            net_services.request_net_input_resend();
        return;
    }
    if (!(dev & 1) && !net_receive()) return;
    if (!still()) return;
    if (!req_name.empty()) {
        // Copied and cleared before the load, so a request made during the load survives.
        std::string name = req_name;
        req_name.clear();
        load_level(name.c_str());
    }
    if (!still()) return;
    net_send(0);
    if (net_services.service_net_request) net_services.service_net_request();
    if (!still()) return;
    prepare_world_tick();
    advance_world_tick();
    // Taken after the tick, as the starting point of the 250 ms wait above.
    menu_net_tick_ms_ = clock_ms();
}

}  // namespace ferox
