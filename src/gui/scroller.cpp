/*
 * Draws and operates scrollable fields in three layers. scroller owns the position sx, the bar
 * geometry and the sorting of events into buttons, track, slider and content; spicker turns the
 * content into rows or columns of selectable items; pick_list fills those with names and adds
 * search by typing. Events enter through scroller::handle_event, and what the bar does not use
 * goes on to handle_inside_event. A change of sx erases the slider at its old place, stores the
 * value, draws the slider anew and repaints the content through scroll_event, in that order.
 */
#include "gui/scroller.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "media/font.h"
#include "media/image.h"
#include "platform/event.h"

namespace {

// Arrow icons, row by row: '.' medium, 'B' bright, 'D' dark.
const unsigned char up_icon[] =
    "........"
    "...BBD.."
    "..BBBBD."
    ".BDBBDBD"
    "...BBD.."
    "...BBD.."
    "...BBD.."
    "...BBD.."
    "...BBD.."
    "....DD..";
const unsigned char down_icon[] =
    "....DD.."
    "...BBD.."
    "...BBD.."
    "...BBD.."
    "...BBD.."
    "...BBD.."
    ".BDBBDBD"
    "..BBBBD."
    "...BBD.."
    "........";
// This pair is ten columns by eight rows, the vertical pair eight by ten. show_icon takes the size
// from its caller, so w and h must match the array or it reads the wrong bytes.
const unsigned char left_icon[] =
    "...BB....."
    "..BB......"
    ".BB......."
    "BBBBBBBBB."
    "BBBBBBBBBD"
    ".BBDDDDDDD"
    "..BBD....."
    "...BBD....";
const unsigned char right_icon[] =
    ".....BB..."
    "......BB.."
    ".......BB."
    ".BBBBBBBBB"
    "DBBBBBBBBB"
    "DDDDDDDBB."
    ".....DBB.."
    "....DBB...";

unsigned char colour(int c) { return static_cast<unsigned char>(c); }
int bright() { return wm ? wm->bright_color() : 0; }
int medium() { return wm ? wm->medium_color() : 0; }
int dark() { return wm ? wm->dark_color() : 0; }
int black() { return wm ? wm->black() : 0; }

// Positions are worked out in long long, since a product of pixels and items can exceed an int,
// and are narrowed here by saturating instead of wrapping.
int clamp_int(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

}  // namespace

void show_icon(image *screen, int x, int y, int w, int h, const unsigned char *icon) {
    if (!screen || !icon || w <= 0 || h <= 0) return;
    int cx1, cy1, cx2, cy2;
    screen->GetClip(cx1, cy1, cx2, cy2);
    const unsigned char map_b = colour(bright()), map_m = colour(medium()), map_d = colour(dark());
    screen->Lock();
    // The icon pointer advances in the loop header, so a row skipped by the clip still uses up its
    // w bytes and the rows below stay aligned.
    for (int j = 0; j < h; j++, icon += w) {
        const long yy = static_cast<long>(y) + j;
        if (yy < cy1 || yy >= cy2) continue;
        unsigned char *row = screen->scan_line(static_cast<int>(yy));
        for (int i = 0; i < w; i++) {
            const long xx = static_cast<long>(x) + i;
            if (xx < cx1 || xx >= cx2) continue;
            row[xx] = icon[i] == 'B' ? map_b : icon[i] == 'D' ? map_d : map_m;
        }
    }
    screen->Unlock();
    screen->AddDirty({x, y}, {x + w, y + h});
}

// ---------------------------------------------------------------- scroller

scroller::scroller(int x, int y, int id, int l_, int h_, int vertical, int total, ifield *next_)
    : l(l_), h(h_), vert(vertical), t(total) {
    m_pos = {x, y};
    m_id = id;
    next = next_;
}

const unsigned char *scroller::b1() const { return vert ? up_icon : left_icon; }
const unsigned char *scroller::b2() const { return vert ? down_icon : right_icon; }

// The border rectangle, one pixel outside the content and around the bar when there is one.
// area_config runs first because l and h may not be current. A vertical field at x 10 with l 100
// spans 9 to 110, or 9 to 122 with its 12-pixel bar.
void scroller::area(int &x1, int &y1, int &x2, int &y2) {
    area_config();
    x1 = m_pos.x - 1;
    y1 = m_pos.y - 1;
    x2 = m_pos.x + l;
    y2 = m_pos.y + h;
    if (bar_shown()) {
        if (vert) x2 += 12;
        else y2 += 12;
    }
}

// The track between the two 14-pixel buttons, with both ends inclusive. A vertical field at y 0
// with h 100 has buttons at 0 to 13 and 86 to 99, and its track runs from 14 to 85.
void scroller::dragger_area(int &x1, int &y1, int &x2, int &y2) {
    const int x = m_pos.x, y = m_pos.y;
    if (vert) {
        x1 = x + l, y1 = y + 14, x2 = x + l + 11, y2 = y + h - 15;
    } else {
        x1 = x + 14, y1 = y + h, x2 = x + l - 14, y2 = y + h + 11;
    }
}

// Pixels the slider can use: the track without its one-pixel frame at either end. With h 100 the
// track is 72 pixels, leaving 70; the horizontal track is one pixel longer, hence 29 there. The
// floor of 1 keeps small fields from giving zero or a negative length.
int scroller::track_length() const {
    if (vert) return h <= 30 ? 1 : h - 30;
    return l <= 29 ? 1 : l - 29;
}

// The slider's share of n matches the visible share of the items: n 70 with 10 of 100 visible
// gives 7. With 10 of 1000 the quotient is 0 and the lower limit makes it 4. For n of 2 or more
// the upper limit of n - 1 leaves a pixel of travel while there is something to scroll.
int scroller::slider_length(int n) const {
    if (n <= 0) return 0;
    const int m = max_scroll_position();
    if (m == 0) return n;
    const int v = std::max(visible_scroll_items(), 1);
    const long long len = static_cast<long long>(n) * v / std::max(v, t);
    const int hi = std::max(n - 1, 1), lo = std::min(n - 1, 4);
    return static_cast<int>(std::clamp<long long>(len, lo, hi));
}

void scroller::wig_area(int &x1, int &y1, int &x2, int &y2) {
    const int x = m_pos.x, y = m_pos.y;
    const int m = max_scroll_position();
    const int n = track_length(), len = slider_length(n);
    // Maps 0..m onto the free travel n - len, so the last position puts the slider flush with the
    // track's end. With n 70, len 7 and m 90, sx 45 gives 31 and sx 90 gives 63.
    const int along = m == 0 ? 0 : clamp_int(static_cast<long long>(n - len) * sx / m);
    if (vert) {
        x1 = x + l + 1, x2 = x + l + 10;
        y1 = y + 15 + along, y2 = y1 + len - 1;
    } else {
        x1 = x + 15 + along, x2 = x1 + len - 1;
        y1 = y + h + 1, y2 = y + h + 10;
    }
}

// The inverse of wig_area, taking the pointer as the middle of the slider. With the same n 70, len
// 7 and m 90, a pointer 49 pixels below the top gives p 31 and position 44, so rounding can lose a
// step. The result may lie below 0 or above the maximum; callers must check or clamp it.
int scroller::mouse_to_drag(int mx, int my) {
    const int n = track_length(), len = slider_length(n);
    const int span = n - len;
    if (span == 0) return 0;
    const long long p = vert ? static_cast<long long>(my) - len / 2 - m_pos.y - 15
                             : static_cast<long long>(mx) - len / 2 - m_pos.x - 15;
    return clamp_int(max_scroll_position() * p / span);
}

// The rectangle is derived from the current sx, so erasing has to happen before sx changes;
// afterwards it would clear the new place and leave the old slider on screen.
void scroller::draw_widget(image *screen, int erase) {
    if (!screen) return;
    int x1, y1, x2, y2;
    wig_area(x1, y1, x2, y2);
    if (erase) screen->Bar({x1, y1}, {x2, y2}, colour(medium()));
    else screen->WidgetBar({x1, y1}, {x2, y2}, colour(bright()), colour(medium()), colour(dark()));
}

// Only the border is drawn here, bright while the field is active. Bar and content are left to
// draw_first.
void scroller::draw(int active, image *screen) {
    if (!screen) return;
    int x1, y1, x2, y2;
    area(x1, y1, x2, y2);
    screen->Rectangle({x1, y1}, {x2, y2}, colour(active ? bright() : dark()));
}

void scroller::draw_first(image *screen) {
    if (!screen) return;
    area_config();
    // The item count may have shrunk since sx was set, so it is capped before the slider is placed
    // from it.
    sx = std::min(sx, max_scroll_position());
    draw(0, screen);
    if (bar_shown()) {
        const int x = m_pos.x, y = m_pos.y;
        const unsigned char b = colour(bright()), m = colour(medium()), d = colour(dark());
        if (vert) {
            screen->WidgetBar({x + l, y}, {x + l + 11, y + 13}, b, m, d);
            screen->WidgetBar({x + l, y + h - 14}, {x + l + 11, y + h - 1}, b, m, d);
            show_icon(screen, x + l + 2, y + 2, 8, 10, b1());
            show_icon(screen, x + l + 2, y + h - 12, 8, 10, b2());
        } else {
            screen->WidgetBar({x, y + h}, {x + 13, y + h + 11}, b, m, d);
            screen->WidgetBar({x + l - 14, y + h}, {x + l - 1, y + h + 11}, b, m, d);
            show_icon(screen, x + 2, y + h + 2, 10, 8, b1());
            show_icon(screen, x + l - 12, y + h + 2, 10, 8, b2());
        }
        int x1, y1, x2, y2;
        dragger_area(x1, y1, x2, y2);
        screen->Bar({x1, y1}, {x2, y2}, colour(black()));
        screen->Bar({x1 + 1, y1 + 1}, {x2 - 1, y2 - 1}, m);
        draw_widget(screen, 0);
    }
    scroll_event(sx, screen);
}

// Does not check v: callers pass a value within 0 and max_scroll_position(). A null screen still
// stores the position, as the drawing calls then return early.
void scroller::move_slider(int v, image *screen) {
    const bool shown = bar_shown();
    if (shown) draw_widget(screen, 1);
    sx = v;
    if (shown) draw_widget(screen, 0);
    scroll_event(sx, screen);
}

void scroller::set_x(int v, image *screen) {
    v = std::clamp(v, 0, max_scroll_position());
    if (v != sx) move_slider(v, screen);
}

void scroller::handle_up(image *screen, InputManager *) {
    if (vert && sx >= 1) move_slider(sx - 1, screen);
}
void scroller::handle_down(image *screen, InputManager *) {
    if (vert && sx < max_scroll_position()) move_slider(sx + 1, screen);
}
void scroller::handle_left(image *screen, InputManager *) {
    if (!vert && sx >= 1) move_slider(sx - 1, screen);
}
void scroller::handle_right(image *screen, InputManager *) {
    if (!vert && sx < max_scroll_position()) move_slider(sx + 1, screen);
}

// Plain content: numbers from p upwards, 30 pixels apart, ending at 99. A position of 95 draws 95
// to 99. spicker has its own version that draws items.
void scroller::scroll_event(int p, image *screen) {
    if (!screen) return;
    const int x = m_pos.x, y = m_pos.y;
    screen->Bar({x, y}, {x + l - 1, y + h - 1}, colour(black()));
    if (!wm || !wm->font()) return;
    char num[16];
    for (int k = 0; k < 30 && p + k <= 99; k++) {
        std::snprintf(num, sizeof num, "%d", p + k);
        const vx::Vec2<int> at = vert ? vx::Vec2<int>{x + 5, y + 5 + 30 * k} : vx::Vec2<int>{x + 5 + 30 * k, y + 5};
        wm->font()->PutString(screen, at, num, bright());
    }
}

void scroller::handle_event(Event &ev, image *screen, InputManager *im) {
    const int mx = ev.mouse_pos.x, my = ev.mouse_pos.y;
    const int x = m_pos.x, y = m_pos.y;
    const int m = max_scroll_position();
    switch (ev.type) {
    case EVENT_MOUSE_BUTTON: {
        if (!ev.mouse_buttons) {
            // drag is -1 when no drag is under way. Any other value marks one, and releasing the
            // buttons ends it and gives back the grab taken when it began.
            if (drag != -1) {
                if (im) im->release_focus();
                drag = -1;
            } else if (im && im->grab == this) {
                // A multiple picker's press holds the grab until the
                // buttons are let go.
                im->release_focus();
            }
            return;
        }
        // A further press during a drag is ignored, so it can neither scroll by a button nor
        // select an item.
        if (drag != -1) return;
        if (!bar_shown()) {
            handle_inside_event(ev, screen, im);
            return;
        }
        // The areas that react reach up to two pixels past the drawn buttons, so a press on their
        // edge still counts.
        bool first_button, second_button;
        if (vert) {
            const bool column = mx >= x + l && mx < x + l + 12;
            first_button = column && my >= y - 2 && my < y + 14;
            second_button = column && my >= y + h - 14 && my <= y + h;
        } else {
            const bool row1 = my >= y + h - 2 && my < y + h + 12;
            const bool row2 = my >= y + h && my <= y + h + 12;
            first_button = row1 && mx >= x && mx < x + 14;
            second_button = row2 && mx >= x + l - 14 && mx < x + l;
        }
        // The press is used up even when sx is already at the end; otherwise it would fall through
        // and be taken as a press on the content.
        if (first_button) {
            if (sx >= 1) move_slider(sx - 1, screen);
            return;
        }
        if (second_button) {
            if (sx < m) move_slider(sx + 1, screen);
            return;
        }
        int tx1, ty1, tx2, ty2;
        dragger_area(tx1, ty1, tx2, ty2);
        if (mx >= tx1 && mx <= tx2 && my >= ty1 && my <= ty2) {
            int wx1, wy1, wx2, wy2;
            wig_area(wx1, wy1, wx2, wy2);
            // A press on the slider itself starts a drag without moving anything, while one
            // elsewhere on the track jumps there.
            if (mx >= wx1 && mx <= wx2 && my >= wy1 && my <= wy2) {
                drag = sx;
                if (im) im->grab_focus(this);
            } else if (t >= 2) {
                const int v = mouse_to_drag(mx, my);
                if (v != sx && v >= 0 && v <= m) move_slider(v, screen);
            }
            return;
        }
        handle_inside_event(ev, screen, im);
        return;
    }
    case EVENT_POINTER_MOTION:
        if (drag != -1) {
            // Clamping holds the slider at its end while the pointer is dragged beyond the track.
            const int v = std::clamp(mouse_to_drag(mx, my), 0, m);
            if (v != sx) move_slider(v, screen);
        } else if (activate_on_mouse_move() && mx >= x && mx < x + l && my >= y && my < y + h) {
            handle_inside_event(ev, screen, im);
        }
        return;
    case EVENT_KEY_DOWN:
        switch (ev.key) {
        case 256: handle_up(screen, im); break;
        case 257: handle_down(screen, im); break;
        case 258: handle_left(screen, im); break;
        case 259: handle_right(screen, im); break;
        default: handle_inside_event(ev, screen, im); break;
        }
        return;
    case EVENT_TEXT:
        // Typed text goes to the content, so that a list can search by it.
        handle_inside_event(ev, screen, im);
        return;
    default:
        return;
    }
}

// ----------------------------------------------------------------- spicker

spicker::spicker(int x, int y, int id, int rows, int columns, int vertical, int multiple, ifield *next_)
    : scroller(x, y, id, 0, 0, vertical, 0, next_), r(rows), c(columns), multi(multiple) {}

// The first visible item when the last one is in view: 25 items in 10 rows give 15. When
// everything fits it is 0, and the slider then fills its track.
int spicker::max_scroll_position() const { return std::max(t - (vert ? r : c), 0); }

// The extra 4 is a two-pixel margin on each side, matching the offset at which scroll_event starts
// drawing. Items of 80 by 9 in 10 rows give 84 by 94.
void spicker::area_config() {
    const long iw = item_width(), ih = item_height();
    l = static_cast<int>(std::clamp(iw * (vert ? 1 : c) + 4, 0L, static_cast<long>(IMAGE_MAX_SIDE)));
    h = static_cast<int>(std::clamp(ih * (vert ? r : 1) + 4, 0L, static_cast<long>(IMAGE_MAX_SIDE)));
}

// Has to run whenever the number of items changes, since t and the selection bits are sized here.
// It drops the old selection: marks are cleared in multiple mode, and the current item returns to
// 0 in single mode. Ten items need (10 + 7) / 8 = 2 bytes.
void spicker::reconfigure() {
    t = std::max(total(), 0);
    sx = std::clamp(sx, 0, max_scroll_position());
    if (multi) select.assign(static_cast<size_t>((t + 7) / 8), 0);
    else cur_sel = 0;
}

void spicker::set_select(int index, int on) {
    // The current item always names an item: a pick list reads its chosen
    // entry through it.
    if (index < 0 || index >= t) return;
    // In single mode the choice is cur_sel itself, so `on` plays no part.
    if (!multi) {
        cur_sel = index;
        return;
    }
    if (static_cast<size_t>(index / 8) >= select.size()) return;
    // One bit for each item, lowest bit first: index 10 is bit 2 of byte 1, mask 4.
    const unsigned char bit = static_cast<unsigned char>(1u << (index & 7));
    if (on) select[index / 8] |= bit;
    else select[index / 8] &= static_cast<unsigned char>(~bit);
}

int spicker::get_select(int index) const {
    if (!multi) return index == cur_sel;
    if (index < 0 || index >= t || static_cast<size_t>(index / 8) >= select.size()) return 0;
    return (select[index / 8] >> (index & 7)) & 1;
}

// Multiple mode gives the lowest marked index, or -1 when nothing is marked. Single mode gives
// cur_sel, which is 0 even for an empty list, so callers must check the count before using it as
// an index.
int spicker::first_selected() const {
    if (!multi) return cur_sel;
    for (int i = 0; i < t; i++)
        if (get_select(i)) return i;
    return -1;
}

void spicker::draw_background(image *screen) {
    if (!screen) return;
    screen->Bar(m_pos, {m_pos.x + l - 1, m_pos.y + h - 1}, colour(dark()));
}

void spicker::scroll_event(int p, image *screen) {
    // The size may not have been worked out yet when this is the first
    // drawing.
    area_config();
    // Stored before the screen is tested, so a call without a screen still leaves a valid
    // position.
    sx = std::clamp(p, 0, max_scroll_position());
    if (!screen) return;
    draw_background(screen);
    const int shown = vert ? r : c;
    const int iw = item_width(), ih = item_height();
    int ix = m_pos.x + 2, iy = m_pos.y + 2;
    for (int k = 0; k < shown && sx + k < t; k++) {
        draw_item(screen, ix, iy, sx + k, get_select(sx + k));
        if (vert) iy += ih;
        else ix += iw;
    }
}

// Moves the current item, not the view; the view follows only when the item would leave it at the
// top. With sx 5 and item 5 current, both become 4, while with item 8 current sx stays 5.
void spicker::handle_up(image *screen, InputManager *im) {
    if (!vert || cur_sel <= 0) return;
    cur_sel--;
    if (cur_sel < sx) {
        const bool shown = bar_shown();
        if (shown) draw_widget(screen, 1);
        sx = cur_sel;
        if (shown) draw_widget(screen, 0);
    }
    scroll_event(sx, screen);
    note_new_current(screen, im, cur_sel);
}

void spicker::handle_down(image *screen, InputManager *im) {
    if (!vert || cur_sel >= t - 1) return;
    cur_sel++;
    // Scrolls just far enough to make the new item the last visible row: with 10 rows and sx 0,
    // moving from item 9 to 10 sets sx to 1.
    if (cur_sel >= sx + r) {
        const bool shown = bar_shown();
        if (shown) draw_widget(screen, 1);
        sx = cur_sel - r + 1;
        if (shown) draw_widget(screen, 0);
    }
    scroll_event(sx, screen);
    note_new_current(screen, im, cur_sel);
}

// Here v is an item index, not a scroll position as in scroller::set_x. With 25 items in 10 rows,
// v 20 makes item 20 current and sets sx to 15. It repaints even when nothing changed and does not
// call note_new_current.
void spicker::set_x(int v, image *screen) {
    // The current item always names an item, and the slider follows the
    // view.
    cur_sel = t > 0 ? std::clamp(v, 0, t - 1) : 0;
    const bool shown = bar_shown();
    if (shown) draw_widget(screen, 1);
    sx = std::min(cur_sel, max_scroll_position());
    if (shown) draw_widget(screen, 0);
    scroll_event(sx, screen);
}

void spicker::handle_inside_event(Event &ev, image *screen, InputManager *im) {
    if (ev.type != EVENT_POINTER_MOTION && ev.type != EVENT_MOUSE_BUTTON) return;
    const int step = vert ? item_height() : item_width();
    if (step <= 0) return;
    // The pointer's offset in whole items is added to the first visible one: 20 pixels down with
    // 9-pixel rows and sx 5 gives item 7. The sum is kept in long long, and a place past the last
    // item is ignored.
    const long long i = static_cast<long long>(sx) +
                        (vert ? ev.mouse_pos.y - m_pos.y : ev.mouse_pos.x - m_pos.x) / step;
    if (i < 0 || i >= t) return;
    const int index = static_cast<int>(i);
    if (ev.type == EVENT_POINTER_MOTION) {
        // Motion within the current item stops here, so hovering repaints and notifies once for
        // each item entered.
        if (!activate_on_mouse_move() || index == cur_sel) return;
        cur_sel = index;
        scroll_event(sx, screen);
        note_new_current(screen, im, index);
        return;
    }
    if (!multi) {
        if (!ok_to_select(index)) return;
        // The first press makes an item current; a press on the item that is already current
        // reports it as selected.
        if (index != cur_sel) {
            cur_sel = index;
            scroll_event(sx, screen);
            note_new_current(screen, im, index);
        } else {
            note_selection(screen, im, index);
        }
        return;
    }
    if (!ev.mouse_buttons || !ok_to_select(index)) return;
    set_select(index, !get_select(index));
    scroll_event(sx, screen);
    // The grab makes this field the one that scroller::handle_event releases when the buttons are
    // let go.
    if (im) im->grab_focus(this);
}

// --------------------------------------------------------------- pick_list

int lis_sort(const void *a, const void *b) {
    // Compares bytes, so in ASCII capitals sort before small letters.
    return std::strcmp(static_cast<const pick_list_item *>(a)->name, static_cast<const pick_list_item *>(b)->name);
}

// Keeps the caller's name pointers without copying the text, so the strings must outlive the list.
// Each entry also keeps its original index k, which still identifies it after sorting. `start`
// counts positions in the finished order.
pick_list::pick_list(int x, int y, int id, int rows, char **names, int count, int start, ifield *next_,
                     image *texture, bool sort)
    : spicker(x, y, id, rows, 1, 1, 0, next_), tex(texture) {
    if (!names || count < 0) count = 0;
    lis.reserve(static_cast<size_t>(count));
    size_t longest = 0;
    for (int k = 0; k < count; k++) {
        const char *name = names[k] ? names[k] : "";
        lis.push_back({name, k});
        longest = std::max(longest, std::strlen(name));
    }
    if (sort)
        std::stable_sort(lis.begin(), lis.end(),
                         [](const pick_list_item &a, const pick_list_item &b) { return lis_sort(&a, &b) < 0; });
    // Every width that fits an image is as good as a longer one.
    wid = static_cast<int>(std::min<size_t>(longest, IMAGE_MAX_SIDE));
    // Comes after the names are in place, because it counts them, and before cur_sel is set,
    // because it resets cur_sel to 0.
    reconfigure();
    if (count > 0) {
        cur_sel = std::clamp(start, 0, count - 1);
        sx = std::min(cur_sel, max_scroll_position());
    }
}

int pick_list::item_width() {
    const long cw = wm && wm->font() ? wm->font()->Width() : 0;
    return static_cast<int>(std::min(cw * wid, static_cast<long>(IMAGE_MAX_SIDE)));
}

// The added pixel also keeps the height above zero without a font, so the division in
// spicker::handle_inside_event has a usable step.
int pick_list::item_height() { return (wm && wm->font() ? wm->font()->Height() : 0) + 1; }

void pick_list::draw_background(image *screen) {
    if (!screen) return;
    const int x = m_pos.x, y = m_pos.y;
    // An empty texture must take this path: the tiling loops below step by its size and would
    // never end with a step of zero.
    if (!tex || tex->Size().x <= 0 || tex->Size().y <= 0) {
        screen->Bar({x, y}, {x + l - 1, y + h - 1}, colour(black()));
        return;
    }
    int cx1, cy1, cx2, cy2;
    screen->GetClip(cx1, cy1, cx2, cy2);
    // Tiles start at the field's corner and may run past its far edges, so the clip is narrowed to
    // the part of the field inside the old clip. A height of 94 with 64-pixel tiles takes two
    // rows, the second cut off. The old clip is put back afterwards.
    screen->SetClip(std::max(cx1, x), std::max(cy1, y), std::min(cx2, x + l), std::min(cy2, y + h));
    const vx::Vec2<int> ts = tex->Size();
    for (int ty = 0; ty < h; ty += ts.y)
        for (int tx = 0; tx < l; tx += ts.x) screen->PutImage(tex, {x + tx, y + ty});
    screen->SetClip(cx1, cy1, cx2, cy2);
}

void pick_list::draw_item(image *screen, int x, int y, int index, int selected) {
    if (!screen || index < 0 || index >= total()) return;
    if (selected) screen->Bar({x, y}, {x + item_width() - 1, y + item_height() - 1}, colour(dark()));
    if (wm && wm->font()) wm->font()->PutString(screen, {x, y}, lis[index].name, bright());
}

void pick_list::handle_inside_event(Event &ev, image *screen, InputManager *im) {
    if (ev.type == EVENT_KEY_DOWN && ev.key == 13) {
        post_message();
        return;
    }
    if (ev.type == EVENT_TEXT) {
        // Typed characters build up a prefix over several events, at most 20 long and printable
        // ASCII only. Typing m and then a searches for "ma", with case significant, and stops at
        // the first match in list order.
        for (unsigned char ch : ev.text)
            if (ch >= 32 && ch <= 126 && key_hist.size() < 20) key_hist.push_back(static_cast<char>(ch));
        for (size_t k = 0; k < lis.size(); k++)
            if (std::strncmp(lis[k].name, key_hist.c_str(), key_hist.size()) == 0) {
                set_x(static_cast<int>(k), screen);
                return;
            }
        // Without a match the whole prefix is forgotten, including the character just typed, so
        // the next one starts a new search and the current item stays where it was.
        key_hist.clear();
        return;
    }
    spicker::handle_inside_event(ev, screen, im);
}
