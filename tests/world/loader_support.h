#pragma once
// The data loader tests' stand-in game: the few built-ins a start-up
// script needs (tile loading, a palette, fonts, type definitions),
// registered through the interpreter hooks; the engine's image archives
// ("art/dev.spe", "art/frame.spe") and a tile archive written with the
// project's archive writer; and a start-up script given as text.

#include <unistd.h>

#include <string>
#include <vector>

#include "interpreter/lisp.h"
#include "media/filter.h"
#include "media/font.h"
#include "media/image.h"
#include "media/palette.h"
#include "media/timage.h"
#include "platform/settings.h"
#include "world/cache.h"
#include "world/chars.h"
#include "world/crc.h"
#include "world/data_support.h"
#include "world/game_palette.h"
#include "world/items.h"
#include "world/loader.h"
#include "world/services.h"
#include "world/tiles.h"

// Runs the statement with standard output sent to standard error, where
// the death-test assertions look for the message.
#define OUT_TO_ERR(stmt) \
    {                    \
        dup2(2, 1);      \
        stmt;            \
    }

namespace loader_test {

using namespace data_test;
using namespace ferox;

// What the hooks saw, in order.
inline std::vector<std::string> &events() {
    static std::vector<std::string> e;
    return e;
}

enum { C_LOAD_TILES, C_MAKE_PALETTE, C_LOAD_BIG_FONT, C_LOAD_SMALL_FONT };

inline void game_clisp_init() {
    for (int i = 0; i < MAX_STATE; i++) LSymbol::FindOrCreate(state_names[i])->SetNumber(i);
    add_c_function("load_tiles", 0, -1, C_LOAD_TILES);
    add_c_function("make_palette", 0, 0, C_MAKE_PALETTE);
    add_c_function("load_big_font", 2, 2, C_LOAD_BIG_FONT);
    add_c_function("load_small_font", 2, 2, C_LOAD_SMALL_FONT);
    add_lisp_function("def_char", 1, -1, 0);
}

inline int32_t game_c_caller(long number, LObject *args) {
    switch (number) {
    case C_LOAD_TILES: load_tiles(args); return 0;
    case C_MAKE_PALETTE:
        delete color_table;
        delete pal;
        pal = new palette(256);
        color_table = new ColorFilter(pal, 3);
        return 0;
    case C_LOAD_BIG_FONT:
        big_font_pict = cache.reg(static_cast<LString *>(nth(0, args))->GetString(),
                                  static_cast<LString *>(nth(1, args))->GetString(), SPEC_IMAGE, 0);
        return 0;
    case C_LOAD_SMALL_FONT:
        small_font_pict = cache.reg(static_cast<LString *>(nth(0, args))->GetString(),
                                    static_cast<LString *>(nth(1, args))->GetString(), SPEC_IMAGE, 0);
        return 0;
    }
    return 0;
}

// def_char: (def_char NAME section ...) gives the next type number.
inline LObject *game_l_caller(long, LObject *args) {
    PtrRef r(args);  // setting the number may collect the space it lives in
    auto *name = static_cast<LSymbol *>(lcar(args));
    LSpace *saved = LSpace::Current;
    perm_space();
    name->SetNumber(total_objects);
    LSpace::Current = saved;
    auto *t = new CharacterType(lcdr(args), name);
    return LNumber::Create(add_object_type(name->GetName()->GetString(), t));
}

// The engine images get distinct widths, so that a test can tell which
// entry an id stands for: "art/dev.spe" pointer images 1 to 4 pixels wide,
// light buttons 11 to 22; frame images 31 to 37.
inline const char *const kFrameNames[] = {"dev_ok",      "cancel",      "window_colors", "pause_image",
                                          "vmm",         "border_tile", "window_texture"};

inline void write_engine_art(const fs::path &data) {
    std::vector<Entry> dev = {{SPEC_IMAGE, "c_mouse1", image_bytes(1, 1, 1)},
                              {SPEC_IMAGE, "c_mouse2", image_bytes(2, 1, 1)},
                              {SPEC_IMAGE, "c_normal", image_bytes(3, 1, 1)},
                              {SPEC_IMAGE, "c_target", image_bytes(4, 1, 1)}};
    for (int i = 0; i < 12; i++)
        dev.push_back({SPEC_IMAGE, "l" + std::to_string(i), image_bytes(11 + i, 1, 1)});
    write_archive(data / "art/dev.spe", dev);
    std::vector<Entry> frame;
    for (int i = 0; i < 7; i++) frame.push_back({SPEC_IMAGE, kFrameNames[i], image_bytes(31 + i, 1, 1)});
    write_archive(data / "art/frame.spe", frame);
    write_archive(data / "art/guy.spe", {{SPEC_CHARACTER2, "stand", figure2_bytes(4, 4, 1, 0, 2, 0)}});
    write_archive(data / "art/fonts.spe", {{SPEC_IMAGE, "big", image_bytes(191, 103, 1)},
                                           {SPEC_IMAGE, "title", image_bytes(50, 2, 1)},
                                           {SPEC_IMAGE, "logo", image_bytes(51, 2, 1)},
                                           {SPEC_IMAGE, "help1", image_bytes(61, 2, 1)},
                                           {SPEC_IMAGE, "help2", image_bytes(62, 2, 1)}});
    // Foreground tile 0 is 16 x 8, background tile 0 is 32 x 24.
    write_archive(data / "art/tiles.spe", {{SPEC_FORETILE, "0", foretile_bytes(16, 8, 0)},
                                           {SPEC_FORETILE, "1", foretile_bytes(16, 8, 1)},
                                           {SPEC_BACKTILE, "0", backtile_bytes(32, 24, 0)}});
}

// The script text that defines an object type of that name.
inline std::string def(const std::string &name) {
    return "(def_char " + name + " (states \"art/guy.spe\" (stopped \"stand\")))\n";
}

// A complete start-up script; `extra` is evaluated after the definitions.
inline std::string complete_script(const std::string &extra = "") {
    return "(perm-space)\n"
           "(make_palette)\n"
           "(load_tiles \"art/tiles.spe\")\n"
           "(load_big_font \"art/fonts.spe\" \"big\")\n" +
           def("START") + extra + "\n";
}

// Each test: scratch data directory with the engine's art, a fresh
// interpreter with the stand-in game, empty world tables, default hooks.
class LoaderTest : public Scratch {
protected:
    void SetUp() override {
        Scratch::SetUp();
        reset_world();
        write_engine_art(data);
        settings.general.language = "english";
        settings.gameplay.original_plot = false;
        start_lisp();
    }
    void TearDown() override {
        Lisp::Uninit();
        lisp_hooks = LispHooks();
        reset_world();
        Scratch::TearDown();
    }
    static void reset_world() {
        world_services = WorldServices();
        std::snprintf(lsf, sizeof lsf, "%s", "ferox.lsp");
        delete_object_types();
        clear_tiles();
        cache.empty();
        crc_manager.clean_up();
        delete color_table;
        color_table = nullptr;
        delete pal;
        pal = nullptr;
        delete big_font;
        big_font = nullptr;
        big_font_pict = small_font_pict = -1;
        help_screens.clear();
        total_help_screens = 0;
        title_screen = zel_logo = -1;
        start_position_type = 65535;
        events().clear();
    }
    void start_lisp() {
        lisp_hooks = LispHooks();
        lisp_hooks.clisp_init = game_clisp_init;
        lisp_hooks.c_caller = game_c_caller;
        lisp_hooks.l_caller = game_l_caller;
        testing::internal::CaptureStdout();
        Lisp::Init();
        testing::internal::GetCapturedStdout();
    }
    void script(const std::string &name, const std::string &text) { spit(data / name, text); }

    // Runs load_data on the words (the program name is added); its
    // standard output.
    std::string load(std::vector<std::string> words) {
        testing::internal::CaptureStdout();
        run(std::move(words));
        return testing::internal::GetCapturedStdout();
    }
    // load_data as it is (for the tests of the program's end).
    void run(std::vector<std::string> words) {
        words.insert(words.begin(), "ferox");
        std::vector<char *> argv;
        for (std::string &w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        // The previous cycle's game frees the palette; load_data forgets it.
        delete color_table;
        color_table = nullptr;
        delete pal;
        pal = nullptr;
        load_data(static_cast<int>(words.size()), argv.data());
    }
    // The value of a script symbol (l_undefined when unbound).
    static LObject *value_of(const char *name) {
        LSymbol *s = LSymbol::Find(name);
        return s ? s->value : l_undefined;
    }
    static std::string string_of(const char *name) {
        LObject *v = value_of(name);
        return v && v->tag == LType::String ? static_cast<LString *>(v)->GetString() : "<not a string>";
    }
    static int width_of(int id) { return cache.img(id)->Size().x; }
};

}  // namespace loader_test
