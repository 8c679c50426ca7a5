#pragma once
// Text consoles: a grid of monospaced characters with a cursor, written
// like a terminal and shown in a window of the window manager (or kept
// while hidden), and a console with a one-line input editor and a prompt.
// The editor's console derives from `shell_term`; the chat window
// (screens/chat.h) from `console`.
//
// Everything draws into the window's own image; the window manager shows
// it at its next flush_screen, except that a shown console that scrolls
// flushes at once, so that scrolled output reaches the display without
// waiting for the main loop.

#include <memory>
#include <string>

#include "media/vec.h"

class KTFont;
class Qwindow;
class ifield;
struct Event;

namespace ferox {

class console {
public:
    // A hidden console of columns x rows spaces (at least 1 x 1) whose
    // window will open with its text area centred on the screen.  The
    // font is not owned.
    console(KTFont *font, int columns, int rows, const char *title);
    // Hides the console first (which keeps its position).
    virtual ~console();
    console(const console &) = delete;
    console &operator=(const console &) = delete;

    // Opens the window at the stored position (nothing when shown or when
    // there is no window manager or font) and draws the grid.
    virtual void show();
    // Stores the window's position and closes it.
    virtual void hide();
    // The whole grid and the cursor, when shown.
    virtual void redraw();

    // Output, by the terminal rules: backspace moves back one column, CR
    // and LF start a new line, any other byte is stored at the cursor.
    void put_char(char c);
    void put_string(const char *s);
    // printf rules, at most 300 characters (longer output is cut).
    void print_f(const char *format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    void do_cr();
    // The "_" mark over the cursor cell (when shown).
    void draw_cursor();
    // The cell filled with black and the glyph of c on it (when shown).
    void DrawChar(vx::Vec2<int> cell, char c);

    bool shown() const { return m_window != nullptr; }
    Qwindow *window() const { return m_window; }
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    vx::Vec2<int> cursor() const { return m_cursor; }
    vx::Vec2<int> position() const { return m_position; }
    // The byte of a grid cell (inside the grid).
    char cell(int column, int row) const { return m_grid[index(column, row)]; }
    // A row of the grid as text.
    std::string row_text(int row) const;
    KTFont *font() const { return m_font; }
    const std::string &title() const { return m_title; }

protected:
    size_t index(int column, int row) const {
        return static_cast<size_t>(row) * static_cast<size_t>(m_columns) + static_cast<size_t>(column);
    }
    char &grid(int column, int row) { return m_grid[index(column, row)]; }
    // The pixel position of a cell in the window's image.
    vx::Vec2<int> cell_pixel(vx::Vec2<int> cell) const;
    vx::Vec2<int> cell_size() const;
    bool inside(vx::Vec2<int> c) const { return c.x >= 0 && c.y >= 0 && c.x < m_columns && c.y < m_rows; }
    // The cell drawn again from the grid (erasing the cursor mark).
    void redraw_cell(vx::Vec2<int> c);
    // Opens the window with this inner size and widgets.
    void open_window(vx::Vec2<int> inner, ifield *fields);
    // Clips the window's image to its inner area.
    void clip_to_inner();

    vx::Vec2<int> m_position{0, 0};
    int m_columns, m_rows;
    vx::Vec2<int> m_cursor{0, 0};
    KTFont *m_font;
    std::unique_ptr<char[]> m_grid;
    Qwindow *m_window = nullptr;
    std::string m_title;
};

class shell_term : public console {
public:
    // The longest input line.
    static constexpr int kMaxLine = 299;

    // A console with an empty input line and the prompt written into it.
    shell_term(KTFont *font, int columns, int rows, const char *title);
    ~shell_term() override = default;

    // Writes "(?=help)>".
    virtual void prompt();
    // Runs a finished line; this one only says it cannot.
    virtual void execute(const char *line);

    // The line editor: 0 when the event is not for this console (it is
    // hidden, or the event belongs to another window), else 1 whatever the
    // event was.  Backspace removes the last character, Enter runs the
    // line, typed text 32-126 is appended up to kMaxLine characters.
    int handle_event(Event &ev);

    const char *line() const { return m_line; }

private:
    char m_line[kMaxLine + 1] = {};
};

// Evaluates the script expressions of a line a person typed into a
// console, one after the other, writing what each prints and its value
// into the console.  A script error is reported (its message on standard
// error, a short note in the console) and drops the rest of the line; the
// interpreter goes on.  False when an expression failed.
bool console_eval_typed(console &out, const char *line);

}  // namespace ferox
