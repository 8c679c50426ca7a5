/*
 * Draws and runs the push buttons, button groups, text entry and label of the user interface. In
 * each widget area() gives the rectangle, draw_first() paints the content and draw() deals with a
 * change of highlight. Buttons and text entries change their state before they post a message, so
 * read() then gives the new value. A button box passes mouse events to the member under the
 * pointer and afterwards applies its limit to the members that are down. Members are chained
 * through `next`, ending in null.
 */
#include "gui/widgets.h"

#include <SDL3/SDL_clipboard.h>
#include <SDL3/SDL_stdinc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "media/filter.h"
#include "media/font.h"
#include "media/image.h"
#include "platform/event.h"

namespace {

// Both cell sizes are 0 while there is no window manager or font, so the area() methods can still
// be called then and return just the margins.
int cell_w() { return wm && wm->font() ? wm->font()->Width() : 0; }
int cell_h() { return wm && wm->font() ? wm->font()->Height() : 0; }
unsigned char colour(int c) { return static_cast<unsigned char>(c); }

}  // namespace

// ------------------------------------------------------------------ button

button::button(int x, int y, int id, const char *label, ifield *next_) {
    m_pos = {x, y};
    m_id = id;
    next = next_;
    if (label) {
        m_label = label;
        m_has_label = true;
    }
}

button::button(int x, int y, int id, image *face, ifield *next_) : m_face(face) {
    m_pos = {x, y};
    m_id = id;
    next = next_;
}

button::button(int x, int y, int id, image *face, image *highlight, image *down, ifield *next_)
    : m_face(face), m_highlight(highlight), m_down(down) {
    m_pos = {x, y};
    m_id = id;
    next = next_;
}

// x2 and y2 are inclusive. With three images the highlight image sets the exact size; the other
// kinds add a frame. A single face 20 pixels wide at x = 10 gives x2 = 36: the face is drawn from
// 13 to 32, leaving 3 columns on its left and 4 on its right.
void button::area(int &x1, int &y1, int &x2, int &y2) {
    x1 = m_pos.x;
    y1 = m_pos.y;
    if (three_images()) {
        const vx::Vec2<int> s = m_highlight->Size();
        x2 = m_pos.x + s.x - 1;
        y2 = m_pos.y + s.y - 1;
    } else if (m_face) {
        const vx::Vec2<int> s = m_face->Size();
        x2 = m_pos.x + s.x + 6;
        y2 = m_pos.y + s.y + 6;
    } else {
        x2 = m_pos.x + static_cast<int>(m_label.size()) * cell_w() + 6;
        y2 = m_pos.y + cell_h() + 6;
    }
}

void button::draw_first(image *screen) {
    if (!screen || !wm) return;
    if (three_images()) {
        screen->PutImage(!up || pressed ? m_down : m_face, m_pos);
        return;
    }
    int x1, y1, x2, y2;
    area(x1, y1, x2, y2);
    const unsigned char b = colour(wm->bright_color()), m = colour(wm->medium_color()),
                        d = colour(wm->dark_color());
    // The raised look needs a button that is neither toggled down nor being pressed. The other
    // branch looks sunken because the dark edges are at the top and left and the bright ones at
    // the bottom and right.
    if (up && !pressed) {
        screen->Rectangle({x1, y1}, {x2, y2}, colour(wm->black()));
        screen->WidgetBar({x1 + 1, y1 + 1}, {x2 - 1, y2 - 1}, b, m, d);
    } else {
        screen->Line({x1, y1}, {x2, y1}, d);
        screen->Line({x1, y1}, {x1, y2}, d);
        screen->Line({x2, y1 + 1}, {x2, y2}, b);
        screen->Line({x1 + 1, y2}, {x2, y2}, b);
        screen->Bar({x1 + 1, y1 + 1}, {x2 - 1, y2 - 1}, m);
    }
    if (m_face) {
        screen->PutImage(m_face, m_pos + 3, 1);
    } else if (m_has_label && wm->font()) {
        // The black copy, one pixel further right and down, is a shadow. It has to be drawn first
        // so that the label lies over it.
        wm->font()->PutString(screen, {m_pos.x + 4, m_pos.y + 5}, m_label, wm->black());
        wm->font()->PutString(screen, {m_pos.x + 3, m_pos.y + 4}, m_label);
    }
}

void button::draw(int active, image *screen) {
    if (!active && pressed) {
        // Losing the highlight while pressed abandons the press.
        pressed = 0;
        draw_first(screen);
    }
    if (!screen || !wm) return;
    if (three_images()) {
        screen->PutImage(!up || pressed ? m_down : active ? m_highlight : m_face, m_pos);
        return;
    }
    int x1, y1, x2, y2;
    area(x1, y1, x2, y2);
    // The highlight is a ring two pixels inside the outer edge. Going inactive paints the ring in
    // the medium colour, which also fills the sunken face, instead of redrawing the button.
    screen->Rectangle({x1 + 2, y1 + 2}, {x2 - 2, y2 - 2},
                      colour(active ? wm->bright_color() : wm->medium_color()));
    act = active;
}

// A click takes two events: the press only sets `pressed` and shows the button down, and the
// release changes `up` and posts the message. Key 13 works like the mouse button. A release with
// no press before it, or after draw(0) has abandoned the press, does nothing.
void button::handle_event(Event &ev, image *screen, InputManager *) {
    const bool press = (ev.type == EVENT_MOUSE_BUTTON && ev.mouse_buttons != 0) ||
                       (ev.type == EVENT_KEY_DOWN && ev.key == 13);
    const bool release = (ev.type == EVENT_MOUSE_BUTTON && ev.mouse_buttons == 0) ||
                         (ev.type == EVENT_KEY_UP && ev.key == 13);
    if (press) {
        // Further key-down events while the key is held find `pressed` already set and are
        // ignored.
        if (!pressed) {
            pressed = 1;
            if (three_images()) {
                if (screen) screen->PutImage(m_down, m_pos);
            } else {
                draw_first(screen);
            }
        }
    } else if (release && pressed) {
        pressed = 0;
        // A momentary button ends up again after each click; a toggle goes from 1 to 0 on one
        // click and back to 1 on the next.
        up = momentary ? 1 : !up;
        draw_first(screen);
        // On a framed button draw_first has just painted over the highlight ring, so it is drawn
        // again from the last state given to draw().
        draw(act, screen);
        post_message();
    }
}

void button::remap(Filter *f) {
    if (!f) return;
    if (m_face) f->Apply(m_face);
    if (m_highlight) f->Apply(m_highlight);
}

// -------------------------------------------------------------- button box

button_box::button_box(int x, int y, int id, int max_down, button *buttons, ifield *next_)
    : m_buttons(buttons), m_max_down(max_down) {
    m_pos = {x, y};
    m_id = id;
    next = next_;
    // Members must be toggles, since a momentary button returns to up on release and the box could
    // not hold it down.
    for (button *b = m_buttons; b; b = static_cast<button *>(b->next)) b->momentary = 0;
    // push() flips the state, so this relies on the first button arriving up, as a new button
    // does.
    if (m_max_down && m_buttons) m_buttons->push();
}

button_box::~button_box() {
    // The head moves on before the delete, because `next` lives in the button being destroyed.
    while (button *b = m_buttons) {
        m_buttons = static_cast<button *>(b->next);
        delete b;
    }
}

void button_box::add_button(button *b) {
    if (!b) return;
    b->momentary = 0;
    // The button's old `next` is overwritten, so it must not still be part of another chain. From
    // here on the box deletes it.
    b->next = m_buttons;
    m_buttons = b;
}

void button_box::arrange_left_right() {
    vx::Vec2<int> at = m_pos;
    for (button *b = m_buttons; b; b = static_cast<button *>(b->next)) {
        b->Move(at);
        int x1, y1, x2, y2;
        b->area(x1, y1, x2, y2);
        // x2 - x1 is one less than the width, so adding 2 leaves one free column. A button from 10
        // to 36 puts the next one at 38.
        at.x += x2 - x1 + 2;
    }
}

void button_box::arrange_up_down() {
    vx::Vec2<int> at = m_pos;
    for (button *b = m_buttons; b; b = static_cast<button *>(b->next)) {
        b->Move(at);
        int x1, y1, x2, y2;
        b->area(x1, y1, x2, y2);
        at.y += y2 - y1 + 2;
    }
}

void button_box::Move(vx::Vec2<int> pos) {
    // The members keep their places relative to the box.
    const vx::Vec2<int> by = pos - m_pos;
    for (button *b = m_buttons; b; b = static_cast<button *>(b->next)) b->Move(b->m_pos + by);
    m_pos = pos;
}

void button_box::area(int &x1, int &y1, int &x2, int &y2) {
    // An empty box is a single point at its position, so the four results are set in this case
    // too.
    if (!m_buttons) {
        x1 = x2 = m_pos.x;
        y1 = y2 = m_pos.y;
        return;
    }
    bool first = true;
    for (button *b = m_buttons; b; b = static_cast<button *>(b->next)) {
        int a1, b1, a2, b2;
        b->area(a1, b1, a2, b2);
        if (first) {
            x1 = a1, y1 = b1, x2 = a2, y2 = b2;
            first = false;
        } else {
            x1 = std::min(x1, a1), y1 = std::min(y1, b1);
            x2 = std::max(x2, a2), y2 = std::max(y2, b2);
        }
    }
}

void button_box::draw_first(image *screen) {
    for (button *b = m_buttons; b; b = static_cast<button *>(b->next)) b->draw_first(screen);
}

void button_box::draw(int active, image *screen) {
    // Gaining the highlight draws nothing for the box as a whole. Losing it goes to each member,
    // so that one still held down abandons its press.
    if (active) return;
    for (button *b = m_buttons; b; b = static_cast<button *>(b->next)) b->draw(0, screen);
}

void button_box::handle_event(Event &ev, image *screen, InputManager *im) {
    if (ev.type != EVENT_MOUSE_BUTTON) return;
    button *hit = nullptr;
    // If members overlap, the first in the chain gets the event.
    for (button *b = m_buttons; b && !hit; b = static_cast<button *>(b->next)) {
        int x1, y1, x2, y2;
        b->area(x1, y1, x2, y2);
        if (ev.mouse_pos.x >= x1 && ev.mouse_pos.x <= x2 && ev.mouse_pos.y >= y1 && ev.mouse_pos.y <= y2)
            hit = b;
    }
    if (!hit) return;
    hit->handle_event(ev, screen, im);

    // Counted after the member has handled the event, so a release that toggled it is already
    // included. Its message has been posted by then too.
    int down = 0;
    for (button *b = m_buttons; b; b = static_cast<button *>(b->next))
        if (!b->up) down++;
    // If the only member down was clicked, it has just gone up, and the push below puts it down
    // again.
    if (hit->up) {
        // A group with a maximum keeps at least one member down.
        if (down == 0 && m_max_down) {
            hit->push();
            hit->draw_first(screen);
        }
    } else {
        // Members are let up from the front of the chain until the limit holds, sparing the one
        // just clicked. With a maximum of 1 and A down, clicking B gives a count of 2, so A goes
        // up. With a maximum of 0 the clicked member is not spared and comes up again too.
        for (button *b = m_buttons; b && down > m_max_down; b = static_cast<button *>(b->next)) {
            if (b->up || (m_max_down && b == hit)) continue;
            b->push();
            b->draw_first(screen);
            down--;
        }
        hit->draw_first(screen);
    }
}

void button_box::remap(Filter *f) {
    for (button *b = m_buttons; b; b = static_cast<button *>(b->next)) b->remap(f);
}

void *button_box::read() {
    // When several members are down, chain order decides which one is returned.
    for (button *b = m_buttons; b; b = static_cast<button *>(b->next))
        if (!b->up) return b;
    return nullptr;
}

ifield *button_box::find(int search_id) {
    if (search_id == m_id) return this;
    for (button *b = m_buttons; b; b = static_cast<button *>(b->next))
        if (b->m_id == search_id) return b;
    return nullptr;
}

// -------------------------------------------------------------- text field

text_field::text_field(int x, int y, int id, const char *prompt, const char *format, const char *text,
                       ifield *next_) {
    m_pos = {x, y};
    m_id = id;
    next = next_;
    init(prompt, format, text);
}

text_field::text_field(int x, int y, int id, const char *prompt, const char *format, double value,
                       ifield *next_) {
    m_pos = {x, y};
    m_id = id;
    next = next_;
    char num[64];
    std::snprintf(num, sizeof num, "%g", value);
    init(prompt, format, num);
}

void text_field::init(const char *prompt, const char *format, const char *text) {
    m_prompt = prompt ? prompt : "";
    m_format = format ? format : "";
    const std::string initial = text ? text : "";
    // The buffer holds the longer of the entry width and the text, plus a final zero, so a text
    // longer than the format is stored whole.
    m_data.assign(std::max(m_format.size(), initial.size()) + 1, '\0');
    std::memcpy(m_data.data(), initial.data(), initial.size());
    // The cursor starts after the last character that is not a space: "abc  " puts it at 3.
    size_t end = initial.size();
    while (end > 0 && initial[end - 1] == ' ') end--;
    m_cur = static_cast<int>(end);
    pad();
}

void text_field::pad() {
    const int w = width();
    // The first zero marks the end of the text, and everything from there to the width becomes
    // spaces. With a width of 5, "ab" becomes "ab" and three spaces, with the zero at index 5.
    // Text that already fills the width is left alone.
    for (int i = 0; i < w; i++)
        if (m_data[i] == '\0') {
            std::fill(m_data.begin() + i, m_data.begin() + w, ' ');
            m_data[w] = '\0';
            return;
        }
}

int text_field::entry_left() const {
    // The prompt is followed by one blank cell and 3 pixels. With 8-pixel cells and a 4-character
    // prompt, the entry box starts 43 pixels from the widget's left edge.
    return m_pos.x + (static_cast<int>(m_prompt.size()) + 1) * cell_w() + 3;
}

void text_field::area(int &x1, int &y1, int &x2, int &y2) {
    x1 = m_pos.x;
    y1 = m_pos.y;
    x2 = m_pos.x + (static_cast<int>(m_prompt.size()) + width() + 1) * cell_w() + 7;
    y2 = m_pos.y + cell_h() + 5;
}

void text_field::draw_text(image *screen) {
    const int left = entry_left();
    if (hidden) {
        // The spaces that pad the entry are not part of the text.
        size_t n = std::strlen(m_data.data());
        while (n > 0 && m_data[n - 1] == ' ') n--;
        const std::string stars(n, '*');
        wm->font()->PutString(screen, {left + 1, m_pos.y + 3}, stars);
    } else {
        wm->font()->PutString(screen, {left + 1, m_pos.y + 3}, m_data.data());
    }
}

void text_field::draw_first(image *screen) {
    if (!screen || !wm || !wm->font()) return;
    int x1, y1, x2, y2;
    area(x1, y1, x2, y2);
    wm->font()->PutString(screen, {m_pos.x, m_pos.y + 3}, m_prompt);
    screen->Bar({entry_left(), m_pos.y}, {x2, y2}, colour(wm->dark_color()));
    draw_text(screen);
}

void text_field::redraw_text(image *screen) {
    if (!screen || !wm || !wm->font()) return;
    // One pixel inside the right edge from area(), so the frame drawn by draw() survives. The
    // cleared part includes the cursor line, so callers draw the cursor again afterwards.
    const int right = m_pos.x + (static_cast<int>(m_prompt.size()) + width() + 1) * cell_w() + 6;
    screen->Bar({entry_left() + 1, m_pos.y + 1}, {right, m_pos.y + cell_h() + 4}, colour(wm->dark_color()));
    draw_text(screen);
}

void text_field::draw(int active, image *screen) {
    if (!screen || !wm) return;
    int x1, y1, x2, y2;
    area(x1, y1, x2, y2);
    // Dark is the colour the box is filled with, so an inactive entry shows neither frame nor
    // cursor.
    const int c = active ? wm->bright_color() : wm->dark_color();
    screen->Rectangle({entry_left(), m_pos.y}, {x2, y2}, colour(c));
    draw_cur(c, screen);
}

void text_field::draw_cur(int c, image *screen) {
    if (!screen || !wm) return;
    const int left = entry_left(), cw = cell_w(), ch = cell_h();
    // The cursor is a bar two pixels high under its cell, in rows below the text, so drawing or
    // erasing it leaves the characters intact.
    screen->Bar({left + m_cur * cw + 1, m_pos.y + ch + 3}, {left + (m_cur + 1) * cw, m_pos.y + ch + 4}, colour(c));
}

void text_field::move_cursor(int to, image *screen) {
    if (!wm) return;
    // Erasing has to happen before `m_cur` changes, because draw_cur() takes the place from it.
    draw_cur(wm->dark_color(), screen);
    m_cur = to;
    draw_cur(wm->bright_color(), screen);
}

// Needs a cursor above 0, which handle_event checks. The rest of the entry moves one cell left and
// a space fills the last cell: with a width of 5, "abcd" and the cursor at 2 become "acd" with the
// cursor at 1.
void text_field::backspace(image *screen) {
    const int w = width();
    if (wm) draw_cur(wm->dark_color(), screen);
    m_cur--;
    pad();
    for (int i = m_cur; i <= w - 2; i++) m_data[i] = m_data[i + 1];
    if (w >= 1) m_data[w - 1] = ' ';
    redraw_text(screen);
    if (wm) draw_cur(wm->bright_color(), screen);
    post_message();
}

void text_field::insert_text(const char *text, image *screen) {
    if (!text || !*text) return;
    const int w = width();
    const int size = static_cast<int>(m_data.size());
    if (wm) draw_cur(wm->dark_color(), screen);
    // read() may have turned the trailing spaces into zeros, and a character stored beyond such a
    // zero would not be seen as part of the text.
    pad();
    bool stored = false;
    for (const char *p = text; *p; p++) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // Control characters and every byte of a multi-byte character are
        // left out: the entry holds printable ASCII only.
        if (c < 32 || c > 126) continue;
        // Works from the right so that no character is overwritten before it is copied. The last
        // cell's character drops out when the entry is full: with a width of 5, "abcde" and X
        // inserted at 1 give "aXbcd".
        for (int i = w - 2; i >= m_cur; i--) m_data[i + 1] = m_data[i];
        if (m_cur < size) m_data[m_cur] = static_cast<char>(c);
        // The cursor stops at the last cell (or where End left it, past
        // the box), so it never runs beyond the buffer.
        if (m_cur < w - 1) m_cur++;
        // Ends the text at the entry width, which also cuts off the rest of a longer initial text
        // as soon as something is inserted.
        m_data[w] = '\0';
        stored = true;
    }
    // A whole paste gives one redraw and one message, and input with nothing printable in it gives
    // neither.
    if (stored) {
        redraw_text(screen);
        post_message();
    }
    if (wm) draw_cur(wm->bright_color(), screen);
}

void text_field::handle_event(Event &ev, image *screen, InputManager *) {
    if (ev.type == EVENT_TEXT) {
        if (!ev.text.empty()) insert_text(ev.text.c_str(), screen);
        return;
    }
    // Characters arrive through EVENT_TEXT above; key events only move the cursor, delete or
    // paste.
    if (ev.type != EVENT_KEY_DOWN) return;
    const int w = width();
    switch (ev.key) {
    case 258:
        if (m_cur > 0) move_cursor(m_cur - 1, screen);
        break;
    case 259:
        if (m_cur < w - 1) move_cursor(m_cur + 1, screen);
        break;
    case 268:
        if (m_cur != 0) move_cursor(0, screen);
        break;
    case 269: {
        int e = static_cast<int>(std::strlen(m_data.data()));
        while (e > 0 && m_data[e - 1] == ' ') e--;
        if (m_cur != e) move_cursor(w == e + 1 ? w - 2 : e, screen);
        break;
    }
    case 8:
        if (m_cur > 0) backspace(screen);
        break;
    case 'V':
    case 'v':
        if (wm && (wm->key_pressed(260) || wm->key_pressed(261))) {
            // SDL hands over an allocated copy, which must be released with SDL_free even when it
            // is empty.
            if (char *clip = SDL_GetClipboardText()) {
                if (*clip) insert_text(clip, screen);
                SDL_free(clip);
            }
        }
        break;
    default:
        break;
    }
}

void *text_field::read() {
    // Trimming happens in the buffer itself, and the pointer returned leads into it, so later
    // edits show through it and a change_data() that enlarges the buffer can invalidate it. The
    // next edit calls pad() to put the spaces back.
    char *t = m_data.data();
    size_t n = std::strlen(t);
    while (n > 0 && t[n - 1] == ' ') t[--n] = '\0';
    return t;
}

void text_field::change_data(const char *text, int cursor, int active, image *screen) {
    const std::string t = text ? text : "";
    const size_t need = std::max(t.size(), m_format.size()) + 1;
    // The buffer grows when needed but never shrinks. Clearing it afterwards keeps the tail of a
    // longer old text from showing up behind the new one.
    if (m_data.size() < need) m_data.resize(need);
    std::fill(m_data.begin(), m_data.end(), '\0');
    std::memcpy(m_data.data(), t.data(), t.size());
    pad();
    // A cursor of -1 keeps the present position; other values are limited to the buffer.
    if (cursor != -1) m_cur = std::clamp(cursor, 0, static_cast<int>(m_data.size()) - 1);
    draw_first(screen);
    draw(active, screen);
}

// -------------------------------------------------------------- info field

info_field::info_field(int x, int y, int id, const char *text, ifield *next_) {
    m_pos = {x, y};
    m_id = id;
    next = next_;
    if (text) m_text = text;
}

void info_field::change_text(const char *text) {
    m_text = text ? text : "";
    // Marks the stored size as out of date, so the next area() call measures the new text.
    m_w = -1;
}

void info_field::area(int &x1, int &y1, int &x2, int &y2) {
    // The text is measured once and the size is kept until change_text(). With cells 8 wide and 8
    // high, "ab\ncde" has a longest line of 3 cells and two lines of 9 pixels, giving 24 by 18.
    if (m_w == -1) {
        const int cw = cell_w(), ch = cell_h();
        int h = ch + 1, widest = 0, line = 0;
        const size_t n = m_text.size();
        for (size_t i = 0; i < n; i++) {
            const unsigned char c = static_cast<unsigned char>(m_text[i]);
            if (c == '\n') {
                h += ch + 1;
                widest = std::max(widest, line);
                line = 0;
                continue;
            }
            // An accented Latin-1 letter is two bytes and one glyph.
            if (c == 0xC3 && i + 1 < n && (static_cast<unsigned char>(m_text[i + 1]) & 0xC0) == 0x80) i++;
            line++;
        }
        // The last line has no newline to trigger the comparison in the loop, so it is compared
        // here.
        widest = std::max(widest, line);
        m_w = widest * cw;
        m_h = h;
    }
    x1 = m_pos.x;
    y1 = m_pos.y;
    x2 = m_pos.x + m_w;
    y2 = m_pos.y + m_h;
}

void info_field::draw_first(image *screen) {
    if (m_text.empty() || !screen || !wm || !wm->font()) return;
    const int ch = wm->font()->Height();
    // The black shadow, one pixel right and down, goes first so that the bright text covers it.
    put_para(screen, m_text.c_str(), m_pos.x + 1, m_pos.y + 1, 0, ch, wm->font(), wm->black());
    put_para(screen, m_text.c_str(), m_pos.x, m_pos.y, 0, ch, wm->font(), wm->bright_color());
}

void info_field::put_para(image *screen, const char *text, int x, int y, int, int line_step, KTFont *font,
                          int colour_) {
    if (!screen || !text || !font) return;
    const char *line = text;
    for (int k = 0;; k++) {
        const char *end = std::strchr(line, '\n');
        // Lines are passed on by length because they end in a newline, not a zero. An empty line
        // in the middle has length 0 but still takes up a step, since `k` advances.
        const size_t len = end ? static_cast<size_t>(end - line) : std::strlen(line);
        if (!end && len == 0) break;  // nothing after a trailing newline
        font->PutString(screen, {x, y + k * line_step}, std::string_view(line, len), colour_);
        if (!end) break;
        line = end + 1;
    }
}
