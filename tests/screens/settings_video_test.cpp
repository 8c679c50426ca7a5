// The video settings dialog driven with keys and clicks on the window
// manager's queue: the gamma while it is open and after it closed, the
// display mode and the settings file it leaves.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "gui/scroller.h"
#include "gui/widgets.h"
#include "media/keys.h"
#include "screens/modal.h"
#include "screens/settings_video.h"
#include "screens_fixture.h"

namespace {

using namespace screens_test;

// Positions 0 to 30 cover gammas 0.5 to 2.0 in steps of 0.05, and values outside are clamped.
// Halves go up: 1.225 lies 14.5 steps above 0.5 and gives 15, while 1.274 lies 15.48 steps above
// and stays at 15.
TEST(GammaPosition, ClampsAndRoundsToTheStep) {
    const struct {
        double gamma;
        int position;
    } cases[] = {{0.3, 0},  {0.5, 0},   {2.0, 30},   {2.5, 30},   {1.0, 10},   {1.23, 15},
                 {1.225, 15}, {1.274, 15}, {1.275, 16}, {0.524, 0}, {0.525, 1}, {-1e9, 0}, {1e9, 30}};
    for (const auto &c : cases) EXPECT_EQ(gamma_position(c.gamma), c.position) << c.gamma;
    // Every slider position must survive the trip to a gamma and back, or reopening the dialog on
    // a gamma it had stored could move the slider.
    for (int p = 0; p <= 30; p++) EXPECT_EQ(gamma_position(position_gamma(p)), p) << p;
    EXPECT_DOUBLE_EQ(position_gamma(10), 1.0);
}

// Each test queues its steps with then() and then calls run_dialog(), which returns once the
// dialog has closed. Values that exist only while it is open, such as the live gamma or the
// slider's position, have to be read inside a step.
class VideoSettings : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        // 1.5 is slider position 20, (1.5 - 0.5) / 0.05, so there is room to step either way.
        settings.video.gamma = 1.5;
        settings.video.fullscreen = false;
        // With no file left over, file_written() tells whether this test's dialog saved.
        std::filesystem::remove(save / "settings.toml");
        std::string texts = data_test::slurp(data / "lisp" / "english.lsp");
        const char *own[][2] = {{"video_windowed", "Window"}, {"video_fullscreen", "Full"},
                                {"gamma_default", "Default"}, {"gamma_msg", "Gamma"},
                                {"video_mode_msg", "Mode"},   {"gamma_brighter", "+"},
                                {"gamma_darker", "-"}};
        // The labels go after the script's existing text, so they win over earlier values of the
        // same symbols. The script has to be written before language_reset() below.
        for (auto &t : own) texts += std::string("(setq ") + t[0] + " \"" + t[1] + "\")\n";
        data_test::spit(data / "lisp" / "english.lsp", texts);
        language_reset();
        symbol_str("ic_gamma");
    }

    void run_dialog() {
        testing::internal::CaptureStderr();
        show_video_settings(nullptr);
        err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(gave_up) << "the dialog did not close";
        EXPECT_EQ(top_window(), nullptr);
        // The copy is named after the test, so when a test runs the dialog several times the last
        // file saved is the one kept.
        const char *out = std::getenv("FEROX_SCREENS_OUT");
        if (out && std::filesystem::is_regular_file(save / "settings.toml")) {
            std::filesystem::create_directories(out);
            const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
            std::filesystem::copy_file(save / "settings.toml", std::filesystem::path(out) / (name + ".toml"),
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }
    static void key_in_dialog(int code) {
        Qwindow *w = top_window();
        // The pointer is put over the dialog before the key is posted, at mid-width and just below
        // the top decoration.
        if (w) move_to(w->m_pos + vx::Vec2<int>(w->m_size.x / 2, w->m_deco.y + 2));
        type_key(code);
    }
    // A click on the middle of a widget of the dialog.
    static void click_widget(int id) {
        // A failed ASSERT leaves only this helper, not the test that called it, and no click is
        // posted then.
        Qwindow *w = top_window();
        ASSERT_NE(w, nullptr);
        ifield *f = w->inm->get(id);
        ASSERT_NE(f, nullptr) << id;
        int x1, y1, x2, y2;
        f->area(x1, y1, x2, y2);
        click(w->m_pos + vx::Vec2<int>((x1 + x2) / 2, (y1 + y2) / 2));
    }
    // Gives -1 when there is no window or no slider, a value no real position can have.
    static int slider_position() {
        Qwindow *w = top_window();
        auto *s = w ? static_cast<scroller *>(w->inm->get(3382)) : nullptr;
        return s ? s->sx : -1;
    }
    bool file_written() const { return std::filesystem::exists(save / "settings.toml"); }
    std::string file() const { return data_test::slurp(save / "settings.toml"); }

    std::string err;
};

// Two steps right take position 20 to 22, which is 0.5 + 22 * 0.05 = 1.6. Each key has its own
// step, so the third step reads the gamma after both were handled. The second round, which closes
// by a click near the window's corner, relies on the first having put 1.5 back.
TEST_F(VideoSettings, CancellingPutsTheOldGammaBack) {
    for (int how = 0; how < 2; how++) {
        SCOPED_TRACE(how);
        double seen = 0;
        then([] { key_in_dialog(JK_RIGHT); });
        then([] { key_in_dialog(JK_RIGHT); });
        then([&] {
            seen = settings.video.gamma;
            if (how == 0) key_in_dialog(27);
            else click(top_window()->m_pos + vx::Vec2<int>(3, 3));
        });
        run_dialog();
        EXPECT_DOUBLE_EQ(seen, 1.6) << "the gamma follows the slider while the dialog is open";
        EXPECT_DOUBLE_EQ(settings.video.gamma, 1.5);
        EXPECT_FALSE(settings.video.fullscreen);
        EXPECT_FALSE(file_written());
        EXPECT_EQ(err, "");
    }
}

// The button moves both the live gamma and the slider, 1.0 being position 10. Escape afterwards
// still cancels, so the gamma from before the dialog returns.
TEST_F(VideoSettings, DefaultButtonShowsOnePointZeroAndStaysOpen) {
    double seen = 0;
    int position = -1;
    then([] { click_widget(3385); });
    then([&] {
        seen = settings.video.gamma;
        position = slider_position();
        key_in_dialog(27);
    });
    run_dialog();
    EXPECT_DOUBLE_EQ(seen, 1.0);
    EXPECT_EQ(position, 10);
    EXPECT_DOUBLE_EQ(settings.video.gamma, 1.5);
}

TEST_F(VideoSettings, AcceptingKeepsTheGammaAndSaves) {
    const struct {
        const char *name;
        double start;
        bool quit;  // a quit request instead of OK
        double after;
    } cases[] = {
        {"OK after one step down", 1.5, false, 1.45},
        {"a quit accepts too", 1.5, true, 1.45},
        {"an off-grid gamma is kept on the grid", 1.23, false, 1.2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        settings.video.gamma = c.start;
        std::filesystem::remove(save / "settings.toml");
        then([] { key_in_dialog(JK_LEFT); });
        then([&c] {
            if (c.quit) post_quit();
            else click_widget(3386);
        });
        run_dialog();
        // The gamma is computed from a position, so it is compared with a tolerance.
        EXPECT_NEAR(settings.video.gamma, c.after, 1e-9);
        ASSERT_TRUE(file_written());
        // Only the texts for 1.2 and 1.45 are known here; a case that ends on another gamma needs
        // its own.
        EXPECT_NE(file().find("gamma = " + std::string(c.after == 1.2 ? "1.2" : "1.45")), std::string::npos)
            << file();
        // The quit the dialog passed on to the loop around it.
        while (event_pending()) {
            // Left in the queue, the quit would still be there when the next case opens its
            // dialog.
            Event ev;
            wm->get_event(ev);
        }
    }
}

// Whether fullscreen can be applied depends on the machine, so both outcomes pass as long as the
// message, the setting and the file agree.
TEST_F(VideoSettings, ChoosingFullscreenAppliesItOrSaysWhyNot) {
    then([] {
        Qwindow *w = top_window();
        auto *list = static_cast<pick_list *>(w->inm->get(3384));
        ASSERT_NE(list, nullptr);
        // The second row of the list.
        click(w->m_pos + list->m_pos + vx::Vec2<int>(4, 2 + list->item_height() + 1));
    });
    int chosen = -1;
    then([&] {
        // Read in a step of its own, after the dialog has handled the click. Rows count from 0, so
        // the second one is 1.
        chosen = static_cast<pick_list *>(top_window()->inm->get(3384))->get_selection();
        click_widget(3386);
    });
    run_dialog();
    EXPECT_EQ(chosen, 1);
    ASSERT_TRUE(file_written());
    // After a failure the setting must be back to windowed, and the file must say so too.
    if (err.find("Failed to apply fullscreen mode\n") != std::string::npos) {
        EXPECT_FALSE(settings.video.fullscreen);
        EXPECT_NE(file().find("fullscreen = false"), std::string::npos) << file();
    } else {
        EXPECT_TRUE(settings.video.fullscreen) << err;
        EXPECT_NE(file().find("fullscreen = true"), std::string::npos) << file();
    }
    // The gamma was not touched and 1.5 lies on the slider's grid, so accepting stores it
    // unchanged in either outcome.
    EXPECT_NE(file().find("gamma = 1.5"), std::string::npos) << file();
}

}  // namespace
