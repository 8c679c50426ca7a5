#pragma once
// Looking at the network windows and pressing their buttons as a person
// does, through the window manager of the shell's test game.

#include <string>
#include <vector>

#include "gui/widgets.h"
#include "gui/window.h"
#include "platform/event.h"

namespace ferox::test {

// A left click at a point of the screen: the pointer moves there, the
// button goes down and up.
inline void click_at(vx::Vec2<int> pos) {
    wm->event_source()->SetMousePos(pos);
    Event m;
    m.type = EVENT_POINTER_MOTION;
    m.mouse_pos = pos;
    wm->event_source()->Push(m);
    Event d = m;
    d.type = EVENT_MOUSE_BUTTON;
    d.mouse_buttons = MOUSE_LEFT;
    wm->event_source()->Push(d);
    Event u = d;
    u.mouse_buttons = 0;
    wm->event_source()->Push(u);
}

// Where a widget of a window is on the screen (its middle).
inline vx::Vec2<int> on_screen(Qwindow *w, ifield *f) {
    int x1, y1, x2, y2;
    f->area(x1, y1, x2, y2);
    return w->m_pos + vx::Vec2<int>{(x1 + x2) / 2, (y1 + y2) / 2};
}

// The topmost window, or null.
inline Qwindow *top() {
    Qwindow *w = wm->first_window();
    while (w && w->next) w = w->next;
    return w;
}

// The texts of a window's info fields, in order.
inline std::vector<std::string> texts_of(Qwindow *w) {
    std::vector<std::string> out;
    for (ifield *f = w ? w->inm->first : nullptr; f; f = f->next)
        if (auto *i = dynamic_cast<info_field *>(f)) out.push_back(static_cast<const char *>(i->read()));
    return out;
}

// The window's field with this id, or null.
inline ifield *field_with_id(Qwindow *w, int id) {
    for (ifield *f = w ? w->inm->first : nullptr; f; f = f->next)
        if (f->m_id == id) return f;
    return nullptr;
}

}  // namespace ferox::test
