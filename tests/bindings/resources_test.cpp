// The built-ins with which the start-up script defines the game's resources
// (sounds, images, tints, fonts, particles, tiles, the palette and the
// colour cube), the level-map built-ins, sound and music, and the editor's
// two built-ins, run through the interpreter on small archives written by
// the project's own archive writer.

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "bindings/bindings_support.h"
#include "bindings/services.h"
#include "media/filter.h"
#include "media/image.h"
#include "media/palette.h"
#include "media/specs.h"
#include "platform/music.h"
#include "world/cache.h"
#include "world/crc.h"
#include "world/game_palette.h"
#include "world/level.h"
#include "world/loader.h"
#include "world/particles.h"
#include "world/services.h"
#include "world/tiles.h"
#include "world/view.h"

using namespace ferox;
using namespace data_test;

namespace {

// Colour i of the archive's palette, and cell (r, g, b) of its cube.
std::array<uint8_t, 3> colour(int i) {
    // Red rises, green falls and blue wraps past 255, so a swapped channel shows up in a test.
    // Colour 100 is (100, 155, 44), since 300 - 256 = 44.
    return {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 3)};
}
// Entries along each axis of the cube. With 32 of them, eight neighbouring channel values share an
// entry: 0 to 7 give 0, and 248 to 255 give 31.
constexpr int kCube = 32;
// The three weights differ so that reading the axes in the wrong order gives another value:
// cell(1, 2, 3) is 7 + 6 + 3 = 16, while cell(3, 2, 1) is 28. The sum is cut to a byte, so
// cell(31, 31, 31) is 341 - 256 = 85.
uint8_t cell(int r, int g, int b) { return static_cast<uint8_t>(r * 7 + g * 3 + b); }

// The entry's layout is a 16-bit size followed by one byte per cell, blue running fastest and red
// slowest. Cell (1, 2, 3) therefore lies (1 * 32 + 2) * 32 + 3 = 1091 bytes after the size.
Bytes cube_bytes() {
    Bytes b;
    put16(b, kCube);
    for (int r = 0; r < kCube; r++)
        for (int g = 0; g < kCube; g++)
            for (int bl = 0; bl < kCube; bl++) b.push_back(cell(r, g, bl));
    return b;
}

// The built-ins work on globals of the process, so this fixture has two duties: to write small
// archives with known contents for each test, and afterwards to free and reset the globals that
// the definitions filled. Tests rely on that clean start; several of them expect that no palette,
// cube or level exists yet.
class BINDINGS_SUITE(Resources) : public BindingsTest {
protected:
    void SetUp() override {
        BindingsTest::SetUp();
        // The three service tables are copied before a test can put its fakes into them. TearDown
        // puts the copies back, so no fake stays behind for the next test.
        saved_shell = shell_services;
        saved_editor = editor_services;
        saved_views = view_services;
        std::vector<std::array<uint8_t, 3>> colours;
        for (int i = 0; i < 256; i++) colours.push_back(colour(i));
        // This archive has both a palette and a cube, so it serves the loads that must succeed.
        // Its 2 by 2 image doubles as a font picture whose width differs from those in the next
        // archive.
        write_archive(data / "art/colours.spe",
                      {{SPEC_IMAGE, "marker", image_bytes(2, 2, 1)},
                       {SPEC_PALETTE, "palette", palette_bytes(colours)},
                       {SPEC_COLOR_TABLE, "color_table", cube_bytes()}});
        // The sides of "wide" differ, 7 by 3, so that width and height cannot be mixed up
        // unnoticed. The palette makes the archive usable for def_tint, and the lack of a cube
        // makes load_color_filter fail on it.
        write_archive(data / "art/images.spe",
                      {{SPEC_IMAGE, "wide", image_bytes(7, 3, 5)},
                       {SPEC_IMAGE, "font", image_bytes(32 * 4, 8 * 6, 1)},
                       {SPEC_PALETTE, "palette", palette_bytes({{1, 2, 3}})}});
        // Foreground tiles 0 and 3 leave a gap, which shows that a tile is placed by its entry's
        // name and not by its position in the archive. There is no palette here, and a failing
        // case of load_palette needs that.
        write_archive(data / "art/tiles.spe", {{SPEC_FORETILE, "0", foretile_bytes(16, 8, 0)},
                                               {SPEC_FORETILE, "3", foretile_bytes(16, 8, 1)},
                                               {SPEC_BACKTILE, "0", backtile_bytes(32, 24, 0)}});
        write_archive(data / "art/sparks.spe", {{SPEC_PARTICLE, "p1", particle_bytes({{0, 0, 9}, {1, 1, 9}})},
                                                {SPEC_PARTICLE, "p2", particle_bytes({{2, 0, 9}})}});
        // The length is passed because the text contains zero bytes; without it the string would
        // end at the first of them, after five characters instead of twelve.
        spit(data / "sfx/ping.wav", std::string("RIFF\x24\0\0\0WAVE", 12));
    }
    void TearDown() override {
        shell_services = saved_shell;
        editor_services = saved_editor;
        view_services = saved_views;
        // Tests that make a level may leave it here to be freed. One that has deleted its level
        // itself must also have set the pointer to null, or it would be freed twice.
        delete current_level;
        current_level = nullptr;
        delete_panims();
        free_pframes();
        clear_tiles();
        cache.empty();
        crc_manager.clean_up();
        // The palette and the cube are owned through these globals. Both pointers must become null
        // again, because "has been loaded" is judged by them: tests expect find_rgb and
        // tint_palette to break when nothing was loaded.
        delete pal;
        pal = nullptr;
        delete color_table;
        color_table = nullptr;
        // These ids refer to entries of the cache emptied above, so they go back to -1 and cannot
        // name an entry that a later test registers.
        big_font_pict = small_font_pict = console_font_pict = -1;
        // The scroll test expects a refused divisor to leave the old value, and it takes that
        // value to be 1.
        bg_xmul = bg_xdiv = bg_ymul = bg_ydiv = 1;
        dev = 0;
        BindingsTest::TearDown();
    }
    // For forms whose value is a number; the lookups of ids and sizes below go through it.
    static int32_t number(const char *text) { return lnumber_value(run(text)); }
    // Runs the text; what it printed on standard output, and the form of
    // its value (nil, T or a number) in `value`.
    static std::string output_of(const char *text, std::string &value) {
        // The lambda stores the value through the captured v, because stdout_of itself returns the
        // captured text. The form of the value is worked out after the capture has ended.
        LObject *v = nullptr;
        std::string out = stdout_of([&] { v = run(text); });
        // nil is a null pointer and must be ruled out before the value is looked into. T is
        // recognised by identity with true_symbol, and what remains has to be a number.
        value = !v ? "nil" : v == true_symbol ? "T" : std::to_string(lnumber_value(v));
        return out;
    }

    ShellServices saved_shell;
    EditorServices saved_editor;
    ViewServices saved_views;
};

// What a fake of the layers above saw.
std::vector<std::string> calls;

TEST_F(BINDINGS_SUITE(Resources), DefinitionsRegisterTheirResources) {
    // Images and tints: the id names the entry asked for.
    int32_t wide = number("(def_image \"art/images.spe\" \"wide\")");
    // Going back through the returned id proves more than the id being valid: 7 and 3 are the
    // sizes of "wide", so it cannot be the id of the archive's other image.
    EXPECT_EQ(number(("(image_width " + std::to_string(wide) + ")").c_str()), 7);
    EXPECT_EQ(number(("(image_height " + std::to_string(wide) + ")").c_str()), 3);
    int32_t tint = number("(def_tint \"art/images.spe\")");
    EXPECT_EQ(cache.item(tint).type, SPEC_PALETTE);
    EXPECT_NE(cache.ctint(tint), nullptr);

    // Fonts: each kind keeps its own id; the result is 0.
    EXPECT_EQ(print("(load_big_font \"art/images.spe\" \"font\")"), "0");
    EXPECT_EQ(print("(load_small_font \"art/images.spe\" \"wide\")"), "0");
    EXPECT_EQ(print("(load_console_font \"art/colours.spe\" \"marker\")"), "0");
    // The widths 128 (32 * 4), 7 and 2 all differ, so an id stored in the wrong one of the three
    // globals would be noticed.
    EXPECT_EQ(cache.img(big_font_pict)->Size().x, 128);
    EXPECT_EQ(cache.img(small_font_pict)->Size().x, 7);
    EXPECT_EQ(cache.img(console_font_pict)->Size().x, 2);

    // Sounds: with a symbol, the symbol holds the id, in the permanent
    // space (it outlives the temporaries that every tick empties).
    int32_t ping = number("(def_sound 'PING_SND \"sfx/ping.wav\")");
    EXPECT_EQ(cache.item(ping).type, SPEC_EXTERN_SFX);
    LSpace::Tmp.Clear();
    EXPECT_EQ(print("PING_SND"), std::to_string(ping));
    // The symbol is optional: with the file name alone the sound is registered in the same way and
    // its id is the value of the form.
    EXPECT_EQ(cache.item(number("(def_sound \"sfx/ping.wav\")")).type, SPEC_EXTERN_SFX);

    // Particles: the symbol numbers the sequence; add_panim starts it.
    run("(def_particle 'SPARK \"art/sparks.spe\")");
    // The two entries p1 and p2 become one sequence of two frames, hence one sequence here and a
    // total of 2 below.
    ASSERT_EQ(total_pseqs, 1);
    EXPECT_EQ(pseqs[0]->total, 2);
    EXPECT_EQ(print("(add_panim SPARK 10 20 1)"), "0");
    // A fatal check, because the lines below follow the pointer.
    ASSERT_NE(first_anim, nullptr);
    EXPECT_EQ(first_anim->x, 10);
    EXPECT_EQ(first_anim->dir, 1);

    // Tiles: each numbered entry becomes that tile.
    EXPECT_EQ(print("(load_tiles \"art/tiles.spe\")"), "nil");
    // Entry "3" needs a table of at least four tiles. Number 1, which the archive skips, must read
    // -1, the mark of a tile without an image.
    ASSERT_GE(nforetiles, 4);
    EXPECT_GE(foretiles[3], 0);
    EXPECT_EQ(foretiles[1], -1);
    EXPECT_GE(backtiles[0], 0);
}

TEST_F(BINDINGS_SUITE(Resources), BadDefinitionsAndIdsBreakWithAMessage) {
    int32_t wide = number("(def_image \"art/images.spe\" \"wide\")");
    int32_t ping = number("(def_sound \"sfx/ping.wav\")");
    // The order of the cases is free, because none of these loads succeeds: the palette and the
    // cube stay absent, which find_rgb and tint_palette need for their messages. Ids are tried in
    // three ways: of the wrong kind (a sound given to image_width), negative, and far past the
    // end. Particle sequence 0 is refused because this test defines none.
    const struct {
        std::string text, message;
    } cases[] = {
        {"(def_sound 5 \"sfx/ping.wav\")", " : def_sound expects a symbol to bind the sound to\n"},
        {"(def_sound 'X 7)", " : def_sound expected a string\n"},
        {"(def_image \"/etc/passwd\" \"x\")", "file name \"/etc/passwd\" refused: it is a full path\n"},
        {"(def_tint \"../art/images.spe\")", "file name \"../art/images.spe\" refused: it has a \"..\" part\n"},
        {"(load_palette \"art/none.spe\")", "load_palette : could not open file art/none.spe for reading"},
        {"(load_palette \"art/tiles.spe\")", "File art/tiles.spe has no palette!\n"},
        {"(load_color_filter \"art/none.spe\")", "load_color_filter : could not open file art/none.spe for reading"},
        {"(load_color_filter \"art/images.spe\")", "File art/images.spe has no color filter!"},
        {"(find_rgb 1 2 3)", "find_rgb : no colour filter has been loaded (load_color_filter)\n"},
        {"(tint_palette 1 2 3)", "tint_palette : no palette has been loaded (load_palette)\n"},
        {"(image_width " + std::to_string(ping) + ")",
         "image_width : " + std::to_string(ping) + " is not the id of an image\n"},
        {"(image_height -1)", "image_height : -1 is not the id of an image\n"},
        {"(image_width 100000)", "image_width : 100000 is not the id of an image\n"},
        {"(play_sound " + std::to_string(wide) + ")",
         "play_sound : " + std::to_string(wide) + " is not the id of a sound\n"},
        {"(add_panim 0 1 2 3)", "add_panim : 0 is not the id of a particle sequence\n"},
    };
    // The whole message is compared, final newline included, and the script text labels a failure.
    for (const auto &c : cases) EXPECT_EQ(break_of(c.text.c_str()), c.message) << c.text;
}

// Archives that scripts name are read from the game's directories (and the
// main archive) only: never from the working directory, never through a
// link that leads out of the game's directories, never from something that
// is not a plain file (a named pipe would hold the game until someone
// writes to it).
TEST_F(BINDINGS_SUITE(Resources), ScriptNamedArchivesAreReadOnlyInsideTheGamesDirectories) {
    namespace fs = std::filesystem;
    // All 256 colours are (7, 7, 7), so the load at the end can be told from one of colours.spe,
    // whose colour 10 has green 245.
    std::vector<std::array<uint8_t, 3>> colours(256, {7, 7, 7});
    // The archive has an entry for every loader tried below. A refusal can then come only from
    // where the file lies, not from what it lacks.
    const std::vector<Entry> everything = {{SPEC_IMAGE, "marker", image_bytes(2, 2, 1)},
                                           {SPEC_PALETTE, "palette", palette_bytes(colours)},
                                           {SPEC_COLOR_TABLE, "color_table", cube_bytes()},
                                           {SPEC_FORETILE, "0", foretile_bytes(16, 8, 0)},
                                           {SPEC_PARTICLE, "p1", particle_bytes({{0, 0, 9}})}};
    write_archive(work / "art/here.spe", everything);  // the working directory only
    write_archive(work / "outside.spe", everything);
    // The link itself lies in the data directory and has a harmless name; only following it shows
    // that its target is outside. A check of the name alone would let it pass.
    fs::create_symlink(work / "outside.spe", data / "art/link.spe");
    // Nothing ever writes to this pipe, so opening it for reading in the ordinary blocking way
    // would hang the test instead of failing it.
    ASSERT_EQ(mkfifo((data / "art/pipe.spe").c_str(), 0600), 0);

    const std::string leads_out = "it leads out of the game's directories";
    const struct {
        std::string text, message;
    } cases[] = {
        {"(load_palette \"art/here.spe\")", "load_palette : could not open file art/here.spe for reading"},
        {"(load_color_filter \"art/here.spe\")",
         "load_color_filter : could not open file art/here.spe for reading"},
        {"(load_palette \"art/link.spe\")", "load_palette : file name \"art/link.spe\" refused: " + leads_out + "\n"},
        {"(load_color_filter \"art/link.spe\")",
         "load_color_filter : file name \"art/link.spe\" refused: " + leads_out + "\n"},
        {"(load_palette \"art/pipe.spe\")",
         "load_palette : file name \"art/pipe.spe\" refused: it is not a regular file\n"},
    };
    for (const auto &c : cases) EXPECT_EQ(break_of(c.text.c_str()), c.message) << c.text;
    // A refused load must leave no palette or cube behind, not even an empty one.
    EXPECT_EQ(pal, nullptr);
    EXPECT_EQ(color_table, nullptr);

    // Tiles that cannot be read are passed over with a warning.
    for (const char *name : {"art/here.spe", "art/link.spe", "art/pipe.spe"}) {
        std::string value;
        // Unlike the palette and the cube, tiles do not break the script: the three kinds of
        // refusal all give the same one-line warning, and no tile is registered.
        EXPECT_EQ(output_of(("(load_tiles \"" + std::string(name) + "\")").c_str(), value),
                  "Warning : open " + std::string(name) + " for reading\n");
        EXPECT_EQ(nforetiles, 0) << name;
    }
    // An image or a particle sequence that cannot be read ends the program.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            run("(def_image \"art/link.spe\" \"marker\")");
        },
        testing::ExitedWithCode(1), "Unable to open file art/link.spe for item marker");
    // The statement runs in a child process, so its exit does not end the test program. The
    // pattern of such a test is matched against standard error, while the message may go to
    // standard output; dup2(2, 1) joins the two first.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            run("(def_particle 'SPARK \"art/here.spe\")");
        },
        testing::ExitedWithCode(1), "Unable to open art/here.spe for reading");

    // The same archive inside the data directory is read.
    write_archive(data / "art/here.spe", everything);
    // The file name and contents are those refused at the start of the test; only the directory
    // differs. Green 7 then shows that the new palette really arrived.
    EXPECT_EQ(print("(load_palette \"art/here.spe\")"), "nil");
    ASSERT_NE(pal, nullptr);
    EXPECT_EQ(pal->green(10), 7);
    EXPECT_EQ(print("(image_width (def_image \"art/here.spe\" \"marker\"))"), "2");
}

TEST_F(BINDINGS_SUITE(Resources), ThePaletteIsLoadedIntoTheOneGamePalette) {
    EXPECT_EQ(print("(load_palette \"art/colours.spe\")"), "nil");
    ASSERT_NE(pal, nullptr);
    // Kept to compare addresses after the second load; equal colours alone would not show that the
    // object stayed the same.
    palette *the_palette = pal;
    EXPECT_EQ(pal->green(10), 245);
    // The window manager and the fades keep this object: a second palette
    // replaces its colours, not the object.
    pal->set(10, 0, 0, 0);
    // Green of colour 10 was just set to 0, so finding 245 again proves that the load refilled the
    // object and did not merely skip a palette already present.
    run("(load_palette \"art/colours.spe\")");
    EXPECT_EQ(pal, the_palette);
    EXPECT_EQ(pal->green(10), 245);

    // A tint goes to the display as a copy, each channel held in 0..255;
    // the game's palette stays as it is.
    EXPECT_EQ(print("(tint_palette 10 -20 0)"), "0");
    // The palette the display was last given. It must be another object than pal, or the tint
    // would have changed the game's own colours.
    const palette *shown = last_loaded();
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown, pal);
    // The indices cover both limits. Colour 10 is shifted freely, to red 20 and green 225; colour
    // 250 would reach red 260 and green -15, which are held at 255 and 0.
    for (int i : {0, 10, 250, 255}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown->red(i), std::min(255, i + 10));
        EXPECT_EQ(shown->green(i), std::max(0, 255 - i - 20));
        // The blue shift is 0, so blue is compared with the wrapped value it was made with: for
        // colour 250 that is 750 - 512 = 238.
        EXPECT_EQ(shown->blue(i), static_cast<uint8_t>(i * 3));
        EXPECT_EQ(pal->red(i), i);
    }
    // Each tint starts from the game's palette, not from the last tinted copy. If tints added up,
    // colour 0 would still show red 10 here.
    run("(tint_palette 0 0 0)");
    for (int i = 0; i < 256; i++) ASSERT_EQ(last_loaded()->getquad(i), pal->getquad(i)) << i;
}

TEST_F(BINDINGS_SUITE(Resources), FindRgbReadsTheCubeRedFirst) {
    EXPECT_EQ(print("(load_color_filter \"art/colours.spe\")"), "nil");
    // A channel is scaled from 0..255 to 0..31 by dropping the remainder of a division by 8. So
    // (8, 16, 24) finds cell (1, 2, 3), while one less in each channel, (7, 15, 23), finds (0, 1,
    // 2). The two cases with a single full channel tell the red axis from the blue one: 217
    // against 31.
    const struct {
        int r, g, b, want;
    } cases[] = {
        {0, 0, 0, cell(0, 0, 0)},          {255, 255, 255, cell(31, 31, 31)}, {8, 16, 24, cell(1, 2, 3)},
        {7, 15, 23, cell(0, 1, 2)},        {255, 0, 0, cell(31, 0, 0)},       {0, 0, 255, cell(0, 0, 31)},
    };
    for (const auto &c : cases) {
        std::string text = "(find_rgb " + std::to_string(c.r) + " " + std::to_string(c.g) + " " +
                           std::to_string(c.b) + ")";
        EXPECT_EQ(number(text.c_str()), c.want) << text;
    }
    std::string printed;
    // 256 is the first value past the range. The arguments are printed before the break, so the
    // message and the printed list are checked apart.
    EXPECT_EQ(break_of("(find_rgb 0 256 0)", printed), "color out of range (0..255) in color lookup\n");
    EXPECT_EQ(printed, "(0 256 0)\n");
    EXPECT_EQ(break_of("(find_rgb -1 0 0)"), "color out of range (0..255) in color lookup\n");
}

TEST_F(BINDINGS_SUITE(Resources), BackgroundScrollRefusesAZeroDivisor) {
    std::string value;
    // The arguments are multiplier and divisor for x, then the same for y. Each zero divisor gets
    // its own report, and the script goes on; there is no break.
    EXPECT_EQ(output_of("(set_bg_scroll 3 0 5 0)", value),
              "(3 0 5 0)\nbg_set_scroll : cannot set xdiv to 0\n"
              "(3 0 5 0)\nbg_set_scroll : cannot set ydiv to 0\n");
    EXPECT_EQ(value, "nil");
    // The multipliers of the refused call are still taken over, while each divisor keeps its
    // former 1.
    EXPECT_EQ(bg_xmul, 3);
    EXPECT_EQ(bg_xdiv, 1);
    EXPECT_EQ(bg_ymul, 5);
    EXPECT_EQ(bg_ydiv, 1);
    EXPECT_EQ(stdout_of([] { run("(set_bg_scroll 1 2 3 4)"); }), "");
    EXPECT_EQ(bg_xdiv, 2);
    EXPECT_EQ(bg_ydiv, 4);
}

TEST_F(BINDINGS_SUITE(Resources), TileMapsAreReadAndWrittenInsideTheMap) {
    // A map wider than high, so that rows between the height and the width
    // exist as coordinates but not as cells.
    current_level = new level(12, 4, "levels/maps.spe");
    // The level works out the size of its background map itself, so the sizes are read from it and
    // used below to build the first coordinates past the edge.
    const int bw = current_level->bg_width, bh = current_level->bg_height;
    EXPECT_EQ(number("(foreground_width)"), 12);
    EXPECT_EQ(number("(foreground_height)"), 4);
    EXPECT_EQ(number("(background_width)"), bw);
    EXPECT_EQ(number("(background_height)"), bh);

    // The foreground entry's flag bits are not part of the tile number.
    current_level->put_fg(3, 2, 0x4000 | 0x8000 | 77);
    // The stored word is 0xC04D: two flag bits above tile number 77, which is 0x4D. The built-in
    // has to mask the flags off.
    EXPECT_EQ(number("(fg_tile 3 2)"), 77);
    EXPECT_EQ(print("(set_fg_tile 4 1 9)"), "nil");
    EXPECT_EQ(current_level->get_fg(4, 1), 9);
    EXPECT_EQ(number("(fg_tile 0 0)"), 1) << "the border";
    EXPECT_EQ(number("(fg_tile 2 7)"), 0) << "a row past the height reads as empty";
    run("(set_bg_tile 1 1 300)");
    EXPECT_EQ(current_level->get_bg(1, 1), 300);
    EXPECT_EQ(number("(bg_tile 1 1)"), 300);

    // Reading and writing have different limits. In this map, 12 wide and 4 high, row 7 reads as
    // empty but cannot be written, and row 12 is refused even for reading. The background cases
    // use the first column and the first row past the map.
    const struct {
        std::string text, message;
    } errors[] = {
        {"(fg_tile 12 0)", "12 0 is out of range of fg map"},
        {"(fg_tile 0 12)", "0 12 is out of range of fg map"},
        {"(fg_tile -1 0)", "-1 0 is out of range of fg map"},
        {"(set_fg_tile 2 7 1)", "2 7 is out of range of fg map"},
        {"(set_fg_tile 0 -3 1)", "0 -3 is out of range of fg map"},
        {"(bg_tile " + std::to_string(bw) + " 0)", std::to_string(bw) + " 0 is out of range of bg map"},
        {"(set_bg_tile 0 " + std::to_string(bh) + " 1)", "0 " + std::to_string(bh) + " is out of range of bg map"},
    };
    for (const auto &e : errors) EXPECT_EQ(break_of(e.text.c_str()), e.message) << e.text;

    // The pointer is cleared as well as freed: null is what the built-ins take for "no level", and
    // TearDown deletes whatever is still there.
    delete current_level;
    current_level = nullptr;
    EXPECT_EQ(break_of("(fg_tile 0 0)"), "fg_tile : there is no level\n");
    EXPECT_EQ(break_of("(foreground_width)"), "foreground_width : there is no level\n");
}

TEST_F(BINDINGS_SUITE(Resources), ANewLevelIsHandedToTheGame) {
    // No function stands in the table yet, so the built-in has to break instead of calling through
    // an empty entry.
    EXPECT_EQ(break_of("(level:new 10 10 \"x\")"), "level:new: not available yet\n");
    calls.clear();
    // The fake captures nothing and so can reach no local variable of the test; that is why it
    // records into a list at namespace scope.
    shell_services.new_level = [](int32_t w, int32_t h, const char *name) {
        calls.push_back(std::to_string(w) + "x" + std::to_string(h) + " " + name);
    };
    EXPECT_EQ(print("(level:new 40 30 \"levels/made.spe\")"), "nil");
    EXPECT_EQ(print("(level:new 65535 3 \"levels/long.spe\")"), "nil");
    EXPECT_EQ(calls, (std::vector<std::string>{"40x30 levels/made.spe", "65535x3 levels/long.spe"}));
    EXPECT_EQ(current_level, nullptr) << "nothing is made before the game takes it";
    // There are two separate limits. A width of 65536 is refused though the map would have few
    // cells, and 1000 by 1000 is refused for its million cells though each side is allowed. The
    // accepted 65535 by 3 has 196605 cells.
    for (const char *bad : {"(level:new 0 10 \"x\")", "(level:new 10 -1 \"x\")", "(level:new 65536 1 \"x\")",
                            "(level:new 1000 1000 \"x\")"})
        EXPECT_NE(break_of(bad).find("cannot be made"), std::string::npos) << bad;
    // Still the two calls from above: a refused size must not reach the game at all.
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(BINDINGS_SUITE(Resources), PlaySoundClampsTheVolumeAndNeedsYWithX) {
    int32_t ping = number("(def_sound 'PING \"sfx/ping.wav\")");
    struct Played {
        int id;
        float volume;
        int32_t x, y;
        float pitch;
    };
    // Static so that the lambda can use it without a capture. It then outlives the test body,
    // hence the clearing before use.
    static std::vector<Played> played;
    played.clear();
    shell_services.play_sound = [](int id, float volume, int32_t x, int32_t y, float pitch) {
        played.push_back({id, volume, x, y, pitch});
    };
    // Script volumes run from 0 to 127 and are passed on as 0.0 to 1.0, so 300 counts as 127 and
    // -5 as 0. The pitch is a percentage, 150 giving 1.5, and is 1.0 when left out.
    const struct {
        const char *text;
        float volume, pitch;
    } cases[] = {
        {"(play_sound PING 300 1 2)", 1.0f, 1.0f},
        {"(play_sound PING -5 1 2)", 0.0f, 1.0f},
        {"(play_sound PING 127 1 2 150)", 1.0f, 1.5f},
        {"(play_sound PING 0 1 2 50)", 0.0f, 0.5f},
    };
    for (const auto &c : cases) {
        played.clear();
        EXPECT_EQ(print(c.text), "nil") << c.text;
        // Fatal, because the checks below read the first element.
        ASSERT_EQ(played.size(), 1u) << c.text;
        EXPECT_EQ(played[0].id, ping);
        EXPECT_FLOAT_EQ(played[0].volume, c.volume) << c.text;
        EXPECT_FLOAT_EQ(played[0].pitch, c.pitch) << c.text;
        EXPECT_EQ(played[0].x, 1);
        EXPECT_EQ(played[0].y, 2);
    }
    played.clear();
    // A negative id is no sound; without a position the effect plays
    // directly (there is no sound device here, so nothing is heard).
    EXPECT_EQ(print("(play_sound -1 100 1 2)"), "nil");
    EXPECT_EQ(print("(play_sound -1 100 1)"), "nil") << "no sound, so no position is looked for";
    EXPECT_EQ(print("(play_sound PING 64)"), "nil");
    EXPECT_TRUE(played.empty());
    std::string printed;
    // An x without a y is an error once the id names a sound. The printed list holds the evaluated
    // arguments: the number of the sound, not the symbol PING.
    EXPECT_EQ(break_of("(play_sound PING 64 10)", printed), "expecting y after x in play_sound\n");
    EXPECT_EQ(printed, "(" + std::to_string(ping) + " 64 10)\n");
    // A sound with a position goes through this entry, so emptying it makes the same built-in
    // break, though it still knows the sound.
    shell_services.play_sound = nullptr;
    run("(def_sound 'PING \"sfx/ping.wav\")");
    EXPECT_EQ(break_of("(play_sound PING 64 10 20)"), "play_sound: not available yet\n");
}

TEST_F(BINDINGS_SUITE(Resources), SongsPlayOnlyWithSound) {
    // Static so that the fake below can read it; changing it later in the test switches the sound
    // on without installing another fake.
    static bool sound = false;
    calls.clear();
    world_services.sound_is_initialized = [] { return sound; };
    world_services.play_music = [](const char *name) { calls.push_back(name); };
    std::string value;
    // Without sound the song is passed over silently: no message, no break and no call to the
    // player.
    EXPECT_EQ(output_of("(play_song \"music/a.mid\")", value), "");
    EXPECT_EQ(value, "nil");
    EXPECT_TRUE(calls.empty());
    sound = true;
    EXPECT_EQ(stdout_of([] { run("(play_song \"music/a.mid\")"); }), "Playing music/a.mid at gain 1.00\n");
    EXPECT_EQ(calls, std::vector<std::string>{"music/a.mid"});
    EXPECT_EQ(print("(stop_song)"), "nil");
    EXPECT_EQ(current_song, nullptr);
}

TEST_F(BINDINGS_SUITE(Resources), EditorBuiltInsGoToTheEditorButNotOnAClient) {
    EXPECT_EQ(print("(edit_mode)"), "nil");
    // Edit mode is bit 0 alone. 0x45e has that bit clear and several others set, so a test of the
    // whole word against zero, or against 1, would give a wrong answer in one of the two cases.
    dev = 0x45e | 1;
    EXPECT_EQ(print("(edit_mode)"), "T");
    dev = 0x45e;
    EXPECT_EQ(print("(edit_mode)"), "nil");

    EXPECT_EQ(break_of("(do_command \"esave\")"), "do_command: not available yet\n");
    EXPECT_EQ(break_of("(add_palette \"p\" 1 1)"), "add_palette: not available yet\n");
    calls.clear();
    editor_services.do_command = [](const char *c) { calls.push_back(std::string("command ") + c); };
    // The arguments as the editor gets them: evaluated, in order.
    static std::string palette_args;
    // Takes the argument list apart by the tag of each value: strings are copied, and anything
    // else is read as a number. Each is followed by a space, so the order and the count show in
    // the text.
    editor_services.add_palette = [](LObject *args) {
        for (LObject *p = args; p; p = lcdr(p)) {
            LObject *v = lcar(p);
            palette_args += v->tag == LType::String ? static_cast<LString *>(v)->GetString()
                                                    : std::to_string(lnumber_value(v));
            palette_args += ' ';
        }
    };
    EXPECT_EQ(print("(do_command \"esave\")"), "T");
    // The sum (+ 0 1) must arrive as the number 1; the form itself would be neither a string nor a
    // number.
    EXPECT_EQ(print("(add_palette \"mine\" 2 1 0 (+ 0 1) 5 6)"), "0");
    EXPECT_EQ(calls, std::vector<std::string>{"command esave"});
    EXPECT_EQ(palette_args, "mine 2 1 0 1 5 6 ");

    // A network client runs the host's scripts: no editor commands there.
    calls.clear();
    palette_args.clear();
    // A non-zero net_start marks a client. Both fakes stay installed, so the empty records below
    // prove that the refusal comes before the editor is called.
    world_services.net_start = [] { return 1; };
    std::string value;
    EXPECT_EQ(output_of("(do_command \"esave\")", value), "do_command : refused on a network client\n");
    EXPECT_EQ(value, "nil");
    EXPECT_EQ(output_of("(add_palette \"x\" 1 1)", value), "add_palette : refused on a network client\n");
    // Here add_palette gives 0 whether it was refused or not; the printed line is what tells the
    // two apart.
    EXPECT_EQ(value, "0");
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(palette_args.empty());
}

}  // namespace
