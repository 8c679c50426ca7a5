// A widget for routing tests: a box of a fixed size that records what it
// is asked to draw and which events reach it.
#pragma once

#include <string>
#include <vector>

#include "gui/window.h"
#include "media/image.h"
#include "platform/event.h"

namespace gui_test {

// Drawing and event callbacks append to public logs that the class never clears, so a test reads
// them as running totals since construction.
class Probe : public ifield {
public:
    Probe(int x, int y, int w, int h, int id, ifield *next_ = nullptr, bool can_select = true,
          bool click_focus = false)
        : m_w(w), m_h(h), m_select(can_select), m_click_focus(click_focus) {
        m_pos = {x, y};
        m_id = id;
        next = next_;
    }
    // Both corners are inclusive: x = 10 with a width of 5 gives x2 = 14, the same box the drawing
    // methods cover.
    void area(int &x1, int &y1, int &x2, int &y2) override {
        x1 = m_pos.x, y1 = m_pos.y, x2 = m_pos.x + m_w - 1, y2 = m_pos.y + m_h - 1;
    }
    void draw_first(image *screen) override {
        firsts++;
        screen->Bar(m_pos, {m_pos.x + m_w - 1, m_pos.y + m_h - 1}, 30);
    }
    // The border colour, 31 for any non-zero active and 32 for zero, lets a pixel check confirm
    // the last look logged.
    void draw(int active, image *screen) override {
        looks.push_back(active);
        screen->Rectangle(m_pos, {m_pos.x + m_w - 1, m_pos.y + m_h - 1}, active ? 31 : 32);
    }
    // Stores a copy and leaves the caller's event unchanged; got[i] and managers[i] describe the
    // same call.
    void handle_event(Event &ev, image *, InputManager *im) override {
        got.push_back(ev);
        managers.push_back(im);
    }
    int selectable() override { return m_select; }
    int focus_on_click() override { return m_click_focus; }
    void *read() override { return &value; }

    int m_w, m_h;
    bool m_select, m_click_focus;
    int value = 0;
    int firsts = 0;
    std::vector<int> looks;
    std::vector<Event> got;
    std::vector<InputManager *> managers;
};

}  // namespace gui_test
