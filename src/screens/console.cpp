/*
 * Holds text in a grid of characters and mirrors it into a window while one is open. Output goes
 * through put_char, which stores a byte in the grid and draws it only when shown, so a hidden
 * console catches up when show calls redraw. The cursor mark is painted on the image and not
 * stored, which is why redrawing a cell wipes it. On top of this come a line editor, which feeds
 * typed text to its buffer and the grid alike, and an evaluator that points the script printer at
 * a console for the length of one call.
 */
#include "screens/console.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "gui/window.h"
#include "interpreter/lisp.h"
#include "media/font.h"
#include "media/image.h"
#include "platform/event.h"
#include "platform/setup.h"

namespace ferox {

namespace {

constexpr int kPrintLimit = 300;
constexpr char kCursorGlyph = '_';

}  // namespace

// --- console -------------------------------------------------------------------

console::console(KTFont *font, int columns, int rows, const char *title)
    : m_columns(std::max(columns, 1)), m_rows(std::max(rows, 1)), m_font(font), m_title(title ? title : "") {
    const size_t cells = static_cast<size_t>(m_columns) * static_cast<size_t>(m_rows);
    m_grid = std::make_unique<char[]>(cells);
    std::memset(m_grid.get(), ' ', cells);
    const vx::Vec2<int> cs = cell_size();
    m_position = {xres / 2 - m_columns * cs.x / 2, yres / 2 - m_rows * cs.y / 2};
}

console::~console() {
    // The base part only: a deriving console has hidden itself already.
    console::hide();
}

vx::Vec2<int> console::cell_size() const { return m_font ? m_font->Size() : vx::Vec2<int>(0, 0); }

// Needs an open window; redraw, draw_cursor and DrawChar check for one before they call this.
vx::Vec2<int> console::cell_pixel(vx::Vec2<int> cell) const {
    const vx::Vec2<int> cs = cell_size();
    return m_window->m_deco + vx::Vec2<int>(cell.x * cs.x, cell.y * cs.y);
}

void console::open_window(vx::Vec2<int> inner, ifield *fields) {
    m_window = wm->CreateWindow(m_position, inner, fields, m_title.c_str());
}

void console::clip_to_inner() {
    if (m_window && m_window->m_surf) m_window->m_surf->SetClip(m_window->m_deco, m_window->m_corner + vx::Vec2<int>(1, 1));
}

void console::show() {
    if (m_window || !wm || !m_font) return;
    const vx::Vec2<int> cs = cell_size();
    open_window({m_columns * cs.x, m_rows * cs.y}, nullptr);
    redraw();
    clip_to_inner();
}

void console::hide() {
    if (!m_window) return;
    // Without a window manager its windows have gone with it, this one too.
    if (wm) {
        // Read before the close, so that the next show opens the window where it was left.
        m_position = m_window->m_pos;
        wm->close_window(m_window);
    }
    m_window = nullptr;
}

void console::redraw() {
    if (!m_window || !m_window->m_surf) return;
    image *surf = m_window->m_surf;
    const vx::Vec2<int> cs = cell_size();
    surf->Bar(m_window->m_deco, m_window->m_deco + vx::Vec2<int>(m_columns * cs.x - 1, m_rows * cs.y - 1), 0);
    for (int r = 0; r < m_rows; r++)
        for (int c = 0; c < m_columns; c++) {
            const char ch = cell(c, r);
            if (ch) m_font->PutChar(surf, cell_pixel({c, r}), static_cast<unsigned char>(ch));
        }
    draw_cursor();
}

void console::draw_cursor() {
    if (!m_window || !m_window->m_surf || !inside(m_cursor)) return;
    m_font->PutChar(m_window->m_surf, cell_pixel(m_cursor), static_cast<unsigned char>(kCursorGlyph));
}

void console::DrawChar(vx::Vec2<int> cell_pos, char c) {
    if (!m_window || !m_window->m_surf) return;
    image *surf = m_window->m_surf;
    const vx::Vec2<int> at = cell_pixel(cell_pos), cs = cell_size();
    surf->Bar(at, at + cs - vx::Vec2<int>(1, 1), static_cast<unsigned char>(wm ? wm->black() : 0));
    m_font->PutChar(surf, at, static_cast<unsigned char>(c));
}

void console::redraw_cell(vx::Vec2<int> c) {
    if (shown() && inside(c)) DrawChar(c, cell(c.x, c.y));
}

void console::do_cr() {
    // Puts the stored character back over the cursor mark before the cursor leaves the cell.
    redraw_cell(m_cursor);
    m_cursor.x = 0;
    m_cursor.y++;
    if (m_cursor.y < m_rows) {
        draw_cursor();
        return;
    }
    m_cursor.y = m_rows - 1;
    if (!shown()) return;  // hidden: the last row is written over
    // Source and target overlap, hence memmove. With 60 x 6 cells, 300 bytes move up by 60 and the
    // last 60 are blanked.
    std::memmove(m_grid.get(), m_grid.get() + m_columns, index(0, m_rows - 1));
    std::memset(m_grid.get() + index(0, m_rows - 1), ' ', static_cast<size_t>(m_columns));
    redraw();
    wm->flush_screen();
}

void console::put_char(char c) {
    if (c == 8) {
        // Backspace stops at column 0 and does not climb to the row above.
        if (m_cursor.x == 0) return;
        redraw_cell(m_cursor);
        m_cursor.x--;
        draw_cursor();
        return;
    }
    if (c == 13 || c == 10) {
        do_cr();
        return;
    }
    // The cursor is inside the grid here, because a full row wraps at once: the 60th character of
    // a 60 column row already moves the cursor on, and a line feed sent after it leaves an empty
    // row.
    grid(m_cursor.x, m_cursor.y) = c;
    if (shown()) DrawChar(m_cursor, c);
    m_cursor.x++;
    if (m_cursor.x >= m_columns)
        do_cr();
    else
        draw_cursor();
}

void console::put_string(const char *s) {
    if (!s) return;
    while (*s) put_char(*s++);
}

void console::print_f(const char *format, ...) {
    char text[kPrintLimit + 1];
    va_list ap;
    va_start(ap, format);
    // vsnprintf cuts at the buffer size and still closes the text with a zero, which put_string
    // needs.
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    put_string(text);
}

std::string console::row_text(int row) const {
    if (row < 0 || row >= m_rows) return {};
    return std::string(m_grid.get() + index(0, row), static_cast<size_t>(m_columns));
}

// --- shell_term ----------------------------------------------------------------

shell_term::shell_term(KTFont *font, int columns, int rows, const char *title) : console(font, columns, rows, title) {
    // Inside this constructor the call reaches shell_term's own prompt, even when a deriving class
    // overrides it.
    prompt();
}

void shell_term::prompt() { put_string("(?=help)>"); }

void shell_term::execute(const char *line) {
    put_string(line);
    put_string(" : unhandled");
    do_cr();
}

int shell_term::handle_event(Event &ev) {
    if (!m_window || ev.window != m_window) return 0;
    const size_t length = std::strlen(m_line);
    if (ev.type == EVENT_KEY_DOWN && ev.key == 8) {
        // An empty line ignores backspace, which protects the prompt.
        if (length > 0) {
            m_line[length - 1] = 0;
            put_char(8);
        }
    } else if (ev.type == EVENT_KEY_DOWN && ev.key == 13) {
        // The order matters: output starts on a fresh row, execute reads m_line itself, and the
        // buffer is emptied only afterwards.
        do_cr();
        execute(m_line);
        prompt();
        m_line[0] = 0;
    } else if (ev.type == EVENT_TEXT) {
        size_t n = length;
        for (unsigned char b : ev.text) {
            // n stops at 299, leaving the last of the 300 bytes for the closing zero.
            if (b < 32 || b > 126 || n >= static_cast<size_t>(kMaxLine)) continue;
            m_line[n++] = static_cast<char>(b);
            m_line[n] = 0;
            put_char(static_cast<char>(b));
        }
    }
    return 1;
}

// --- Typed script expressions --------------------------------------------------

namespace {

size_t write_to_console(void *stream, const void *data, size_t count) {
    auto *out = static_cast<console *>(stream);
    const char *text = static_cast<const char *>(data);
    for (size_t i = 0; i < count; i++) out->put_char(text[i]);
    return count;
}

// The callback receives only the value, so the console whose line it must end is kept here.
console *showing_into = nullptr;

void show_value(LObject *value) {
    lprint(value);
    if (showing_into) showing_into->do_cr();
}

}  // namespace

bool console_eval_typed(console &out, const char *line) {
    LPrintFile sink{&out, write_to_console};
    // Saves both globals before they change and restores them on either return, so a nested call
    // gives the printer back to the outer console. Being declared after sink, it is destroyed
    // first, and current_print_file does not outlive the object it points at.
    struct Restore {
        LPrintFile *file = current_print_file;
        console *into = showing_into;
        ~Restore() {
            current_print_file = file;
            showing_into = into;
        }
    } restore;
    current_print_file = &sink;
    showing_into = &out;
    const char *s = line ? line : "";
    while (!end_of_program(s)) {
        if (!lisp_eval_typed(s, show_value)) {
            // A break leaves the printer wherever it was in the value.
            if (out.cursor().x != 0) out.do_cr();
            out.put_string("error (message on standard error)");
            out.do_cr();
            return false;
        }
    }
    return true;
}

}  // namespace ferox
