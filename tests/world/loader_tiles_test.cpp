// The tile tables: numbered tiles from the script built-in load_tiles,
// appended tiles from the "-t" option, damaged tile archives, and the
// loader's small file helpers.

#include <cstdlib>

#include "world/loader_support.h"

using namespace loader_test;

namespace {

// Checks how tile archives fill the foreground and background tables: load_tiles goes by the
// number in the entry's name, insert_tiles appends at the end. A test writes an archive into the
// scratch directory, runs one of the two loaders with its output captured, then reads the table
// sizes and slots. A slot holds a cache id, or -1 when it is empty. The tiles get different
// widths, so the width read back through the cache shows which entry a slot ended up with.
class Tiles : public LoaderTest {
protected:
    void SetUp() override {
        LoaderTest::SetUp();
        // No start-up script runs here, so the palette and colour table that (make_palette) would
        // create are made by hand; reset_world() deletes both in TearDown().
        pal = new palette(256);
        color_table = new ColorFilter(pal, 3);
        perm_space();
    }
    // (load_tiles "a" "b" ...) through the stand-in built-in; its output.
    std::string tiles(const std::string &args) {
        testing::internal::CaptureStdout();
        run_lisp(("(load_tiles " + args + ")").c_str());
        return testing::internal::GetCapturedStdout();
    }
    std::string insert(const char *name) {
        testing::internal::CaptureStdout();
        insert_tiles(name);
        return testing::internal::GetCapturedStdout();
    }
    // Both helpers load the tile through the cache, so slot n must hold a registered id; the tests
    // compare empty slots with -1 instead of asking for a width.
    static int fore_width(int n) { return cache.foret(foretiles[static_cast<size_t>(n)])->sprite->Size().x; }
    static int back_width(int n) { return cache.backt(backtiles[static_cast<size_t>(n)])->image->Size().x; }
};

TEST_F(Tiles, NumberedTilesFillTheirSlots) {
    // The number is read from the start of the name: "3 rocks" gives 3 and "+1" gives 1. The image
    // named "9" must not count, or a table would grow to 10 slots.
    write_archive(data / "art/a.spe", {{SPEC_FORETILE, "0", foretile_bytes(10, 2, 0)},
                                       {SPEC_FORETILE, "5", foretile_bytes(15, 2, 1)},
                                       {SPEC_IMAGE, "9", image_bytes(1, 1, 1)},  // not a tile
                                       {SPEC_BACKTILE, "3 rocks", backtile_bytes(23, 2, 1)},
                                       {SPEC_BACKTILE, "+1", backtile_bytes(21, 2, 1)}});
    std::string out = tiles("\"art/a.spe\"");
    EXPECT_EQ(out, "");
    // A table ends at its highest number: foreground 5 gives 6 slots and background 3 gives 4,
    // with -1 in the gaps.
    ASSERT_EQ(nforetiles, 6);
    EXPECT_EQ(fore_width(0), 10);
    for (int i = 1; i <= 4; i++) EXPECT_EQ(foretiles[static_cast<size_t>(i)], -1) << i;
    EXPECT_EQ(fore_width(5), 15);
    ASSERT_EQ(nbacktiles, 4);
    EXPECT_EQ(backtiles[0], -1);
    EXPECT_EQ(back_width(1), 21);
    EXPECT_EQ(backtiles[2], -1);
    EXPECT_EQ(back_width(3), 23);

    // A later list grows the tables only as far as its numbers need.
    write_archive(data / "art/b.spe", {{SPEC_FORETILE, "2", foretile_bytes(12, 2, 0)}});
    tiles("\"art/b.spe\"");
    EXPECT_EQ(nforetiles, 6);
    EXPECT_EQ(fore_width(2), 12);
    EXPECT_EQ(fore_width(5), 15);
}

TEST_F(Tiles, NamesWithoutAUsableNumberArePassedOver) {
    // Twenty nines do not fit in 64 bits (2^64 is about 1.8e19), so the number must be reported as
    // out of range and not wrap into a valid slot. Background 65535 and 65536 sit on either side
    // of the upper limit; the accepted one makes a table of 65536 slots.
    write_archive(data / "art/a.spe", {{SPEC_FORETILE, "rock", foretile_bytes(4, 2, 0)},
                                       {SPEC_BACKTILE, "sky", backtile_bytes(4, 2, 0)},
                                       {SPEC_FORETILE, "-3", foretile_bytes(4, 2, 0)},
                                       {SPEC_FORETILE, "-0", foretile_bytes(7, 2, 0)},
                                       {SPEC_FORETILE, "99999999999999999999", foretile_bytes(4, 2, 0)},
                                       {SPEC_BACKTILE, "65536", backtile_bytes(4, 2, 0)},
                                       {SPEC_BACKTILE, "65535", backtile_bytes(8, 2, 0)}});
    std::string out = tiles("\"art/a.spe\"");
    EXPECT_NE(out.find("Warning : foreground tile rock has no number\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Warning : background tile sky has no number\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Warning : foreground tile -3 has a number outside 0-65535\n"), std::string::npos) << out;
    EXPECT_NE(out.find("foreground tile 99999999999999999999 has a number outside"), std::string::npos) << out;
    EXPECT_NE(out.find("background tile 65536 has a number outside"), std::string::npos) << out;
    EXPECT_EQ(nforetiles, 1);  // "-0" is tile 0
    EXPECT_EQ(fore_width(0), 7);
    EXPECT_EQ(nbacktiles, 65536);
    EXPECT_EQ(back_width(65535), 8);
}

TEST_F(Tiles, ARedefinedTileWarnsAndKeepsOneRegistration) {
    write_archive(data / "art/a.spe", {{SPEC_FORETILE, "1", foretile_bytes(4, 2, 0)}});
    // "0" and "00" are both number 0, so the second redefines the first inside one archive, while
    // foreground tile 1 is redefined across two archives. In both cases the later tile wins.
    write_archive(data / "art/b.spe", {{SPEC_FORETILE, "1", foretile_bytes(6, 2, 0)},
                                       {SPEC_BACKTILE, "0", backtile_bytes(4, 2, 0)},
                                       {SPEC_BACKTILE, "00", backtile_bytes(9, 2, 0)}});
    tiles("\"art/a.spe\"");
    const int32_t old = foretiles[1];
    std::string out = tiles("\"art/b.spe\"");
    EXPECT_NE(out.find("Warning : foreground tile 1 redefined\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Warning : background tile 0 redefined\n"), std::string::npos) << out;
    EXPECT_EQ(fore_width(1), 6);
    EXPECT_EQ(back_width(0), 9);
    // The old tile's id is free again (and reused by the next registration).
    int live = 0;
    // A negative file_number marks a free cache entry. Four tiles were registered in all and two
    // of them replaced, so two may remain; a higher count means that replaced ids were not
    // released.
    for (int id = 0; id < cache.total(); id++)
        if (cache.item(id).file_number >= 0) live++;
    EXPECT_EQ(live, 2);
    EXPECT_TRUE(foretiles[1] == old || cache.item(old).file_number < 0);
}

TEST_F(Tiles, MissingArchivesWarnAndTheOthersLoad) {
    write_archive(data / "art/a.spe", {{SPEC_FORETILE, "2", foretile_bytes(4, 2, 0)}});
    std::string out = tiles("\"art/none.spe\" \"art/a.spe\"");
    EXPECT_EQ(out, "Warning : open art/none.spe for reading\n");
    EXPECT_EQ(nforetiles, 3);
    EXPECT_EQ(fore_width(2), 4);
}

TEST_F(Tiles, ScriptGivenNamesAreChecked) {
    EXPECT_NE(break_of([&] { run_lisp("(load_tiles 5)"); }).find("is not a string"), std::string::npos);
    start_lisp();
    perm_space();
    EXPECT_NE(break_of([&] { run_lisp("(load_tiles \"../art/a.spe\")"); }).find("refused"), std::string::npos);
}

TEST_F(Tiles, InsertedTilesFollowTheExistingOnes) {
    // Ten empty slots come first, so the appended foreground tiles start at 10; the background
    // table is still empty and its tile goes to 0.
    resize_foretiles(10);
    write_archive(data / "art/more.spe", {{SPEC_FORETILE, "x", foretile_bytes(1, 2, 0)},
                                          {SPEC_BACKTILE, "y", backtile_bytes(5, 2, 0)},
                                          {SPEC_IMAGE, "x", image_bytes(3, 3, 1)},
                                          {SPEC_FORETILE, "7", foretile_bytes(2, 2, 0)},
                                          {SPEC_FORETILE, "z", foretile_bytes(3, 2, 0)}});
    std::string out = insert("art/more.spe");
    EXPECT_EQ(out, "art/more.spe : adding 1 background tiles (range 0-0)\n"
                   "art/more.spe : adding 3 foreground tiles (range 10-12)\n");
    ASSERT_EQ(nforetiles, 13);
    EXPECT_EQ(fore_width(10), 1);  // the tile named x, not the image named x
    EXPECT_EQ(fore_width(11), 2);  // a number in the name does not matter
    EXPECT_EQ(fore_width(12), 3);
    ASSERT_EQ(nbacktiles, 1);
    EXPECT_EQ(back_width(0), 5);
}

TEST_F(Tiles, InsertWarnings) {
    write_archive(data / "art/pics.spe", {{SPEC_IMAGE, "p", image_bytes(1, 1, 1)}});
    EXPECT_EQ(insert("art/none.spe"), "Warning : insert_tiles -> file art/none.spe could not be read from\n");
    EXPECT_EQ(insert("art/pics.spe"), "Warning : file art/pics.spe has no background or foreground tiles\n");
    EXPECT_EQ(nforetiles, 0);
    EXPECT_EQ(nbacktiles, 0);
}

TEST_F(Tiles, DamagedArchivesGiveAMessage) {
    write_archive(data / "art/good.spe", {{SPEC_FORETILE, "0", foretile_bytes(8, 8, 0)},
                                          {SPEC_FORETILE, "1", foretile_bytes(8, 8, 1)},
                                          {SPEC_BACKTILE, "0", backtile_bytes(8, 8, 0)}});
    const std::string whole = slurp(data / "art/good.spe");
    // Cut inside the directory, inside the first entry's data, just before
    // the end; and files that are not archives at all.
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"directory cut", whole.substr(0, 20)},
        {"data cut", whole.substr(0, whole.size() - 150)},
        {"last byte cut", whole.substr(0, whole.size() - 1)},
        {"count only", whole.substr(0, 10)},
        {"not an archive", std::string(300, '\xff')},
        {"empty", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        spit(data / "art/bad.spe", c.bytes);
        // The cases all use the name art/bad.spe, so what the caches and tile tables keep from the
        // previous case is dropped before the new bytes are read.
        sd_cache.clear();
        clear_tiles();
        cache.empty();
        std::string out = tiles("\"art/bad.spe\"");
        std::string out2 = insert("art/bad.spe");
        // Only inputs that still start with the signature must be reported as damaged, and the
        // message may come from either loader. The 0xff bytes and the empty file just have to get
        // through both calls.
        if (c.bytes.size() >= 8 && c.bytes.compare(0, 7, "SPEC1.0") == 0 && c.bytes.size() < whole.size()) {
            EXPECT_NE((out + out2).find("is damaged"), std::string::npos) << out << out2;
        }
        // Whatever was registered can be loaded.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        set_tile_sizes();
        for (int i = 0; i < nforetiles; i++)
            if (foretiles[static_cast<size_t>(i)] >= 0) cache.foret(foretiles[static_cast<size_t>(i)]);
        for (int i = 0; i < nbacktiles; i++)
            if (backtiles[static_cast<size_t>(i)] >= 0) cache.backt(backtiles[static_cast<size_t>(i)]);
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
    }
}

// --- file helpers ------------------------------------------------------------

TEST_F(Tiles, LoadScriptReadsTheWholeFile) {
    // The length 7 is given because the text has a zero byte in the middle, where a plain C string
    // would end.
    spit(data / "s.lsp", std::string("(a)\0(b)", 7));
    char *text = load_script("s.lsp");
    ASSERT_NE(text, nullptr);
    // Eight bytes are compared: the 7 of the file and the terminator that load_script() adds. The
    // caller frees the buffer with std::free().
    EXPECT_EQ(std::memcmp(text, "(a)\0(b)\0", 8), 0);
    std::free(text);
    spit(data / "empty.lsp", "");
    text = load_script("empty.lsp");
    // An empty file gives an empty string and a missing one nullptr, so a caller can tell the two
    // apart.
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text[0], 0);
    std::free(text);
    EXPECT_EQ(load_script("none.lsp"), nullptr);
}

TEST_F(Tiles, UseFileTriesTheArtDirectory) {
    write_archive(data / "art/pics.spe", {{SPEC_IMAGE, "p", image_bytes(3, 2, 1)}});
    bFILE *fp = nullptr;
    spec_directory *sd = nullptr;
    use_file("pics.spe", fp, sd);
    ASSERT_NE(sd, nullptr);
    ASSERT_NE(sd->find("p"), nullptr);
    image *a = load_image(sd->find("p"), fp);
    EXPECT_EQ(a->Size(), vx::Vec2<int>(3, 2));
    // This overload is given no directory entry and reads at the current file position, so the
    // file is first moved to the entry's offset, counted from the start.
    fp->seek(static_cast<long>(sd->find("p")->offset), 0);
    image *b = load_image(fp);
    EXPECT_EQ(b->Size(), vx::Vec2<int>(3, 2));
    delete a;
    delete b;
    done_file(fp, sd);
    // In this style the child process starts the test program anew and runs this test again up to
    // the death statement, so the steps above must be repeatable.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(OUT_TO_ERR(use_file("none.spe", fp, sd)), testing::ExitedWithCode(1), "Unable to open file none.spe\n");
}

}  // namespace
