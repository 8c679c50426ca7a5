#pragma once
// Sprite morphing: super_morph pairs the pixels of two sprites colour by
// colour; smorph_player moves those pixels from one sprite's places and
// colours to the other's over a number of frames.

#include <cstdint>

class TransImage;
class image;
class palette;
class ColorFilter;

class super_morph {
public:
    // Pairs the opaque pixels of the two sprites.  The morph is empty
    // (t == 0) when a colour of the first sprite is missing from the second,
    // or when a sprite is larger than 256 x 256 (points are stored as bytes).
    // The pairing is improved in pass_count passes; progress, when given,
    // is called with the pass number before each.
    super_morph(TransImage *from, TransImage *to, int pass_count, void (*progress)(int) = nullptr);
    ~super_morph();
    super_morph(const super_morph &) = delete;
    super_morph &operator=(const super_morph &) = delete;

    int t = 0;  // point count
    // t x 4 bytes: x1, y1 (in the first sprite), x2, y2 (in the second).
    unsigned char *movers = nullptr;
    int w = 0, h = 0;  // the larger width and the larger height
};

class smorph_player {
public:
    // frames is at least 2; direction < 0 mirrors the morph left to right.
    // from_image and to_image are the two sprites as images (for colours).
    smorph_player(super_morph *morph, palette *pal, image *from_image, image *to_image, int frames,
                  int direction);
    ~smorph_player();
    smorph_player(const smorph_player &) = delete;
    smorph_player &operator=(const smorph_player &) = delete;

    // Draws the next frame with its upper-left corner at (x, y); 0 when no
    // frames are left.
    int show(image *screen, int x, int y, ColorFilter *cf, palette *pal, int threshold);

    int frames_left() const { return f_left; }

private:
    struct step_point {
        int32_t x, y, r, g, b;       // 16.16
        int32_t dx, dy, dr, dg, db;  // per frame
    };

    int f_left = 0;
    int t = 0;
    int w = 0, h = 0;
    unsigned char *hole = nullptr;  // w x h work buffer
    step_point *steps = nullptr;
};
