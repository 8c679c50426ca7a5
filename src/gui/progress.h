#pragma once
// Progress windows.  Code that loads or computes for a while reports
// through base/progress.h; once `install_progress_windows` has run, those
// reports reach `stat_man` when it is set.  The window version shows a
// small "status" window for a task that has been running for more than a
// second; nested tasks stack their windows downwards.  Main thread only.

#include <string>

#include "gui/tools.h"
#include "platform/timing.h"

class image;
class Filter;
class Qwindow;

class status_manager {
public:
    // The picture, if any, belongs to the manager from here on.
    virtual void push(const char *name, visual_object *picture) = 0;
    virtual void update(int percent) = 0;
    // Ends the most recently pushed task.
    virtual void pop() = 0;
    virtual ~status_manager() = default;
};

// Set by the game shell after the window manager is made, and deleted
// (and cleared) before the window manager goes.
extern status_manager *stat_man;

// Makes the progress windows answer the progress that every module reports
// (base/progress.h): each report goes to `stat_man` while it is set, with
// no picture, and is dropped while it is not.  Called once at start-up.
void install_progress_windows();

struct gui_status_node {
    gui_status_node(const char *name, visual_object *picture, gui_status_node *next);
    ~gui_status_node();
    gui_status_node(const gui_status_node &) = delete;
    gui_status_node &operator=(const gui_status_node &) = delete;

    std::string name;
    gui_status_node *next;
    visual_object *picture;
    Qwindow *window = nullptr;
    int shown_percent = 0;
    time_marker start;
};

class gui_status_manager : public status_manager {
public:
    gui_status_manager() = default;
    ~gui_status_manager() override;
    gui_status_manager(const gui_status_manager &) = delete;
    gui_status_manager &operator=(const gui_status_manager &) = delete;

    void push(const char *name, visual_object *picture) override;
    void update(int percent) override;
    // Nothing on an empty stack.
    void pop() override;
    void draw_bar(gui_status_node *node, int percent);

    gui_status_node *top() const { return m_first; }

private:
    void show(gui_status_node *node, int percent);

    gui_status_node *m_first = nullptr;
};
