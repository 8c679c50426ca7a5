#pragma once
// Presentation effects: palette fades, the gamepad's crosshair, and two
// drawing helpers.  None of them touches the simulation.

#include <cstdint>

class image;

namespace ferox {

struct view;

// Where a sound at world (x, y) is heard: from the nearest local player
// (its camera's object, else its view's centre; distance |dx| + |dy| -
// min / 2), full strength within 100 pixels and silent from 500, panned by
// half the horizontal distance (255 full left).  False when nothing plays.
bool place_sound(int x, int y, float volume, float &loudness, int &pan);

// Modal fades of the palette, 25 ms a step; the palette object stays the
// same throughout (whoever holds it keeps a valid one).  fade_in first
// clears the screen and draws the image centred when one is given.
void fade_in(image *im, int steps);
void fade_out(int steps);

// Moves the pointer to the crosshair the right stick aims (gamepad play).
void controller_aim(view *v);

// Replaces every pixel of the rectangle (edges included, clipped) by its
// entry in the 256-entry table.
void remap_area(image *screen, int x1, int y1, int x2, int y2, const uint8_t *table);

}  // namespace ferox
