/*
 * Shows a menu bar with nested pull-downs and turns presses and hot keys into messages carrying an
 * entry's id. The bar owns a chain of entries linked by next, and an entry may own a sub-menu with
 * a chain of its own, so drawing, searching and deleting recurse. Events enter through
 * pmenu::handle_event, which keeps the open entry in active and passes on what falls outside the
 * bar. Drawing an entry as active opens its sub-menu and drawing it as inactive hides it, so the
 * highlight and the popups change together.
 */
#include "gui/menu.h"

#include <algorithm>

#include "media/font.h"
#include "media/image.h"
#include "platform/event.h"

namespace {

int cw() { return wm && wm->font() ? wm->font()->Width() : 0; }
int ch() { return wm && wm->font() ? wm->font()->Height() : 0; }
unsigned char colour(int c) { return static_cast<unsigned char>(c); }

// The queued event holds a bare pointer, so a reader that uses it needs the entry to be still
// alive by then.
void post(int id, void *data) {
    if (wm && wm->event_source()) wm->event_source()->Push(Event(id, data));
}

void screen_clip(int &cx1, int &cy1, int &cx2, int &cy2) {
    cx1 = cy1 = 0;
    cx2 = cy2 = 0;
    if (wm && wm->screen()) wm->screen()->GetClip(cx1, cy1, cx2, cy2);
}

}  // namespace

// ------------------------------------------------------------------ entries

pmenu_item::pmenu_item(int id_, const char *name_, const char *on_off_, int hot_key, pmenu_item *next_)
    : hotkey(hot_key), on_off(on_off_), id(id_), next(next_) {
    // With a null name m_has_name stays false: the entry is drawn as a line and a press on it
    // posts nothing.
    if (name_) {
        m_name = name_;
        m_has_name = true;
    }
}

pmenu_item::pmenu_item(const char *name_, psub_menu *sub_, pmenu_item *next_, int x)
    : sub(sub_), xp(x), next(next_) {
    if (name_) {
        m_name = name_;
        m_has_name = true;
    }
}

// The sub-menu goes with the entry, but next does not: the owner of the chain walks it and reads
// next before deleting.
pmenu_item::~pmenu_item() { delete sub; }

pmenu_item *pmenu_item::find_id(int search_id) {
    if (id == search_id) return this;
    return sub ? sub->find_id(search_id) : nullptr;
}

pmenu_item *pmenu_item::find_key(int key) {
    // A hotkey of -1 means none, so searching for -1 finds nothing.
    if (hotkey != -1 && hotkey == key) return this;
    return sub ? sub->find_key(key) : nullptr;
}

bool pmenu_item::own_event(Event &ev) { return sub && sub->own_event(ev); }

void pmenu_item::draw_self(Qwindow *parent, int x, int y, int w, int top, int active) {
    (void)top;
    if (!parent || !parent->m_surf || !wm) return;
    image *s = parent->m_surf;
    const int c = ch();
    const int xs = on_off ? x - cw() : x;
    if (!m_has_name) {
        s->WidgetBar({x, y + c / 2 - 1}, {x + w - 1, y + c / 2}, colour(wm->dark_color()),
                     colour(wm->medium_color()), colour(wm->bright_color()));
        return;
    }
    if (xp != -1) {
        // Drawn once over the bar; highlighting inverts the rectangle.
        if (!m_xored && !active && wm->font())
            wm->font()->PutString(s, {x + 1, y + 1}, m_name, wm->bright_color());
        // A second xor would undo the first, so the rectangle is inverted only when the wanted
        // state differs from m_xored. Drawing an active entry again therefore leaves its highlight
        // in place.
        if ((active != 0) != m_xored) {
            s->xor_bar(static_cast<short>(xs), static_cast<short>(y), static_cast<short>(x + w - 1),
                       static_cast<short>(y + c + 1), colour(wm->dark_color()));
            m_xored = active != 0;
        }
        return;
    }
    const int back = active ? wm->dark_color() : wm->medium_color();
    const int text = active ? wm->medium_color() : wm->bright_color();
    s->Bar({xs, y}, {x + w - 1, y + c + 1}, colour(back));
    if (wm->font()) {
        wm->font()->PutString(s, {x + 1, y + 1}, m_name, text);
        // on_off points at a flag byte owned elsewhere and read at each draw, so the star follows
        // the flag without the menu being told. The byte must outlive the entry.
        if (on_off && *on_off) wm->font()->PutString(s, {xs + 1, y + 1}, "*", text);
    }
}

// A bar entry's sub-menu opens below it and a nested one to its right. With a font 10 high, a bar
// entry at y 1 opens its sub-menu at y 13.
void pmenu_item::draw(Qwindow *parent, int x, int y, int w, int top, int active) {
    draw_self(parent, x, y, w, top, active);
    if (!sub) return;
    if (active) {
        if (top) sub->draw(parent, x, y + ch() + 2);
        else sub->draw(parent, x + w, y);
    } else {
        sub->hide();
    }
}

// Returns 1 for any event whose position lies on this entry, even a line or an entry with a
// sub-menu, though neither of those posts. Elsewhere the sub-menu decides, and it refuses while it
// is closed.
int pmenu_item::handle_event(Qwindow *parent, int x, int y, int w, int top, Event &ev) {
    (void)top;
    if (!parent) return 0;
    const int mx = ev.mouse_pos.x, my = ev.mouse_pos.y;
    const int left = parent->x() + x, upper = parent->y() + y;
    if (mx >= left && mx <= left + w - 1 && my >= upper && my <= upper + ch() + 1) {
        if (ev.type == EVENT_MOUSE_BUTTON && m_has_name && !sub) post(id, this);
        return 1;
    }
    return sub ? sub->handle_event(ev) : 0;
}

// ---------------------------------------------------------------- pull-downs

psub_menu::~psub_menu() {
    // Must come before the entries are deleted, since hide still draws the active one to close the
    // popups nested under it.
    hide();
    while (pmenu_item *p = item) {
        item = p->next;
        delete p;
    }
}

// Searches depth first, so of several entries with one id the first in menu order is found,
// whether its pull-down is open or not.
pmenu_item *psub_menu::find_id(int search_id) {
    for (pmenu_item *p = item; p; p = p->next)
        if (pmenu_item *f = p->find_id(search_id)) return f;
    return nullptr;
}

pmenu_item *psub_menu::find_key(int key) {
    for (pmenu_item *p = item; p; p = p->next)
        if (pmenu_item *f = p->find_key(key)) return f;
    return nullptr;
}

bool psub_menu::own_event(Event &ev) {
    if (win && ev.window == win) return true;
    for (pmenu_item *p = item; p; p = p->next)
        if (p->own_event(ev)) return true;
    return false;
}

// Gives null for a negative index and for one past the end, which lets callers pass an active of
// -1 for no entry.
pmenu_item *psub_menu::get_item(int index) {
    if (index < 0) return nullptr;
    pmenu_item *p = item;
    for (; p && index > 0; index--) p = p->next;
    return p;
}

int psub_menu::count() const {
    int n = 0;
    for (pmenu_item *p = item; p; p = p->next) n++;
    return n;
}

// A single entry with a flag moves the whole column right by one character, which keeps the names
// aligned. With characters 8 wide the names start at 11, and draw_self steps back to 3 for the
// star.
int psub_menu::item_x0() const {
    for (pmenu_item *p = item; p; p = p->next)
        if (p->on_off) return 3 + cw();
    return 3;
}

// Separators add nothing to the width but take a full row of the height. With 8 by 10 characters,
// a longest name of 5 gives 48, or 80 if it has a flag, and four entries give a height of 52. The
// sums are made in long and capped before they become int.
void psub_menu::calc_size(int &w, int &h) {
    w = 0;
    for (pmenu_item *p = item; p; p = p->next)
        if (!p->separator()) {
            const long n = static_cast<long>(p->name_length()) * cw() + 8 + (p->on_off ? 4 * cw() : 0);
            w = std::max(w, static_cast<int>(std::min<long>(n, IMAGE_MAX_SIDE)));
        }
    h = static_cast<int>(std::min<long>(static_cast<long>(ch() + 1) * count() + 8, IMAGE_MAX_SIDE));
}

void psub_menu::draw(Qwindow *parent, int x, int y) {
    if (!wm || !parent) return;
    if (win) hide();
    int w, h;
    calc_size(w, h);
    int cx1, cy1, cx2, cy2;
    screen_clip(cx1, cy1, cx2, cy2);
    // x is relative to the parent. A popup that would pass the right edge is moved to end just
    // inside it: with the edge at 320, a width of 80 and the parent at 0, x becomes 239.
    if (!(parent->x() + x + w < cx2)) x = cx2 - w - parent->x() - 1;
    // When there is room under the parent, the popup is raised to end 5 below the entry's text
    // line: y 40, font height 10 and h 52 give y 3. When the parent itself stands near the bottom,
    // the popup goes wholly above it.
    if (parent->y() + y + h >= cy2) {
        if (parent->y() + parent->m_size.y + ch() < cy2) y = y + ch() - h + 5;
        else y = -h;
    }
    // CreateWindow is given the inner size, so the borders and title strip are taken off to make
    // the whole window w by h. The menu then draws over the frame too.
    const int client_w = std::max(w - qw_left - qw_right, 0);
    const int client_h = std::max(h - (qw_top + ch()) - qw_bottom, 0);
    win = wm->CreateWindow({parent->x() + x, parent->y() + y}, {client_w, client_h});
    win->movable = false;
    win->m_surf->WidgetBar({0, 0}, {w - 1, h - 1}, colour(wm->bright_color()), colour(wm->medium_color()),
                           colour(wm->dark_color()));
    const int x0 = item_x0();
    int i = 0, row = 3;
    // active survives hide, so a pull-down opens again with its last entry highlighted and that
    // entry's own sub-menu open.
    for (pmenu_item *p = item; p; p = p->next, i++, row += ch() + 1) p->draw(win, x0, row, w - 6, 0, i == active);
}

void psub_menu::hide() {
    if (!win) return;
    if (!wm) {
        // The window manager took the popup with it.
        win = nullptr;
        return;
    }
    // Drawing the active entry as inactive hides the sub-menu under it, and so on down the chain.
    // This has to happen while win still exists, as the entry draws into it.
    if (pmenu_item *p = get_item(active)) {
        int w, h;
        calc_size(w, h);
        p->draw(win, item_x0(), 3 + active * (ch() + 1), w - 6, 0, 0);
    }
    wm->close_window(win);
    win = nullptr;
}

int psub_menu::handle_event(Event &ev) {
    if (!win) return 0;
    int w, h;
    calc_size(w, h);
    const int x0 = item_x0(), step = ch() + 1, n = count();
    const int mx = ev.mouse_pos.x, my = ev.mouse_pos.y;
    if (mx >= win->x() && mx < win->x() + w && my >= win->y() && my < win->y() + step * n + 8) {
        // Entries start 3 pixels down, and the division truncates, so the border above counts as
        // the first entry. With a step of 11 and four entries, offset 46 is the last entry, while
        // 47 gives index 4 and clears the highlight.
        const int index = (my - win->y() - 3) / step;
        if (index >= n) {
            if (pmenu_item *old = get_item(active)) old->draw(win, x0, 3 + active * step, w - 6, 0, 0);
            active = -1;
        } else if (index != active) {
            if (pmenu_item *old = get_item(active)) old->draw(win, x0, 3 + active * step, w - 6, 0, 0);
            active = index;
            if (pmenu_item *now = get_item(active)) now->draw(win, x0, 3 + active * step, w - 6, 0, 1);
        }
        if (ev.type == EVENT_POINTER_MOTION) return 1;
        if (ev.type != EVENT_MOUSE_BUTTON) return 0;
    }
    // Reached by a press inside this popup and by events outside it. The active entry posts its id
    // or offers the event to its own sub-menu, which is how nested popups are reached.
    pmenu_item *p = get_item(active);
    return p ? p->handle_event(win, x0, 3 + active * step, w - 6, 0, ev) : 0;
}

// ---------------------------------------------------------------------- bar

pmenu::pmenu(int x, int y, pmenu_item *first, image *screen) : top(first) {
    if (!wm) return;
    int cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;
    if (screen) screen->GetClip(cx1, cy1, cx2, cy2);
    const int x1 = std::max(cx1, x);
    const int w = cx2 - x1 - qw_left - qw_right;
    // The inner height is 0: the bar consists of the frame and title strip alone, and the entries
    // are drawn there.
    bar = wm->CreateWindow({x, y}, {std::max(w, 0), 0});
    bar->movable = false;
    bar->m_surf->WidgetBar({0, 0}, {w - 1, qw_top + ch() + qw_bottom - 1}, colour(wm->bright_color()),
                           colour(wm->medium_color()), colour(wm->dark_color()));
    for (pmenu_item *p = top; p; p = p->next) p->draw(bar, itemx(p), 1, bar_width(p), 1, 0);
}

pmenu::~pmenu() {
    while (pmenu_item *p = top) {
        top = p->next;
        delete p;
    }
    if (bar && wm) wm->close_window(bar);
}

int pmenu::bar_width(pmenu_item *p) const { return p->name_length() * cw() + 2; }

void pmenu::move(int x, int y) {
    if (bar && wm) wm->move_window(bar, x, y);
}

// An entry without a fixed xp gets an even share of the bar. With a width of 320 and three
// entries, a cell is 320 / 4 = 80 and the entries start at 40, 120 and 200.
int pmenu::itemx(pmenu_item *p) {
    if (p->xp != -1) return p->xp;
    int k = 0, i = 0;
    for (pmenu_item *q = top; q; q = q->next, k++)
        if (q == p) i = k;
    const int W = bar && bar->m_surf ? bar->m_surf->Size().x : 0;
    const int cell = W / (k + 1);
    return cell * i + cell / 2;
}

// Takes the last entry that starts at or before x, so entries should run from left to right. A gap
// belongs to the entry on its left, and the space before the first entry belongs to the first.
// Null means a point off the bar or an empty menu.
pmenu_item *pmenu::inarea(int x, int y, image *) {
    if (!bar || !bar->m_surf) return nullptr;
    x -= bar->x();
    y -= bar->y();
    const vx::Vec2<int> size = bar->m_surf->Size();
    if (x < 0 || y < 0 || x >= size.x || y >= size.y) return nullptr;
    pmenu_item *found = top;
    for (pmenu_item *p = top; p; p = p->next)
        if (itemx(p) <= x) found = p;
    return found;
}

// Returns 1 when the menu has used the event. While active is null, motion over the bar opens an
// entry; once one is open, motion can switch or close it and a press can choose from it. The type
// of the caller's event may be changed on the way.
int pmenu::handle_event(Event &ev, image *screen) {
    if (!bar) return 0;
    // The window manager turns a left press near the left end of a
    // window's title strip into a request to close that window.  The bar
    // and the pull-downs have no close box, and their title strips are
    // where the bar's entries and a pull-down's first entry lie: such a
    // press on them is the press it was.  (Escape, the other way to that
    // request, carries its key and stays a request.)
    if (ev.type == EVENT_CLOSE_WINDOW && ev.key == -1 && ev.mouse_buttons == MOUSE_LEFT && ev.window &&
        (ev.window == bar || (active && active->own_event(ev))))
        ev.type = EVENT_MOUSE_BUTTON;
    if (!active && ev.window != bar) return 0;
    if (ev.type == EVENT_KEY_DOWN) {
        if (ev.key == -1) return 0;
        // Closed pull-downs are searched as well, so a hot key posts its entry without opening
        // anything.
        for (pmenu_item *p = top; p; p = p->next)
            if (pmenu_item *f = p->find_key(ev.key)) {
                post(f->id, f);
                return 1;
            }
        return 0;
    }
    if (!active) {
        if (ev.type != EVENT_POINTER_MOTION) return 0;
        pmenu_item *p = inarea(ev.mouse_pos.x, ev.mouse_pos.y, screen);
        if (!p) return 0;
        active = p;
        p->draw(bar, itemx(p), 1, bar_width(p), 1, 1);
        return 1;
    }
    if (ev.type == EVENT_POINTER_MOTION) {
        pmenu_item *p = inarea(ev.mouse_pos.x, ev.mouse_pos.y, screen);
        if (p == active) return 1;
        if (p) {
            active->draw(bar, itemx(active), 1, bar_width(active), 1, 0);
            active = p;
            p->draw(bar, itemx(p), 1, bar_width(p), 1, 1);
            return 1;
        }
        // Off the bar, the open pull-down is asked first; closing at once would make its entries
        // impossible to reach.
        if (active->handle_event(bar, itemx(active), 1, bar_width(active), 1, ev)) return 1;
        active->draw(bar, itemx(active), 1, bar_width(active), 1, 0);
        active = nullptr;
        return 0;
    }
    if (ev.type == EVENT_MOUSE_BUTTON) {
        // A press that nobody takes leaves the menu open. One that is taken has already posted its
        // id, if it had one to post, before the redraw below hides the popups; a press on the open
        // bar entry itself just closes its pull-down.
        if (!active->handle_event(bar, itemx(active), 1, bar_width(active), 1, ev)) return 0;
        active->draw(bar, itemx(active), 1, bar_width(active), 1, 0);
        active = nullptr;
        return 1;
    }
    return 0;
}
