#pragma once
// Particles: frames of scattered coloured points read from "Particle"
// archive entries, named sequences of such frames defined by the start-up
// script, and the list of running particle animations that the level ticks
// and each view draws.  Also the two scatter-line routines offered to
// scripts.

#include <cstdint>
#include <vector>

#include "media/vec.h"

class bFILE;
class image;
struct LObject;

namespace ferox {

struct view;

struct part_point {
    int16_t x, y;
    uint8_t color;
};

class part_frame {
public:
    int32_t count = 0;
    int32_t x1 = 100000, y1 = 100000, x2 = -100000, y2 = -100000;
    part_point *points = nullptr;

    // Reads a "Particle" entry of `size` bytes at the stream's position; a
    // point count larger than the entry's bytes can hold is cut to what
    // fits.  A negative size means "as many as the stream holds".
    explicit part_frame(bFILE *fp, long size = -1);
    ~part_frame();
    part_frame(const part_frame &) = delete;
    part_frame &operator=(const part_frame &) = delete;

    // Draws the frame on `screen` with its origin at (x, y); dir > 0 draws
    // it mirrored.  Points are clipped one by one.
    void draw(image *screen, int x, int y, int dir) const;
};

class part_sequence {
public:
    int32_t total = 0;
    int32_t *frames = nullptr;  // cache ids of part_frame items

    // From (file-name ...): registers every "Particle" entry of the file.
    explicit part_sequence(LObject *args);
    ~part_sequence();
    part_sequence(const part_sequence &) = delete;
    part_sequence &operator=(const part_sequence &) = delete;
};

struct particle_animation {
    particle_animation *next = nullptr;
    part_sequence *sequence = nullptr;
    int32_t frame = 0;
    int32_t dir = 0;
    int32_t x = 0, y = 0;
};

extern std::vector<part_sequence *> pseqs;
extern int total_pseqs;
extern particle_animation *first_anim, *last_anim;

// Body of the script built-in that defines a particle sequence: (symbol
// file).  Returns the number of sequences defined so far.
int defun_pseq(LObject *args);
void add_panim(int id, int32_t x, int32_t y, int dir);
void tick_panims();
// Draws every animation on `screen`, world point (x, y) landing at
// (x + dx, y + dy).
void draw_panims(image *screen, int dx, int dy);
void delete_panims();
void free_pframes();

// Scattered pixel lines on `screen` (the game passes main_screen); both
// advance the shared random counter by 2 per pixel.
void ScatterLine(image *screen, vx::Vec2<int> from, vx::Vec2<int> to, int color, int scatter);
void AScatterLine(image *screen, vx::Vec2<int> from, vx::Vec2<int> to, int color, int edge_color,
                  int scatter);

}  // namespace ferox
