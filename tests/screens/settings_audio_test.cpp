// The audio settings dialog: the SoundFont list made from a folder, the
// volumes stepped with the dialog's buttons and shown by its bars, and
// what closing it stores.

#include <SDL3_mixer/SDL_mixer.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include "audio.h"
#include "gui/scroller.h"
#include "media/keys.h"
#include "platform/music.h"
#include "platform/setup.h"
#include "platform/sound.h"
#include "screens/settings_audio.h"
#include "screens_fixture.h"
#include "world/services.h"

namespace {

using namespace screens_test;
namespace fs = std::filesystem;

std::vector<std::string> labels(const std::vector<soundfont_option> &v) {
    std::vector<std::string> out;
    for (const soundfont_option &o : v) out.push_back(o.label + "=" + o.file);
    return out;
}

class AudioSettings : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        folder = data / "soundfonts";
        fs::create_directories(folder);
        saved_sfx_ = sfx_volume;
        saved_music_ = music_volume;
        std::filesystem::remove(save / "settings.toml");
    }
    void TearDown() override {
        sfx_volume = saved_sfx_;
        music_volume = saved_music_;
        ScreensTest::TearDown();
    }
    static void touch(const fs::path &p) { data_test::spit(p, "not really a SoundFont"); }

    fs::path folder;
    float saved_sfx_ = 1, saved_music_ = 1;
};

TEST_F(AudioSettings, ListsSoundFontsInByteOrder) {
    for (const char *f : {"b.sf2", "A.SF3", "a.sf3", "notes.txt", "c.sf2.bak"}) touch(folder / f);
    fs::create_directories(folder / "d.sf2");  // a folder is no SoundFont
    const fs::path outside = data / "elsewhere" / "mine.sf2";
    touch(outside);

    const struct {
        const char *name;
        std::string configured;
        std::vector<std::string> expected;
    } cases[] = {
        {"folder only", "", {"A=A.SF3", "a=a.sf3", "b=b.sf2"}},
        {"configured one in the folder", "b.sf2", {"A=A.SF3", "a=a.sf3", "b=b.sf2"}},
        {"configured by absolute path", outside.string(), {"A=A.SF3", "a=a.sf3", "b=b.sf2", "mine=" + outside.string()}},
        {"configured but missing", (data / "gone.sf2").string(), {"A=A.SF3", "a=a.sf3", "b=b.sf2"}},
    };
    for (const auto &c : cases) EXPECT_EQ(labels(available_soundfonts(folder, c.configured)), c.expected) << c.name;
    EXPECT_TRUE(available_soundfonts(data / "no such folder", "").empty());
}

TEST_F(AudioSettings, VolumesStepWithinTheirLevelsAndAreSavedOnClose) {
    const struct {
        const char *name;
        float start;
        bool music;
        bool up;
        float after;
    } cases[] = {
        {"effects up at the top stay", 1.0f, false, true, 1.0f},
        {"effects down at the bottom stay", 0.0f, false, false, 0.0f},
        {"music up one level", 0.0f, true, true, 1.0f / 15},
        {"music down from an off-level volume", 0.5f, true, false, 7.0f / 15},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        float &volume = c.music ? music_volume : sfx_volume;
        volume = c.start;
        const int id = c.music ? (c.up ? 3290 : 3291) : (c.up ? 3288 : 3289);
        then([id] { post_widget_message(id, nullptr); });
        then([] { type_key(27); });
        testing::internal::CaptureStderr();
        show_audio_settings();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(gave_up);
        EXPECT_FLOAT_EQ(volume, c.after);
        EXPECT_FLOAT_EQ(static_cast<float>(c.music ? settings.audio.music_volume : settings.audio.sound_volume),
                        c.after);
        EXPECT_TRUE(fs::exists(save / "settings.toml"));
        EXPECT_EQ(top_window(), nullptr);
    }
}

// A configured SoundFont that is missing for now stays configured when the
// player closes the dialog without touching the list.
TEST_F(AudioSettings, ClosingKeepsAMissingConfiguredSoundFont) {
    touch(folder / "other.sf2");
    settings.audio.soundfont = "away.sf2";
    then([] { type_key(27); });
    testing::internal::CaptureStderr();
    show_audio_settings();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(settings.audio.soundfont, "away.sf2");
    EXPECT_EQ(err.find("Unable to apply"), std::string::npos) << err;
}

// A row chosen just before the dialog closes (the close reaches the
// dialog before the list's report of the move) is still applied and
// stored on close, once.
TEST_F(AudioSettings, ARowChosenRightBeforeClosingIsAppliedOnClose) {
    for (const char *f : {"a.sf2", "b.sf2"}) touch(folder / f);
    settings.audio.soundfont = "a.sf2";
    then([] {
        Qwindow *w = top_window();
        auto *list = static_cast<pick_list *>(w->inm->get(3292));
        ASSERT_NE(list, nullptr);
        click(w->m_pos + list->m_pos + vx::Vec2<int>(4, 2 + list->item_height() + 1));
        type_key(27);
    });
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    show_audio_settings();
    const std::string err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(gave_up);
    EXPECT_EQ(settings.audio.soundfont, "b.sf2") << err;
    EXPECT_NE(data_test::slurp(save / "settings.toml").find("soundfont = \"b.sf2\""), std::string::npos);
    EXPECT_EQ(err.find("Unable"), std::string::npos) << err;
}

}  // namespace

namespace {

// A SoundFont that the sound layer takes is switched to and stored at
// once; one it refuses is reported and the one in use stays.  In the
// dialog, a click on a row of the list applies that row.
TEST_F(AudioSettings, PickerAppliesEachSoundFontItMovesTo) {
    const fs::path debian = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    if (!fs::exists(debian)) GTEST_SKIP() << "no SoundFont in the build root";
    fs::copy_file(debian, folder / "b_present.sf2");
    settings.audio.soundfont = "a_gone.sf2";  // configured, missing

    testing::internal::CaptureStderr();
    const bool present = apply_soundfont("b_present.sf2");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(present) << err;
    EXPECT_EQ(settings.audio.soundfont, "b_present.sf2");
    EXPECT_NE(data_test::slurp(save / "settings.toml").find("soundfont = \"b_present.sf2\""), std::string::npos);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(apply_soundfont("a_gone.sf2"));
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Unable to apply SoundFont 'a_gone.sf2'\n"), std::string::npos) << err;
    EXPECT_EQ(settings.audio.soundfont, "b_present.sf2");

    fs::copy_file(debian, folder / "c_other.sf2");
    then([] {
        Qwindow *w = top_window();
        auto *list = static_cast<pick_list *>(w->inm->get(3292));
        ASSERT_NE(list, nullptr);
        // Rows: b_present, c_other.
        click(w->m_pos + list->m_pos + vx::Vec2<int>(4, 2 + list->item_height() + 1));
    });
    then([] { type_key(27); });
    testing::internal::CaptureStderr();
    show_audio_settings();
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(settings.audio.soundfont, "c_other.sf2") << err;
    EXPECT_NE(data_test::slurp(save / "settings.toml").find("soundfont = \"c_other.sf2\""), std::string::npos);
}

// The bar shows 2k - 1 columns of the slide picture at level k over its
// background.
TEST_F(AudioSettings, BarsShowTheLevel) {
    constexpr int kSlide = 77;
    std::vector<Entry> e;
    for (const char *name : {"d_u", "d_ua", "d_da", "u_u", "u_ua", "u_da"})
        e.push_back({SPEC_IMAGE, name, image_bytes(5, 6, 20)});
    e.push_back({SPEC_IMAGE, "volume_slide", image_bytes(32, 6, kSlide)});
    data_test::write_archive(data / "art" / "frame.spe", e);
    sd_cache.clear();

    const struct {
        float volume;
        int columns;
    } cases[] = {{0.0f, 0}, {1.0f / 15, 1}, {0.5f, 15}, {1.0f, 29}, {2.0f, 29}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.volume);
        sfx_volume = c.volume;
        int shown = -1, background = -1;
        then([&] {
            Qwindow *w = top_window();
            for (ifield *f = w->inm->first; f; f = f->next) {
                if (f->read() != &sfx_volume) continue;
                int x1, y1, x2, y2;
                f->area(x1, y1, x2, y2);
                shown = 0;
                while (x1 + shown <= x2 && w->m_surf->Pixel({x1 + shown, y1 + 2}) == kSlide) shown++;
                background = x1 + shown <= x2 ? w->m_surf->Pixel({x1 + shown, y1 + 2}) : -1;
            }
            type_key(27);
        });
        testing::internal::CaptureStderr();
        show_audio_settings();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(shown, c.columns);
        EXPECT_NE(background, kSlide);
    }
}

// With a song playing, a file that only looks like a SoundFont is taken by
// the sound layer and fails when the song is loaded again with it: the
// dialog reports it once, goes back to the SoundFont in use (stored, and
// the song plays on with it), and does not try it again on closing.
TEST_F(AudioSettings, ABrokenSoundFontIsReportedOnceAndTheOneInUseStays) {
    const fs::path debian = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    if (!fs::exists(debian)) GTEST_SKIP() << "no SoundFont in the build root";
    fs::copy_file(debian, folder / "a_good.sf2");
    touch(folder / "b_broken.sf2");
    datagen::Song tune(120);
    tune.program(0, 0);
    for (int i = 0; i < 8; i++) tune.note(0, i * tune.tpb(), tune.tpb(), 60 + i, 100);
    const std::vector<uint8_t> midi = tune.file();
    fs::create_directories(data / "music");
    data_test::spit(data / "music" / "tune.mid", std::string(midi.begin(), midi.end()));

    fs::create_directories(data / "sfx");  // sound starts only with an effects folder
    settings.audio.soundfont = "a_good.sf2";
    testing::internal::CaptureStdout();
    const bool sound = sound_init();
    const std::string init = testing::internal::GetCapturedStdout();
    struct Uninit {
        ~Uninit() {
            delete current_song;
            current_song = nullptr;
            sound_uninit();
        }
    } uninit;
    ASSERT_TRUE(sound && sound_is_initialized()) << init;
    ASSERT_TRUE(music_fluidsynth_available()) << init;
    ASSERT_TRUE(sound_set_soundfont("a_good.sf2"));
    current_song = new song("music/tune.mid");
    current_song->play(1.0f);
    ASSERT_TRUE(current_song->playing());

    int rows_after_click = -1;
    int chosen_after_click = -1;
    then([] {
        Qwindow *w = top_window();
        auto *list = static_cast<pick_list *>(w->inm->get(3292));
        ASSERT_NE(list, nullptr);
        // Rows: a_good, b_broken.
        click(w->m_pos + list->m_pos + vx::Vec2<int>(4, 2 + list->item_height() + 1));
    });
    then([&] {
        auto *list = static_cast<pick_list *>(top_window()->inm->get(3292));
        rows_after_click = static_cast<int>(list->items().size());
        chosen_after_click = list->get_selection();
        type_key(27);
    });
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    show_audio_settings();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_FALSE(gave_up);
    const std::string failed = "Unable to apply SoundFont 'b_broken.sf2'\n";
    const size_t first = err.find(failed);
    EXPECT_NE(first, std::string::npos) << err << out;
    EXPECT_EQ(err.find(failed, first + 1), std::string::npos) << "reported once: " << err;
    EXPECT_EQ(err.find("Unable to restore"), std::string::npos) << err;
    EXPECT_EQ(rows_after_click, 2);
    EXPECT_EQ(chosen_after_click, 0) << "the list went back to a_good, the SoundFont in use";
    EXPECT_EQ(settings.audio.soundfont, "a_good.sf2");
    EXPECT_EQ(fs::path(music_soundfont_path()).filename(), "a_good.sf2");
    EXPECT_NE(data_test::slurp(save / "settings.toml").find("soundfont = \"a_good.sf2\""), std::string::npos);
    ASSERT_NE(current_song, nullptr);
    EXPECT_TRUE(current_song->playing());
}

// The dialog opens centred the first time, where the player dragged it
// the last time after that (kept in the editor's preferences), and never
// off the screen whatever the preferences hold.
TEST_F(AudioSettings, TheWindowOpensWhereThePlayerLeftIt) {
    static std::map<std::string, int> prefs;
    prefs.clear();
    editor_services.get_preference = [](const char *name, int fallback) {
        auto i = prefs.find(name);
        return i == prefs.end() ? fallback : i->second;
    };
    editor_services.set_preference = [](const char *name, int value) { prefs[name] = value; };

    vx::Vec2<int> first, size, dragged;
    then([&] {
        Qwindow *w = top_window();
        first = w->m_pos;
        size = w->m_size;
        // By the title strip, clear of the close box: 30 left, 20 up.
        const vx::Vec2<int> grab = w->m_pos + vx::Vec2<int>(20, 2), to = grab - vx::Vec2<int>(30, 20);
        move_to(grab);
        push(mouse(EVENT_MOUSE_BUTTON, grab, MOUSE_LEFT));
        push(mouse(EVENT_POINTER_MOTION, to, MOUSE_LEFT));
        push(mouse(EVENT_MOUSE_BUTTON, to, 0));
    });
    then([&] {
        dragged = top_window()->m_pos;
        type_key(27);
    });
    testing::internal::CaptureStderr();
    show_audio_settings();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(first, vx::Vec2<int>((xres - size.x) / 2, (yres - size.y) / 2)) << "centred";
    EXPECT_EQ(dragged, first - vx::Vec2<int>(30, 20));
    EXPECT_EQ(prefs["volume_x"], dragged.x);
    EXPECT_EQ(prefs["volume_y"], dragged.y);

    const struct {
        const char *what;
        int x, y;
        vx::Vec2<int> at;
    } cases[] = {
        {"where it was left", dragged.x, dragged.y, dragged},
        {"held on the screen", -50, 100000, {0, yres - size.y}},
        {"held on the screen, the other corner", 100000, -7, {xres - size.x, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        prefs["volume_x"] = c.x;
        prefs["volume_y"] = c.y;
        vx::Vec2<int> opened;
        then([&] {
            opened = top_window()->m_pos;
            type_key(27);
        });
        testing::internal::CaptureStderr();
        show_audio_settings();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(opened, c.at);
        EXPECT_EQ(prefs["volume_x"], c.at.x) << "the place it opened at is kept";
    }
}

// From the keyboard: once a click made the list the dialog's active
// widget, each arrow step applies and stores the SoundFont it moves to;
// steps past either end change nothing.
TEST_F(AudioSettings, ArrowKeysApplyEachSoundFontTheyMoveTo) {
    for (const char *f : {"a.sf2", "b.sf2", "c.sf2"}) touch(folder / f);
    settings.audio.soundfont = "a.sf2";
    static std::vector<std::string> seen;
    seen.clear();
    auto list_row = [](int row) {
        Qwindow *w = top_window();
        auto *list = static_cast<pick_list *>(w->inm->get(3292));
        return w->m_pos + list->m_pos + vx::Vec2<int>(4, 2 + row * list->item_height() + 1);
    };
    then([&] { click(list_row(0)); });  // the row in use: nothing to apply
    then([] { seen.push_back(settings.audio.soundfont); });
    for (int key : {JK_DOWN, JK_DOWN, JK_DOWN, JK_UP, JK_UP, JK_UP}) {
        then([key] { type_key(key); });
        then([] { seen.push_back(settings.audio.soundfont); });
    }
    then([] { type_key(27); });
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    show_audio_settings();
    const std::string err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(gave_up);
    EXPECT_EQ(seen, (std::vector<std::string>{"a.sf2", "b.sf2", "c.sf2", "c.sf2", "b.sf2", "a.sf2", "a.sf2"}))
        << err;
    EXPECT_EQ(err.find("Unable"), std::string::npos) << err;
    EXPECT_NE(data_test::slurp(save / "settings.toml").find("soundfont = \"a.sf2\""), std::string::npos);
}

// With sound on, each step of the effects volume plays the sample sound so
// that the player hears the new level; music steps play none.
TEST_F(AudioSettings, EffectStepsPlayTheSample) {
    std::vector<float> tone(datagen::kSampleRate * 20);  // far longer than the test
    for (size_t i = 0; i < tone.size(); i++) tone[i] = 0.5f * std::sin(static_cast<float>(i) * 0.06f);
    const std::vector<uint8_t> wav = datagen::wav_file(tone);
    fs::create_directories(data / "sfx");
    data_test::spit(data / "sfx" / "ambtech1.wav", std::string(wav.begin(), wav.end()));
    world_services.load_sound_effect = [](const char *file) { return new sound_effect(file); };
    world_services.free_sound_effect = [](sound_effect *e) { delete e; };
    testing::internal::CaptureStdout();
    const bool sound = sound_init();
    const std::string init = testing::internal::GetCapturedStdout();
    struct Uninit {
        ~Uninit() {
            cache.empty();  // the sample goes while sound is still there
            sound_uninit();
        }
    } uninit;
    ASSERT_TRUE(sound && sound_is_initialized()) << init;

    auto playing = [] {
        int n = 0;
        for (MIX_Track *t : sound_effect_tracks()) n += MIX_TrackPlaying(t) ? 1 : 0;
        return n;
    };
    sfx_volume = 0.5f;
    std::vector<int> heard;
    for (int id : {3290, 3291, 3288, 3289}) {  // music up, down; effects up, down
        then([id] { post_widget_message(id, nullptr); });
        then([&] { heard.push_back(playing()); });
    }
    then([] { type_key(27); });
    testing::internal::CaptureStderr();
    show_audio_settings();
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(gave_up);
    // The tone outlasts the test: the first sample still plays at the second.
    EXPECT_EQ(heard, (std::vector<int>{0, 0, 1, 2}));
}

}  // namespace
