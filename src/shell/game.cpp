// The Game's life: start-up and teardown, its states, the requests that
// scripts, menus and the network make of it, and the transient message.
#include "shell/game.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "bindings/services.h"
#include "bindings/symbols.h"
#include "media/filter.h"
#include "gui/progress.h"
#include "gui/window.h"
#include "interpreter/lisp.h"
#include "media/file.h"
#include "media/font.h"
#include "media/image.h"
#include "media/palette.h"
#include "platform/event.h"
#include "platform/gamepad.h"
#include "platform/settings.h"
#include "platform/setup.h"
#include "platform/video.h"
#include "shell/automap.h"
#include "shell/clock.h"
#include "shell/demo.h"
#include "shell/profiler.h"
#include "shell/state_log.h"
#include "shell/status_bar.h"
#include "world/cache.h"
#include "world/chars.h"
#include "world/game_palette.h"
#include "world/level.h"
#include "world/light.h"
#include "world/loader.h"
#include "world/objects.h"
#include "world/packet.h"
#include "world/particles.h"
#include "world/services.h"
#include "world/tiles.h"
#include "world/view.h"

namespace ferox {

// Set by the constructor, so code called during start-up can already reach the Game; the
// destructor clears it.
Game *the_game = nullptr;
std::string req_name;
int req_end = 0;
bool start_running = false;
// The level that construct loads when hosting or in a test run; the -f option replaces the
// default.
char level_file[kLevelFileSize] = "levels/level00.spe";
image *small_render = nullptr;
int32_t map_xoff = 0, map_yoff = 0;
KTFont *console_font = nullptr;
uint32_t modal_loops = 0;

namespace {

// Null while no network service is installed, so callers test the result before using it.
NetConfigState *net_config() { return net_services.config ? net_services.config() : nullptr; }

// A fall-back to single play at the next cycle.
void fall_back_to_single_play(NetConfigState *cfg) {
    cfg->state = 5;
    cfg->continue_coop_save = false;
    cfg->skip_title = true;
    std::strcpy(lsf, "ferox.lsp");
    start_running = false;
}

bool bound(LSymbol *s) { return s && s->GetValue() != l_undefined; }

// States in which the menus and screens cover the play field.
bool covering_state(int s) { return s == 2 || s == 3 || s == 4 || s == 6 || s == 7; }

// A copy goes to the event source, so the cached picture itself stays with the cache. A negative
// id, or no window manager yet, leaves the pointer as it is.
void set_cursor(int32_t cache_id, vx::Vec2<int> hot) {
    if (!wm || !wm->event_source() || cache_id < 0) return;
    if (image *im = cache.img(cache_id)) wm->event_source()->SetMouseShape(im->copy(), hot);
}

void load_palette() {
    if (pal) pal->load();
}

}  // namespace

// Does not return. Graphics are closed before the message is shown, and since _Exit runs no
// destructors and flushes no streams, the flush is done by hand.
void fail_start_up(const char *reason) {
    close_graphics();
    show_startup_error("%s", reason);
    std::fflush(nullptr);
    std::_Exit(1);
}

bool net_game() { return net_services.net_game_active && net_services.net_game_active(); }
int client_number() { return net_services.client_number ? net_services.client_number() : 0; }

void read_start_level_option(int argc, char **argv) {
    // Stopping at i + 1 < argc ignores a -f without a value. The value is skipped after use, so it
    // is not read as an option itself, and the last -f given wins. An overlong name is cut to the
    // buffer.
    for (int i = 1; i + 1 < argc; i++) {
        if (!argv[i] || std::strcmp(argv[i], "-f") != 0 || !argv[i + 1]) continue;
        std::snprintf(level_file, sizeof level_file, "%s", argv[i + 1]);
        i++;
    }
}

std::string coop_checkpoint_path() {
    const char *prefix = get_save_filename_prefix();
    // Without a save prefix the path is relative to the working directory.
    return (std::filesystem::path(prefix ? prefix : "") / ".ferox-coop-checkpoint.spe").string();
}

bool is_coop_checkpoint_path(const char *name) {
    if (!name) return false;
    // Both paths are normalised as text only, so "a/./b" equals "a/b" and the file need not exist;
    // symbolic links are not followed.
    const std::filesystem::path a = std::filesystem::path(name).lexically_normal();
    const std::filesystem::path b = std::filesystem::path(coop_checkpoint_path()).lexically_normal();
    auto i = a.begin(), j = b.begin();
    for (; i != a.end() && j != b.end(); ++i, ++j)
        if (*i != *j) return false;
    // Both must run out together, otherwise a path that is merely the beginning of the other would
    // match.
    return i == a.end() && j == b.end();
}

// --- Construction ------------------------------------------------------------

Game::Game() {
    bg_xmul = bg_ymul = 1;
    bg_xdiv = bg_ydiv = 8;
    req_name.clear();
    current_automap = nullptr;
    current_level = nullptr;
    the_game = this;
}

// The default constructor has finished by the time construct runs, so an exception thrown from
// construct makes the destructor run as well.
Game::Game(int argc, char **argv) : Game() { construct(argc, argv); }

// The order matters: data first, then the network entry, the video mode, colours and fonts, the
// window manager built from them, the title, and last the first state.
void Game::construct(int argc, char **argv) {
    for (int i = 1; i < argc; i++)
        if (std::strcmp(argv[i], "-no_delay") == 0) std::printf("Frame delay off (-nodelay)\n");
    image_init();
    zoom = 15;
    std::printf("Joystick : %s", joy_init() ? "detected\n" : "not detected\n");

    load_data(argc, argv);

    NetConfigState *cfg = net_config();
    if (cfg && cfg->state == 1 && cfg->host_error) fall_back_to_single_play(cfg);

    get_key_bindings();
    std::memset(keymap_, 0, sizeof keymap_);
    reset_input_sources();
    done_ = false;
    calc_light_table(pal);

    // Joins a server when no level has been loaded. With an accepted entry and no lobby the level
    // is fetched at once; with a lobby the wait is put off until the window manager exists,
    // further down.
    if (!current_level && net_services.net_start && net_services.net_start()) {
        cfg = net_config();
        if (net_services.request_server_entry && net_services.request_server_entry()) {
            if (cfg && !cfg->lobby_wait) {
                if (net_services.net_reload) net_services.net_reload();
                start_running = current_level != nullptr;
            }
        } else {
            // A refused entry closes the network and goes on as state 5. The join_error set here
            // also keeps the title from showing later in this method.
            if (net_services.net_uninit) net_services.net_uninit();
            if (cfg) {
                cfg->state = 5;
                cfg->join_error = true;
            }
            std::strcpy(lsf, "ferox.lsp");
            start_running = false;
        }
    }

    set_mode();
    if (argc > 1 && std::strcmp(argv[1], "-2") == 0 && !(xres > 638 && yres > 398))
        fail_start_up("Resolution must be > 640x400 to use -2 option\n");
    load_palette();
    recalc_local_view_space();
    read_interface_colors();
    if (pal) morph_sel_frame_color = pal->find_closest(255, 255, 0);

    if (!bound(l_default_font)) fail_start_up("No font defined, set symbol default-font to an image name\n");
    make_fonts();

    // Takes the window font and the interface colours as arguments, so make_fonts and
    // read_interface_colors must have run before.
    wm = new WindowManager(main_screen, pal, bright_color(), medium_color(), dark_color(), window_font_);
    stat_man = new gui_status_manager();
    if (screen_services.chat_create) screen_services.chat_create(console_font, 60, 6);
    set_cursor(c_normal, {1, 1});
    load_palette();

    cfg = net_config();
    if (cfg && cfg->state == 2 && cfg->lobby_wait) {
        if (net_services.wait_for_server_lobby) net_services.wait_for_server_lobby();
        cfg = net_config();
        // The level is fetched only when the wait ended normally, not through a restart or a quit.
        if (!(cfg && cfg->restart_state()) && !application_quit_requested() && net_services.net_reload)
            net_services.net_reload();
        start_running = current_level != nullptr;
        if (current_level) recalc_local_view_space();
    }

    cfg = net_config();
    bool skip_title = false;
    if (cfg) {
        skip_title = cfg->skip_title;
        // Cleared as soon as it is read, so one request skips the title once.
        cfg->skip_title = false;
    }
    if (cfg && (cfg->state == 1 || cfg->state == 2)) {
        if (cfg->state == 1) {
            // Only state 1 loads the level here; for state 2 the network reload above has already
            // had its turn.
            load_level(level_file);
            if (cfg->continue_coop_save) {
                cfg->continue_coop_save = false;
                // The saved game is resumed on top of the level just loaded. On failure the player
                // gets a message, whose key stands in when no text service is installed.
                if (!resume_coop_save()) {
                    const char *t = world_services.symbol_str ? world_services.symbol_str("coop_load_failed") : nullptr;
                    show_help(t ? t : "coop_load_failed");
                    fall_back_to_single_play(cfg);
                }
            }
            start_running = true;
        }
    } else {
        const bool client_start = net_services.net_start && net_services.net_start();
        const bool editing = editor_services.editing_started && editor_services.editing_started();
        const bool errors = cfg && (cfg->join_error || cfg->host_error);
        if (!editing && !client_start && !settings.gameplay.skip_intro && !skip_title && !errors &&
            screen_services.do_title) {
            modal_loop_ran();
            screen_services.do_title();
        }
    }

    // A test run goes straight into play (see test_tick_limit).
    if (test_tick_limit() > 0 && !current_level && !(cfg && (cfg->state == 1 || cfg->state == 2))) {
        load_level(level_file);
        start_running = current_level != nullptr;
    }

    // Bit 0 is not among those set, so the next test still sees the value it had before. Bit 0x10,
    // which the transient message needs, is.
    dev |= 0x45e;
    if (dev & 1) set_frame_size(0);

    // Assigned directly so that set_state finds startup_state as the old state; going from there
    // to the menu builds the menu's own view.
    state_ = startup_state;
    if (start_running) {
        set_state(run_state);
    } else {
        if (main_screen) {
            main_screen->clear();
            if (title_screen >= 0) {
                image *t = cache.img(title_screen);
                vx::Vec2<int> at = main_screen->Size() / 2 - t->Size() / 2;
                main_screen->PutImage(t, at);
            }
        }
        set_state(menu_state);
    }
}

void Game::read_interface_colors() {
    if (window_colors < 0) return;
    image *im = cache.img(window_colors);
    if (!im) return;
    const vx::Vec2<int> s = im->Size();
    // Six colours are read from a 3 by 2 block at the top left of the picture: entry 4 comes from
    // pixel (1, 1). Entries that fall outside a smaller picture keep their old value.
    for (int i = 0; i < 6; i++) {
        const vx::Vec2<int> p(i % 3, i / 3);
        if (p.x < s.x && p.y < s.y) colors_[i] = im->Pixel(p);
    }
}

void Game::set_colors(const int colors[6]) {
    for (int i = 0; i < 6; i++) colors_[i] = colors[i];
}

void Game::make_fonts() {
    image *big = big_font_pict >= 0 ? cache.img(big_font_pict) : nullptr;
    image *small = small_font_pict >= 0 ? cache.img(small_font_pict) : nullptr;
    // Data without a font of its own writes with the built-in one.
    image *builtin = nullptr;
    if (!small && !big) small = builtin = make_builtin_font_image();
    // Falls back to the big picture, so small is set from here on whichever pictures the data
    // supplies.
    if (!small) small = big;
    image *window_image = big && settings.video.big_font ? big : small;
    // Without a picture of its own the console uses the window font's, but gets a separate KTFont.
    image *console = console_font_pict >= 0 ? cache.img(console_font_pict) : window_image;
    if (big) big_font_ = new KTFont(big);
    window_font_ = new KTFont(window_image);
    console_font = new KTFont(console);
    small_font_ = new KTFont(small);
    small_font2_ = new KTFont(small);
    // This picture was made here and is not in the cache, so it is freed once the fonts are built;
    // when the data had its own picture the pointer is null and nothing happens.
    delete builtin;
}

// The Game owns the fonts from here on. The destructor deletes each of the four, so they must be
// distinct objects or null.
void Game::set_fonts(KTFont *window, KTFont *small, KTFont *small2, KTFont *big) {
    window_font_ = window;
    small_font_ = small;
    small_font2_ = small2;
    big_font_ = big;
}

Game::~Game() {
    std::error_code ignored;
    // The file often does not exist; the error code overload turns that into a result to ignore
    // and not an exception.
    std::filesystem::remove(coop_checkpoint_path(), ignored);
    checkpoint_level_.clear();
    discard_editor_playtest();
    // Their windows go before the window manager, the totals before the
    // object types.
    delete current_automap;
    current_automap = nullptr;
    profile_uninit();

    // Views first, with their objects while the level still holds them.
    while (view *v = player_list) {
        player_list = v->next;
        // The other two pointers may refer to the same view. Clearing them here keeps the later
        // clean-up from deleting it a second time.
        if (first_view_ == v) first_view_ = nullptr;
        if (old_view_ == v) old_view_ = nullptr;
        if (current_level)
            delete_view_objects(v);
        else
            delete v->focus;
        // The object is gone by now, so the view's destructor must not find it.
        v->focus = nullptr;
        delete v;
    }
    delete current_level;
    current_level = nullptr;
    // The loop above has taken all the players' views, so what first_view_ still holds can only be
    // a temporary chain.
    delete_temporary_views();
    for (view *v = old_view_; v;) {
        view *next = v->next;
        delete v;
        v = next;
    }
    old_view_ = nullptr;

    delete_object_types();
    free_pframes();
    delete pal;
    pal = nullptr;
    clear_tiles();
    weapon_types.clear();
    config_cleanup();
    delete color_table;
    color_table = nullptr;
    delete wm;
    wm = nullptr;
    // Both pointers may name one font; dropping this one avoids deleting it twice.
    if (console_font == window_font_) console_font = nullptr;
    delete window_font_;
    delete big_font;
    big_font = nullptr;
    delete big_font_;
    delete small_font_;
    delete small_font2_;
    delete console_font;
    console_font = nullptr;
    help_screens.clear();
    total_help_screens = 0;
    if (main_screen) close_framebuffer();
    image_uninit();
    // A Game created later may have put itself here already, and its pointer must survive.
    if (the_game == this) the_game = nullptr;
}

void Game::delete_temporary_views() {
    // The chain is owned only when it differs from the players' list; otherwise just the pointer
    // is cleared. Either way first_view_ ends up null, and set_state gives it a new value right
    // after calling this.
    if (first_view_ && first_view_ != player_list) {
        for (view *v = first_view_; v;) {
            view *next = v->next;
            // The menu's view only looks at the player's object, which may
            // be gone by now: it never controlled it.
            v->focus = nullptr;
            delete v;
            v = next;
        }
    }
    first_view_ = nullptr;
    // The bar followed the view that went away.
    for (view *v = player_list; v; v = v->next)
        if (v->local_player()) {
            status_bar_follow(v);
            break;
        }
}

// --- States --------------------------------------------------------------------

bool Game::done() const {
    if (done_ || application_quit_requested()) return true;
    NetConfigState *cfg = net_config();
    // A network restart counts as done too, although neither done_ nor a quit request is set.
    return cfg && cfg->restart_state();
}

void Game::clear_keys() { std::memset(keymap_, 0, sizeof keymap_); }

void Game::set_key(int code, bool down) {
    // The map holds one bit for each code from 0 to 511; others are ignored. Code 300 is bit 4 of
    // byte 37.
    if (code < 0 || code >= 512) return;
    if (down)
        keymap_[code / 8] = static_cast<uint8_t>(keymap_[code / 8] | (1u << (code % 8)));
    else
        keymap_[code / 8] = static_cast<uint8_t>(keymap_[code / 8] & ~(1u << (code % 8)));
}

void Game::clear_keys_and_sources() {
    clear_keys();
    reset_input_sources();
}

void Game::queue(uint8_t kind, uint8_t code) { pending_.push_back({kind, code}); }

// Works in a fixed order: input and views are settled for the old state, then state_ changes, and
// only then are the cursor, the scene, the drawing and the editor brought in line with the new
// one.
void Game::set_state(int new_state) {
    const int old = state_;
    // The frame rate starts afresh on a real change only; setting the same state again keeps it.
    if (new_state != old) fps_start_ns_ = fps_frames_ = fps_rate_ = 0;
    bool temp_changed = false;

    const bool to_play = new_state == run_state || new_state == pause_state;
    if (new_state == run_state) {
        // Keys held while a menu was open must not act in the game.
        clear_keys_and_sources();
    } else {
        player_status_overlay = false;
        if (net_services.update_net_player_status) net_services.update_net_player_status(false);
        bool network_menu = false;
        if (new_state == menu_state && net_game() && current_level) {
            // The other machines see the held keys let go.
            for (int code = 0; code < 512; code++) {
                if (!key_down(code)) continue;
                if (code < 256) {
                    if (code != 27 && code != 9) queue(7, static_cast<uint8_t>(code));
                } else {
                    queue(9, static_cast<uint8_t>(code - 256));
                }
            }
            last_demo_mbut = 0;
            menu_net_tick_ms_ = clock_ms();
            clear_keys_and_sources();
            network_menu = true;
        } else {
            clear_keys_and_sources();
        }

        if (new_state != pause_state) {
            // A network menu gets no temporary view. Changes between menus do not come here
            // either, so the view made on leaving play stays in use.
            if (!network_menu && (old == run_state || old == pause_state || old == startup_state)) {
                // The play field stays drawn behind the menus and screens.
                game_object *o = player_list ? player_list->focus : nullptr;
                // Saved because making a view on the object can change these two fields.
                int32_t saved_tint = 0, saved_team = 0;
                if (o) saved_tint = o->tint, saved_team = o->team;
                view *t = new view(o, nullptr, player_list ? player_list->player_number : 0);
                if (o) {
                    // The menu's view must leave the simulation as it found it.
                    o->tint = saved_tint;
                    o->team = saved_team;
                    // The player's current scroll position is copied, so the picture does not jump
                    // when the menu opens.
                    t->pan_x = player_list->xoff();
                    t->pan_y = player_list->yoff();
                }
                // A window 310 pixels wide around the screen's centre: with xres 639 the centre is
                // 320 and the columns run from 165 to 475. The bottom edge is higher when there
                // are weapons.
                const int cx = (xres + 1) / 2, cy = (yres + 1) / 2;
                t->cx1 = cx - 155;
                t->cx2 = cx + 155;
                t->cy1 = cy - 95;
                t->cy2 = cy + (total_weapons > 0 ? 68 : 95);
                // An earlier temporary chain is freed first, since the assignment below would lose
                // the only pointer to it.
                if (first_view_ && first_view_ != player_list) delete_temporary_views();
                first_view_ = t;
                temp_changed = true;
            }
            if (wm) {
                if (covering_state(new_state)) {
                    // Windows are hidden only when coming from an uncovered state, so moving from
                    // one menu to another does not hide them again.
                    if (!covering_state(old)) wm->hide_windows();
                } else if (covering_state(old) && (dev & 1)) {
                    wm->show_windows();
                }
            }
        }
    }

    if (to_play && old >= 2) {
        // Back to play: the menu's view is dropped and the players' own views are drawn again,
        // which calls for a redraw below.
        if (first_view_ != player_list) {
            delete_temporary_views();
            temp_changed = true;
        }
        old_view_ = nullptr;
        first_view_ = player_list;
        if ((dev & 1) && covering_state(old) && wm) wm->show_windows();
    }
    // Covers a start straight into play, where no view chain has been chosen yet.
    if (to_play && !first_view_) first_view_ = player_list;

    // Set after the views are exchanged and before draw is called, so drawing sees the new state
    // together with its views.
    state_ = new_state;
    load_palette();

    if (demo_man.state == demo_manager::PLAYING) {
        if (wm && wm->event_source()) {
            // During playback the pointer is hidden by giving it an empty 2 by 2 shape.
            image *blank = new image({2, 2});
            blank->clear(0);
            wm->event_source()->SetMouseShape(blank, {0, 0});
        }
    } else if (playing_state(new_state) && !(dev & 1)) {
        set_cursor(c_target, {8, 8});
    } else {
        set_cursor(c_normal, {1, 1});
    }

    if (old == scene_state && new_state != scene_state && screen_services.scene_stop) screen_services.scene_stop();
    // An immediate redraw is needed only around scenes and after a change of views; other changes
    // wait for the next regular frame.
    if ((old == scene_state && new_state != scene_state) || new_state == scene_state || temp_changed)
        draw(new_state == scene_state ? 1 : 0);

    if (editor_services.set_state) editor_services.set_state(new_state);
}

// --- Requests ------------------------------------------------------------------

void Game::request_level_load(const char *name) { req_name = name ? name : ""; }

void Game::request_end() { req_end = 1; }

void Game::request_difficulty_change(uint8_t d) {
    // Only client 0 of a network game may ask, and values above 3 are dropped. A second request
    // before the first is taken replaces it.
    if (net_game() && client_number() == 0 && d <= 3) requested_difficulty_ = d;
}

int Game::consume_difficulty_change() {
    int d = requested_difficulty_;
    // Taking the request resets it to -1, the value for no request, so it is delivered once.
    requested_difficulty_ = -1;
    return d;
}

bool Game::consume_coop_restart_request() {
    bool r = coop_restart_;
    coop_restart_ = false;
    return r;
}

void Game::toggle_delay() {
    frame_delay_ = !frame_delay_;
    const char *key = frame_delay_ ? "delay_off" : "delay_on";
    show_help(world_services.symbol_str ? world_services.symbol_str(key) : key);
}

// --- The transient message -------------------------------------------------------

void Game::show_help(const char *text) { show_message(text, static_cast<unsigned>(settings.gameplay.physics_tick_ms)); }

// A new message replaces the current one and restarts its time. The text goes through "%s", so
// percent signs in it are printed as they are, and null shows as an empty line.
void Game::show_message(const char *text, unsigned ms) {
    // Texts come from scripts and level files: cut to the line's room.
    std::snprintf(message_, sizeof message_, "%s", text ? text : "");
    message_duration_ = ms;
    message_shown_ms_ = clock_ms();
    message_visible_ = true;
}

// Runs from 0, fully shown, to 1, gone: it stays 0 for the message's duration and then rises over
// 1000 ms. With a duration of 65 ms it is 0.5 after 565 ms. Without a message, or with bit 0x10 of
// dev clear, it is 1.
float Game::transient_message_visibility() const {
    if (!(dev & 0x10) || !message_visible_) return 1.0f;
    const uint64_t e = clock_ms() - message_shown_ms_;
    const uint64_t d = message_duration_;
    if (e <= d) return 0.0f;
    if (e < d + 1000) return static_cast<float>(e - d) / 1000.0f;
    return 1.0f;
}

}  // namespace ferox
