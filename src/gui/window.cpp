/*
 * Windows draw into images of their own, and this code decides which window and widget gets an
 * event and which pixels reach the display. get_event takes an event, handles drags and close
 * requests itself and routes the rest to a window's InputManager, which shifts the mouse into
 * window coordinates and picks a widget. The windows form a list from bottom to top, and both hit
 * testing and flush_screen rely on that order. Changes mark rectangles dirty, and flush_screen
 * later hands over the uncovered ones. Windows reach the manager through the global wm, so it has
 * to be set before windows are built and stay set until they are destroyed.
 */
#include "gui/window.h"

#include <algorithm>

#include "media/font.h"
#include "media/image.h"
#include "media/palette.h"
#include "platform/event.h"
#include "platform/setup.h"
#include "platform/video.h"

WindowManager *wm = nullptr;

int qw_top = 2, qw_bottom = 3, qw_left = 3, qw_right = 3;

// A window copies these widths into m_deco, m_corner and m_size when it is built, and nothing here
// goes back to windows that already exist, so set the frame before creating windows.
void set_frame_size(int n) {
    if (n < 1) n = 1;
    qw_top = 2;
    qw_left = qw_right = qw_bottom = n;
}
int frame_top() { return qw_top; }
int frame_bottom() { return qw_bottom; }
int frame_left() { return qw_left; }
int frame_right() { return qw_right; }

namespace {

// Without a manager or a font this is 0, and the top border then shrinks to qw_top. With a font 8
// pixels high the border is 2 + 8 = 10.
int font_height() { return wm && wm->font() ? wm->font()->Height() : 0; }

// All four edges count as inside, because area gives an inclusive box: x1 = 4 and x2 = 10 cover 7
// columns.
bool inside(ifield *f, vx::Vec2<int> p) {
    int x1, y1, x2, y2;
    f->area(x1, y1, x2, y2);
    return p.x >= x1 && p.x <= x2 && p.y >= y1 && p.y <= y2;
}

// Half-open, unlike inside: a window at x = 10 with width 5 covers columns 10 to 14.
bool window_contains(const Qwindow *w, vx::Vec2<int> p) {
    return p.x >= w->m_pos.x && p.x < w->m_pos.x + w->m_size.x && p.y >= w->m_pos.y &&
           p.y < w->m_pos.y + w->m_size.y;
}

ifield *first_selectable(ifield *f) {
    for (; f; f = f->next)
        if (f->selectable()) return f;
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- widgets

void ifield::set_owner(Qwindow *w) {
    // The old window's offset comes off before the new one goes on, so setting the same owner
    // again leaves the position unchanged. The window's m_deco must hold its final value before
    // this runs.
    if (owner) Move(m_pos - owner->m_deco);
    owner = w;
    if (w) Move(m_pos + w->m_deco);
}

void ifield::post_message() {
    if (wm && wm->event_source()) wm->event_source()->Push(Event(m_id, this));
}

// ---------------------------------------------------------- input manager

InputManager::InputManager(image *screen_, ifield *first_)
    : screen(screen_), first(first_), active(first_selectable(first_)) {
    if (screen) redraw();
}

InputManager::InputManager(Qwindow *owner_, ifield *first_)
    : first(first_), active(first_selectable(first_)), owner(owner_) {}

InputManager::~InputManager() {
    // The manager owns its widgets. The head moves on before the delete, since f->next cannot be
    // read afterwards.
    while (ifield *f = first) {
        first = f->next;
        delete f;
    }
}

void InputManager::refresh_screen() {
    // A manager with an owner reads the image pointer afresh on each use, so it follows a window
    // whose image is set later. One built over an image keeps the pointer it was given.
    if (owner) screen = owner->m_surf;
}

void InputManager::redraw() {
    refresh_screen();
    if (!screen) return;
    for (ifield *f = first; f; f = f->next) f->draw_first(screen);
    // A widget that takes focus by click is not highlighted merely for being active; it must hold
    // the focus too. The next line skips the focused widget when it is also the active one, which
    // would otherwise be drawn twice.
    if (active && !(active->focus_on_click() && active != focus)) active->draw(1, screen);
    if (focus && focus != active) focus->draw(1, screen);
}

void InputManager::clear_current() {
    refresh_screen();
    if (screen) {
        // The widgets are drawn in their plain state while the pointers still name them; after the
        // reset below nobody would know which ones to restore.
        if (active) active->draw(0, screen);
        if (focus && focus != active) focus->draw(0, screen);
    }
    active = focus = nullptr;
}

void InputManager::add(ifield *f) {
    if (!f || !f->selectable()) return;
    // The widget goes to the end of the chain, so it is drawn last and wins the hit test where
    // widgets overlap. Its own next pointer is left as it is.
    ifield **link = &first;
    while (*link) link = &(*link)->next;
    *link = f;
}

ifield *InputManager::get(int id) {
    // The virtual find lets a widget answer for others it holds, so the result need not be a
    // direct member of this chain.
    for (ifield *f = first; f; f = f->next)
        if (ifield *r = f->find(id)) return r;
    return nullptr;
}

ifield *InputManager::unlink(int id) {
    // Walking the links rather than the widgets lets the head be removed like any other entry. At
    // each widget its own id is tested before the widgets it may hold.
    for (ifield **link = &first; *link; link = &(*link)->next) {
        ifield *f = *link;
        if (f->m_id == id) {
            *link = f->next;
            // Cleared so that the widget handed to the caller no longer leads into this chain.
            f->next = nullptr;
            // The link was rewritten above, so first is already the new head even when f was the
            // old one, and null when the chain is now empty.
            if (active == f) active = first;
            if (focus == f) focus = nullptr;
            // The caller owns it now; a grab must not outlive that.
            if (grab == f) grab = nullptr;
            return f;
        }
        if (ifield *r = f->unlink(id)) {
            if (active == r) active = first;
            if (focus == r) focus = nullptr;
            if (grab == r) grab = nullptr;
            return r;
        }
    }
    return nullptr;
}

// A grab works on two levels: the widget is held here and the window in the manager, so that
// get_event keeps choosing this window. current_window is set by handle_event, so before a window
// has sent an event here only the widget level takes effect.
void InputManager::grab_focus(ifield *f) {
    grab = f;
    if (current_window && wm) wm->grab_focus(current_window);
}

void InputManager::release_focus() {
    grab = nullptr;
    if (current_window && wm) wm->release_focus();
}

void InputManager::remap(Filter *filter) {
    for (ifield *f = first; f; f = f->next) f->remap(filter);
    redraw();
}

void InputManager::handle_event(Event &ev, Qwindow *v) {
    refresh_screen();
    if (v) {
        // Widgets compare against window-image coordinates. With the window at (100, 50), a mouse
        // at (110, 70) becomes (10, 20); the last line of the method adds the position back for
        // the caller.
        ev.mouse_pos -= v->m_pos;
        current_window = v;
    }
    const bool pointer_type = ev.type == EVENT_POINTER_MOTION || ev.type == EVENT_MOUSE_BUTTON;
    // Mouse events go to the widgets with the window's own manager.
    InputManager *im = pointer_type && v ? v->inm : this;
    auto draw_as = [this](ifield *f, int how) {
        if (f && screen) f->draw(how, screen);
    };

    // A grabbing widget receives keys and mouse events alike without a hit test, so it still gets
    // motion after the pointer has left its box.
    if (grab) {
        active = grab;
        grab->handle_event(ev, screen, im);
    } else if (pointer_type || ev.wheel_step != 0) {
        // The last match wins, which is the widget drawn on top, since redraw goes through the
        // chain in the same order.
        ifield *under = nullptr;
        for (ifield *f = first; f; f = f->next)
            if (inside(f, ev.mouse_pos)) under = f;

        // In plain motion the active widget stays until the pointer meets another selectable one,
        // unless empty selections are allowed.
        ifield *candidate = active;
        if (ev.wheel_step != 0) {
            // The wheel acts on what lies under the pointer, so over an unselectable widget or
            // bare background nothing stays active.
            candidate = under && under->selectable() ? under : nullptr;
        } else if (ev.type == EVENT_POINTER_MOTION && ev.mouse_buttons != 0) {
            // With a button held, leaving the widget deselects it, whereas plain motion below
            // would keep it.
            candidate = under && (under->selectable() || no_selections_allowed) ? under : nullptr;
        } else if (no_selections_allowed || (under && under->selectable())) {
            candidate = under;
        }

        bool changed = false;
        if (candidate != active) {
            // A widget that holds the focus keeps its highlighted look when the pointer moves
            // away.
            if (active != focus) draw_as(active, 0);
            active = candidate;
            if (active && !(active->focus_on_click() && active != focus)) draw_as(active, 1);
            changed = true;
        }
        // A left press moves the focus to a widget that accepts it; pressing anywhere else, bare
        // background included, takes the focus away.
        if (ev.type == EVENT_MOUSE_BUTTON && (ev.mouse_buttons & MOUSE_LEFT)) {
            if (under && under->focus_on_click()) {
                if (under != focus) {
                    draw_as(focus, 0);
                    focus = under;
                    draw_as(focus, 1);
                    changed = true;
                }
            } else if (focus) {
                draw_as(focus, 0);
                focus = nullptr;
                changed = true;
            }
        }
        // Flushed before the event is delivered, so the new highlight shows even if the widget's
        // handler takes a while.
        if (changed && wm) wm->flush_screen();

        // The wheel case above has already made the widget under the pointer active, or none. For
        // motion and buttons the active widget may be one the pointer has left, hence the extra
        // test.
        if (ev.wheel_step != 0) {
            if (active) active->handle_event(ev, screen, im);
        } else if (active && inside(active, ev.mouse_pos)) {
            active->handle_event(ev, screen, im);
        }
    } else {
        if (ev.type == EVENT_KEY_DOWN && ev.key == 9 && (active || focus)) {
            draw_as(active, 0);
            // Stepping starts from the focused widget when there is one, even if the pointer has
            // made another widget active.
            if (focus) {
                active = focus;
                draw_as(active, 0);
                focus = nullptr;
            }
            // Step from the active widget through the chain, wrapping, and
            // visit each widget at most once (the active one last).
            int count = 0;
            for (ifield *f = first; f; f = f->next) count++;
            ifield *p = active, *found = nullptr;
            // With widgets A, B, C and B unselectable, A leads to C and C wraps to A. If only A is
            // selectable the third step comes back to A, and with none selectable the count ends
            // the loop.
            for (int i = 0; i < count && p; i++) {
                p = p->next ? p->next : first;
                if (p->selectable()) {
                    found = p;
                    break;
                }
            }
            active = found;
            if (found) {
                // Keys go to the focus first, and an active widget that wants focus gets none
                // without it, so reaching such a widget this way must also focus it. The key
                // itself is then still delivered, to the newly chosen widget.
                if (found->focus_on_click()) focus = found;
                draw_as(found, 1);
            }
        }
        if (focus)
            focus->handle_event(ev, screen, this);
        else if (active && !active->focus_on_click())
            active->handle_event(ev, screen, this);
    }

    if (v) ev.mouse_pos += v->m_pos;
}

// ----------------------------------------------------------------- windows

int Qwindow::top_border() const { return qw_top + font_height(); }

Qwindow::Qwindow(vx::Vec2<int> pos, vx::Vec2<int> size, ifield *fields, const char *name) {
    const int top = top_border();
    m_backg = static_cast<int16_t>(wm ? wm->medium_color() : 0);
    // Must be set before the loop below, where set_owner adds it to each widget's position.
    m_deco = {qw_left, top};
    // Built with a null image so that nothing is drawn yet; the widgets have no owner and the
    // window no surface at this point.
    inm = new InputManager(static_cast<image *>(nullptr), fields);

    vx::Vec2<int> content{2, 2};
    for (ifield *f = fields; f; f = f->next) {
        f->set_owner(this);
        int x1, y1, x2, y2;
        f->area(x1, y1, x2, y2);
        // The areas are in window coordinates by now, so the extent already includes the left and
        // top frame.
        content.x = std::max(content.x, x2);
        content.y = std::max(content.y, y2);
    }
    // The right frame is still missing from w here. With a left frame of 3, size.x = 100 gives
    // 103. With size.x = -1 and a rightmost widget column of 60 it gives 61, just enough because
    // the column is inclusive.
    long w = size.x >= 0 ? static_cast<long>(qw_left) + size.x : static_cast<long>(content.x) - size.x;
    long h = size.y >= 0 ? static_cast<long>(top) + size.y : static_cast<long>(content.y) - size.y;
    // Sizes beyond what an image can hold are cut to the largest one.
    w = std::clamp(w, 1L, static_cast<long>(IMAGE_MAX_SIDE) - qw_right);
    h = std::clamp(h, 1L, static_cast<long>(IMAGE_MAX_SIDE) - qw_bottom);
    // A negative position counts from the far edge. With xres = 320, w = 103, side frames of 3 and
    // pos.x = -1 this gives 209, and the finished window, 106 wide, ends at column 314.
    if (pos.x < 0) pos.x = static_cast<int>(xres - w + pos.x - qw_left - qw_right - 1);
    if (pos.y < 0) pos.y = static_cast<int>(yres - h + pos.y - top - qw_bottom - 1);
    // Taken before the right and bottom frame are added, so it is the last client pixel: w = 103
    // gives column 102.
    m_corner = {static_cast<int>(w) - 1, static_cast<int>(h) - 1};
    w += qw_right;
    h += qw_bottom;
    // The minimum applies to a size of exactly -1; with side frames of 3 such a window is at least
    // 21 wide.
    if (size.x == -1) w = std::max(w, static_cast<long>(qw_left + qw_right + 15));
    if (size.y == -1) h = std::max(h, static_cast<long>(top + qw_bottom));
    m_pos = pos;
    m_size = {static_cast<int>(w), static_cast<int>(h)};

    m_surf = new image(m_size, nullptr, 2);
    m_surf->clear(m_backg);
    // The window frees its own image; the image list must not.
    image_list.unlink(m_surf);
    inm->screen = m_surf;

    if (name) {
        m_name = name;
        m_has_name = true;
    }
    if (wm) wm->add_window(this);
    // In a constructor this is Qwindow's own redraw, even when a derived class overrides it.
    redraw();
}

Qwindow::Qwindow(const char *name) {
    m_size = {2, 2};
    hidden = true;
    // Given the owner instead of an image, so that the widgets draw into m_surf once one has been
    // set.
    inm = new InputManager(this, nullptr);
    if (name) {
        m_name = name;
        m_has_name = true;
    }
    if (wm) wm->add_window(this);
}

Qwindow::~Qwindow() {
    // This comes first because the manager still reads the window's position, size and place in
    // the list, and must drop its grab and drag pointers before the memory goes.
    if (wm) wm->remove_window(this);
    delete m_surf;
    delete inm;
}

void Qwindow::redraw() {
    if (!wm || !m_surf) return;
    const unsigned char b = static_cast<unsigned char>(wm->bright_color());
    const unsigned char m = static_cast<unsigned char>(wm->medium_color());
    const unsigned char d = static_cast<unsigned char>(wm->dark_color());
    const int top = top_border(), s = qw_left;
    const int w = m_size.x, h = m_size.y;

    m_surf->WidgetBar({0, 0}, {w - 1, h - 1}, b, m, d);
    // The inner bevel swaps the bright and dark colours, so the client area looks sunken. A left
    // frame narrower than 3 gets a single dark point instead.
    if (s >= 3)
        m_surf->WidgetBar({s - 1, top - 1}, {w - s, h - qw_bottom}, d, m, b);
    else
        m_surf->Line({s - 1, top - 1}, {s - 1, top - 1}, d);

    // The close box is sized by the top border: with top = 10 the black square runs from (2, 2) to
    // (8, 7) and the coloured one from (3, 3) to (7, 6).
    m_surf->Bar({2, 2}, {top - 2, top - 3}, static_cast<unsigned char>(wm->black()));
    m_surf->WidgetBar({3, 3}, {top - 3, top - 4}, static_cast<unsigned char>(wm->close_light()),
                      static_cast<unsigned char>(wm->close_fill()),
                      static_cast<unsigned char>(wm->close_dark()));

    if (m_has_name && !m_name.empty() && wm->frame_font()) {
        const int n = static_cast<int>(m_name.size());
        // With top = 10, five characters and a font 8 wide, the strip behind the title ends at 10
        // + 40 + 1 = 51. The sum is done in long and then capped, so a very long name does not
        // overflow int.
        const long right = static_cast<long>(top) + static_cast<long>(n) * wm->frame_font()->Width() + 1;
        m_surf->Bar({top, 1}, {static_cast<int>(std::min<long>(right, IMAGE_MAX_SIDE)), top - 2}, m);
        wm->frame_font()->PutString(m_surf, {top + 1, 1}, m_name, d);
    }
    // This fill wipes the client area, widgets included, so the widgets have to be drawn after it.
    m_surf->Bar(m_deco, m_corner, static_cast<unsigned char>(m_backg));
    inm->redraw();
}

void Qwindow::reconfigure() {
    vx::Vec2<int> content{2, 2};
    for (ifield *f = inm->first; f; f = f->next) {
        // A widget this window already owns keeps its place; one that is new to the chain is
        // shifted into the client area.
        f->set_owner(this);
        int x1, y1, x2, y2;
        f->area(x1, y1, x2, y2);
        content.x = std::max(content.x, x2);
        content.y = std::max(content.y, y2);
    }
    m_size = content;
}

void Qwindow::Resize(vx::Vec2<int> size) {
    size.x = std::clamp(size.x, 1, IMAGE_MAX_SIDE);
    size.y = std::clamp(size.y, 1, IMAGE_MAX_SIDE);
    if (m_surf) m_surf->SetSize(size);
    m_size = size;
}

void *Qwindow::read(int id) {
    ifield *f = inm->get(id);
    return f ? f->read() : nullptr;
}

// ---------------------------------------------------------- window manager

WindowManager::WindowManager(image *screen, palette *pal, int bright, int medium, int dark, KTFont *font)
    : m_bright(bright), m_medium(medium), m_dark(dark), m_font(font), m_frame_font(font), m_pal(pal),
      m_surf(screen) {
    m_eh = new EventHandler(screen, pal);
    // Set once the event source exists. Windows, their frames and post_message all find the
    // manager here, so one manager at a time can serve them.
    wm = this;
    if (pal) {
        m_close[0] = pal->find_closest(179, 11, 0);
        m_close[1] = pal->find_closest(130, 7, 0);
        m_close[2] = pal->find_closest(110, 0, 0);
        m_black = pal->find_closest(0, 0, 0);
    }
}

// Deleting a window unlinks it through wm, which is what moves m_first on and ends the loop. That
// is why wm is cleared after the loop and not before.
WindowManager::~WindowManager() {
    while (m_first) close_window(m_first);
    wm = nullptr;
    delete m_eh;
}

Qwindow *WindowManager::CreateWindow(vx::Vec2<int> pos, vx::Vec2<int> size, ifield *fields, const char *name) {
    if (m_surf) {
        const vx::Vec2<int> screen = m_surf->Size();
        // A position at or past the right or bottom edge is pulled back into view: on a screen 320
        // wide, x = 317 or more becomes 295. Negative positions pass through for the constructor
        // to resolve.
        if (pos.x >= screen.x - 3) pos.x = screen.x - 25;
        if (pos.y >= screen.y - 3) pos.y = screen.y - 10;
    }
    return new Qwindow(pos, size, fields, name);
}

// The destructor does the unlinking and marks the area beneath, so the pointer is dead after this
// call.
void WindowManager::close_window(Qwindow *j) { delete j; }

void WindowManager::add_window(Qwindow *win) {
    if (!win) return;
    // A window already in the list moves to the top instead of being
    // linked in twice, which would close the list into a ring.
    unlink_window(win);
    win->next = nullptr;
    Qwindow **link = &m_first;
    while (*link) link = &(*link)->next;
    *link = win;
}

// Needs the window still in its place in the list and its old rectangle still in m_pos and m_size,
// so callers run it before they unlink, move or resize.
void WindowManager::mark_below(Qwindow *v) {
    bool listed = false;
    for (Qwindow *k = m_first; k; k = k->next)
        if (k == v) listed = true;
    // Without this check the loop would look for v past the end of the list. An unlisted window
    // still has its rectangle marked on the screen.
    if (listed)
        for (Qwindow *k = m_first; k != v; k = k->next)
            if (k->m_surf) k->m_surf->AddDirty(v->m_pos - k->m_pos, v->m_pos - k->m_pos + v->m_size);
    if (m_surf) m_surf->AddDirty(v->m_pos, v->m_pos + v->m_size);
}

void WindowManager::unlink_window(Qwindow *v) {
    for (Qwindow **link = &m_first; *link; link = &(*link)->next)
        if (*link == v) {
            *link = v->next;
            v->next = nullptr;
            return;
        }
}

void WindowManager::remove_window(Qwindow *win) {
    if (!win) return;
    // Dropped here because a later event would otherwise be sent to a window that no longer
    // exists.
    if (m_grab == win) m_grab = nullptr;
    if (m_drag_window == win) {
        m_state = 0;
        m_drag_window = nullptr;
    }
    mark_below(win);
    unlink_window(win);
}

void WindowManager::hide_window(Qwindow *win) {
    if (!win) return;
    mark_below(win);
    unlink_window(win);
    win->hidden = true;
}

void WindowManager::show_window(Qwindow *win) {
    if (!win || !win->hidden) return;
    win->hidden = false;
    if (win->m_surf) win->m_surf->AddDirty({0, 0}, win->m_size);
}

void WindowManager::hide_windows() {
    for (Qwindow *p = m_first; p; p = p->next)
        if (!p->hidden) {
            p->hidden = true;
            // Marking the screen is enough: the other windows are being hidden too, so none of
            // them can show through.
            if (m_surf) m_surf->AddDirty(p->m_pos, p->m_pos + p->m_size);
        }
}

void WindowManager::show_windows() {
    for (Qwindow *p = m_first; p; p = p->next)
        if (p->hidden) {
            p->hidden = false;
            if (p->m_surf) p->m_surf->AddDirty({0, 0}, p->m_size);
        }
}

void WindowManager::move_window(Qwindow *win, int x, int y) {
    if (!win) return;
    // The first mark uses the old position, so what was covered gets repainted; the window's whole
    // image is then marked for its new place.
    mark_below(win);
    win->m_pos = {x, y};
    if (win->m_surf) win->m_surf->AddDirty({0, 0}, win->m_size);
}

void WindowManager::resize_window(Qwindow *win, int w, int h) {
    if (!win) return;
    mark_below(win);
    const vx::Vec2<int> size{std::clamp(w, 1, IMAGE_MAX_SIDE), std::clamp(h, 1, IMAGE_MAX_SIDE)};
    if (win->m_surf) win->m_surf->SetSize(size);
    win->m_size = size;
    win->redraw();
}

void WindowManager::flush_screen() {
    image_descriptor *sd = m_surf ? m_surf->descriptor() : nullptr;
    // Screen areas under a visible window are dropped from the dirty list, since the window's own
    // pixels belong there.
    if (sd)
        for (Qwindow *p = m_first; p; p = p->next)
            if (!p->hidden) sd->DeleteDirty(p->m_pos, p->m_pos + p->m_size);
    update_dirty(m_surf, 0, 0);

    // Each window likewise loses what the windows above it cover, shifted into its own
    // coordinates. With p at (10, 10) and k at (30, 15), the part dropped from p starts at (20,
    // 5).
    for (Qwindow *p = m_first; p; p = p->next) {
        if (p->hidden || !p->m_surf) continue;
        if (image_descriptor *d = p->m_surf->descriptor())
            for (Qwindow *k = p->next; k; k = k->next)
                if (!k->hidden) d->DeleteDirty(k->m_pos - p->m_pos, k->m_pos - p->m_pos + k->m_size);
        update_dirty(p->m_surf, p->m_pos.x, p->m_pos.y);
    }

    Sprite *pointer = m_eh->HasSystemCursor() ? nullptr : m_eh->MouseSprite();
    image *present = video_present_screen();
    // With a system cursor, or with no picture to draw a pointer into, the frame goes out as it
    // is.
    if (!pointer || !pointer->visual || !pointer->save || !present) {
        present_framebuffer();
        return;
    }
    // The pointer goes into the presented picture for this frame only.
    image *visual = pointer->visual, *under = pointer->save;
    const vx::Vec2<int> at = m_eh->GetMousePos() - m_eh->GetMouseHotSpot();
    // The order matters: save the pixels beneath, draw the pointer, show the frame, put the pixels
    // back. Restoring keeps the pointer from leaving a trail when it moves.
    under->PutPart(present, {0, 0}, at, at + visual->Size());
    present->PutImage(visual, at, 1);
    present_framebuffer();
    present->PutPart(under, at, {0, 0}, under->Size());
}

void WindowManager::route(Event &ev, Qwindow *v) {
    ev.window = v;
    v->inm->handle_event(ev, v);
    // A press often changes what widgets show, so the result is put on the display at once; for
    // other events the caller's own flush does that.
    if (ev.type == EVENT_MOUSE_BUTTON) flush_screen();
}

void WindowManager::get_event(Event &ev) {
    m_eh->Get(ev);
    // Recorded before any routing, so key_pressed is also right for keys that arrive during a
    // drag. Codes outside the table are ignored.
    if (ev.key >= 0 && ev.key < 512) {
        if (ev.type == EVENT_KEY_DOWN) key_state[ev.key] = 1;
        else if (ev.type == EVENT_KEY_UP) key_state[ev.key] = 0;
    }

    // While a window is dragged no widget sees an event. The drag ends when no button is down, and
    // that release is turned into EVENT_NONE so the caller does not act on it.
    if (m_state == 1) {
        ev.window = m_drag_window;
        if (ev.type == EVENT_MOUSE_BUTTON && ev.mouse_buttons == 0) {
            m_state = 0;
            m_drag_window = nullptr;
            ev.type = EVENT_NONE;
        } else if (ev.type == EVENT_POINTER_MOTION && m_drag_window) {
            const vx::Vec2<int> to = ev.mouse_pos + m_drag_offset;
            move_window(m_drag_window, to.x, to.y);
        }
        return;
    }

    // The list runs from bottom to top, so the last match is the window the user sees.
    Qwindow *under = nullptr;
    for (Qwindow *p = m_first; p; p = p->next)
        if (!p->hidden && window_contains(p, ev.mouse_pos)) under = p;
    if (!under && !m_grab) {
        ev.window = nullptr;
        return;
    }
    // The frame test below uses the window under the pointer even when another holds the grab, so
    // its title bar still works.
    Qwindow *v = under ? under : m_grab;

    if (ev.type == EVENT_MOUSE_BUTTON && ev.mouse_buttons == MOUSE_LEFT && ev.mouse_pos.x >= v->m_pos.x &&
        ev.mouse_pos.x < v->m_pos.x + v->m_size.x && ev.mouse_pos.y >= v->m_pos.y &&
        ev.mouse_pos.y < v->m_pos.y + v->top_border()) {
        // The leftmost 11 columns of the top border ask for a close. The window itself is not
        // touched; the caller receives the event and decides.
        if (ev.mouse_pos.x - v->m_pos.x <= 10) {
            ev.type = EVENT_CLOSE_WINDOW;
            ev.window = v;
            return;
        }
        if (!v->movable) {
            route(ev, v);
            return;
        }
        // The end of the list is the top, so a window without a successor needs no repaint when it
        // is raised.
        const bool was_top = v->next == nullptr;
        unlink_window(v);
        add_window(v);
        if (!was_top) {
            if (v->m_surf) v->m_surf->AddDirty({0, 0}, v->m_size);
            flush_screen();
        }
        m_state = 1;
        m_drag_window = v;
        // Kept so that the window does not jump to the pointer: at (100, 50) and pressed at (120,
        // 55) the offset is (-20, -5), and a mouse at (130, 60) then puts it at (110, 55).
        m_drag_offset = v->m_pos - ev.mouse_pos;
        ev.type = EVENT_NONE;
        ev.window = v;
        return;
    }

    // From here on the grabbing window takes precedence over the one under the pointer.
    Qwindow *target = m_grab ? m_grab : under;
    // Turned into a close request before routing, so widgets do not receive this key press.
    if (ev.type == EVENT_KEY_DOWN && ev.key == 27) {
        ev.type = EVENT_CLOSE_WINDOW;
        ev.window = target;
        return;
    }
    route(ev, target);
}
