#pragma once
// Art items that the resource cache builds from archive entries on first
// access: animation frames of object types (`figure`), foreground and
// background tiles, colour tints, and the outlines (`boundary`) that
// collisions use.  Every reading constructor reads from a stream that the
// cache has positioned at the entry's data.  Items are deleted only by the
// cache.

#include <cstdint>

class bFILE;
class image;
class TransImage;
class spec_entry;

namespace ferox {

// A counted list of byte points (x, y), at most 255 of them.
class point_list {
public:
    uint8_t count = 0;
    uint8_t *points = nullptr;  // count pairs x, y; null when count is 0

    point_list() = default;
    point_list(int how_many, const uint8_t *point_bytes);
    explicit point_list(bFILE *fp);
    ~point_list();
    point_list(const point_list &) = delete;
    point_list &operator=(const point_list &) = delete;

    // Writes the count and the points: the reading form exactly.
    void save(bFILE *fp) const;
};

// A closed outline: points plus one side flag per segment (segment i runs
// from point i to point i + 1).  A flag of 0 means the interior lies toward
// the ray cast from the segment's midpoint (below a horizontal segment,
// left of a vertical one).
class boundary : public point_list {
public:
    uint8_t *side_flags = nullptr;  // count - 1 bytes; null without segments

    // Reads an outline and computes its flags.  An outline whose last
    // point differs from its first is a data error that ends the program.
    boundary(bFILE *fp, const char *name);
    // The mirrored copy: same points, flags of the left-right mirror image.
    explicit boundary(const boundary *p);
    // From points in memory (tests and tools); `mirrored` as above.
    boundary(int how_many, const uint8_t *point_bytes, bool mirrored = false);
    ~boundary();
    boundary(const boundary &) = delete;
    boundary &operator=(const boundary &) = delete;

private:
    void compute_flags(bool mirrored);
};

// One animation frame of an object type.
class figure {
public:
    TransImage *forward = nullptr;
    TransImage *backward = nullptr;
    uint8_t hit_damage = 0;
    uint8_t center_x = 0;
    int8_t advance = 0;
    point_list *attack = nullptr;
    boundary *damage = nullptr;
    boundary *damage_mirrored = nullptr;

    // Entry type 7 ("Character") and 21 ("Character2") differ in layout.
    figure(bFILE *fp, int type);
    ~figure();
    figure(const figure &) = delete;
    figure &operator=(const figure &) = delete;

    int width() const;
    int height() const;
    int MemUsage() const;
};

class foretile {
public:
    TransImage *sprite = nullptr;
    uint16_t next = 0;
    uint8_t extra = 0;
    boundary *outline = nullptr;
    image *overview = nullptr;  // 6 x 3 summary of the tile's colours

    explicit foretile(bFILE *fp);
    ~foretile();
    foretile(const foretile &) = delete;
    foretile &operator=(const foretile &) = delete;
};

class backtile {
public:
    uint16_t next = 0;
    ::image *image = nullptr;

    explicit backtile(bFILE *fp);
    backtile(spec_entry *e, bFILE *fp);
    ~backtile();
    backtile(const backtile &) = delete;
    backtile &operator=(const backtile &) = delete;
};

// A 256-byte remap from each game-palette colour to its tinted colour.
class char_tint {
public:
    uint8_t data[256] = {};

    explicit char_tint(bFILE *fp);
};

// Draws `from` onto `to` at (x, y): colour-0 source pixels remap the
// destination pixel through `remap`, other pixels are copied.
void transp_put(image *from, image *to, const uint8_t *remap, int x, int y);

}  // namespace ferox
