#pragma once
// The audio settings dialog of the title menu: effect and music volumes,
// each a bar between a minus and a plus button and applied at once, and
// the list of the SoundFonts in the data directory's "soundfonts" folder
// through which MIDI music plays.  Closing it stores the volumes and the
// SoundFont chosen.

#include <filesystem>
#include <string>
#include <vector>

namespace ferox {

struct soundfont_option {
    std::string label;  // the file name without its extension
    std::string file;   // the name given to the sound layer
};

// The SoundFonts of `folder` (regular files ending, in any case, in .sf2
// or .sf3) and the configured one when it lies elsewhere (a path, taken
// inside the folder unless absolute), sorted by label in byte order.  A
// missing folder gives none.
std::vector<soundfont_option> available_soundfonts(const std::filesystem::path &folder,
                                                   const std::string &configured);

// Switches the music to a SoundFont and stores it in the settings (saved
// at once); on failure puts the previous one back and gives false.
bool apply_soundfont(const std::string &name);

// Runs the dialog until it is closed (Escape, its close box or a quit).
void show_audio_settings();

}  // namespace ferox
