/*
 * Keeps a colour table of three bytes per colour beside a bitmap of used marks, and searches or
 * recolours that table in place. Construction runs allocate, which zero-fills both buffers, and
 * then defaults, which lays down a starting colour cube. find_color and, unless told otherwise,
 * the brightness searches consult the marks, while find_closest ignores them. The accessors take
 * an index as it comes, so the caller has to keep it within the storage.
 */
#include "media/palette.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/check.h"

palette *lastl = nullptr;

palette *last_loaded() { return lastl; }

void palette::allocate(int count) {
    FEROX_CHECK(count >= 0 && count <= 65535, "palette size out of range");
    m_count = count;
    // Room for at least 256 colours, so that a byte used as an index never
    // reads past the table, whatever the count.
    size_t colours = static_cast<size_t>(std::max(count, 256));
    // Zeroed memory means black colours with no marks. The bitmap has one bit per colour, and its
    // extra byte covers counts that are not a multiple of 8: 300 colours take 300 / 8 + 1 = 38
    // bytes.
    m_pal = static_cast<unsigned char *>(std::calloc(colours * 3, 1));
    m_usd = static_cast<unsigned char *>(std::calloc(colours / 8 + 1, 1));
    FEROX_CHECK(m_pal && m_usd, "out of memory for a palette");
}

palette::palette(int count) {
    allocate(count);
    defaults();
}

palette::~palette() {
    std::free(m_pal);
    std::free(m_usd);
}

void palette::set(int i, unsigned char r, unsigned char g, unsigned char b) {
    m_pal[i * 3] = r;
    m_pal[i * 3 + 1] = g;
    m_pal[i * 3 + 2] = b;
}

void palette::get(int i, unsigned char &r, unsigned char &g, unsigned char &b) const {
    r = m_pal[i * 3];
    g = m_pal[i * 3 + 1];
    b = m_pal[i * 3 + 2];
}

void palette::get(int i, int &r, int &g, int &b) const {
    r = m_pal[i * 3];
    g = m_pal[i * 3 + 1];
    b = m_pal[i * 3 + 2];
}

// Packed as 0x00RRGGBB: 255, 128, 0 gives 0xFF8000.
uint32_t palette::getquad(int i) const {
    return (static_cast<uint32_t>(m_pal[i * 3]) << 16) | (static_cast<uint32_t>(m_pal[i * 3 + 1]) << 8) |
           m_pal[i * 3 + 2];
}

// Marks run from the top bit down: colour 10 is byte 1, mask 0x80 >> 2 = 0x20. used returns the
// masked bit itself, so compare it with zero, not with 1.
void palette::set_used(int i) { m_usd[i / 8] |= static_cast<unsigned char>(0x80 >> (i % 8)); }
void palette::set_unused(int i) { m_usd[i / 8] &= static_cast<unsigned char>(~(0x80 >> (i % 8))); }
int palette::used(int i) const { return m_usd[i / 8] & (0x80 >> (i % 8)); }
void palette::set_all_used() {
    for (int i = 0; i < m_count; i++) set_used(i);
}
void palette::cut_size(int count) {
    if (count >= 0 && count < m_count) m_count = count;
}

void palette::set_all_unused() { std::memset(m_usd, 0, static_cast<size_t>(m_count) / 8 + 1); }

int palette::find_closest(int r, int g, int b) const {
    int best = 0;
    // Larger than the greatest distance between two byte colours, 3 * 255 * 255 = 195075, so
    // colour 0 is always taken first; later ones must be strictly nearer, which leaves ties with
    // the lower index.
    long best_d = 1048576;
    // The cap keeps the result within what a byte pixel can hold.
    int n = std::min(m_count, 256);
    for (int i = 0; i < n; i++) {
        long dr = r - m_pal[i * 3], dg = g - m_pal[i * 3 + 1], db = b - m_pal[i * 3 + 2];
        long d = dr * dr + dg * dg + db * db;
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return best;
}

int palette::find_color(int r, int g, int b) const {
    for (int i = 0; i < m_count; i++)
        if (used(i) && m_pal[i * 3] == r && m_pal[i * 3 + 1] == g && m_pal[i * 3 + 2] == b) return i;
    // Also reached when the colour is in the table but not marked used.
    return -1;
}

int palette::brightest(int all) const {
    int best = 0;
    long best_key = 0;
    for (int i = 0; i < m_count; i++) {
        if (!all && !used(i)) continue;
        // The channel product stands in for brightness, so a single zero channel gives 0: pure red
        // ranks with black here.
        long key = static_cast<long>(m_pal[i * 3]) * m_pal[i * 3 + 1] * m_pal[i * 3 + 2];
        if (key > best_key) {
            best_key = key;
            best = i;
        }
    }
    return best;
}

int palette::darkest(int all, int skip_zero) const {
    int best = 0;
    // Above 255 * 255 * 255 = 16581375, so the first colour examined replaces it.
    long best_key = 17173512;
    for (int i = 0; i < m_count; i++) {
        if (!all && !used(i)) continue;
        long key = static_cast<long>(m_pal[i * 3]) * m_pal[i * 3 + 1] * m_pal[i * 3 + 2];
        if (skip_zero && key == 0) continue;
        if (key < best_key) {
            best_key = key;
            best = i;
        }
    }
    return best;
}

void palette::defaults() {
    set_all_unused();
    if (m_count == 0) return;
    // A 3-3-2 colour cube, repeated for palettes of other sizes.
    for (int i = 0; i < m_count; i++) {
        // The index splits into bits rrrgggbb: 37 is 001 001 01, which gives 36, 36, 85.
        int c = i & 255;
        set(i, static_cast<unsigned char>((((c >> 5) & 7) * 255) / 7),
            static_cast<unsigned char>((((c >> 2) & 7) * 255) / 7), static_cast<unsigned char>((c & 3) * 85));
    }
    set(0, 0, 0, 0);
    // Colour 0 is the sole mark after this, so searches that honour the marks see just black until
    // more are set.
    set_used(0);
}

palette *palette::copy() const {
    auto *p = new palette(m_count);
    // Goes up to the 256-colour floor so that entries beyond a small count come along too; both
    // palettes have at least that much storage.
    std::memcpy(p->m_pal, m_pal, static_cast<size_t>(std::max(m_count, 256)) * 3);
    std::memcpy(p->m_usd, m_usd, static_cast<size_t>(std::max(m_count, 256)) / 8 + 1);
    return p;
}

void palette::shift(int n) {
    if (n == 0) return;
    for (int i = 0; i < m_count * 3; i++) {
        unsigned v = m_pal[i];
        // Bits shifted out are lost rather than clamped: 0x81 shifted left by 1 is stored as 0x02.
        m_pal[i] = static_cast<unsigned char>(n > 0 ? (n < 8 ? v << n : 0) : (-n < 8 ? v >> -n : 0));
    }
}

void palette::fade_to(int steps, int step, int r, int g, int b) {
    if (steps == 0) return;  // no interval to fade over
    const int target[3] = {r, g, b};
    for (int i = 0; i < m_count; i++)
        for (int k = 0; k < 3; k++) {
            long c = m_pal[i * 3 + k];
            // Moves step / steps of the way from the present value: 200 towards 0 at step 1 of 4
            // becomes 150. The result overwrites the source, so a second call starts from 150, not
            // from 200.
            c += static_cast<long>(step) * (target[k] - c) / steps;
            m_pal[i * 3 + k] = static_cast<unsigned char>(std::clamp(c, 0L, 255L));
        }
}

void palette::black_white() {
    int n = std::min(m_count, 256);
    for (int i = 0; i < n; i++) {
        auto v = static_cast<unsigned char>(
            static_cast<int>(0.3 * m_pal[i * 3] + 0.59 * m_pal[i * 3 + 1] + 0.11 * m_pal[i * 3 + 2]));
        set(i, v, v, v);
    }
}

void palette::make_black_white() {
    if (m_count == 0) return;
    set(0, 0, 0, 0);
    for (int k = 1; k < m_count; k++) {
        // k / m_count stays below 1, so the ramp stops short of white: with 256 colours the last
        // grey is 254.
        auto v = static_cast<unsigned char>(static_cast<int>(static_cast<double>(k) / m_count * 255));
        set(k, v, v, v);
    }
}

void palette::set_rgbs() {
    if (m_count < 256) return;  // the four ramps need 256 colours
    for (int base : {0, 64, 128, 192}) set(base, 0, 0, 0);
    for (int k = 1; k < 64; k++) {
        auto c = static_cast<unsigned char>(k);
        set(k, c, 0, 0);
        set(64 + k, 0, c, 0);
        set(128 + k, 0, 0, c);
        // The root lifts the dark end: k = 1 gives 8 * 4 = 32, while k = 63 gives 63 * 4 = 252,
        // which still fits a byte.
        auto v = static_cast<unsigned char>(static_cast<int>(std::sqrt(63.0 - k) + k) * 4);
        set(192 + k, v, v, v);
    }
    set_all_used();
}
