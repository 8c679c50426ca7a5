// The general settings dialog driven as a person drives it: keys and
// clicks posted to the window manager's queue, then the settings, the
// players' tints, the window and the settings file looked at once the
// dialog has closed.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "gui/scroller.h"
#include "media/keys.h"
#include "screens/settings_general.h"
#include "screens_fixture.h"

namespace {

using namespace screens_test;

class GeneralSettings : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        settings.general.language = "english";
        settings.general.player_lower_skin = settings.general.player_upper_skin = 0;
        write_texts("english", "English", "General");
        write_texts("german", "Deutsch", "Allgemein");
        // french.lsp is left out: the script that cannot be loaded.
        std::filesystem::remove(save / "settings.toml");
        language_reset();
    }
    void TearDown() override {
        net_services.config = nullptr;
        ScreensTest::TearDown();
    }

    // A language script whose texts carry the language's mark, so that a
    // rebuilt dialog shows which script it was built from.
    void write_texts(const std::string &code, const std::string &mark, const std::string &title) {
        std::string text;
        const char *own[][2] = {{"ic_general", ""}, {"language_english", "English"}, {"language_german", "Deutsch"},
                                {"language_french", "Francais"}, {"language", "Language"},
                                {"player_upper_skin", "Upper"}, {"player_lower_skin", "Lower"}};
        for (auto &t : own) {
            const std::string value = std::string(t[0]) == "ic_general" ? title : mark + " " + t[1];
            text += std::string("(setq ") + t[0] + " \"" + value + "\")\n";
        }
        for (int i = 0; i <= 10; i++) text += "(setq skin_" + skin_name(i) + " \"" + mark + std::to_string(i) + "\")\n";
        data_test::spit(data / "lisp" / (code + ".lsp"), text);
    }
    static std::string skin_name(int i) {
        const char *names[] = {"standard", "blue",   "yellow", "fire", "olive", "pink",
                               "darkblue", "purple", "africa", "gold", "land"};
        return names[i];
    }

    // Runs the dialog; keeps its standard error.
    void run_dialog() {
        testing::internal::CaptureStderr();
        show_general_settings();
        err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(gave_up) << "the dialog did not close";
        keep_settings_file();
    }
    // For the outside reader: a copy of the settings file as the dialog
    // left it, one per test.
    void keep_settings_file() {
        const char *out = std::getenv("FEROX_SCREENS_OUT");
        if (!out || !std::filesystem::is_regular_file(save / "settings.toml")) return;
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(out);
        std::filesystem::copy_file(save / "settings.toml", std::filesystem::path(out) / (name + ".toml"),
                                   std::filesystem::copy_options::overwrite_existing);
    }

    static Qwindow *dialog() { return top_window(); }
    template <class T>
    static T *widget(int id) {
        Qwindow *w = dialog();
        return w && w->inm ? static_cast<T *>(w->inm->get(id)) : nullptr;
    }
    // A click on a skin picker's right arrow.
    static void click_right_arrow(int id) {
        auto *p = widget<choice_picker>(id);
        ASSERT_NE(p, nullptr);
        Qwindow *w = dialog();
        click(w->m_pos + p->m_pos + vx::Vec2<int>(p->total_width() - 1, p->height() / 2));
    }
    // Keys go to the window under the pointer, as for a person.
    static void key_in_dialog(int code) {
        Qwindow *w = dialog();
        if (w) move_to(w->m_pos + w->m_size / 2);
        type_key(code);
    }
    bool file_written() const { return std::filesystem::exists(save / "settings.toml"); }
    std::string file() const { return data_test::slurp(save / "settings.toml"); }
    static std::string title() {
        Qwindow *w = dialog();
        return w && w->name() ? w->name() : "";
    }

    std::string err;
};

TEST_F(GeneralSettings, LanguageFollowsTheHighlight) {
    const struct {
        const char *name;
        const char *start;
        int key;
        const char *language;   // the setting afterwards
        const char *title;      // of the dialog after the key
        int highlighted;        // row of the list after the key
        bool written;
        const char *message;    // on standard error, "" for none
    } cases[] = {
        {"down from English loads German", "english", JK_DOWN, "german", "Allgemein", 1, true, ""},
        // A setting that names a script outside the list (here one that
        // exists, beside the data directory's lisp folder) is never loaded:
        // the dialog shows English and loads only the row's script.
        {"a setting outside the list loads only a row's script", "../planted", JK_DOWN, "german", "Allgemein", 1,
         true, ""},
        {"up from German loads English", "german", JK_UP, "english", "General", 0, true, ""},
        {"up on the first row stays", "english", JK_UP, "english", "General", 0, false, ""},
        {"Enter on the language already set", "english", 13, "english", "General", 0, false, ""},
        {"a missing script keeps the old language", "german", JK_DOWN, "german", "Allgemein", 1, false,
         "Unable to load language 'french'\n"},
    };
    data_test::spit(data / "planted.lsp", "(setq planted_ran T)\n");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        settings.general.language = c.start;
        std::filesystem::remove(save / "settings.toml");
        language_reset();
        for (auto *s : {"ic_general", "language_english"}) LSymbol::FindOrCreate(s)->SetValue(nullptr);
        std::string seen_title;
        int seen_row = -1;
        then([&c] { key_in_dialog(c.key); });
        then([&] {
            seen_title = title();
            auto *list = widget<pick_list>(3393);
            seen_row = list ? list->get_selection() : -2;
            key_in_dialog(27);
        });
        run_dialog();
        EXPECT_EQ(settings.general.language, c.language);
        EXPECT_EQ(seen_title, c.title);
        EXPECT_EQ(seen_row, c.highlighted);
        EXPECT_EQ(file_written(), c.written);
        if (c.written) {
            EXPECT_NE(file().find(std::string("language = \"") + c.language + "\""), std::string::npos) << file();
            LObject *current = LSymbol::FindOrCreate("current_language")->GetValue();
            ASSERT_TRUE(current && current->tag == LType::String);
            EXPECT_STREQ(static_cast<LString *>(current)->Text(), c.language);
        }
        EXPECT_EQ(err, c.message);
        EXPECT_EQ(dialog(), nullptr) << "the dialog's window stays open";
    }
    EXPECT_NE(LSymbol::FindOrCreate("planted_ran")->GetValue(), true_symbol) << "the planted script ran";
}

TEST_F(GeneralSettings, SkinsTintTheLocalPlayersOutsideNetworkGames) {
    make_level(10, 10);
    const int body = define_type("BODY", "(states \"art/sim.spe\" (stopped \"body\"))");
    view *local = add_player(body, 20, 20, 0);
    view *remote = add_player(body, 40, 20, 1);
    static NetConfigState cfg;

    const struct {
        const char *name;
        int net_state;  // -1 no configuration
        int picker;
        int start;      // skin before the click
        int after;
        bool tinted;    // the local player shows the new skin at once
    } cases[] = {
        {"lower skin wraps from the last to none", -1, 3394, 10, 0, true},
        {"upper skin steps on", -1, 3395, 3, 4, true},
        {"a pending restart into single play counts as single play", 5, 3394, 2, 3, true},
        {"host: only the setting changes", 1, 3394, 10, 0, false},
        {"client: only the setting changes", 2, 3395, 0, 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const bool lower = c.picker == 3394;
        int32_t &setting = lower ? settings.general.player_lower_skin : settings.general.player_upper_skin;
        setting = c.start;
        for (view *v : {local, remote}) {
            v->set_tint(7);
            v->set_upper_tint(7);
        }
        cfg.state = c.net_state;
        net_services.config = c.net_state < 0 ? nullptr : +[]() { return &cfg; };
        std::filesystem::remove(save / "settings.toml");

        then([&c] { click_right_arrow(c.picker); });
        then([] { key_in_dialog(27); });
        run_dialog();
        EXPECT_EQ(setting, c.after);
        const int32_t shown = lower ? local->get_tint() : local->get_upper_tint();
        EXPECT_EQ(shown, c.tinted ? c.after : 7);
        EXPECT_EQ(lower ? remote->get_tint() : remote->get_upper_tint(), 7) << "another machine's player";
        ASSERT_TRUE(file_written());
        const std::string key = lower ? "player_lower_skin = " : "player_upper_skin = ";
        EXPECT_NE(file().find(key + std::to_string(c.after)), std::string::npos) << file();
        EXPECT_EQ(err, "");
    }
}

// The preview draws the lower body, then the upper body over it, both
// anchored at the middle of its foot row, each through its skin's tint.
TEST_F(GeneralSettings, PreviewShowsBothBodiesInTheirSkins) {
    constexpr int kLower = 40, kUpper = 60;
    data_test::write_archive(data / "art" / "cop.spe",
                             {{SPEC_CHARACTER, "stopped0001.pcx", data_test::figure7_bytes(10, 30, kLower, 0, 5, {})}});
    data_test::write_archive(data / "art" / "coptop.spe",
                             {{SPEC_CHARACTER, "4gma0001.pcx", data_test::figure7_bytes(6, 8, kUpper, 0, 3, {})}});
    // A tint that moves every colour towards pure red.
    data_test::Bytes red = {0, 1};
    for (int i = 0; i < 256; i++) red.insert(red.end(), {255, 0, 0});
    data_test::write_archive(data / "art" / "tints.spe", {{SPEC_PALETTE, "red", red}});
    sd_cache.clear();
    const int tint = cache.reg("art/tints.spe", "red", SPEC_PALETTE, 1);
    const uint8_t *remap = cache.ctint(tint);
    ASSERT_NE(remap[kLower], kLower);
    ASSERT_NE(remap[kUpper], kUpper);
    l_player_tints = LSymbol::FindOrCreate("player_tints");
    run(("(setq player_tints (make-array 11 :initial-element " + std::to_string(tint) + "))").c_str());

    const struct {
        int lower_skin, upper_skin;
    } cases[] = {{0, 0}, {3, 0}, {0, 10}, {2, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lower_skin << " " << c.upper_skin);
        settings.general.player_lower_skin = c.lower_skin;
        settings.general.player_upper_skin = c.upper_skin;
        int feet = -1, waist = -1, head = -1;
        then([&] {
            Qwindow *w = dialog();
            const int ch = wm->font()->Height();
            // The preview's anchor in the window's picture.
            const int width = w->m_size.x - w->left_border() - w->right_border();
            const vx::Vec2<int> a = w->m_deco + vx::Vec2<int>(width - 44 + 18, 4 * ch + 20 + 42);
            feet = w->m_surf->Pixel(a);
            waist = w->m_surf->Pixel(a + vx::Vec2<int>(0, -7));
            head = w->m_surf->Pixel(a + vx::Vec2<int>(0, -20));
            key_in_dialog(27);
        });
        run_dialog();
        const int lower = c.lower_skin ? remap[kLower] : kLower, upper = c.upper_skin ? remap[kUpper] : kUpper;
        EXPECT_EQ(feet, upper);
        EXPECT_EQ(waist, upper);
        EXPECT_EQ(head, lower);
    }
    l_player_tints = nullptr;
}

TEST_F(GeneralSettings, ClosingWithoutChangesWritesNothing) {
    for (int how = 0; how < 3; how++) {
        SCOPED_TRACE(how);
        gave_up = false;
        if (how == 0) then([] { key_in_dialog(27); });
        if (how == 1) then([] { click(dialog()->m_pos + vx::Vec2<int>(3, 3)); });
        if (how == 2) then([] { post_quit(); });
        run_dialog();
        EXPECT_FALSE(file_written());
        EXPECT_EQ(dialog(), nullptr);
    }
}

TEST_F(GeneralSettings, WidthFollowsTheFont) {
    for (bool big : {false, true}) {
        settings.video.big_font = big;
        int width = 0;
        then([&] {
            width = dialog()->m_size.x;
            key_in_dialog(27);
        });
        run_dialog();
        EXPECT_GE(width, big ? 156 : 132);
    }
    settings.video.big_font = false;
}

// A skin click that reaches the dialog after a language change rebuilt it
// names a picker of the window that went: it changes nothing, and the
// rebuilt dialog goes on showing the setting.
TEST_F(GeneralSettings, ASkinClickOvertakenByARebuildIsDropped) {
    settings.general.language = "english";
    settings.general.player_lower_skin = 2;
    int shown = -1;
    then([] {
        key_in_dialog(JK_DOWN);
        click_right_arrow(3394);
    });
    then([&] {
        auto *lower = widget<choice_picker>(3394);
        shown = lower ? lower->current() : -2;
        key_in_dialog(27);
    });
    run_dialog();
    EXPECT_EQ(settings.general.language, "german");
    EXPECT_EQ(settings.general.player_lower_skin, 2);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(err, "");
}

// A skin click right before Escape (the close reaches the dialog before
// the picker's report) is stored as the picker shows it.
TEST_F(GeneralSettings, ASkinClickRightBeforeClosingIsStored) {
    settings.general.player_upper_skin = 3;
    then([] {
        click_right_arrow(3395);
        key_in_dialog(27);
    });
    run_dialog();
    EXPECT_EQ(settings.general.player_upper_skin, 4);
    ASSERT_TRUE(file_written());
    EXPECT_NE(file().find("player_upper_skin = 4"), std::string::npos) << file();
    EXPECT_EQ(err, "");
}

TEST_F(GeneralSettings, AFailedSaveIsReportedAndTheChangeStays) {
    std::filesystem::create_directories(save / "settings.toml" / "in the way");
    then([] { key_in_dialog(JK_DOWN); });
    then([] { key_in_dialog(27); });
    run_dialog();
    EXPECT_EQ(settings.general.language, "german");
    EXPECT_NE(err.find("Unable to save general settings\n"), std::string::npos) << err;
}

}  // namespace
