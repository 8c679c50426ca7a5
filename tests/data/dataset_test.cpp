// The data set the build makes, read the way the game reads it: every art
// archive's every entry built through the resource cache, the entries that
// every start of the game registers, every level through the level reader
// (compared with its layout), and every script through the interpreter's
// reader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "interpreter/lisp.h"
#include "media/file.h"
#include "media/filter.h"
#include "media/image.h"
#include "media/palette.h"
#include "media/specs.h"
#include "media/timage.h"
#include "world/cache.h"
#include "world/chars.h"
#include "world/game_palette.h"
#include "world/items.h"
#include "world/level.h"
#include "world/light.h"
#include "world/loader.h"
#include "world/objects.h"
#include "world/particles.h"
#include "world/tiles.h"

#include "layout.h"
#include "level_build.h"
#include "tiles.h"
#include "types.h"

namespace fs = std::filesystem;
using namespace ferox;

namespace {

// An unset variable comes back as an empty string, so callers have one case to test with empty().
// Building a std::string straight from the null that getenv returns would be undefined behaviour.
std::string env(const char *name) {
    const char *v = std::getenv(name);
    return v ? v : "";
}

// Binary mode keeps the bytes as they are on disk, line ends included. A file that cannot be
// opened gives an empty string and no error, so a caller notices it only through what the text
// then lacks.
std::string slurp(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The data set as the game's file layer sees it: the data directory as the
// file prefix, a scratch save directory, the game palette and colour cube
// loaded from the set.
class DataSet : public testing::Test {
protected:
    // A failed ASSERT returns from SetUp at once and the test body is skipped, but TearDown still
    // runs, so it has to cope with a half-built fixture.
    void SetUp() override {
        data = env("FEROX_DATA_DIR");
        ASSERT_FALSE(data.empty()) << "FEROX_DATA_DIR names the built data set";
        ASSERT_TRUE(fs::is_regular_file(fs::path(data) / "ferox.lsp")) << data;
        // The process number keeps test programs that run at the same time out of each other's
        // directory. Tests in one process run one after another and can share the name, because
        // TearDown removes the directory.
        save = fs::temp_directory_path() / ("ferox_dataset_" + std::to_string(::getpid()));
        fs::create_directories(save);
        // The prefixes must be in place before the first open_file below, which names its archive
        // relative to the data directory. Both strings live in members, so they last as long as
        // the test.
        set_filename_prefix(data.c_str());
        set_save_filename_prefix(save.c_str());
        sd_cache.clear();

        // The archive and its directory are locals. The palette and the colour table are built
        // from them while the file is open, and both globals outlive it.
        std::unique_ptr<bFILE> fp(open_file("art/palette.spe", "rb"));
        ASSERT_FALSE(fp->open_failure());
        spec_directory sd(fp.get());
        ASSERT_NE(sd.find("palette", SPEC_PALETTE), nullptr);
        ASSERT_NE(sd.find(SPEC_COLOR_TABLE), nullptr);
        pal = new palette(sd.find("palette", SPEC_PALETTE), fp.get());
        color_table = new ColorFilter(sd.find(SPEC_COLOR_TABLE), fp.get());
    }
    // Undoes SetUp on the globals that outlive a single test. The pointers are set to null after
    // the delete so that nothing later sees a freed object, and deleting a null pointer does
    // nothing. The error_code overload of remove_all keeps a failed removal from throwing out of
    // the teardown.
    void TearDown() override {
        if (types_defined) datagen::forget_types();
        clear_tiles();
        cache.empty();
        sd_cache.clear();
        delete color_table;
        color_table = nullptr;
        delete pal;
        pal = nullptr;
        set_filename_prefix(nullptr);
        set_save_filename_prefix(nullptr);
        std::error_code ec;
        fs::remove_all(save, ec);
    }

    // Collects paths relative to the data directory with forward slashes, such as
    // "art/fore/endgame.spe", the form the file layer and the caches are given. The iterator's
    // order is unspecified, hence the sort, which makes runs and their failure messages
    // comparable.
    std::vector<std::string> files_under(const char *sub, const char *ext) const {
        std::vector<std::string> out;
        for (const auto &e : fs::recursive_directory_iterator(fs::path(data) / sub))
            if (e.is_regular_file() && e.path().extension() == ext)
                out.push_back(fs::relative(e.path(), data).generic_string());
        std::sort(out.begin(), out.end());
        return out;
    }

    std::string data;
    fs::path save;
    // Set by the level test alone, and read by TearDown so that the types are forgotten even when
    // an ASSERT ends that test early.
    bool types_defined = false;
};

TEST_F(DataSet, EveryArtEntryBuildsThroughTheCache) {
    const std::vector<std::string> archives = files_under("art", ".spe");
    // A lower bound, so that an almost empty art directory cannot let the loop pass by having
    // little to check.
    ASSERT_GE(archives.size(), 20u);
    for (const std::string &name : archives) {
        SCOPED_TRACE(name);
        spec_directory *sd = sd_cache.get_spec_directory(name.c_str());
        ASSERT_NE(sd, nullptr);
        EXPECT_FALSE(sd->damaged);
        ASSERT_GT(sd->total, 0);
        // One capture spans a whole archive. The checks up to its end are EXPECTs, which carry on
        // after a failure; an ASSERT in between would return with the capture still open.
        testing::internal::CaptureStderr();
        for (int i = 0; i < sd->total; i++) {
            spec_entry *e = sd->entries[i];
            SCOPED_TRACE(e->name);
            if (e->type == SPEC_COLOR_TABLE) continue;  // read above; not a cache item
            // Registering yields the cache number, and the getter that matches the entry's type
            // then turns that number into the built item. Each case also checks one property that
            // an empty or half-read item would fail.
            int id = cache.reg(name.c_str(), e->name, e->type, 0);
            switch (e->type) {
            case SPEC_IMAGE: {
                image *im = cache.img(id);
                EXPECT_GT(im->Size().x, 0);
                EXPECT_GT(im->Size().y, 0);
                break;
            }
            case SPEC_FORETILE: EXPECT_NE(cache.foret(id)->sprite, nullptr); break;
            case SPEC_BACKTILE: EXPECT_NE(cache.backt(id)->image, nullptr); break;
            case SPEC_CHARACTER2: EXPECT_NE(cache.fig(id)->forward, nullptr); break;
            case SPEC_PARTICLE: EXPECT_GT(cache.part(id)->count, 0); break;
            // No property of the tint is compared here; a complaint while it is built would still
            // show in the captured standard error.
            case SPEC_PALETTE: cache.ctint(id); break;
            // An entry of a type without a case above is an error in the data, not something to
            // pass over. A new kind of art needs its own case here.
            default: ADD_FAILURE() << "entry type " << int(e->type) << " is no art the game reads"; break;
            }
        }
        // The entry readers complain on standard error about anything damaged.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

// What the game registers from the data on every start; a missing one ends
// the program.
TEST_F(DataSet, StartUpEntriesArePresentAndShaped) {
    std::map<std::string, std::vector<std::string>> images = {
        {"art/dev.spe", {"c_mouse1", "c_mouse2", "c_normal", "c_target", "dev_del", "dev_move", "dev_char_left",
                         "dev_char_right", "dev_back", "dev_front", "dev_ok", "dev_copy", "brain", "lights", "objects",
                         "ai", "forward", "backward", "pixel_mode", "pick_mode", "area_select"}},
        {"art/frame.spe", {"dev_ok", "cancel", "window_colors", "pause_image", "vmm", "border_tile", "window_texture",
                           "d_u", "d_ua", "d_da", "u_u", "u_ua", "u_da", "volume_slide", "net_screen",
                           "end_level_screen"}},
        {"art/statbar.spe", {"sbar", "sbar_select", "sbar_numpad"}},
        {"art/fonts.spe", {"big_font", "small_font", "console_font"}},
        {"art/title.spe", {"title"}},
        {"art/help.spe", {"help1", "help2"}},
        {"art/fore/endgame.spe", {"end.pcx", "credit", "tbc"}},
    };
    // One buffer serves all the generated names. That works because push_back makes a std::string
    // of the text before the next snprintf overwrites it.
    char n[32];
    for (int i = 0; i < 12; i++) images["art/dev.spe"].push_back("l" + std::to_string(i));
    for (int i = 1; i <= 8; i++) {
        std::snprintf(n, sizeof n, "bweap%04d.pcx", i);
        images["art/statbar.spe"].push_back(n);
        std::snprintf(n, sizeof n, "dweap%04d.pcx", i);
        images["art/statbar.spe"].push_back(n);
    }
    for (int i = 0; i < 30; i++) {
        std::snprintf(n, sizeof n, "bnum%02d", i);
        images["art/statbar.spe"].push_back(n);
    }
    // The table above has no entry for art/icons.spe; operator[] creates it on the first push. The
    // names run from newi0001.pcx to newi0039.pcx, and the loop below adds nums0001.pcx to
    // nums0045.pcx.
    for (int i = 1; i <= 39; i++) {
        std::snprintf(n, sizeof n, "newi%04d.pcx", i);
        images["art/icons.spe"].push_back(n);
    }
    for (int i = 1; i <= 45; i++) {
        std::snprintf(n, sizeof n, "nums%04d.pcx", i);
        images["art/icons.spe"].push_back(n);
    }
    // This pass looks entries up by name and type without building them, so an entry of the right
    // name but another type counts as missing.
    for (auto &[file, names] : images) {
        spec_directory *sd = sd_cache.get_spec_directory(file.c_str());
        ASSERT_NE(sd, nullptr) << file;
        for (const std::string &name : names) EXPECT_NE(sd->find(name.c_str(), SPEC_IMAGE), nullptr) << file << " " << name;
    }

    // Builds the image through the cache and returns its size, for the checks on shape that
    // follow.
    auto size_of = [](const char *file, const char *name) {
        return cache.img(cache.reg(file, name, SPEC_IMAGE, 0))->Size();
    };
    // Three interface colours on the top row, three more below.
    EXPECT_GE(size_of("art/frame.spe", "window_colors").x, 3);
    EXPECT_GE(size_of("art/frame.spe", "window_colors").y, 2);
    // Fonts are 32 x 8 cells; the big one is the engine's 6 x 13 font.
    EXPECT_EQ(size_of("art/fonts.spe", "big_font"), vx::Vec2<int>(BUILTIN_FONT_W, BUILTIN_FONT_H));
    for (const char *f : {"small_font", "console_font"}) {
        vx::Vec2<int> s = size_of("art/fonts.spe", f);
        // Integer division makes this hold just for multiples of 32. A width of 160 gives 161 / 32
        // = 5 and 5 * 32 = 160, which matches; 159 also gives 160 and fails. The height is tested
        // the same way against 8.
        EXPECT_EQ((s.x + 1) / 32 * 32, s.x) << f;
        EXPECT_EQ((s.y + 1) / 8 * 8, s.y) << f;
    }
    // The menu's buttons share one size, and so do the save slots' numbers.
    for (const char *prefix : {"newi", "nums"}) {
        // The second letter tells the prefixes apart: 'e' in "newi" means 39 pictures, 'u' in
        // "nums" means 45. These counts must agree with the loops that filled the table above.
        const int count = prefix[1] == 'e' ? 39 : 45;
        std::snprintf(n, sizeof n, "%s%04d.pcx", prefix, 1);
        // Taken anew for each prefix, so the two groups may differ in size from each other but not
        // within themselves.
        const vx::Vec2<int> first = size_of("art/icons.spe", n);
        for (int i = 2; i <= count; i++) {
            std::snprintf(n, sizeof n, "%s%04d.pcx", prefix, i);
            EXPECT_EQ(size_of("art/icons.spe", n), first) << n;
        }
    }
    // The status bar's slots (x 40 + 34 i for eight weapons) fit the bar.
    EXPECT_GE(size_of("art/statbar.spe", "sbar").x, 40 + 34 * 7 + size_of("art/statbar.spe", "bweap0008.pcx").x);
}

// Loads the tile tables as the start-up script's load_tiles does.
void load_tile_tables() {
    const char *text = "(\"art/tiles.spe\")";
    // Compile moves the pointer it is given past the form it read, so it gets a variable of its
    // own.
    const char *s = text;
    LObject *list = LObject::Compile(s);
    // Registers the list for as long as load_tiles runs, since an allocation in the interpreter
    // may move an object that nothing refers to.
    PtrRef r(list);
    // Anything printed while the tables load counts as a failure, so a change that adds harmless
    // output to load_tiles would break the tests that call this.
    testing::internal::CaptureStdout();
    load_tiles(list);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(DataSet, TileTablesStartWithTheEmptyTiles) {
    // The list of file names is a Lisp object, so the interpreter must be up before the tables are
    // loaded. The tiles and the cache are cleared before it is shut down again.
    Lisp::Init();
    load_tile_tables();
    EXPECT_EQ(nforetiles, static_cast<int>(datagen::FT_COUNT));
    EXPECT_EQ(nbacktiles, static_cast<int>(datagen::BT_COUNT));
    set_tile_sizes();
    EXPECT_EQ(f_wid, datagen::kForeTileSize);
    EXPECT_EQ(f_hi, datagen::kForeTileSize);
    EXPECT_EQ(b_wid, datagen::kBackTileSize);
    EXPECT_EQ(b_hi, datagen::kBackTileSize);
    // Solid tiles carry an outline; decoration does not.
    EXPECT_GT(cache.foret(foretiles[datagen::FT_EARTH])->outline->count, 0);
    EXPECT_EQ(cache.foret(foretiles[datagen::FT_TUFT])->outline->count, 0);
    EXPECT_EQ(cache.foret(foretiles[datagen::FT_EMPTY])->outline->count, 0);
    clear_tiles();
    cache.empty();
    Lisp::Uninit();
}

TEST_F(DataSet, EveryLevelReadsBackAsItsLayout) {
    const std::string source = env("FEROX_DATA_SOURCE");
    ASSERT_FALSE(source.empty()) << "FEROX_DATA_SOURCE names the data set's sources";
    std::string error;
    testing::internal::CaptureStdout();
    types_defined = datagen::define_types("lisp/types.lsp", error);
    // The output is thrown away, but the capture has to end before the ASSERT below can return.
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(types_defined) << error;
    load_tile_tables();

    int levels = 0;
    for (const auto &e : fs::directory_iterator(fs::path(source) / "levels")) {
        if (e.path().extension() != ".txt") continue;
        // Each layout source names its built level by its stem: level00.txt is compared with
        // levels/level00.spe.
        const std::string file = "levels/" + e.path().stem().string() + ".spe";
        SCOPED_TRACE(file);
        datagen::Layout layout;
        ASSERT_TRUE(datagen::parse_layout(slurp(e.path()), e.path().string(), layout, error)) << error;

        std::unique_ptr<bFILE> fp(open_file(file.c_str(), "rb"));
        ASSERT_FALSE(fp->open_failure());
        spec_directory sd(fp.get());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        std::unique_ptr<level> lev(new level(&sd, fp.get(), file.c_str()));
        // Both captures are closed before the next ASSERT, so a failure there cannot leave one
        // open for the following test.
        const std::string out = testing::internal::GetCapturedStdout(), err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(out.find("Warning"), std::string::npos) << out;
        EXPECT_EQ(err, "");
        ASSERT_FALSE(lev->load_failed());
        levels++;

        // The maps: the tiles the layout gives, none dropped as unknown.
        ASSERT_EQ(lev->fg_width, layout.width);
        ASSERT_EQ(lev->fg_height, layout.height);
        const std::vector<uint16_t> want = datagen::foreground_tiles(layout);
        // The mask keeps the low 14 bits of the cell, so the upper two take no part in the
        // comparison. The expected tiles lie row by row: with a width of 30, cell (2, 1) is entry
        // 32.
        for (int y = 0; y < layout.height; y++)
            for (int x = 0; x < layout.width; x++)
                ASSERT_EQ(lev->get_fg(x, y) & 0x3fff, want[static_cast<size_t>(y) * layout.width + x]) << x << "," << y;
        for (int y = 0; y < lev->bg_height; y++)
            for (int x = 0; x < lev->bg_width; x++) {
                const uint16_t t = lev->get_bg(x, y);
                // Only the range is checked for the background, not which tile lies where. Tile 0
                // is refused.
                ASSERT_TRUE(t > 0 && t < datagen::BT_COUNT) << x << "," << y;
            }

        // The objects: a ladder and its foot for each ladder, then the
        // layout's objects in order, each of a known type; none was dropped.
        std::vector<std::string> want_types;
        for (size_t i = 0; i < layout.ladders.size(); i++) {
            want_types.push_back("LADDER");
            want_types.push_back("LADDER_END");
        }
        for (const datagen::LayoutObject &o : layout.objects) want_types.push_back(o.type);
        std::vector<game_object *> objs;
        for (game_object *o = lev->first; o; o = o->next) objs.push_back(o);
        // Equal counts are what make the indexing below valid, including objs[i + 1] for a
        // ladder's foot.
        ASSERT_EQ(objs.size(), want_types.size());
        std::map<std::string, game_object *> named;
        for (size_t i = 0; i < objs.size(); i++) {
            ASSERT_LT(objs[i]->otype, object_names.size());
            EXPECT_EQ(object_names[objs[i]->otype], want_types[i]) << i;
            EXPECT_TRUE(objs[i]->has_sequence(objs[i]->state)) << want_types[i];
            // The ladder pairs take the first 2 * ladders.size() places. With two ladders, objs[0]
            // to objs[3] are ladders and feet, and objs[4] is compared with layout.objects[0].
            if (i >= 2 * layout.ladders.size()) {
                const datagen::LayoutObject &lo = layout.objects[i - 2 * layout.ladders.size()];
                EXPECT_EQ(objs[i]->x, lo.x);
                EXPECT_EQ(objs[i]->y, lo.y);
                for (const auto &[var, value] : lo.vars) {
                    int missing;
                    EXPECT_EQ(objs[i]->get_var_by_name(var.c_str(), missing), value) << var;
                    EXPECT_EQ(missing, 0) << var;
                }
                // Remembered by name because the links are resolved only after the whole list has
                // been walked.
                if (!lo.name.empty()) named[lo.name] = objs[i];
            } else if (i % 2 == 0) {
                // A ladder links its foot.
                ASSERT_EQ(objs[i]->object_link_count, 1);
                EXPECT_EQ(objs[i]->object_links[0], objs[i + 1]);
            }
        }
        for (const datagen::LayoutLink &k : layout.links) {
            // Looking up an unknown name in the map inserts a null pointer, which the next line
            // catches before it is used. An owner must have exactly one link, so a layout that
            // gives one object two links fails here.
            game_object *owner = named[k.owner];
            ASSERT_NE(owner, nullptr) << k.owner;
            ASSERT_EQ(owner->object_link_count, 1) << k.owner;
            EXPECT_EQ(owner->object_links[0], named[k.target]) << k.owner;
        }
        bool start = false;
        for (game_object *o : objs) start |= object_names[o->otype] == "START";
        EXPECT_TRUE(start) << "a level needs a start";
        // Every exit leads to a level of the set (aitype is its number).
        for (game_object *o : objs)
            if (object_names[o->otype] == "EXIT") {
                char next[32];
                // An aitype of 1 gives levels/level01.spe, and an exit whose number has no built
                // level fails.
                std::snprintf(next, sizeof next, "levels/level%02d.spe", o->aitype);
                EXPECT_TRUE(fs::is_regular_file(fs::path(data) / next)) << next;
            }

        // The lights, in the layout's order.
        int n = 0;
        for (light_source *l = first_light_source; l; l = l->next, n++) {
            // Stops before the index runs past the layout when the level has too many lights; the
            // comparison after the loop catches too few.
            ASSERT_LT(static_cast<size_t>(n), layout.lights.size());
            EXPECT_EQ(l->x, layout.lights[static_cast<size_t>(n)].x);
            EXPECT_EQ(l->y, layout.lights[static_cast<size_t>(n)].y);
            EXPECT_EQ(l->r2, layout.lights[static_cast<size_t>(n)].r2);
            EXPECT_EQ(l->color, layout.lights[static_cast<size_t>(n)].color);
        }
        EXPECT_EQ(static_cast<size_t>(n), layout.lights.size());
        // The light list is global and not owned by lev, so it is emptied before the next level is
        // read.
        delete_all_lights();
    }
    // Guards against a source directory without layouts, where the loop above would check nothing
    // and pass.
    EXPECT_GE(levels, 2);
    // The first level leads to the second.
    EXPECT_TRUE(fs::is_regular_file(fs::path(data) / "levels/level00.spe"));
    EXPECT_TRUE(fs::is_regular_file(fs::path(data) / "levels/level01.spe"));
}

TEST_F(DataSet, EveryScriptReads) {
    Lisp::Init();
    const std::vector<std::string> scripts = files_under(".", ".lsp");
    EXPECT_NE(std::find(scripts.begin(), scripts.end(), "ferox.lsp"), scripts.end());
    EXPECT_NE(std::find(scripts.begin(), scripts.end(), "lisp/english.lsp"), scripts.end());
    for (const std::string &name : scripts) {
        SCOPED_TRACE(name);
        const std::string text = slurp(fs::path(data) / name);
        const char *s = text.c_str();
        int forms = 0;
        try {
            while (!end_of_program(s)) {
                // Reads one form and moves s past it, which is what brings the loop to its end.
                // Nothing is evaluated, so the form can be dropped at once and the temporary space
                // does not fill up.
                LObject::Compile(s);
                LSpace::Tmp.Clear();
                forms++;
            }
        } catch (const LispBreak &b) {
            ADD_FAILURE() << "after " << forms << " forms: " << b.what();
        }
        // A script that is empty or holds nothing but comments fails too.
        EXPECT_GT(forms, 0);
    }
    Lisp::Uninit();
}

// The texts a language script sets: symbol name to text, from its
// top-level (setq name "text") forms.
std::map<std::string, std::string> language_texts(const std::string &text) {
    std::map<std::string, std::string> out;
    const char *s = text.c_str();
    while (!end_of_program(s)) {
        LObject *form = LObject::Compile(s);
        // Forms of any other shape are passed over, and so is a setq nested inside another form.
        // If a name is set twice, the later text wins.
        LObject *head = lcar(form), *name = lcar(lcdr(form)), *value = lcar(lcdr(lcdr(form)));
        if (head && head->tag == LType::Symbol && std::string(static_cast<LSymbol *>(head)->GetName()->GetString()) == "setq" &&
            name && name->tag == LType::Symbol && value && value->tag == LType::String)
            out[static_cast<LSymbol *>(name)->GetName()->GetString()] = static_cast<LString *>(value)->GetString();
        // The name and text have been copied into the map by now; form, head, name and value must
        // not be used after this.
        LSpace::Tmp.Clear();
    }
    return out;
}

// The printf conversions of a text, in order.
std::string conversions(const std::string &t) {
    std::string c;
    // Takes the one character after each percent sign: "%s of %d" gives "sd". Stepping past it
    // makes "%%d" give "%" and not "%d". Writing i + 1 < size() avoids the wrap that size() - 1
    // would have on an empty text, and ignores a lone percent sign at the end.
    for (size_t i = 0; i + 1 < t.size(); i++)
        if (t[i] == '%') c += t[++i];
    return c;
}

// English is loaded first and the other languages replace what they
// translate: every text they set must be one that English has, with the
// same conversions where it is a format.
TEST_F(DataSet, TranslationsSetOnlyEnglishTextsWithTheSameFormats) {
    Lisp::Init();
    const std::map<std::string, std::string> english = language_texts(slurp(fs::path(data) / "lisp/english.lsp"));
    for (const char *must : {"ic_start", "ic_load", "ic_quit", "campaign_prompt", "LOAD", "SAVE", "no_file", "loading",
                             "space_cont", "missing_sym", "plot_end", "end_msg"})
        EXPECT_TRUE(english.count(must)) << must;
    EXPECT_EQ(conversions(english.at("loading")), "s");
    for (const char *lang : {"german", "french"}) {
        const std::map<std::string, std::string> other = language_texts(slurp(fs::path(data) / "lisp" / (std::string(lang) + ".lsp")));
        // A missing file reads as an empty text and would give no entries to compare, so a minimum
        // count is required.
        EXPECT_GT(other.size(), 20u) << lang;
        for (const auto &[name, text] : other) {
            // Has to be an ASSERT, because english.at(name) below throws for a name that is not
            // there.
            ASSERT_TRUE(english.count(name)) << lang << " sets " << name << ", which English lacks";
            EXPECT_EQ(conversions(text), conversions(english.at(name))) << lang << " " << name;
        }
    }
    Lisp::Uninit();
}

}  // namespace
