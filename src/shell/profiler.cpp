/*
 * Collects seconds per object type and draws the largest totals as bars. profile_init sizes the
 * list and opens the window, profile_add_time adds to it during play, and profile_update ranks a
 * copy and paints it. Stopping, restarting and the window's close request all go through
 * close_profiler, which keeps the list, the window and the profiling flag in step. Calls made
 * while it is off find an empty list or no window and do nothing.
 */
#include "shell/profiler.h"

#include <algorithm>

#include "bindings/services.h"
#include "gui/window.h"
#include "media/font.h"
#include "media/image.h"
#include "platform/event.h"
#include "shell/game.h"
#include "world/chars.h"
#include "world/services.h"

namespace ferox {

namespace {

// Indexed by type number; the chart sorts a copy, so that time the world
// adds between two frames (drawing calls are timed too) always lands on
// the type it belongs to.
std::vector<profile_entry> prof_list;
Qwindow *prof_win = nullptr;

// Also runs when nothing is open, since profile_init starts with it; each step copes with a null
// window.
void close_profiler() {
    // The window's place is kept for the next time it opens.
    if (prof_win && editor_services.set_preference) {
        // The position has to be read before the window is closed below.
        editor_services.set_preference("profile x", prof_win->m_pos.x);
        editor_services.set_preference("profile y", prof_win->m_pos.y);
    }
    prof_list.clear();
    prof_list.shrink_to_fit();
    if (prof_win && wm) wm->close_window(prof_win);
    prof_win = nullptr;
    profiling = false;
}

}  // namespace

bool p_sorter(const profile_entry &a, const profile_entry &b) { return a.total > b.total; }

void profile_init() {
    // Closing first stores the place of a window still open, so the preferences read below already
    // hold it.
    close_profiler();
    // A negative count would turn into a huge size_t, hence the floor of 0.
    prof_list.resize(static_cast<size_t>(std::max(total_objects, 0)));
    profile_reset();
    profiling = true;
    if (!wm) return;
    const int x = editor_services.get_preference ? editor_services.get_preference("profile x", -1) : -1;
    const int y = editor_services.get_preference ? editor_services.get_preference("profile y", -1) : -1;
    KTFont *font = console_font ? console_font : wm->font();
    const int cw = font ? font->Width() : 8, ch = font ? font->Height() : 8;
    prof_win = wm->CreateWindow({x, y}, {20 * cw, (prof_height + 1) * ch}, nullptr, "PROFILE");
}

void profile_toggle() {
    // Without a window manager the profiler runs with no window, so either sign counts as running.
    if (prof_win || profiling)
        close_profiler();
    else
        profile_init();
}

bool profile_handle_event(Event &ev) {
    if (ev.type != EVENT_CLOSE_WINDOW || !prof_win || ev.window != prof_win) return false;
    close_profiler();
    return true;
}

void profile_reset() {
    for (size_t i = 0; i < prof_list.size(); i++) prof_list[i] = {static_cast<int>(i), 0.0f};
}

void profile_uninit() { close_profiler(); }

void profile_add_time(int type, float seconds) {
    if (!profiling || type < 0 || static_cast<size_t>(type) >= prof_list.size()) return;
    prof_list[static_cast<size_t>(type)].total += seconds;
}

const std::vector<profile_entry> &profile_totals() { return prof_list; }

std::vector<profile_entry> profile_ranking() {
    std::vector<profile_entry> order = prof_list;
    // The copy starts in type order and the sort is stable, so types with equal totals keep that
    // order and their rows do not swap between frames.
    std::stable_sort(order.begin(), order.end(), p_sorter);
    return order;
}

Qwindow *profile_window() { return prof_win; }

void profile_update() {
    if (!profiling || !prof_win || !prof_win->m_surf || !wm) return;
    const std::vector<profile_entry> order = profile_ranking();
    // Written as a negation so that a NaN total is turned away too; what passes can serve as the
    // divisor for the shares.
    if (order.empty() || !(order[0].total > 0.0f)) return;

    image *im = prof_win->m_surf;
    const int left = prof_win->m_deco.x, top = prof_win->m_deco.y;
    const int right = prof_win->m_corner.x, bottom = prof_win->m_corner.y;
    vx::Vec2<int> old_ul, old_lr;
    im->GetClip(old_ul, old_lr);
    // The longest bar would start one pixel left of the area, on the frame.
    im->SetClip({left, top}, {right + 1, bottom + 1});
    im->Bar({left, top}, {right, bottom}, 0);

    KTFont *font = console_font ? console_font : wm->font();
    const int row_height = (font ? font->Height() : 8) + 1;
    const int middle = (left + right) / 2;
    const float largest = order[0].total;
    const unsigned char bright = static_cast<unsigned char>(wm->bright_color());
    const int rows = std::min(prof_height, static_cast<int>(order.size()));
    for (int i = 0; i < rows; i++) {
        const profile_entry &e = order[static_cast<size_t>(i)];
        const int y = top + i * row_height;
        if (font && e.type >= 0 && static_cast<size_t>(e.type) < object_names.size())
            font->PutString(im, {middle + 1, y}, object_names[static_cast<size_t>(e.type)]);
        const float share = std::clamp(e.total / largest, 0.0f, 1.0f);
        // Bars grow leftwards from the middle. With left 10, middle 50 and a share of 0.5 the bar
        // runs from 29 to 49; a full share starts at 9, which the clip cuts off.
        const int start = middle - 1 - static_cast<int>(static_cast<float>(middle - left) * share);
        // Leaves a pixel free above and below the bar: a row of 9 fills y + 1 to y + 7. A row of 2
        // would turn the bar upside down.
        if (row_height > 2) im->Bar({start, y + 1}, {middle - 1, y + row_height - 2}, bright);
    }
    im->SetClip(old_ul, old_lr);
}

}  // namespace ferox
