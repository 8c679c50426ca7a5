/*
 * Checks the file picker and the file dialog against real directories made afresh for each fixture
 * test. The picker is tried alone first, for its listing, filter, width and odd directories, then
 * inside a window, where drawing and clicks change its state. Clicks go straight to the picker as
 * events; one makes an item current and a second on the same item chooses it. A chosen directory
 * is listed in place, while a chosen file is copied into the dialog's entry field, found through
 * its id.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui/filedlg.h"
#include "gui/widgets.h"
#include "gui_fixture.h"

using namespace gui_test;
namespace fs = std::filesystem;

namespace {

// This event bypasses the window manager, so the coordinates must already be relative to the
// window's surface, as a picker's own position is.
Event press(int x, int y) {
    Event e;
    e.type = EVENT_MOUSE_BUTTON;
    e.mouse_pos = {x, y};
    e.mouse_buttons = MOUSE_LEFT;
    return e;
}

// A scratch directory of the test's own, removed afterwards.
class FileDialogs : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        std::string tmpl = (fs::temp_directory_path() / "ferox-filedlg-XXXXXX").string();
        // mkdtemp writes the final name over the X characters, so it needs the string's own
        // writable buffer.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        // Paths are compared as strings later on. Resolving links first keeps the expected path
        // equal to the picker's when the temporary directory is itself reached through a link.
        root_ = fs::canonical(tmpl);
    }
    void TearDown() override {
        // With an error code, remove_all reports a failure instead of throwing, so a failed
        // cleanup cannot end the test run.
        std::error_code ec;
        fs::remove_all(root_, ec);
        GuiTest::TearDown();
    }
    // The file goes directly under the given name and a stream creates no directories, so a parent
    // such as A has to be made with mkdir first.
    void touch(const std::string &name) { std::ofstream(root_ / name) << "x"; }
    void mkdir(const std::string &name) { fs::create_directories(root_ / name); }

    static std::vector<std::string> names(char **a, int n) { return {a, a + n}; }
    // Clicks the index-th visible item of a picker.
    static void click_item(file_picker *p, int k, image *screen, InputManager *im) {
        // Items start 2 pixels below the picker's top and are CH + 1 high; the last 1 moves the
        // point inside the row. For k = 2 that is 2 + 2 * (CH + 1) + 1. The index counts visible
        // rows, so after scrolling by one, k = 0 hits the second item.
        Event e = press(p->m_pos.x + 4, p->m_pos.y + 2 + k * (CH + 1) + 1);
        p->handle_event(e, screen, im);
    }

    fs::path root_;
};

TEST(CaseBlindOrder, Table) {
    struct Case {
        const char *a, *b;
        bool before;
    } cases[] = {
        {"a", "B", true},   {"B", "a", false}, {"abc", "ABD", true}, {"ABC", "abc", false},
        {"abc", "abc", false}, {"ab", "abc", true}, {"abc", "ab", false}, {"", "a", true},
        {"", "", false},     {"Z", "_", false}, {"_", "Z", true},  // lowered z sorts after _
    };
    // Names equal but for case come out false both ways round, as a sort needs of its comparison,
    // and a name sorts before any longer one it begins.
    for (const Case &c : cases) EXPECT_EQ(compare_strings_ignore_case(c.a, c.b), c.before) << c.a << " / " << c.b;
}

TEST_F(FileDialogs, ListsSortedDirectoriesThenFilteredFiles) {
    mkdir("b");
    mkdir("A");
    for (const char *n : {"LEVEL00.SPE", "a.spe", "spe.txt", "pe", "Zed.SpE"}) touch(n);
    file_picker p(0, 0, 1, 8, root_.c_str(), 0, "spe", nullptr);
    // The two dot entries lead, and the rest are sorted without regard to case.
    EXPECT_EQ(names(p.dirs, p.dir_count), (std::vector<std::string>{".", "..", "A", "b"}));
    // The filter is matched against the end of the name, ignoring case. "spe.txt" has it only at
    // the front, and "pe" is shorter than the filter, so both drop out.
    EXPECT_EQ(names(p.files, p.file_count), (std::vector<std::string>{"a.spe", "LEVEL00.SPE", "Zed.SpE"}));
    // Four directories and three files; directories count as items and are not filtered.
    EXPECT_EQ(p.total(), 7);
    EXPECT_EQ(p.wid, 11);  // the longest file name

    file_picker all(0, 0, 1, 8, root_.c_str(), 0, "", nullptr);
    EXPECT_EQ(names(all.files, all.file_count),
              (std::vector<std::string>{"a.spe", "LEVEL00.SPE", "pe", "spe.txt", "Zed.SpE"}));

    // Nothing left after the filter: an empty file list.
    file_picker none(0, 0, 1, 8, root_.c_str(), 0, ".wav", nullptr);
    EXPECT_EQ(none.file_count, 0);
    // An empty list is a null pointer with count 0, so the count has to be looked at before the
    // array.
    EXPECT_EQ(none.files, nullptr);
    EXPECT_EQ(none.total(), 4);
}

TEST_F(FileDialogs, WidthMakesRoomForBracketedDirectories) {
    mkdir("ninechars");
    touch("eight.ab");
    file_picker p(0, 0, 1, 8, root_.c_str(), 4, "", nullptr);
    // A directory is shown in brackets, so "ninechars" needs 9 + 2 = 11, more than the 8 of the
    // file name and the 4 asked for.
    EXPECT_EQ(p.wid, 11);
    EXPECT_EQ(p.item_width(), 11 * CW);
    EXPECT_EQ(p.item_height(), CH + 1);
    file_picker wide(0, 0, 1, 8, root_.c_str(), 20, "", nullptr);
    // The width asked for is a minimum: 20 stays, as no name needs more.
    EXPECT_EQ(wide.wid, 20);
}

TEST_F(FileDialogs, MissingDirectoryShowsNothing) {
    file_picker p(0, 0, 1, 8, (root_ / "gone").c_str(), 5, "", nullptr);
    // Not even the dot entries appear when the directory cannot be read. Drawing and clicking then
    // have to cope with no items.
    EXPECT_EQ(p.total(), 0);
    image screen({200, 200}, nullptr, 2);
    screen.clear(1);
    p.draw_first(&screen);
    p.handle_event(*std::make_unique<Event>(press(5, 5)), &screen, nullptr);
    EXPECT_EQ(p.total(), 0);
}

TEST_F(FileDialogs, EmptyDirectoryArgumentIsTheWorkingDirectory) {
    file_picker p(0, 0, 1, 8, "", 5, "", nullptr);
    EXPECT_STREQ(p.directory(), ".");
    file_picker q(0, 0, 1, 8, nullptr, 5, "", nullptr);
    EXPECT_STREQ(q.directory(), ".");
    // The working directory depends on where the tests are run, so only the two dot entries can be
    // counted on.
    EXPECT_GE(q.dir_count, 2);
    // A directory longer than the buffer is cut before a whole character.
    const std::string longer = std::string(298, 'a') + "\xc3\xa9";
    file_picker r(0, 0, 1, 8, longer.c_str(), 5, "", nullptr);
    EXPECT_EQ(std::string(r.directory()), std::string(298, 'a'));
    EXPECT_EQ(r.total(), 0);
}

TEST_F(FileDialogs, DirectoryTooLongToHoldKeepsThePickerWhereItWas) {
    const std::string outer(200, 'a'), inner(150, 'b');
    mkdir(outer + "/" + inner);
    const std::string start = (root_ / outer).string();
    // The starting directory itself must fit, or the test would show a cut name rather than a
    // refused change.
    ASSERT_LT(start.size(), 299u);
    Qwindow *w = wm->CreateWindow({0, 0}, {300, 200}, new file_picker(5, 5, 1, 3, start.c_str(), 0, "", nullptr));
    auto *p = static_cast<file_picker *>(w->inm->first);
    // The inner directory is the third item, and the second click chooses it. Its 150 characters
    // on top of the outer 200 are too many, so the path and the listing both stay.
    click_item(p, 2, w->m_surf, w->inm);
    click_item(p, 2, w->m_surf, w->inm);
    EXPECT_EQ(std::string(p->directory()), start);
    EXPECT_EQ(names(p->dirs, p->dir_count), (std::vector<std::string>{".", "..", inner}));
}

TEST_F(FileDialogs, DrawsDirectoriesInBracketsAndTheCurrentItemOnBlack) {
    mkdir("sub");
    touch("f");
    Qwindow *w = wm->CreateWindow({0, 0}, {200, 150}, new file_picker(5, 5, 1, 8, root_.c_str(), 0, "", nullptr));
    auto *p = static_cast<file_picker *>(w->inm->first);
    image *img = w->m_surf;
    // The offset of 2 is the picker's inner margin, the same as in click_item, and ih is the
    // height of one row.
    const int ix = p->m_pos.x + 2, iy = p->m_pos.y + 2, ih = CH + 1;
    // "<.>", "<..>", "<sub>", "f": one glyph pixel per character.
    EXPECT_EQ(img->Pixel({ix, iy}), BRIGHT);
    // Closing brackets are found by column: 2 for "<.>", 3 for "<..>" and 4 for "<sub>". The file
    // has a glyph in column 0 and none in column 1, so it is drawn without brackets.
    EXPECT_EQ(img->Pixel({ix + 2 * CW, iy}), BRIGHT);
    EXPECT_EQ(img->Pixel({ix + 3 * CW, iy + ih}), BRIGHT);
    EXPECT_EQ(img->Pixel({ix + 4 * CW, iy + 2 * ih}), BRIGHT);
    EXPECT_EQ(img->Pixel({ix, iy + 3 * ih}), BRIGHT);
    EXPECT_NE(img->Pixel({ix + CW, iy + 3 * ih}), BRIGHT);
    // Item 0 is current: its bar is black, the others stand on the
    // picker's dark background.
    EXPECT_EQ(img->Pixel({ix + 1, iy + 1}), 0);
    EXPECT_EQ(img->Pixel({ix + 1, iy + ih + 1}), DARK);
}

TEST_F(FileDialogs, ChoosingDirectoriesWalksTheTree) {
    mkdir("A/deeper");
    touch("A/in-a.txt");
    touch("top.txt");
    Qwindow *w = wm->CreateWindow({0, 0}, {250, 200}, new file_picker(5, 5, 1, 3, root_.c_str(), 0, "", nullptr));
    auto *p = static_cast<file_picker *>(w->inm->first);
    image *img = w->m_surf;

    // The single dot, twice: nothing changes.
    click_item(p, 0, img, w->inm);
    click_item(p, 0, img, w->inm);
    EXPECT_EQ(std::string(p->directory()), root_.string());
    EXPECT_EQ(p->total(), 4);

    // Into A: items ".", "..", "A", "top.txt"; A is the third.
    click_item(p, 2, img, w->inm);
    // The second click changes the directory, and the listing starts over with the scroll and the
    // current item at 0.
    click_item(p, 2, img, w->inm);
    EXPECT_EQ(std::string(p->directory()), (root_ / "A").string());
    EXPECT_EQ(names(p->dirs, p->dir_count), (std::vector<std::string>{".", "..", "deeper"}));
    EXPECT_EQ(names(p->files, p->file_count), std::vector<std::string>{"in-a.txt"});
    EXPECT_EQ(p->sx, 0);
    EXPECT_EQ(p->cur_sel, 0);
    // The 8 comes from the names in A: "<deeper>" and "in-a.txt" both take 8, where "top.txt" had
    // needed 7.
    EXPECT_EQ(p->wid, 8);  // a directory change keeps the computed width

    // Scroll down, then the two dots twice: back up, at the top again.
    p->handle_down(img, w->inm);
    p->handle_down(img, w->inm);
    p->handle_down(img, w->inm);
    EXPECT_EQ(p->sx, 1);
    p->set_x(1, img);
    click_item(p, 0, img, w->inm);
    click_item(p, 0, img, w->inm);
    EXPECT_EQ(std::string(p->directory()), root_.string());
    EXPECT_EQ(p->sx, 0);
    EXPECT_EQ(p->total(), 4);
}

TEST_F(FileDialogs, DialogLayoutAndChoosingAFile) {
    touch("level1.spe");
    touch("other.txt");
    Qwindow *w = file_dialog("Load which?", "start", 10, "Ok", 11, "Cancel", "Load", 12, root_.c_str(), 60, ".spe");
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->name(), "Load");
    // The fields form a chain in a fixed order: prompt, entry, Ok, Cancel, picker. Each cast
    // checks the kind of the next one before it is used.
    ifield *f = w->inm->first;
    auto *info = dynamic_cast<info_field *>(f);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(static_cast<char *>(info->read()), "Load which?");
    auto *entry = dynamic_cast<text_field *>(f->next);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_id, 12);
    EXPECT_EQ(entry->width(), 60);
    // Only the start of the entry's text is compared; the exact value is read through the window
    // by id further down.
    EXPECT_EQ(std::string(entry->text()).substr(0, 5), "start");
    auto *ok = dynamic_cast<button *>(entry->next);
    auto *cancel = ok ? dynamic_cast<button *>(ok->next) : nullptr;
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(ok->m_id, 10);
    EXPECT_EQ(cancel->m_id, 11);
    auto *p = dynamic_cast<file_picker *>(cancel->next);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_id, 0);
    // The target is the id of the entry field that receives a chosen file. The picker's own id is
    // 0.
    EXPECT_EQ(p->target, 12);
    EXPECT_EQ(p->r, 8);
    // The picker takes the entry's width of 60, as no name here is longer.
    EXPECT_EQ(p->wid, 60);
    // Positions relative to the client origin.
    const vx::Vec2<int> o = w->m_deco;
    EXPECT_EQ(info->m_pos, (vx::Vec2<int>{o.x + 5, o.y + 5}));
    EXPECT_EQ(entry->m_pos, (vx::Vec2<int>{o.x, o.y + CH + 10}));
    EXPECT_EQ(ok->m_pos, (vx::Vec2<int>{o.x + 50, o.y + 2 * CH + 22}));
    EXPECT_EQ(cancel->m_pos, (vx::Vec2<int>{o.x + 100, o.y + 2 * CH + 22}));
    EXPECT_EQ(p->m_pos, (vx::Vec2<int>{o.x + 15, o.y + 3 * CH + 32}));
    EXPECT_EQ(names(p->files, p->file_count), std::vector<std::string>{"level1.spe"});

    // The file, clicked twice, goes into the entry with the cursor after it.
    click_item(p, 2, w->m_surf, w->inm);
    click_item(p, 2, w->m_surf, w->inm);
    const std::string path = root_.string() + "/level1.spe";
    EXPECT_EQ(std::string(entry->text()).substr(0, path.size()), path);
    EXPECT_EQ(entry->cursor(), static_cast<int>(path.size()));
    EXPECT_STREQ(static_cast<char *>(w->read(12)), path.c_str());
    // Typing goes on from there.
    Event typed;
    typed.type = EVENT_TEXT;
    typed.text = ".bak";
    // The cursor was left behind the path, so the typed text is added at its end and does not
    // overwrite it.
    entry->handle_event(typed, w->m_surf, w->inm);
    EXPECT_STREQ(static_cast<char *>(w->read(12)), (path + ".bak").c_str());

    // The keys move the current item; the dot entries choose nothing.
    p->handle_up(w->m_surf, w->inm);
    EXPECT_EQ(p->cur_sel, 1);
    wm->close_window(w);
}

TEST_F(FileDialogs, DialogWithoutWindowManagerIsNull) {
    // The dialog gets no manager as an argument and relies on the shared one. With that gone it
    // must return null instead of building a window.
    manager_.reset();
    EXPECT_EQ(file_dialog("p", "n", 1, "Ok", 2, "No", "t", 3, root_.c_str(), 10, ""), nullptr);
}

}  // namespace
