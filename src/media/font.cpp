/*
 * Cuts a font sheet into 256 glyph images and draws UTF-8 text with them. The constructor builds
 * the glyphs, which the object owns until its destructor. Text passes through next_code one step
 * at a time, either into a string of font codes or straight to PutChar, so both paths convert
 * alike. MapUTF8Char is a separate decoder for single characters and reports a dropped one as 0,
 * where next_code gives -1.
 */
#include "media/font.h"

#include <cstdint>
#include <cstring>

#include "media/image.h"
#include "media/timage.h"

namespace {

// Code page 437 codes of U+00C0 .. U+00FC; 0 where the font has no glyph.
// Capitals without a capital of their own use the small letter's code.
constexpr unsigned char latin1_codes[0x3d] = {
    // U+00C0 - U+00CF
    0x85, 0, 0x83, 0, 0x8E, 0, 0, 0x87, 0x8A, 0x82, 0x88, 0x89, 0, 0, 0, 0x8B,
    // U+00D0 - U+00DF
    0, 0, 0, 0, 0x93, 0, 0x99, 0, 0, 0x97, 0, 0x96, 0x9A, 0, 0, 0xE1,
    // U+00E0 - U+00EF
    0x85, 0, 0x83, 0, 0x84, 0, 0, 0x87, 0x8A, 0x82, 0x88, 0x89, 0, 0, 0, 0x8B,
    // U+00F0 - U+00FC
    0, 0, 0, 0, 0x93, 0, 0x94, 0, 0, 0x97, 0, 0x96, 0x81,
};

bool continuation(unsigned char b) { return b >= 0x80 && b <= 0xBF; }

// One step of the text conversion: the next font code, or -1 when the
// bytes taken give no glyph.
int next_code(const unsigned char *&p, const unsigned char *end) {
    const unsigned char b = *p++;
    if (b == 0) return -1;
    if (b < 0x80) return b;
    if (b == 0xC3) {
        if (p == end) return -1;
        const unsigned char t = *p++;
        if (t >= 0x80 && t <= 0xBC) {
            // Lead byte C3 covers U+00C0 to U+00FF, so t - 0x80 equals the code point minus 0xC0:
            // C3 A9 gives index 0x29 and code 0x82.
            const unsigned char code = latin1_codes[t - 0x80];
            return code ? code : -1;
        }
        return -1;
    }
    int follow = 0;
    if (b == 0xC2 || (b >= 0xC4 && b <= 0xDF))
        follow = 1;
    else if (b >= 0xE0 && b <= 0xEF)
        follow = 2;
    else if (b >= 0xF0 && b <= 0xF4)
        follow = 3;
    else
        return b;  // cannot start a sequence: passed on as a code
    while (follow-- > 0 && p != end && continuation(*p)) p++;
    // The continuation bytes were skipped so that they do not come out as separate codes: E2 82 AC
    // yields a single -1.
    return -1;
}

}  // namespace

KTFont::KTFont(image *font_image) {
    const vx::Vec2<int> size = font_image->Size();
    // The added 1 lets a sheet one pixel short of the full grid keep its cell size: widths 255 and
    // 256 both give 8.
    m_cell = {(size.x + 1) / 32, (size.y + 1) / 8};
    image cell(m_cell);
    for (int c = 0; c < 256; c++) {
        // The one scratch cell serves every code, so it is cleared first to leave no pixel of the
        // previous glyph.
        std::memset(cell.scan_line(0), 0, static_cast<size_t>(m_cell.x) * m_cell.y);
        const vx::Vec2<int> at{(c % 32) * m_cell.x, (c / 32) * m_cell.y};
        cell.PutPart(font_image, {0, 0}, at, at + m_cell, 1);
        m_glyphs[c] = new TransImage(&cell, "font character");
    }
}

KTFont::~KTFont() {
    for (TransImage *g : m_glyphs) delete g;
}

std::string KTFont::EncodeForFont(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const unsigned char *end = p + text.size();
    while (p != end) {
        int code = next_code(p, end);
        if (code >= 0) out.push_back(static_cast<char>(code));
    }
    return out;
}

unsigned char KTFont::MapUTF8Char(const char *&cursor, const char *const &end) {
    if (cursor == end) return 0;
    const auto b = static_cast<unsigned char>(*cursor++);
    if (b < 0x80) return b;
    int follow;
    uint32_t cp;
    if (b >= 0xC2 && b <= 0xDF)
        follow = 1, cp = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF)
        follow = 2, cp = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4)
        follow = 3, cp = b & 0x07;
    else
        return b;
    int got = 0;
    while (got < follow && cursor != end && continuation(static_cast<unsigned char>(*cursor))) {
        cp = cp << 6 | (static_cast<unsigned char>(*cursor++) & 0x3F);
        got++;
    }
    // Requiring one follow byte shuts out longer encodings of the same code point: E0 83 A9 also
    // works out to U+00E9 but returns 0.
    if (got == follow && follow == 1 && cp >= 0xC0 && cp <= 0xFC) return latin1_codes[cp - 0xC0];
    return 0;
}

void KTFont::PutString(image *screen, vx::Vec2<int> pos, std::string_view text, int colour) {
    vx::Vec2<int> ul, lr;
    screen->GetClip(ul, lr);
    auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const unsigned char *end = p + text.size();
    // Kept wide so that adding cell widths cannot overflow; the cast to int below is exact because
    // x is under lr.x.
    long long x = pos.x;
    while (p != end) {
        // Glyphs only move right: past the clip nothing more can show.
        if (x >= lr.x) break;
        int code = next_code(p, end);
        if (code < 0) continue;
        PutChar(screen, {static_cast<int>(x), pos.y}, static_cast<unsigned char>(code), colour);
        x += m_cell.x;
    }
}

void KTFont::PutString(image *screen, vx::Vec2<int> pos, const char *text, int colour) {
    // A null text draws nothing; a string_view must not be built from a null pointer.
    if (text) PutString(screen, pos, std::string_view(text), colour);
}

void KTFont::PutChar(image *screen, vx::Vec2<int> pos, unsigned char code, int colour) {
    if (colour < 0)
        m_glyphs[code]->PutImage(screen, pos);
    else
        m_glyphs[code]->PutColor(screen, pos, static_cast<unsigned char>(colour));
}
