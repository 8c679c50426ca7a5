#pragma once
// Palettes: the colours behind the palette indices of images, with a
// "used" mark per colour.

#include <cstdint>

#include "media/linked.h"

class bFILE;
class spec_entry;

class palette : public linked_node {
public:
    explicit palette(int count = 256);
    // Read the stored form (u16 count, then red, green, blue per colour) at
    // the stream's position, or at the entry's offset.  A palette that
    // stores fewer than 256 colours is padded to 256 with black; a count
    // that the bytes available cannot hold is cut to what is there, with a
    // message on standard error.  No colour is marked used.
    explicit palette(bFILE *file);
    palette(spec_entry *entry, bFILE *file);
    ~palette() override;

    int pal_size() const { return m_count; }
    // Lowers the colour count (never raises it; the storage stays).
    void cut_size(int count);
    // Bytes of the stored form.
    int size() const { return m_count * 3 + 2; }
    // 1 when every colour byte was written.
    int write(bFILE *file);

    void set(int i, unsigned char r, unsigned char g, unsigned char b);
    void get(int i, unsigned char &r, unsigned char &g, unsigned char &b) const;
    void get(int i, int &r, int &g, int &b) const;
    uint32_t getquad(int i) const;
    unsigned char red(int i) const { return m_pal[i * 3]; }
    unsigned char green(int i) const { return m_pal[i * 3 + 1]; }
    unsigned char blue(int i) const { return m_pal[i * 3 + 2]; }
    // The colour bytes, three per colour; at least 256 colours are always
    // allocated, so any byte value indexes inside them.
    const unsigned char *addr() const { return m_pal; }

    void set_used(int i);
    void set_unused(int i);
    int used(int i) const;
    void set_all_used();
    void set_all_unused();

    int find_closest(int r, int g, int b) const;
    int find_color(int r, int g, int b) const;
    int brightest(int all = 0) const;
    int darkest(int all = 0, int skip_zero = 0) const;

    void defaults();
    palette *copy() const;
    void shift(int n);
    void fade_to(int steps, int step, int r, int g, int b);
    void black_white();
    void make_black_white();
    void set_rgbs();

    // Makes this palette the display's current one.  Provided by the video
    // layer, which keeps a copy in lastl.
    void load();
    void load_nice();

private:
    void allocate(int count);
    void read_stored(bFILE *file, long available);

    unsigned char *m_pal = nullptr;
    unsigned char *m_usd = nullptr;
    int m_count = 0;
};

// A copy of the palette most recently made current, or null.
extern palette *lastl;
palette *last_loaded();
