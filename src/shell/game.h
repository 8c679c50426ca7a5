#pragma once
// The running game: one `Game` per cycle of the restart loop, reached
// through `the_game`.  It owns the game's state (play, pause, menu, story
// scene and a few transient ones), the key-down bitmap and the queue of
// input events that go into the next packet, the list of views that are
// drawn and take events, the transient message line, the interface fonts
// and colours, and the co-op restart request.  The main loop calls
// `get_input` once per pass, `Step` once per tick and `update_screen` once
// per frame.

#include <cstdint>
#include <string>
#include <vector>

#include "media/vec.h"
#include "shell/coop_state.h"

struct Event;
class KTFont;
class image;
class Qwindow;

namespace ferox {

class level;
struct view;

enum game_state {
    run_state = 0,
    pause_state = 1,
    help_state = 2,
    menu_select_state = 3,
    menu_state = 6,
    scene_state = 7,
    startup_state = 8,
};

// Play and pause count as playing.
inline bool playing_state(int s) { return s == run_state || s == pause_state; }
// The states in which the window manager's windows stay visible.
inline bool window_state(int s) { return s == 0 || s == 1 || s == 5 || s >= 8; }

class Game {
public:
    struct pending_input_event {
        uint8_t kind;  // 6/7 press/release of 0-255, 8/9 of 256-511 (less 256), 10 chat
        uint8_t code;
    };

    // A game with its fields cleared and `the_game` set, nothing loaded and
    // no window: the first step of the full start-up, and what tests build
    // their fixtures on.
    Game();
    // The full start-up: loads the data, opens the window, makes the
    // window manager and the fonts, shows the title and enters the first
    // state.
    Game(int argc, char **argv);
    ~Game();
    Game(const Game &) = delete;
    Game &operator=(const Game &) = delete;

    // --- States ----------------------------------------------------------
    void set_state(int new_state);
    int state() const { return state_; }
    // Sets the state field to menu_select_state without set_state.
    void menu_select() { state_ = menu_select_state; }
    // The done flag, a quit request, or a network restart.
    bool done() const;
    void set_done(bool done = true) { done_ = done; }

    // --- Input and the tick ----------------------------------------------
    // One input pass over every waiting event.
    void get_input();
    // One simulation tick.
    void Step();
    void prepare_world_tick();
    void advance_world_tick();
    // Writes the queued input events into the outgoing packet, each whole
    // or not at all: what does not fit stays queued for the next tick.
    void flush_pending_input();
    const std::vector<pending_input_event> &pending_input() const { return pending_; }

    // The key-down bitmap (game key codes 0 to 511).
    bool key_down(int code) const {
        return code >= 0 && code < 512 && (keymap_[code / 8] >> (code % 8) & 1) != 0;
    }
    void set_key(int code, bool down);
    void clear_keys();
    // Clears the bitmap and forgets the keys the input sources hold (after
    // a modal loop took the keyboard).
    void forget_held_keys() { clear_keys_and_sources(); }

    // --- Levels and requests ---------------------------------------------
    void load_level(const char *name);
    // Deletes the current level and installs the given one.
    void set_level(level *lev);
    // An empty level of w x h tiles that a script asks for.  While the
    // world ticks or draws, its objects still belong to the current level,
    // so the new one is made in its place when the tick ends (a later
    // request wins); otherwise at once.  False, with a message, for a size
    // no level can have.
    bool request_new_level(int w, int h, const char *name);
    // Starts the start level as the menu's Start does: used when there is
    // no menu to choose from.
    void start_new_game();
    static void request_level_load(const char *name);
    static void request_end();
    void request_difficulty_change(uint8_t d);
    int consume_difficulty_change();
    int pending_difficulty() const { return requested_difficulty_; }
    void request_coop_restart() { coop_restart_ = true; }
    bool consume_coop_restart_request();

    // --- Co-op (coop.cpp; the host of a co-op game keeps these) ----------
    // A player view as the host sees it when matching a checkpoint's views
    // with the players who are here.
    struct coop_connected_player {
        int32_t client;
        std::string id, name;
        int32_t tint, upper_tint, team;
        int32_t cx1, cy1, cx2, cy2;
    };
    // The record of the running game as save games keep it ("" outside
    // co-op), and applying a saved one (false when it is refused).
    std::string serialize_coop_state() const;
    bool deserialize_coop_state(const std::string &text);
    // A leaving player's inventory is remembered; a joining one gets it
    // back (someone new gets the host player's weapons).
    void remember_coop_player(const view *v);
    void restore_coop_player(view *v);
    // Every player's weapons on arriving on the level (noted every tick),
    // for a restart without a checkpoint.
    void remember_coop_level_start_ammo();
    void restore_coop_level_start_ammo();
    std::vector<coop_connected_player> connected_coop_players() const;
    // Makes the views of a freshly loaded level those of the players here,
    // matched by identity.
    void reconcile_coop_players(const std::vector<coop_connected_player> &players);
    // The checkpoint (and the co-op save beside it); the restart from it
    // (or from the level file); continuing a saved co-op game; forgetting
    // the checkpoint.  False when it failed.
    bool save_coop_checkpoint();
    bool restart_coop_from_checkpoint();
    bool resume_coop_save();
    void clear_coop_checkpoint();
    const coop_state &coop_record() const { return coop_record_; }
    const std::string &coop_level() const { return coop_level_; }
    const std::string &checkpoint_level() const { return checkpoint_level_; }

    // Leaves the editor, or ends the game (and the process).
    bool end_session();
    bool set_editor_mode(bool on);
    void start_editor_playtest();
    void discard_editor_playtest();
    void run_multiplayer_menu_tick();
    bool multiplayer_menu_active() const;

    // --- The transient message line --------------------------------------
    void show_help(const char *text);
    void show_message(const char *text, unsigned ms);
    float transient_message_visibility() const;
    const char *message_text() const { return message_; }
    bool message_visible() const { return message_visible_; }
    // The no-delay switch ("-nodelay", the script's set_delay_on), which
    // the loop's pacing does not read.
    void toggle_delay();
    bool frame_delay() const { return frame_delay_; }
    void set_frame_delay(bool no_delay) { frame_delay_ = no_delay; }

    // --- Drawing (render.cpp) --------------------------------------------
    void update_screen(unsigned ms_since_tick);
    void draw(int scene);
    void draw_map(view *v, bool interpolate, unsigned ms_since_tick);
    void collect_drawables();
    void UpdateViews(float fraction);
    void show_time();
    uint64_t frame_rate() const { return fps_rate_; }
    void request_redraw() { refresh_ = 1; }
    bool redraw_requested() const { return refresh_ != 0; }

    // --- Screen mapping, tile edits, view movement (view_map.cpp) --------
    view *GetView(vx::Vec2<int> pos);
    vx::Vec2<int> GetFgTile(vx::Vec2<int> pos);
    vx::Vec2<int> GetBgTile(vx::Vec2<int> pos);
    vx::Vec2<int> MouseToGame(vx::Vec2<int> pos, view *v = nullptr);
    vx::Vec2<int> GameToMouse(vx::Vec2<int> pos, view *v);
    bool in_area(const Event &ev, int x1, int y1, int x2, int y2) const;
    void PutFg(vx::Vec2<int> pos, int tile);
    void PutBg(vx::Vec2<int> pos, int tile);
    void pan_editor_view(int dx, int dy);
    void dev_scroll();
    void pan(int dx, int dy);
    void grow_views(int amount);

    // --- Sound (effects.cpp) ---------------------------------------------
    void play_sound(int id, float volume, int x, int y, float pitch);
    void draw_value(image *screen, int x, int y, int w, int h, int value, int max);

    // The drawing view list: the views that are drawn and take events.
    view *first_view() const { return first_view_; }
    void set_first_view(view *v) { first_view_ = v; }

    // The interface colours (bright, medium, dark of window_colors' first
    // row, then its second row).
    int bright_color() const { return colors_[0]; }
    int medium_color() const { return colors_[1]; }
    int dark_color() const { return colors_[2]; }
    int color(int i) const { return colors_[i]; }
    void set_colors(const int colors[6]);

    KTFont *window_font() const { return window_font_; }
    KTFont *small_font() const { return small_font_; }
    // Fonts made by the start-up; the game frees them.
    void set_fonts(KTFont *window, KTFont *small, KTFont *small2, KTFont *big);

    int zoom = 15;
    bool player_status_overlay = false;

private:
    void construct(int argc, char **argv);
    void make_requested_level();
    void read_interface_colors();
    void make_fonts();
    void delete_temporary_views();
    void clear_keys_and_sources();
    void clear_local_view_keys();
    void queue(uint8_t kind, uint8_t code);
    // The input pass's handling of one event; false ends the pass.
    bool handle_event(Event &ev, int &chat_length);
    bool handle_chat_event(Event &ev, int &chat_length);
    void queue_chat_text(const std::string &text, int &chat_length);
    void handle_run_state_key(const Event &ev);
    void hide_message() { message_visible_ = false; }
    void draw_transient_message(view *v, image *screen);

    bool done_ = false;
    int colors_[6] = {0, 0, 0, 0, 0, 0};
    uint64_t fps_start_ns_ = 0;
    uint64_t fps_frames_ = 0;
    uint64_t fps_rate_ = 0;
    char message_[200] = {};
    uint64_t message_shown_ms_ = 0;
    unsigned message_duration_ = 0;
    bool message_visible_ = false;
    int refresh_ = 1;
    vx::Vec2<int> pointer_{0, 0};
    uint64_t menu_net_tick_ms_ = 0;
    bool frame_delay_ = false;
    Qwindow *pointer_window_ = nullptr;
    KTFont *window_font_ = nullptr;
    KTFont *small_font_ = nullptr;
    KTFont *small_font2_ = nullptr;
    KTFont *big_font_ = nullptr;
    uint8_t keymap_[64] = {};
    std::vector<pending_input_event> pending_;
    int requested_difficulty_ = -1;
    bool coop_restart_ = false;
    std::string checkpoint_level_;
    std::string coop_level_;
    coop_state coop_record_;
    struct level_start_ammo {
        std::string id;
        std::vector<int> weapons;
        int32_t current_weapon = 0;
    };
    std::vector<level_start_ammo> start_ammo_;
    std::string start_ammo_level_;
    std::string editor_level_;
    bool playtest_ = false;
    bool playtest_written_ = false;
    struct new_level_request {
        bool pending = false;
        int w = 0, h = 0;
        std::string name;
    } new_level_;
    view *first_view_ = nullptr;
    view *old_view_ = nullptr;
    int state_ = startup_state;
};

extern Game *the_game;

// The level to load at the next tick (empty for none) and the request to
// end the game; set by the requests above.
extern std::string req_name;
extern int req_end;
// Whether the next Game starts in the play state.
extern bool start_running;
// The start level of new games and of the editor ("-f", at most 99
// characters).
constexpr int kLevelFileSize = 100;
extern char level_file[kLevelFileSize];
// Reads "-f" (the next argument, at most 99 characters; ignored as the last
// argument).
void read_start_level_option(int argc, char **argv);

// Asks every local view for a centred rectangle of w x h pixels (at most
// the screen less 2).
void make_screen_size(int w, int h);

// The half-size image of the doubled display mode (null otherwise).
extern image *small_render;
// The map mode's origin in tiles (never below 0).
extern int32_t map_xoff, map_yoff;
// The console font of the cycle (the window font when the data names none).
extern KTFont *console_font;

// Modal loops (menus, screens, fades) run inside the tick and the input
// pass; each one counts here, so that the main loop can take its tick time
// afresh after one instead of drawing as if the world had run on.
extern uint32_t modal_loops;
inline void modal_loop_ran() { modal_loops++; }

// The co-op checkpoint file, and whether a name denotes it.
std::string coop_checkpoint_path();
bool is_coop_checkpoint_path(const char *name);

// Ends a start-up that cannot give a game: closes the window, shows the
// reason (standard error and an error box) and ends the process with
// status 1 at once, as the data loader does: the half-built game needs no
// tearing down.
[[noreturn]] void fail_start_up(const char *reason);

// The network layer's view of the game, for single play without it.
bool net_game();          // a network game is running
int client_number();      // this machine's client number (0 in single play)

}  // namespace ferox
