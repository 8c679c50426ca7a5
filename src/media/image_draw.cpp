// Drawing operations of image.  Each clips once per call against the
// target's clip rectangle, marks what it may have changed dirty, and then
// works on whole rows.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/check.h"
#include "media/image.h"
#include "media/palette.h"
#include "media/rowcopy.h"

namespace {

// The right and lower bounds are exclusive, while several methods below take inclusive corners;
// those use x2 - 1 and y2 - 1.
struct clip_box {
    int x1, y1, x2, y2;  // x2, y2 exclusive
    bool empty() const { return x2 <= x1 || y2 <= y1; }
};

clip_box clip_of(const image *im) {
    clip_box c;
    im->GetClip(c.x1, c.y1, c.x2, c.y2);
    return c;
}

}  // namespace

// Both end points are drawn. The ends are put into a fixed order before any arithmetic, so
// swapping p1 and p2 gives the same pixels. Clipping cuts to the columns first, then to the rows.
void image::Line(vx::Vec2<int> p1, vx::Vec2<int> p2, unsigned char colour) {
    clip_box c = clip_of(this);
    if (c.empty()) return;
    // Wide arithmetic: the products of the clipping steps can exceed 32 bits.
    using ll = long long;
    ll ax = p1.x, ay = p1.y, bx = p2.x, by = p2.y;
    if (bx < ax) std::swap(ax, bx), std::swap(ay, by);
    if (ax < c.x1) {
        if (bx < c.x1) return;
        // From (-10, 0) to (10, 20) with c.x1 = 0 this gives 10 * 20 / 20 = 10, so the line starts
        // at (0, 10). The return above ensures bx > ax, hence no division by zero.
        ay += (c.x1 - ax) * (by - ay) / (bx - ax);
        ax = c.x1;
    }
    if (ax >= c.x2) return;
    if (bx >= c.x2) {
        by = ay + (by - ay) * (c.x2 - 1 - ax) / (bx - ax);
        bx = c.x2 - 1;
    }
    // T is the upper end (A on equal rows), U the lower.
    ll tx = ax, ty = ay, ux = bx, uy = by;
    if (uy < ty) std::swap(tx, ux), std::swap(ty, uy);
    if (ty < c.y1) {
        if (uy < c.y1) return;
        if (uy >= c.y2) {
            ux = tx + (c.y2 - 1 - ty) * (ux - tx) / (uy - ty);
            uy = c.y2 - 1;
        }
        tx += (c.y1 - ty) * (ux - tx) / (uy - ty);
        ty = c.y1;
    } else if (ty >= c.y2) {
        return;
    } else if (uy >= c.y2) {
        ux = tx + (c.y2 - 1 - ty) * (ux - tx) / (uy - ty);
        uy = c.y2 - 1;
    }
    auto inside = [&](ll x, ll y) { return x >= c.x1 && x < c.x2 && y >= c.y1 && y < c.y2; };
    // The loop writes through scan_line with no test of its own, so both ends must lie inside the
    // clip; the pixels between them then do too.
    if (!inside(tx, ty) || !inside(ux, uy)) return;

    int x = static_cast<int>(tx), y = static_cast<int>(ty);
    const int ex = static_cast<int>(ux), ey = static_cast<int>(uy);
    AddDirty({std::min(x, ex), y}, {std::max(x, ex) + 1, ey + 1});
    Lock();
    const int dx = std::abs(ex - x), dy = ey - y;
    const int xstep = ex > x ? 1 : -1;
    const bool y_major = dy >= dx;
    const int n = std::max(dx, dy), lo = std::min(dx, dy);
    // While e > 0 the minor axis steps as well. With dx = 4 and dy = 2, e runs 0, 4, 0, 4, 0 and
    // the pixels are (0,0), (1,0), (2,1), (3,1), (4,2), ending exactly on U.
    int e = 0;
    for (int i = 0; i <= n; i++) {
        scan_line(y)[x] = colour;
        if (i == n) break;
        // A 45-degree line steps diagonally every time: the error term alone
        // would hold back the first step and end one pixel short of U.
        if (e > 0 || lo == n) {
            x += xstep;
            y++;
            e += 2 * lo - 2 * n;
        } else {
            if (y_major)
                y++;
            else
                x += xstep;
            e += 2 * lo;
        }
    }
    Unlock();
}

// The corners may come in either order, since Line sorts its ends, and are inclusive.
void image::Rectangle(vx::Vec2<int> ul, vx::Vec2<int> lr, unsigned char colour) {
    Line({ul.x, ul.y}, {lr.x, ul.y}, colour);
    Line({lr.x, ul.y}, {lr.x, lr.y}, colour);
    Line({ul.x, lr.y}, {lr.x, lr.y}, colour);
    Line({ul.x, ul.y}, {ul.x, lr.y}, colour);
}

// Unlike Rectangle, reversed corners draw nothing. lr is inclusive, hence the + 1 below: columns 3
// to 5 are 3 bytes, dirty up to 6.
void image::Bar(vx::Vec2<int> ul, vx::Vec2<int> lr, unsigned char colour) {
    if (lr.x < ul.x || lr.y < ul.y) return;
    clip_box c = clip_of(this);
    int x1 = std::max(ul.x, c.x1), x2 = std::min(lr.x, c.x2 - 1);
    int y1 = std::max(ul.y, c.y1), y2 = std::min(lr.y, c.y2 - 1);
    if (x2 < x1 || y2 < y1 || x1 >= m_size.x || y1 >= m_size.y) return;
    Lock();
    for (int y = y1; y <= y2; y++) std::memset(scan_line(y) + x1, colour, x2 - x1 + 1);
    AddDirty({x1, y1}, {x2 + 1, y2 + 1});
    Unlock();
}

// XOR undoes itself: a second call with the same arguments and clip restores the pixels, provided
// nothing else has drawn there in between.
void image::xor_bar(short ux1, short uy1, short ux2, short uy2, unsigned char colour) {
    if (ux2 < ux1 || uy2 < uy1) return;
    clip_box c = clip_of(this);
    int x1 = std::max<int>(ux1, c.x1), x2 = std::min<int>(ux2, c.x2 - 1);
    int y1 = std::max<int>(uy1, c.y1), y2 = std::min<int>(uy2, c.y2 - 1);
    if (x2 < x1 || y2 < y1 || x1 >= m_size.x || y1 >= m_size.y) return;
    Lock();
    for (int y = y1; y <= y2; y++) {
        unsigned char *p = scan_line(y);
        for (int x = x1; x <= x2; x++) p[x] ^= colour;
    }
    AddDirty({x1, y1}, {x2 + 1, y2 + 1});
    Unlock();
}

// The light lines own the upper right and lower left corners. For (0,0) to (3,3), row 0 and column
// 0 are light, the rest of column 3 and row 3 is dark, and the fill covers (1,1) to (2,2).
void image::WidgetBar(vx::Vec2<int> ul, vx::Vec2<int> lr, unsigned char light, unsigned char fill,
                      unsigned char dark) {
    Line(ul, {lr.x, ul.y}, light);
    Line(ul, {ul.x, lr.y}, light);
    Line({lr.x, ul.y + 1}, lr, dark);
    Line({ul.x + 1, lr.y}, {lr.x - 1, lr.y}, dark);
    Bar({ul.x + 1, ul.y + 1}, {lr.x - 1, lr.y - 1}, fill);
}

// ul is inclusive and lr exclusive, both in source coordinates; pos is where ul lands. The
// rectangle is cut to the source, then to the target's clip.
void image::PutPart(image *src, vx::Vec2<int> pos, vx::Vec2<int> ul, vx::Vec2<int> lr, int transparent) {
    if (!src) return;
    using ll = long long;
    const vx::Vec2<int> ss = src->Size();
    // With ul.x = -3 and pos.x = 10, sx1 becomes 0 and tx 13: the missing columns stay a gap
    // instead of shifting the picture left.
    ll sx1 = std::max(ul.x, 0), sy1 = std::max(ul.y, 0);
    ll sx2 = std::min(lr.x, ss.x), sy2 = std::min(lr.y, ss.y);
    if (sx2 <= sx1 || sy2 <= sy1) return;
    // Where the cut source rectangle lands, then cut it to the clip.
    ll tx = static_cast<ll>(pos.x) + sx1 - ul.x, ty = static_cast<ll>(pos.y) + sy1 - ul.y;
    clip_box c = clip_of(this);
    // The source start moves by as much as the target start, and must change first because the
    // difference uses the old tx.
    if (tx < c.x1) sx1 += c.x1 - tx, tx = c.x1;
    if (ty < c.y1) sy1 += c.y1 - ty, ty = c.y1;
    if (tx + (sx2 - sx1) > c.x2) sx2 = sx1 + (c.x2 - tx);
    if (ty + (sy2 - sy1) > c.y2) sy2 = sy1 + (c.y2 - ty);
    if (sx2 <= sx1 || sy2 <= sy1) return;
    const int w = static_cast<int>(sx2 - sx1), h = static_cast<int>(sy2 - sy1);
    const int x = static_cast<int>(tx), y = static_cast<int>(ty);
    AddDirty({x, y}, {x + w, y + h});
    Lock();
    if (src != this) src->Lock();
    if (transparent) {
        for (int j = 0; j < h; j++) {
            const unsigned char *s = src->scan_line(static_cast<int>(sy1) + j) + sx1;
            unsigned char *d = scan_line(y + j) + x;
            for (int i = 0; i < w; i++) d[i] = s[i] ? s[i] : d[i];
        }
    } else if (src == this && y > sy1) {
        // Overlapping copy inside one image: go bottom-up.
        for (int j = h - 1; j >= 0; j--)
            std::memmove(scan_line(y + j) + x, src->scan_line(static_cast<int>(sy1) + j) + sx1, w);
    } else if (src == this) {
        // The target row is at or above its source here, so top-down order reads each row before
        // it is overwritten.
        for (int j = 0; j < h; j++)
            std::memmove(scan_line(y + j) + x, src->scan_line(static_cast<int>(sy1) + j) + sx1, w);
    } else {
        const unsigned char *s = src->scan_line(static_cast<int>(sy1)) + sx1;
        unsigned char *d = scan_line(y) + x;
        const long sp = src->Size().x, dp = m_size.x;
        for (int j = 0; j < h; j++, s += sp, d += dp) copy_pixels(d, s, w);
    }
    if (src != this) src->Unlock();
    Unlock();
}

void image::PutImage(image *src, vx::Vec2<int> pos, int transparent) {
    if (!src) return;
    PutPart(src, pos, {0, 0}, src->Size(), transparent);
}

// Picks existing pixels without blending them. The old pixels are copied aside because their
// buffer is replaced. A zero width or height is accepted.
void image::Scale(vx::Vec2<int> new_size) {
    FEROX_CHECK(new_size.x >= 0 && new_size.y >= 0 && new_size.x <= IMAGE_MAX_SIDE &&
                    new_size.y <= IMAGE_MAX_SIDE,
                "image size out of range");
    const vx::Vec2<int> old = m_size;
    Lock();
    size_t old_bytes = static_cast<size_t>(old.x) * old.y;
    // malloc(0) may return null, which the check would take for a failure, so at least one byte is
    // requested.
    auto *saved = static_cast<unsigned char *>(std::malloc(old_bytes ? old_bytes : 1));
    FEROX_CHECK(saved, "out of memory for image pixels");
    std::memcpy(saved, m_data, old_bytes);
    if (!m_special || !m_special->static_mem) std::free(m_data);
    size_t new_bytes = static_cast<size_t>(new_size.x) * new_size.y;
    m_data = static_cast<unsigned char *>(std::malloc(new_bytes ? new_bytes : 1));
    FEROX_CHECK(m_data, "out of memory for image pixels");
    m_size = new_size;
    if (new_bytes && old_bytes) {
        const double ystep = static_cast<double>(old.y) / new_size.y;
        const double xstep = static_cast<double>(old.x) / new_size.x;
        double ys = 0;
        for (int i = 0; i < new_size.y; i++, ys += ystep) {
            // Growing 4 rows to 8 gives ystep 0.5 and source rows 0, 0, 1, 1, 2, 2, 3, 3. The min
            // keeps rounding in the running sum from reaching past the last row.
            const unsigned char *s = saved + static_cast<size_t>(std::min(static_cast<int>(ys), old.y - 1)) * old.x;
            unsigned char *d = m_data + static_cast<size_t>(i) * new_size.x;
            double xs = 0;
            for (int k = 0; k < new_size.x; k++, xs += xstep) d[k] = s[std::min(static_cast<int>(xs), old.x - 1)];
        }
    } else if (new_bytes) {
        std::memset(m_data, 0, new_bytes);  // nothing to sample from
    }
    std::free(saved);
    if (m_special) {
        // m_special has its own copy of the size, which must follow m_size. A clip set earlier is
        // replaced by the whole new image.
        m_special->size = new_size;
        m_special->SetClip({0, 0}, new_size);
    }
    Unlock();
}

void image::FlipX() {
    Lock();
    for (int y = 0; y < m_size.y; y++) std::reverse(scan_line(y), scan_line(y) + m_size.x);
    Unlock();
}

void image::FlipY() {
    Lock();
    // Each swap settles two rows. With 5 rows, 0 and 4, then 1 and 3 change places, and row 2
    // stays.
    for (int i = 0; i < m_size.y / 2; i++)
        std::swap_ranges(scan_line(i), scan_line(i) + m_size.x, scan_line(m_size.y - 1 - i));
    Unlock();
}

// Shifts the contents of an inclusive rectangle by (dx, dy). What would leave it is dropped, and
// the strip left behind keeps its old pixels until the caller redraws it.
void image::scroll(short sx1, short sy1, short sx2, short sy2, short dx, short dy) {
    clip_box c = clip_of(this);
    int x1 = std::max<int>(sx1, c.x1), y1 = std::max<int>(sy1, c.y1);
    int x2 = std::min<int>(sx2, c.x2 - 1), y2 = std::min<int>(sy2, c.y2 - 1);
    if (x2 < x1 || y2 < y1) return;
    const int w = x2 - x1 + 1, h = y2 - y1 + 1;
    // The part of the rectangle whose contents stay inside it after the move.
    const int cw = w - std::abs(dx), ch = h - std::abs(dy);
    Lock();
    if (cw > 0 && ch > 0) {
        // Columns 0 to 9 with dx = 3 copy 7 pixels from 0 to 3; with dx = -3, from 3 to 0.
        const int srcx = dx >= 0 ? x1 : x1 - dx, dstx = dx >= 0 ? x1 + dx : x1;
        // As in PutPart, the row order makes sure that a row is read before it is overwritten.
        if (dy > 0) {
            for (int j = ch - 1; j >= 0; j--)
                std::memmove(scan_line(y1 + dy + j) + dstx, scan_line(y1 + j) + srcx, cw);
        } else {
            for (int j = 0; j < ch; j++)
                std::memmove(scan_line(y1 + j) + dstx, scan_line(y1 - dy + j) + srcx, cw);
        }
    }
    AddDirty({x1, y1}, {x2 + 1, y2 + 1});
    Unlock();
}

// Fills the area of equal pixels joined to (x, y) by edges, not corners. Each seed on the stack
// grows to a full run in its row, then leaves seeds in the rows above and below.
void image::flood_fill(short x, short y, unsigned char colour) {
    clip_box c = clip_of(this);
    if (x < c.x1 || y < c.y1 || x >= c.x2 || y >= c.y2) return;
    const unsigned char old = scan_line(y)[x];
    // Without this, filled pixels would still equal old and neighbouring rows could seed each
    // other without end.
    if (old == colour) return;
    Lock();
    std::vector<vx::Vec2<int>> seeds{{x, y}};
    while (!seeds.empty()) {
        vx::Vec2<int> s = seeds.back();
        seeds.pop_back();
        unsigned char *row = scan_line(s.y);
        if (row[s.x] != old) continue;
        int l = s.x, r = s.x;
        while (l > c.x1 && row[l - 1] == old) l--;
        while (r < c.x2 - 1 && row[r + 1] == old) r++;
        for (int i = l; i <= r; i++) row[i] = colour;
        for (int ny : {s.y - 1, s.y + 1}) {
            if (ny < c.y1 || ny >= c.y2) continue;
            const unsigned char *nrow = scan_line(ny);
            // One seed per run of old pixels is enough, as it widens when popped. For old, old,
            // other, old, the seeds go to l and l + 3.
            for (int i = l; i <= r; i++)
                if (nrow[i] == old && (i == l || nrow[i - 1] != old)) seeds.push_back({i, ny});
        }
    }
    Unlock();
}

// The caller owns the new image; a radius of zero or less gives null. The pixel values themselves
// are averaged, not the colours they select.
image *image::create_smooth(short radius) {
    if (radius <= 0) return nullptr;
    auto *im = new image(m_size);
    const int r = radius, side = 2 * r + 1;
    const long area = static_cast<long>(side) * side;
    Lock();
    im->Lock();
    for (int y = 0; y < m_size.y; y++)
        for (int x = 0; x < m_size.x; x++) {
            const unsigned char centre = scan_line(y)[x];
            long sum = 0;
            // Places outside the image count as the centre value, so the divisor stays area. With
            // radius 1, a corner pixel of 90 whose neighbours are 0 gives (5 * 90 + 90) / 9 = 60.
            for (int j = y - r; j <= y + r; j++)
                for (int i = x - r; i <= x + r; i++)
                    sum += (i >= 0 && j >= 0 && i < m_size.x && j < m_size.y) ? scan_line(j)[i] : centre;
            im->scan_line(y)[x] = static_cast<unsigned char>(sum / area);
        }
    im->Unlock();
    Unlock();
    return im;
}

// Only lit strokes are drawn and nothing is erased, so an old number must be cleared first.
void image::burn_led(short x, short y, int number, short colour, short scale) {
    // Seven strokes a (top), b (upper right), c (lower right), d (bottom),
    // e (lower left), f (upper left), g (middle) in a cell 4 x 8 scale units.
    static const unsigned char digit_strokes[10] = {
        0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f,
    };
    char text[32];
    // Right-aligned in 8 columns, so the last digit keeps its place as the value grows to that
    // width. With scale 2, the digits of 42 start at x + 72 and x + 84.
    std::snprintf(text, sizeof text, "%8ld", static_cast<long>(number));
    const int w = 4 * scale, h = 8 * scale, m = h / 2;
    for (int k = 0; text[k]; k++) {
        const char ch = text[k];
        if (ch < '0' || ch > '9') continue;  // blanks and the sign light nothing
        const unsigned char s = digit_strokes[ch - '0'];
        const int cx = x + k * 6 * scale, cy = y;
        const unsigned char col = static_cast<unsigned char>(colour);
        if (s & 0x01) Line({cx, cy}, {cx + w, cy}, col);
        if (s & 0x02) Line({cx + w, cy}, {cx + w, cy + m}, col);
        if (s & 0x04) Line({cx + w, cy + m}, {cx + w, cy + h}, col);
        if (s & 0x08) Line({cx, cy + h}, {cx + w, cy + h}, col);
        if (s & 0x10) Line({cx, cy + m}, {cx, cy + h}, col);
        if (s & 0x20) Line({cx, cy}, {cx, cy + m}, col);
        if (s & 0x40) Line({cx, cy + m}, {cx + w, cy + m}, col);
    }
}

// Returns a bitmap of one bit per pixel, owned by the caller, or null when the clip leaves
// nothing. A width of 10 takes 2 bytes per row. Without a loaded palette the bits stay 0.
image *image::copy_part_dithered(short ux1, short uy1, short ux2, short uy2) {
    clip_box c = clip_of(this);
    int x1 = std::max<int>(ux1, c.x1), y1 = std::max<int>(uy1, c.y1);
    int x2 = std::min<int>(ux2, c.x2 - 1), y2 = std::min<int>(uy2, c.y2 - 1);
    if (x2 < x1 || y2 < y1) return nullptr;
    const int w = x2 - x1 + 1, h = y2 - y1 + 1;
    auto *im = new image({(w + 7) / 8, h});
    im->Lock();
    std::memset(im->m_data, 0, static_cast<size_t>((w + 7) / 8) * h);
    const palette *pal = last_loaded();
    if (pal) {
        Lock();
        for (int j = 0; j < h; j++) {
            const unsigned char *s = scan_line(y1 + j) + x1;
            unsigned char *d = im->scan_line(j);
            for (int i = 0; i < w; i++) {
                // The pattern follows the position in this image, not in the copy, so parts cut
                // out separately join without a seam.
                const int px = x1 + i, py = y1 + j;
                // Only red is compared. The leftmost pixel is the top bit: i = 10 sets 0x20 in
                // byte 1.
                if (pal->red(s[i]) > dither_matrix[(py & 3) * 4 + (px & 3)]) d[i >> 3] |= 0x80 >> (i & 7);
            }
        }
        Unlock();
    }
    im->Unlock();
    return im;
}

// Works in place on the full image, ignoring the clip. Afterwards the pixels are 0 or 255, so the
// original values are lost.
void image::dither(palette *pal) {
    if (!pal) return;
    Lock();
    for (int y = 0; y < m_size.y; y++) {
        unsigned char *p = scan_line(y);
        for (int x = 0; x < m_size.x; x++)
            p[x] = pal->red(p[x]) > dither_matrix[(y & 3) * 4 + (x & 3)] ? 255 : 0;
    }
    Unlock();
}

// Expects the packed pixels at the start of the row, with the first pixel in the highest bits.
void image::unpack_scanline(short line, char bits) {
    if (line < 0 || line >= m_size.y) return;
    if (bits != 1 && bits != 2 && bits != 4) return;
    Lock();
    unsigned char *row = scan_line(line);
    const int per_byte = 8 / bits, mask = (1 << bits) - 1;
    // From the right: each packed byte lies at or left of the pixels it
    // becomes, so nothing is overwritten before it is read.
    for (int x = m_size.x - 1; x >= 0; x--) {
        // With 2 bits, pixel 5 is the second one in byte 1: 8 - 2 * 2 = 4, so bits 4 and 5 are
        // taken.
        const int shift = 8 - bits * (x % per_byte + 1);
        row[x] = static_cast<unsigned char>((row[x / per_byte] >> shift) & mask);
    }
    Unlock();
}

namespace {

// Clipping only narrows the range of target pixels. Source positions are still counted from x and
// y, so a partly hidden picture neither shifts nor changes scale.
void scale_copy(image *src, image *dst, int x, int y, int w, int h, bool transparent) {
    if (!src || !dst || w <= 0 || h <= 0) return;
    const vx::Vec2<int> ss = src->Size();
    if (ss.x <= 0 || ss.y <= 0) return;
    const long long right = static_cast<long long>(x) + w, bottom = static_cast<long long>(y) + h;
    clip_box c = clip_of(dst);
    const int x1 = static_cast<int>(std::max<long long>(c.x1, x));
    const int y1 = static_cast<int>(std::max<long long>(c.y1, y));
    const int x2 = static_cast<int>(std::min<long long>(c.x2, right));
    const int y2 = static_cast<int>(std::min<long long>(c.y2, bottom));
    if (x2 <= x1 || y2 <= y1) return;
    dst->AddDirty({x1, y1}, {x2, y2});
    // Source pixels per target pixel in 16.16 fixed point. A width of 10 drawn 20 wide gives
    // 32768, and target column 5 reads 5 * 32768 >> 16 = 2.
    const long long sx = (static_cast<long long>(ss.x) << 16) / w;
    const long long sy = (static_cast<long long>(ss.y) << 16) / h;
    for (int ty = y1; ty < y2; ty++) {
        long long v = ((ty - static_cast<long long>(y)) * sy) >> 16;
        if (v >= ss.y) v = ss.y - 1;
        const unsigned char *srow = src->scan_line(static_cast<int>(v));
        unsigned char *drow = dst->scan_line(ty);
        for (int tx = x1; tx < x2; tx++) {
            long long u = ((tx - static_cast<long long>(x)) * sx) >> 16;
            if (u >= ss.x) u = ss.x - 1;
            const unsigned char p = srow[u];
            if (!transparent || p) drow[tx] = p;
        }
    }
}

}  // namespace

void scale_put(image *src, image *dst, int x, int y, int w, int h) { scale_copy(src, dst, x, y, w, h, false); }

// Source pixels of value 0 leave dst unchanged here, whereas scale_put copies them.
void scale_put_trans(image *src, image *dst, int x, int y, int w, int h) {
    scale_copy(src, dst, x, y, w, h, true);
}
