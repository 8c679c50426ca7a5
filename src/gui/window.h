#pragma once
// The window manager: framed windows drawn into the 8-bit screen image, one
// event pump that routes every event to a window and, inside it, to a
// widget, and the flush that hands the changed parts of the screen and of
// every window to the display.  Main thread only.
//
// Callers loop on WindowManager::get_event and WindowManager::flush_screen
// themselves; the manager has no loop of its own.  The interface colours
// and the font are handed in by whoever builds the manager (the game shell
// reads them from the data it loaded), so this library knows nothing of
// where they come from.

#include <cstdint>
#include <string>

#include "media/vec.h"

class image;
class palette;
class KTFont;
class Filter;
class EventHandler;
struct Event;
class Qwindow;
class InputManager;

// Frame sizes of every window: the top frame is qw_top plus the interface
// font's cell height.
extern int qw_top, qw_bottom, qw_left, qw_right;
// qw_top becomes 2, the three other sides n (1 when n is 0 or less).
void set_frame_size(int n);
int frame_top();
int frame_bottom();
int frame_left();
int frame_right();

// The base of every widget.  Positions are relative to the client area
// while a widget has no owner and in window-image coordinates once owned.
class ifield {
public:
    ifield() = default;
    ifield(const ifield &) = delete;
    ifield &operator=(const ifield &) = delete;
    virtual ~ifield() = default;

    // Moves the widget out of its old owner's client origin and into the
    // new one's.
    void set_owner(Qwindow *owner);
    virtual void Move(vx::Vec2<int> pos) { m_pos = pos; }
    // The inclusive bounding box.
    virtual void area(int &x1, int &y1, int &x2, int &y2) = 0;
    virtual void draw_first(image *screen) = 0;
    virtual void draw(int active, image *screen) = 0;
    virtual void handle_event(Event &ev, image *screen, InputManager *im) = 0;
    virtual int selectable() { return 1; }
    virtual int focus_on_click() { return 0; }
    virtual void remap(Filter *) {}
    virtual void *read() = 0;
    virtual ifield *find(int search_id) { return search_id == m_id ? this : nullptr; }
    virtual ifield *unlink(int) { return nullptr; }

    vx::Vec2<int> m_pos{0, 0};
    int m_id = 0;
    ifield *next = nullptr;
    Qwindow *owner = nullptr;

protected:
    // Queues a widget message for this widget on the window manager's event
    // source (nothing when there is no window manager).
    void post_message();
};

// The widget chain of one window, or of a full-screen image without one.
class InputManager {
public:
    // Over a bare image: draws every widget at once when the image exists.
    InputManager(image *screen, ifield *first);
    // Owned by a window; draws nothing.
    InputManager(Qwindow *owner, ifield *first);
    ~InputManager();
    InputManager(const InputManager &) = delete;
    InputManager &operator=(const InputManager &) = delete;

    void handle_event(Event &ev, Qwindow *window);
    void redraw();
    void clear_current();
    // Appends a selectable widget; any other widget is not taken.
    void add(ifield *f);
    ifield *get(int id);
    // Takes a widget out of the chain (the caller then owns it).
    ifield *unlink(int id);
    void grab_focus(ifield *f);
    void release_focus();
    void allow_no_selections() { no_selections_allowed = true; }
    void remap(Filter *f);

    image *screen = nullptr;
    ifield *first = nullptr;
    ifield *active = nullptr;
    ifield *focus = nullptr;
    ifield *grab = nullptr;
    Qwindow *current_window = nullptr;
    Qwindow *owner = nullptr;
    bool no_selections_allowed = false;

private:
    void refresh_screen();
};

class Qwindow {
public:
    // The window that WindowManager::CreateWindow builds, appended on top
    // of the stack and drawn.
    Qwindow(vx::Vec2<int> pos, vx::Vec2<int> size, ifield *fields, const char *name);
    // A bare window: no image, size (2, 2), hidden, no widgets.
    explicit Qwindow(const char *name);
    virtual ~Qwindow();
    Qwindow(const Qwindow &) = delete;
    Qwindow &operator=(const Qwindow &) = delete;

    virtual void redraw();
    void reconfigure();
    // Resizes the image and sets the size; marks nothing dirty.
    void Resize(vx::Vec2<int> size);
    void local_close() {}

    int left_border() const { return qw_left; }
    int right_border() const { return qw_right; }
    int bottom_border() const { return qw_bottom; }
    int top_border() const;
    void *read(int id);

    int x() const { return m_pos.x; }
    int y() const { return m_pos.y; }
    const char *name() const { return m_has_name ? m_name.c_str() : nullptr; }

    Qwindow *next = nullptr;
    int16_t m_backg = 0;
    InputManager *inm = nullptr;
    vx::Vec2<int> m_pos{0, 0};
    vx::Vec2<int> m_size{0, 0};
    image *m_surf = nullptr;
    vx::Vec2<int> m_deco{0, 0};   // client origin
    vx::Vec2<int> m_corner{0, 0}; // inclusive lower-right of the client area
    bool hidden = false;
    bool movable = true;

private:
    std::string m_name;
    bool m_has_name = false;
};

class WindowManager {
public:
    // Builds the event source over the screen and palette and becomes `wm`.
    WindowManager(image *screen, palette *pal, int bright, int medium, int dark, KTFont *font);
    // Closes every window, bottom first; `wm` becomes null.
    ~WindowManager();
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;

    // A width or height below 0 takes the widgets' extent plus its size.
    Qwindow *CreateWindow(vx::Vec2<int> pos, vx::Vec2<int> size, ifield *fields = nullptr,
                          const char *name = nullptr);
    void close_window(Qwindow *j);
    void add_window(Qwindow *win);
    void remove_window(Qwindow *win);
    void hide_window(Qwindow *win);
    void show_window(Qwindow *win);
    void hide_windows();
    void show_windows();
    void move_window(Qwindow *win, int x, int y);
    void resize_window(Qwindow *win, int w, int h);
    void grab_focus(Qwindow *win) { m_grab = win; }
    void release_focus() { m_grab = nullptr; }

    // Takes the next event (waiting for one) and routes it.
    void get_event(Event &ev);
    // Hands the dirty parts of the screen and of every window to the
    // display and shows the frame.
    void flush_screen();

    EventHandler *event_source() const { return m_eh; }
    Qwindow *first_window() const { return m_first; }
    Qwindow *grab_window() const { return m_grab; }
    bool dragging() const { return m_state == 1; }
    image *screen() const { return m_surf; }
    palette *Palette() const { return m_pal; }
    KTFont *font() const { return m_font; }
    KTFont *frame_font() const { return m_frame_font; }
    int bright_color() const { return m_bright; }
    int medium_color() const { return m_medium; }
    int dark_color() const { return m_dark; }
    int black() const { return m_black; }
    int close_light() const { return m_close[0]; }
    int close_fill() const { return m_close[1]; }
    int close_dark() const { return m_close[2]; }
    // Non-zero while the game key is down (codes 0-511).
    bool key_pressed(int key) const { return key >= 0 && key < 512 && key_state[key] != 0; }

    uint8_t key_state[512] = {};

private:
    // Marks the rectangle of `v` dirty on every window before it in the
    // list and on the screen.
    void mark_below(Qwindow *v);
    void unlink_window(Qwindow *v);
    void route(Event &ev, Qwindow *v);

    EventHandler *m_eh = nullptr;
    Qwindow *m_first = nullptr;
    Qwindow *m_grab = nullptr;
    int m_bright, m_medium, m_dark, m_black = 0;
    int m_close[3] = {0, 0, 0};
    int m_state = 0;
    vx::Vec2<int> m_drag_offset{0, 0};
    Qwindow *m_drag_window = nullptr;
    KTFont *m_font, *m_frame_font;
    palette *m_pal;
    image *m_surf;
};

extern WindowManager *wm;
