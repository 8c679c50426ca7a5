#pragma once
// The widgets the front-end screens share: buttons drawn from pictures of
// the resource cache, a switch that shows one of its child widgets at a
// time and moves to the next on every release, a spinner over a list of
// texts between two arrows, and the one-line help banner across the top of
// the screen that a focused button shows.
//
// Every widget reports to its screen by queueing a widget message on the
// window manager's event source, which the screen's own loop takes with
// its next event.  Main thread only.

#include <string>
#include <string_view>
#include <vector>

#include "gui/window.h"
#include "media/vec.h"

class image;

namespace ferox {

// Queues a widget message (id, data) on the window manager's event source;
// nothing without a window manager.
void post_widget_message(int id, void *data);
// The interface click: the script's button sound, when it names one and
// sound works.
void play_button_sound();

// A button of four cached pictures: disabled released and pressed, enabled
// released and pressed (cache ids; -1 for none, which draws nothing).  The
// disabled released picture gives the button its size.  A release over
// the button posts its id with the button as data, even when the press
// happened elsewhere.  With a focus message id other than -1 it posts that
// id (no data) whenever it is drawn active while enabled; with a help key
// it shows that language text in the help banner while it has the focus.
class ico_button : public ifield {
public:
    static constexpr int kHelpKeySize = 16;  // with the terminating zero

    ico_button(int x, int y, int id, int disabled_up, int disabled_down, int enabled_up, int enabled_down,
               ifield *next, int act_id = -1, const char *help_key = nullptr);
    ~ico_button() override;

    void area(int &x1, int &y1, int &x2, int &y2) override;
    void draw_first(image *screen) override;
    void draw(int active, image *screen) override;
    void handle_event(Event &ev, image *screen, InputManager *im) override;
    // Points at `up`.
    void *read() override { return &up; }

    void set_act_id(int id) { act_id_ = id; }
    int act_id() const { return act_id_; }
    const char *help_key() const { return key_; }
    vx::Vec2<int> size() const;

    int up = 1;       // 1 released look, 0 pressed
    int enabled = 1;  // a disabled button ignores every event

private:
    int picture(bool released) const;

    int u_ = -1, d_ = -1, ua_ = -1, da_ = -1;  // disabled up/down, enabled up/down
    int act_id_ = -1;
    char key_[kHelpKeySize] = {};
};

// Owns a chain of child widgets placed at its own position and shows one of
// them; every release (Enter let go, or the last mouse button let go) makes
// the next child current before the event goes to it, so that the new
// child posts its own id.  A switch without children draws nothing and
// takes no events.
class ico_switch_button : public ifield {
public:
    // The child at `start` (counted from 0) is current; the first one when
    // there is no such child.
    ico_switch_button(int x, int y, int id, int start, ifield *children, ifield *next);
    ~ico_switch_button() override;

    void Move(vx::Vec2<int> pos) override;
    void area(int &x1, int &y1, int &x2, int &y2) override;
    void draw_first(image *screen) override;
    void draw(int active, image *screen) override;
    void handle_event(Event &ev, image *screen, InputManager *im) override;
    int selectable() override { return current_ ? current_->selectable() : 0; }
    int focus_on_click() override { return current_ ? current_->focus_on_click() : 0; }
    void *read() override { return current_ ? current_->read() : nullptr; }
    // Takes the first child (searching nested switches too) with that id
    // out; the caller owns it.  The first remaining child becomes current
    // when the current one went.
    ifield *unlink(int id) override;

    // The flag, and the enabled field of every child that is an ico_button.
    void set_enabled(bool on);
    bool enabled() const { return enabled_; }
    // Makes the child at index current (a negative index: the first);
    // false, changing nothing, when there is none or it is current already.
    // Draws nothing.
    bool set_selection(int index);
    ifield *current() const { return current_; }
    ifield *children() const { return children_; }

private:
    ifield *children_ = nullptr;
    ifield *current_ = nullptr;
    int last_active_ = 0;
    bool enabled_ = true;
};

// One of a list of texts shown between a left and a right arrow; the arrow
// keys or a click released on the arrow it was pressed on step through the
// list (wrapping) and post the picker's id with the picker as data.
class choice_picker : public ifield {
public:
    choice_picker(int x, int y, int id, std::vector<std::string> choices, int selected, ifield *next);
    ~choice_picker() override;

    void area(int &x1, int &y1, int &x2, int &y2) override;
    void draw_first(image *screen) override { draw(0, screen); }
    void draw(int active, image *screen) override;
    void handle_event(Event &ev, image *screen, InputManager *im) override;
    // The current text (owned by the picker), or null without choices.
    void *read() override;

    int current() const { return current_; }
    int text_width() const { return text_w_; }
    int total_width() const { return total_w_; }
    int height() const { return h_; }
    int pressed_arrow() const { return pressed_; }

private:
    void change_selection(int delta, image *screen);

    std::vector<std::string> choices_;
    image *left_ = nullptr, *left_down_ = nullptr;
    image *right_ = nullptr, *right_down_ = nullptr;
    int current_ = 0;
    int text_w_ = 0, total_w_ = 0, h_ = 0;
    int pressed_ = 0;  // -1 left arrow held, 1 right arrow held
};

// A banner of one line of text at the top centre of a screen.  It keeps
// the pixels it covers and puts them back when hidden, which restores the
// screen as long as nothing else drew over the banner meanwhile.
class ToastMessage {
public:
    void Show(image *screen, std::string_view text);
    void Hide();
    bool shown() const { return screen_ != nullptr; }

private:
    std::vector<unsigned char> saved_;
    image *screen_ = nullptr;
    vx::Vec2<int> banner_{0, 0};
    vx::Vec2<int> saved_pos_{0, 0};
    int saved_w_ = 0, saved_h_ = 0;
};

extern ToastMessage help_toast;

// A new picture (the caller's) of the source turned a quarter turn
// clockwise: destination (h - 1 - y, x) is source (x, y).
image *rotate_clockwise(image *src);

}  // namespace ferox
