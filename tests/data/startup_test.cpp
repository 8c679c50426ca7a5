// The start-up script "ferox.lsp" run for real: the game's data loader with
// the game's script bindings over the built data set, and then what the
// engine's built-in behaviours and screens take from it (the player's,
// the ant's and the switch's states and variables, the weapons, sounds,
// tints, pictures and texts).  A value the engine reads that the script
// left unbound silently becomes 0, which for a state is "dead": the checks
// name each one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bindings/install.h"
#include "bindings/symbols.h"
#include "interpreter/lisp.h"
#include "media/file.h"
#include "media/filter.h"
#include "media/font.h"
#include "media/palette.h"
#include "media/specs.h"
#include "world/cache.h"
#include "world/chars.h"
#include "world/game_palette.h"
#include "world/light.h"
#include "world/loader.h"
#include "world/objects.h"
#include "world/particles.h"
#include "world/services.h"
#include "world/tiles.h"

#include "tiles.h"

namespace fs = std::filesystem;
using namespace ferox;

namespace {

class StartUp : public testing::Test {
protected:
    void SetUp() override {
        const char *d = std::getenv("FEROX_DATA_DIR");
        ASSERT_NE(d, nullptr);
        save = fs::temp_directory_path() / ("ferox_startup_" + std::to_string(::getpid()));
        fs::create_directories(save);
        set_filename_prefix(d);
        set_save_filename_prefix(save.c_str());
        saved_hooks = lisp_hooks;
        saved_world = world_services;
        install_bindings();
        testing::internal::CaptureStdout();
        Lisp::Init();
        char prog[] = "ferox";
        char *argv[] = {prog, nullptr};
        load_data(1, argv);
        out = testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        compiled_uninit();
        free_pframes();
        delete_object_types();
        clear_tiles();
        cache.empty();
        sd_cache.clear();
        delete big_font;
        big_font = nullptr;
        delete color_table;
        color_table = nullptr;
        delete pal;
        pal = nullptr;
        Lisp::Uninit();
        lisp_hooks = saved_hooks;
        world_services = saved_world;
        set_filename_prefix(nullptr);
        set_save_filename_prefix(nullptr);
        std::error_code ec;
        fs::remove_all(save, ec);
    }

    static int type_named(const char *name) {
        for (int i = total_objects - 1; i >= 0; i--)
            if (object_names[static_cast<size_t>(i)] == name) return i;
        return -1;
    }
    static bool has_state(const char *type, int state) {
        const int t = type_named(type);
        return t >= 0 && figures[static_cast<size_t>(t)]->has_sequence(state);
    }
    static LObject *value_of(const char *name) {
        LSymbol *s = LSymbol::Find(name);
        return s ? s->value : nullptr;
    }

    fs::path save;
    std::string out;
    LispHooks saved_hooks;
    WorldServices saved_world;
};

TEST_F(StartUp, TheScriptDefinesWhatAGameNeeds) {
    // What the loader checks itself: tiles, fonts, a start type.
    EXPECT_EQ(nforetiles, static_cast<int>(datagen::FT_COUNT));
    EXPECT_EQ(nbacktiles, static_cast<int>(datagen::BT_COUNT));
    EXPECT_EQ(f_wid, datagen::kForeTileSize);
    EXPECT_EQ(b_wid, datagen::kBackTileSize);
    EXPECT_GE(big_font_pict, 0);
    EXPECT_GE(small_font_pict, 0);
    ASSERT_NE(pal, nullptr);
    ASSERT_NE(color_table, nullptr);
    EXPECT_EQ(color_table->size(), 32);
    EXPECT_EQ(static_cast<int>(start_position_type), type_named("START"));
    EXPECT_EQ(type_named("START"), 0);
    EXPECT_GE(title_screen, 0);
    EXPECT_EQ(total_help_screens, 2);
    EXPECT_EQ(out.find("Warning"), std::string::npos) << out;

    // The texts are the chosen language's.
    LObject *t = value_of("ic_start");
    ASSERT_TRUE(t && t->tag == LType::String);
    for (const char *needed : {"default_font", "player_tints", "bright_tint", "title_screen", "help_screens"})
        EXPECT_NE(value_of(needed), nullptr) << needed;
}

TEST_F(StartUp, ThePlayerBehaviourFindsItsStatesWeaponsAndFunctions) {
    const int player = type_named("PLAYER");
    ASSERT_GE(player, 0);
    EXPECT_EQ(current_start_type, player);
    EXPECT_GE(figures[static_cast<size_t>(player)]->var_count, 16);
    // The ladder's three states exist and differ from every built-in state.
    for (int32_t s : {S_climbing, S_climb_on, S_climb_off}) {
        EXPECT_GE(s, MAX_STATE);
        EXPECT_TRUE(has_state("PLAYER", s)) << s;
    }
    EXPECT_NE(S_climbing, S_climb_on);
    EXPECT_NE(S_climb_on, S_climb_off);
    // The walker's states.
    for (int s : {stopped, running, start_run_jump, run_jump, run_jump_fall, end_run_jump, dead})
        EXPECT_TRUE(has_state("PLAYER", s)) << state_names[s];

    // Weapon 0 is the gun top the body makes first; each top aims through
    // 24 frames and keeps 3 variables.
    ASSERT_EQ(total_weapons, 2);
    EXPECT_EQ(weapon_types[0], S_MGUN_TOP);
    EXPECT_EQ(weapon_types[0], type_named("MGUN_TOP"));
    EXPECT_EQ(weapon_types[1], type_named("PLASMA_TOP"));
    for (int w : weapon_types) {
        EXPECT_GE(figures[static_cast<size_t>(w)]->var_count, 3);
        EXPECT_EQ(figures[static_cast<size_t>(w)]->get_sequence(stopped)->length(), 24);
    }

    for (const char *f : {"restart_player", "fire_object", "player_draw", "draw_fast"}) {
        LSymbol *s = LSymbol::Find(f);
        EXPECT_TRUE(s && s->function && s->function->tag == LType::ScriptFunction) << f;
    }
    // The flash tint and the skins are palettes in the cache.
    LObject *tints = value_of("player_tints");
    ASSERT_TRUE(tints && tints->tag == LType::Array);
    LArray *a = static_cast<LArray *>(tints);
    ASSERT_EQ(a->len, 11u);
    for (size_t i = 1; i < 11; i++) {
        LObject *id = a->GetData()[i];
        ASSERT_TRUE(id && id->tag == LType::Number) << i;
        const int32_t n = static_cast<LNumber *>(id)->num;
        ASSERT_TRUE(n >= 0 && n < cache.total()) << i;
        EXPECT_EQ(cache.item(n).type, SPEC_PALETTE) << i;
    }
    ASSERT_TRUE(S_bright_tint > 0 && S_bright_tint < cache.total());
    EXPECT_EQ(cache.item(S_bright_tint).type, SPEC_PALETTE);
}

TEST_F(StartUp, TheAntAndTheSwitchFindTheirStatesAndSounds) {
    EXPECT_EQ(S_ANT_ROOF, type_named("ANT_ROOF"));
    EXPECT_EQ(S_HIDDEN_ANT, type_named("HIDDEN_ANT"));
    for (int32_t s : {S_hanging, S_fall_start, S_falling, S_landing, S_pounce_wait, S_fire_wait, S_weapon_fire,
                      S_jump_up, S_top_walk, S_ceil_fire}) {
        EXPECT_GE(s, MAX_STATE);
        EXPECT_TRUE(has_state("ANT_ROOF", s)) << s;
    }
    for (int s : {stopped, running, run_jump, dead}) EXPECT_TRUE(has_state("ANT_ROOF", s)) << state_names[s];
    EXPECT_GE(figures[static_cast<size_t>(type_named("ANT_ROOF"))]->var_count, 3);
    EXPECT_TRUE(has_state("SENSOR", S_blocking));
    EXPECT_GE(S_blocking, MAX_STATE);
    // Shots and explosions the built-ins make.
    EXPECT_EQ(S_EXPLODE3, type_named("SPARK"));
    EXPECT_EQ(S_EXPLODE5, type_named("SPARK"));

    // Every sound the built-in behaviours and menus play is an effect.
    for (int32_t id : {S_ALAND_SND, S_ASCREAM_SND, S_ASLASH_SND, S_LPING_SND, S_FLY_SND, S_SPEED_SND,
                       S_LOW_HEALTH_SND, S_SCARE_SND, S_BUTTON_PRESS_SND, S_LINK_SND, S_DELETE_SND}) {
        ASSERT_TRUE(id > 0 && id < cache.total()) << id;
        EXPECT_EQ(cache.item(id).type, SPEC_EXTERN_SFX) << id;
    }
    // The ants count as enemies for the rocket and the co-op counts.
    LObject *bad = value_of("bad_guy_list");
    EXPECT_TRUE(bad && bad->tag == LType::Cons);
}

}  // namespace
