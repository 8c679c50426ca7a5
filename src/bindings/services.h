#pragma once
// What the script bindings, and every layer built on top of them, ask of
// the layers above: the game shell, the front-end screens, the level editor
// and network play.  Those modules cannot be linked from below, so each
// answers through one table of function pointers that it fills in when it
// starts (the executable's start-up wires them; tests install fakes and put
// the tables back).
//
// What the game world itself needs from above is in the world's own table
// (world/services.h); code up here uses that one for those answers instead
// of declaring them again.
//
// An empty entry means the answering module is not there.  Callers then
// behave as in single play with the feature absent; a script built-in whose
// feature is missing breaks through `not_available`.

#include <cstdint>

struct Event;
class KTFont;
struct LObject;
class Qwindow;

namespace ferox {

struct view;

// The game shell: the running game, its states, the replay manager, the
// status bar, story scenes.  Every entry is filled while the shell is
// linked; without a running game (the -lisp prompt) they do nothing and
// give 0 or false.
struct ShellServices {
    // A game is running (a cycle of the restart loop is under way).
    bool (*game_running)() = nullptr;
    // The game's state (0 play, 1 pause, 6 menu, 7 scene, ...) and a
    // change of it.
    int (*game_state)() = nullptr;
    void (*set_game_state)(int state) = nullptr;
    // Levels: load one at the next tick (the name is copied); end the game
    // (end screens, then the menu).
    void (*request_level_load)(const char *name) = nullptr;
    void (*request_end)() = nullptr;
    // The start level of new games and of the editor (at most 99
    // characters kept).
    const char *(*first_level)() = nullptr;
    void (*set_first_level)(const char *name) = nullptr;
    // The transient message line: shown for one tick's time, or for ms.
    void (*show_help)(const char *text) = nullptr;
    void (*show_message)(const char *text, unsigned ms) = nullptr;
    // A sound at a world position, placed from the nearest local player.
    void (*play_sound)(int id, float volume, int x, int y, float pitch) = nullptr;
    // The window manager's pointer now, in the world coordinates of a
    // view (a local player's aim is drawn toward it between ticks); false
    // when there is none.  Empty: the aim drawn is the last tick's.
    bool (*live_pointer)(view *v, int32_t &wx, int32_t &wy) = nullptr;
    // A world position on the screen for a view (null: the view under the
    // pointer); a game key code 0-511 held on this machine.
    void (*game_to_mouse)(int wx, int wy, view *v, int &sx, int &sy) = nullptr;
    bool (*local_key_down)(int code) = nullptr;
    // The whole screen drawn anew; the editor's zoom value.
    void (*draw)() = nullptr;
    int (*zoom)() = nullptr;
    void (*set_zoom)(int zoom) = nullptr;
    // The command line as saved at start (its count, and the position of
    // an exact argument after the program name, 0 for none).
    int (*argc)() = nullptr;
    int (*get_option)(const char *name) = nullptr;
    // Late frames counted by the main loop (it counts none).
    int (*frame_panic)() = nullptr;
    // The host asks every machine for a difficulty (0 to 3) in the next
    // packet; the co-op restart request (packet command 13).
    void (*request_difficulty_change)(int difficulty) = nullptr;
    void (*request_coop_restart)() = nullptr;
    // The saved command line's argument i (0 the program), null outside
    // 0 .. argc() - 1.  Empty: `argv` breaks as not available.
    const char *(*argv)(int i) = nullptr;
    // The pointer as the simulation sees it (the replay layer's last
    // position on the screen, buttons bit 0 left, 1 right, 2 middle).
    // Empty: `mouse_stat` breaks as not available.
    void (*replay_pointer)(int32_t &x, int32_t &y, int32_t &buttons) = nullptr;
    // A screen point in the world, for no particular view.  Empty:
    // `mouse_to_game` breaks as not available.
    void (*mouse_to_game)(int sx, int sy, int &wx, int &wy) = nullptr;
    // Forgets every held key of the game's key-down bitmap (after a modal
    // picker took the keyboard).  Empty: nothing to forget.
    void (*forget_held_keys)() = nullptr;
    // The network level-end screen.  Empty: `show_kills` breaks as not
    // available.
    void (*show_kills)() = nullptr;
    // Replaces the current level with an empty one of width x height tiles
    // (1 to 65535 each, at most kMaxLevelCells in all: checked before the
    // call) and the name.  The old level goes first, so that the players'
    // objects move over; asked for while the world ticks or draws, the swap
    // waits until that pass has ended.  Empty: level:new breaks as not
    // available.
    void (*new_level)(int32_t width, int32_t height, const char *name) = nullptr;
    // Sets or clears the game's no-delay flag (the switch that "-nodelay"
    // toggles, which the main loop's pacing does not read).  Empty:
    // set_delay_on breaks as not available.
    void (*set_no_delay)(bool on) = nullptr;
    // Saving the game where replays and co-op keep it: the replay's
    // playback checkpoint (while a replay plays back, in place of the save
    // slots) and the co-op checkpoint; restoring the playback checkpoint.
    // False when it failed.  Empty: saving or loading in those cases
    // breaks as not available.
    bool (*save_playback_checkpoint)() = nullptr;
    bool (*load_playback_checkpoint)() = nullptr;
    bool (*save_coop_checkpoint)() = nullptr;
    // Whether a co-op save exists to continue from.  Empty: none.
    bool (*coop_save_available)() = nullptr;
    // Story scenes (the scene director): the text region's margins inside
    // the view, the frame, text-scroll and pan speeds, the text to scroll,
    // a pan by (x, y) over a time, and waiting for the pan or the text
    // (given as the script's value, the symbol pan or text).  Empty: the
    // scene built-ins break as not available.
    void (*scene_text_region)(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = nullptr;
    void (*scene_frame_speed)(int32_t speed) = nullptr;
    void (*scene_scroll_speed)(int32_t speed) = nullptr;
    void (*scene_pan_speed)(int32_t speed) = nullptr;
    void (*scene_scroll_text)(const char *text) = nullptr;
    void (*scene_pan)(int32_t x, int32_t y, int32_t time) = nullptr;
    void (*scene_wait)(LObject *what) = nullptr;
    // Plays back a replay file (the title menu's demos); false when it
    // cannot.  Empty: no replays, so the menu plays no demos.
    bool (*play_replay)(const char *file) = nullptr;
};

// The front-end screens: menus, save slots, consoles and chat, and the
// title sequence and end screens.
struct ScreenServices {
    // The title menu, a modal loop that returns once the player has chosen
    // (the game shell's menu state runs it).  Empty: there is no menu; the
    // game goes straight into play on the start level, and Escape in play
    // returns to play at once.
    void (*main_menu)() = nullptr;
    // The help pages: take an event (F1 opens them), and draw the page
    // shown in the help state.  Empty: no help pages.
    void (*help_handle_event)(Event &ev) = nullptr;
    void (*draw_help)() = nullptr;
    // Shows an error of the last cycle (a language text, and a second one
    // or null) in a window.  Empty: the texts go to standard error.
    void (*show_multiplayer_error)(const char *text, const char *second) = nullptr;
    // The chat window: made at the start of a cycle with the console font
    // (columns, rows), freed at its end; shown or hidden by Enter in play;
    // whether players may chat at all.  Whether it exists, is shown, and
    // hiding it go through the world's view services.  Empty: no chat.
    void (*chat_create)(KTFont *font, int columns, int rows) = nullptr;
    void (*chat_delete)() = nullptr;
    void (*chat_toggle)() = nullptr;
    bool (*chatting_enabled)() = nullptr;
    Qwindow *(*chat_window)() = nullptr;
    // The title sequence at the start of a cycle, and the end screens after
    // the last level.  Empty: none is shown.
    void (*do_title)() = nullptr;
    void (*show_end)() = nullptr;
    // The game has left the story-scene state: the scene director stops
    // (a scene that Escape cut short no longer cuts the next one).  Empty:
    // there is no director.
    void (*scene_stop)() = nullptr;
    // Shows the save-slot picker with the title; the chosen slot, 0 for
    // none.  Empty: the built-ins that pick a slot break as not available.
    int (*pick_save_slot)(const char *title) = nullptr;
    // The file name of the last saved game.  Empty: `last_savegame_name`
    // breaks as not available.
    const char *(*last_savegame_name)() = nullptr;
    // The level-complete screen, with the number of the next level or -1.
    // Empty: show_stats breaks as not available.
    void (*show_stats)(int32_t next) = nullptr;
    // Lets the players chat (the chat window opens on Enter from now on).
    // Empty: enable_chatting breaks as not available.
    void (*enable_chatting)() = nullptr;
    // The dialogs the title menu opens, each run until it closes: general,
    // video and audio settings, and the multiplayer set-up, which works on
    // a new network configuration and gives true when the player confirmed
    // it (the configuration is then the game's).  Empty: that menu button
    // does nothing.
    void (*general_settings)() = nullptr;
    void (*video_settings)() = nullptr;
    void (*audio_settings)() = nullptr;
    bool (*configure_multiplayer)() = nullptr;
};

// The level editor.
struct EditorServices {
    // Reads the editor's options and preferences at the start of a cycle,
    // and saves and frees them at its end.  Empty: no editor.
    void (*dev_init)(int argc, char **argv) = nullptr;
    void (*dev_cleanup)() = nullptr;
    // An integer of the editor's preferences (kept with them across runs),
    // or the default; stores one (written to the file at once).  Empty:
    // the default, nothing stored.
    int (*get_preference)(const char *name, int fallback) = nullptr;
    void (*set_preference)(const char *name, int value) = nullptr;
    // Makes the editor of a cycle (and loads its tool pictures), loads
    // them again on every entry into edit mode, and deletes it with its
    // console and menu bar.
    void (*create)() = nullptr;
    void (*load_stuff)() = nullptr;
    void (*destroy)() = nullptr;
    // At the end of a cycle, before the game goes: frees the editor
    // console and the menu bar.
    void (*free_console_and_menu)() = nullptr;
    // Whether the editor is on in this cycle (the title menu's Editor
    // button turns it on through the game's editor switch), and the
    // switch's record of it.
    bool (*editing_started)() = nullptr;
    void (*set_editing_started)(bool on) = nullptr;
    // Switches the editor's windows and flags in or out of edit mode.
    void (*toggle_edit_mode)() = nullptr;
    // Takes an event of the input pass; draws its overlay on a view; is
    // told the game's new state.
    void (*handle_event)(Event &ev) = nullptr;
    void (*dev_draw)(view *v) = nullptr;
    void (*set_state)(int state) = nullptr;
    // The 'm' key outside map mode: the tool bar comes or goes (and the
    // editor's mode becomes the tool bar's).
    void (*toggle_toolbar)() = nullptr;
    // Asks whether to leave the editor (Alt+X); true to leave.
    bool (*confirm_quit)() = nullptr;
    // Whether the pointer at the screen edge may scroll the editor's view,
    // and whether the editor uses the arrow keys itself.
    bool (*ok_to_scroll)() = nullptr;
    bool (*need_arrows)() = nullptr;
    // The editor console: whether it exists, showing it, and writing to it
    // (the interpreter's output while it is there).
    bool (*console_exists)() = nullptr;
    void (*console_show)() = nullptr;
    void (*console_put_string)(const char *text) = nullptr;
    // Adds a tile palette from the argument list of the script built-in
    // add_palette (name width height x y zoom tile ...); runs a line as an
    // editor command.  Empty: the two built-ins break as not available.
    void (*add_palette)(LObject *args) = nullptr;
    void (*do_command)(const char *command) = nullptr;
};

// The part of the network configuration that the game shell, the menus
// and the scripts read and set.  Network play owns the record and keeps it
// across the cycles of the game.
struct NetConfigState {
    // The co-op enemy multiplier: in a co-op game each ant becomes this
    // many ants.
    int32_t ant_multiplier = 2;
    // 0 single play, 1 host, 2 client; 3, 4, 5 ask for a restart as host,
    // client or single play.
    int32_t state = 0;
    int32_t coop = 0;
    bool online = false;
    bool join_error = false;
    bool host_error = false;
    bool server_full = false;
    bool host_ended = false;
    bool lobby_wait = false;
    bool skip_title = false;
    bool continue_coop_save = false;
    char room_code[7] = {};
    // Stored and shown by the multiplayer screens; the deathmatch kill
    // limit that time_for_next_level tests.
    uint8_t min_players = 2;
    uint16_t kills_to_win = 25;
    // Players allowed, the host included (a client takes the host's).
    int8_t max_players = 8;
    // Hide the room code on screen.
    bool streamer_mode = false;
    // The port given to hosts found on the local network.
    uint16_t lan_port = 20202;
    char name[100] = {};         // the local player's name
    char server_host[100] = {};  // the host to join (host:port, or a room code)

    bool restart_state() const { return state >= 3 && state <= 5; }
};

// Network play.
struct NetServices {
    // The network configuration, or null when there is none: single play,
    // and the process ends with its first cycle.
    NetConfigState *(*config)() = nullptr;
    // Turns a restart state into the state to run (3 into 1, 4 into 2,
    // 5 into 0); deletes the configuration (no restart follows).
    void (*notify_reset)() = nullptr;
    void (*delete_config)() = nullptr;
    // Starts networking for a cycle (false: none); ends it and frees the
    // host's checksum table; ends a network game (the host tells its
    // clients first).
    bool (*net_init)(int argc, char **argv) = nullptr;
    void (*net_uninit)() = nullptr;
    void (*finish_net_game)() = nullptr;
    // Reads every file through the host from now on; names the file server
    // (null: the host joined), false when it cannot be reached.
    void (*install_remote_files)() = nullptr;
    bool (*set_file_server)(const char *host) = nullptr;
    // True when this machine starts as a client; a network game is running
    // (the handler is a server or a client); this machine's client number.
    bool (*net_start)() = nullptr;
    bool (*net_game_active)() = nullptr;
    int (*client_number)() = nullptr;
    // Hosting: becomes the host of a named game; the host's lobby.
    bool (*become_server)(const char *name) = nullptr;
    void (*wait_min_players)() = nullptr;
    // Joining: asks the host to let this machine in; waits while the host
    // is still in its lobby; fetches the running level from the host.
    bool (*request_server_entry)() = nullptr;
    void (*wait_for_server_lobby)() = nullptr;
    void (*net_reload)() = nullptr;
    // The tick's exchange: services the transport and the streams; hands
    // the local packet to the handler; waits for the tick's merged packet
    // and copies its data (at least 1024 bytes of room), giving its length,
    // or -1 when a quit or the loss of the network ended the wait first
    // (that tick must not run).
    // Empty: single play, where the packet comes straight back.
    void (*service_net_request)() = nullptr;
    void (*send_local_request)() = nullptr;
    int (*get_inputs_from_server)(uint8_t *out) = nullptr;
    // The menu of a network game: the tick's input is ready; ask for it
    // again.
    bool (*net_input_ready)() = nullptr;
    void (*request_net_input_resend)() = nullptr;
    // The player-status overlay (Tab in a network game): shown or hidden
    // with the game's flag; takes an event with the overlay's flag (true
    // when it used it).
    void (*update_net_player_status)(bool shown) = nullptr;
    bool (*handle_net_player_status_event)(Event &ev, bool shown) = nullptr;
    // The name under which this machine hosts (at most 49 characters
    // kept).  Empty: set_game_name breaks as not available.
    const char *(*game_name)() = nullptr;
    void (*set_game_name)(const char *name) = nullptr;
    // A transport was chosen for network play in this run.  Empty: none,
    // so the title menu offers no multiplayer set-up.
    bool (*transport_chosen)() = nullptr;
    // The multiplayer set-up: a new configuration with the defaults (the
    // caller's), made the current one (the old one is deleted), or dropped
    // unused.  Empty new_config: no set-up.
    NetConfigState *(*new_config)() = nullptr;
    void (*adopt_config)(NetConfigState *cfg) = nullptr;
    void (*discard_config)(NetConfigState *cfg) = nullptr;
    // One local-network search step: true when a host not given before has
    // answered, with its description (printable, at most 255 characters,
    // into 256 bytes) and its address as text with `port` (into
    // `address_size` bytes).  False while this machine hosts (its
    // announcement goes on).  Empty: no search.
    bool (*find_lan_host)(int port, char *description, char *address, int address_size) = nullptr;
    // Forgets the hosts found so far, so that those that still answer are
    // found again.
    void (*reset_lan_search)() = nullptr;
    // Leaves the running network game (its handler quits).
    void (*disconnect_net_game)() = nullptr;
};

extern ShellServices shell_services;
extern ScreenServices screen_services;
extern EditorServices editor_services;
extern NetServices net_services;

// Breaks the running script with "<name>: not available yet": the built-in
// exists, but the module that does its work is not part of this build.
[[noreturn]] void not_available(const char *name);

}  // namespace ferox
