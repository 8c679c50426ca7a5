#pragma once
// The video settings dialog of the title menu: a slider for the display
// gamma, shown on the whole screen as it moves, a button that puts it back
// to 1.0, the choice of windowed or fullscreen display and OK.  OK (or a
// quit) keeps the gamma, applies the display mode and saves the settings;
// Escape or the close box puts the old gamma back and saves nothing.

class palette;

namespace ferox {

// Runs the dialog over the game palette `pal` (re-uploaded on every gamma
// step; may be null).
void show_video_settings(palette *pal);

// The slider position, 0-30, of a gamma: limited to 0.5-2.0, then rounded
// to the nearest 0.05 step (halves away from zero).
int gamma_position(double gamma);
// The gamma of a slider position.
double position_gamma(int position);

}  // namespace ferox
