#include "media/timage.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "media/filter.h"
#include "media/image.h"
#include "media/palette.h"
#include "media/rowcopy.h"

namespace {

// Encodes the rows of im into out (or only counts the bytes when out is
// null) and returns the encoded size.
size_t encode(const image *im, unsigned char *out) {
    const vx::Vec2<int> size = im->Size();
    size_t n = 0;
    auto put = [&](unsigned char b) {
        if (out) out[n] = b;
        n++;
    };
    for (int y = 0; y < size.y; y++) {
        const unsigned char *row = im->scan_line(y);
        int x = 0;
        while (x < size.x) {
            int skip = 0;
            while (x + skip < size.x && row[x + skip] == 0) skip++;
            // Long gaps: skips of 255, each followed by an empty run so the
            // reader goes on to the next skip.
            while (skip > 255) {
                put(255);
                put(0);
                skip -= 255;
                x += 255;
            }
            put(static_cast<unsigned char>(skip));
            x += skip;
            if (x >= size.x) break;
            int run = 0;
            while (x + run < size.x && row[x + run] != 0) run++;
            for (;;) {
                int part = std::min(run, 255);
                put(static_cast<unsigned char>(part));
                for (int i = 0; i < part; i++) put(row[x + i]);
                x += part;
                run -= part;
                if (run == 0) break;
                put(0);  // long runs continue after a skip of 0
            }
        }
    }
    return n;
}

}  // namespace

TransImage::TransImage(image *im, const char *) : m_size(im->Size()) {
    im->Lock();
    m_bytes = encode(im, nullptr);
    m_data = static_cast<unsigned char *>(std::malloc(m_bytes ? m_bytes : 1));
    if (!m_data) {
        std::printf("size = %d %d (%ld bytes)\n", m_size.x, m_size.y, static_cast<long>(m_bytes));
        std::fflush(stdout);
        std::abort();  // nothing sensible can be drawn without the buffer
    }
    encode(im, m_data);
    im->Unlock();
}

TransImage::~TransImage() { std::free(m_data); }

int TransImage::DiskUsage() const {
    if (m_size.x <= 0 || m_size.y <= 0) return 16;
    return static_cast<int>(std::min<size_t>(m_bytes, INT_MAX - 16)) + 16;
}

image *TransImage::ToImage() {
    auto *im = new image(m_size);
    std::memset(im->scan_line(0), 0, static_cast<size_t>(m_size.x) * m_size.y);
    PutImage(im, {0, 0});
    return im;
}

const unsigned char *TransImage::ClipToLine(image *screen, vx::Vec2<int> clip_ul, vx::Vec2<int> clip_lr,
                                            vx::Vec2<int> &pos, int &rows) {
    const int w = m_size.x, h = m_size.y;
    if (w <= 0 || h <= 0) return nullptr;
    using ll = long long;
    if (clip_ul.y >= static_cast<ll>(pos.y) + h || pos.y >= clip_lr.y || pos.x >= clip_lr.x ||
        clip_ul.x >= static_cast<ll>(pos.x) + w)
        return nullptr;
    const int skip = static_cast<int>(std::max<ll>(static_cast<ll>(clip_ul.y) - pos.y, 0));
    const unsigned char *d = m_data;
    for (int r = 0; r < skip; r++) {
        int x = 0;
        for (;;) {
            x += *d++;
            if (x >= w) break;
            int run = *d++;
            d += run;
            x += run;
            if (x >= w) break;
        }
    }
    pos.y += skip;
    // Rows are counted from the advanced position, so a sprite cut at both
    // the top and the bottom stays inside the clip.
    rows = static_cast<int>(std::min<ll>(static_cast<ll>(clip_lr.y) - pos.y, h - skip));
    screen->AddDirty({std::max(pos.x, clip_ul.x), pos.y},
                     {static_cast<int>(std::min<ll>(static_cast<ll>(pos.x) + w, clip_lr.x)), pos.y + rows});
    return d;
}

namespace {

// Walks the rows of encoded data, calling op for the visible part of each
// run.  `clipped` is false when every column is visible, which saves the
// per-run cut.
template <bool clipped, typename Op>
const unsigned char *draw_rows(const unsigned char *d, image *screen, vx::Vec2<int> pos, int w, int rows, int left,
                               int right, Op &op) {
    for (int r = 0; r < rows; r++) {
        const int sy = pos.y + r;
        // Offsets are added to the row start only once they are known to be
        // inside the row.
        unsigned char *line = screen->scan_line(sy);
        int x = 0;
        for (;;) {
            x += *d++;
            if (x >= w) break;
            const int run = *d++;
            const unsigned char *px = d;
            d += run;
            if constexpr (clipped) {
                const int a = std::max(x, left), b = std::min(x + run, right);
                if (a < b) op(line + (pos.x + a), px + (a - x), b - a, pos.x + a, sy);
            } else {
                if (run) op(line + (pos.x + x), px, run, pos.x + x, sy);
            }
            x += run;
            if (x >= w) break;
        }
    }
    return d;
}

}  // namespace

template <typename Op>
void TransImage::draw(image *screen, vx::Vec2<int> pos, vx::Vec2<int> clip_ul, vx::Vec2<int> clip_lr,
                      int max_rows, Op op) {
    int rows;
    const unsigned char *d = ClipToLine(screen, clip_ul, clip_lr, pos, rows);
    if (!d) return;
    rows = std::min(rows, max_rows);
    const int w = m_size.x;
    // Visible columns in sprite coordinates.
    const long long left_ll = std::max<long long>(static_cast<long long>(clip_ul.x) - pos.x, 0);
    const long long right_ll = std::min<long long>(static_cast<long long>(clip_lr.x) - pos.x, w);
    if (right_ll <= left_ll || rows <= 0) return;
    const int left = static_cast<int>(left_ll), right = static_cast<int>(right_ll);
    screen->Lock();
    if (left == 0 && right == w)
        draw_rows<false>(d, screen, pos, w, rows, left, right, op);
    else
        draw_rows<true>(d, screen, pos, w, rows, left, right, op);
    screen->Unlock();
}

template <typename Op>
void TransImage::draw(image *screen, vx::Vec2<int> pos, Op op) {
    vx::Vec2<int> ul, lr;
    screen->GetClip(ul, lr);
    draw(screen, pos, ul, lr, INT_MAX, op);
}

void TransImage::PutImage(image *screen, vx::Vec2<int> pos) {
    draw(screen, pos, [](unsigned char *dst, const unsigned char *src, int n, int, int) { copy_pixels(dst, src, n); });
}

void TransImage::PutRemap(image *screen, vx::Vec2<int> pos, unsigned char *remap) {
    draw(screen, pos, [remap](unsigned char *dst, const unsigned char *src, int n, int, int) {
        for (int i = 0; i < n; i++) dst[i] = remap[src[i]];
    });
}

void TransImage::PutDoubleRemap(image *screen, vx::Vec2<int> pos, unsigned char *remap1, unsigned char *remap2) {
    draw(screen, pos, [remap1, remap2](unsigned char *dst, const unsigned char *src, int n, int, int) {
        for (int i = 0; i < n; i++) dst[i] = remap2[remap1[src[i]]];
    });
}

void TransImage::PutColor(image *screen, vx::Vec2<int> pos, unsigned char colour) {
    draw(screen, pos, [colour](unsigned char *dst, const unsigned char *, int n, int, int) {
        std::memset(dst, colour, n);
    });
}

void TransImage::PutFilled(image *screen, vx::Vec2<int> pos, unsigned char colour) { PutColor(screen, pos, colour); }

namespace {

// One channel of a fade: a is the background's share in 16.16.
inline int fade_cell(int s, int b, long long a, int top) {
    long long c = s + ((a * (b - s)) >> 16);
    return std::min(static_cast<int>((c >> 3) & 31), top);
}

long long fade_amount(int frame, int total) {
    if (total <= 0) return 0;
    return static_cast<long long>(frame) * 65536 / total;
}

}  // namespace

void TransImage::PutFade(image *screen, vx::Vec2<int> pos, int frame, int total, ColorFilter *cf, palette *pal) {
    PutFadeTint(screen, pos, frame, total, nullptr, cf, pal);
}

void TransImage::PutFadeTint(image *screen, vx::Vec2<int> pos, int frame, int total, unsigned char *tint,
                             ColorFilter *cf, palette *pal) {
    const long long a = fade_amount(frame, total);
    const unsigned char *c = pal->addr();
    const int top = cf->size() - 1;
    draw(screen, pos, [&](unsigned char *dst, const unsigned char *src, int n, int, int) {
        for (int i = 0; i < n; i++) {
            const int v = tint ? tint[src[i]] : src[i];
            const unsigned char *s = c + v * 3, *b = c + dst[i] * 3;
            dst[i] = cf->Lookup(fade_cell(s[0], b[0], a, top), fade_cell(s[1], b[1], a, top),
                                fade_cell(s[2], b[2], a, top));
        }
    });
}

void TransImage::PutPredator(image *screen, vx::Vec2<int> pos) {
    vx::Vec2<int> ul, lr;
    screen->GetClip(ul, lr);
    // Rows are limited the same way after clipping: find where drawing
    // starts first.
    const long long top = std::max<long long>(pos.y, ul.y);
    const long long limit = static_cast<long long>(lr.y) - top - 3;
    if (limit <= 0) return;
    unsigned char *base = screen->scan_line(0);
    const vx::Vec2<int> ss = screen->Size();
    const long long end = static_cast<long long>(ss.x) * ss.y;
    const long long ahead = 2LL * m_size.x;
    draw(screen, pos, ul, lr, static_cast<int>(std::min<long long>(limit, INT_MAX)),
         [=](unsigned char *dst, const unsigned char *, int n, int, int) {
             const long long at = (dst - base) + ahead;
             const long long fits = std::min<long long>(n, end - at);
             if (fits > 0) std::memmove(dst, dst + ahead, static_cast<size_t>(fits));
         });
}

void TransImage::PutScanLine(image *screen, vx::Vec2<int> pos, int line) {
    vx::Vec2<int> ul, lr;
    screen->GetClip(ul, lr);
    const long long row = static_cast<long long>(pos.y) + line;
    if (row < ul.y || row >= lr.y) return;
    draw(screen, pos, {ul.x, static_cast<int>(row)}, {lr.x, static_cast<int>(row) + 1}, INT_MAX,
         [](unsigned char *dst, const unsigned char *src, int n, int, int) { copy_pixels(dst, src, n); });
}

void TransImage::PutBlend(image *screen, vx::Vec2<int> pos, image *blend, vx::Vec2<int> blend_pos, int amount,
                          ColorFilter *cf, palette *pal) {
    const long long a = static_cast<long long>(std::clamp(amount, 0, 256)) * 256;
    const unsigned char *c = pal->addr();
    const int top = cf->size() - 1;
    const vx::Vec2<int> bs = blend->Size();
    draw(screen, pos, [&](unsigned char *dst, const unsigned char *src, int n, int sx, int sy) {
        const long long by = static_cast<long long>(sy) - blend_pos.y;
        for (int i = 0; i < n; i++) {
            const long long bx = static_cast<long long>(sx) + i - blend_pos.x;
            if (bx < 0 || by < 0 || bx >= bs.x || by >= bs.y) {
                dst[i] = src[i];
                continue;
            }
            const unsigned char *s = c + src[i] * 3;
            const unsigned char *b = c + blend->scan_line(static_cast<int>(by))[bx] * 3;
            dst[i] = cf->Lookup(fade_cell(s[0], b[0], a, top), fade_cell(s[1], b[1], a, top),
                                fade_cell(s[2], b[2], a, top));
        }
    });
}
