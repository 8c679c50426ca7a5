#pragma once
// The save slots: fifteen save games, slot s (1 to 15) being the archive
// "save%04d.spe" in the save directory; the modal window in which the
// player picks one, to load a game (only slots that hold one) or to save
// (any slot), with the saved game's thumbnail beside the grid of slot
// numbers; and the rotating save names that scripts ask for.

#include <cstdint>
#include <string>

class image;

namespace ferox {

constexpr int kSaveSlots = 15;

// Cache ids of the slot number pictures "nums0001.pcx" .. "nums0045.pcx"
// of "art/icons.spe": slot s shows 3s - 2 disabled, 3s - 1 released and
// 3s pressed.  -1 for a picture the data lacks.
constexpr int kSlotIcons = 3 * kSaveSlots;
extern int32_t save_buts[kSlotIcons];

// Registers the number pictures (the data loader calls it), stopping with
// a message at the first one the archive lacks.
void load_number_icons();
// Whether every number picture was found (the slot window needs them all).
bool slot_icons_complete();

// The save file of a slot, with the save directory's prefix.
std::string save_slot_path(int slot);
// 1 when at least one slot's file can be opened for reading, else 0.
int show_load_icon();

// The thumbnail of a slot's save game, or null (no file, no thumbnail,
// or a damaged one).  A thumbnail wider or taller than the limits is not
// read.  The caller owns the picture.
image *read_slot_thumbnail(int slot, int max_width, int max_height);

// The slot window with that title.  In load mode (save_mode 0) only slots
// that hold a save game can be chosen, and without any it returns at once.
// The chosen slot 1 to 15, or 0 (cancelled, nothing to load, the number
// pictures missing, or a quit, which stays queued for the caller's loop).
int load_game(int save_mode, const char *title);

// The rotating save names: the file name of the next slot in turn (no
// prefix), which advances the turn, and the full name of the slot the
// last call gave.
std::string get_savegame_name();
std::string last_savegame_name();

// A slot to save into without asking: the lowest one above the highest
// used slot; when slot 15 is used, the player picks one in a window of
// the grid alone (0 when cancelled).
int get_save_spot();

}  // namespace ferox
