#pragma once
// The basic widgets: push buttons (a text label, one image or three
// images; momentary or toggling), groups of buttons with a limit on how
// many are down, a one-line text entry, and a multi-line label.  They draw
// with the window manager's font and colours and post their messages on
// its event source.

#include <string>
#include <vector>

#include "gui/window.h"

class button : public ifield {
public:
    // A text button; the label is copied.
    button(int x, int y, int id, const char *label, ifield *next);
    // An image button.
    button(int x, int y, int id, image *face, ifield *next);
    // A three-image button: face, highlighted and down.
    button(int x, int y, int id, image *face, image *highlight, image *down, ifield *next);

    void area(int &x1, int &y1, int &x2, int &y2) override;
    void draw_first(image *screen) override;
    void draw(int active, image *screen) override;
    void handle_event(Event &ev, image *screen, InputManager *im) override;
    void remap(Filter *f) override;
    // Points at `up`: 1 up, 0 down.
    void *read() override { return &up; }

    // Flips up without drawing.
    void push() { up = !up; }
    void change_visual(image *face) { m_face = face; }

    int up = 1;
    int act = 0;        // the last highlight state given to draw
    int momentary = 1;  // 0: every release toggles
    int pressed = 0;

private:
    bool three_images() const { return m_highlight != nullptr; }

    std::string m_label;
    bool m_has_label = false;
    image *m_face = nullptr, *m_highlight = nullptr, *m_down = nullptr;
};

class button_box : public ifield {
public:
    // Every member becomes a toggle; with a maximum above 0 the first
    // member starts down.  The box owns its members.
    button_box(int x, int y, int id, int max_down, button *buttons, ifield *next);
    ~button_box() override;

    // Makes the button a toggle and puts it in front of the members.
    void add_button(button *b);
    void arrange_left_right();
    void arrange_up_down();

    void Move(vx::Vec2<int> pos) override;
    void area(int &x1, int &y1, int &x2, int &y2) override;
    void draw_first(image *screen) override;
    void draw(int active, image *screen) override;
    void handle_event(Event &ev, image *screen, InputManager *im) override;
    void remap(Filter *f) override;
    // The first member that is down, or null.
    void *read() override;
    ifield *find(int search_id) override;

    button *buttons() const { return m_buttons; }
    int max_down() const { return m_max_down; }

private:
    button *m_buttons = nullptr;
    int m_max_down;
};

class text_field : public ifield {
public:
    // The entry is as many characters wide as the format string is long.
    text_field(int x, int y, int id, const char *prompt, const char *format, const char *text, ifield *next);
    // The text is the value printed with "%g".
    text_field(int x, int y, int id, const char *prompt, const char *format, double value, ifield *next);

    void area(int &x1, int &y1, int &x2, int &y2) override;
    void draw_first(image *screen) override;
    void draw(int active, image *screen) override;
    void handle_event(Event &ev, image *screen, InputManager *im) override;
    int focus_on_click() override { return 1; }
    // Removes trailing spaces from the text and returns it (a char*).
    void *read() override;

    void change_data(const char *text, int cursor, int active, image *screen);
    // Inserts the printable ASCII bytes of the text at the cursor.
    void insert_text(const char *text, image *screen);
    void draw_cur(int colour, image *screen);

    // The text as it stands (without removing anything).
    const char *text() const { return m_data.data(); }
    int cursor() const { return m_cur; }
    int width() const { return static_cast<int>(m_format.size()); }

    int hidden = 0;  // non-zero: shown as one asterisk per byte

private:
    void init(const char *prompt, const char *format, const char *text);
    // Turns the zeros before the width into spaces, so that what is typed
    // past the end of the text is kept.
    void pad();
    int entry_left() const;
    void draw_text(image *screen);
    void redraw_text(image *screen);
    void move_cursor(int to, image *screen);
    void backspace(image *screen);

    int m_cur = 0;
    std::string m_prompt, m_format;
    std::vector<char> m_data;  // at least width + 1 bytes, zero-terminated
};

class info_field : public ifield {
public:
    info_field(int x, int y, int id, const char *text, ifield *next);

    void area(int &x1, int &y1, int &x2, int &y2) override;
    void draw_first(image *screen) override;
    void draw(int, image *) override {}
    void handle_event(Event &, image *, InputManager *) override {}
    int selectable() override { return 0; }
    // The text (a char*).
    void *read() override { return m_text.data(); }

    void change_text(const char *text);
    // Draws the text line by line, `line_step` pixels apart; a final empty
    // line after a trailing newline is not drawn.
    static void put_para(image *screen, const char *text, int x, int y, int reserved, int line_step,
                         KTFont *font, int colour);

private:
    int m_w = -1, m_h = 0;
    std::string m_text;
};
