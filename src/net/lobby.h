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

// Moves a window to the middle of the screen (to 0 on an axis where it
// does not fit with 2 pixels to spare).
void center_window(Qwindow *w);

}  // namespace ferox
