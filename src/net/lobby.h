#pragma once
// The windows a network game shows over the play field: the host's lobby
// (with the start button) and the client's, and the player-status overlay
// that Tab brings up in a network game, with the players sorted by score
// and, on the host, a kick button per remote player.  Every text is a
// language text; those used as formats are checked first, since a joining
// client may read the language scripts from the host.

#include <cstdint>
#include <string>
#include <vector>

struct Event;
class Qwindow;
class info_field;

namespace ferox {

class game_server;
class game_client;
struct view;

// Widget ids of the windows.
constexpr int kLobbyStartId = 3369;
constexpr int kLobbyCopyCodeId = 0x7F00;
constexpr int kOverlayCopyCodeId = 0x7F01;
constexpr int kKickIdBase = 0x7E00;  // + client id

// `text` formatted with the arguments when its conversions are exactly
// `expected` in order ('d' an int, 's' a text; "%%" stands for itself), else
// `fallback` formatted with them.  Conversions may carry flags, a width and
// a precision, never a length, a '*', a position or %n.
std::string format_checked(const char *text, const char *expected, const char *fallback, ...);

// The lobby texts: the host's first line for this many players, the
// client's, and the game mode's instructions.
std::string host_lobby_text(int players);
std::string client_lobby_text();
std::string lobby_instructions();

// The host's lobby: the window, rebuilt whenever the player count changes,
// while the network is serviced, until the host presses start (the clients
// are told) or a quit comes (left visible).  Without a window manager the
// game starts at once.
void run_host_lobby(game_server &server);
// The client's lobby window, built or rebuilt when the host's player count
// changed; and closed.
void update_client_lobby_window();
void close_client_lobby_window();

// "name  <ms> ms", the milliseconds capped at 9999999999.
std::string player_status_text(const char *name, uint64_t ms);
// Every player's view: co-op by level damage, total damage, then player
// number; deathmatch by kills, then player number.
std::vector<view *> sorted_score_players();
// The overlay's level line.
std::string current_level_text();
// One overlay row.
std::string tab_player_status_text(const view &v, const game_server *server, const game_client *client);

// The overlay, shown while `shown` in a network game, refreshed at most
// every 100 ms and rebuilt when its rows or lines no longer match.
void update_net_player_status(bool shown);
// True when the overlay took the event.
bool handle_net_player_status_event(const Event &ev, bool shown);
void close_player_status_overlay();
// The overlay window while it is open (tests look at it).
Qwindow *player_status_overlay_window();

// One row of a player-status window: the player's (client's) number and
// the field that shows its line.
struct player_status_row {
    int32_t player_number;
    info_field *field;
};

// The host's player-status window: `text`, the last-packet line, the host's
// own line, then a line and a kick button for every client the server
// lists.  `rows` is filled with the clients' rows.
Qwindow *create_player_status_window(game_server &server, std::vector<player_status_row> &rows, const char *text,
                                     const char *title);
// The clients' lines brought up to date; false (nothing changed) when the
// server's clients are no longer those of the rows and the window must be
// built again.
bool refresh_player_status_window(Qwindow *window, game_server &server, std::vector<player_status_row> &rows);

// The window a network wait shows once it has lasted a while: on the host
// the player-status window with kick buttons, on a client the age of the
// host's last message (input wait), and without either handler the plain
// resync window.  Its passes keep it current and take the pending events,
// so that a kick (on the host) or a quit reaches the wait.
class network_wait_window {
public:
    enum class wait { input, reload };
    network_wait_window() = default;
    ~network_wait_window() { close(); }
    network_wait_window(const network_wait_window &) = delete;
    network_wait_window &operator=(const network_wait_window &) = delete;

    void open(wait kind);
    // Brings the window up to date and takes the pending events.  False
    // when a quit came (it stays visible to the loops outside).
    bool pass();
    void close();
    bool is_open() const { return window != nullptr; }
    Qwindow *shown() const { return window; }

private:
    void build();

    wait kind = wait::input;
    Qwindow *window = nullptr;
    std::vector<player_status_row> rows;
    info_field *host_line = nullptr;  // the client's waiting window
    uint64_t refreshed = 0;
    bool rebuild = false;
};

// "player_join": played on the host when a player has joined.
void play_player_join_sound();

// Moves a window to the middle of the screen (to 0 on an axis where it
// does not fit with 2 pixels to spare).
void center_window(Qwindow *w);

}  // namespace ferox
