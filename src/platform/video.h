// The framebuffer and its way to the display: the 8-bit image the game
// draws into, the window, the renderer, the streaming texture, the copy of
// changed areas into the image behind the paletted surface, letterboxed
// scaling, fullscreen, window scaling, mouse confinement, coordinate
// mapping, text input and screenshots.  Main thread only.
#pragma once

#include <cstdint>

#include "media/vec.h"

class image;
struct SDL_Window;

// The game's drawing image, xres x yres pixels (xres and yres live with the
// start-up code in platform/setup.h), in dirty-rectangle mode.  Null while
// no framebuffer exists.
extern image *main_screen;

// The window, once made, is `video_window` (platform/setup.h), the parent of
// message boxes.

// Builds the framebuffer for xres x yres; creates the window and the
// renderer the first time.  Ends the process on a failure it cannot go on
// from.
void set_mode();
// Replaces the framebuffer by one of the given size; the old one stays
// when anything fails.  True also when the size is unchanged.
bool resize_framebuffer(int width, int height);
// Destroys the framebuffer (both images, the surface and the texture).
void close_framebuffer();
// Destroys everything, window and renderer included.
void close_graphics();

// Copies the changed areas of `im` (its whole picture when it keeps no
// dirty rectangles) to offset (dx, dy) of the presentation image, clipped
// to the framebuffer, and empties its dirty list.
void update_dirty(image *im, int dx = 0, int dy = 0);
// Converts the presentation image through the palette and shows it.
void present_framebuffer();
// The image that holds what was last sent to the screen; the window
// manager draws the pointer into it.
image *video_present_screen();

bool video_set_fullscreen(bool wanted);
// The window-size and fullscreen keys: grow or shrink the window scale by
// `scale_step`, and switch fullscreen when `toggle_fullscreen` is set.
void video_change_settings(int scale_step, bool toggle_fullscreen);
void video_update_mouse_confinement();

vx::Vec2<int> video_window_to_game(float x, float y);
vx::Vec2<int> video_game_to_window_size(vx::Vec2<int> size);
void video_warp_mouse(vx::Vec2<int> pos);

bool video_start_text_input();
void video_stop_text_input();

// Writes the presented picture with its palette as a BMP file.  A relative
// path is taken in the save directory; a path that could land outside it
// is refused.  The file is written beside the target and moved over it.
// False (with SDL's error text set) when nothing was written.
bool video_save_screenshot(const char *path);

// The rules behind the presentation, as plain functions of their inputs.

// The height at which a width x height framebuffer is shown: 6/5 of the
// height with widescreen support or for the 8:5 shape, else the height.
int presentation_height(int width, int height, bool widescreen_support);
// Whether a window scale fits a desktop for this framebuffer width and
// presentation height.
bool window_scale_accepted(int scale, int width, int presented_height, int desktop_width, int desktop_height);
// The position that keeps a window's centre when its size changes.
vx::Vec2<int> keep_centre(vx::Vec2<int> position, vx::Vec2<int> old_size, vx::Vec2<int> new_size);
// The framebuffer pixel at logical presentation point (rx, ry), for a
// framebuffer of `size` presented at logical size (lw, lh).
vx::Vec2<int> logical_to_game(float rx, float ry, vx::Vec2<int> size, int lw, int lh);
// The pointer's confinement area for a picture whose corners (x0, y0) and
// (x1, y1) lie at these window coordinates: the first corner rounded up,
// the second rounded down, at least one pixel each way.
struct VideoArea {
    int x, y, w, h;
};
VideoArea confinement_area(float x0, float y0, float x1, float y1);
// The gamma value the display uses for a setting, and the channel table
// for it (entry i: 255 * (i / 255) ^ (1 / gamma), rounded).
double effective_gamma(double setting);
void build_gamma_table(double gamma, uint8_t table[256]);

// What palette loading last built (for inspection): the gamma of the
// channel table, the table, and how many times it was built.
double video_cached_gamma();
const uint8_t *video_gamma_channels();
int video_gamma_table_builds();
