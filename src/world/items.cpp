/*
 * Reads figures, tiles and tints from resource streams and prepares what drawing and collision
 * need from them. Constructors consume the stream field by field, so the order of the reads is the
 * file format and must not change. Outlines become boundaries, whose segments get side flags
 * worked out once at load. Foreground tiles also get a small overview image, which needs the
 * palette and colour filter loaded first. The objects own their images and point lists and delete
 * them.
 */
#include "world/items.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "interpreter/lisp.h"
#include "media/file.h"
#include "media/filter.h"
#include "media/image.h"
#include "media/palette.h"
#include "media/timage.h"
#include "world/game_palette.h"

namespace ferox {

// --- point_list ------------------------------------------------------------

point_list::point_list(int how_many, const uint8_t *point_bytes) {
    // Clamped before the narrowing to one byte, so 300 points become 255 and not 44. The caller
    // must supply two bytes, x and y, for each point kept.
    if (how_many < 0) how_many = 0;
    if (how_many > 255) how_many = 255;
    count = static_cast<uint8_t>(how_many);
    if (count) {
        points = new uint8_t[count * 2u];
        std::memcpy(points, point_bytes, count * 2u);
    }
}

point_list::point_list(bFILE *fp) {
    uint8_t n = 0;
    // A stream that ends early gives no points rather than stale bytes.
    if (fp->read(&n, 1) != 1) n = 0;
    if (n) {
        points = new uint8_t[n * 2u];
        // A cut list keeps its count and has zeros for the missing bytes: 4 points need 8 bytes,
        // and if 5 arrive the last 3 are cleared.
        size_t got = fp->read(points, n * 2u);
        if (got < n * 2u) std::memset(points + got, 0, n * 2u - got);
    }
    count = n;
}

point_list::~point_list() { delete[] points; }

void point_list::save(bFILE *fp) const {
    fp->write_uint8(count);
    if (count) fp->write(points, count * 2u);
}

// --- boundary --------------------------------------------------------------

boundary::boundary(bFILE *fp, const char *name) : point_list(fp) {
    if (!count) return;
    // The outline must be closed by repeating its first point at the end, so a box is stored as 5
    // points and has 4 segments.
    if (points[0] != points[(count - 1) * 2] || points[1] != points[(count - 1) * 2 + 1]) {
        std::printf("%s : Endpoints of foretile do not match start points\n", name);
        // Damaged art: the program cannot go on, and says so in its status.
        std::exit(1);
    }
    compute_flags(false);
}

// The points are copied unchanged; only the flags of vertical segments can differ from the
// original's.
boundary::boundary(const boundary *p) : point_list(p->count, p->points) { compute_flags(true); }

boundary::boundary(int how_many, const uint8_t *point_bytes, bool mirrored)
    : point_list(how_many, point_bytes) {
    compute_flags(mirrored);
}

boundary::~boundary() { delete[] side_flags; }

// Sets one flag per segment by counting the other segments found to one side of its middle; an
// even count gives 1. For the box (0,0) (10,0) (10,10) (0,10) (0,0), the top has the bottom below
// it, count 1, flag 0, and the bottom has nothing below, flag 1. The right side gets 0 and the
// left 1, and mirrored swaps these two. With fewer than two points side_flags stays null.
void boundary::compute_flags(bool mirrored) {
    delete[] side_flags;
    side_flags = nullptr;
    if (count < 2) return;
    int segs = count - 1;
    side_flags = new uint8_t[static_cast<size_t>(segs)];
    auto px = [this](int i) { return static_cast<int>(points[i * 2]); };
    auto py = [this](int i) { return static_cast<int>(points[i * 2 + 1]); };

    for (int i = 0; i < segs; i++) {
        int x1 = px(i), y1 = py(i), x2 = px(i + 1), y2 = py(i + 1);
        int mx = (x1 + x2) >> 1, my = (y1 + y2) >> 1;
        int minx = std::min(x1, x2), maxx = std::max(x1, x2), miny = std::min(y1, y2);
        bool horizontal = y1 == y2;
        bool vertical = !horizontal && x1 == x2;
        // The test does not depend on the drawing direction: x and y growing or shrinking together
        // is falling, as (0,0) to (4,8), while (0,8) to (4,0) is rising.
        bool falling = !horizontal && !vertical && ((x2 > x1) == (y2 > y1));
        bool rising = !horizontal && !vertical && !falling;

        int below = 0, left = 0, right = 0;
        bool marked = false;
        for (int k = 0; k < segs; k++) {
            // A marked segment starts exactly level with the middle, where the one before it
            // ended. It is skipped so that a crossing at their shared point is not counted twice.
            if (k == i || marked) {
                marked = false;
                continue;
            }
            int kx1 = px(k), ky1 = py(k), kx2 = px(k + 1), ky2 = py(k + 1);
            int kminx = std::min(kx1, kx2), kmaxx = std::max(kx1, kx2);
            int kminy = std::min(ky1, ky2), kmaxy = std::max(ky1, ky2);
            bool in_x = kminx <= mx && mx <= kmaxx;
            bool in_y = kminy <= my && my <= kmaxy;
            if (!vertical) {
                if (in_x) {
                    if (kminy > miny) below++;
                    marked = kx2 == mx;
                } else if (in_y) {
                    if (falling && kmaxx < maxx) left++;
                    if (rising && kminx > minx) right++;
                    marked = ky2 == my;
                }
            } else {
                if (in_x) {
                    marked = kx2 == mx;
                } else if (in_y) {
                    // A vertical segment looks left for the normal outline and right for the
                    // mirrored one, so here left counts whichever side was chosen.
                    if (mirrored ? kminx > x1 : kmaxx < x1) left++;
                    marked = ky2 == my;
                }
            }
        }
        uint8_t flag;
        if (horizontal)
            flag = below % 2 == 0;
        else if (vertical)
            flag = left % 2 == 0;
        else if (falling)
            flag = left % 2 == 0 || below % 2 == 0;
        else
            flag = right % 2 == 0 || below % 2 == 0;
        side_flags[i] = flag;
    }
}

// --- figure ----------------------------------------------------------------

figure::figure(bFILE *fp, int type) {
    // The flip changes the image in place, so the forward sprite has to be built before it and the
    // backward one after.
    image *im = new image(fp, nullptr);
    forward = new TransImage(im, "figure");
    im->FlipX();
    backward = new TransImage(im, "figure_backward");
    delete im;

    hit_damage = fp->read_uint8();
    center_x = fp->read_uint8();
    if (type == 7) {
        // Type 7 stores a point list where other types store the advance byte. It is read only to
        // bring the stream to the damage outline, then dropped.
        point_list skipped(fp);
        advance = 0;
    } else {
        // The byte is signed: 255 is an advance of -1.
        advance = static_cast<int8_t>(fp->read_uint8());
    }
    damage = new boundary(fp, "fig bound");
    // Copies the outline just read and takes nothing from the stream, so the attack points still
    // follow the damage outline directly.
    damage_mirrored = new boundary(damage);
    attack = new point_list(fp);
}

figure::~figure() {
    delete forward;
    delete backward;
    delete attack;
    delete damage;
    delete damage_mirrored;
}

int figure::width() const { return forward ? forward->Size().x : 0; }
int figure::height() const { return forward ? forward->Size().y : 0; }

int figure::MemUsage() const {
    return 51 + 2 * (attack->count + damage->count + damage_mirrored->count) +
           forward->DiskUsage() + backward->DiskUsage();
}

// --- foretile --------------------------------------------------------------

foretile::foretile(bFILE *fp) {
    image *im = new image(fp, nullptr);
    if (!pal) {
        delete im;
        lbreak("Palette has no been defined\nuse load_palette before load_tiles");
    }
    if (!color_table) {
        delete im;
        lbreak("color filter has no been defined\nuse load_color_filter before load_tiles");
    }

    // The 6 x 3 overview: each cell the average colour of its pixels, a
    // quarter brighter (sums over four fifths of the count).
    long sums[3][6][3] = {};
    long counts[3][6] = {};
    int w = im->Size().x, h = im->Size().y;
    const unsigned char *colours = pal->addr();
    for (int r = 0; r < h; r++) {
        const unsigned char *row = im->scan_line(r);
        // Scales the row to one of three bands, and the column below to one of six: in a tile 15
        // high, rows 0 to 4 give 0 and row 14 gives 2.
        int cr = static_cast<int>(static_cast<long>(r) * 3 / h);
        for (int c = 0; c < w; c++) {
            int cc = static_cast<int>(static_cast<long>(c) * 6 / w);
            const unsigned char *rgb = colours + row[c] * 3;
            sums[cr][cc][0] += rgb[0];
            sums[cr][cc][1] += rgb[1];
            sums[cr][cc][2] += rgb[2];
            counts[cr][cc]++;
        }
    }
    overview = new image(vx::Vec2<int>(6, 3));
    int n = color_table->size();
    for (int cr = 0; cr < 3; cr++) {
        for (int cc = 0; cc < 6; cc++) {
            long d = counts[cr][cc] * 4 / 5;
            // A cell of a tile narrower than 6 or lower than 3 pixels may
            // hold one pixel or none: its own count (or black) then stands.
            if (d == 0) d = counts[cr][cc];
            int ch[3] = {0, 0, 0};
            if (d > 0)
                for (int k = 0; k < 3; k++) {
                    // For 25 pixels averaging 100, 2500 / 20 is 125 and the shift gives 15.
                    // Brightening can pass the end of the table, as 255 gives 318 and then 39,
                    // hence the clamp to n - 1.
                    long v = (sums[cr][cc][k] / d) >> 3;
                    ch[k] = static_cast<int>(std::clamp<long>(v, 0, n - 1));
                }
            unsigned char colour = n > 0 ? color_table->Lookup(ch[0], ch[1], ch[2]) : 0;
            overview->scan_line(cr)[cc] = colour;
        }
    }

    sprite = new TransImage(im, "foretile");
    delete im;

    next = fp->read_uint16();
    extra = fp->read_uint8();
    outline = new boundary(fp, "foretile boundry");
}

foretile::~foretile() {
    delete sprite;
    delete overview;
    delete outline;
}

// --- backtile --------------------------------------------------------------

backtile::backtile(bFILE *fp) {
    // The member named image hides the class inside these constructors, so the type needs the
    // leading colons.
    image = new ::image(fp, nullptr);
    next = fp->read_uint16();
}

backtile::backtile(spec_entry *e, bFILE *fp) {
    image = new ::image(fp, e);
    next = fp->read_uint16();
}

backtile::~backtile() { delete image; }

// --- char_tint -------------------------------------------------------------

char_tint::char_tint(bFILE *fp) {
    // The stored palette: u16 count, then red, green, blue per colour.
    // Colours it does not hold (a short palette, a cut entry) map to
    // themselves.
    for (int i = 0; i < 256; i++) data[i] = static_cast<uint8_t>(i);
    uint8_t head[2];
    if (fp->read(head, 2) != 2) return;
    // The count is stored low byte first, so bytes 0 and 1 mean 256, which is also the most that
    // data can hold.
    int n = head[0] | (head[1] << 8);
    if (n > 256) n = 256;
    for (int i = 0; i < n; i++) {
        uint8_t rgb[3];
        if (fp->read(rgb, 3) != 3) break;
        // Without a palette the colours are still read but the identity mapping stays.
        if (pal) data[i] = static_cast<uint8_t>(pal->find_closest(rgb[0], rgb[1], rgb[2]));
    }
}

// --- transp_put ------------------------------------------------------------

void transp_put(image *from, image *to, const uint8_t *remap, int x, int y) {
    // Copies the nonzero pixels of from. Where a pixel is 0, the colour already in the destination
    // is passed through remap instead, so remap needs an entry for every colour that can lie
    // there.
    vx::Vec2<int> ul, lr;
    to->GetClip(ul, lr);
    // The last column and row of the clip are left alone.
    int cx1 = ul.x, cy1 = ul.y, cx2 = lr.x - 1, cy2 = lr.y - 1;
    int w = from->Size().x, h = from->Size().y;
    int x1 = std::max(x, cx1), y1 = std::max(y, cy1);
    // These ends are exclusive: with lr.x at 320, cx2 is 319 and the last column drawn is 318.
    int x2 = std::min(x + w, cx2), y2 = std::min(y + h, cy2);
    if (x1 >= x2 || y1 >= y2) return;
    for (int yy = y1; yy < y2; yy++) {
        // Subtracting the position keeps source and target aligned when the left or top is
        // clipped: at x = -3 with the clip starting at 0, drawing begins with source column 3.
        const unsigned char *src = from->scan_line(yy - y);
        unsigned char *dst = to->scan_line(yy);
        for (int xx = x1; xx < x2; xx++) {
            unsigned char v = src[xx - x];
            dst[xx] = v ? v : remap[dst[xx]];
        }
    }
    to->AddDirty(vx::Vec2<int>(x1, y1), vx::Vec2<int>(x2, y2));
}

}  // namespace ferox
