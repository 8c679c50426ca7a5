/*
 * Turns one sprite into another by moving its pixels. super_morph pairs non-zero pixels of the
 * first with pixels of the same value in the second, then shortens the paths by swapping partners.
 * smorph_player turns these pairs into fixed-point positions and colours with a step per frame.
 * Each call of show draws one frame, advances the points and patches gaps, until the frame count
 * is used up.
 */
#include "media/morph.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/check.h"
#include "media/filter.h"
#include "media/image.h"
#include "media/palette.h"
#include "media/lockstep_random.h"
#include "media/timage.h"

namespace {

// Points are stored as bytes.
constexpr int MORPH_MAX_SIDE = 256;

inline int dist2(int ax, int ay, int bx, int by) { return (ax - bx) * (ax - bx) + (ay - by) * (ay - by); }

}  // namespace

// A mover is four bytes: x and y in from, then x and y in to. None are built when a side exceeds
// 256 or from has a colour that to lacks; colours found only in to are left out.
super_morph::super_morph(TransImage *from, TransImage *to, int pass_count, void (*progress)(int)) {
    const vx::Vec2<int> fs = from->Size(), ts = to->Size();
    w = std::max(fs.x, ts.x);
    h = std::max(fs.y, ts.y);
    if (w > MORPH_MAX_SIDE || h > MORPH_MAX_SIDE) return;

    image *fi = from->ToImage(), *ti = to->ToImage();
    int hist1[256] = {}, hist2[256] = {};
    for (int y = 0; y < fs.y; y++)
        for (int x = 0; x < fs.x; x++) hist1[fi->scan_line(y)[x]]++;
    for (int y = 0; y < ts.y; y++)
        for (int x = 0; x < ts.x; x++) hist2[ti->scan_line(y)[x]]++;

    int start[256] = {}, length[256] = {};
    int total = 0;
    bool matched = true;
    for (int c = 1; c < 256 && matched; c++) {
        if (!hist1[c]) continue;
        if (!hist2[c]) {
            matched = false;
            break;
        }
        start[c] = total;
        // The larger count gives each pixel on both sides a mover. With 3 pixels against 5, the
        // last of the 3 is repeated twice by the padding below.
        length[c] = std::max(hist1[c], hist2[c]);
        total += length[c];
    }
    if (matched && total > 0) {
        t = total;
        movers = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(t) * 4));
        FEROX_CHECK(movers, "out of memory for a morph");
        int fill1[256] = {}, fill2[256] = {};
        for (int y = 0; y < fs.y; y++)
            for (int x = 0; x < fs.x; x++) {
                int c = fi->scan_line(y)[x];
                if (!c) continue;
                unsigned char *p = movers + (start[c] + fill1[c]++) * 4;
                p[0] = static_cast<unsigned char>(x);
                p[1] = static_cast<unsigned char>(y);
            }
        for (int y = 0; y < ts.y; y++)
            for (int x = 0; x < ts.x; x++) {
                int c = ti->scan_line(y)[x];
                if (!c || !hist1[c]) continue;
                unsigned char *p = movers + (start[c] + fill2[c]++) * 4;
                p[2] = static_cast<unsigned char>(x);
                p[3] = static_cast<unsigned char>(y);
            }
        // Pad each block with its sprite's last pixel.
        for (int c = 1; c < 256; c++) {
            if (!length[c]) continue;
            unsigned char *b = movers + start[c] * 4;
            // fill1[c] is at least 1 here, as a block exists only for colours found in both
            // sprites.
            for (int i = fill1[c]; i < length[c]; i++) b[i * 4] = b[(fill1[c] - 1) * 4], b[i * 4 + 1] = b[(fill1[c] - 1) * 4 + 1];
            for (int i = fill2[c]; i < length[c]; i++)
                b[i * 4 + 2] = b[(fill2[c] - 1) * 4 + 2], b[i * 4 + 3] = b[(fill2[c] - 1) * 4 + 3];
        }
        // Swap partners where that shortens the two paths together.  The
        // counter runs over all passes and never touches rand_on.
        unsigned k = 0;
        for (int pass = 0; pass < pass_count; pass++) {
            if (progress) progress(pass);
            for (int c = 1; c < 256; c++) {
                if (!length[c]) continue;
                unsigned char *b = movers + start[c] * 4;
                for (int i = 0; i < length[c]; i++) {
                    unsigned char *p = b + i * 4;
                    unsigned char *q = b + (rtable[k++ & (RAND_TABLE_SIZE - 1)] % length[c]) * 4;
                    // Compares squared distances with the targets exchanged and as they are. For
                    // (0,0) to (10,0) and (10,0) to (0,0) they total 0 against 200, so the targets
                    // are swapped. Both movers belong to one colour block, so colours still match.
                    if (dist2(p[0], p[1], q[2], q[3]) + dist2(q[0], q[1], p[2], p[3]) <
                        dist2(q[0], q[1], q[2], q[3]) + dist2(p[0], p[1], p[2], p[3])) {
                        std::swap(p[2], q[2]);
                        std::swap(p[3], q[3]);
                    }
                }
            }
        }
    }
    delete fi;
    delete ti;
}

super_morph::~super_morph() { std::free(movers); }

// ---------------------------------------------------------------------------

smorph_player::smorph_player(super_morph *morph, palette *pal, image *from_image, image *to_image, int frames,
                             int direction)
    : f_left(frames), t(morph->t), w(morph->w), h(morph->h) {
    // Showing n frames takes n - 1 steps between them. From 10 to 30 in 5 frames the step is 5:
    // 10, 15, 20, 25, 30.
    const int s = std::max(frames - 1, 1);
    hole = static_cast<unsigned char *>(std::calloc(static_cast<size_t>(std::max(w * h, 1)), 1));
    steps = static_cast<step_point *>(std::malloc(sizeof(step_point) * std::max(t, 1)));
    FEROX_CHECK(hole && steps, "out of memory for a morph");
    // The colour of an image pixel; a point outside the image (the images
    // need not be the morph's own sprites) takes colour 0's.
    auto colour = [pal](image *im, int x, int y, int k) {
        const vx::Vec2<int> sz = im->Size();
        int v = (x < sz.x && y < sz.y) ? im->scan_line(y)[x] : 0;
        return static_cast<int>(pal->addr()[v * 3 + k]);
    };
    auto step = [s](int from, int to) {
        return static_cast<int32_t>(static_cast<long long>(to - from) * 65536 / s);
    };
    for (int i = 0; i < t; i++) {
        const unsigned char *m = morph->movers + i * 4;
        // Mirrors positions only; colours are still read at the unmirrored place. With w = 8,
        // column 0 becomes 7.
        const int x1 = direction < 0 ? w - 1 - m[0] : m[0], y1 = m[1];
        const int x2 = direction < 0 ? w - 1 - m[2] : m[2], y2 = m[3];
        step_point &p = steps[i];
        p.x = x1 << 16;
        p.y = y1 << 16;
        p.dx = step(x1, x2);
        p.dy = step(y1, y2);
        const int r1 = colour(from_image, m[0], m[1], 0), g1 = colour(from_image, m[0], m[1], 1),
                  b1 = colour(from_image, m[0], m[1], 2);
        const int r2 = colour(to_image, m[2], m[3], 0), g2 = colour(to_image, m[2], m[3], 1),
                  b2 = colour(to_image, m[2], m[3], 2);
        p.r = r1 << 16;
        p.g = g1 << 16;
        p.b = b1 << 16;
        p.dr = step(r1, r2);
        p.dg = step(g1, g2);
        p.db = step(b1, b2);
    }
}

smorph_player::~smorph_player() {
    std::free(hole);
    std::free(steps);
}

// Returns 0 once the frames are used up, otherwise 1. hole holds this frame's pixels in sprite
// coordinates, with 0 for empty, so the patching sees neighbours from the morph and not the
// background.
int smorph_player::show(image *screen, int x, int y, ColorFilter *cf, palette *pal, int threshold) {
    if (f_left <= 0) return 0;
    int cx1, cy1, cx2, cy2;
    screen->GetClip(cx1, cy1, cx2, cy2);
    screen->AddDirty({x, y}, {x + w, y + h});
    std::memset(hole, 0, static_cast<size_t>(w) * h);
    const int top = cf->size() - 1;
    // Shifting by 19 drops the 16 fraction bits and 3 more, so 200 becomes 25; the clamp keeps it
    // within the filter's size.
    auto channel = [top](int32_t v) { return std::clamp(v >> 19, 0, top); };
    auto in_clip = [&](long long sx, long long sy) { return sx >= cx1 && sy >= cy1 && sx < cx2 && sy < cy2; };
    screen->Lock();
    for (int i = 0; i < t; i++) {
        step_point &p = steps[i];
        const int mx = p.x >> 16, my = p.y >> 16;
        const long long sx = static_cast<long long>(x) + mx, sy = static_cast<long long>(y) + my;
        if (in_clip(sx, sy) && mx >= 0 && my >= 0 && mx < w && my < h) {
            const unsigned char c = cf->Lookup(channel(p.r), channel(p.g), channel(p.b));
            screen->scan_line(static_cast<int>(sy))[sx] = c;
            hole[my * w + mx] = c;
        }
        // Points outside the clip advance too, or they would lag when they come into view.
        p.x += p.dx;
        p.y += p.dy;
        p.r += p.dr;
        p.g += p.dg;
        p.b += p.db;
    }
    f_left--;
    // The last frame is left unpatched; at height 2 or less there is no inner row to patch.
    if (f_left == 0 || h <= 2) {
        screen->Unlock();
        return 1;
    }

    const unsigned char *pc = pal->addr();
    auto cf_of = [&](int r, int g, int b) {
        return cf->Lookup(std::min(r >> 3, top), std::min(g >> 3, top), std::min(b >> 3, top));
    };
    // threshold is compared with a squared distance: a difference of 20 in one channel counts 400.
    auto far_from = [&](int r, int g, int b, int index) {
        const unsigned char *c = pc + index * 3;
        return dist2(r, g, c[0], c[1]) + (b - c[2]) * (b - c[2]) > threshold;
    };
    // The border is left out so that all four neighbours exist. Results go back into hole at once,
    // so the left and upper neighbours may already be patched.
    for (int j = 1; j < h - 1; j++) {
        for (int i = 1; i < w - 1; i++) {
            const long long sx = static_cast<long long>(x) + i, sy = static_cast<long long>(y) + j;
            if (!in_clip(sx, sy)) continue;
            unsigned char &cell = hole[j * w + i];
            const unsigned char left = hole[j * w + i - 1], right = hole[j * w + i + 1];
            const unsigned char up = hole[(j - 1) * w + i], down = hole[(j + 1) * w + i];
            int n = 0, r = 0, g = 0, b = 0;
            for (unsigned char v : {left, right, up, down}) {
                if (!v) continue;
                n++;
                r += pc[v * 3];
                g += pc[v * 3 + 1];
                b += pc[v * 3 + 2];
            }
            unsigned char *spx = screen->scan_line(static_cast<int>(sy)) + sx;
            if (n == 0) {
                // A pixel with no neighbours is erased.
                if (cell) cell = *spx = 0;
                continue;
            }
            r /= n, g /= n, b /= n;
            bool change;
            // A filled pixel changes when it stands out from its neighbours' average. An empty one
            // with a neighbour above or below needs three neighbours; with side neighbours alone,
            // their average must differ enough from colour 0.
            if (cell)
                change = far_from(r, g, b, cell);
            else if (up || down)
                change = n >= 3;
            else
                change = far_from(r, g, b, 0);
            if (change) cell = *spx = cf_of(r, g, b);
        }
    }
    screen->Unlock();
    return 1;
}
