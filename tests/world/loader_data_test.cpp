// The start-up sequence: picking the start-up script from the command line
// or the network host, the symbols it sets, the engine images it
// registers, the options read after the script, and every way it ends the
// program when the data is incomplete.

#include "world/loader_support.h"

using namespace loader_test;

namespace {

// Writes small scripts and art archives to disk, runs the loader on them and checks the globals it
// fills, or the exit status and message when it gives up. script() stores a start-up script,
// complete_script() supplies the text of one that loads, with any additions passed in, and load()
// runs the loader in this process and returns what it printed. Runs that end the program go
// through run() inside EXPECT_EXIT, so the exit happens in a child process. Loader and Lisp state
// is global, so a test that loads twice has to clear it and start Lisp again in between.
TEST_F(LoaderTest, ACompleteScriptRegistersEverythingInOrder) {
    script("ferox.lsp", complete_script());
    // The hook records the type count at the moment it is called. The expected "compiled_init 1"
    // therefore proves that the script's one type was defined first, and the shared event list
    // also fixes the order of the three hooks.
    world_services.compiled_init = [] {
        // The script has run: its types exist.
        events().push_back("compiled_init " + std::to_string(total_objects));
    };
    world_services.status_bar_load = [] { events().push_back("status_bar"); };
    world_services.load_number_icons = [] { events().push_back("number_icons"); };
    std::string out = load({});

    EXPECT_STREQ(lsf, "ferox.lsp");
    EXPECT_NE(out.find("Engine : Registering base graphics\n"), std::string::npos);
    EXPECT_EQ(events(), (std::vector<std::string>{"compiled_init 1", "status_bar", "number_icons"}));

    EXPECT_EQ(width_of(c_mouse1), 1);
    EXPECT_EQ(width_of(c_mouse2), 2);
    EXPECT_EQ(width_of(c_normal), 3);
    EXPECT_EQ(width_of(c_target), 4);
    // Widths serve as identities: the cursors are 1 to 4 pixels wide, these buttons 11 to 22 and
    // the frame images 31 to 37. Two ids registered the wrong way round show up as a wrong width.
    for (int i = 0; i < 12; i++) EXPECT_EQ(width_of(light_buttons[i]), 11 + i) << i;
    // The order has to match kFrameNames, because the index gives both the expected width and the
    // name in the failure message.
    const int32_t frame_ids[] = {ok_button,   cancel_button, window_colors, pause_image,
                                 vmm_image,   border_tile,   window_texture};
    for (int i = 0; i < 7; i++) EXPECT_EQ(width_of(frame_ids[i]), 31 + i) << kFrameNames[i];

    // Nothing optional was named.
    EXPECT_EQ(total_help_screens, 0);
    EXPECT_EQ(title_screen, -1);
    EXPECT_EQ(zel_logo, -1);
    // Without "-ec" the symbol has no value at all, which differs from original_plot below, whose
    // value is null.
    EXPECT_EQ(value_of("empty_cache"), l_undefined);

    ASSERT_NE(big_font, nullptr);
    EXPECT_EQ(big_font->Width(), 6);
    EXPECT_EQ(big_font->Height(), 13);
    EXPECT_EQ(start_position_type, 0);
    EXPECT_EQ(f_wid, 16);
    EXPECT_EQ(f_hi, 8);
    EXPECT_EQ(b_wid, 32);
    EXPECT_EQ(b_hi, 24);
    EXPECT_EQ(string_of("current_language"), "english");
    EXPECT_EQ(value_of("original_plot"), nullptr);
    // The temporary space was emptied after the script.
    EXPECT_EQ(LSpace::Tmp.GetUsed(), 0u);
}

TEST_F(LoaderTest, CommandLineOptions) {
    // Each script leaves its name in `which`.
    script("ferox.lsp", complete_script("(setq which \"default\")"));
    script("other.lsp", complete_script("(setq which \"other\")"));
    script("third.lsp", complete_script("(setq which \"third\")"));
    script("addon/mod/mod.lsp", complete_script("(setq which \"mod\")"));
    // Each "-t" with this archive adds two foreground tiles and one background tile to the
    // script's 2 and 1: one use gives 4 and 2, two give 6 and 3.
    write_archive(data / "art/extra.spe", {{SPEC_FORETILE, "a", foretile_bytes(4, 4, 1)},
                                           {SPEC_BACKTILE, "b", backtile_bytes(4, 4, 1)},
                                           {SPEC_FORETILE, "c", foretile_bytes(4, 4, 2)}});
    // A null `which` marks the row where the program ends instead of loading. When "-lsf" and "-a"
    // are mixed or repeated, the last one on the command line picks the script.
    struct Case {
        std::vector<std::string> words;
        const char *lsf;
        const char *which;
        bool empty_cache;
        int nfore, nback;  // the script gives 2 and 1
    } cases[] = {
        {{}, "ferox.lsp", "default", false, 2, 1},
        {{"-lsf", "other.lsp"}, "other.lsp", "other", false, 2, 1},
        {{"-lsf", "other.lsp", "-lsf", "third.lsp"}, "third.lsp", "third", false, 2, 1},
        {{"-lsf", "other.lsp", "-a", "mod"}, "addon/mod/mod.lsp", "mod", false, 2, 1},
        {{"-a", "mod", "-lsf", "other.lsp"}, "other.lsp", "other", false, 2, 1},
        {{"-ec"}, "ferox.lsp", "default", true, 2, 1},
        {{"-t", "art/extra.spe"}, "ferox.lsp", "default", false, 4, 2},
        {{"-t", "art/extra.spe", "-ec", "-t", "art/extra.spe"}, "ferox.lsp", "default", true, 6, 3},
        // Option words given as the value of another option are values.
        {{"-lsf", "-ec"}, "-ec", nullptr, false, 0, 0},
        // An option without its value is ignored.
        {{"-lsf"}, "ferox.lsp", "default", false, 2, 1},
        {{"-ec", "-t"}, "ferox.lsp", "default", true, 2, 1},
        {{"-a"}, "ferox.lsp", "default", false, 2, 1},
    };
    for (const Case &c : cases) {
        std::string shown;
        for (const std::string &w : c.words) shown += w + " ";
        SCOPED_TRACE(shown);
        // Clears what the previous row loaded; the tile counts below are totals for a single load.
        reset_world();
        start_lisp();
        if (!c.which) {
            // "-ec" is taken as the script's name here, so the loader looks for a file called that
            // and ends with status 0. The checks further down need a loaded script, hence the
            // continue.
            EXPECT_EXIT(OUT_TO_ERR(run(c.words)), testing::ExitedWithCode(0), "Unable to open file '-ec'");
            continue;
        }
        std::string out = load(c.words);
        EXPECT_STREQ(lsf, c.lsf);
        EXPECT_EQ(string_of("which"), c.which);
        // Comparing with true_symbol lets an undefined symbol count as false.
        EXPECT_EQ(value_of("empty_cache") == true_symbol, c.empty_cache);
        EXPECT_EQ(nforetiles, c.nfore);
        EXPECT_EQ(nbacktiles, c.nback);
        const std::string last = c.words.empty() ? "" : c.words.back();
        // Only an option standing last can lack its value, so the warning is expected exactly when
        // the final word is one that takes a value. A row ending in "-ec" must stay silent.
        EXPECT_EQ(out.find("expects a value") != std::string::npos, last == "-lsf" || last == "-a" || last == "-t")
            << out;
    }
}

TEST_F(LoaderTest, InsertedTilesFollowTheScriptsTiles) {
    script("ferox.lsp", complete_script());
    // The widths 4 and 5 tell the two inserted tiles apart, so their order within the archive is
    // checked too.
    write_archive(data / "art/extra.spe", {{SPEC_FORETILE, "a", foretile_bytes(4, 4, 1)},
                                           {SPEC_FORETILE, "c", foretile_bytes(5, 5, 2)}});
    std::string out = load({"-t", "art/extra.spe"});
    // The script's own tiles hold 0 and 1, so the inserted ones start at 2.
    EXPECT_NE(out.find("art/extra.spe : adding 2 foreground tiles (range 2-3)\n"), std::string::npos) << out;
    ASSERT_EQ(nforetiles, 4);
    EXPECT_EQ(cache.foret(foretiles[2])->sprite->Size().x, 4);
    EXPECT_EQ(cache.foret(foretiles[3])->sprite->Size().x, 5);
}

// Scripts name art only inside the game's directories; an archive the
// player names with "-t" is read wherever the player says, a full path
// included, and so are its tiles when they are drawn.
TEST_F(LoaderTest, TilesThePlayerNamesAreReadWhereverTheyLie) {
    script("ferox.lsp", complete_script());
    write_archive(work / "mine.spe", {{SPEC_FORETILE, "m", foretile_bytes(6, 6, 3)}});
    const std::string path = (work / "mine.spe").string();
    std::string out = load({"-t", path});
    ASSERT_EQ(nforetiles, 3) << out;
    // Registering the tile is not enough: this fetch has to find the same full path again.
    EXPECT_EQ(cache.foret(foretiles[2])->sprite->Size().x, 6);
}

TEST_F(LoaderTest, SymbolsFromTheSettings) {
    // The script copies both symbols while it runs. Checking the copies proves the settings were
    // in place before the script, not merely by the time load() returned.
    script("ferox.lsp", complete_script("(setq lang_seen current_language) (setq plot_seen original_plot)"));
    settings.general.language = "german";
    settings.gameplay.original_plot = true;
    load({});
    EXPECT_EQ(string_of("lang_seen"), "german");
    EXPECT_EQ(value_of("plot_seen"), true_symbol);
    EXPECT_EQ(value_of("original_plot"), true_symbol);
}

// The parameter switches stress collection on or off for the whole load.
class LoaderStress : public LoaderTest, public testing::WithParamInterface<bool> {
protected:
    void TearDown() override {
        // The flag is global; left on, it would carry over into the base teardown and later tests.
        Lisp::stress = false;
        LoaderTest::TearDown();
    }
};

// With and without a collection at every allocation: the lists the loader
// walks move while it registers what they name.
TEST_P(LoaderStress, ScriptNamedImages) {
    Lisp::stress = GetParam();
    // Widths 71 to 77 replace the usual 31 to 37, so a loader that ignored frame_file would be
    // caught by the checks on ok_button and window_texture.
    write_archive(data / "art/myframe.spe", [] {
        std::vector<Entry> e;
        for (int i = 0; i < 7; i++) e.push_back({SPEC_IMAGE, kFrameNames[i], image_bytes(71 + i, 1, 1)});
        return e;
    }());
    script("ferox.lsp", complete_script("(setq frame_file \"art/myframe.spe\")\n"
                                        "(setq help_screens '(\"art/fonts.spe\" \"help2\" \"help1\"))\n"
                                        "(setq title_screen '(\"art/fonts.spe\" . \"title\"))\n"
                                        "(setq logo '(\"art/fonts.spe\" . \"logo\"))"));
    load({});
    EXPECT_EQ(width_of(ok_button), 71);
    EXPECT_EQ(width_of(window_texture), 77);
    // The list has three elements, but the first names the archive, which leaves two images. The
    // assertions stop the test before the indexing below could run past the end.
    ASSERT_EQ(total_help_screens, 2);
    ASSERT_EQ(help_screens.size(), 2u);
    // "help2" is listed first and is 62 wide, so the screens follow the order of the script's
    // list.
    EXPECT_EQ(width_of(help_screens[0]), 62);
    EXPECT_EQ(width_of(help_screens[1]), 61);
    EXPECT_EQ(width_of(title_screen), 50);
    EXPECT_EQ(width_of(zel_logo), 51);
}

// testing::Bool() supplies false and true, giving one run without stress and one with it.
INSTANTIATE_TEST_SUITE_P(Collecting, LoaderStress, testing::Bool());

TEST_F(LoaderTest, HelpListWithOnlyTheArchiveWarns) {
    // The archive name is the list's only element, so no image is left to register; that earns a
    // warning and does not end the program.
    script("ferox.lsp", complete_script("(setq help_screens '(\"art/fonts.spe\"))"));
    std::string out = load({});
    EXPECT_NE(out.find("Warning no help images following filename\n"), std::string::npos);
    EXPECT_EQ(total_help_screens, 0);
    EXPECT_TRUE(help_screens.empty());
}

TEST_F(LoaderTest, TheLastStartTypeIsTheStartType) {
    // complete_script() already defines a START at index 0. The additions become guy 1, START 2
    // and other 3, so the total is 4 and the later START wins.
    script("ferox.lsp", complete_script(def("guy") + def("START") + def("other")));
    load({});
    EXPECT_EQ(total_objects, 4);
    EXPECT_EQ(start_position_type, 2);
}

TEST_F(LoaderTest, ASecondCycleStartsFromEmptyTables) {
    script("ferox.lsp", complete_script(def("guy")));
    load({});
    EXPECT_EQ(total_objects, 2);
    int first_fore = nforetiles;
    // Lisp is shut down and the cache emptied before the new start. If load() kept the old tables,
    // the second pass would count 4 types, not 2, and add its tiles to the first set.
    Lisp::Uninit();
    cache.empty();
    start_lisp();
    load({});
    EXPECT_EQ(total_objects, 2);
    EXPECT_EQ(nforetiles, first_fore);
}

TEST_F(LoaderTest, ANetworkClientLoadsTheHostsScript) {
    // No other.lsp is written, so a client that followed its command line would find no script to
    // load.
    script("host.lsp", complete_script("(setq which \"host\")"));
    // A result of 1 from net_start makes this run a client, and a nonzero result from
    // get_remote_lsf says the name was delivered.
    world_services.net_start = [] { return 1; };
    world_services.get_remote_lsf = [](char *name, int size) {
        std::snprintf(name, static_cast<size_t>(size), "%s", "host.lsp");
        return 1;
    };
    load({"-lsf", "other.lsp"});  // the command line does not choose on a client
    EXPECT_STREQ(lsf, "host.lsp");
    EXPECT_EQ(string_of("which"), "host");
}

TEST_F(LoaderTest, AScriptNameStaysOneStringWhateverItHolds) {
    // A name with quotes and parentheses names a file; it is never read
    // as script text.
    const std::string odd = "odd\") (setq injected 1) (\".lsp";
    script(odd, complete_script("(setq which \"odd\")"));
    load({"-lsf", odd});
    EXPECT_EQ(string_of("which"), "odd");
    // Had the name been pasted into script text, its closing quote and parenthesis would have
    // ended the string and let the setq run. The undefined symbol shows that it did not.
    EXPECT_EQ(value_of("injected"), l_undefined);
}

TEST_F(LoaderTest, NamesLongerThanTheLoadBufferWork) {
    // The name comes to 126 characters, 120 for the directory and 6 for "/s.lsp", still under the
    // limit of 255 tested further down.
    const std::string dir(120, 'd');
    script(dir + "/s.lsp", complete_script("(setq which \"long\")"));
    load({"-lsf", dir + "/s.lsp"});
    EXPECT_EQ(string_of("which"), "long");
}

// --- the program's end -----------------------------------------------------

using LoaderDeathTest = LoaderTest;

TEST_F(LoaderDeathTest, MissingDataEndsTheProgramWithStatus0) {
    // In this style each death check starts the test program afresh and runs the body from the top
    // to reach its statement, so the setup above a check has to be repeatable.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    script("ferox.lsp", complete_script());
    // Palette, tiles and font are all present, so the lack of a START type is the one thing left
    // to stop the loader.
    script("nostart.lsp", "(perm-space) (make_palette) (load_tiles \"art/tiles.spe\") "
                          "(load_big_font \"art/fonts.spe\" \"big\")" + def("guy"));
    // EXPECT_EXIT matches its pattern against standard error only, which is why the loader's
    // ordinary output has to be sent there.
    EXPECT_EXIT(OUT_TO_ERR(run({"-lsf", "missing.lsp"})), testing::ExitedWithCode(0),
                "Unable to open file 'missing.lsp'\n");
    EXPECT_EXIT(OUT_TO_ERR(run({"-lsf", "nostart.lsp"})), testing::ExitedWithCode(0),
                "No object named START, cannot start game.\n");

    world_services.net_start = [] { return 1; };
    world_services.net_server_name = [](char *buffer, int size) {
        std::snprintf(buffer, static_cast<size_t>(size), "%s", "127.0.0.1:5000");
    };
    // Zero means the host gave no script name. The message then takes the address from
    // net_server_name.
    world_services.get_remote_lsf = [](char *, int) { return 0; };
    EXPECT_EXIT(OUT_TO_ERR(run({})), testing::ExitedWithCode(0), "Unable to get remote lsf from 127.0.0.1:5000\n");
    world_services.get_remote_lsf = nullptr;  // no network layer to ask
    EXPECT_EXIT(OUT_TO_ERR(run({})), testing::ExitedWithCode(0), "Unable to get remote lsf from 127.0.0.1:5000\n");
}

TEST_F(LoaderDeathTest, AddOnNamesStayInsideTheDataTree) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Covers parent steps at the front and in the middle, absolute paths with either slash, a
    // drive letter and the empty name.
    for (const char *name : {"..", "../x", "a/../../x", "/etc", "\\abs", "C:x", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EXIT(OUT_TO_ERR(run({"-a", name})), testing::ExitedWithCode(0), "Add-on name '.*' refused");
    }
    // The name is used twice, as directory and as file: 6 + 200 + 1 + 200 + 4 = 411 characters.
    // The plain script name below has 256, one more than the limit.
    const std::string too_long(200, 'x');  // "addon/x.../x....lsp" is longer than 255
    EXPECT_EXIT(OUT_TO_ERR(run({"-a", too_long})), testing::ExitedWithCode(0), "Start-up script name too long");
    EXPECT_EXIT(OUT_TO_ERR(run({"-lsf", std::string(256, 'y')})), testing::ExitedWithCode(0),
                "Start-up script name too long");
}

TEST_F(LoaderDeathTest, IncompleteDataFailsTheInternalCheck) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each archive lacks one thing. In no0.spe and nobg0.spe both kinds of tile exist, but one
    // kind has no tile numbered 0.
    write_archive(data / "art/fgonly.spe", {{SPEC_FORETILE, "0", foretile_bytes(4, 4, 0)}});
    write_archive(data / "art/bgonly.spe", {{SPEC_BACKTILE, "0", backtile_bytes(4, 4, 0)}});
    write_archive(data / "art/no0.spe", {{SPEC_FORETILE, "1", foretile_bytes(4, 4, 0)},
                                         {SPEC_BACKTILE, "0", backtile_bytes(4, 4, 0)}});
    write_archive(data / "art/nobg0.spe", {{SPEC_FORETILE, "0", foretile_bytes(4, 4, 0)},
                                           {SPEC_BACKTILE, "2", backtile_bytes(4, 4, 0)}});
    const std::string font = "(load_big_font \"art/fonts.spe\" \"big\")";
    // The reasons are used as regular expressions, so their parentheses are escaped. With no tiles
    // at all the background message appears, which fixes the order of the two checks.
    struct Case {
        const char *tiles;
        bool font;
        const char *reason;
    } cases[] = {
        {"", true, "No background tiles defined!"},
        {"art/fgonly.spe", true, "No background tiles defined!"},
        {"art/bgonly.spe", true, "No foreground tiles defined!"},
        {"art/no0.spe", true, "No black \\(0\\) foreground tile defined!"},
        {"art/nobg0.spe", true, "No black \\(0\\) background tile defined!"},
        {"art/tiles.spe", false, "No font loaded \\(use load_big_font or load_small_font\\)!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        // START is defined in every case; without it the run would end earlier with status 0 and
        // never reach these checks, which exit with 1.
        std::string text = "(perm-space) (make_palette)" + def("START");
        if (*c.tiles) text += std::string(" (load_tiles \"") + c.tiles + "\")";
        if (c.font) text += font;
        script("ferox.lsp", text);
        EXPECT_EXIT(OUT_TO_ERR(run({})), testing::ExitedWithCode(1),
                    std::string("Error on line [0-9]+ of .*loader.cpp : ") + c.reason);
    }
    // A small font alone is enough.
    script("ferox.lsp", "(perm-space) (make_palette) (load_tiles \"art/tiles.spe\") "
                        "(load_small_font \"art/fonts.spe\" \"big\")" + def("START"));
    load({});
    EXPECT_GE(small_font_pict, 0);
}

TEST_F(LoaderDeathTest, FontsOfAnEarlierCycleDoNotCount) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    script("ferox.lsp", complete_script());
    load({});
    // Makes sure the first cycle did load a font; otherwise the failure expected at the end would
    // prove nothing about a leftover id.
    ASSERT_GE(big_font_pict, 0);
    // The next cycle: the cache has been emptied, so the earlier font id
    // names nothing, and this script loads no font of its own.
    Lisp::Uninit();
    cache.empty();
    start_lisp();
    script("ferox.lsp", "(perm-space) (make_palette) (load_tiles \"art/tiles.spe\")" + def("START"));
    EXPECT_EXIT(OUT_TO_ERR(run({})), testing::ExitedWithCode(1),
                "No font loaded \\(use load_big_font or load_small_font\\)!");
}

TEST_F(LoaderDeathTest, MissingEngineArtEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // (A script that defines no types: the cache's exit leaves nothing
    // behind for the leak checker.)
    script("ferox.lsp", "(setq frame_file \"art/none.spe\")");
    EXPECT_EXIT(OUT_TO_ERR(run({})), testing::ExitedWithCode(1), "Unable to open file art/none.spe for item dev_ok");
    // The script still names the missing frame archive, but now c_mouse1 is reported, so the
    // cursors are registered ahead of the frame images.
    fs::remove(data / "art/dev.spe");
    EXPECT_EXIT(OUT_TO_ERR(run({})), testing::ExitedWithCode(1), "Unable to open file art/dev.spe for item c_mouse1");
}

}  // namespace
