#pragma once
// The in-game chat window: a console whose upper rows show a scrollable
// history of chat lines and whose bottom row shows the line the local
// player is typing.  One instance per cycle of the game, `chat`, made by
// the game with the console font (60 x 6).
//
// Chat lines come from other machines (the players' lines that every
// machine assembles from the packets) and from scripts, so the history is
// kept short and holds only codes the font draws.

#include <string>
#include <vector>

#include "gui/scroller.h"
#include "screens/console.h"

namespace ferox {

class chat_console;

// The history's scroll bar.  The console draws the history itself; the
// bar only keeps the position and reports moves.
class chat_history_scroller : public scroller {
public:
    chat_history_scroller(int x, int y, int id, int l, int h, int positions, chat_console *chat);

    void draw(int, image *) override {}
    int max_scroll_position() const override;
    int visible_scroll_items() const override;
    void scroll_event(int position, image *screen) override;

private:
    chat_console *m_chat;
};

class chat_console : public console {
public:
    // The history keeps this many lines, the newest.
    static constexpr size_t kMaxHistory = 500;

    // At least 4 rows; titled with the language text "CHAT"; hidden.
    chat_console(KTFont *font, int columns, int rows);
    ~chat_console() override;

    void show() override;
    void hide() override;
    void redraw() override;

    // Adds a message: converted to the font's codes, cut at line feeds,
    // kept to the codes the font draws and wrapped at the column count;
    // the newest line comes into view.  Null counts as empty.
    void put_all(const char *text);
    // The input row shows the text (cut at the column count), the cursor
    // after it.
    void draw_user(const char *text);
    // Forgets the history and blanks the grid.
    void clear();

    // The history rows of the grid from the history at the offset.
    void update_history_screen();
    int visible_history_rows() const { return m_rows - 1; }
    int max_history_offset() const;
    // Moves the history (clamped) and draws it into the window's image.
    void scroll_history(int offset, image *screen);
    // The history rows drawn into the window's image (nothing for null).
    void draw_history(image *screen);

    const std::vector<std::string> &history() const { return m_history; }
    int history_offset() const { return m_offset; }
    void set_history_offset(int offset);
    chat_history_scroller *scroll_bar() const { return m_bar; }

private:
    std::vector<std::string> m_history;
    chat_history_scroller *m_bar = nullptr;  // owned by the window
    int m_offset = 0;
};

// The chat window of the cycle (null outside one), and whether players may
// chat: off until a script enables it, and off again once the cycle ends.
extern chat_console *chat;
extern bool chatting_enabled;

// Fills the chat's entries of the screens' table and of the world's view
// services.
void install_chat_services();

}  // namespace ferox
