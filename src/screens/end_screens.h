#pragma once
// The presentation screens outside play: the title sequence at the start
// of a game, the end screens when it is won (one for each of the two
// plots), the screen that says the story goes on, the level-complete box
// and the deathmatch score table.  Each is a modal loop that draws,
// flushes the screen and reads the events itself; a quit ends it at once
// and is left for the game's loop to see.  Their texts are language texts
// of script symbols.

#include <cstdint>
#include <vector>

class image;

namespace ferox {

// The logo, then the smoke picture of "art/smoke.spe" with the story text
// rising over it (until a key, a button or 48 seconds), then the title
// picture.  Nothing when the script names no logo.
void do_title();

// The winning end screen: the end picture with the end text scrolling
// over it, then the credits and the menu.  With the setting original_plot
// it is the planet ending.
void show_end();
void show_end2();
// The story goes on: the picture, the text, then the credits, and the
// menu is asked to show them.
void share_end();

// The level-complete box, with the next level's number (-1 for none).
void show_stats(int next);
// The score table of a network game.
void show_kills();

// One row of the planet ending's mask: the transparent pixels before the
// visible span, and for each pixel of the span the planet column it shows
// (half of the planet's texture wrapped round a sphere) and the mask's
// own value.
struct mask_line {
    int x = 0;
    std::vector<uint16_t> remap;
    std::vector<uint8_t> light;
};
// The rows of a mask picture for a planet texture `width` columns wide.
std::vector<mask_line> make_mask_lines(const image *mask, int width);
// The planet column of span pixel p of a span of length l.
int planet_column(int p, int l, int width);

// Draws the planet at (x, y): for each mask row and span pixel the planet
// column (turned by `rotation`) of "planet" and "dead_planet" mixed by
// blend/256 (0 alive, 256 dead) through the colour cube, shaded by the
// mask.  Rows beyond either picture are left out; writes are clipped to
// the screen's clip rectangle; the covered area is marked dirty.  The
// shade's small flicker draws from the shared table at `random_at`, which
// moves on (the game's own position is never touched).
void scan_map(image *screen, int x, int y, image *planet, image *dead_planet, int blend, const int *rgb,
              const std::vector<mask_line> &lines, int rotation, uint16_t &random_at);

// Fills the screens' entries of the title and end screens.
void install_end_screen_services();

}  // namespace ferox
