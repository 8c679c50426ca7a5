#pragma once
// Level files and save games are archives whose entries are the sections
// of a level: the maps, the options, the objects stored by columns (one
// entry per object variable), the lights and links, and in a save game the
// players with their views, weapons, names and a thumbnail.  Types, states
// and type variables are stored by name and matched to the running game's
// definitions when a file is read, so that files survive changes to the
// start-up script.
//
// Files come from other machines (network hosts, shared saves): the reader
// trusts no count, size or number it finds, and a damaged file fails the
// load with a message instead of giving a half-read level.

#include <string>

class KTFont;

namespace ferox {

struct view;

// What the level files ask of the layers above the world (the game shell);
// while a hook is empty the file goes without that part.
struct LevelFileServices {
    // The co-op record of the running game as text ("" outside co-op), and
    // the decoding of a saved one (false when it is refused).
    std::string (*serialize_coop_state)() = nullptr;
    bool (*deserialize_coop_state)(const std::string &text) = nullptr;
    // The game's small font (the thumbnail's caption); none: no caption
    // lines.
    KTFont *(*small_font)() = nullptr;
    // Tells the game shell that its view list is now this one (a saved
    // game's players replaced the list the game was showing).
    void (*set_game_views)(view *views) = nullptr;
};
extern LevelFileServices level_file_services;

// The fixed text of a level file's first entry.
extern const char *const kLevelFileNotice;

// Largest co-op record a save game may hand to the game shell.
constexpr size_t kMaxCoopStateBytes = 1048576;

}  // namespace ferox
