/*
 * Fills the service tables through which the lower layers reach the shell: shell_services,
 * world_services, view_services, level_file_services and input_services. The entries are mostly
 * small lambdas without captures, so a caller below needs no knowledge of Game, the status bar or
 * the demo manager. A lambda looks up the_game, demo_man, current_level or main_screen when it is
 * called, and where that pointer may be null it gives a neutral answer or does nothing. Control
 * thus runs from a lower layer through a table entry into the shell's objects.
 */
#include "shell/wiring.h"

#include <cstdio>

#include "bindings/services.h"
#include "gui/window.h"
#include "media/image.h"
#include "platform/event.h"
#include "platform/settings.h"
#include "platform/sound.h"
#include "platform/setup.h"
#include "platform/video.h"
#include "shell/demo.h"
#include "shell/game.h"
#include "shell/loop.h"
#include "shell/profiler.h"
#include "shell/render.h"
#include "shell/status_bar.h"
#include "world/cache.h"
#include "world/level.h"
#include "world/level_file.h"
#include "world/services.h"
#include "world/view.h"

namespace ferox {

// Because the lambdas read the globals at call time, this can run before a game exists, and
// replacing the_game later needs no second call. A new entry that dereferences the_game needs its
// own null test.
void install_shell_services() {
    ShellServices &sh = shell_services;
    sh.game_running = [] { return the_game != nullptr; };
    sh.game_state = [] { return the_game ? the_game->state() : 0; };
    sh.set_game_state = [](int state) {
        if (the_game) the_game->set_state(state);
    };
    // Assigned directly rather than wrapped, so no test of the_game happens here.
    sh.request_level_load = Game::request_level_load;
    sh.new_level = [](int32_t w, int32_t h, const char *name) {
        if (the_game) the_game->request_new_level(w, h, name);
    };
    sh.request_end = Game::request_end;
    sh.first_level = []() -> const char * { return level_file; };
    // snprintf cuts a name that does not fit level_file and still terminates it. A null name is
    // stored as an empty one.
    sh.set_first_level = [](const char *name) { std::snprintf(level_file, sizeof level_file, "%s", name ? name : ""); };
    sh.show_help = [](const char *text) {
        if (the_game) the_game->show_help(text);
    };
    sh.show_message = [](const char *text, unsigned ms) {
        if (the_game) the_game->show_message(text, ms);
    };
    sh.play_sound = [](int id, float volume, int x, int y, float pitch) {
        if (the_game) the_game->play_sound(id, volume, x, y, pitch);
    };
    // On false, wx and wy are left untouched, so callers must look at the result before using
    // them. The tests run left to right: wm has to be known non-null before its event source is
    // asked for.
    sh.live_pointer = [](view *v, int32_t &wx, int32_t &wy) {
        if (!the_game || !wm || !wm->event_source()) return false;
        const vx::Vec2<int> p = the_game->MouseToGame(wm->event_source()->GetMousePos(), v);
        wx = p.x;
        wy = p.y;
        return true;
    };
    // Without a game there is no view to map through, and the coordinates pass unchanged: (10, 20)
    // gives (10, 20).
    sh.game_to_mouse = [](int wx, int wy, view *v, int &sx, int &sy) {
        vx::Vec2<int> p = the_game ? the_game->GameToMouse({wx, wy}, v) : vx::Vec2<int>(wx, wy);
        sx = p.x;
        sy = p.y;
    };
    sh.local_key_down = [](int code) { return the_game && the_game->key_down(code); };
    sh.draw = [] {
        // The argument is 1 only while the game is in scene_state, 0 in the other states.
        if (the_game) the_game->draw(the_game->state() == scene_state ? 1 : 0);
    };
    sh.zoom = [] { return the_game ? the_game->zoom : 15; };
    sh.set_zoom = [](int zoom) {
        if (the_game) the_game->zoom = zoom;
    };
    sh.argc = [] { return start_argc; };
    sh.get_option = get_option;
    sh.frame_panic = [] { return 0; };
    sh.request_difficulty_change = [](int d) {
        // The range is tested before the narrowing cast; otherwise 256 would arrive as difficulty
        // 0 and -1 as 255.
        if (the_game && d >= 0 && d <= 255) the_game->request_difficulty_change(static_cast<uint8_t>(d));
    };
    sh.request_coop_restart = [] {
        if (the_game) the_game->request_coop_restart();
    };
    // With start_argc at 3, indexes 0 to 2 give an argument; 3, a negative index or an unset
    // start_argv gives null.
    sh.argv = [](int i) -> const char * { return start_argv && i >= 0 && i < start_argc ? start_argv[i] : nullptr; };
    // Hands out the demo's last pointer position as recorded, without mapping it to game
    // coordinates; pointer_state below does the mapping.
    sh.replay_pointer = [](int32_t &x, int32_t &y, int32_t &buttons) {
        x = last_demo_mpos.x;
        y = last_demo_mpos.y;
        buttons = last_demo_mbut;
    };
    // Unlike game_to_mouse, the answer without a game is (-1, -1) and not the input.
    sh.mouse_to_game = [](int sx, int sy, int &wx, int &wy) {
        const vx::Vec2<int> p = the_game ? the_game->MouseToGame({sx, sy}) : vx::Vec2<int>(-1, -1);
        wx = p.x;
        wy = p.y;
    };
    sh.forget_held_keys = [] {
        if (the_game) the_game->forget_held_keys();
    };
    sh.set_no_delay = [](bool on) {
        if (the_game) the_game->set_frame_delay(on);
    };
    sh.save_coop_checkpoint = [] { return the_game && the_game->save_coop_checkpoint(); };
    sh.save_playback_checkpoint = [] { return demo_man.save_playback_checkpoint(); };
    sh.load_playback_checkpoint = [] { return demo_man.load_playback_checkpoint(); };
    // Only a return of exactly 1 from set_state counts as success; other values become false.
    sh.play_replay = [](const char *file) { return demo_man.set_state(demo_manager::PLAYING, file) == 1; };

    WorldServices &w = world_services;
    w.show_help = [](const char *text) {
        if (the_game) the_game->show_help(text);
    };
    // A game without views yet falls back to player_list, just as no game does, so callers may get
    // a list the game has not taken over.
    w.game_views = []() -> view * {
        return the_game && the_game->first_view() ? the_game->first_view() : player_list;
    };
    w.screen = game_screen;
    // Valid indexes are 0 to 5; others give 0 without reaching the game.
    w.interface_color = [](int which) { return the_game && which >= 0 && which < 6 ? the_game->color(which) : 0; };
    w.request_full_redraw = [] {
        if (the_game) the_game->request_redraw();
    };
    w.status_bar_load = [] { sbar.load(); };
    w.profile_reset = profile_reset;
    w.profile_add_time = profile_add_time;

    ViewServices &v = view_services;
    // The view must not be null, as it is dereferenced first. A local player in a net game or
    // during demo playback does not count as single play.
    v.local_single_play = [](const view *x) {
        return x->local_player() && !net_game() && demo_man.state != demo_manager::PLAYING;
    };
    v.player_lower_skin = [] { return settings.general.player_lower_skin; };
    v.player_upper_skin = [] { return settings.general.player_upper_skin; };
    v.status_bar_view = [](view *x) { sbar.associate(x); };
    v.status_bar_redraw = [] { sbar.need_refresh(); };
    v.status_bar_forget = [](view *x) { sbar.forget(x); };
    v.camera_view_height = [](int32_t h, int32_t top) { return sbar.camera_view_height(h, top); };
    v.status_bar_visible = [] { return sbar.is_visible(); };
    v.status_bar_overlays_view = [] { return sbar.overlays_view(); };
    v.status_bar_draw_health = [](int32_t hp) { sbar.draw_health(main_screen, hp); };
    v.status_bar_draw_ammo = [](int slot, int32_t ammo, bool current) { sbar.draw_ammo(main_screen, slot, ammo, current); };
    v.status_bar_redraw_now = [] { sbar.redraw(main_screen); };
    v.local_player_number = [] {
        // During playback the number is the one stored with the recording, since the client number
        // of this machine says nothing about who was recorded.
        return static_cast<int32_t>(demo_man.state == demo_manager::PLAYING ? demo_man.recorded_client : client_number());
    };
    v.client_number = [] { return static_cast<int32_t>(client_number()); };
    v.net_game_active = net_game;
    v.replay_playback = [] { return demo_man.state == demo_manager::PLAYING; };
    v.net_reload = [] {
        // The net hook is tested on each call, so it may be set after this function has run, or
        // not at all.
        if (net_services.net_reload) net_services.net_reload();
    };
    v.multiplayer_menu_active = [] { return the_game && the_game->multiplayer_menu_active(); };
    v.pointer_state = [](const view *x, int32_t &px, int32_t &py, int32_t &buttons) {
        // MouseToGame takes a non-const view, hence the cast. Without a game the raw pointer
        // position is returned.
        const vx::Vec2<int> p = the_game ? the_game->MouseToGame(last_demo_mpos, const_cast<view *>(x)) : last_demo_mpos;
        px = p.x;
        py = p.y;
        buttons = last_demo_mbut;
    };
    v.draw_screen = [] {
        if (the_game) the_game->draw(the_game->state() == scene_state ? 1 : 0);
    };
    // With no main_screen the result is false and none of the three outputs is written.
    v.screen_size = [](int32_t &x, int32_t &y, bool &small) {
        if (!main_screen) return false;
        x = xres;
        y = yres;
        small = small_render != nullptr;
        return true;
    };
    v.resize_small_render = [](int32_t width, int32_t height) {
        // The old image is destroyed first, so a pointer taken from small_render earlier is dead
        // after this call. Deleting a null small_render on the first call does nothing.
        delete small_render;
        small_render = new image({width, height}, nullptr, 2);
    };
    v.key_held = [](int code) { return the_game && the_game->key_down(code); };

    v.remember_coop_player = [](view *x) {
        if (the_game) the_game->remember_coop_player(x);
    };
    v.restart_coop_from_checkpoint = [] {
        if (the_game) the_game->restart_coop_from_checkpoint();
    };
    level_file_services.serialize_coop_state = []() -> std::string {
        // Without a game the text comes back empty rather than the call failing.
        return the_game ? the_game->serialize_coop_state() : std::string();
    };
    level_file_services.deserialize_coop_state = [](const std::string &text) {
        return the_game && the_game->deserialize_coop_state(text);
    };
    level_file_services.small_font = []() -> KTFont * { return the_game ? the_game->small_font() : nullptr; };
    level_file_services.set_game_views = [](view *views) {
        if (the_game) the_game->set_first_view(views);
    };

    input_services.menu_state = [] { return the_game && the_game->state() == menu_state; };
    // Copies the entry set above, so this line has to stay after the assignment to w.show_help.
    input_services.show_help = w.show_help;
    input_services.level_loaded = [] { return current_level != nullptr; };
    // Gives false when no level is loaded, without attempting a save.
    input_services.save_game = [](const char *filename) { return current_level && current_level->save(filename, 1); };
    input_services.play_sound = [](int id, float volume, float pitch, int pan) {
        // Goes straight to the cache, so it works without a game. The first use of an id loads the
        // sound; a null result, as when no loader is installed, plays nothing.
        if (sound_effect *e = cache.sfx(id)) e->play(volume, pitch, pan);
    };
    input_services.request_level_load = Game::request_level_load;
}

}  // namespace ferox
