// The level's list of light sources: making, copying and deleting lights,
// their lit boxes, positions in the list, and the "lights" entry of level
// and save files.
#include "world/light.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/wrap.h"
#include "media/file.h"
#include "media/specs.h"
#include "world/handles.h"
#include "world/services.h"

namespace ferox {

// Lights live in one singly linked list that starts here, and a light's place in it doubles as the
// number by which it is stored and looked up. New lights go in at the head, copies go in behind
// their original, and loading appends at the tail so that file order is kept. The filling
// constructor ends in calc_range, which derives the lit box and falloff from position, shape and
// radii. Separately from the list, constructors and the destructor keep a table of live lights up
// to date. Saving needs the list unchanged between add_light_spec, which sizes the entry, and
// write_lights, which fills it.
light_source *first_light_source = nullptr;
uint16_t min_light_level = 0;
int32_t light_detail = 1;
int16_t ambient_ramp = 0;

namespace {

int32_t clamp_color(int32_t c) { return c < 0 ? 0 : c > 8 ? 8 : c; }
int32_t clamp_intensity(int32_t i) { return i < 0 ? 0 : i > 63 ? 63 : i; }

int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

// A light of the pass with this box is never kept: nothing lies inside.
void set_empty_box(light_source *l) {
    l->x1 = l->y1 = 0;
    l->x2 = l->y2 = -1;
}

// Size of one stored light: six 32-bit fields, type and colour bytes.
constexpr int64_t kLightRecord = 26;
// The shorter record lacks the colour byte; its lights load with colour 0.
constexpr int64_t kOldLightRecord = 25;

}  // namespace

// Ensures 0 <= r1 < r2 before anything is derived, so the falloff division never divides by zero.
// Radii of 5 and 3 become 5 and 6.
void light_source::calc_range() {
    // r1 stops one short of the largest value so that r1 + 1 stays valid.
    if (r1 < 0) r1 = 0;
    if (r1 > 2147483646) r1 = 2147483646;
    if (r2 < r1 + 1) r2 = r1 + 1;

    // Types 9 and 10 keep a size or an end point in xshift and yshift, so their cases ignore rx
    // and ry.
    int32_t rx = wrap_shr(r2, xshift), ry = wrap_shr(r2, yshift);
    switch (type) {
        // Type 0 reaches both ways on each axis; types 1 to 8 keep a half or a quadrant by placing
        // an edge on the centre. With x = 100 and rx = 30, type 3 spans 100 to 130.
        case 0: x1 = wrap_sub(x, rx), x2 = wrap_add(x, rx), y1 = wrap_sub(y, ry), y2 = wrap_add(y, ry); break;
        case 1: x1 = wrap_sub(x, rx), x2 = wrap_add(x, rx), y1 = wrap_sub(y, ry), y2 = y; break;
        case 2: x1 = wrap_sub(x, rx), x2 = wrap_add(x, rx), y1 = y, y2 = wrap_add(y, ry); break;
        case 3: x1 = x, x2 = wrap_add(x, rx), y1 = wrap_sub(y, ry), y2 = wrap_add(y, ry); break;
        case 4: x1 = wrap_sub(x, rx), x2 = x, y1 = wrap_sub(y, ry), y2 = wrap_add(y, ry); break;
        case 5: x1 = x, x2 = wrap_add(x, rx), y1 = wrap_sub(y, ry), y2 = y; break;
        case 6: x1 = wrap_sub(x, rx), x2 = x, y1 = wrap_sub(y, ry), y2 = y; break;
        case 7: x1 = wrap_sub(x, rx), x2 = x, y1 = y, y2 = wrap_add(y, ry); break;
        case 8: x1 = x, x2 = wrap_add(x, rx), y1 = y, y2 = wrap_add(y, ry); break;
        case 9: x1 = x, x2 = wrap_add(x, xshift), y1 = y, y2 = wrap_add(y, yshift); break;
        case 10: {
            // The ends may come in either order, hence min and max before widening by r2.
            x1 = wrap_sub(std::min(x, xshift), r2), x2 = wrap_add(std::max(x, xshift), r2);
            y1 = wrap_sub(std::min(y, yshift), r2), y2 = wrap_add(std::max(y, yshift), r2);
            // Widened before subtracting, because the difference of two 32-bit coordinates may
            // need 33 bits.
            line_dx = static_cast<int64_t>(xshift) - x;
            line_dy = static_cast<int64_t>(yshift) - y;
            // Both terms stay below 2^64 but their sum may not fit: keep
            // the largest value then, which only a light spanning the
            // whole coordinate range reaches.
            int64_t a = abs64(line_dx), b = abs64(line_dy);
            unsigned __int128 len2 = static_cast<unsigned __int128>(a) * static_cast<unsigned __int128>(a) +
                                     static_cast<unsigned __int128>(b) * static_cast<unsigned __int128>(b);
            line_len2 = len2 > static_cast<unsigned __int128>(INT64_MAX) ? INT64_MAX
                                                                         : static_cast<int64_t>(len2);
            // An estimate without a square root: the longer side plus half the shorter. Sides of
            // 40 and 30 give 55, where the exact length is 50.
            line_len = std::max(a, b) + (std::min(a, b) >> 1);
            break;
        }
        default:
            // A shape this program does not know lights nothing.
            set_empty_box(this);
            break;
    }
    // The division truncates before scaling: radii 0 and 100 give 655 * 64 = 41920, and a span
    // above 65536 gives 0.
    falloff = (65536 / (r2 - r1)) * 64;
}

// Does not run calc_range, so box and falloff keep their defaults until the caller fills the
// fields and calls it.
light_source::light_source() : live_slot(live_lights().add(this)) {}

// Releases only the live-table entry. Whoever deletes a light must take it out of the list first,
// or its neighbour keeps a dangling pointer.
light_source::~light_source() { live_lights().remove(live_slot); }

light_source::light_source(int8_t t, int32_t px, int32_t py, int32_t inner, int32_t outer, int32_t xs,
                           int32_t ys, light_source *next_light, int32_t c, int32_t i)
    : type(t), color(clamp_color(c)), intensity(clamp_intensity(i)), x(px), xshift(xs), y(py),
      yshift(ys), r2(outer), r1(inner), next(next_light), live_slot(live_lights().add(this)) {
    calc_range();
}

// The copy receives this light's old next before next is redirected to it, so A, B becomes A,
// copy, B. Lights after the copy move up one number.
light_source *light_source::copy() {
    light_source *l = new light_source(static_cast<int8_t>(type), x, y, r1, r2, xshift, yshift, next,
                                       color, intensity);
    // The shape is kept as it is, even one the constructor's byte would cut.
    if (l->type != type) {
        // The box was computed for the cut type: 266 would have become 10, a line. Recomputing
        // gives the empty box of an unknown shape.
        l->type = type;
        l->calc_range();
    }
    next = l;
    return l;
}

// The old head becomes the new light's next, so the new light is number 1 and all others move up
// by one.
light_source *add_light_source(int8_t type, int32_t x, int32_t y, int32_t r1, int32_t r2, int32_t xshift,
                               int32_t yshift, int32_t color) {
    first_light_source = new light_source(type, x, y, r1, r2, xshift, yshift, first_light_source, color, 63);
    return first_light_source;
}

light_source *add_line_light_source(int32_t x, int32_t y, int32_t x2, int32_t y2, int32_t r1, int32_t r2,
                                    int32_t color) {
    // A line keeps its second end in xshift and yshift, so x2 and y2 travel as the shift
    // arguments.
    return add_light_source(10, x, y, r1, r2, x2, y2, color);
}

void delete_light(light_source *l) {
    if (!l) return;
    // Points at the pointer leading to the current light, so removing the head needs no special
    // case.
    light_source **link = &first_light_source;
    while (*link && *link != l) link = &(*link)->next;
    // A light that is not in the list is left alone: freeing it could free
    // a light that someone else still owns.
    if (!*link) return;
    // Called while the light is still linked, so light_to_number can still find its position.
    if (world_services.notify_deleted_light) world_services.notify_deleted_light(l);
    *link = l->next;
    delete l;
}

void delete_all_lights() {
    while (first_light_source) {
        light_source *l = first_light_source;
        if (world_services.notify_deleted_light) world_services.notify_deleted_light(l);
        // The head moves on before the delete, since next is read from the light being freed.
        first_light_source = l->next;
        delete l;
    }
}

int32_t count_lights() {
    int32_t n = 0;
    for (light_source *l = first_light_source; l; l = l->next) n++;
    return n;
}

int32_t light_to_number(light_source *l) {
    if (!l) return 0;
    int32_t n = 1;
    for (light_source *p = first_light_source; p; p = p->next, n++)
        if (p == l) return n;
    return 0;
}

light_source *number_to_light(int32_t x) {
    if (x < 1) return nullptr;
    light_source *l = first_light_source;
    // Stops early when the list runs out: number 5 in a list of three yields null.
    for (int32_t i = 1; l && i < x; i++) l = l->next;
    return l;
}

// ---------------------------------------------------------------------------
// The "lights" entry

void add_light_spec(spec_directory *sd, const char *) {
    // Eight bytes hold the count and the ambient level; three lights give 8 + 78 = 86.
    uint32_t size = static_cast<uint32_t>(8 + kLightRecord * count_lights());
    sd->add_by_hand(new spec_entry(SPEC_LIGHT_LIST, "lights", nullptr, size, 0));
}

namespace {

// Stores the low byte first whatever the host's byte order: 258 becomes 2, 1, 0, 0. get32 is the
// inverse.
void put32(uint8_t *p, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u), p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16), p[3] = static_cast<uint8_t>(u >> 24);
}

int32_t get32(const uint8_t *p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

// Intensity is not stored, and read_lights gives each light 63. The field offsets here must match
// those read there.
void write_lights(bFILE *fp) {
    fp->write_uint32(static_cast<uint32_t>(count_lights()));
    fp->write_uint32(min_light_level);
    for (light_source *l = first_light_source; l; l = l->next) {
        uint8_t rec[kLightRecord];
        put32(rec, l->x);
        put32(rec + 4, l->y);
        put32(rec + 8, l->xshift);
        put32(rec + 12, l->yshift);
        put32(rec + 16, l->r1);
        put32(rec + 20, l->r2);
        rec[24] = static_cast<uint8_t>(l->type);
        rec[25] = static_cast<uint8_t>(l->color);
        fp->write(rec, sizeof rec);
    }
}

// The old list goes first, so every early return leaves it empty. min_light_level changes only
// once all records have been read.
void read_lights(spec_directory *sd, bFILE *fp, const char *level_name) {
    delete_all_lights();
    spec_entry *se = sd ? sd->find("lights") : nullptr;
    if (!se) return;
    const char *where = level_name ? level_name : "<unknown level>";

    fp->seek(se->offset, 0);
    // Zeroed so that a short read cannot make the count negative; the check of got then reports
    // it.
    uint8_t head[8] = {};
    size_t got = fp->read(head, 4);
    int32_t n = get32(head);
    if (n < 0) {
        std::fprintf(stderr, "Invalid light count in %s\n", where);
        return;
    }
    // Widened because a large 32-bit count times the record size would overflow.
    int64_t count = n;
    if (got < 4 || static_cast<int64_t>(se->size) < kOldLightRecord * count + 8) {
        std::fprintf(stderr, "Truncated light data in %s\n", where);
        return;
    }
    // The entry size tells the two layouts apart. For two lights, 60 bytes or more means 26-byte
    // records, 58 or 59 means 25-byte ones, and less was rejected above.
    int64_t record = static_cast<int64_t>(se->size) >= kLightRecord * count + 8 ? kLightRecord : kOldLightRecord;
    long file_size = fp->file_size();
    // Checked before any light is allocated; a size of zero or less counts as unknown and skips
    // the test.
    if (file_size > 0 && file_size < static_cast<int64_t>(se->offset) + 8 + count * record) {
        std::fprintf(stderr, "Incomplete light data in %s\n", where);
        return;
    }

    // A stream whose size is not known can still end early: what it gave
    // up to then is dropped like any other incomplete entry.
    auto incomplete = [&]() {
        std::fprintf(stderr, "Incomplete light data in %s\n", where);
        delete_all_lights();
    };
    if (fp->read(head + 4, 4) < 4) return incomplete();
    uint16_t level = static_cast<uint16_t>(get32(head + 4));

    light_source *last = nullptr;
    for (int64_t i = 0; i < count; i++) {
        uint8_t rec[kLightRecord] = {};
        if (fp->read(rec, static_cast<size_t>(record)) < static_cast<size_t>(record)) return incomplete();
        int32_t r1 = get32(rec + 16), r2 = get32(rec + 20);
        int8_t type = static_cast<int8_t>(rec[24]);
        // The byte is unsigned, so only the upper bound needs capping: 200 becomes 8.
        int32_t color = record == kLightRecord ? std::min<int32_t>(rec[25], 8) : 0;
        // Only reports; the constructor's calc_range does the normalising.
        if (r1 < 0 || r1 >= r2)
            std::fprintf(stderr, "Invalid light radii (%d, %d) in %s; normalizing\n", r1, r2, where);
        // The light still joins the list, so the numbers of those after it stay right.
        if (type < 0 || type > 10)
            std::fprintf(stderr, "Invalid light type %d in %s; it lights nothing\n", type, where);
        light_source *l =
            new light_source(type, get32(rec), get32(rec + 4), r1, r2, get32(rec + 8), get32(rec + 12), nullptr, color, 63);
        // Linked as soon as it is made, so that incomplete() can free it if a later record is cut
        // short.
        if (last)
            last->next = l;
        else
            first_light_source = l;
        last = l;
    }
    min_light_level = level;
}

}  // namespace ferox
