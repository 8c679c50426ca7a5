#include <SDL3/SDL_timer.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/progress.h"
#include "gui/progress.h"
#include "gui_fixture.h"

using namespace gui_test;

namespace {

// A solid block of colour; counts how often it is drawn and deleted.
class Block : public visual_object {
public:
    Block(int w, int h, int colour, int *deleted) : w_(w), h_(h), colour_(colour), deleted_(deleted) {}
    ~Block() override { ++*deleted_; }
    void draw(image *screen, int x, int y, Filter *filter) override {
        EXPECT_EQ(filter, nullptr);
        screen->Bar({x, y}, {x + w_ - 1, y + h_ - 1}, static_cast<unsigned char>(colour_));
        drawn_at = {x, y};
    }
    int width() override { return w_; }
    int height() override { return h_; }
    vx::Vec2<int> drawn_at{-1, -1};

private:
    int w_, h_, colour_;
    int *deleted_;
};

class Progress : public GuiTest {
protected:
    // Makes the top task look as if it had been pushed long ago.
    static void age(gui_status_manager &m) {
        while (SDL_GetTicksNS() < 1'200'000'000ULL) SDL_Delay(50);
        m.top()->start.nanoseconds = 0;
    }
    static int windows() {
        int n = 0;
        for (Qwindow *w = wm->first_window(); w; w = w->next) n++;
        return n;
    }
    static int pixel(Qwindow *w, int x, int y) { return w->m_surf->scan_line(y)[x]; }
    // The last column of the bright part of the bar, or cx + 2 when none.
    static int bright_end(Qwindow *w) {
        const int y = w->m_corner.y - 3;
        int x = w->m_deco.x + 2;
        while (pixel(w, x + 1, y) == BRIGHT) x++;
        return x;
    }
};

}  // namespace

TEST_F(Progress, ShortTaskShowsNothing) {
    gui_status_manager m;
    m.push("quick", nullptr);
    for (int p : {0, 50, 100}) m.update(p);
    EXPECT_EQ(windows(), 0);
    m.pop();
    EXPECT_EQ(m.top(), nullptr);
    m.pop();  // an empty stack stays empty
    m.update(10);
    EXPECT_EQ(windows(), 0);
}

TEST_F(Progress, WindowAfterOneSecondAndBarOnlyGrows) {
    gui_status_manager m;
    m.push("Loading", nullptr);
    m.update(20);
    ASSERT_EQ(windows(), 0);
    age(m);
    m.update(30);
    ASSERT_EQ(windows(), 1);
    Qwindow *w = m.top()->window;
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->name(), "status");
    const int width = 7 * CW + 10, height = 2 * CH + 10;
    EXPECT_EQ(w->m_corner.x - w->m_deco.x + 1, width);
    EXPECT_EQ(w->m_corner.y - w->m_deco.y + 1, height);
    EXPECT_EQ(w->x(), 320 / 2 - width / 2);
    EXPECT_EQ(w->y(), 10);
    // The showing step draws the percentage given but does not record it.
    EXPECT_EQ(m.top()->shown_percent, 0);

    const int cx = w->m_deco.x, x2 = w->m_corner.x, y2 = w->m_corner.y;
    // Name: one bright pixel per character, first at (cx + 1, cy + ch / 2).
    EXPECT_EQ(pixel(w, cx + 1, w->m_deco.y + CH / 2), BRIGHT);
    EXPECT_EQ(pixel(w, cx + 1 + 6 * CW, w->m_deco.y + CH / 2), BRIGHT);
    EXPECT_EQ(pixel(w, cx + 2, w->m_deco.y + CH / 2), MEDIUM);
    // Black frame, dark trough, bright fill.
    EXPECT_EQ(pixel(w, cx + 1, y2 - 1), 0);
    EXPECT_EQ(pixel(w, x2 - 1, y2 - CH - 1), 0);
    EXPECT_EQ(pixel(w, cx + 2, y2 - 2), DARK);
    EXPECT_EQ(pixel(w, x2 - 2, y2 - CH), DARK);
    EXPECT_EQ(pixel(w, cx + 3, y2 - CH + 1), BRIGHT);
    EXPECT_EQ(bright_end(w), cx + 30 * (x2 - cx - 6) / 100);

    struct Step {
        int percent, shown, end_percent;
    } steps[] = {{50, 50, 50}, {40, 50, 50}, {50, 50, 50}, {0, 50, 50}, {100, 100, 100}};
    for (const Step &s : steps) {
        m.update(s.percent);
        EXPECT_EQ(m.top()->shown_percent, s.shown) << s.percent;
        EXPECT_EQ(bright_end(w), cx + s.end_percent * (x2 - cx - 6) / 100) << s.percent;
    }
    // At 100 the fill stops four pixels before the trough's right end.
    EXPECT_EQ(bright_end(w), x2 - 6);
    EXPECT_EQ(pixel(w, x2 - 5, y2 - 3), DARK);

    m.pop();
    EXPECT_EQ(windows(), 0);
}

TEST_F(Progress, NoBrightBarAtZero) {
    gui_status_manager m;
    m.push("x", nullptr);
    age(m);
    m.update(0);
    Qwindow *w = m.top()->window;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(pixel(w, w->m_deco.x + 3, w->m_corner.y - 3), DARK);
}

TEST_F(Progress, NestedWindowsStackDownwards) {
    gui_status_manager m;
    m.push("outer", nullptr);
    age(m);
    m.update(10);
    Qwindow *outer = m.top()->window;
    ASSERT_NE(outer, nullptr);

    m.push("inner", nullptr);
    m.update(10);
    EXPECT_EQ(m.top()->window, nullptr);  // still within its first second
    age(m);
    m.update(10);
    Qwindow *inner = m.top()->window;
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->y(), outer->y() + outer->m_corner.y + 5);

    // A task below one without a window still finds the outer one.
    m.push("middle", nullptr);
    m.push("deepest", nullptr);
    age(m);
    m.update(1);
    EXPECT_EQ(m.top()->window->y(), inner->y() + inner->m_corner.y + 5);
    m.pop();
    m.pop();
    EXPECT_EQ(windows(), 2);
    m.pop();
    EXPECT_EQ(windows(), 1);
    EXPECT_EQ(wm->first_window(), outer);
}

TEST_F(Progress, PictureSizesWindowAndIsOwned) {
    int deleted = 0;
    {
        gui_status_manager m;
        auto *wide = new Block(200, 12, 99, &deleted);
        m.push("ab", wide);
        age(m);
        m.update(5);
        Qwindow *w = m.top()->window;
        ASSERT_NE(w, nullptr);
        // Half the picture's width is more than the name needs.
        EXPECT_EQ(w->m_corner.x - w->m_deco.x + 1, 100);
        EXPECT_EQ(w->m_corner.y - w->m_deco.y + 1, 12 + 2 * (CH + 5));
        EXPECT_EQ(wide->drawn_at.x, (w->m_corner.x - w->m_deco.x) / 2 - 100);
        EXPECT_EQ(wide->drawn_at.y, w->m_deco.y + CH / 2 + CH + 5);

        auto *small = new Block(4, 3, 98, &deleted);
        m.push("a much longer name", small);
        EXPECT_EQ(deleted, 0);
        age(m);
        m.update(5);
        Qwindow *w2 = m.top()->window;
        ASSERT_NE(w2, nullptr);
        EXPECT_EQ(w2->m_corner.x - w2->m_deco.x + 1, 18 * CW + 10);
        const int px = (w2->m_corner.x - w2->m_deco.x) / 2 - 2, py = w2->m_deco.y + CH / 2 + CH + 5;
        EXPECT_EQ(pixel(w2, px, py), 98);
        EXPECT_EQ(pixel(w2, px + 3, py), 98);
        m.pop();
        EXPECT_EQ(deleted, 1);
        // The destructor pops what is left.
    }
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(windows(), 0);
}

TEST_F(Progress, WindowReachesTheScreenAtOnce) {
    gui_status_manager m;
    main_screen->clear(0);
    m.push("Loading", nullptr);
    age(m);
    m.update(100);
    Qwindow *w = m.top()->window;
    ASSERT_NE(w, nullptr);
    // The bar is on the screen without any further flush.
    const int sx = w->x() + w->m_deco.x + 3, sy = w->y() + w->m_corner.y - 3;
    EXPECT_EQ(video_present_screen()->Pixel({sx, sy}), BRIGHT);
    m.pop();
    EXPECT_EQ(video_present_screen()->Pixel({sx, sy}), 0);
}

TEST_F(Progress, GlobalIsThroughTheInterface) {
    EXPECT_EQ(stat_man, nullptr);
    stat_man = new gui_status_manager;
    stat_man->push("t", nullptr);
    stat_man->update(3);
    delete stat_man;
    stat_man = nullptr;
    EXPECT_EQ(windows(), 0);
}

// What the shared progress reports become once the windows answer them.
class Recorder : public status_manager {
public:
    void push(const char *name, visual_object *picture) override {
        log.push_back(std::string("push ") + name + (picture ? " picture" : ""));
    }
    void update(int percent) override { log.push_back("update " + std::to_string(percent)); }
    void pop() override { log.push_back("pop"); }
    std::vector<std::string> log;
};

TEST_F(Progress, SharedReportsReachTheManagerWhileItExists) {
    const ferox::ProgressServices saved = ferox::progress_services;
    install_progress_windows();
    // No manager yet: reports are dropped.
    ferox::progress_push("early");
    ferox::progress_update(1);
    ferox::progress_pop();

    Recorder recorder;
    stat_man = &recorder;
    ferox::progress_push("Loading");
    ferox::progress_update(40);
    ferox::progress_pop();
    stat_man = nullptr;
    ferox::progress_push("late");
    ferox::progress_services = saved;

    EXPECT_EQ(recorder.log, (std::vector<std::string>{"push Loading", "update 40", "pop"}));
}
