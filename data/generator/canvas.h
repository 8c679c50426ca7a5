#pragma once
// A small paletted drawing surface for making the data set's art: every
// picture is drawn here in palette indices (0 is transparent in sprites
// and tiles) and then handed to the media library's image for writing.

#include <cstdint>
#include <string>
#include <vector>

class image;

namespace datagen {

struct Point {
    int x, y;
};

class Canvas {
public:
    Canvas() = default;
    Canvas(int w, int h, uint8_t fill = 0);

    int w() const { return m_w; }
    int h() const { return m_h; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < m_w && y < m_h; }
    uint8_t get(int x, int y) const { return inside(x, y) ? m_px[idx(x, y)] : 0; }
    void set(int x, int y, uint8_t c) {
        if (inside(x, y)) m_px[idx(x, y)] = c;
    }
    const std::vector<uint8_t> &pixels() const { return m_px; }

    void fill(uint8_t c);
    // Corners inclusive.
    void rect(int x1, int y1, int x2, int y2, uint8_t c);
    void frame(int x1, int y1, int x2, int y2, uint8_t c);
    // A raised box: light top and left edges, dark bottom and right.
    void bevel(int x1, int y1, int x2, int y2, uint8_t light, uint8_t fill, uint8_t dark);
    void line(int x1, int y1, int x2, int y2, uint8_t c);
    // A line `width` pixels thick (a square brush).
    void thick_line(int x1, int y1, int x2, int y2, int width, uint8_t c);
    // Filled ellipse inside the box, corners inclusive.
    void ellipse(int x1, int y1, int x2, int y2, uint8_t c);
    void disc(int cx, int cy, int r, uint8_t c) { ellipse(cx - r, cy - r, cx + r, cy + r, c); }
    // Copies the other canvas with its top-left corner at (x, y); with
    // `transparent` its zeros leave this canvas alone.
    void blit(const Canvas &src, int x, int y, bool transparent = true);
    // Every transparent pixel beside an opaque one (4 neighbours) takes c.
    void outline(uint8_t c);
    // Replaces colour `from` by `to`.
    void recolour(uint8_t from, uint8_t to);
    // Maps every opaque pixel through the table.
    void remap(const uint8_t table[256]);
    Canvas flipped_x() const;
    Canvas flipped_y() const;
    // The part [x, x + w) x [y, y + h).
    Canvas crop(int x, int y, int w, int h) const;

    // A new library image with these pixels (the caller deletes it).
    image *to_image() const;
    static Canvas from_image(const image *im);

private:
    size_t idx(int x, int y) const { return static_cast<size_t>(y) * m_w + x; }
    int m_w = 0, m_h = 0;
    std::vector<uint8_t> m_px;
};

// Text in the built-in 6 x 13 font, the game's own glyphs: every set pixel
// of a glyph takes `colour`.  Returns the width drawn.
int draw_text(Canvas &c, int x, int y, const std::string &text, uint8_t colour);
int text_width(const std::string &text);
// The same text with a one-pixel shadow below and to the right.
void draw_text_shadow(Canvas &c, int x, int y, const std::string &text, uint8_t colour, uint8_t shadow);

}  // namespace datagen
