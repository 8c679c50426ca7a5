/*
 * Keeps a bounded list of chat lines and shows a stretch of it above an input row, using the
 * character grid of the base console. Messages enter through put_all, which turns them into lines
 * no wider than a row, and redraw copies the lines from m_offset on into the grid before the base
 * paints it. The bar and the console share that position: the bar reports moves through
 * scroll_event, and put_all hands the new position and line count back to the bar. The service
 * tables are filled with lambdas that work on the one global console.
 */
#include "screens/chat.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "bindings/language.h"
#include "bindings/services.h"
#include "gui/window.h"
#include "media/font.h"
#include "media/image.h"
#include "platform/setup.h"
#include "world/view.h"

namespace ferox {

chat_console *chat = nullptr;
bool chatting_enabled = false;

namespace {

constexpr int kChatWindowWidth = 320;

// The codes the font draws for text: ASCII from the space to the tilde
// and the accented letters that text conversion gives.
const std::array<bool, 256> &drawable_codes() {
    static const std::array<bool, 256> codes = [] {
        std::array<bool, 256> c{};
        for (int b = 32; b <= 126; b++) c[static_cast<size_t>(b)] = true;
        // Each code point is spelled as its two UTF-8 bytes (0xE9 becomes 0xC3 0xA9) and sent
        // through the conversion that put_all uses, so the table agrees with the codes put_all
        // will test.
        for (unsigned cp = 0xC0; cp <= 0xFC; cp++) {
            const char utf8[2] = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
            for (unsigned char b : KTFont::EncodeForFont(std::string_view(utf8, 2))) c[b] = true;
        }
        return c;
    }();
    return codes;
}

}  // namespace

// --- The scroll bar ------------------------------------------------------------

chat_history_scroller::chat_history_scroller(int x, int y, int id, int l, int h, int positions, chat_console *c)
    : scroller(x, y, id, l, h, 1, positions, nullptr), m_chat(c) {}

// Agrees with max_history_offset while t is the line count: 20 lines in 6 rows give 20 - 6 + 1 =
// 15, which puts the newest line in the last history row.
int chat_history_scroller::max_scroll_position() const { return std::max(0, t - m_chat->rows() + 1); }

int chat_history_scroller::visible_scroll_items() const { return m_chat->rows() - 1; }

void chat_history_scroller::scroll_event(int position, image *screen) {
    m_chat->set_history_offset(position);
    if (screen) m_chat->draw_history(screen);
}

// --- The chat console ----------------------------------------------------------

chat_console::chat_console(KTFont *font, int columns, int rows)
    : console(font, columns, std::max(rows, 4), symbol_str("CHAT")) {
    m_cursor = {0, m_rows - 1};
    m_position = {(xres - kChatWindowWidth) / 2, yres / 2 - m_rows};
}

chat_console::~chat_console() {
    // The base destructor would reach only the base part of hide.
    hide();
}

int chat_console::max_history_offset() const {
    return std::max(0, static_cast<int>(m_history.size()) - m_rows + 1);
}

void chat_console::set_history_offset(int offset) { m_offset = std::clamp(offset, 0, max_history_offset()); }

void chat_console::show() {
    if (m_window || !wm || !m_font) return;
    const int count = static_cast<int>(m_history.size());
    // Opening jumps to the newest lines, wherever the history stood before.
    m_offset = std::max(0, count - (m_rows - 1));
    const vx::Vec2<int> cs = cell_size();
    // m_bar has to be set before open_window, as draw_history may already need it while the window
    // is being made.
    m_bar = new chat_history_scroller(2, 0, 0, m_columns * cs.x, m_rows * cs.y, std::max(count, 1), this);
    m_bar->sx = m_offset;
    open_window({kChatWindowWidth - frame_left() - frame_right(), m_rows * cs.y}, m_bar);
    redraw();
    clip_to_inner();
}

void chat_console::hide() {
    // Closing the window deletes the bar.
    m_bar = nullptr;
    console::hide();
}

void chat_console::redraw() {
    // The base repaints the whole text area from the grid, so the grid is refreshed before that
    // and the bar drawn after it.
    update_history_screen();
    console::redraw();
    if (m_bar && m_window && m_window->m_surf) m_bar->draw_first(m_window->m_surf);
}

void chat_console::update_history_screen() {
    const int history_rows = m_rows - 1;
    // Blanked first, since a history line may be missing or shorter than the row and old letters
    // would remain. The input row is left alone.
    for (int r = 0; r < history_rows; r++) std::memset(&grid(0, r), ' ', static_cast<size_t>(m_columns));
    for (int r = 0; r < history_rows; r++) {
        const size_t line = static_cast<size_t>(m_offset) + static_cast<size_t>(r);
        if (line >= m_history.size()) break;
        const std::string &text = m_history[line];
        std::memcpy(&grid(0, r), text.data(), std::min(text.size(), static_cast<size_t>(m_columns)));
    }
}

void chat_console::scroll_history(int offset, image *screen) {
    set_history_offset(offset);
    draw_history(screen);
}

void chat_console::draw_history(image *screen) {
    if (!screen) return;
    update_history_screen();
    // Also called while the window is being made, before it is ours; the
    // bar already knows it.
    Qwindow *w = m_window ? m_window : m_bar ? m_bar->owner : nullptr;
    const vx::Vec2<int> origin = w ? w->m_deco : vx::Vec2<int>(frame_left(), frame_top()), cs = cell_size();
    // Stops above the input row, whose text and cursor mark stay as they are.
    screen->Bar(origin, origin + vx::Vec2<int>(m_columns * cs.x - 1, (m_rows - 1) * cs.y - 1),
                static_cast<unsigned char>(wm ? wm->black() : 0));
    if (m_rows < 2 || !m_font) return;
    for (int r = 0; r < m_rows - 1; r++)
        for (int c = 0; c < m_columns; c++) {
            const char ch = cell(c, r);
            if (ch != ' ') m_font->PutChar(screen, origin + vx::Vec2<int>(c * cs.x, r * cs.y), static_cast<unsigned char>(ch));
        }
}

void chat_console::put_all(const char *text) {
    const std::string codes = KTFont::EncodeForFont(text ? text : "");
    const std::array<bool, 256> &drawable = drawable_codes();
    const size_t width = static_cast<size_t>(m_columns);
    size_t start = 0;
    for (;;) {
        // One line feed is handled per turn. Undrawable codes are dropped before the wrapping, so
        // only the kept ones count towards the width: 130 of them at 60 columns give lines of 60,
        // 60 and 10.
        const size_t end = codes.find('\n', start);
        std::string piece;
        for (size_t i = start; i < (end == std::string::npos ? codes.size() : end); i++) {
            const auto b = static_cast<unsigned char>(codes[i]);
            if (drawable[b]) piece.push_back(static_cast<char>(b));
        }
        // The loop below adds nothing for an empty piece, so the blank line is added here; a null
        // text or a closing line feed gives one too.
        if (piece.empty()) m_history.emplace_back();
        for (size_t at = 0; at < piece.size(); at += width) m_history.push_back(piece.substr(at, width));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // The oldest lines go: 503 lose the first 3. The offset is worked out afterwards, because it
    // depends on the final count.
    if (m_history.size() > kMaxHistory)
        m_history.erase(m_history.begin(), m_history.end() - static_cast<long>(kMaxHistory));

    const int count = static_cast<int>(m_history.size());
    m_offset = max_history_offset();
    if (m_bar) {
        m_bar->sx = m_offset;
        m_bar->t = std::max(count, 1);
    }
    redraw();
}

void chat_console::draw_user(const char *text) {
    const int row = m_rows - 1;
    std::memset(&grid(0, row), ' ', static_cast<size_t>(m_columns));
    const size_t length = std::min(text ? std::strlen(text) : 0, static_cast<size_t>(m_columns));
    if (length) std::memcpy(&grid(0, row), text, length);
    // A full row keeps the cursor on its last cell.
    m_cursor = {std::min(static_cast<int>(length), m_columns - 1), row};
    redraw();
}

void chat_console::clear() {
    m_history.clear();
    m_offset = 0;
    // index(0, m_rows) is one past the last cell and so equals the cell count, 360 for 60 x 6.
    std::memset(&grid(0, 0), ' ', index(0, m_rows));
    redraw();
}

// --- Services --------------------------------------------------------------------

void install_chat_services() {
    ScreenServices &s = screen_services;
    s.chat_create = [](KTFont *font, int columns, int rows) {
        // The old console goes first, which closes its window; deleting null does nothing.
        delete chat;
        chat = new chat_console(font, columns, rows);
    };
    s.chat_delete = [] {
        delete chat;
        chat = nullptr;
        chatting_enabled = false;
    };
    s.chat_toggle = [] {
        if (!chat) return;
        if (chat->shown())
            chat->hide();
        else
            chat->show();
    };
    s.chatting_enabled = [] { return chatting_enabled; };
    s.chat_window = []() -> Qwindow * { return chat ? chat->window() : nullptr; };
    s.enable_chatting = [] { chatting_enabled = true; };

    ViewServices &v = view_services;
    v.chat_exists = [] { return chat != nullptr; };
    v.chat_shown = [] { return chat && chat->shown(); };
    v.chat_hide = [] {
        if (chat) chat->hide();
    };
    v.chat_draw_user = [](const char *line) {
        if (chat) chat->draw_user(line);
    };
    v.chat_put_all = [](const char *line) {
        if (chat) chat->put_all(line);
    };
}

}  // namespace ferox
