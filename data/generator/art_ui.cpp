// The interface pictures: status bar, menu icons, save-slot numbers,
// pointers and editor buttons, window images, the title, help and end
// pictures, and the colour tints (player skins and the firing flash).

#include <cmath>
#include <memory>
#include <string>

#include "media/palette.h"

#include "archive.h"
#include "art.h"
#include "colours.h"

namespace datagen {

namespace {

// Returns a string of its own, so results can be kept or combined freely. Longer results are cut
// at 63 characters.
std::string fmt(const char *f, int n) {
    char b[64];
    std::snprintf(b, sizeof b, f, n);
    return b;
}

// Text drawn `scale` times its size, with an outline around the letters.
Canvas big_text(const std::string &text, int scale, uint8_t colour, uint8_t edge) {
    // Drawn at normal size first, in a canvas 13 rows high, then enlarged pixel by pixel. Colour 0
    // counts as empty in the copy, so a text colour of 0 would draw nothing.
    Canvas small(text_width(text), 13);
    draw_text(small, 0, 0, text, colour);
    // The 2 extra pixels leave a border of one on each side for the outline. At scale 2 the source
    // pixel 0 covers columns 1 and 2, pixel 1 covers 3 and 4.
    Canvas c(small.w() * scale + 2, small.h() * scale + 2);
    for (int y = 0; y < small.h(); y++)
        for (int x = 0; x < small.w(); x++)
            if (small.get(x, y)) c.rect(1 + x * scale, 1 + y * scale, x * scale + scale, y * scale + scale, colour);
    c.outline(edge);
    return c;
}

// Text wider than the canvas gives a negative x and so starts left of the edge.
void centred_text(Canvas &c, int y, const std::string &text, uint8_t colour, uint8_t shadow) {
    draw_text_shadow(c, (c.w() - text_width(text)) / 2, y, text, colour, shadow);
}

// ---------------------------------------------------------------------------
// Status bar: a health panel on the left and eight weapon slots 34 pixels
// apart from x 40, each an icon 32 x 20 over an ammunition pad.

Canvas digit(int d, int w, int h, uint8_t colour) {
    // Seven segments: a b c d e f g.
    static const char *segs[10] = {"abcdef", "bc", "abged", "abgcd", "fgbc", "afgcd", "afgedc", "abc", "abcdefg", "abcdfg"};
    Canvas c(w, h);
    // d picks one of ten strings, so it must lie between 0 and 9; callers split larger numbers
    // into digits.
    const std::string s = segs[d];
    // The last column stays empty: the bar puts digits side by side, and a
    // one's stroke would otherwise run into the next digit.
    const int mx = w - 3, my = (h - 1) / 2, by = h - 1;
    // Tells whether the digit's string names the segment k.
    auto on = [&](char k) { return s.find(k) != std::string::npos; };
    // Across, the strokes run from 1 to mx; the upright ones stop short of the top, middle and
    // bottom rows, so the corners stay open. At 6 x 9, mx is 3, my 4 and by 8, so a one is drawn
    // in column 4 and column 5 stays empty.
    if (on('a')) c.line(1, 0, mx, 0, colour);
    if (on('g')) c.line(1, my, mx, my, colour);
    if (on('d')) c.line(1, by, mx, by, colour);
    if (on('f')) c.line(0, 1, 0, my - 1, colour);
    if (on('e')) c.line(0, my + 1, 0, by - 1, colour);
    if (on('b')) c.line(mx + 1, 1, mx + 1, my - 1, colour);
    if (on('c')) c.line(mx + 1, my + 1, mx + 1, by - 1, colour);
    return c;
}

// slot counts from 0, while the number printed on the icon counts from 1. The first two slots have
// colours of their own, cyan and magenta like the shots in art_sprites.cpp; the others are grey.
Canvas weapon_icon(int slot, bool bright) {
    Canvas c(32, 20);
    const uint8_t frame = bright ? C(ICE, 13) : C(ICE, 5), fill = bright ? C(NIGHT, 6) : C(NIGHT, 3);
    c.bevel(0, 0, 31, 19, frame, fill, C(ICE, 2));
    const int ramp = slot == 0 ? CYAN : slot == 1 ? MAGENTA : GREY;
    const uint8_t gun = bright ? C(ramp, 11) : C(ramp, 5), glow = bright ? WHITE : C(ramp, 7);
    c.rect(6, 8, 24, 11, gun);
    c.rect(8, 12, 11, 15, gun);
    c.line(12, 9, 24, 9, glow);
    if (slot == 1) c.disc(26, 9, 2, glow);
    draw_text(c, 2, -2, std::to_string(slot + 1), bright ? C(YELLOW, 13) : C(ICE, 6));
    return c;
}

bool make_status_bar() {
    Archive a("art/statbar.spe");
    // The two sets share their numbering and differ in the first letter: b for the bright icons, d
    // for the dim ones.
    for (int i = 1; i <= 8; i++) a.add_image(fmt("bweap%04d.pcx", i), weapon_icon(i - 1, true));
    for (int i = 1; i <= 8; i++) a.add_image(fmt("dweap%04d.pcx", i), weapon_icon(i - 1, false));
    // Health digits, the other weapons' and the current weapon's.
    for (int d = 0; d < 10; d++) a.add_image(fmt("bnum%02d", d), digit(d, 6, 9, C(GREEN, 13)));
    // The tens digit of the name picks the set and the units digit the figure, so bnum17 is a 7 in
    // the second set. These two sets are 5 x 7, smaller than the 6 x 9 health digits.
    for (int d = 0; d < 10; d++) a.add_image(fmt("bnum%02d", 10 + d), digit(d, 5, 7, C(ICE, 9)));
    for (int d = 0; d < 10; d++) a.add_image(fmt("bnum%02d", 20 + d), digit(d, 5, 7, C(YELLOW, 13)));

    // 312 wide is just enough for the slots: the eighth starts at 40 + 7 * 34 = 278 and its icon
    // ends at 309.
    Canvas bar(312, 32);
    bar.bevel(0, 4, 38, 31, C(ICE, 10), C(NIGHT, 2), C(ICE, 3));
    // A heart beside the health.
    bar.disc(7, 13, 3, C(RED, 10));
    bar.disc(12, 13, 3, C(RED, 10));
    // The two discs span columns 4 to 15, and each row below loses one pixel at either side until
    // the point is reached on row 20.
    for (int y = 14; y < 21; y++) bar.line(4 + (y - 14), y, 15 - (y - 14), y, C(RED, 10));
    bar.set(6, 12, C(RED, 14));
    // A thin ledge along the bottom joins the slots to the health panel; the space above it stays
    // empty.
    bar.rect(38, 29, 311, 31, C(NIGHT, 2));
    bar.line(38, 29, 311, 29, C(ICE, 6));
    a.add_image("sbar", bar);
    Canvas select(24, 20);
    select.frame(0, 0, 23, 19, C(YELLOW, 13));
    select.frame(1, 1, 22, 18, C(YELLOW, 8));
    a.add_image("sbar_select", select);
    Canvas pad(36, 11);
    pad.bevel(0, 0, 35, 10, C(ICE, 8), C(NIGHT, 1), C(ICE, 2));
    a.add_image("sbar_numpad", pad);

    Canvas preview(320, 40, C(NIGHT, 4));
    // Imitates the bar in use: the first weapon bright, the second dim, placed at the slot offsets
    // 40 and 74 plus the bar's own 4.
    preview.blit(bar, 4, 4);
    preview.blit(weapon_icon(0, true), 4 + 40, 4);
    preview.blit(weapon_icon(1, false), 4 + 74, 4);
    previews().push_back({"preview/statbar.pcx", preview});
    return a.write();
}

// ---------------------------------------------------------------------------
// Menu icons: 13 buttons in three looks each (pressed, disabled, released),
// and the save slots' numbers (disabled, released, pressed).

constexpr int kIconW = 64, kIconH = 26;

// x and y are the upper left corner of the sign, and the numbers follow the order of kIconLabels.
// col carries the button's state, but some parts keep a fixed colour in each look, such as the red
// cross and the second green head.
void pictogram(Canvas &c, int icon, int x, int y, uint8_t col) {
    switch (icon) {
    case 0:  // start: a play triangle
        // Seven columns, each shorter by one pixel at both ends: from 13 rows at the left to the
        // single row y + 7 at the tip.
        for (int i = 0; i < 7; i++) c.line(x + 2 + i, y + 1 + i, x + 2 + i, y + 13 - i, col);
        break;
    case 1:  // load: a disk
        c.frame(x, y + 1, x + 12, y + 13, col);
        c.rect(x + 3, y + 1, x + 9, y + 5, col);
        c.rect(x + 3, y + 9, x + 9, y + 13, col);
        break;
    case 2:  // editor: a pencil over a grid
        for (int i = 0; i <= 12; i += 4) {
            c.line(x + i, y + 1, x + i, y + 13, C(ICE, 6));
            c.line(x, y + 1 + i, x + 12, y + 1 + i, C(ICE, 6));
        }
        c.thick_line(x + 2, y + 12, x + 11, y + 3, 2, col);
        break;
    case 3: case 8: case 9: case 10: {  // difficulty: one to four bars
        // The difficulty icons aren't numbered in one run, so the bar count is looked up: 3, 8, 9
        // and 10 give 1, 2, 3 and 4. Bars not reached are drawn in a dull shade, and icon 10 draws
        // all four in red.
        const int bars = icon == 3 ? 1 : icon == 8 ? 2 : icon == 9 ? 3 : 4;
        for (int i = 0; i < 4; i++) {
            const uint8_t k = i < bars ? (icon == 10 ? C(RED, 12) : col) : C(ICE, 5);
            // Each bar is 3 rows taller than the one before: 4, 7, 10 and 13 rows, all standing on
            // y + 13.
            c.rect(x + i * 3, y + 13 - i * 3 - 3, x + i * 3 + 1, y + 13, k);
        }
        break;
    }
    case 4:  // gamma: a sun
        c.disc(x + 6, y + 7, 3, col);
        // Eight rays at steps of 45 degrees, 6 pixels from the centre. The disc's radius of 3
        // leaves a gap between the two.
        for (int k = 0; k < 8; k++) {
            const double t = k * 3.14159265 / 4;
            c.set(x + 6 + static_cast<int>(std::lround(6 * std::cos(t))), y + 7 + static_cast<int>(std::lround(6 * std::sin(t))), col);
        }
        break;
    case 5:  // volume: a speaker
        c.rect(x, y + 5, x + 3, y + 9, col);
        // The cone widens to the right, from 5 rows where it meets the box to 13 rows at its rim.
        for (int i = 0; i < 5; i++) c.line(x + 4 + i, y + 5 - i, x + 4 + i, y + 9 + i, col);
        c.line(x + 11, y + 4, x + 12, y + 7, col);
        c.line(x + 12, y + 7, x + 11, y + 10, col);
        break;
    case 6:  // quit: a cross
        c.thick_line(x + 1, y + 2, x + 11, y + 12, 2, C(RED, 12));
        c.thick_line(x + 11, y + 2, x + 1, y + 12, 2, C(RED, 12));
        break;
    case 7:  // return: an arrow pointing back
        c.thick_line(x + 1, y + 7, x + 12, y + 7, 2, col);
        c.line(x + 1, y + 7, x + 6, y + 2, col);
        c.line(x + 1, y + 7, x + 6, y + 12, col);
        c.line(x + 2, y + 7, x + 7, y + 2, col);
        c.line(x + 2, y + 7, x + 7, y + 12, col);
        break;
    case 11:  // multiplayer: two heads
        c.disc(x + 3, y + 5, 2, col);
        c.disc(x + 10, y + 5, 2, C(GREEN, 12));
        c.rect(x, y + 9, x + 6, y + 13, col);
        c.rect(x + 7, y + 9, x + 13, y + 13, C(GREEN, 12));
        break;
    default:  // general: a cog
        c.disc(x + 6, y + 7, 5, col);
        c.disc(x + 6, y + 7, 2, 0);
        // The teeth use the same ring of radius 6 as the sun, but as 2 x 2 blocks that touch the
        // disc of radius 5.
        for (int k = 0; k < 8; k++) {
            const double t = k * 3.14159265 / 4;
            const int px = x + 6 + static_cast<int>(std::lround(6 * std::cos(t))),
                      py = y + 7 + static_cast<int>(std::lround(6 * std::sin(t)));
            c.rect(px - 1, py - 1, px, py, col);
        }
        break;
    }
}

// The index is the icon number used by pictogram() and by the file names, so a new entry must go
// at the same place in all of them.
const char *const kIconLabels[13] = {"START", "LOAD", "EDIT",   "EASY", "VIDEO", "SOUND", "QUIT",
                                     "BACK",  "MEDIUM", "HARD", "EXTREME", "NET", "SETUP"};

// look 0 pressed, 1 disabled, 2 released.
Canvas menu_icon(int icon, int look) {
    Canvas c(kIconW, kIconH);
    const uint8_t light = look == 1 ? C(ICE, 6) : C(ICE, 13), fill = look == 0 ? C(BLUE, 6) : look == 1 ? C(NIGHT, 3) : C(BLUE, 4),
                  dark = C(ICE, 2);
    if (look == 0)
        c.bevel(0, 0, kIconW - 1, kIconH - 1, dark, fill, light);
    else
        c.bevel(0, 0, kIconW - 1, kIconH - 1, light, fill, dark);
    const uint8_t ink = look == 1 ? C(ICE, 6) : look == 0 ? C(YELLOW, 14) : C(ICE, 14);
    // A pressed button moves its sign and label one pixel right and down. Together with the
    // exchanged light and dark edges this makes it look sunken.
    const int push = look == 0 ? 1 : 0;
    pictogram(c, icon, 4 + push, 5 + push, ink);
    const std::string label = kIconLabels[icon];
    // Centres the label in the 42 pixels to the right of the sign, from x 20 to 61. A label 30
    // wide starts at 20 + 6 = 26; one wider than 42 would run into the sign.
    const int tx = 20 + (kIconW - 22 - text_width(label)) / 2;
    draw_text_shadow(c, tx + push, 5 + push, label, ink, C(GREY, 1));
    return c;
}

Canvas slot_number(int slot, int look) {
    // look 0 disabled, 1 released, 2 pressed.
    Canvas c(32, 20);
    // The looks are numbered differently from menu_icon(): here 0 is disabled and 2 pressed, there
    // 0 is pressed and 2 released.
    const uint8_t light = look == 0 ? C(ICE, 5) : C(ICE, 12), fill = look == 2 ? C(BLUE, 7) : look == 0 ? C(NIGHT, 2) : C(NIGHT, 5);
    if (look == 2)
        c.bevel(0, 0, 31, 19, C(ICE, 2), fill, light);
    else
        c.bevel(0, 0, 31, 19, light, fill, C(ICE, 2));
    const std::string t = std::to_string(slot);
    // look == 2 counts as 1 when added, which gives the one-pixel shift of the pressed look.
    draw_text_shadow(c, (32 - text_width(t)) / 2 + (look == 2), 2 + (look == 2), t,
                     look == 0 ? C(ICE, 5) : C(YELLOW, 13), C(GREY, 1));
    return c;
}

bool make_icons() {
    Archive a("art/icons.spe");
    Canvas sheet(3 * (kIconW + 2), 13 * (kIconH + 2), C(NIGHT, 3));
    for (int icon = 0; icon < 13; icon++)
        for (int look = 0; look < 3; look++) {
            Canvas pic = menu_icon(icon, look);
            // Three consecutive numbers for each icon, starting at 1: icon 0 takes 1 to 3 and icon
            // 12 takes 37 to 39.
            a.add_image(fmt("newi%04d.pcx", 3 * icon + look + 1), pic);
            sheet.blit(pic, 1 + look * (kIconW + 2), 1 + icon * (kIconH + 2));
        }
    // Slots count from 1, so the formula begins with 3 * slot - 2: slot 1 gives 1 to 3, slot 15
    // gives 43 to 45.
    for (int slot = 1; slot <= 15; slot++)
        for (int look = 0; look < 3; look++) a.add_image(fmt("nums%04d.pcx", 3 * slot - 2 + look), slot_number(slot, look));
    previews().push_back({"preview/icons.pcx", sheet});
    return a.write();
}

// ---------------------------------------------------------------------------
// Pointers and the editor's buttons ("art/dev.spe").

Canvas arrow_pointer() {
    Canvas c(12, 16);
    // A wedge whose left side is upright: the row y below the tip is y * 2 / 3 pixels longer, so
    // the twelfth row ends at column 8.
    for (int y = 0; y < 12; y++) c.line(1, 1 + y, 1 + y * 2 / 3, 1 + y, WHITE);
    c.line(4, 9, 7, 14, WHITE);
    c.line(5, 9, 8, 14, WHITE);
    c.outline(OUTLINE);
    return c;
}

Canvas crosshair() {
    // The odd size gives a true centre pixel at 8,8, and the arms stop at 5 and start again at 11
    // to leave room for the box.
    Canvas c(17, 17);
    c.line(8, 0, 8, 5, C(YELLOW, 14));
    c.line(8, 11, 8, 16, C(YELLOW, 14));
    c.line(0, 8, 5, 8, C(YELLOW, 14));
    c.line(11, 8, 16, 8, C(YELLOW, 14));
    c.frame(6, 6, 10, 10, C(RED, 12));
    c.set(8, 8, WHITE);
    c.outline(OUTLINE);
    return c;
}

Canvas hand(int frame) {
    Canvas c(12, 12);
    c.disc(5, 6, 4, C(SKIN, 12));
    // frame is the finger's top row, so a larger value shortens the finger; make_dev() uses 0 and
    // 2, which differ like a hand raised and tapping.
    c.rect(4, 0 + frame, 5, 5, C(SKIN, 12));
    c.outline(OUTLINE);
    return c;
}

Canvas light_button(int type) {
    Canvas c(16, 16);
    c.bevel(0, 0, 15, 15, C(ICE, 11), C(NIGHT, 2), C(ICE, 3));
    const uint8_t y = C(YELLOW, 13);
    switch (type) {
    case 0: c.disc(7, 7, 5, y); break;
    // The half shapes are whole discs with one part painted over in the button's fill colour. The
    // cover stays within 1 to 14 so that it doesn't touch the bevelled edge.
    case 1: c.disc(7, 9, 5, y); c.rect(1, 10, 14, 14, C(NIGHT, 2)); break;   // upper half
    case 2: c.disc(7, 5, 5, y); c.rect(1, 1, 14, 4, C(NIGHT, 2)); break;     // lower half
    case 3: c.disc(9, 7, 5, y); c.rect(10, 1, 14, 14, C(NIGHT, 2)); break;   // left half
    case 4: c.disc(5, 7, 5, y); c.rect(1, 1, 4, 14, C(NIGHT, 2)); break;     // right half
    case 5: case 6: case 7: case 8: {                                         // quarters
        // The disc's centre is moved towards a corner, and with radius 7 it runs over the edge.
        // That is why a plain frame is drawn after it.
        const int qx = type == 5 || type == 7 ? 11 : 4, qy = type == 5 || type == 6 ? 11 : 4;
        c.disc(qx, qy, 7, y);
        c.frame(0, 0, 15, 15, C(ICE, 8));
        break;
    }
    case 9: c.rect(3, 4, 12, 11, y); break;
    case 10: c.thick_line(3, 12, 12, 3, 2, y); break;
    default: draw_text(c, 5, 1, "?", y); break;
    }
    return c;
}

Canvas tool_icon(const char *label, uint8_t colour) {
    Canvas c(20, 16);
    c.bevel(0, 0, 19, 15, C(ICE, 11), C(NIGHT, 3), C(ICE, 2));
    const std::string t = label;
    draw_text(c, (20 - text_width(t)) / 2, 1, t, colour);
    return c;
}

bool make_dev() {
    Archive a("art/dev.spe");
    a.add_image("c_normal", arrow_pointer());
    a.add_image("c_target", crosshair());
    a.add_image("c_mouse1", hand(0));
    a.add_image("c_mouse2", hand(2));
    // Types 0 to 10 have a shape of their own; the last, 11, falls to the default and shows a
    // question mark.
    for (int i = 0; i < 12; i++) a.add_image("l" + std::to_string(i), light_button(i));
    // name is the picture's name in the archive and label the text drawn on it, so a label can
    // change without touching the names.
    const struct {
        const char *name, *label;
        uint8_t colour;
    } tools[] = {
        {"dev_del", "X", C(RED, 12)},      {"dev_move", "+", C(ICE, 14)},     {"dev_char_left", "<", C(ICE, 14)},
        {"dev_char_right", ">", C(ICE, 14)}, {"dev_back", "B", C(ICE, 12)},   {"dev_front", "F", C(ICE, 12)},
        {"dev_ok", "OK", C(GREEN, 13)},    {"dev_copy", "C", C(ICE, 14)},     {"brain", "AI", C(MAGENTA, 13)},
        {"lights", "*", C(YELLOW, 14)},    {"objects", "O", C(CYAN, 13)},     {"ai", "?", C(MAGENTA, 12)},
        {"forward", ">>", C(ICE, 14)},     {"backward", "<<", C(ICE, 14)},    {"pixel_mode", "P", C(GREEN, 12)},
        {"pick_mode", "K", C(CYAN, 12)},   {"area_select", "[]", C(YELLOW, 12)},
    };
    for (const auto &t : tools) a.add_image(t.name, tool_icon(t.label, t.colour));
    return a.write();
}

// ---------------------------------------------------------------------------
// Window images ("art/frame.spe").

Canvas button(const char *label, uint8_t colour) {
    Canvas c(32, 16);
    c.bevel(0, 0, 31, 15, C(ICE, 13), C(ICE, 8), C(ICE, 3));
    const std::string t = label;
    draw_text_shadow(c, (32 - text_width(t)) / 2, 1, t, colour, C(ICE, 4));
    return c;
}

// A small arrow button: plus or minus, looks 0 unselected, 1 released, 2 pressed.
Canvas arrow_button(bool plus, int look) {
    Canvas c(12, 12);
    // The pressed look exchanges the light and dark edges.
    if (look == 2)
        c.bevel(0, 0, 11, 11, C(ICE, 3), C(ICE, 7), C(ICE, 12));
    else
        c.bevel(0, 0, 11, 11, C(ICE, 12), look == 0 ? C(ICE, 6) : C(ICE, 8), C(ICE, 3));
    const uint8_t ink = look == 0 ? C(ICE, 4) : WHITE;
    c.line(3, 6, 8, 6, ink);
    // The upright stroke is two columns wide, 5 and 6, because the sign spans 3 to 8 and so has no
    // single middle column.
    if (plus) c.line(5, 3, 5, 8, ink);
    if (plus) c.line(6, 3, 6, 8, ink);
    return c;
}

Canvas texture(int w, int h, uint8_t base, uint8_t speck, uint32_t seed) {
    Canvas c(w, h, base);
    Noise n(seed);
    // One speck for every ten pixels, rounded down: 6 for an 8 x 8 tile. Specks may fall on the
    // same spot, so the visible number can be lower.
    for (int i = 0; i < w * h / 10; i++) c.set(n.below(w), n.below(h), speck);
    return c;
}

bool make_frame() {
    Archive a("art/frame.spe");
    a.add_image("dev_ok", button("OK", C(GREEN, 14)));
    a.add_image("cancel", button("NO", C(RED, 13)));
    // Bright, medium and dark interface colours, then three more.
    Canvas wc(3, 2);
    // A picture used as a table: the pixel's position tells which colour it holds, so the places
    // matter and not the look.
    wc.set(0, 0, C(ICE, 13));
    wc.set(1, 0, C(ICE, 8));
    wc.set(2, 0, C(ICE, 3));
    wc.set(0, 1, C(YELLOW, 13));
    wc.set(1, 1, C(BLUE, 9));
    wc.set(2, 1, C(NIGHT, 2));
    a.add_image("window_colors", wc);
    Canvas pause = big_text("PAUSED", 2, C(YELLOW, 14), OUTLINE);
    a.add_image("pause_image", pause);
    Canvas vmm(16, 16);
    vmm.bevel(0, 0, 15, 15, C(ICE, 12), C(NIGHT, 3), C(ICE, 3));
    vmm.rect(3, 8, 5, 13, C(GREEN, 11));
    vmm.rect(7, 5, 9, 13, C(YELLOW, 11));
    vmm.rect(11, 2, 13, 13, C(RED, 11));
    a.add_image("vmm", vmm);
    a.add_image("border_tile", texture(8, 8, C(ICE, 6), C(ICE, 4), 5));
    a.add_image("window_texture", texture(32, 32, C(NIGHT, 3), C(NIGHT, 4), 6));
    // The first letter is the sign, d for minus and u for plus; the endings _u, _ua and _da stand
    // for looks 0, 1 and 2.
    a.add_image("d_u", arrow_button(false, 0));
    a.add_image("d_ua", arrow_button(false, 1));
    a.add_image("d_da", arrow_button(false, 2));
    a.add_image("u_u", arrow_button(true, 0));
    a.add_image("u_ua", arrow_button(true, 1));
    a.add_image("u_da", arrow_button(true, 2));
    Canvas slide(100, 8);
    slide.bevel(0, 0, 99, 7, C(ICE, 3), C(NIGHT, 1), C(ICE, 11));
    // The bars brighten from left to right: x 2 gives GREEN 6 and the last, x 94, gives 6 + 7 =
    // 13.
    for (int x = 2; x < 98; x += 4) slide.line(x, 2, x, 5, C(GREEN, 6 + x * 8 / 100));
    a.add_image("volume_slide", slide);
    Canvas net = texture(300, 170, C(NIGHT, 2), C(NIGHT, 4), 7);
    net.frame(0, 0, 299, 169, C(ICE, 10));
    net.frame(1, 1, 298, 168, C(ICE, 4));
    a.add_image("net_screen", net);
    Canvas stats = texture(120, 200, C(NIGHT, 2), C(PURPLE, 3), 8);
    // Each word is 13 * 2 + 2 = 28 rows high, so 32 rows between them leave a gap of 4.
    stats.blit(big_text("WELL", 2, C(YELLOW, 14), OUTLINE), 24, 60);
    stats.blit(big_text("DONE", 2, C(YELLOW, 14), OUTLINE), 24, 92);
    a.add_image("end_level_screen", stats);
    return a.write();
}

// ---------------------------------------------------------------------------
// Full-screen pictures: the title behind the menu, the help pages, the
// end of the game and the credits.

Canvas night_scene(uint32_t seed) {
    // Painted from back to front: sky, stars, moon, mountains, ground. The stars are scattered
    // down to row 119 and the mountains then cover those that lie behind them.
    Canvas c(320, 200, C(NIGHT, 1));
    Noise n(seed);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            if (y > 60 && (x * 7 + y * 3) % 11 == 0 && y % 2 == 0) c.set(x, y, C(NIGHT, 2));
    for (int i = 0; i < 90; i++) c.set(n.below(320), n.below(120), C(ICE, 8 + n.below(8)));
    // A second disc in the sky's colour, moved up and to the right, cuts the full moon down to a
    // crescent.
    c.disc(262, 34, 14, C(YELLOW, 13));
    c.disc(268, 30, 12, C(NIGHT, 1));
    // Mountains.
    for (int x = 0; x < 320; x++) {
        // Two sine waves of different length make the ridge irregular without noise, so it is
        // alike for each seed; only the stars change. The ridge stays within 27 rows of row 120
        // and thus above the ground at 170.
        const int top = 120 + static_cast<int>(18 * std::sin(x / 23.0) + 9 * std::sin(x / 7.0 + 1));
        for (int y = top; y < 200; y++) c.set(x, y, C(PURPLE, 1 + (y - top) / 40));
        c.set(x, top, C(PURPLE, 4));
    }
    // The ground with its grass.
    for (int x = 0; x < 320; x++)
        for (int y = 170; y < 200; y++) c.set(x, y, y < 173 ? C(GREEN, 8) : C(EARTH, 4 + ((x + y) % 5 == 0)));
    return c;
}

Canvas title_picture() {
    Canvas c = night_scene(1);
    Canvas name = big_text("FEROX", 4, C(ORANGE, 12), OUTLINE);
    // Replaces only pixels that still have the text colour, which leaves the outline alone. The
    // shade falls with the row: the picture is 54 rows high, so row 0 gets YELLOW 14, row 27
    // ORANGE 10 and row 53 ORANGE 7.
    for (int y = 0; y < name.h(); y++)
        for (int x = 0; x < name.w(); x++)
            if (name.get(x, y) == C(ORANGE, 12)) name.set(x, y, C(y < name.h() / 2 ? YELLOW : ORANGE, 14 - y * 8 / name.h()));
    c.blit(name, (320 - name.w()) / 2, 30);
    centred_text(c, 92, "a side-scrolling action game", C(ICE, 13), C(GREY, 1));
    // A hero and an ant facing each other on the grass.
    Canvas hero(24, 36);
    {
        // Repeats the main shapes of the player's body from art_sprites.cpp, with the gun arm
        // added; a change there doesn't reach this figure.
        Canvas t(24, 36);
        t.rect(8, 14, 16, 25, C(BLUE, 8));
        t.ellipse(7, 4, 17, 14, C(BLUE, 9));
        t.rect(13, 7, 17, 10, C(CYAN, 12));
        t.thick_line(11, 25, 9, 35, 3, C(BLUE, 6));
        t.thick_line(13, 25, 16, 35, 3, C(BLUE, 7));
        t.thick_line(12, 16, 22, 15, 3, C(GREY, 8));
        t.outline(OUTLINE);
        hero = t;
    }
    // 134 plus the last row, 35, is 169, so the boots stand right on the ground at 170. The ant
    // reaches the same row with 150 + 19.
    c.blit(hero, 110, 134);
    Canvas ant(36, 20);
    ant.ellipse(2, 6, 14, 15, C(RED, 8));
    ant.ellipse(12, 8, 21, 13, C(RED, 8));
    ant.ellipse(20, 4, 29, 12, C(RED, 8));
    ant.set(26, 7, C(YELLOW, 14));
    for (int k = 0; k < 3; k++) ant.line(14 + k * 3, 12, 12 + k * 4, 19, C(ORANGE, 6));
    ant.outline(OUTLINE);
    // The ant is drawn with its head to the right, so it has to be flipped to face the hero.
    c.blit(ant.flipped_x(), 176, 150);
    return c;
}

Canvas text_page(const std::string &title, const std::vector<std::string> &lines) {
    Canvas c = texture(320, 200, C(NIGHT, 2), C(NIGHT, 3), 11);
    c.frame(4, 4, 315, 195, C(ICE, 8));
    Canvas t = big_text(title, 2, C(YELLOW, 14), OUTLINE);
    c.blit(t, (320 - t.w()) / 2, 10);
    // Lines aren't wrapped or counted. With 14 rows each, ten fit above the frame at row 195: the
    // tenth starts at 174.
    int y = 48;
    for (const std::string &l : lines) {
        draw_text_shadow(c, 20, y, l, C(ICE, 14), C(GREY, 1));
        y += 14;
    }
    return c;
}

bool make_pictures() {
    Archive title("art/title.spe");
    Canvas t = title_picture();
    title.add_image("title", t);
    previews().push_back({"preview/title.pcx", t});

    Archive help("art/help.spe");
    Canvas h1 = text_page("CONTROLS", {"A D or arrows     run", "W or up           jump, climb up",
                                       "S or down         climb down", "mouse             aim",
                                       "F or left button  fire", "Q E  or 1 2       change weapon",
                                       "Esc menu   P pause   F1 help"});
    Canvas h2 = text_page("THE WORLD", {"Ants drop from the ceilings and bite.", "Shoot them before they get close.",
                                        "Green boxes heal you, yellow ones", "give the plasma gun its charges.",
                                        "A switch opens the striped doors.", "The purple portal leads on."});
    help.add_image("help1", h1);
    help.add_image("help2", h2);
    previews().push_back({"preview/help1.pcx", h1});

    Archive end("art/fore/endgame.spe");
    Canvas e = night_scene(2);
    Canvas won = big_text("THE END", 3, C(YELLOW, 14), OUTLINE);
    e.blit(won, (320 - won.w()) / 2, 40);
    end.add_image("end.pcx", e);
    end.add_image("credit", text_page("CREDITS", {"Ferox", "", "Art, sound, music and levels", "made by the game's own code.",
                                                   "", "Thanks for playing!"}));
    Canvas tbc = night_scene(3);
    Canvas more = big_text("TO BE CONTINUED", 1, C(ICE, 14), OUTLINE);
    tbc.blit(more, (320 - more.w()) / 2, 60);
    end.add_image("tbc", tbc);
    // && stops at the first failure, so here the archives after a failed one aren't written.
    return title.write() && help.write() && end.write();
}

// ---------------------------------------------------------------------------
// Tints: palettes whose colour i is what game colour i becomes.

bool write_tint(const std::string &file, const std::vector<Rgb> &colours) {
    // colours must hold 256 entries, as the index isn't checked. The palette is owned here and
    // declared before the archive, so it outlives both write() and the archive itself.
    std::unique_ptr<palette> p(new palette(256));
    for (int i = 0; i < 256; i++) p->set(i, colours[static_cast<size_t>(i)][0], colours[static_cast<size_t>(i)][1], colours[static_cast<size_t>(i)][2]);
    Archive a(file);
    a.add_palette("palette", p.get());
    return a.write();
}

bool make_tints() {
    std::vector<Rgb> bright(256);
    for (int i = 0; i < 256; i++) {
        Rgb c = colour(i);
        // Moves each channel halfway to 255: 0 becomes 127, 100 becomes 177 and 255 stays.
        for (int k = 0; k < 3; k++) c[static_cast<size_t>(k)] = static_cast<uint8_t>(c[static_cast<size_t>(k)] + (255 - c[static_cast<size_t>(k)]) / 2);
        // Colour 0 stays black instead of being brightened; the skins below leave it alone too.
        bright[static_cast<size_t>(i)] = i ? c : Rgb{0, 0, 0};
    }
    bool ok = write_tint("art/tints/bright.spe", bright);
    // Player skins 1 to 10: the suit's blue and the visor's cyan become
    // other hues, shade for shade.
    // In the order of the general settings' skin names: blue, yellow,
    // fire, olive, pink, dark blue, purple, africa, gold, land.
    const int suits[10] = {CYAN, YELLOW, RED, OLIVE, MAGENTA, NIGHT, PURPLE, EARTH, ORANGE, GREEN};
    // Paired with suits by index, so skin 1 has a cyan suit and a yellow visor.
    const int visors[10] = {YELLOW, CYAN, YELLOW, GREEN, CYAN, CYAN, YELLOW, ORANGE, YELLOW, CYAN};
    for (int s = 0; s < 10; s++) {
        std::vector<Rgb> skin(256);
        for (int i = 0; i < 256; i++) {
            // A colour number is the ramp times 16 plus the shade, so the shift gives the ramp and
            // i & 15 the shade. Changing only the ramp keeps light and shadow as they were drawn.
            int ramp = i >> 4;
            // The else matters: skin 1 turns blue into cyan, and a separate second test would then
            // turn that cyan into the visor's yellow.
            if (ramp == BLUE) ramp = suits[s];
            else if (ramp == CYAN) ramp = visors[s];
            skin[static_cast<size_t>(i)] = colour(i ? ramp * 16 + (i & 15) : 0);
        }
        // Files count from 01 while s counts from 0. The write comes before && ok, so a failed
        // skin doesn't stop the rest.
        ok = write_tint(fmt("art/tints/skin%02d.spe", s + 1), skin) && ok;
    }
    return ok;
}

}  // namespace

// Runs all the interface parts even if one fails, and returns true only when each has succeeded.
bool make_interface() {
    bool ok = make_status_bar();
    ok = make_icons() && ok;
    ok = make_dev() && ok;
    ok = make_frame() && ok;
    ok = make_pictures() && ok;
    ok = make_tints() && ok;
    return ok;
}

}  // namespace datagen
