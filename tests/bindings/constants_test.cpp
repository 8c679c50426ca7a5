// What clisp_init binds, what compiled_init copies out of the start-up
// script, and the lookup of localised texts.

#include <unistd.h>

#include <string>

#include "bindings/bindings_support.h"
#include "bindings/language.h"
#include "bindings/symbols.h"
#include "platform/settings.h"
#include "world/chars.h"
#include "world/objects.h"
#include "world/services.h"

using namespace ferox;
using data_test::spit;

namespace {

using BINDINGS_SUITE(Constants) = BindingsTest;

TEST_F(BINDINGS_SUITE(Constants), StartUpBindsTheGameConstants) {
    const struct {
        const char *name;
        int value;
    } cases[] = {
        {"max_hp", 200},       {"max_power", 999},   {"run_state", 0},     {"pause_state", 1},
        {"menu_state", 6},     {"scene_state", 7},   {"dead", 0},          {"dieing", 1},
        {"stopped", 2},        {"morph_pose", 9},    {"running", 10},      {"start_hp", 0},
        {"jump_yvel", 4},      {"walk_top_speed", 9}, {"hurt_all", 0},     {"pushable", 5},
        {"unactive_shield", 10}, {"draw_behind", 11},
    };
    // Each name is evaluated as script text, so the comparison is between decimal strings, such as
    // "200" for max_hp.
    for (const auto &c : cases) EXPECT_EQ(print(c.name), std::to_string(c.value)) << c.name;
    // max_hp is a plain variable that scripts may change.
    EXPECT_EQ(print("(setq max_hp 300) max_hp"), "300");
}

TEST_F(BINDINGS_SUITE(Constants), CachedSymbolsNameTheirSymbols) {
    // The count is pinned, so adding or removing a cached symbol means changing this number too.
    ASSERT_EQ(cached_symbol_count, 65);
    for (int i = 0; i < cached_symbol_count; i++) {
        const cached_symbol &c = cached_symbols[i];
        // Checked first because two null pointers would pass the comparison below.
        ASSERT_NE(*c.place, nullptr) << c.name;
        EXPECT_EQ(*c.place, LSymbol::Find(c.name)) << c.name;
    }
    // Two variables may share one symbol, and a variable's name may differ from its symbol's, as
    // default_ai shows.
    EXPECT_EQ(l_logo, l_zel_logo);
    EXPECT_EQ(l_default_ai_function, LSymbol::Find("default_ai"));
    // A symbol no script defines stays unbound.
    EXPECT_EQ(l_post_render->value, l_undefined);
    EXPECT_EQ(l_post_render->function, l_undefined);
}

TEST_F(BINDINGS_SUITE(Constants), DifficultyFollowsTheSettingsTextExactly) {
    const std::string saved = settings.gameplay.difficulty;
    const struct {
        const char *text, *symbol;
    } cases[] = {
        {"easy", "easy"}, {"medium", "medium"}, {"extreme", "extreme"}, {"hard", "hard"},
        {"Easy", "hard"}, {"EXTREME", "hard"},  {"", "hard"},           {"easy ", "hard"},
    };
    // The match is exact in case and length: "Easy" and "easy " both end as hard, as does the
    // empty text. The restart is needed because the symbol is bound when the interpreter starts.
    for (const auto &c : cases) {
        settings.gameplay.difficulty = c.text;
        restart();
        EXPECT_EQ(print("difficulty"), c.symbol) << '"' << c.text << '"';
    }
    settings.gameplay.difficulty = saved;
}

TEST_F(BINDINGS_SUITE(Constants), CompiledInitTakesNumbersAndMinusOneForTheRest) {
    // The script below leaves falling unbound, so 99 must be replaced by -1 and not survive the
    // call.
    S_falling = 99;  // left from an earlier cycle
    // Some variables are named differently from the script symbols they copy: LINK_OBJECT_SND goes
    // to S_LINK_SND and DEL_OBJECT_SND to S_DELETE_SND.
    run("(setq fall_start 5) (setq LINK_OBJECT_SND 7) (setq DEL_OBJECT_SND 8) (setq ROCKET 12)"
        "(setq fast_image -4) (setq climbing \"up\") (setq hanging 'rope) (setq last_save_game 3)");
    std::string said = stdout_of([] { compiled_init(); });
    EXPECT_EQ(S_fall_start, 5);
    EXPECT_EQ(S_LINK_SND, 7);
    EXPECT_EQ(S_DELETE_SND, 8);
    EXPECT_EQ(S_ROCKET, 12);
    // What the built-in behaviours use is checked for its kind.
    EXPECT_EQ(S_fast_image, -1);
    // The whole output is compared, so the string in climbing and the symbol in hanging become -1
    // without a message.
    EXPECT_EQ(said, "fast_image is -4, which is not an image; it counts as undefined\n");
    EXPECT_EQ(S_climbing, -1);  // not a number
    EXPECT_EQ(S_hanging, -1);
    EXPECT_EQ(S_falling, -1);   // unbound
    EXPECT_EQ(S_SPRAY_GUN, -1);
    EXPECT_EQ(last_save_game_number, 3);
    EXPECT_EQ(cached_value_count, 60);

    // The new cycle has none of the bindings set above. An unbound fall_start gives -1, but an
    // unbound last_save_game gives 0.
    restart();
    compiled_init();
    EXPECT_EQ(S_fall_start, -1);
    EXPECT_EQ(last_save_game_number, 0);
}

TEST_F(BINDINGS_SUITE(Constants), BadGuyTable) {
    const int saved_total = total_objects;
    // Sets both the table's size and the range of accepted object numbers, here 0 to 3.
    total_objects = 4;

    compiled_init();  // unbound: no table
    EXPECT_EQ(bad_guy_array, nullptr);

    // An empty list differs from an unbound symbol: the table exists and holds only zeros.
    run("(setq bad_guy_list nil)");
    compiled_init();
    ASSERT_NE(bad_guy_array, nullptr);
    EXPECT_EQ(bad_guy_array_size, 4);
    for (int i = 0; i < 4; i++) EXPECT_EQ(bad_guy_array[i], 0) << i;

    run("(setq bad_guy_list '(3 1))");
    compiled_init();
    ASSERT_NE(bad_guy_array, nullptr);
    // The list (3 1) sets entries 1 and 3, whatever its order. The explicit length of 4 is needed
    // because the expected bytes start with a zero, which would otherwise end the string at once.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(bad_guy_array), 4), std::string("\0\1\0\1", 4));

    // The two numbers just outside the range: 4 is one past the last entry, -1 one before the
    // first.
    for (const char *list : {"'(1 4)", "'(-1)"}) {
        std::string set = std::string("(setq bad_guy_list ") + list + ")";
        // The list is set inside the callback because break_of restarts the interpreter
        // afterwards, which drops the binding before the next round.
        std::string message = break_of([&] {
            run(set.c_str());
            compiled_init();
        });
        EXPECT_EQ(message.substr(0, 25), "objetc number out of rang") << list;
        // The table built from the earlier valid list must not remain after the failed call.
        EXPECT_EQ(bad_guy_array, nullptr) << list;
    }
    compiled_uninit();
    EXPECT_EQ(bad_guy_array, nullptr);
    total_objects = saved_total;
}

// Writes the language scripts into the scratch data directory after the interpreter has started,
// so a test can still replace them before its first lookup loads them.
class BINDINGS_SUITE(Texts) : public BindingsTest {
protected:
    void SetUp() override {
        BindingsTest::SetUp();
        saved_language = settings.general.language;
        settings.general.language = "english";
        // in_section is set only if section is bound to game_section while the script loads, which
        // makes that binding visible to a test.
        spit(data / "lisp/english.lsp",
             "(setq hello \"Hello\")\n(setq only_english \"English only\")\n"
             "(if (eq section 'game_section) (setq in_section \"yes\"))\n");
        spit(data / "lisp/german.lsp", "(setq hello \"Hallo\")\n");
    }
    void TearDown() override {
        settings.general.language = saved_language;
        BindingsTest::TearDown();
    }
    std::string saved_language;
};

TEST_F(BINDINGS_SUITE(Texts), AStringValueIsTakenWithoutLoading) {
    run("(setq greeting \"Hi\")");
    EXPECT_STREQ(symbol_str("greeting"), "Hi");
    // An unbound only_english proves that the lookup was answered without running english.lsp.
    EXPECT_EQ(print("only_english"), ":UNDEFINED") << "the language script was loaded";
}

TEST_F(BINDINGS_SUITE(Texts), AMissLoadsTheLanguageScriptsOnce) {
    EXPECT_STREQ(symbol_str("hello"), "Hello");
    EXPECT_STREQ(symbol_str("in_section"), "yes");
    // What neither script defines falls back, and no later lookup of the
    // cycle loads the scripts again.
    EXPECT_STREQ(symbol_str("nowhere"), "Missing language symbol!");
    // The rewritten file has no effect until the restart. After it, nowhere is found, and the
    // fallback text comes from missing_sym instead of the built-in message.
    spit(data / "lisp/english.lsp", "(setq nowhere \"now here\") (setq missing_sym \"??\")\n");
    EXPECT_STREQ(symbol_str("nowhere"), "Missing language symbol!");
    restart();
    EXPECT_STREQ(symbol_str("nowhere"), "now here");
    EXPECT_STREQ(symbol_str("unknown"), "??");
}

TEST_F(BINDINGS_SUITE(Texts), TheEffectiveLanguageWinsAndEnglishFillsItsGaps) {
    settings.general.language = "german";
    EXPECT_STREQ(symbol_str("hello"), "Hallo");
    EXPECT_STREQ(symbol_str("only_english"), "English only");
    // Asked again after the English gap was filled, to show that the English hello did not replace
    // the German one.
    EXPECT_STREQ(symbol_str("hello"), "Hallo");
}

TEST_F(BINDINGS_SUITE(Texts), ANumberValueIsNotAText) {
    spit(data / "lisp/english.lsp", "(setq missing_sym \"(missing)\")\n");
    // The symbol is bound, but not to a string, so the lookup ends in the missing_sym text instead
    // of "5".
    run("(setq counted 5)");
    EXPECT_STREQ(symbol_str("counted"), "(missing)");
}

TEST_F(BINDINGS_SUITE(Texts), AMissingLanguageScriptEndsTheProgram) {
    // Runs in the child process of a death test, which matches only standard error; hence the
    // redirection. If the lookup returned, exit code 0 would fail the expected 1.
    auto lookup = [] {
        dup2(2, 1);  // the message goes to standard output
        symbol_str("hello");
        std::exit(0);
    };
    settings.general.language = "french";  // there is no french.lsp
    EXPECT_EXIT(lookup(), testing::ExitedWithCode(1), "Unable to open file 'lisp/french.lsp'");
    settings.general.language = "english";
    // Removed only after the French case, so that there french.lsp is the one script missing.
    std::filesystem::remove(data / "lisp/english.lsp");
    EXPECT_EXIT(lookup(), testing::ExitedWithCode(1), "Unable to open file 'lisp/english.lsp'");
}

}  // namespace
