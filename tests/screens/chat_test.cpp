// The chat window: how messages become history lines, what remote text may
// leave in the history and how much of it, the window and its scroll bar,
// the input row, and the service entries the game and the scripts reach.
#include "screens/chat.h"

#include "bindings/builtin_functions.h"
#include "gui/window.h"
#include "story_fixture.h"

namespace story_test {
namespace {

using ChatTest = StoryTest;

TEST_F(ChatTest, MessagesBecomeHistoryLinesCutAtLineFeedsAndColumns) {
    struct Case {
        const char *text;
        std::vector<std::string> lines;
    };
    const std::string long_line(130, 'x');
    const Case cases[] = {
        {"", {""}},
        {nullptr, {""}},
        {"a\n", {"a", ""}},
        {"a\n\nb", {"a", "", "b"}},
        {"\n", {"", ""}},
        {long_line.c_str(), {std::string(60, 'x'), std::string(60, 'x'), std::string(10, 'x')}},
        {"0123456789012345678901234567890123456789012345678901234567890\nz",
         {"012345678901234567890123456789012345678901234567890123456789", "0", "z"}},
    };
    for (const Case &c : cases) {
        chat_console con(game->window_font(), 60, 6);
        con.put_all(c.text);
        EXPECT_EQ(con.history(), c.lines) << (c.text ? c.text : "(null)");
    }
}

TEST_F(ChatTest, RemoteTextKeepsOnlyDrawableCodesAndTheNewestLines) {
    chat_console con(game->window_font(), 60, 6);
    // Control bytes, DEL, a lone continuation byte and a character the
    // font has no code for go; an accented letter becomes its font code.
    con.put_all("a\x01" "b\x7f" "c\x80" "d\xe2\x82\xac" "e\xc3\xa9");
    ASSERT_EQ(con.history().size(), 1u);
    EXPECT_EQ(con.history()[0], "abcde" + KTFont::EncodeForFont("\xc3\xa9"));
    EXPECT_EQ(KTFont::EncodeForFont("\xc3\xa9").size(), 1u);

    std::string flood;
    for (int i = 1; i <= 700; i++) flood += std::to_string(i) + (i < 700 ? "\n" : "");
    con.put_all(flood.c_str());
    ASSERT_EQ(con.history().size(), chat_console::kMaxHistory);
    EXPECT_EQ(con.history().front(), "201");
    EXPECT_EQ(con.history().back(), "700");
    EXPECT_EQ(con.history_offset(), 500 - 5);
}

TEST_F(ChatTest, SmallRequestsGetFourRowsAndTheInputRowIsCut) {
    chat_console small(game->window_font(), 60, 2);
    EXPECT_EQ(small.rows(), 4);
    EXPECT_EQ(small.visible_history_rows(), 3);
    EXPECT_EQ(small.cursor(), vx::Vec2<int>(0, 3));
    EXPECT_EQ(small.title(), "Chat");
    EXPECT_EQ(small.position(), vx::Vec2<int>((320 - 320) / 2, 100 - 4));

    chat_console con(game->window_font(), 10, 4);
    con.show();
    con.draw_user("hello");
    EXPECT_EQ(con.row_text(3), "hello     ");
    EXPECT_EQ(con.cursor(), vx::Vec2<int>(5, 3));
    // Longer than the row: cut at the column count, the cursor on the
    // last cell, the rows above untouched.
    con.put_all("old");
    con.draw_user("abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(con.row_text(3), "abcdefghij");
    EXPECT_EQ(con.cursor(), vx::Vec2<int>(9, 3));
    EXPECT_EQ(con.row_text(0), "old       ");
    con.draw_user(nullptr);
    EXPECT_EQ(con.row_text(3), "          ");
}

TEST_F(ChatTest, ShownWindowShowsTheNewestLinesAndScrollsInsideTheHistory) {
    chat_console con(game->window_font(), 20, 6);
    for (int i = 1; i <= 7; i++) con.put_all(std::to_string(i).c_str());
    con.show();
    ASSERT_TRUE(con.shown());
    Qwindow *w = con.window();
    // The framed window is 320 pixels wide.
    EXPECT_EQ(w->m_surf->Size().x, 320);
    ASSERT_NE(con.scroll_bar(), nullptr);
    EXPECT_EQ(con.history_offset(), 2);
    EXPECT_EQ(con.scroll_bar()->sx, 2);
    EXPECT_EQ(con.scroll_bar()->max_scroll_position(), 2);
    EXPECT_EQ(con.scroll_bar()->visible_scroll_items(), 5);
    for (int r = 0; r < 5; r++) EXPECT_EQ(con.row_text(r).substr(0, 1), std::to_string(r + 3));

    auto glyph_at = [&](int column, int row) {
        return w->m_surf->Pixel(w->m_deco + vx::Vec2<int>(column * CW, row * CH)) == GLYPH;
    };
    // The bar moved to the top: the oldest lines show; past either end it
    // stops there.
    con.scroll_bar()->scroll_event(-4, w->m_surf);
    EXPECT_EQ(con.history_offset(), 0);
    EXPECT_EQ(con.row_text(0).substr(0, 1), "1");
    EXPECT_TRUE(glyph_at(0, 0));
    con.scroll_history(99, w->m_surf);
    EXPECT_EQ(con.history_offset(), 2);
    EXPECT_EQ(con.row_text(0).substr(0, 1), "3");

    // A new message brings the newest line back into view and grows the
    // bar's range.
    con.scroll_history(0, w->m_surf);
    con.put_all("eight");
    EXPECT_EQ(con.history_offset(), 3);
    EXPECT_EQ(con.scroll_bar()->sx, 3);
    EXPECT_EQ(con.scroll_bar()->t, 8);
    EXPECT_EQ(con.row_text(4).substr(0, 5), "eight");

    // Clearing blanks history and grid.
    con.clear();
    EXPECT_TRUE(con.history().empty());
    EXPECT_EQ(con.history_offset(), 0);
    EXPECT_EQ(con.row_text(4), std::string(20, ' '));
    EXPECT_FALSE(glyph_at(0, 4));

    // Hidden and shown again, it keeps its place; destroyed while shown,
    // it closes its window (and the window its scroll bar).
    wm->move_window(w, 12, 34);
    con.hide();
    EXPECT_EQ(con.scroll_bar(), nullptr);
    con.show();
    EXPECT_EQ(con.window()->m_pos, vx::Vec2<int>(12, 34));
    auto *shown = new chat_console(game->window_font(), 20, 6);
    shown->put_all("x");
    shown->show();
    delete shown;
    con.put_all("still here");
    EXPECT_EQ(con.history().back(), "still here");

    // The window manager went first (the end of a cycle) and took the
    // window with it: the console lets it go without touching it.
    ASSERT_TRUE(con.shown());
    delete wm;
    con.hide();
    EXPECT_FALSE(con.shown());
    new WindowManager(main_screen, pal, BRIGHT, MEDIUM, DARK, game->window_font());
}

TEST_F(ChatTest, GameAndScriptsReachTheChatThroughTheirTables) {
    ASSERT_NE(screen_services.chat_create, nullptr);
    // No chat before the game makes one: the entries do nothing.
    screen_services.chat_toggle();
    EXPECT_EQ(screen_services.chat_window(), nullptr);
    EXPECT_FALSE(view_services.chat_exists());

    // Players may not chat until a script says so.
    EXPECT_FALSE(screen_services.chatting_enabled());
    screen_services.chat_create(console_font, 60, 6);
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->columns(), 60);
    EXPECT_FALSE(screen_services.chatting_enabled());
    cfun::enable_chatting(nullptr);
    EXPECT_TRUE(screen_services.chatting_enabled());

    screen_services.chat_toggle();
    EXPECT_TRUE(view_services.chat_shown());
    EXPECT_EQ(screen_services.chat_window(), chat->window());
    cfun::chat_print(sim_game::run("(list \"hello there\")"));
    EXPECT_EQ(chat->history(), std::vector<std::string>{"hello there"});
    view_services.chat_draw_user("typing");
    EXPECT_EQ(chat->row_text(5).substr(0, 6), "typing");
    view_services.chat_hide();
    EXPECT_FALSE(chat->shown());

    // The chat goes with the cycle, and with it the permission.
    screen_services.chat_delete();
    EXPECT_EQ(chat, nullptr);
    EXPECT_FALSE(screen_services.chatting_enabled());
    view_services.chat_put_all("nobody listens");
}

}  // namespace
}  // namespace story_test
