// The lighting pass over a view: light levels and colours sampled on a
// coarse grid fixed to the world, interpolated to every pixel and applied
// through the light tables.
#include <algorithm>
#include <vector>

#include "media/image.h"
#include "world/light.h"

namespace ferox {

namespace {

// Turns the palette pixels inside an image's clip into lit ones. light_screen and
// double_light_screen both run smooth_light_screen and differ only in the sink that takes the
// results. That core splits the lights touching the view into rectangles and the rest. sample_at
// adds up the rest at each grid point into one packed word, which is blended down the rows and
// then across each cell, while rectangles are tested per pixel and replace the blended value.
// min_light_level is shared state: the core sets it before sampling because sample_at starts from
// it.
int32_t clamp63(int64_t v) { return v < 0 ? 0 : v > 63 ? 63 : static_cast<int32_t>(v); }
int32_t used_color(int32_t c) { return c < 0 ? 0 : c > 8 ? 8 : c; }
int32_t used_intensity(int32_t i) { return i < 0 ? 0 : i > 63 ? 63 : i; }
int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

// max + min / 2, the distance estimate used throughout.
int64_t estimate(int64_t a, int64_t b) { return std::max(a, b) + (std::min(a, b) >> 1); }

// Distance from a light to a world point inside its box.
__int128 light_distance(const light_source *l, int64_t px, int64_t py) {
    int64_t ox = px - l->x, oy = py - l->y;
    if (l->type == 10) {
        // t is the offset projected on the line, scaled by its squared length: t <= 0 lies before
        // the start and t >= line_len2 past the end, where the distance to that end point counts.
        // The zero-length test also keeps the division below from being reached.
        __int128 t = static_cast<__int128>(ox) * l->line_dx + static_cast<__int128>(oy) * l->line_dy;
        if (l->line_len2 == 0 || t <= 0) return estimate(abs64(ox), abs64(oy));
        if (t < l->line_len2) {
            __int128 cross = static_cast<__int128>(oy) * l->line_dx - static_cast<__int128>(ox) * l->line_dy;
            if (cross < 0) cross = -cross;
            // Perpendicular distance, rounded to nearest. With a line of (3, 4), length 5, and an
            // offset of (4, 2), t is 20 of 25, cross is 10 and the result is (10 + 2) / 5 = 2.
            return (cross + l->line_len / 2) / l->line_len;
        }
        return estimate(abs64(px - l->xshift), abs64(py - l->yshift));
    }
    // Inside the box an offset is at most r2 >> shift, so the shifted
    // offset stays at most r2.
    uint64_t a = static_cast<uint64_t>(abs64(ox)) << (static_cast<uint32_t>(l->xshift) & 31u);
    uint64_t b = static_cast<uint64_t>(abs64(oy)) << (static_cast<uint32_t>(l->yshift) & 31u);
    return static_cast<__int128>(std::max(a, b)) + std::min(a, b) / 2;
}

// Packs white into the low byte, then red, green and blue. Sums are kept in 64 bits and clamped to
// 63 only at the end, so the order of the lights does not matter and no channel spills into the
// next byte.
uint32_t sample_at(light_source *const *lights, int count, int64_t px, int64_t py) {
    int64_t white = min_light_level, red = 0, green = 0, blue = 0;
    for (int i = 0; i < count; i++) {
        const light_source *l = lights[i];
        if (px < l->x1 || px > l->x2 || py < l->y1 || py > l->y2) continue;
        __int128 d = light_distance(l, px, py);
        if (d >= l->r2) continue;
        // falloff is a 16.16 factor. With r2 = 100, falloff = 41287 and d = 50, v is 2064350 >> 16
        // = 31; an intensity of 32 would then bring it down to 32 * 31 / 63 = 15.
        int64_t v = ((static_cast<int64_t>(l->r2) - static_cast<int64_t>(d)) * l->falloff) >> 16;
        int32_t intensity = used_intensity(l->intensity);
        if (intensity != 63) v = intensity * v / 63;
        white += v;
        int32_t c = used_color(l->color);
        if (c) {
            // A coloured light adds its full v to white as well; the colour sums only steer the
            // tint. For v = 31 and strengths 63, 24, 0 they grow by 31, 12 and 0.
            red += (v * tint_strength[c][0] + 31) / 63;
            green += (v * tint_strength[c][1] + 31) / 63;
            blue += (v * tint_strength[c][2] + 31) / 63;
        }
    }
    return static_cast<uint32_t>(clamp63(white)) | static_cast<uint32_t>(clamp63(red)) << 8 |
           static_cast<uint32_t>(clamp63(green)) << 16 | static_cast<uint32_t>(clamp63(blue)) << 24;
}

// The per-thread arrays of a pass, kept so that a pass allocates nothing
// once they have grown.
struct light_grid {
    std::vector<light_source *> radial;
    std::vector<light_source *> rects;
    std::vector<uint32_t> samples;
    // One row of vertically interpolated samples, per channel.
    std::vector<int32_t> column[4];
    std::vector<uint8_t> column_colored;
    std::vector<const light_source *> row_rects;
};

// One grid per thread, so passes on different threads do not share scratch arrays. The reference
// stays the same for the thread's life, and each pass must clear or overwrite what it uses.
light_grid &grid() {
    thread_local light_grid g;
    return g;
}

// Covers just the cell sizes in use, 16, 8, 4 and 2; every other value also gives 1.
int log2_of(int v) { return v == 16 ? 4 : v == 8 ? 3 : v == 4 ? 2 : 1; }

// How a pass ended.
enum class pass_result { done, unlit };

// Where the results go: back into the image, or doubled into another.
// row(y) is called before the pixels of image row y; put(x, q) stores the
// result q of pixel x (the source pixel has been read before).
struct in_place_sink {
    image *sc;
    uint8_t *line = nullptr;
    void row(int y) { line = sc->scan_line(y); }
    void put(int x, uint8_t q) { line[x] = q; }
};

// Writes each source pixel as a 2 by 2 block. Positions come from image coordinates, not
// clip-relative ones: pixel (3, 5) lands at out_x + 6 and 7 on rows out_y + 10 and 11.
struct doubled_sink {
    image *out;
    int32_t out_x, out_y;
    uint8_t *a = nullptr, *b = nullptr;
    void row(int y) {
        a = out->scan_line(out_y + 2 * y) + out_x;
        b = out->scan_line(out_y + 2 * y + 1) + out_x;
    }
    void put(int x, uint8_t q) { a[2 * x] = a[2 * x + 1] = b[2 * x] = b[2 * x + 1] = q; }
};

// The lighting core shared by both entry points.
template <class Sink>
pass_result smooth_light_screen(image *sc, int32_t wx, int32_t wy, const uint8_t *table, uint16_t ambient,
                                Sink &sink) {
    int cx1, cy1, cx2, cy2;
    sc->GetClip(cx1, cy1, cx2, cy2);
    if (cx2 <= cx1 || cy2 <= cy1) return pass_result::done;
    const int w = cx2 - cx1, h = cy2 - cy1;

    // The sum is tested unclamped below: at 63 or more the view is already at full brightness and
    // nothing needs lighting. min_light_level is updated even when the pass then ends as unlit,
    // but not when the clip is empty.
    int32_t sum = static_cast<int32_t>(ambient) + ambient_ramp;
    const int32_t A = clamp63(sum);
    min_light_level = static_cast<uint16_t>(A);
    if (light_detail < 0 || light_detail > 2 || sum >= 63 || !table) return pass_result::unlit;

    // Cells are twice as wide as high: 4x2, 8x4 or 16x8 for light_detail 0, 1 or 2. Both sizes
    // must stay powers of two, as the loops below use shifts and masks.
    const int E = 4 << light_detail, F = 2 << light_detail;
    const int ebits = log2_of(E), fbits = log2_of(F);

    light_grid &g = grid();
    g.radial.clear();
    g.rects.clear();
    bool colored = false;
    const int64_t area_x2 = static_cast<int64_t>(wx) + w, area_y2 = static_cast<int64_t>(wy) + h;
    for (light_source *l = first_light_source; l; l = l->next) {
        if (l->x2 < wx || l->x1 >= area_x2 || l->y2 < wy || l->y1 >= area_y2) continue;
        (l->type == 9 ? g.rects : g.radial).push_back(l);
        if (used_color(l->color)) colored = true;
    }

    if (g.radial.empty() && g.rects.empty()) {
        // With no light in view every pixel has level A, so one 256-byte row of the table serves
        // the whole clip.
        const uint8_t *level = table + A * 256;
        for (int y = cy1; y < cy2; y++) {
            const uint8_t *row = sc->scan_line(y);
            sink.row(y);
            for (int x = cx1; x < cx2; x++) sink.put(x, level[row[x]]);
        }
        return pass_result::done;
    }

    // The grid is fixed to the world so that it does not crawl when the
    // view scrolls.
    const int ox = ((wx % E) + E) % E, oy = ((wy % F) + F) % F;
    // The last pixel's cell needs a sample on its far side too, hence + 2. With w = 320, ox = 5
    // and E = 8 the last cell is 40 and reads columns 40 and 41, so 42 are needed.
    const int cols = (w + ox - 1) / E + 2, rows = (h + oy - 1) / F + 2;
    g.samples.resize(static_cast<size_t>(cols) * rows);
    const int64_t gx = static_cast<int64_t>(wx) - ox, gy = static_cast<int64_t>(wy) - oy;
    light_source *const *radial = g.radial.data();
    const int nradial = static_cast<int>(g.radial.size());
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++)
            g.samples[static_cast<size_t>(r) * cols + c] =
                sample_at(radial, nradial, gx + static_cast<int64_t>(c) * E, gy + static_cast<int64_t>(r) * F);

    const int channels = colored ? 4 : 1;
    for (auto &col : g.column) col.resize(static_cast<size_t>(cols));
    g.column_colored.resize(static_cast<size_t>(cols));
    const bool have_tints = !light_tint_table.empty();
    const uint8_t *tint_table = light_tint_table.data();
    light_source *const *rects = g.rects.data();
    const size_t nrects = g.rects.size();
    // last_key and tint_row belong together and are kept across cells and rows; key 0 has to go
    // with a null row.
    uint32_t last_key = 0;  // black: no tint
    const uint8_t *tint_row = nullptr;

    for (int qy = 0; qy < h; qy++) {
        const int row = (qy + oy) >> fbits, dy = (qy + oy) & (F - 1);
        const uint32_t *top = &g.samples[static_cast<size_t>(row) * cols];
        const uint32_t *bottom = top + cols;
        // Vertical interpolation once per pixel row for every grid column.
        for (int ch = 0; ch < channels; ch++) {
            int32_t *out = g.column[ch].data();
            const int shift = ch * 8;
            for (int c = 0; c < cols; c++) {
                int32_t s0 = (top[c] >> shift) & 0xff, s1 = (bottom[c] >> shift) & 0xff;
                // Rounds to nearest: samples 10 and 20 with F = 4 and dy = 1 give (30 + 20 + 2) >>
                // 2 = 13.
                out[c] = (s0 * (F - dy) + s1 * dy + F / 2) >> fbits;
            }
        }
        if (colored)
            for (int c = 0; c < cols; c++) g.column_colored[c] = ((top[c] | bottom[c]) & 0xffffff00u) != 0;

        const int y = cy1 + qy;
        const int64_t world_y = static_cast<int64_t>(wy) + qy;
        const uint8_t *src = sc->scan_line(y);
        sink.row(y);
        // The rectangle lights that cross this pixel row, in list order.
        g.row_rects.clear();
        for (size_t k = 0; k < nrects; k++)
            if (world_y >= rects[k]->y1 && world_y <= rects[k]->y2) g.row_rects.push_back(rects[k]);
        const light_source *const *row_rects = g.row_rects.data();
        const size_t nrow_rects = g.row_rects.size();

        int qx = 0;
        while (qx < w) {
            const int col = (qx + ox) >> ebits, dx0 = (qx + ox) & (E - 1);
            // A run ends at the cell border or the view's right edge, so the first and last runs
            // of a row may be shorter than E.
            const int run = std::min(E - dx0, w - qx);
            // Stepped horizontal values: acc >> ebits is the interpolation
            // at each pixel of the cell, exactly.
            int32_t acc[4] = {}, step[4] = {};
            for (int ch = 0; ch < channels; ch++) {
                const int32_t l = g.column[ch][col], r = g.column[ch][col + 1];
                // With l = 10, r = 20, E = 8 and dx0 = 3, acc starts at 114, level 14, and the
                // next pixel has 124, level 15. Inside a cell the value stays between l and r, so
                // the level never leaves the table's 64 rows.
                acc[ch] = l * E + E / 2 + dx0 * (r - l);
                step[ch] = r - l;
            }
            const bool cell_colored = colored && (g.column_colored[col] || g.column_colored[col + 1]);
            const int64_t cell_x1 = static_cast<int64_t>(wx) + qx, cell_x2 = cell_x1 + run - 1;
            bool cell_rects = false;
            for (size_t k = 0; k < nrow_rects && !cell_rects; k++)
                cell_rects = cell_x2 >= row_rects[k]->x1 && cell_x1 <= row_rects[k]->x2;

            if (!cell_rects && !cell_colored) {
                // The common case: white light only.
                for (int i = 0; i < run; i++, qx++) {
                    const int x = cx1 + qx;
                    sink.put(x, table[(acc[0] >> ebits) * 256 + src[x]]);
                    acc[0] += step[0];
                }
                continue;
            }
            for (int i = 0; i < run; i++, qx++) {
                const int x = cx1 + qx;
                const uint8_t p = src[x];
                uint8_t q;
                const light_source *hit = nullptr;
                if (cell_rects) {
                    const int64_t world_x = static_cast<int64_t>(wx) + qx;
                    for (size_t k = 0; k < nrow_rects; k++) {
                        if (world_x >= row_rects[k]->x1 && world_x <= row_rects[k]->x2) {
                            hit = row_rects[k];
                            break;
                        }
                    }
                }
                // The first rectangle in list order wins. It replaces the sampled light instead of
                // adding to it, so overlapping rectangles do not brighten each other.
                if (hit) {
                    const int32_t intensity = used_intensity(hit->intensity);
                    // For a rectangle r1 is a light level, and intensity moves the pixel from A
                    // towards it: A = 20, r1 = 50 and intensity 32 give 20 + 960 / 63 = 35. An r1
                    // below A darkens.
                    const int32_t level = clamp63(A + (static_cast<int64_t>(hit->r1) - A) * intensity / 63);
                    q = table[level * 256 + p];
                    const int32_t c = used_color(hit->color);
                    if (colored && c && intensity > 0 && have_tints) {
                        const int s = std::min((intensity * 16 + 31) / 63, 16);
                        // The tint is looked up with the already lit colour, so the light table
                        // must come first. Each tint has 17 strength rows; intensity 32 selects
                        // row 8 and 63 selects row 16.
                        q = tint_table[(c * 17 + s) * 256 + q];
                    }
                } else {
                    q = table[(acc[0] >> ebits) * 256 + p];
                    if (cell_colored) {
                        const uint32_t key = static_cast<uint32_t>(acc[1] >> ebits) |
                                             static_cast<uint32_t>(acc[2] >> ebits) << 8 |
                                             static_cast<uint32_t>(acc[3] >> ebits) << 16;
                        // Neighbouring pixels mostly share their colour.
                        if (key != last_key) {
                            last_key = key;
                            tint_row = nullptr;
                            const int r = key & 0xff, gr = (key >> 8) & 0xff, b = key >> 16;
                            // The strongest channel sets how far to tint, while tint_from_channels
                            // looks only at the ratio between the channels.
                            const int m = std::max(r, std::max(gr, b));
                            const int t = m > 0 ? tint_from_channels(r, gr, b) : 0;
                            if (t && have_tints) {
                                const int s = std::min((m * 16 + 31) / 63, 16);
                                tint_row = tint_table + (t * 17 + s) * 256;
                            }
                        }
                        if (tint_row) q = tint_row[q];
                    }
                }
                sink.put(x, q);
                // Step under rectangles too, or the pixels after one would continue with values
                // from further left.
                for (int ch = 0; ch < channels; ch++) acc[ch] += step[ch];
            }
        }
    }
    return pass_result::done;
}

}  // namespace

// Starts from min_light_level as it stands, so the result depends on the last pass that set it.
// Type 9 gets no special treatment here; the pass itself leaves those lights out of the list.
uint32_t radial_light_value(light_source *const *lights, int count, int32_t px, int32_t py) {
    return sample_at(lights, count, px, py);
}

// Scales the channels so that the largest becomes 63, then takes the row of tint_strength with the
// least squared difference; a tie goes to the lower number. For (20, 8, 0) the scaled colour is
// (63, 25, 0), nearest to row 8. All zero gives 0, no tint.
int tint_from_channels(int r, int g, int b) {
    const int m = std::max(r, std::max(g, b));
    if (m <= 0) return 0;
    const int64_t full[3] = {(static_cast<int64_t>(r) * 63 + m / 2) / m, (static_cast<int64_t>(g) * 63 + m / 2) / m,
                             (static_cast<int64_t>(b) * 63 + m / 2) / m};
    int best = 1;
    int64_t best_d = INT64_MAX;
    for (int t = 1; t <= 8; t++) {
        int64_t d = 0;
        for (int i = 0; i < 3; i++) {
            const int64_t e = full[i] - tint_strength[t][i];
            d += e * e;
        }
        if (d < best_d) {
            best_d = d;
            best = t;
        }
    }
    return best;
}

// Works in place because each pixel is read before it is stored. An unlit result needs no
// handling: the image simply keeps its pixels.
void light_screen(image *sc, int32_t screenx, int32_t screeny, uint8_t *light_lookup, uint16_t ambient) {
    in_place_sink sink{sc};
    smooth_light_screen(sc, screenx, screeny, light_lookup, ambient, sink);
}

void double_light_screen(image *sc, int32_t screenx, int32_t screeny, uint8_t *light_lookup, uint16_t ambient,
                         image *out, int32_t out_x, int32_t out_y) {
    int cx1, cy1, cx2, cy2;
    sc->GetClip(cx1, cy1, cx2, cy2);
    const vx::Vec2<int> size = out->Size();
    // The doubled clip must fit in out as a whole, otherwise nothing is drawn. The sums are 64-bit
    // so that large offsets cannot wrap past the test.
    if (out_x < 0 || out_y < 0 || static_cast<int64_t>(out_x) + 2 * static_cast<int64_t>(cx2) > size.x ||
        static_cast<int64_t>(out_y) + 2 * static_cast<int64_t>(cy2) > size.y)
        return;
    doubled_sink sink{out, out_x, out_y};
    // An unlit pass has put nothing into the sink, so the plain pixels are doubled here; without
    // this out would keep its old contents.
    if (smooth_light_screen(sc, screenx, screeny, light_lookup, ambient, sink) == pass_result::unlit) {
        for (int y = cy1; y < cy2; y++) {
            const uint8_t *row = sc->scan_line(y);
            sink.row(y);
            for (int x = cx1; x < cx2; x++) sink.put(x, row[x]);
        }
    }
}

}  // namespace ferox
