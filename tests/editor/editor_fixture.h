#pragma once
// The editor on the shell's test game: a real framebuffer and window
// manager on SDL's dummy driver, a 40 x 30 tile level of the simulation
// art (16-pixel foreground tiles), 32-pixel background tiles, the editor's
// marker images in "art/dev.spe", one object type, one view over the whole
// screen whose camera is its pan, the editor's services installed and an
// editor in edit mode.  Events go through the window manager's queue and
// the game's input pass, as a person's would.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bindings/language.h"
#include "bindings/symbols.h"
#include "editor/console.h"
#include "editor/editor.h"
#include "editor/prefs.h"
#include "editor/wiring.h"
#include "interpreter/lisp.h"
#include "media/keys.h"
#include "media/specs.h"
#include "shell/shell_fixture.h"
#include "world/chars.h"
#include "world/items.h"
#include "world/light.h"
#include "world/loader.h"
#include "world/tiles.h"

namespace editor_test {

using namespace ferox;
using shell_test::BRIGHT;
using shell_test::MEDIUM;

constexpr int MARKER = 33;   // the light markers' colour (8 x 8)
constexpr int BACK = 9;      // background tile colour
constexpr int FIELD = 200;   // what the screen holds before the overlay
constexpr int LINKS = 44;    // the colour of links to lights

class EditorTest : public shell_test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        saved_world_services_ = world_services;
        saved_level_file_ = level_file;
        write_dev_art();
        write_back_art();
        write_language();
        language_reset();
        for (int i = 0; i < 12; i++) light_buttons[i] = cache.reg("art/dev.spe", ("l" + std::to_string(i)).c_str(), SPEC_IMAGE);
        c_normal = cache.reg("art/dev.spe", "c_normal", SPEC_IMAGE);
        c_target = cache.reg("art/dev.spe", "c_target", SPEC_IMAGE);
        resize_backtiles(8);
        for (int i = 0; i < 8; i++) backtiles[static_cast<size_t>(i)] = cache.reg("art/back.spe", "1", SPEC_BACKTILE);
        b_wid = b_hi = 32;
        make_level(40, 30);
        for (int y = 0; y < 30; y++)
            for (int x = 0; x < 40; x++) lev->put_fg(x, y, 0);
        body = define_type("BODY", "(states \"art/sim.spe\" (stopped \"body\"))");
        cam = add_player(-1, 0, 0);
        cam->cx1 = cam->cy1 = 0;
        cam->cx2 = 319;
        cam->cy2 = 199;
        game->set_state(run_state);

        install_editor_services();
        char arg0[] = "ferox";
        char *argv[] = {arg0, nullptr};
        dev_init(1, argv);
        new dev_controll();
        editor_services.set_editing_started(true);
        ed = dev_cont;
        dev = 0x45e & ~0x40;  // no light tables in these tests
        dev_cont->toggle_edit_mode();
        main_screen->clear(FIELD);
        saved_link_colour_ = morph_sel_frame_color;
        morph_sel_frame_color = LINKS;
        for (int i = 0; i < 512; i++) wm->key_state[i] = 0;
    }

    void TearDown() override {
        delete dev_cont;
        dev_cont = nullptr;
        delete dev_console;
        dev_console = nullptr;
        delete prop;
        prop = nullptr;
        dev_tools = editor_tools{};
        world_services = saved_world_services_;
        edit_mode = ID_PIXEL_MODE;
        cur_fg = cur_bg = 0;
        last_created_type = -1;
        copy_object = nullptr;
        dlast = {0, 0};
        start_edit = editor_used = false;
        fg_reversed = mouse_scrolling = palettes_locked = show_names = raise_all = false;
        sshot_fcount = -1;
        screen_shot_on = 1;
        while (first_light_source) delete_light(first_light_source);
        std::snprintf(level_file, sizeof level_file, "%s", saved_level_file_.c_str());
        for (int i = 0; i < 12; i++) light_buttons[i] = -1;
        c_normal = c_target = -1;
        morph_sel_frame_color = saved_link_colour_;
        lev = current_level;  // a level loaded by the editor replaced the fixture's
        ShellTest::TearDown();
    }

    // --- Events through the window manager and the game's input pass -----
    static Event at(int type, int x, int y, int buttons = 0) {
        Event e;
        e.type = type;
        e.mouse_pos = {x, y};
        e.mouse_buttons = buttons;
        return e;
    }
    void send(const Event &e) {
        push(e);
        game->get_input();
    }
    void move(int x, int y, int buttons = 0) {
        pointer_ = {x, y};
        pointer_buttons_ = buttons;
        send(at(EVENT_POINTER_MOTION, x, y, buttons));
    }
    void click(int x, int y, int buttons = MOUSE_LEFT) {
        pointer_ = {x, y};
        send(at(EVENT_MOUSE_BUTTON, x, y, buttons));
        send(at(EVENT_MOUSE_BUTTON, x, y, 0));
    }
    void button(int x, int y, int buttons) {
        pointer_ = {x, y};
        pointer_buttons_ = buttons;
        send(at(EVENT_MOUSE_BUTTON, x, y, buttons));
    }
    void key_down(int code) {
        Event e = at(EVENT_KEY_DOWN, pointer_.x, pointer_.y, pointer_buttons_);
        e.key = code;
        send(e);
    }
    void key_up(int code) {
        Event e = at(EVENT_KEY_UP, pointer_.x, pointer_.y, pointer_buttons_);
        e.key = code;
        send(e);
    }
    void type_key(int code) {
        key_down(code);
        key_up(code);
    }
    // Hovers at a point (the editor selects what is under the pointer).
    void hover(int x, int y) { move(x, y); }

    // --- Fixture data -------------------------------------------------------
    void write_dev_art() {
        std::vector<data_test::Entry> entries;
        for (int i = 0; i < 12; i++)
            entries.push_back({SPEC_IMAGE, "l" + std::to_string(i), data_test::image_bytes(8, 8, MARKER)});
        entries.push_back({SPEC_IMAGE, "c_normal", data_test::image_bytes(4, 4, 1)});
        entries.push_back({SPEC_IMAGE, "c_target", data_test::image_bytes(4, 4, 2)});
        data_test::write_archive(data / "art" / "dev.spe", entries);
    }
    void write_back_art() {
        data_test::write_archive(data / "art" / "back.spe",
                                 {{SPEC_BACKTILE, "0", data_test::backtile_bytes(32, 32, 0)},
                                  {SPEC_BACKTILE, "1", data_test::backtile_bytes(32, 32, BACK)}});
    }
    void write_language() {
        const char *texts[][2] = {
            {"seqs_on", "sequence on"}, {"seqs_off", "sequence off"}, {"mouse_at", "pointer at %d %d"},
            {"unchop1", "usage: unchop w h"}, {"size1", "usage: size w h"}, {"name_now", "level name: %s"},
            {"esave", "palettes saved"}, {"nd_player", "cannot delete a player"}, {"d_nosel", "nothing selected"},
            {"forward?", "nothing to move forward"}, {"back?", "nothing to move back"},
            {"aitype", "no object for an ai type"}, {"too_big", "too big"},
        };
        std::string text;
        for (auto &t : texts) text += std::string("(setq ") + t[0] + " \"" + t[1] + "\")\n";
        data_test::spit(data / "lisp" / "english.lsp", text);
    }

    static int pixel(int x, int y) { return main_screen->Pixel({x, y}); }
    static std::string help() { return ferox::the_game->message_text(); }
    // Runs a command as the console would.
    static void run(const char *line) {
        Event none;
        dev_cont->do_command(line, none);
    }

    light_source *add_light(int type, int x, int y, int r1, int r2) {
        return add_light_source(static_cast<int8_t>(type), x, y, r1, r2, 0, 0);
    }

    int body = 0;
    view *cam = nullptr;
    dev_controll *ed = nullptr;
    vx::Vec2<int> pointer_{0, 0};
    int pointer_buttons_ = 0;
    WorldServices saved_world_services_;
    std::string saved_level_file_;
    int32_t saved_link_colour_ = 0;
};

}  // namespace editor_test
