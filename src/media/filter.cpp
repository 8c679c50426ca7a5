/*
 * Remaps palette-indexed pixels through lookup tables filled ahead of time, so the pixel loops do
 * no colour matching. A Filter holds one byte per source index and, once filled, rewrites an image
 * in place or draws one image onto another within the target's clip. A ColorFilter built from a
 * palette searches for the nearest colour of each cell in its constructor, after which lookups are
 * plain array reads. Each class owns its table and frees it in its destructor.
 */
#include "media/filter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/check.h"
#include "media/image.h"
#include "media/palette.h"

Filter::Filter(int n) : m_size(n) {
    FEROX_CHECK(n >= 0, "negative filter size");
    m_table = static_cast<unsigned char *>(std::calloc(static_cast<size_t>(std::max(n, 256)), 1));
    FEROX_CHECK(m_table, "out of memory for a filter");
}

Filter::Filter(palette *from, palette *to) : Filter(std::max(from->pal_size(), to->pal_size())) {
    int d = to->darkest(1, 1);
    // Entries past from's count stay 0 (every palette of the game has 256).
    for (int i = 0; i < from->pal_size(); i++) {
        int r, g, b;
        from->get(i, r, g, b);
        int e = to->find_closest(r, g, b);
        bool black = r == 0 && g == 0 && b == 0;
        // The test reads the colour that e names, not the index, so any black entry of the target
        // palette counts. A source of (8, 0, 0) matched to (0, 0, 0) takes d instead.
        bool to_black = to->red(e) == 0 && to->green(e) == 0 && to->blue(e) == 0;
        m_table[i] = static_cast<unsigned char>(!black && to_black ? d : e);
    }
}

Filter::~Filter() { std::free(m_table); }

void Filter::Apply(image *im) {
    im->Lock();
    vx::Vec2<int> size = im->Size();
    for (int y = 0; y < size.y; y++) {
        unsigned char *p = im->scan_line(y);
        for (int x = 0; x < size.x; x++) p[x] = m_table[p[x]];
    }
    im->Unlock();
}

void Filter::PutImage(image *target, image *source, vx::Vec2<int> pos) {
    vx::Vec2<int> cul, clr;
    target->GetClip(cul, clr);
    vx::Vec2<int> ssize = source->Size();
    // Visible part in source coordinates, computed wide.
    long long sx1 = std::max<long long>(0, static_cast<long long>(cul.x) - pos.x);
    long long sy1 = std::max<long long>(0, static_cast<long long>(cul.y) - pos.y);
    long long sx2 = std::min<long long>(ssize.x, static_cast<long long>(clr.x) - pos.x);
    long long sy2 = std::min<long long>(ssize.y, static_cast<long long>(clr.y) - pos.y);
    if (sx2 <= sx1 || sy2 <= sy1) return;
    // Adding pos back gives target coordinates: with pos.x = -5 and a clip starting at 0, sx1 is 5
    // and tx is 0.
    int tx = static_cast<int>(pos.x + sx1), ty = static_cast<int>(pos.y + sy1);
    int w = static_cast<int>(sx2 - sx1), h = static_cast<int>(sy2 - sy1);
    target->AddDirty({tx, ty}, {tx + w, ty + h});
    target->Lock();
    // An image drawn onto itself is locked once, since a second Lock would be reported as locking
    // a locked picture.
    if (source != target) source->Lock();
    for (int j = 0; j < h; j++) {
        const unsigned char *s = source->scan_line(static_cast<int>(sy1) + j) + sx1;
        unsigned char *d = target->scan_line(ty + j) + tx;
        // Transparency is decided on the source index before the remap, so a nonzero index that
        // maps to 0 is still written.
        for (int i = 0; i < w; i++)
            if (s[i]) d[i] = m_table[s[i]];
    }
    if (source != target) source->Unlock();
    target->Unlock();
}

// ---------------------------------------------------------------------------

void ColorFilter::make_empty() {
    std::free(m_table);
    // With one cell a side, LookupColour clamps every channel to 0 and reads the single zero
    // entry.
    m_size = 1;
    m_table = static_cast<unsigned char *>(std::calloc(1, 1));
    FEROX_CHECK(m_table, "out of memory for a colour table");
}

ColorFilter::ColorFilter(palette *pal, int bits) {
    FEROX_CHECK(bits >= 0 && bits <= 8, "colour table bits out of range");
    m_size = 1 << bits;
    const int n = m_size, s = 8 - bits;
    m_table = static_cast<unsigned char *>(std::calloc(static_cast<size_t>(n) * n * n, 1));
    FEROX_CHECK(m_table, "out of memory for a colour table");
    // Indices are bytes: only the first 256 colours can be named.
    const int count = std::min(pal->pal_size(), 256);
    // The zeroed table already sends every cell to index 0, and a zero-byte malloc below could
    // return null and trip the check.
    if (count == 0) return;
    const unsigned char *c = pal->addr();
    // For each cell the nearest colour to its lowest corner, lowest index
    // winning ties.  The red and green terms are summed once per (r, g)
    // pair so that the inner loop over blue stays short.
    int *rg = static_cast<int *>(std::malloc(sizeof(int) * count));
    FEROX_CHECK(rg, "out of memory for a colour table");
    unsigned char *out = m_table;
    for (int r = 0; r < n; r++) {
        for (int g = 0; g < n; g++) {
            const int rv = r << s, gv = g << s;
            for (int i = 0; i < count; i++) {
                int dr = c[i * 3] - rv, dg = c[i * 3 + 1] - gv;
                rg[i] = dr * dr + dg * dg;
            }
            for (int b = 0; b < n; b++) {
                const int bv = b << s;
                // The start value exceeds the largest possible squared distance, 3 * 255 * 255 =
                // 195075, so the first colour tried always replaces it.
                int best = 0, best_d = 196608;
                for (int i = 0; i < count; i++) {
                    int db = c[i * 3 + 2] - bv;
                    int d = rg[i] + db * db;
                    if (d < best_d) {
                        best_d = d;
                        best = i;
                    }
                }
                *out++ = static_cast<unsigned char>(best);
            }
        }
    }
    std::free(rg);
}

ColorFilter::~ColorFilter() { std::free(m_table); }

unsigned char ColorFilter::LookupColour(int r, int g, int b) const {
    const int top = m_size - 1;
    return Lookup(std::clamp(r >> 3, 0, top), std::clamp(g >> 3, 0, top), std::clamp(b >> 3, 0, top));
}
