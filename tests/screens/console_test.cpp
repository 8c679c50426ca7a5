// Text consoles: the terminal rules of the grid (hidden and shown), the
// window that keeps its place, the line editor, and script expressions
// typed into a console.
#include "screens/console.h"

#include "gui/window.h"
#include "interpreter/lisp.h"
#include "media/keys.h"
#include "story_fixture.h"

namespace story_test {
namespace {

class ConsoleTest : public StoryTest {
protected:
    static std::vector<std::string> rows_of(const console &c) {
        std::vector<std::string> rows;
        for (int r = 0; r < c.rows(); r++) rows.push_back(c.row_text(r));
        return rows;
    }
    // Whether the glyph of a drawable character shows at a cell of the
    // shown console's window (the test font marks a glyph's top-left
    // pixel).
    static bool glyph_at(const console &c, int column, int row) {
        Qwindow *w = c.window();
        return w->m_surf->Pixel(w->m_deco + vx::Vec2<int>(column * CW, row * CH)) == GLYPH;
    }
};

TEST_F(ConsoleTest, HiddenConsoleFollowsTheTerminalRules) {
    struct Case {
        const char *written;
        std::vector<std::string> rows;
        vx::Vec2<int> cursor;
    };
    const Case cases[] = {
        {"abc", {"abc  ", "     ", "     "}, {3, 0}},
        // The fifth character fills the row and starts the next.
        {"abcde", {"abcde", "     ", "     "}, {0, 1}},
        {"ab\ncd\rx", {"ab   ", "cd   ", "x    "}, {1, 2}},
        // Backspace moves back without erasing; at column 0 it does nothing.
        {"\bab\b", {"ab   ", "     ", "     "}, {1, 0}},
        {"ab\b\bX", {"Xb   ", "     ", "     "}, {1, 0}},
        // Once on the last row, each new line writes over that row.
        {"1\n2\n3\n4", {"1    ", "2    ", "4    "}, {1, 2}},
        {"1\n2\n345\n6", {"1    ", "2    ", "645  "}, {1, 2}},
        {"1\n2\nabcdeXY", {"1    ", "2    ", "XYcde"}, {2, 2}},
    };
    for (const Case &c : cases) {
        console con(game->window_font(), 5, 3, "t");
        con.put_string(c.written);
        EXPECT_EQ(rows_of(con), c.rows) << c.written;
        EXPECT_EQ(con.cursor(), c.cursor) << c.written;
        EXPECT_FALSE(con.shown());
    }
}

TEST_F(ConsoleTest, FormattedOutputIsCutAtThreeHundredCharacters) {
    console con(game->window_font(), 40, 10, "t");
    con.print_f("%s", std::string(400, 'x').c_str());
    int xs = 0;
    for (int r = 0; r < con.rows(); r++)
        for (int c = 0; c < con.columns(); c++) xs += con.cell(c, r) == 'x';
    EXPECT_EQ(xs, 300);
    EXPECT_EQ(con.cursor(), vx::Vec2<int>(20, 7));
}

TEST_F(ConsoleTest, ShownConsoleScrollsItsGridAndItsWindow) {
    console con(game->window_font(), 5, 3, "t");
    con.put_string("A\nB\nC");
    con.show();
    ASSERT_TRUE(con.shown());
    EXPECT_TRUE(glyph_at(con, 0, 0));
    EXPECT_TRUE(glyph_at(con, 1, 2));  // the cursor mark after "C"
    // The grid moves up: "A" is lost, the last row is new.
    con.put_string("\nD");
    EXPECT_EQ(rows_of(con), (std::vector<std::string>{"B    ", "C    ", "D    "}));
    EXPECT_EQ(con.cursor(), vx::Vec2<int>(1, 2));
    EXPECT_TRUE(glyph_at(con, 0, 2));
    // A scroll clears the last row before it is written.
    con.put_string("\n");
    EXPECT_EQ(con.row_text(2), "     ");
    EXPECT_FALSE(glyph_at(con, 1, 2));
    EXPECT_TRUE(glyph_at(con, 0, 2));  // the cursor mark
}

TEST_F(ConsoleTest, WindowReopensWhereTheUserMovedIt) {
    console con(game->window_font(), 10, 4, "t");
    // Centred text area: half the screen less half the text's size.
    EXPECT_EQ(con.position(), vx::Vec2<int>(160 - 10 * CW / 2, 100 - 4 * CH / 2));
    con.show();
    Qwindow *w = con.window();
    EXPECT_EQ(w->m_pos, con.position());
    EXPECT_EQ(w->m_corner - w->m_deco + vx::Vec2<int>(1, 1), vx::Vec2<int>(10 * CW, 4 * CH));
    wm->move_window(w, 30, 40);
    con.hide();
    EXPECT_FALSE(con.shown());
    EXPECT_EQ(con.position(), vx::Vec2<int>(30, 40));
    con.show();
    EXPECT_EQ(con.window()->m_pos, vx::Vec2<int>(30, 40));
    // Shown or hidden, the grid is the same.
    con.put_string("hi");
    con.hide();
    con.show();
    EXPECT_TRUE(glyph_at(con, 0, 0));
    EXPECT_EQ(con.row_text(0), "hi        ");
}

struct recording_term : shell_term {
    recording_term(KTFont *f) : shell_term(f, 40, 6, "term") {}
    void execute(const char *line) override {
        lines.push_back(line);
        shell_term::execute(line);
    }
    std::vector<std::string> lines;
};

TEST_F(ConsoleTest, LineEditorTakesTextForItsWindowOnly) {
    recording_term term(game->window_font());
    EXPECT_EQ(term.row_text(0).substr(0, 9), "(?=help)>");
    Event typed = text("ls");
    // Hidden, or meant for another window: not the console's.
    EXPECT_EQ(term.handle_event(typed), 0);
    term.show();
    typed.window = nullptr;
    EXPECT_EQ(term.handle_event(typed), 0);

    auto send = [&](Event e) {
        e.window = term.window();
        return term.handle_event(e);
    };
    // Control characters and every byte of a multi-byte character are
    // dropped; any event for the window is taken.
    EXPECT_EQ(send(text("l\ts\xc3\xa9!")), 1);
    EXPECT_STREQ(term.line(), "ls!");
    EXPECT_EQ(send(press(JK_F1)), 1);
    EXPECT_EQ(send(release('x')), 1);
    EXPECT_EQ(send(press(8)), 1);
    EXPECT_STREQ(term.line(), "ls");
    EXPECT_EQ(term.row_text(0).substr(9, 3), "ls!");  // backspace leaves the grid
    EXPECT_EQ(term.cursor(), vx::Vec2<int>(11, 0));

    EXPECT_EQ(send(press(13)), 1);
    EXPECT_EQ(term.lines, std::vector<std::string>{"ls"});
    EXPECT_STREQ(term.line(), "");
    EXPECT_EQ(term.row_text(1).substr(0, 14), "ls : unhandled");
    EXPECT_EQ(term.row_text(2).substr(0, 9), "(?=help)>");
    // Backspace on an empty line changes nothing; an empty line runs too.
    const vx::Vec2<int> at = term.cursor();
    send(press(8));
    EXPECT_EQ(term.cursor(), at);
    send(press(13));
    EXPECT_EQ(term.lines, (std::vector<std::string>{"ls", ""}));
}

TEST_F(ConsoleTest, LineEditorTakesTwoHundredNinetyNineCharacters) {
    recording_term term(game->window_font());
    term.show();
    Event e = text(std::string(298, 'a'));
    e.window = term.window();
    term.handle_event(e);
    e.text = "bc";
    term.handle_event(e);
    EXPECT_EQ(std::string(term.line()), std::string(298, 'a') + "b");
    e = press(13);
    e.window = term.window();
    term.handle_event(e);
    ASSERT_EQ(term.lines.size(), 1u);
    EXPECT_EQ(term.lines[0].size(), 299u);
}

TEST_F(ConsoleTest, TypedExpressionsPrintIntoTheConsoleAndSurviveErrors) {
    console con(game->window_font(), 30, 6, "lisp");
    EXPECT_TRUE(console_eval_typed(con, "(+ 1 2) \"two\" (setq seen 5)"));
    EXPECT_EQ(con.row_text(0).substr(0, 1), "3");
    EXPECT_EQ(con.row_text(1).substr(0, 4), "two ");
    EXPECT_EQ(con.row_text(2).substr(0, 1), "5");

    // A script error costs the rest of the line, not the program.
    EXPECT_FALSE(console_eval_typed(con, "(car 1 2) (setq seen 6)"));
    std::string shown;
    for (int r = 3; r < con.rows(); r++) shown += con.row_text(r);
    EXPECT_NE(shown.find("error"), std::string::npos) << shown;
    EXPECT_EQ(lnumber_value(LSymbol::Find("seen")->GetValue()), 5);
    EXPECT_TRUE(console_eval_typed(con, "(setq seen 7)"));
    EXPECT_EQ(lnumber_value(LSymbol::Find("seen")->GetValue()), 7);
    // The printer writes to standard output again afterwards.
    EXPECT_EQ(current_print_file, nullptr);
}

}  // namespace
}  // namespace story_test
