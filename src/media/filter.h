#pragma once
// Colour tables: Filter remaps palette indices (for example from one
// palette to another); ColorFilter maps an RGB colour to the nearest index
// of a palette through a cube of n x n x n cells, so that fades and blends
// cost one lookup per pixel.

#include <cstdint>

#include "media/vec.h"

class bFILE;
class spec_entry;
class palette;
class image;

class Filter {
public:
    explicit Filter(int n);
    // The remap from one palette to another: each colour of from becomes
    // its nearest colour in to, except that a visible colour never turns
    // into pure black (it takes to's darkest colour with no zero channel).
    Filter(palette *from, palette *to);
    ~Filter();
    Filter(const Filter &) = delete;
    Filter &operator=(const Filter &) = delete;

    void Set(int i, int v) { m_table[i] = static_cast<unsigned char>(v); }
    int Get(int i) const { return m_table[i]; }
    int size() const { return m_size; }
    // At least 256 entries, so any byte value indexes inside.
    const unsigned char *table() const { return m_table; }

    // Every pixel of the image goes through the table (no clip, nothing
    // marked dirty).
    void Apply(image *im);
    // Draws the source at pos through the table, source 0 left out.
    void PutImage(image *target, image *source, vx::Vec2<int> pos);

private:
    unsigned char *m_table;
    int m_size;
};

class ColorFilter {
public:
    // The cube of n = 2^bits cells a side over the palette's colours.
    ColorFilter(palette *pal, int bits);
    // Reads a "Color table" entry: u16 n, then n^3 indices.  Only 1 to 32
    // cells a side with an entry of exactly n^3 + 2 bytes are accepted; any
    // other table is refused with a message on standard error and the
    // filter becomes a single cell of index 0.
    ColorFilter(spec_entry *entry, bFILE *file);
    ~ColorFilter();
    ColorFilter(const ColorFilter &) = delete;
    ColorFilter &operator=(const ColorFilter &) = delete;

    int size() const { return m_size; }
    // The entry for cell (r, g, b), each 0 .. size() - 1.
    unsigned char Lookup(int r, int g, int b) const {
        return m_table[(r * m_size + g) * m_size + b];
    }
    // The entry for an 8-bit colour, each channel taken as c >> 3 and kept
    // inside the cube.
    unsigned char LookupColour(int r, int g, int b) const;
    const unsigned char *table() const { return m_table; }

    int DiskUsage() const { return m_size * m_size * m_size + 2; }
    // 1 when the whole table was written.
    int Write(bFILE *file);

private:
    void make_empty();

    int m_size = 0;
    unsigned char *m_table = nullptr;
};
