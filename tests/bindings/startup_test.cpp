// A start-up script that loads a game's data through the real built-ins,
// run by the world's data loader as every cycle of the game runs it.

#include <array>
#include <string>
#include <vector>

#include "bindings/bindings_support.h"
#include "bindings/services.h"
#include "media/filter.h"
#include "media/palette.h"
#include "world/chars.h"
#include "world/crc.h"
#include "world/level.h"
#include "world/objects.h"
#include "world/services.h"
#include "world/loader_support.h"
#include "world/view.h"

using namespace ferox;
using namespace data_test;

namespace {

// Runs a whole start-up script, so the objects, types, art and fonts made by the loader are all
// freed in TearDown. The shell's services and the settings are copied first and put back last.
class BINDINGS_SUITE(StartUp) : public BindingsTest {
protected:
    void SetUp() override {
        BindingsTest::SetUp();
        saved_shell = shell_services;
        saved_settings = settings;
        settings.general.language = "english";
        loader_test::write_engine_art(data);
        std::vector<std::array<uint8_t, 3>> colours;
        // Green is constant while red and blue run in opposite directions: colour 200 is (200, 7,
        // 55).
        for (int i = 0; i < 256; i++)
            colours.push_back({static_cast<uint8_t>(i), 7, static_cast<uint8_t>(255 - i)});
        Bytes cube;
        put16(cube, 2);
        // A cube of two entries per axis, blue running fastest. Its cell (1, 0, 1) is number 1 * 4
        // + 0 * 2 + 1 = 5, which holds 15.
        for (uint8_t c : {10, 11, 12, 13, 14, 15, 16, 17}) cube.push_back(c);
        write_archive(data / "art/colours.spe",
                      {{SPEC_PALETTE, "palette", palette_bytes(colours)}, {SPEC_COLOR_TABLE, "cube", cube}});
        spit(data / "sfx/ping.wav", std::string("RIFF\x24\0\0\0WAVE", 12));
    }
    void TearDown() override {
        current_object = nullptr;
        // The list moves on before the view is freed, and the links between view and object are
        // cut in both directions before either is deleted, so neither destructor finds a pointer
        // to the other.
        while (view *v = player_list) {
            player_list = v->next;
            game_object *o = v->focus;
            v->focus = nullptr;
            if (o) o->controller = nullptr;
            delete o;
            delete v;
        }
        delete_object_types();
        clear_tiles();
        cache.empty();
        crc_manager.clean_up();
        delete pal;
        pal = nullptr;
        delete color_table;
        color_table = nullptr;
        delete big_font;
        big_font = nullptr;
        big_font_pict = small_font_pict = console_font_pict = -1;
        std::snprintf(lsf, sizeof lsf, "%s", "ferox.lsp");
        shell_services = saved_shell;
        settings = saved_settings;
        BindingsTest::TearDown();
    }

    ShellServices saved_shell;
    Settings saved_settings;
};

// At namespace scope because the fake that fills it captures nothing.
std::string first_level;

TEST_F(BINDINGS_SUITE(StartUp), AStartUpScriptLoadsItsDataThroughTheBuiltIns) {
    // START is defined before GUY, so a loader that simply took the first type for the player
    // would be caught. The three fonts name three different pictures for the same reason.
    spit(data / "ferox.lsp",
         "(perm-space)\n"
         "(load_palette \"art/colours.spe\")\n"
         "(load_color_filter \"art/colours.spe\")\n"
         "(load_tiles \"art/tiles.spe\")\n"
         "(load_big_font \"art/fonts.spe\" \"big\")\n"
         "(load_small_font \"art/fonts.spe\" \"title\")\n"
         "(load_console_font \"art/fonts.spe\" \"logo\")\n"
         "(def_sound 'PING_SND \"sfx/ping.wav\")\n"
         "(setq LOGO_IMAGE (def_image \"art/fonts.spe\" \"logo\"))\n"
         "(def_char START (states \"art/guy.spe\" (stopped \"stand\")))\n"
         "(def_char GUY (states \"art/guy.spe\" (stopped \"stand\")))\n"
         "(create_players GUY)\n"
         "(set_first_level \"levels/first.spe\")\n"
         "(set_bg_scroll 1 2 1 3)\n");
    shell_services.set_first_level = [](const char *name) { first_level = name; };
    // The arguments are built as main receives them: writable text, and a null pointer after the
    // last one.
    char program[] = "ferox";
    char *argv[] = {program, nullptr};
    // What the loader prints is captured to keep the test's output readable, and is then dropped.
    testing::internal::CaptureStdout();
    load_data(1, argv);
    testing::internal::GetCapturedStdout();

    ASSERT_NE(pal, nullptr);
    EXPECT_EQ(pal->red(200), 200);
    EXPECT_EQ(pal->blue(200), 55);
    ASSERT_NE(color_table, nullptr);
    EXPECT_EQ(color_table->size(), 2);
    // Full red and blue without green select cell (1, 0, 1) of the small cube.
    EXPECT_EQ(color_table->LookupColour(255, 0, 255), 15);
    EXPECT_GE(foretiles[1], 0);
    EXPECT_EQ(f_wid, 16);
    EXPECT_EQ(cache.img(big_font_pict)->Size().x, 191);
    EXPECT_EQ(cache.img(small_font_pict)->Size().x, 50);
    EXPECT_EQ(cache.img(console_font_pict)->Size().x, 51);
    EXPECT_EQ(print("(image_width LOGO_IMAGE)"), "51");
    EXPECT_EQ(cache.item(lnumber_value(LSymbol::Find("PING_SND")->GetValue())).type, SPEC_EXTERN_SFX);
    EXPECT_EQ(first_level, "levels/first.spe");
    EXPECT_EQ(bg_xdiv, 2);
    EXPECT_EQ(bg_ydiv, 3);
    // One local player of the type the script named.
    ASSERT_NE(player_list, nullptr);
    EXPECT_EQ(player_list->next, nullptr);
    ASSERT_NE(player_list->focus, nullptr);
    EXPECT_EQ(object_names[player_list->focus->otype], "GUY");
    EXPECT_EQ(object_names[current_start_type], "GUY");
    // The script changed the two divisors, and TearDown does not touch them. The multipliers were
    // set to 1 and need no reset.
    bg_xdiv = bg_ydiv = 1;
}

}  // namespace
