#pragma once
// User tile palettes: rectangles of foreground tiles that the level
// designer arranges, stamps into the level and keeps in "edit.lsp" (a
// script of set_zoom and add_palette calls read back on every entry into
// the editor), and the flood fill of the foreground map that a palette can
// pattern.

#include <cstdint>
#include <string>
#include <vector>

#include "media/vec.h"

struct Event;
struct LObject;
class Qwindow;

namespace ferox {

class level;

// The largest width or height of a palette, in tiles (the add-palette
// dialog, the arrow keys and edit.lsp all stop there).
constexpr int kMaxPaletteSide = 64;

class pal_win {
public:
    // From the argument list of the script built-in add_palette:
    // (name width height x y zoom tile ...), everything after the name
    // optional (1, 1, 0, 0, 1).  Sizes are kept within 1 to
    // kMaxPaletteSide and the zoom within 1 to the tile size; a tile number
    // that names no foreground tile becomes 0.  More tile numbers than
    // cells, or a name that is not a string, break the script.  The window
    // opens at once when there is a window manager.
    explicit pal_win(LObject *args);
    pal_win(const std::string &name, int width, int height, vx::Vec2<int> pos, int zoom,
            const std::vector<uint16_t> &tiles);
    ~pal_win();
    pal_win(const pal_win &) = delete;
    pal_win &operator=(const pal_win &) = delete;

    // Opens the window at the stored position (closing an open one first,
    // keeping where it stood) and draws it; closes it, keeping where it
    // stood.
    void open_window();
    void close_window();
    // Draws every cell (a scaled copy of its tile) and outlines the cell
    // that holds the current foreground tile.
    void draw();
    // Adds dw columns and dh rows (negative: removes them); refused when
    // either side would leave 1 to kMaxPaletteSide.  The tiles keep their
    // order in the array: cell (c, r) takes the old entry c + r * old width.
    bool resize(int dw, int dh);
    // Appends this palette's line of "edit.lsp".
    void save(std::string &out) const;
    // Every event of the editor's input pass: redraws when the current
    // tile's outline moved onto or off this palette; then handles the keys
    // and clicks of its own window.
    void handle_event(Event &ev);

    // Writes the palette into the foreground map with its top-left cell at
    // tile (x, y); cells outside the level are skipped.
    void stamp(level *lev, int x, int y, bool raise) const;

    int cell_w() const;
    int cell_h() const;
    // The index of the cell under a screen position, or -1.
    int cell_at(vx::Vec2<int> screen_pos) const;
    // The position the window has (open) or will have (closed).
    vx::Vec2<int> position() const;
    uint16_t tile(int column, int row) const { return tiles[static_cast<size_t>(column + row * w)]; }

    int zoom = 1;
    int w = 1, h = 1;
    vx::Vec2<int> pos{0, 0};
    int last_selected = -1;
    std::vector<uint16_t> tiles;
    Qwindow *me = nullptr;
    std::string name;

private:
    void set_zoom(int z);
    void reopen();
};

// A script string literal that reads back as exactly `text`: quotes and
// backslashes escaped.
std::string lisp_string_literal(const std::string &text);

// The whole text of "edit.lsp" for a zoom and the palettes.
std::string edit_lsp_text(int zoom, const std::vector<pal_win *> &palettes);

// Flood fill of the foreground map from tile (x, y): every tile 4-connected
// to it whose number (flags left out) equals the start tile's is replaced
// by `tile`, or, with a pattern, by the pattern's cell at the offset from
// the start (repeating).  Without a pattern a start on the new tile changes
// nothing; a start outside the map changes nothing.  True when it ran.
bool fg_fill(level *lev, int tile, int x, int y, const pal_win *pattern);

}  // namespace ferox
