#pragma once
// The fixed-cell bitmap font.  A font image is a grid of 32 x 8 cells, one
// glyph per code 0-255 (code c in column c mod 32, row c div 32); colour 0
// is transparent.  Codes 32-126 are ASCII and codes from 128 follow code
// page 437.  Text arrives as UTF-8 and is converted to those codes: the
// accented letters that code page 437 has are kept, everything else beyond
// ASCII is dropped.

#include <string>
#include <string_view>

#include "media/vec.h"

class image;
class TransImage;

class KTFont {
public:
    explicit KTFont(image *font_image);
    ~KTFont();
    KTFont(const KTFont &) = delete;
    KTFont &operator=(const KTFont &) = delete;

    int Width() const { return m_cell.x; }
    int Height() const { return m_cell.y; }
    vx::Vec2<int> Size() const { return m_cell; }

    // The font codes of a UTF-8 text.
    static std::string EncodeForFont(std::string_view text);
    // The code of the one character at cursor, which moves past it: ASCII
    // as itself, U+00C0-U+00FC by the code page table (0 when it has no
    // glyph), any other sequence 0; a byte that cannot start a sequence is
    // returned unchanged.
    static unsigned char MapUTF8Char(const char *&cursor, const char *const &end);

    // Draws the text with the first cell's top-left corner at pos; x
    // advances by the cell width per code.  Colour < 0 keeps the glyphs'
    // colours, otherwise every glyph pixel takes the colour.  Converts as it
    // draws, without allocating.
    void PutString(image *screen, vx::Vec2<int> pos, std::string_view text, int colour = -1);
    void PutString(image *screen, vx::Vec2<int> pos, const char *text, int colour = -1);
    void PutChar(image *screen, vx::Vec2<int> pos, unsigned char code, int colour = -1);

private:
    vx::Vec2<int> m_cell;
    TransImage *m_glyphs[256];
};
