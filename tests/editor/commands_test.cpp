// The editor's commands: each one with good and bad arguments, with and
// without a selection or a level, typed into the console, and a level made
// with them saved and read back by the level reader.

#include <algorithm>
#include <filesystem>

#include "editor_fixture.h"
#include "world/level_file.h"

namespace editor_test {
namespace {

namespace fs = std::filesystem;

// Tells apart the two ways a command answers: out_of gives what it printed, help() the text the
// editor shows. Many refusals appear only in the help text, so tests of bad arguments often check
// both.
class Commands : public EditorTest {
protected:
    // Runs a command, giving what it printed on standard output.
    static std::string out_of(const char *line) {
        // Google Test allows one capture of standard output at a time, so out_of must not be
        // called while another is open.
        testing::internal::CaptureStdout();
        run(line);
        return testing::internal::GetCapturedStdout();
    }
    // Walks the level's whole object list, not just the active chain, and needs a current level.
    // Objects that belong to players are counted too.
    static int count_objects() {
        int n = 0;
        for (game_object *o = current_level->first; o; o = o->next) n++;
        return n;
    }
};

TEST_F(Commands, LevelSizeAndName) {
    // The cases run in order on one level: the first makes it 200x50, the refused ones must leave
    // that alone, and the last changes it again. A null help is not checked, while an empty one
    // means that no text may appear.
    struct Case {
        const char *line;
        int w, h;
        const char *out, *help;
    } cases[] = {
        {"size 200 50", 200, 50, "level is now 200x50\n", nullptr},
        {"sizefoo 1 2", 200, 50, "", ""},
        {"size x", 200, 50, "", "usage: size w h"},
        {"size 12", 200, 50, "", "usage: size w h"},
        {"size 0 5", 200, 50, "", nullptr},  // refused by the level, with its message
        {"size 5000 5000", 200, 50, "", nullptr},
        {"size 41 31", 41, 31, "level is now 41x31\n", nullptr},
    };
    for (const Case &c : cases) {
        // Clears the help text, so that a usage line left by the case before cannot pass for this
        // one's.
        game->show_help("");
        EXPECT_EQ(out_of(c.line), c.out) << c.line;
        EXPECT_EQ(current_level->fg_width, c.w) << c.line;
        EXPECT_EQ(current_level->fg_height, c.h) << c.line;
        if (c.help) {
            EXPECT_EQ(help(), c.help) << c.line;
        }
    }
    run("name levels/made.spe");
    EXPECT_STREQ(current_level->name, "levels/made.spe");
    EXPECT_EQ(help(), "level name: levels/made.spe");
    // Without an argument the name must stay as it was, not become empty.
    run("name");
    EXPECT_STREQ(current_level->name, "levels/made.spe");
}

TEST_F(Commands, CurrentTileSteps) {
    // The expected values rest on six tiles, numbers 0 to 5. Steps are clamped to that range: 3 +
    // 5 gives 5 and 5 - 99 gives 0. No argument means a step of 1, and "1x" is refused whole
    // instead of being read as 1.
    ASSERT_EQ(nforetiles, 6);
    struct Case {
        int from;
        const char *line;
        int to;
    } cases[] = {
        {0, "fg_add -1", 0}, {0, "fg_add", 1},     {3, "fg_add 5", 5},  {4, "fg_add abc", 4},
        {4, "fg_add 1x", 4}, {5, "fg_add -99", 0}, {2, "fg_add +2", 4},
    };
    for (const Case &c : cases) {
        cur_fg = c.from;
        run(c.line);
        EXPECT_EQ(cur_fg, c.to) << c.line << " from " << c.from;
    }
    // The bracket keys step too.
    cur_fg = 2;
    type_key(']');
    type_key(']');
    type_key('[');
    EXPECT_EQ(cur_fg, 3);
    // Without tiles nothing changes.
    const int saved = nforetiles;
    // With no tiles there is no valid number to clamp to, so cur_fg must stay 0. The count is a
    // global and is put back for whatever runs next.
    nforetiles = 0;
    cur_fg = 0;
    run("fg_add 3");
    EXPECT_EQ(cur_fg, 0);
    nforetiles = saved;
}

TEST_F(Commands, TilesUnderThePointer) {
    // Tile 2 with both flag bits set. Selecting must give the bare number, toggle_fg_raise removes
    // 0x4000 and clear_auto removes 0x8000, each leaving the rest of the value alone.
    lev->put_fg(3, 2, 2 | 0x8000 | 0x4000);
    // Foreground tiles are 16 pixels wide and high, so the pointer at (53, 37) is inside cell (3,
    // 2).
    dlast = {3 * 16 + 5, 2 * 16 + 5};
    run("fg_select");
    EXPECT_EQ(cur_fg, 2);
    run("toggle_fg_raise");
    EXPECT_EQ(lev->get_fg(3, 2), 2 | 0x8000);
    run("clear_auto");
    EXPECT_EQ(lev->get_fg(3, 2), 2);
    // Outside the level nothing is read or written.
    cur_fg = 4;
    // The level is 40 tiles wide, so panning by 640 pixels puts the pointer over column 43, past
    // the edge.
    cam->pan_x = cam->last_pan_x = 40 * 16;
    run("fg_select");
    run("toggle_fg_raise");
    EXPECT_EQ(cur_fg, 4);
}

TEST_F(Commands, UnchopWritesOnlyTilesThatExistInsideTheMap) {
    // Tiles 0 to 7 exist. A block numbers its tiles row by row from cur_bg, so starting at 6 it
    // writes 6 and 7 and leaves the second row, which would need 8 and 9.
    ASSERT_EQ(nbacktiles, 8);
    // Pixel sizes are rounded up to whole 32-pixel tiles: 40 gives 2, 33 gives 2 and 1 gives 1.
    // The printed size is that of the full block, even where some of its tiles do not exist.
    struct Case {
        int cur_bg;
        vx::Vec2<int> cell;
        const char *line;
        std::vector<std::vector<int>> block;  // rows from the cell, -1: unchanged
        const char *out;
    } cases[] = {
        {2, {1, 1}, "unchop 40 40", {{2, 3}, {4, 5}}, "unchopped 40x40 to 2x2\n"},
        {6, {1, 1}, "unchop 64 40", {{6, 7}, {-1, -1}}, "unchopped 64x40 to 2x2\n"},
        {0, {1, 1}, "unchop 33 1", {{0, 1}, {-1, -1}}, "unchopped 33x1 to 2x1\n"},
        {0, {1, 1}, "unchop x 4", {{-1, -1}}, ""},
        {0, {1, 1}, "unchop -5 4", {{-1, -1}}, ""},
    };
    for (const Case &c : cases) {
        // Fills the map with 100, a number no unchop can write with eight tiles, so an untouched
        // cell can be told from a written one.
        for (int y = 0; y < lev->bg_height; y++)
            for (int x = 0; x < lev->bg_width; x++) lev->put_bg(x, y, 100);
        cur_bg = c.cur_bg;
        // Three pixels into the cell: (1, 1) becomes the point (35, 35).
        dlast = {c.cell.x * 32 + 3, c.cell.y * 32 + 3};
        game->show_help("");
        EXPECT_EQ(out_of(c.line), c.out) << c.line;
        for (size_t r = 0; r < c.block.size(); r++)
            for (size_t i = 0; i < c.block[r].size(); i++) {
                const int want = c.block[r][i] < 0 ? 100 : c.block[r][i];
                EXPECT_EQ(lev->get_bg(c.cell.x + static_cast<int>(i), c.cell.y + static_cast<int>(r)), want)
                    << c.line << " row " << r << " column " << i;
            }
        // An empty expected output marks a refused line, which has to show the usage instead.
        if (!*c.out) {
            EXPECT_EQ(help(), "usage: unchop w h") << c.line;
        }
    }
    // At the map's right edge the block is cut.
    const int last = lev->bg_width - 1;
    cam->pan_x = cam->last_pan_x = last * 32;  // the background scrolls with the view
    cur_bg = 0;
    dlast = {3, 3};
    // Asks the editor which cell the pointer is on, because the background may scroll at another
    // rate than the view. The command asks for three columns, and only from the last column does
    // that reach beyond the map.
    const vx::Vec2<int> cell = game->GetBgTile(dlast);
    out_of("unchop 96 32");
    if (cell.x == last) {
        EXPECT_EQ(lev->get_bg(last, cell.y), 0);
    }
    // Past the map's right edge there is no tile to start from: nothing is
    // reported done.
    cam->pan_x = cam->last_pan_x = (lev->bg_width + 1) * 32 * bg_xdiv / std::max(1, bg_xmul);
    dlast = {3, 3};
    // The pan above is scaled by the inverse of the background's scroll rate. This confirms that
    // the pointer really is past the edge before the command is tried there.
    ASSERT_GE(game->GetBgTile(dlast).x, lev->bg_width);
    EXPECT_EQ(out_of("unchop 40 40"), "");
}

TEST_F(Commands, AiTypesFromKeysAndNumbers) {
    game_object *a = add(body, 100, 100);
    ed->selected_object = a;
    // The position in the string is the type expected: the digits give 0 to 9, and the same keys
    // with shift on a US keyboard give 10 to 19, so ')' is 10 and '(' is 19.
    const char keys[] = "0123456789)!@#$%^&*(";
    for (int i = 0; i < 20; i++) {
        Event ev;
        ev.type = EVENT_KEY_DOWN;
        ev.key = keys[i];
        // The command comes without an argument, so the number has to be taken from the key in the
        // event.
        ed->do_command("set_aitype", ev);
        EXPECT_EQ(a->aitype, i) << keys[i];
    }
    // The 7 set by the first line must survive the three refused ones. The last shows that 255 is
    // still accepted while 300 and -1 are not.
    struct Case {
        const char *line;
        int aitype;
    } cases[] = {{"set_aitype 7", 7}, {"set_aitype x", 7}, {"set_aitype 300", 7}, {"set_aitype -1", 7}, {"set_aitype 255", 255}};
    for (const Case &c : cases) {
        run(c.line);
        EXPECT_EQ(a->aitype, c.aitype) << c.line;
    }
    ed->selected_object = nullptr;
    run("set_aitype 3");
    EXPECT_EQ(help(), "no object for an ai type");
}

TEST_F(Commands, AnAiTypeScriptThatBreaksLeavesTheEditorRunning) {
    // The type's ai-type function notes the x of the object it runs for,
    // then breaks.
    sim_game::run("(defun picky_change () (setq picky_saw (x)) (no_such_function 1))");
    // Binds the function to the type, so that setting the ai type of one of its objects calls it.
    const int picky = define_type("PICKY", "(funs (type_change_fun picky_change)) (states \"art/sim.spe\" (stopped \"body\"))");
    game_object *a = add(picky, 100, 100);
    ed->selected_object = a;
    LSymbol *saw = LSymbol::FindOrCreate("picky_saw");

    testing::internal::CaptureStderr();
    run("set_aitype 3");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("is not a function"), std::string::npos);
    // The new type stays although the function broke.
    EXPECT_EQ(a->aitype, 3);
    // The 100 is the object's x, which shows that the function ran for this object and got as far
    // as its first form.
    EXPECT_EQ(lnumber_value(saw->GetValue()), 100);
    // The current object, set for the script's sake, has to be cleared even when the script breaks
    // off halfway. Otherwise later code would still find it there.
    EXPECT_EQ(static_cast<game_object *>(current_object), nullptr);
    ASSERT_NE(dev_console, nullptr);
    bool noted = false;
    for (int r = 0; r < dev_console->rows(); r++)
        noted |= dev_console->row_text(r).find("error") != std::string::npos;
    EXPECT_TRUE(noted);

    // The interpreter is whole afterwards: a key's change runs the function
    // again, and script lines still evaluate.
    sim_game::run("(setq picky_saw 0)");
    // picky_saw was just set to 0, so the 100 checked below can only come from a second run of the
    // function.
    Event key;
    key.type = EVENT_KEY_DOWN;
    key.key = '5';
    testing::internal::CaptureStderr();
    ed->do_command("set_aitype", key);
    // The text is dropped, but the call is needed to end the capture.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(a->aitype, 5);
    EXPECT_EQ(lnumber_value(saw->GetValue()), 100);
    run("(setq picky_after (+ 1 2))");
    EXPECT_EQ(lnumber_value(LSymbol::FindOrCreate("picky_after")->GetValue()), 3);
}

TEST_F(Commands, CreateMoveAndDelete) {
    // New objects are placed at the pointer, so the one made below must be at (120, 80).
    dlast = {120, 80};
    const int before = count_objects();
    run("create NOBODY");
    EXPECT_EQ(help(), "No such object type : NOBODY\n");
    EXPECT_EQ(count_objects(), before);
    run("create BODY");
    ASSERT_EQ(count_objects(), before + 1);
    game_object *made = ed->edit_object;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->otype, body);
    EXPECT_EQ(made->x, 120);
    EXPECT_EQ(made->y, 80);
    EXPECT_EQ(last_created_type, body);
    run("move");
    EXPECT_EQ(ed->state, DEV_MOVING);
    // Lets go of the new object. Otherwise "move" would find it again and not report that nothing
    // is selected.
    ed->edit_object = nullptr;
    ed->state = DEV_SELECT;
    run("move");
    EXPECT_EQ(help(), "No object selected");
    run("move_light");
    EXPECT_EQ(help(), "No light selected");

    // '.' makes another of the last type and carries it.
    key_down('.');
    // Pressing the key makes the object and leaves the editor in DEV_CREATE. The release, an event
    // without a button, moves it on to DEV_MOVING.
    EXPECT_EQ(count_objects(), before + 2);
    EXPECT_EQ(ed->state, DEV_CREATE);
    EXPECT_NE(ed->edit_object, made);
    key_up('.');
    EXPECT_EQ(ed->state, DEV_MOVING) << "the next event without a button carries it";
    ed->edit_object = nullptr;
    ed->state = DEV_SELECT;

    // A player's object stays.
    view *v = add_player(body, 50, 50, 1);
    ed->selected_object = v->focus;
    run("delete");
    EXPECT_EQ(help(), "cannot delete a player");
    // Three more than at the start: the created object, the one from '.' and the player's, which
    // the refused delete left in place.
    EXPECT_EQ(count_objects(), before + 3);
    ed->selected_object = made;
    run("delete");
    EXPECT_EQ(count_objects(), before + 2);
    // The selection must go with the object, or it would point at something no longer in the
    // level. The second delete then finds nothing.
    EXPECT_EQ(ed->selected_object, nullptr);
    run("delete");
    EXPECT_EQ(help(), "nothing selected");

    // With no object selected, delete turns to the selected light. It is the only one, so the list
    // ends up empty.
    light_source *l = add_light(0, 30, 30, 5, 20);
    ed->selected_light = l;
    run("delete");
    EXPECT_EQ(first_light_source, nullptr);
    EXPECT_EQ(ed->selected_light, nullptr);
}

TEST_F(Commands, ObjectOrderNeedsASelection) {
    add(body, 100, 100);
    // The object under test is added between two others, so both commands really have to move it.
    game_object *b = add(body, 150, 100);
    add(body, 200, 100);
    ed->selected_object = b;
    run("to_front");
    EXPECT_EQ(current_level->last, b) << "drawn last, in front";
    run("to_back");
    EXPECT_EQ(current_level->first, b);
    ed->selected_object = nullptr;
    run("to_front");
    EXPECT_EQ(help(), "nothing to move forward");
    run("to_back");
    EXPECT_EQ(help(), "nothing to move back");
}

TEST_F(Commands, ViewsCentreAndFirstLevel) {
    cam->pan_x = 30;
    cam->pan_y = 40;
    cam->shift_right = 5;
    cam->shift_down = 6;
    run("center");
    EXPECT_EQ(cam->pan_x, 0);
    EXPECT_EQ(cam->pan_y, 0);
    EXPECT_EQ(cam->shift_right, 0);
    EXPECT_EQ(cam->shift_down, 0);

    // The name is cut to its first 99 characters, and the report must show the cut name, not the
    // one typed.
    const std::string long_name(150, 'a');
    EXPECT_EQ(out_of(("set_first_level " + long_name).c_str()), "first level will be '" + long_name.substr(0, 99) + "'\n");
    EXPECT_EQ(std::string(level_file), long_name.substr(0, 99));
}

TEST_F(Commands, CommandsThatNeedALevelDoNothingWithoutOne) {
    add(body, 100, 100);
    // An object is selected on purpose: delete, to_front and to_back then have something to work
    // on, and only the missing level can stop them.
    ed->selected_object = current_level->first;
    level *kept = current_level;
    // The level is only hidden, not deleted, and is put back below. Its width of 40 then shows
    // that "size 10 10" did not reach it.
    current_level = nullptr;
    for (const char *line : {"active", "unchop 40 40", "size 10 10", "name x", "delete", "create BODY", "clear_auto",
                             "fg_select", "toggle_fg_raise", "restart", "to_front", "to_back"}) {
        EXPECT_EQ(out_of(line), "") << line;
    }
    current_level = kept;
    EXPECT_EQ(kept->fg_width, 40);
}

TEST_F(Commands, MemoryAndActiveReports) {
    add(body, 100, 100);
    // The report lists active objects only, so the new one has to be activated first.
    activate_all();
    const std::string active = out_of("active");
    EXPECT_EQ(active, "BODY 100 100 0 0\n");
    const std::string mem = out_of("mem");
    EXPECT_NE(mem.find(" loaded foretiles="), std::string::npos) << mem;
    EXPECT_NE(mem.find(" loaded backtiles="), std::string::npos) << mem;
    EXPECT_NE(mem.find(std::to_string(total_objects) + " character="), std::string::npos) << mem;
    EXPECT_EQ(out_of("mem NOBODY"), "No character 'NOBODY' defined\n");
    const std::string one = out_of("mem BODY");
    EXPECT_EQ(one.substr(0, 9), "(stopped=") << one;
    EXPECT_NE(one.find("\ntotal="), std::string::npos) << one;
}

TEST_F(Commands, ScriptLinesAndTheConsole) {
    run("(setq editor_probe (+ 40 2))");
    EXPECT_EQ(LSymbol::FindOrCreate("editor_probe")->GetValue()->tag, LType::Number);
    // A line that breaks leaves the editor running, and says so in the
    // console.
    testing::internal::CaptureStderr();
    // Two different failures: the first line calls a function that does not exist, the second ends
    // inside an open list.
    run("(no_such_function 1)");
    run("(+ 1");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(err.empty());
    ASSERT_NE(dev_console, nullptr);
    bool noted = false;
    for (int r = 0; r < dev_console->rows(); r++)
        noted |= dev_console->row_text(r).find("error") != std::string::npos;
    EXPECT_TRUE(noted);

    // The console: "?" prints the help; other lines are commands.
    dev_console->show();
    ASSERT_TRUE(dev_console->shown());
    // Types a line as a user would: one text event, then Enter as key 13, both carrying the
    // console's own window.
    auto type_line = [&](const std::string &text) {
        Event t;
        t.type = EVENT_TEXT;
        t.text = text;
        t.window = dev_console->window();
        dev_console->handle_event(t);
        Event enter;
        enter.type = EVENT_KEY_DOWN;
        enter.key = 13;
        enter.window = dev_console->window();
        dev_console->handle_event(enter);
    };
    type_line("?");
    bool help_shown = false;
    // rfind with position 0 matches only at the start of a row. The two help lines must stand on
    // neighbouring rows, so the loop stops one short of the last.
    for (int r = 0; r + 1 < dev_console->rows(); r++)
        help_shown |= dev_console->row_text(r).rfind("unchop x y, size x y,", 0) == 0 &&
                      dev_console->row_text(r + 1).rfind("load, esave, name", 0) == 0;
    EXPECT_TRUE(help_shown);
    testing::internal::CaptureStdout();
    type_line("size 30 20");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "level is now 30x20\n");
    EXPECT_EQ(current_level->fg_width, 30);
    dev_console->hide();
}

TEST_F(Commands, ALevelMadeInTheEditorReadsBack) {
    // Tiles painted, two objects made and linked, a light.
    cur_fg = 1;
    // The first object and tiles are made through mouse events, not direct calls, so the saved
    // level holds what the editor itself painted.
    click(20, 20);   // cell (1, 1)
    click(36, 20);   // cell (2, 1)
    cur_bg = 3;
    // The right button paints the background, whose tiles are 32 pixels: (40, 40) is in cell (1,
    // 1). The second event releases the button.
    button(40, 40, MOUSE_RIGHT);
    button(40, 40, 0);
    dlast = {100, 100};
    run("create BODY");
    // Puts the object down, so that the mouse moves that follow do not carry it along.
    ed->edit_object = nullptr;
    dlast = {200, 100};
    run("create BODY");
    ed->edit_object = nullptr;
    // Links the two: the key goes down over the first object and up over the second. The pointer
    // is 10 pixels above the y they were made at, and find_object is given the same point below.
    hover(100, 90);
    key_down(JK_CTRL_L);
    hover(200, 90);
    key_up(JK_CTRL_L);
    game_object *from = current_level->find_object(100, 90);
    ASSERT_NE(from, nullptr);
    ASSERT_EQ(from->object_link_count, 1);
    run("name levels/made.spe");
    ASSERT_TRUE(current_level->save("levels/made.spe", 0));

    // Read back by the level reader, through the editor's load command.
    std::snprintf(level_file, sizeof level_file, "levels/made.spe");
    testing::internal::CaptureStdout();
    run("load STARTING_LEVEL");
    // The expected line is 26 characters long, so comparing up to 27 also fails if anything is
    // printed after it.
    EXPECT_EQ(testing::internal::GetCapturedStdout().substr(0, 27), "loading 'levels/made.spe'\n");
    level *back = current_level;
    ASSERT_NE(back, nullptr);
    ASSERT_FALSE(back->load_failed());
    // The mask removes the two flag bits, 0x8000 and 0x4000, and leaves the tile number.
    EXPECT_EQ(back->get_fg(1, 1) & 0x3fff, 1);
    EXPECT_EQ(back->get_fg(2, 1) & 0x3fff, 1);
    EXPECT_EQ(back->get_bg(1, 1) & 0x3fff, 3);
    EXPECT_EQ(back->first_active, nullptr) << "loaded objects are inactive in the editor";
    int bodies = 0;
    game_object *linked = nullptr;
    for (game_object *o = back->first; o; o = o->next)
        if (o->otype == body) {
            bodies++;
            // Only the object the link starts from has a link count of 1, so this picks it out
            // whatever order the file gives.
            if (o->object_link_count == 1) linked = o;
        }
    EXPECT_EQ(bodies, 2);
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked->x, 100);
    // The link leads from the object at 100 to the one at 200, so its direction has survived the
    // file as well.
    EXPECT_EQ(linked->get_object(0)->x, 200);
}

}  // namespace
}  // namespace editor_test
