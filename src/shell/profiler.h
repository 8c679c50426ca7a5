#pragma once
// The object-type profiler: while it runs, the world adds the time of every
// script call it makes for an object to that object's type, the totals go
// back to zero at the start of each tick, and a "PROFILE" window shows the
// ten most expensive types of the last tick as a bar chart, redrawn each
// frame.  The editor switches it; `profiling` (world/services.h) is true
// while it runs.

#include <vector>

struct Event;
class Qwindow;

namespace ferox {

struct profile_entry {
    int type;
    float total;
};

// Rows shown in the window.
constexpr int prof_height = 10;

// A larger total sorts earlier; equal totals are equal.
bool p_sorter(const profile_entry &a, const profile_entry &b);

// Starts afresh: one zero total per object type and a new window at the
// place kept in the editor's preferences ("profile x", "profile y").
void profile_init();
// Stops the profiler when it runs, starts it otherwise.
void profile_toggle();
// Takes the close request of the profiler's window and stops it; true when
// it took the event.
bool profile_handle_event(Event &ev);
// Every total back to zero.
void profile_reset();
// Frees the totals and closes the window.
void profile_uninit();
// Adds to the type's total while profiling; type numbers outside the list
// (types defined after the profiler started) are left out.
void profile_add_time(int type, float seconds);
// Redraws the chart from the totals; a chart whose largest total is not
// positive leaves the window as it was.
void profile_update();

// The totals by type number, and the types in the chart's order (a sorted
// copy; the totals themselves are never reordered).  Empty while off.
const std::vector<profile_entry> &profile_totals();
std::vector<profile_entry> profile_ranking();
// The profiler's window, null while off.
Qwindow *profile_window();

}  // namespace ferox
