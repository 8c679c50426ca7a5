#pragma once
// Pull-down menus: a bar across the top of the screen whose entries open
// lists of commands in popup windows.  Choosing a command, with the
// pointer or its hot key, posts a widget message with the command's id.
// The bar is outside the window manager's widget routing: its owner hands
// it every event first and drops the events it used.

#include <string>

#include "gui/window.h"

class psub_menu;

class pmenu_item {
public:
    // A command, or a separator when the name is null.  `on_off` points at
    // the caller's byte; non-zero shows an asterisk before the name.
    pmenu_item(int id, const char *name, const char *on_off, int hot_key, pmenu_item *next);
    // A bar entry holding a pull-down (owned); x -1 places it evenly.
    pmenu_item(const char *name, psub_menu *sub, pmenu_item *next, int x = -1);
    ~pmenu_item();
    pmenu_item(const pmenu_item &) = delete;
    pmenu_item &operator=(const pmenu_item &) = delete;

    pmenu_item *find_id(int search_id);
    pmenu_item *find_key(int key);
    bool own_event(Event &ev);

    // Positions are in the window's image; `top` marks an entry of the bar.
    void draw_self(Qwindow *parent, int x, int y, int w, int top, int active);
    void draw(Qwindow *parent, int x, int y, int w, int top, int active);
    int handle_event(Qwindow *parent, int x, int y, int w, int top, Event &ev);

    const char *name() const { return m_has_name ? m_name.c_str() : nullptr; }
    bool separator() const { return !m_has_name; }
    int name_length() const { return static_cast<int>(m_name.size()); }

    int hotkey = -1;
    const char *on_off = nullptr;
    psub_menu *sub = nullptr;
    int id = 0;
    int xp = -1;
    pmenu_item *next = nullptr;

private:
    std::string m_name;
    bool m_has_name = false;
    bool m_xored = false;  // an entry placed by hand shows its highlight inverted
};

class psub_menu {
public:
    explicit psub_menu(pmenu_item *first, int active = 0) : item(first), active(active) {}
    ~psub_menu();
    psub_menu(const psub_menu &) = delete;
    psub_menu &operator=(const psub_menu &) = delete;

    pmenu_item *find_id(int search_id);
    pmenu_item *find_key(int key);
    bool own_event(Event &ev);
    void calc_size(int &w, int &h);
    // Opens the popup at (x, y) relative to the parent window.
    void draw(Qwindow *parent, int x, int y);
    void hide();
    int handle_event(Event &ev);

    pmenu_item *get_item(int index);
    int count() const;
    int item_x0() const;

    pmenu_item *item;
    int active;
    Qwindow *win = nullptr;
};

class pmenu {
public:
    pmenu(int x, int y, pmenu_item *first, image *screen);
    ~pmenu();
    pmenu(const pmenu &) = delete;
    pmenu &operator=(const pmenu &) = delete;

    // Non-zero when the menu used the event.  A close request that the
    // window manager made of a left press on the bar or an open pull-down
    // becomes that press again (the event is changed in place).
    int handle_event(Event &ev, image *screen);
    void move(int x, int y);
    void draw(image *, int) {}
    int itemx(pmenu_item *p);
    pmenu_item *inarea(int x, int y, image *screen);

    Qwindow *bar = nullptr;
    pmenu_item *top = nullptr;
    pmenu_item *active = nullptr;

private:
    int bar_width(pmenu_item *p) const;
};
