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

// After the encoded rows the buffer holds the offset of each row's first
// byte (and the encoded size after the last).

size_t row_table_at(size_t bytes) { return (bytes + alignof(uint32_t) - 1) / alignof(uint32_t) * alignof(uint32_t); }

const uint32_t *row_table(const TransImage &t) {
    return reinterpret_cast<const uint32_t *>(t.Data() + row_table_at(t.EncodedSize()));
}

// Encodes the rows of im into out (or only counts the bytes when out is
// null) and returns the encoded size; with out, rows gets each row's
// offset.
size_t encode(const image *im, unsigned char *out, uint32_t *rows) {
    const vx::Vec2<int> size = im->Size();
    size_t n = 0;
    auto put = [&](unsigned char b) {
        if (out) out[n] = b;
        n++;
    };
    for (int y = 0; y < size.y; y++) {
        if (rows) rows[y] = static_cast<uint32_t>(n);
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
    if (rows) rows[size.y] = static_cast<uint32_t>(n);
    return n;
}

}  // namespace

TransImage::TransImage(image *im, const char *) : m_size(im->Size()) {
    im->Lock();
    m_bytes = encode(im, nullptr, nullptr);
    // Row offsets are 32 bits: the largest image encodes in less than 2 GB.
    const size_t rows = static_cast<size_t>(std::max(m_size.y, 0)) + 1;
    const size_t total = row_table_at(m_bytes) + rows * sizeof(uint32_t);
    m_data = static_cast<unsigned char *>(std::malloc(total));
    if (!m_data) {
        std::printf("size = %d %d (%ld bytes)\n", m_size.x, m_size.y, static_cast<long>(m_bytes));
        std::fflush(stdout);
        std::abort();  // nothing sensible can be drawn without the buffer
    }
    std::memset(m_data + m_bytes, 0, row_table_at(m_bytes) - m_bytes);
    encode(im, m_data, reinterpret_cast<uint32_t *>(m_data + row_table_at(m_bytes)));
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
    // The rows above the clip are passed over through the row table.
    const unsigned char *d = m_data + row_table(*this)[skip];
    pos.y += skip;
    // Rows are counted from the advanced position, so a sprite cut at both
    // the top and the bottom stays inside the clip.
    rows = static_cast<int>(std::min<ll>(static_cast<ll>(clip_lr.y) - pos.y, h - skip));
    screen->AddDirty({std::max(pos.x, clip_ul.x), pos.y},
                     {static_cast<int>(std::min<ll>(static_cast<ll>(pos.x) + w, clip_lr.x)), pos.y + rows});
    return d;
}

namespace {

// What a draw reaches once clipped: the encoded data of the first row to
// draw, where the sprite's corner lands with that row, how many rows, and
// the visible columns [left, right) in sprite coordinates.
struct visible_part {
    const unsigned char *d;
    int x0, y0, rows, left, right;
};

bool clip_visible(TransImage &t, image *screen, vx::Vec2<int> pos, vx::Vec2<int> clip_ul, vx::Vec2<int> clip_lr,
                  int max_rows, visible_part &v) {
    int rows;
    v.d = t.ClipToLine(screen, clip_ul, clip_lr, pos, rows);
    if (!v.d) return false;
    rows = std::min(rows, max_rows);
    const int w = t.Size().x;
    const long long left = std::max<long long>(static_cast<long long>(clip_ul.x) - pos.x, 0);
    const long long right = std::min<long long>(static_cast<long long>(clip_lr.x) - pos.x, w);
    if (right <= left || rows <= 0) return false;
    v.x0 = pos.x, v.y0 = pos.y, v.rows = rows;
    v.left = static_cast<int>(left), v.right = static_cast<int>(right);
    return true;
}

// Walks the rows of encoded data, calling op for the visible part of each
// run.  `clipped` is false when every column is visible, which saves the
// per-run cut.  Ops take empty runs (wide spans are split by them).
template <bool clipped, typename Op>
void draw_rows(const unsigned char *d, image *screen, vx::Vec2<int> pos, int w, int rows, int left, int right,
               Op &op) {
    // Held in locals: the pixel stores could otherwise alias the image.
    unsigned char *const base = screen->scan_line(0);
    const long pitch = screen->Size().x;
    for (int r = 0; r < rows; r++) {
        const int sy = pos.y + r;
        // Offsets are added to the buffer only once they are known to be
        // inside it: column pos.x + left is inside the clip.
        unsigned char *const line = base + (sy * pitch + pos.x + left);
        int x = 0;
        for (;;) {
            x += *d++;
            if (x >= w) break;
            const int run = *d++;
            const unsigned char *px = d;
            d += run;
            if constexpr (clipped) {
                const int a = std::max(x, left), b = std::min(x + run, right);
                if (a < b) op(line + (a - left), px + (a - x), b - a, pos.x + a, sy);
            } else {
                op(line + x, px, run, pos.x + x, sy);
            }
            x += run;
            if (x >= w) break;
        }
    }
}

template <typename Op>
void draw_runs(const TransImage &t, const visible_part &v, image *screen, Op &op) {
    const int w = t.Size().x;
    if (v.left == 0 && v.right == w)
        draw_rows<false>(v.d, screen, {v.x0, v.y0}, w, v.rows, v.left, v.right, op);
    else
        draw_rows<true>(v.d, screen, {v.x0, v.y0}, w, v.rows, v.left, v.right, op);
}

}  // namespace

template <typename Op>
void TransImage::draw(image *screen, vx::Vec2<int> pos, vx::Vec2<int> clip_ul, vx::Vec2<int> clip_lr,
                      int max_rows, Op op) {
    visible_part v;
    if (!clip_visible(*this, screen, pos, clip_ul, clip_lr, max_rows, v)) return;
    screen->Lock();
    draw_runs(*this, v, screen, op);
    screen->Unlock();
}

template <typename Op>
void TransImage::draw(image *screen, vx::Vec2<int> pos, Op op) {
    vx::Vec2<int> ul, lr;
    screen->GetClip(ul, lr);
    draw(screen, pos, ul, lr, INT_MAX, op);
}

namespace {

void put_copy(TransImage &t, image *screen, vx::Vec2<int> pos, vx::Vec2<int> ul, vx::Vec2<int> lr) {
    visible_part v;
    if (!clip_visible(t, screen, pos, ul, lr, INT_MAX, v)) return;
    screen->Lock();
    auto op = [](unsigned char *dst, const unsigned char *src, int n, int, int) { copy_pixels(dst, src, n); };
    draw_runs(t, v, screen, op);
    screen->Unlock();
}

void put_remap(TransImage &t, image *screen, vx::Vec2<int> pos, const unsigned char *table) {
    vx::Vec2<int> ul, lr;
    screen->GetClip(ul, lr);
    visible_part v;
    if (!clip_visible(t, screen, pos, ul, lr, INT_MAX, v)) return;
    screen->Lock();
    auto op = [table](unsigned char *dst, const unsigned char *src, int n, int, int) {
        // Four pixels a store, then two, then one.
        int i = 0;
        for (; i + 4 <= n; i += 4) {
            const uint32_t quad = static_cast<uint32_t>(table[src[i]]) | static_cast<uint32_t>(table[src[i + 1]]) << 8 |
                                  static_cast<uint32_t>(table[src[i + 2]]) << 16 |
                                  static_cast<uint32_t>(table[src[i + 3]]) << 24;
            std::memcpy(dst + i, &quad, 4);
        }
        if (i + 2 <= n) {
            const uint16_t pair = static_cast<uint16_t>(table[src[i]] | table[src[i + 1]] << 8);
            std::memcpy(dst + i, &pair, 2);
            i += 2;
        }
        if (i < n) dst[i] = table[src[i]];
    };
    draw_runs(t, v, screen, op);
    screen->Unlock();
}

}  // namespace

void TransImage::PutImage(image *screen, vx::Vec2<int> pos) {
    vx::Vec2<int> ul, lr;
    screen->GetClip(ul, lr);
    put_copy(*this, screen, pos, ul, lr);
}

void TransImage::PutRemap(image *screen, vx::Vec2<int> pos, unsigned char *remap) { put_remap(*this, screen, pos, remap); }

void TransImage::PutDoubleRemap(image *screen, vx::Vec2<int> pos, unsigned char *remap1, unsigned char *remap2) {
    unsigned char both[256];
    for (int i = 0; i < 256; i++) both[i] = remap2[remap1[i]];
    put_remap(*this, screen, pos, both);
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
    put_copy(*this, screen, pos, {ul.x, static_cast<int>(row)}, {lr.x, static_cast<int>(row) + 1});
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
