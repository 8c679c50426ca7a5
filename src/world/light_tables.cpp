// The light and tint tables computed from the game palette, and their
// cache file "light.tbl" in the save directory.
#include <cstdio>
#include <cstring>
#include <string>

#include "base/progress.h"
#include "media/file.h"
#include "media/filter.h"
#include "media/palette.h"
#include "world/crc.h"
#include "world/light.h"

namespace ferox {

// Owns and fills the lookup tables that map a palette index to its lit or tinted index.
// calc_light_table drives the work: it frees and allocates the tables, then loads them from the
// cache if size and tag match, or else computes and saves them. light_tint_table is not part of
// the cache and is rebuilt from the palette on each call. white_light is indexed by level * 256 +
// colour, with level 63 the unchanged end.
uint8_t *white_light = nullptr;
// Remembers the allocated block, so that free_light_tables releases the right one even if
// white_light has been pointed elsewhere.
uint8_t *white_light_initial = nullptr;
uint8_t *tints[9] = {};
uint8_t bright_tint[256] = {};
// Indexed by (tint * 17 + strength) * 256 + colour; empty until calc_colored_light_table has run.
std::vector<uint8_t> light_tint_table;

const uint8_t tint_strength[9][3] = {
    {0, 0, 0},    // white light
    {63, 0, 0},   // red
    {63, 63, 0},  // yellow
    {63, 0, 63},  // magenta
    {63, 63, 63}, // white
    {0, 63, 0},   // green
    {0, 0, 63},   // blue
    {0, 63, 63},  // cyan
    {63, 24, 0},  // orange
};

namespace {

// Mixed into the cache file's tag: changing it makes every existing cache
// stale, which a change of the tables' computation needs.
constexpr uint16_t kLightTableTagKey = 0x6c74;

constexpr size_t kWhiteLightBytes = 64 * 256;
constexpr size_t kTintTableBytes = 9 * 17 * 256;

std::string light_table_path() {
    const char *prefix = get_save_filename_prefix();
    return std::string(prefix ? prefix : "") + "light.tbl";
}

// The cache's tables when the file is whole and made for this palette.
// They are read into a block of their own first, so that a file that ends
// early leaves nothing half-loaded.
bool read_cached_tables(const std::string &path, uint16_t tag) {
    qFILE fp(path.c_str(), "rb");
    if (fp.open_failure()) return false;
    if (fp.file_size() != kLightTableFileSize) return false;
    uint8_t head[2];
    if (fp.read(head, 2) != 2) return false;
    // The tag is stored low byte first: bytes 0x34 0x12 read as 0x1234.
    if (static_cast<uint16_t>(head[0] | head[1] << 8) != tag) return false;
    std::vector<uint8_t> body(kLightTableFileSize - 2);
    if (fp.read(body.data(), body.size()) != body.size()) return false;
    const uint8_t *p = body.data();
    // The order here, white_light, the nine tints, bright_tint, must match write_cached_tables.
    std::memcpy(white_light, p, kWhiteLightBytes);
    p += kWhiteLightBytes;
    for (uint8_t *t : tints) {
        std::memcpy(t, p, 256);
        p += 256;
    }
    std::memcpy(bright_tint, p, 256);
    return true;
}

// Writes the cache through a sibling temporary that replaces the file only
// once everything is written.
void write_cached_tables(const std::string &path, uint16_t tag) {
    qFILE *fp = qFILE::open_replacing(path.c_str());
    if (fp->open_failure()) {
        std::printf("Unable to open file %s for writing\n", path.c_str());
        delete fp;
        return;
    }
    fp->write_uint16(tag);
    fp->write(white_light, kWhiteLightBytes);
    for (uint8_t *t : tints) fp->write(t, 256);
    fp->write(bright_tint, 256);
    delete fp;
}

// Leaves two progress entries pushed; calc_light_table pops them after the cache has been written.
void compute_tables(palette *pal) {
    progress_push("white light");
    for (int c = 0; c < 256; c++) {
        progress_update((c * 100) >> 8);
        int r = pal->red(c), g = pal->green(c), b = pal->blue(c);
        // Darkening subtracts one per level from each channel until it reaches zero, rather than
        // scaling. Colour (100, 30, 0) is (70, 0, 0) at level 33 and (37, 0, 0) at level 0. A
        // colour that reaches black takes index 0 without a search.
        for (int level = 63; level >= 0; level--) {
            white_light[level * 256 + c] =
                r == 0 && g == 0 && b == 0 ? 0 : static_cast<uint8_t>(pal->find_closest(r, g, b));
            if (r) r--;
            if (g) g--;
            if (b) b--;
        }
    }

    progress_push("tints");
    for (int c = 0; c < 256; c++) {
        tints[0][c] = static_cast<uint8_t>(c);
        int r = pal->red(c), g = pal->green(c), b = pal->blue(c);
        // The last tint follows its own formula, with green inverted: (200, 100, 50) looks up
        // (100, 125, 80).
        tints[8][c] = static_cast<uint8_t>(
            pal->find_closest(r >> 1, g < 225 ? 225 - g : 0, (b * 3) / 5 + 50));
        bright_tint[c] = static_cast<uint8_t>(
            pal->find_closest(r + (255 - r) / 2, g + (255 - g) / 2, b + (255 - b) / 2));
    }
    // Rows are in the order of tint_strength's rows 1 to 7, as row t fills tints[t + 1].
    static const int steps[7][3] = {{1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {1, 1, 1},
                                    {0, 1, 0}, {0, 0, 1}, {0, 1, 1}};
    static const int percents[7] = {12, 25, 37, 50, 62, 75, 87};
    for (int t = 0; t < 7; t++) {
        progress_update(percents[t]);
        calc_tint(tints[t + 1], 0, 0, 0, steps[t][0], steps[t][1], steps[t][2], pal);
    }
}

int clamp_byte(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

}  // namespace

uint16_t light_table_crc(palette *pal) {
    // 768 bytes are 256 colours of three channels, so a change to any of them is meant to show in
    // the tag.
    return static_cast<uint16_t>(calc_crc(pal->addr(), 768) & 0xffff) ^ kLightTableTagKey;
}

// May be called repeatedly or before any allocation, since the pointers are null then. bright_tint
// and light_tint_table keep their contents.
void free_light_tables() {
    delete[] white_light_initial;
    if (white_light == white_light_initial) white_light = nullptr;
    white_light_initial = nullptr;
    for (uint8_t *&t : tints) {
        delete[] t;
        t = nullptr;
    }
}

// Builds a 256-step ramp from the start colour, clamping each channel to 0-255, then sends each
// index through the ramp and back to pal. Steps of (1, 0, 0) from black give a ramp of pure reds.
void calc_tint(uint8_t *tint, int rs, int gs, int bs, int ra, int ga, int ba, palette *pal) {
    palette ramp(256);
    int r = clamp_byte(rs), g = clamp_byte(gs), b = clamp_byte(bs);
    for (int i = 0; i < 256; i++) {
        ramp.set(i, static_cast<unsigned char>(r), static_cast<unsigned char>(g), static_cast<unsigned char>(b));
        r = clamp_byte(r + ra);
        g = clamp_byte(g + ga);
        b = clamp_byte(b + ba);
    }
    Filter forward(pal, &ramp);
    Filter back(&ramp, pal);
    for (int c = 0; c < 256; c++) tint[c] = static_cast<uint8_t>(back.Get(forward.Get(c)));
}

void calc_colored_light_table(palette *pal) {
    if (light_tint_table.size() != kTintTableBytes) light_tint_table.resize(kTintTableBytes);
    uint8_t *out = light_tint_table.data();
    for (int t = 0; t < 9; t++) {
        // out advances in the loop header, so the continue for identity rows still moves on to the
        // next row.
        for (int s = 0; s <= 16; s++, out += 256) {
            unsigned k = (63u * static_cast<unsigned>(s)) >> 4;
            if (t == 0 || k == 0) {
                for (int c = 0; c < 256; c++) out[c] = static_cast<uint8_t>(c);
                continue;
            }
            unsigned share[3];
            for (int i = 0; i < 3; i++) share[i] = (tint_strength[t][i] * k + 31) / 63;
            for (int c = 0; c < 256; c++) {
                unsigned ch[3] = {pal->red(c), pal->green(c), pal->blue(c)};
                // Moves each channel towards 255 by its share: a channel of 55 with share 31 gains
                // (31 * 200 + 31) / 63 = 98. The result cannot pass 255, as a share is at most 63.
                for (int i = 0; i < 3; i++) ch[i] += (share[i] * (255 - ch[i]) + 31) / 63;
                out[c] = static_cast<uint8_t>(pal->find_closest(static_cast<int>(ch[0]), static_cast<int>(ch[1]),
                                                                static_cast<int>(ch[2])));
            }
        }
    }
}

void calc_light_table(palette *pal) {
    // Pointers taken from white_light_initial or tints before this call are dangling afterwards.
    free_light_tables();
    white_light = white_light_initial = new uint8_t[kWhiteLightBytes];
    for (uint8_t *&t : tints) t = new uint8_t[256];

    std::string path = light_table_path();
    uint16_t tag = light_table_crc(pal);
    if (!read_cached_tables(path, tag)) {
        std::printf("Palette has changed, recalculating light table...\n");
        compute_tables(pal);
        write_cached_tables(path, tag);
        progress_pop();
        progress_pop();
    }
    calc_colored_light_table(pal);
}

}  // namespace ferox
