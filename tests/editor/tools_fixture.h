#pragma once
// The editor's tool windows and palettes on the shell's test game: the
// game's six 16 x 16 foreground tiles (0 empty, 1 colour 5, 2 colour 6,
// 3 to 5 colour 4), a 40 x 30 level seen by one view at the screen's
// top-left corner with no scrolling, the editor's art archive with small
// icons, an English language script with the texts the windows show, the
// editor object and its preferences.  Everything is put back afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bindings/language.h"
#include "editor/console.h"
#include "editor/editor.h"
#include "editor/palettes.h"
#include "editor/prefs.h"
#include "editor/tool_windows.h"
#include "interpreter/lisp.h"
#include "shell/shell_fixture.h"
#include "world/loader.h"

namespace tools_test {

using namespace ferox;

// The language texts of the fixture (symbol, text).
inline const std::vector<std::pair<std::string, std::string>> kTexts = {
    {"pal_lock", "palettes locked"}, {"no_pals", "no palettes"}, {"no_edit.lsp", "cannot write edit.lsp"},
    {"l_fg", "FG"},   {"l_bg", "BG"},   {"SHOW?", "SHOW"}, {"l_fore", "fore"}, {"l_bound", "bound"},
    {"l_back", "back"}, {"l_char", "char"}, {"l_light", "light"}, {"l_links", "links"},
};

// Colours of the fixture's icons.
constexpr int ICON = 33;

class ToolsTest : public shell_test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        std::string script;
        for (const auto &[sym, text] : kTexts) script += "(setq " + sym + " \"" + text + "\")\n";
        files_test::spit(data / "lisp" / "english.lsp", script);
        language_reset();
        std::vector<data_test::Entry> art;
        for (const char *name : {"pixel_mode", "pick_mode", "area_select", "forward", "backward", "dev_ok",
                                 "dev_del", "dev_move", "dev_copy"})
            art.push_back({SPEC_IMAGE, name, data_test::image_bytes(10, 8, ICON)});
        data_test::write_archive(data / "art" / "dev.spe", art);
        data_test::write_archive(data / "art" / "frame.spe",
                                 {{SPEC_IMAGE, "dev_ok", data_test::image_bytes(10, 8, ICON)},
                                  {SPEC_IMAGE, "cancel", data_test::image_bytes(10, 8, ICON)}});
        window_texture = -1;

        make_level(40, 30);
        for (int y = 0; y < 30; y++)
            for (int x = 0; x < 40; x++) lev->put_fg(x, y, 0);
        view *v = add_player(-1, 0, 0);
        v->cx1 = 0;
        v->cy1 = 0;
        v->cx2 = 319;
        v->cy2 = 199;
        v->pan_x = v->last_pan_x = 0;
        v->pan_y = v->last_pan_y = 0;
        game->set_state(run_state);

        prop = new property_manager();
        dc = new dev_controll();
        dev_cont = dc;
        cur_fg = cur_bg = 0;
        palettes_locked = raise_all = fg_reversed = false;
        edit_mode = ID_PIXEL_MODE;
    }

    void TearDown() override {
        free_palettes(*dc);
        for (Qwindow *w : {dc->toolbar, dc->layer_win, dc->omenu, dc->pmenu_win, dc->forew, dc->backw,
                           dc->search_win})
            if (w) close_tool_window(*dc, w);
        delete dev_console;
        dev_console = nullptr;
        dev_cont = nullptr;
        delete dc;
        dc = nullptr;
        delete prop;
        prop = nullptr;
        search_object = nullptr;
        cur_fg = cur_bg = 0;
        palettes_locked = raise_all = fg_reversed = false;
        language_reset();
        ShellTest::TearDown();
    }

    // The text of the transient message line.
    std::string help() const { return game->message_text(); }

    // An event as the window manager hands it on: routed to the window
    // under the pointer.
    static Event routed(Event e) {
        wm->event_source()->Push(e);
        Event out;
        wm->get_event(out);
        return out;
    }
    static Event key_at(int code, vx::Vec2<int> at) {
        Event e;
        e.type = EVENT_KEY_DOWN;
        e.key = code;
        e.mouse_pos = at;
        return routed(e);
    }
    static Event click_at(vx::Vec2<int> at, int buttons) {
        Event e;
        e.type = EVENT_MOUSE_BUTTON;
        e.mouse_buttons = buttons;
        e.mouse_pos = at;
        return routed(e);
    }
    // A point inside the client area of a window, (dx, dy) from its origin.
    static vx::Vec2<int> inside(Qwindow *w, int dx = 1, int dy = 1) {
        return w->m_pos + w->m_deco + vx::Vec2<int>{dx, dy};
    }

    dev_controll *dc = nullptr;
};

}  // namespace tools_test
