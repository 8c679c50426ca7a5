#pragma once
// The data set's pictures, drawn in code.  Each function writes its
// archives under the output directory and returns false (after a message)
// when one could not be written.

#include <cstdint>
#include <string>
#include <vector>

#include "canvas.h"

namespace datagen {

// "art/palette.spe": the palette and its 32-level colour cube.
bool make_palette_art();
// "art/fonts.spe": the big (the game's built-in 6 x 13), small and console
// fonts.
bool make_fonts();
// "art/tiles.spe": the foreground and background tiles.
bool make_tiles();
// The tiles' pictures by number (tiles.h), for the level previews.
const std::vector<Canvas> &fore_tile_pictures();
const std::vector<Canvas> &back_tile_pictures();
// The object types' frames: "art/cop.spe" (the player's body),
// "art/coptop.spe" (the gun tops), "art/ant.spe", "art/shots.spe" (shots
// and explosions), "art/items.spe" (pick-ups, doors, switches, markers)
// and the particle archives under "art/part".
bool make_sprites();
// The interface: status bar, menu icons and save-slot numbers, editor and
// pointer images, window frame images, the title, help and end pictures,
// and the colour tints.
bool make_interface();

// A picture that is also written as a PCX file (for people to look at and
// for outside readers to check): name under the output directory, canvas.
struct Preview {
    std::string file;
    Canvas picture;
};
// Pictures collected while the art is made; written by write_previews.
std::vector<Preview> &previews();
bool write_previews();

// A deterministic pseudo-random source for texture detail.
class Noise {
public:
    explicit Noise(uint32_t seed) : m_state(seed * 2654435761u + 1) {}
    uint32_t next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }

private:
    uint32_t m_state;
};

}  // namespace datagen
