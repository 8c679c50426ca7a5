#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gui/progress.h"
#include "gui/tools.h"
#include "gui_fixture.h"
#include "media/filter.h"

using namespace gui_test;

namespace {

// A plain block of one colour of the icons' palette, drawn through the
// filter; counts how many blocks are gone.
class Block : public visual_object {
public:
    Block(int w, int h, int colour, int *deleted) : w_(w), h_(h), c_(colour), deleted_(deleted) {}
    ~Block() override { ++*deleted_; }
    void draw(image *screen, int x, int y, Filter *filter) override {
        screen->Bar({x, y}, {x + w_ - 1, y + h_ - 1}, static_cast<unsigned char>(filter ? filter->Get(c_) : c_));
    }
    int width() override { return w_; }
    int height() override { return h_; }

    int w_, h_, c_;
    int *deleted_;
};

Event mouse_at(int type, int x, int y, int buttons = 0) {
    Event e;
    e.type = type;
    e.mouse_pos = {x, y};
    e.mouse_buttons = buttons;
    return e;
}

using ToolPickers = GuiTest;

// Icons drawn for a palette whose colour 5 is pure red, shown on the test
// palette where red is at 201 only after a remap.
std::unique_ptr<palette> icon_palette() {
    auto p = std::make_unique<palette>(256);
    for (int i = 0; i < 256; i++) p->set(i, 0, 0, 0);
    p->set(5, 130, 7, 0);
    p->set(6, 110, 0, 0);
    return p;
}

TEST_F(ToolPickers, ItemsAreTheLargestIconAndMovingPostsTheToolId) {
    int deleted = 0;
    auto icons_pal = icon_palette();
    visual_object *icons[] = {new Block(16, 16, 5, &deleted), new Block(20, 8, 6, &deleted),
                              new Block(4, 4, 5, &deleted)};
    int ids[] = {101, 102, 103};
    Qwindow *w = wm->CreateWindow({0, 0}, {200, 150},
                                  new tool_picker(5, 5, 9, 3, icons, ids, 3, icons_pal.get(), pal_.get(), nullptr));
    icons_pal.reset();  // the picker keeps its own copy
    auto *t = static_cast<tool_picker *>(w->inm->first);
    EXPECT_EQ(t->item_width(), 20);
    EXPECT_EQ(t->item_height(), 16);
    EXPECT_EQ(t->total(), 3);
    EXPECT_EQ(t->activate_on_mouse_move(), 1);

    // Drawn: the current tool on bright, the others on black, each icon
    // through the remap to the palette in use.
    image *img = w->m_surf;
    const int ix = t->m_pos.x + 2, iy = t->m_pos.y + 2;
    EXPECT_EQ(img->Pixel({ix, iy}), CLOSE_FILL);
    EXPECT_EQ(img->Pixel({ix + 17, iy + 1}), BRIGHT);      // beside the 16-wide icon
    EXPECT_EQ(img->Pixel({ix, iy + 16}), CLOSE_DARK);      // second icon
    EXPECT_EQ(img->Pixel({ix + 1, iy + 16 + 9}), 0);       // below it, on black
    EXPECT_EQ(img->Pixel({ix + 5, iy + 32 + 1}), 0);

    take_messages();
    t->handle_event(*std::make_unique<Event>(mouse_at(EVENT_POINTER_MOTION, ix + 3, iy + 16 + 3)), img, w->inm);
    auto got = take_messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message_id, 102);
    EXPECT_EQ(got[0].message_data, nullptr);
    EXPECT_EQ(t->cur_sel, 1);
    EXPECT_EQ(img->Pixel({ix + 1, iy + 16 + 9}), BRIGHT);

    t->handle_down(img, w->inm);
    got = take_messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message_id, 103);
    t->handle_up(img, w->inm);
    t->handle_up(img, w->inm);
    got = take_messages();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].message_id, 101);

    // A click on another tool picks it at once.
    t->handle_event(*std::make_unique<Event>(mouse_at(EVENT_MOUSE_BUTTON, ix + 3, iy + 32 + 1, MOUSE_LEFT)), img,
                    w->inm);
    got = take_messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message_id, 103);

    wm->close_window(w);
    EXPECT_EQ(deleted, 3);
}

TEST_F(ToolPickers, RemapRedrawsThroughTheNewPalette) {
    int deleted = 0;
    auto icons_pal = icon_palette();
    visual_object *icons[] = {new Block(8, 8, 5, &deleted)};
    int ids[] = {7};
    Qwindow *w = wm->CreateWindow({0, 0}, {200, 150},
                                  new tool_picker(5, 5, 9, 2, icons, ids, 1, icons_pal.get(), pal_.get(), nullptr));
    auto *t = static_cast<tool_picker *>(w->inm->first);
    const int ix = t->m_pos.x + 2, iy = t->m_pos.y + 2;
    ASSERT_EQ(w->m_surf->Pixel({ix, iy}), CLOSE_FILL);

    // The palette in use now has that red at 33 instead.
    auto other = test_palette();
    other->set(CLOSE_FILL, 0, 0, 255);
    other->set(33, 130, 7, 0);
    t->remap(other.get(), w->m_surf);
    EXPECT_EQ(w->m_surf->Pixel({ix, iy}), 33);
    EXPECT_EQ(t->map->Get(5), 33);
    wm->close_window(w);
    EXPECT_EQ(deleted, 1);
}

TEST_F(ToolPickers, NoIconsDrawNothing) {
    tool_picker t(0, 0, 1, 3, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(t.total(), 0);
    image screen({100, 100}, nullptr, 2);
    screen.clear(1);
    t.draw_first(&screen);
    t.handle_event(*std::make_unique<Event>(mouse_at(EVENT_MOUSE_BUTTON, 3, 3, MOUSE_LEFT)), &screen, nullptr);
    t.remap(pal_.get(), &screen);
}

// The progress windows still take any visual_object as their picture.
TEST(VisualObject, IsSharedWithTheProgressWindows) {
    int deleted = 0;
    { gui_status_node node("task", new Block(2, 2, 1, &deleted), nullptr); }
    EXPECT_EQ(deleted, 1);
}

}  // namespace
