#pragma once
// The multiplayer set-up screens: the main screen (host, join a game found
// on the local network, join online by room code, or go back to single
// play), the host and join forms, the full-screen notice and the error
// window.  They fill a network configuration and ask for a restart in the
// chosen mode; they never start networking themselves.  Network play is
// reached through net_services.

#include <string>
#include <vector>

namespace ferox {

struct NetConfigState;

// The level set the host form writes into the save directory: the levels
// the network game plays, read by its start-up script (the host's file
// server serves it to the machines that join).
constexpr const char *kLevelSetFile = "addon/deathmat/levelset.lsp";

// What an option form holds when it is confirmed.
struct MultiplayerForm {
    bool host = false;    // the host form; else a join form
    bool online = false;  // the online join form (a join form), or "online" chosen (the host form)
    std::string name;       // the player's name
    std::string game_name;  // host
    std::string room_code;  // online join
    bool streamer_mode = false;
    bool has_streamer_box = false;
    bool coop = false;                 // host
    std::string ant_multiplier = "2";  // host, co-op
    std::string kills = "25";          // host, deathmatch
    int min_players = 2, max_players = 8;
    int level = -1;  // index into the level list; -1: none chosen
};

// What confirming writes beyond the configuration.
struct MultiplayerChoice {
    std::string game_name;     // host: the name to host under
    std::string levelset;      // host: the level set's text; empty: keep the old set
    bool set_lsf = false;      // host: the deathmatch start-up script
};

// Checks a form and, when it passes, writes it into the configuration and
// `choice`; nothing is written when it fails.  The language symbol of the
// first check that failed, or null.
const char *confirm_form(const MultiplayerForm &form, const std::vector<std::string> &levels,
                         bool coop_save_available, NetConfigState &cfg, MultiplayerChoice &choice);

// The room-code rule: six characters of the room alphabet (A-Z without I,
// O, U and V; 2-9), any case.
bool valid_room_code(const std::string &code);

// The level files offered by the host form, sorted bytewise: the regular
// "*.spe" files of the directory, without names that could not be written
// into a script plainly (control characters).  In co-op with a save, an
// empty name in front stands for continuing it.
std::vector<std::string> list_net_levels(const std::string &directory, bool coop_save);
// A level's text in the picker: 12 characters.
std::string net_level_display(const std::string &name, const char *continue_text);
// The level set's script for the chosen level file: the name escaped by the
// reader's rules, the text followed by a NUL as the game writes it.
std::string levelset_script(bool coop, const std::string &file);

// Where an option form puts its widgets on the current picture (host form,
// else the online or the local join form, `joining` the found host's
// address): cancel, OK and the form's widgets in chain order, then the
// widgets kept aside while the host form is local.  Nothing is drawn.
struct FormArea {
    int id;  // 0 for a label
    int x1, y1, x2, y2;
};
std::vector<FormArea> option_form_areas(NetConfigState &cfg, bool host, bool online, const char *joining = nullptr);

// Where the main screen puts its widgets on the current picture: the host
// button, "join online" (or "single play" with `in_network`), then the
// search label, or, when `found` names hosts, their buttons in the order
// found.  Nothing is drawn.
std::vector<FormArea> main_screen_areas(bool in_network, const std::vector<std::string> &found = {});

// The title menu's multiplayer set-up: true when the new configuration
// asks for a restart (it is then the current one).
bool configure_multiplayer();
// The error window the game shell shows for a failure of the last cycle.
void show_multiplayer_error(const char *text, const char *title);

}  // namespace ferox
