/*
 * Shows the progress of long tasks in small stacked windows. Hooks placed in
 * ferox::progress_services forward reports to stat_man, and gui_status_manager keeps the tasks as
 * a linked stack, newest first. push only records a task; update, which acts on the newest node
 * alone, opens its window once the task has run long enough and redraws the bar afterwards. pop
 * deletes the node, and with it the picture and the window.
 */
#include "gui/progress.h"

#include <algorithm>
#include <cstring>

#include "base/progress.h"
#include "gui/window.h"
#include "media/font.h"
#include "media/image.h"
#include "platform/setup.h"

status_manager *stat_man = nullptr;

namespace {
void push_to_stat_man(const char *name) {
    if (stat_man) stat_man->push(name, nullptr);
}
void update_stat_man(int percent) {
    if (stat_man) stat_man->update(percent);
}
void pop_stat_man() {
    if (stat_man) stat_man->pop();
}
}  // namespace

// The hooks look up stat_man at each call, so this may run before a manager exists and need not be
// repeated when it changes.
void install_progress_windows() {
    ferox::progress_services.push = push_to_stat_man;
    ferox::progress_services.update = update_stat_man;
    ferox::progress_services.pop = pop_stat_man;
}

gui_status_node::gui_status_node(const char *name_, visual_object *picture_, gui_status_node *next_)
    : name(name_ ? name_ : ""), next(next_), picture(picture_) {}

gui_status_node::~gui_status_node() {
    delete picture;
    if (window && wm) wm->close_window(window);
}

gui_status_manager::~gui_status_manager() {
    while (m_first) pop();
}

void gui_status_manager::push(const char *name, visual_object *picture) {
    m_first = new gui_status_node(name, picture, m_first);
}

void gui_status_manager::pop() {
    gui_status_node *node = m_first;
    if (!node) return;
    // Unlink first, so that m_first never names a deleted node.
    m_first = node->next;
    // Only a window that went needs the screen flushed at once: a task that
    // never showed one changed nothing there, and a start-up that loads
    // hundreds of short script files would otherwise present a frame for
    // each of them.
    const bool had_window = node->window != nullptr;
    delete node;
    if (had_window && wm) wm->flush_screen();
}

void gui_status_manager::update(int percent) {
    gui_status_node *node = m_first;
    if (!node) return;
    if (node->window) {
        // Only a rise over the recorded percentage costs a redraw and a flush, so a loop may
        // report the same value many times cheaply.
        if (percent > node->shown_percent) {
            node->shown_percent = percent;
            draw_bar(node, percent);
            if (wm) wm->flush_screen();
        }
        return;
    }
    // There is no timer: the age is tested only here, so a task that makes no update call after
    // its first second stays without a window.
    time_marker now;
    if (now.diff_time(&node->start) > 1.0) show(node, percent);
}

void gui_status_manager::show(gui_status_node *node, int percent) {
    if (!wm || !wm->font()) return;
    KTFont *font = wm->font();
    const int cw = font->Width(), ch = font->Height();

    // Names come from file and level names: keep the window inside what an
    // image can hold however long they are.
    long width = static_cast<long>(node->name.size()) * cw + 10;
    long height = 2L * (ch + 5);
    if (node->picture) {
        width = std::max(width, static_cast<long>(node->picture->width()) / 2);
        height += node->picture->height();
    }
    width = std::clamp(width, 1L, static_cast<long>(IMAGE_MAX_SIDE));
    height = std::clamp(height, 1L, static_cast<long>(IMAGE_MAX_SIDE));

    int y = 10;
    // Nodes whose tasks never opened a window are passed over. With the nearest open one at y 10
    // and its m_corner.y at 40, the new window goes to y 55.
    for (gui_status_node *below = node->next; below; below = below->next)
        if (below->window) {
            y = below->window->y() + below->window->m_corner.y + 5;
            break;
        }
    const int x = xres / 2 - static_cast<int>(width) / 2;

    Qwindow *win = wm->CreateWindow({x, y}, {static_cast<int>(width), static_cast<int>(height)}, nullptr, "status");
    node->window = win;
    image *surf = win->m_surf;
    const vx::Vec2<int> name_pos{win->m_deco.x + 1, win->m_deco.y + ch / 2};
    font->PutString(surf, name_pos, node->name, wm->black());
    font->PutString(surf, name_pos, node->name, wm->bright_color());
    if (node->picture)
        node->picture->draw(surf, (win->m_corner.x - win->m_deco.x) / 2 - node->picture->width() / 2,
                            win->m_deco.y + ch / 2 + ch + 5, nullptr);
    draw_bar(node, percent);
    wm->flush_screen();
}

void gui_status_manager::draw_bar(gui_status_node *node, int percent) {
    if (!node || !node->window || !wm || !wm->font()) return;
    image *surf = node->window->m_surf;
    const int ch = wm->font()->Height();
    const int cx = node->window->m_deco.x;
    const int x2 = node->window->m_corner.x, y2 = node->window->m_corner.y;
    // Black frame, dark trough, then the bright part, each one pixel further in. Repainting the
    // trough every time wipes whatever length the bar had before.
    surf->Bar({cx + 1, y2 - ch - 1}, {x2 - 1, y2 - 1}, static_cast<unsigned char>(wm->black()));
    surf->Bar({cx + 2, y2 - ch}, {x2 - 2, y2 - 2}, static_cast<unsigned char>(wm->dark_color()));
    if (percent != 0) {
        // Wide enough not to overflow for any percentage; the image clips.
        const long long end = cx + static_cast<long long>(percent) * (x2 - cx - 6) / 100;
        surf->Bar({cx + 3, y2 - ch + 1}, {static_cast<int>(std::clamp<long long>(end, -1, IMAGE_MAX_SIDE)), y2 - 3},
                  static_cast<unsigned char>(wm->bright_color()));
    }
}
