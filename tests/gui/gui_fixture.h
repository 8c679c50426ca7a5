// A window manager over a real (dummy-driver) framebuffer, with a palette
// whose interface and close-box colours are known and a font drawn in code.
#pragma once

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/window.h"
#include "media/font.h"
#include "media/image.h"
#include "media/palette.h"
#include "platform/event.h"
#include "platform/settings.h"
#include "platform/setup.h"
#include "platform/video.h"

namespace gui_test {

// Palette indices the fixture gives the manager.
constexpr int BRIGHT = 250, MEDIUM = 128, DARK = 60;
constexpr int CLOSE_LIGHT = 200, CLOSE_FILL = 201, CLOSE_DARK = 202;
// Colour of the glyph pixels of the test font.
constexpr int GLYPH = 77;
// Cell size of the test font.
constexpr int CW = 8, CH = 10;

// Grey ramp with the three reds of the close box at 200-202 (and no other
// red anywhere), index 0 black.
inline std::unique_ptr<palette> test_palette() {
    auto p = std::make_unique<palette>(256);
    for (int i = 0; i < 256; i++) {
        unsigned char g = static_cast<unsigned char>(i < 20 ? 20 + i : i);
        p->set(i, g, g, g);
    }
    p->set(0, 0, 0, 0);
    p->set(CLOSE_LIGHT, 179, 11, 0);
    p->set(CLOSE_FILL, 130, 7, 0);
    p->set(CLOSE_DARK, 110, 0, 0);
    return p;
}

// Every printable glyph is one pixel in its cell's upper-left corner, so a
// drawn text shows one pixel per character at the cell origins.
inline std::unique_ptr<KTFont> test_font() {
    image pict({CW * 32, CH * 8});
    pict.clear(0);
    for (int c = 33; c < 127; c++) pict.PutPixel({(c % 32) * CW, (c / 32) * CH}, GLYPH);
    pict.PutPixel({('*' % 32) * CW, ('*' / 32) * CH}, GLYPH);
    return std::make_unique<KTFont>(&pict);
}

class GuiTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
        saved_ = settings;
        settings.video.fullscreen = false;
        settings.video.window_scale = 1;
        settings.video.widescreen_support = false;
        settings.general.grab_input = false;
        xres = 320;
        yres = 200;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        set_mode();
        pal_ = test_palette();
        pal_->load();
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        ASSERT_NE(main_screen, nullptr);
        font_ = test_font();
        set_frame_size(3);
        manager_ = std::make_unique<WindowManager>(main_screen, pal_.get(), BRIGHT, MEDIUM, DARK, font_.get());
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    }

    void TearDown() override {
        manager_.reset();
        font_.reset();
        close_graphics();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        settings = saved_;
        set_frame_size(3);
    }

    // Height of the top frame with the test font.
    static int T() { return 2 + CH; }

    static Event mouse(int type, vx::Vec2<int> pos, int buttons = 0) {
        Event e;
        e.type = type;
        e.mouse_pos = pos;
        e.mouse_buttons = buttons;
        return e;
    }
    static Event key(int type, int code, vx::Vec2<int> pos = {0, 0}) {
        Event e;
        e.type = type;
        e.key = code;
        e.mouse_pos = pos;
        return e;
    }
    static Event text(const std::string &t, vx::Vec2<int> pos = {0, 0}) {
        Event e;
        e.type = EVENT_TEXT;
        e.text = t;
        e.mouse_pos = pos;
        return e;
    }

    // Empties the event source's queue; returns the widget messages in it.
    std::vector<Event> take_messages() {
        std::vector<Event> got;
        while (wm->event_source()->QueueSize() > 0) {
            Event e;
            wm->event_source()->Get(e);
            if (e.type == EVENT_WIDGET_MESSAGE) got.push_back(e);
        }
        return got;
    }

    // Feeds one event through the manager's routing.
    Event route(Event e) {
        wm->event_source()->Push(e);
        Event out;
        wm->get_event(out);
        return out;
    }
    // Routes events until the queue is empty; returns what came out, empty
    // events left out.
    std::vector<Event> route_all(std::vector<Event> in) {
        for (auto &e : in) wm->event_source()->Push(e);
        std::vector<Event> out;
        while (wm->event_source()->QueueSize() > 0) {
            Event e;
            wm->get_event(e);
            if (e.type != EVENT_NONE) out.push_back(e);
        }
        return out;
    }

    static int dirty_count(image *im) { return im->descriptor()->dirties.count(); }
    static bool dirty_covers(image *im, vx::Vec2<int> p) {
        for (linked_node *n = im->descriptor()->dirties.first(); n;) {
            auto *r = static_cast<dirty_rect *>(n);
            if (p.x >= r->dx1 && p.x <= r->dx2 && p.y >= r->dy1 && p.y <= r->dy2) return true;
            n = n->next();
            if (n == im->descriptor()->dirties.first()) break;
        }
        return false;
    }

    std::unique_ptr<palette> pal_;
    std::unique_ptr<KTFont> font_;
    std::unique_ptr<WindowManager> manager_;
    Settings saved_;
};

}  // namespace gui_test
