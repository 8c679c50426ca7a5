#pragma once
// The level's lights and the lighting pass.
//
// The play field is an 8-bit paletted image, so lighting remaps palette
// indices.  A light level runs from 0 (darkest) to 63 (full brightness):
// the white light table holds a remap of the game palette for every level,
// and the coloured light table a further remap for every tint colour and
// strength.  The white light table is cached in "light.tbl" in the save
// directory, keyed by a checksum of the palette.
//
// The lights form one global singly linked list that objects link to and
// carry along; level files store them in their "lights" entry and refer to
// them by their 1-based position in the list.
//
// A lighting pass takes a light level and a colour at the points of a
// coarse grid fixed to the world, from the view's ambient level and the
// lights around, interpolates them to every pixel and remaps the pixels
// through the tables.

#include <cstdint>
#include <vector>

class bFILE;
class image;
class palette;
class spec_directory;

namespace ferox {

struct light_source {
    int32_t type = 0;       // shape 0-10 (9 rectangle, 10 line)
    int32_t color = 0;      // tint index 0-8, 0 white
    int32_t intensity = 63; // 0-63
    // Types 0-8: centre and the shifts that compress distances along each
    // axis; type 9: top-left corner, width and height; type 10: the two
    // ends of the line.
    int32_t x = 0, xshift = 0, y = 0, yshift = 0;
    int32_t r2 = 1, falloff = 0, r1 = 0;
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // lit box, edges inclusive
    int64_t line_dx = 0, line_dy = 0, line_len2 = 0, line_len = 0;
    uint8_t linked = 0;     // set once an object links the light
    light_source *next = nullptr;
    // The light's entry in the table of live lights (world/handles.h).
    const uint32_t live_slot;

    light_source();
    ~light_source();
    light_source(const light_source &) = delete;
    light_source &operator=(const light_source &) = delete;
    // A light filled as add_light_source does, with the intensity clamped
    // to 0..63 and the given next light; the list is not touched.
    light_source(int8_t type, int32_t x, int32_t y, int32_t r1, int32_t r2, int32_t xshift,
                 int32_t yshift, light_source *next, int32_t color = 0, int32_t intensity = 63);

    // A new light with the same shape, colour, intensity, position and
    // radii, unlinked, inserted right after this one in the list.
    light_source *copy();
    // Normalises the radii and recomputes the box, the line terms and the
    // falloff; follows every change of a field.
    void calc_range();
};

extern light_source *first_light_source;

// The clamped ambient level of the last lighting pass (also stored in the
// "lights" entry); the base level of every sample.
extern uint16_t min_light_level;
// Sample cell size: 0 is 4 x 2 pixels, 1 is 8 x 4, 2 is 16 x 8; any other
// value switches lighting off.
extern int32_t light_detail;
// Added to the ambient level of every lighting pass.
extern int16_t ambient_ramp;

// 64 x 256 bytes: [L * 256 + c] is the colour c at light level L.
extern uint8_t *white_light;
// The block as allocated by calc_light_table, for the end of a cycle.
extern uint8_t *white_light_initial;
// Colour remaps kept in the cache file beside the white light table.
extern uint8_t *tints[9];
extern uint8_t bright_tint[256];
// 9 x 17 x 256 bytes: [(tint * 17 + s) * 256 + c] is colour c tinted with
// tint colour `tint` at strength s (0-16).
extern std::vector<uint8_t> light_tint_table;
// The colour of each tint index as red, green, blue on a 0-63 scale.
extern const uint8_t tint_strength[9][3];

// Size in bytes of the light table cache file.
constexpr long kLightTableFileSize = 2 + 64 * 256 + 9 * 256 + 256;

// A new light at the head of the list, intensity 63, colour clamped to
// 0..8, radii normalised, box and falloff computed.
light_source *add_light_source(int8_t type, int32_t x, int32_t y, int32_t r1, int32_t r2,
                               int32_t xshift, int32_t yshift, int32_t color = 0);
// The same for a line from (x, y) to (x2, y2).
light_source *add_line_light_source(int32_t x, int32_t y, int32_t x2, int32_t y2, int32_t r1,
                                    int32_t r2, int32_t color = 0);

// Unlinks the light from the list and frees it (the editor is told first).
// A light that is not in the list is left alone.
void delete_light(light_source *l);
// Frees every light of the list, telling the editor about each.
void delete_all_lights();
int32_t count_lights();

// 1-based position of the light in the list; 0 for null or a light that is
// not in the list.
int32_t light_to_number(light_source *l);
// The light at a 1-based position; null for 0 or past the end.
light_source *number_to_light(int32_t x);

// The directory entry of the lights: type 17, "lights", sized for the
// current list.
void add_light_spec(spec_directory *sd, const char *level_name);
// Writes the "lights" entry's data at the file's position.
void write_lights(bFILE *fp);
// Replaces the light list with the lights of the "lights" entry.  A
// damaged entry leaves the list empty, with a message on standard error.
void read_lights(spec_directory *sd, bFILE *fp, const char *level_name);

// Lights the image's clip rectangle in place; (screenx, screeny) is the
// world position of its top-left pixel.
void light_screen(image *sc, int32_t screenx, int32_t screeny, uint8_t *light_lookup,
                  uint16_t ambient);
// Lights the clip rectangle and writes every result pixel as a 2 x 2 block
// into `out` at (out_x + 2x, out_y + 2y); the source stays unchanged.
void double_light_screen(image *sc, int32_t screenx, int32_t screeny, uint8_t *light_lookup,
                         uint16_t ambient, image *out, int32_t out_x, int32_t out_y);

// Builds the white light and tint tables (from "light.tbl" when it matches
// the palette) and the coloured light table.
void calc_light_table(palette *pal);
// Frees the white light block and the tint tables that calc_light_table
// made (the end of a cycle); the next calc_light_table makes new ones.
void free_light_tables();
// One tint remap: through a ramp palette starting at (r, g, b) and
// advancing by the steps.
void calc_tint(uint8_t *tint, int rs, int gs, int bs, int ra, int ga, int ba, palette *pal);
void calc_colored_light_table(palette *pal);
// The tag that "light.tbl" carries for this palette.
uint16_t light_table_crc(palette *pal);

// The packed sample (white, red, green, blue from the low byte up) at a
// world point over the given radial lights.
uint32_t radial_light_value(light_source *const *lights, int count, int32_t px, int32_t py);
// The nearest tint index (1-8) of a colour, 0 for black.
int tint_from_channels(int r, int g, int b);

}  // namespace ferox
