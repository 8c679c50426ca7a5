#pragma once
// The data loader: at the start of every cycle of the game `load_data`
// runs the start-up script, which defines palettes, object types, sounds,
// fonts and tiles through the game's built-ins, registers the engine's own
// images in the resource cache, adds tiles named on the command line and
// checks that the data holds everything a game needs.  The tile tables
// themselves live in world/tiles.h; `load_tiles` and `insert_tiles` fill
// them.
//
// Missing data ends the program: a start-up script that cannot be loaded,
// a network host that does not tell its script, or no "START" type print
// their message on standard output and exit with status 0; missing tiles
// or fonts fail the internal check (status 1).

#include <cstdint>
#include <vector>

class KTFont;
class bFILE;
class image;
class spec_directory;
class spec_entry;
struct LObject;

namespace ferox {

// The start-up script's file name (at most 255 characters); "ferox.lsp"
// until the command line or the network host names another.  It keeps its
// value across cycles of the game.
constexpr int LSF_SIZE = 256;
extern char lsf[LSF_SIZE];

// Cache ids of the engine's own images (entry type "Image").
extern int32_t c_mouse1, c_mouse2, c_normal, c_target;  // pointer images, "art/dev.spe"
extern int32_t light_buttons[12];                       // "l0" .. "l11" of "art/dev.spe"
// From the frame file.
extern int32_t ok_button, cancel_button, window_colors, pause_image, vmm_image, border_tile,
    window_texture;
// The help pages in order (`total_help_screens` of them).
extern std::vector<int32_t> help_screens;
extern int total_help_screens;
// The title picture and the company logo; -1 when the script names none.
extern int32_t title_screen, zel_logo;

// The font made from the built-in font picture; the script's font
// built-ins load the game's own fonts later and set the three ids (-1
// until a font of that kind is loaded).  Owned here: load_data replaces
// it.
extern KTFont *big_font;
extern int32_t big_font_pict, small_font_pict, console_font_pict;

// The built-in font picture: 32 x 8 cells of 6 x 13 pixels, one glyph per
// code (ASCII, and the accented letters of code page 437 that text
// conversion produces), glyph pixels in BUILTIN_FONT_COLOUR on colour 0.
constexpr int BUILTIN_FONT_CELL_W = 6;
constexpr int BUILTIN_FONT_CELL_H = 13;
constexpr int BUILTIN_FONT_W = 32 * BUILTIN_FONT_CELL_W;  // 192
constexpr int BUILTIN_FONT_H = 8 * BUILTIN_FONT_CELL_H;   // 104
constexpr unsigned char BUILTIN_FONT_COLOUR = 255;
// A new image of the built-in font picture; the caller deletes it.
image *make_builtin_font_image();

// The start-up sequence with the program's command line.  Returns only
// when the data is complete.
void load_data(int argc, char **argv);

// Appends every tile of the archive to the tile tables after the tiles
// that exist (option "-t"), whatever the tiles' names.  The archive is
// opened as a resource file (world/cache.h): load_data first allows the
// name the player gave.
void insert_tiles(const char *filename);

// The body of the script built-in load_tiles: the list holds archive
// names; every tile entry whose name starts with a number becomes the tile
// of that number.  Tile numbers go up to MAX_TILE_NUMBER (the widest tile
// number a level map holds).
constexpr int MAX_TILE_NUMBER = 65535;
void load_tiles(LObject *file_list);

// An "Image" read at the stream's position, or through a directory entry.
image *load_image(bFILE *fp);
image *load_image(spec_entry *e, bFILE *fp);

// Opens an archive (the name, else "art/" + the name) and reads its
// directory; a name that opens neither way ends the program (status 1).
// done_file closes and frees both.
void use_file(const char *filename, bFILE *&fp, spec_directory *&sd);
void done_file(bFILE *fp, spec_directory *sd);

// The whole file as a new zero-terminated text (free it with std::free),
// or null when it cannot be opened.
char *load_script(const char *filename);

}  // namespace ferox
