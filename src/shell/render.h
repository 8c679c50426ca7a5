#pragma once
// What drawing shares beyond the Game: the image the world's objects draw
// on while a view is drawn (the half-size image in the doubled mode, else
// the screen), and the interpolation fraction of a frame.

class image;

namespace ferox {

struct view;

extern image *drawing_screen;
// drawing_screen while a view is drawn, else the framebuffer.
image *game_screen();

// The largest fraction of a tick a frame is drawn ahead of the last tick.
constexpr float kMaxInterpolation = 2.0f;
// ms / physics_tick_ms, at most kMaxInterpolation.
float interpolation_fraction(unsigned ms_since_tick);

// The map mode's grid for a view: the first column and row shown and the
// screen position of that cell (6 x 3 pixels per tile).
void map_mode_grid(view *v, int &col0, int &row0, int &sx, int &sy);

}  // namespace ferox
