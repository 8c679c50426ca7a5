/*
 * Draws shapes, sprites and text as palette indices in one byte buffer stored row by row. Most
 * routines write through set, which drops pixels off the canvas, and read through get, which gives
 * 0 there, so shapes may hang over an edge. Index 0 counts as empty in blit, outline and remap.
 * Text copies glyph masks from a font canvas built on first use, and to_image and from_image
 * convert to and from the library's image.
 */
#include "canvas.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "media/image.h"
#include "world/loader.h"

namespace datagen {

Canvas::Canvas(int w, int h, uint8_t fill) : m_w(w), m_h(h), m_px(static_cast<size_t>(w) * h, fill) {}

void Canvas::fill(uint8_t c) { std::fill(m_px.begin(), m_px.end(), c); }

// Clamps the loops to the canvas because it writes the buffer directly. Corners given in reverse
// order draw nothing.
void Canvas::rect(int x1, int y1, int x2, int y2, uint8_t c) {
    for (int y = std::max(y1, 0); y <= std::min(y2, m_h - 1); y++)
        for (int x = std::max(x1, 0); x <= std::min(x2, m_w - 1); x++) m_px[idx(x, y)] = c;
}

void Canvas::frame(int x1, int y1, int x2, int y2, uint8_t c) {
    for (int x = x1; x <= x2; x++) {
        set(x, y1, c);
        set(x, y2, c);
    }
    for (int y = y1; y <= y2; y++) {
        set(x1, y, c);
        set(x2, y, c);
    }
}

void Canvas::bevel(int x1, int y1, int x2, int y2, uint8_t light, uint8_t fill_colour, uint8_t dark) {
    rect(x1, y1, x2, y2, fill_colour);
    for (int x = x1; x <= x2; x++) {
        set(x, y1, light);
        set(x, y2, dark);
    }
    // The columns come after the rows, so they decide the shared corners: bottom left ends light
    // and top right ends dark.
    for (int y = y1; y <= y2; y++) {
        set(x1, y, light);
        set(x2, y, dark);
    }
}

void Canvas::line(int x1, int y1, int x2, int y2, uint8_t c) {
    // Bresenham's algorithm with dy kept negative, so one error term serves every slope. From (0,
    // 0) to (3, 1), err starts at 2 and the pixels are (0, 0), (1, 0), (2, 1), (3, 1).
    int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        set(x1, y1, c);
        if (x1 == x2 && y1 == y2) break;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y1 += sy;
        }
    }
}

void Canvas::thick_line(int x1, int y1, int x2, int y2, int width, uint8_t c) {
    // Even widths put the extra pixel to the right and below: width 4 gives offsets -1 to 2, width
    // 3 gives -1 to 1.
    const int lo = -(width - 1) / 2, hi = width / 2;
    for (int oy = lo; oy <= hi; oy++)
        for (int ox = lo; ox <= hi; ox++) line(x1 + ox, y1 + oy, x2 + ox, y2 + oy, c);
}

void Canvas::ellipse(int x1, int y1, int x2, int y2, uint8_t c) {
    // Pixel centres inside the ellipse through the box's edges, in
    // doubled coordinates so that even and odd sizes both centre exactly.
    const long cx2 = x1 + x2, cy2 = y1 + y2;
    const long rx = x2 - x1 + 1, ry = y2 - y1 + 1;
    for (int y = y1; y <= y2; y++)
        for (int x = x1; x <= x2; x++) {
            long dx = 2L * x - cx2, dy = 2L * y - cy2;
            // The ellipse equation multiplied out to avoid division. In a 4 x 4 box the corner has
            // dx = dy = -3, and 288 > 256 leaves it out; its neighbour with dx = -1 gives 160 and
            // is set.
            if (dx * dx * ry * ry + dy * dy * rx * rx <= rx * rx * ry * ry) set(x, y, c);
        }
}

void Canvas::blit(const Canvas &src, int x, int y, bool transparent) {
    for (int sy = 0; sy < src.h(); sy++)
        for (int sx = 0; sx < src.w(); sx++) {
            uint8_t c = src.get(sx, sy);
            if (c || !transparent) set(x + sx, y + sy, c);
        }
}

void Canvas::outline(uint8_t c) {
    // New pixels go to a copy while the tests read the old ones; otherwise the outline would count
    // as opaque and spread.
    std::vector<uint8_t> out = m_px;
    for (int y = 0; y < m_h; y++)
        for (int x = 0; x < m_w; x++) {
            if (get(x, y)) continue;
            bool edge = (x > 0 && get(x - 1, y)) || (x + 1 < m_w && get(x + 1, y)) || (y > 0 && get(x, y - 1)) ||
                        (y + 1 < m_h && get(x, y + 1));
            if (edge) out[idx(x, y)] = c;
        }
    m_px.swap(out);
}

void Canvas::recolour(uint8_t from, uint8_t to) {
    for (uint8_t &p : m_px)
        if (p == from) p = to;
}

void Canvas::remap(const uint8_t table[256]) {
    // Zeros skip the table, so transparent pixels stay so whatever table[0] holds.
    for (uint8_t &p : m_px)
        if (p) p = table[p];
}

Canvas Canvas::flipped_x() const {
    Canvas c(m_w, m_h);
    for (int y = 0; y < m_h; y++)
        for (int x = 0; x < m_w; x++) c.set(m_w - 1 - x, y, get(x, y));
    return c;
}

Canvas Canvas::flipped_y() const {
    Canvas c(m_w, m_h);
    for (int y = 0; y < m_h; y++)
        for (int x = 0; x < m_w; x++) c.set(x, m_h - 1 - y, get(x, y));
    return c;
}

// Parts of the rectangle beyond this canvas come out as 0.
Canvas Canvas::crop(int x, int y, int w, int h) const {
    Canvas c(w, h);
    for (int yy = 0; yy < h; yy++)
        for (int xx = 0; xx < w; xx++) c.set(xx, yy, get(x + xx, y + yy));
    return c;
}

image *Canvas::to_image() const {
    image *im = new image(vx::Vec2<int>(m_w, m_h));
    // Copies row by row through scan_line, so nothing is assumed about how the image's rows are
    // laid out in memory.
    for (int y = 0; y < m_h; y++)
        if (m_w) std::memcpy(im->scan_line(y), &m_px[idx(0, y)], static_cast<size_t>(m_w));
    return im;
}

Canvas Canvas::from_image(const image *im) {
    Canvas c(im->Size().x, im->Size().y);
    for (int y = 0; y < c.h(); y++)
        for (int x = 0; x < c.w(); x++) c.set(x, y, im->scan_line(y)[x]);
    return c;
}

namespace {

const Canvas &builtin_font() {
    static const Canvas font = [] {
        // The image is needed only until its pixels are copied; the canvas then lives as long as
        // the program.
        std::unique_ptr<image> im(ferox::make_builtin_font_image());
        return Canvas::from_image(im.get());
    }();
    return font;
}

}  // namespace

int text_width(const std::string &text) { return static_cast<int>(text.size()) * ferox::BUILTIN_FONT_CELL_W; }

int draw_text(Canvas &c, int x, int y, const std::string &text, uint8_t colour) {
    const Canvas &font = builtin_font();
    const int cw = ferox::BUILTIN_FONT_CELL_W, ch = ferox::BUILTIN_FONT_CELL_H;
    int px = x;
    for (unsigned char code : text) {
        // The font sheet holds 32 glyphs to a row, so 'A' (65) is at column 1, row 2. The unsigned
        // loop variable keeps bytes above 127 from giving negative positions.
        const int gx = (code % 32) * cw, gy = (code / 32) * ch;
        for (int yy = 0; yy < ch; yy++)
            for (int xx = 0; xx < cw; xx++)
                if (font.get(gx + xx, gy + yy)) c.set(px + xx, y + yy, colour);
        px += cw;
    }
    return px - x;
}

void draw_text_shadow(Canvas &c, int x, int y, const std::string &text, uint8_t colour, uint8_t shadow) {
    // The shadow goes first so that the text covers it where they overlap.
    draw_text(c, x + 1, y + 1, text, shadow);
    draw_text(c, x, y, text, colour);
}

}  // namespace datagen
