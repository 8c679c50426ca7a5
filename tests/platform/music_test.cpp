// Music on the dummy audio device through the FluidSynth decoder: the
// SoundFont choice, songs that play, fade, give their tracks back and
// reload with another SoundFont.

#include <SDL3_mixer/SDL_mixer.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/music.h"
#include "platform/sound_files.h"
#include "sound_fixtures.h"

using namespace sound_test;
namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// An unset variable gives an empty path, which is no regular file, so SetUp stops with its message
// instead of running a test without a SoundFont.
fs::path test_soundfont() {
    const char *sf = std::getenv("FEROX_SOUNDFONT");
    return sf ? fs::path(sf) : fs::path();
}

// Notes of one second each (two beats at 120 a minute).
Bytes tune(int seconds) {
    // The pitch climbs by a semitone each second from 60 to 71 and then starts over: second 11
    // plays 71, second 12 plays 60 again.
    std::vector<int> notes;
    for (int i = 0; i < seconds; i++) notes.push_back(60 + (i % 12));
    return make_midi(notes, 192);
}

// Gives each test a fresh soundfonts directory with two selectable names, but leaves sound closed.
// Tests call open_sound() themselves, so they can first change the settings or the directory that
// sound_init() looks at.
class Music : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        // A fatal failure here keeps the test body from running, while TearDown still runs.
        ASSERT_TRUE(fs::is_regular_file(test_soundfont())) << "no General MIDI SoundFont (FEROX_SOUNDFONT)";
        fonts_ = data_ / "soundfonts";
        fs::create_directories(fonts_);
        // Both links lead to the same SoundFont, so a switch from one to the other changes the
        // path without needing a second font. A relative link target is resolved from the link's
        // own directory, so the path in the variable should be absolute.
        fs::create_symlink(test_soundfont(), fonts_ / "a.sf2");
        fs::create_symlink(test_soundfont(), fonts_ / "b.sf2");
        settings.audio.soundfont = "a.sf2";
    }
    void TearDown() override {
        // Deleting null does nothing, so tests that never set current_song need no special case.
        // The song has to go before the base class tears down what it runs on, and the pointer is
        // cleared so that nothing deletes it twice.
        delete current_song;
        current_song = nullptr;
        SoundTest::TearDown();
    }

    // Opens sound and keeps what it printed for the tests that check the text. The capture ends
    // before the assertion, so a failure leaves no capture open. The assertion leaves just this
    // helper: the calling test goes on after a failure.
    void open_sound() {
        CaptureStdout();
        bool ok = sound_init();
        init_output_ = GetCapturedStdout();
        ASSERT_TRUE(ok) << init_output_;
    }

    fs::path fonts_;
    std::string init_output_;
};

// Playback positions are counted in sample frames; the track itself is needed for the conversion
// because its sample rate decides how long a frame lasts.
Sint64 position_ms(MIX_Track *t) { return MIX_TrackFramesToMS(t, MIX_GetTrackPlaybackPosition(t)); }

}  // namespace

TEST(MusicSoundFonts, DefaultNameOfADirectory) {
    TempDir dir;
    // Sorting is by byte value, so "B.sf2" (0x42) comes before "a.sf3" (0x61), and MuseScore.sf3
    // is taken before any sorted name.
    struct Case {
        const char *what;
        std::vector<std::string> files, dirs;
        std::string expected;
    } cases[] = {
        {"the preferred one wins", {"a.sf2", "MuseScore.sf3"}, {}, "MuseScore.sf3"},
        {"first by bytes, extension in any case", {"b.SF2", "a.sf3", "notes.txt"}, {}, "a.sf3"},
        {"upper case sorts first", {"a.sf3", "B.sf2"}, {}, "B.sf2"},
        {"directories do not count", {"z.sf2"}, {"a.sf2", "MuseScore.sf3"}, "z.sf2"},
        {"no SoundFont at all", {"readme", "x.sf"}, {}, ""},
    };
    for (const Case &c : cases) {
        // The description doubles as the directory name, which keeps the files of one case away
        // from the next. Descriptions must therefore be unique and hold no slash.
        fs::path d = dir / c.what;
        fs::create_directories(d);
        // One byte of content is enough, because the choice goes by name and file type and not by
        // what the file holds.
        for (const auto &f : c.files) write_text(d / f, "x");
        for (const auto &s : c.dirs) fs::create_directories(d / s);
        EXPECT_EQ(default_soundfont_name(d), c.expected) << c.what;
    }
    // A directory that does not exist gives an empty name, like one without SoundFonts, and must
    // not throw.
    EXPECT_EQ(default_soundfont_name(dir / "missing"), "");
}

TEST_F(Music, InitListsDecodersAndKeepsTheChosenSoundFont) {
    // The default choice would be a.sf2, the first by bytes, so ending up with b.sf2 shows that
    // the setting was followed.
    settings.audio.soundfont = "b.sf2";
    open_sound();
    EXPECT_THAT(init_output_, HasSubstr("Sound: Audio decoders: "));
    EXPECT_THAT(init_output_, HasSubstr(", FLUIDSYNTH"));
    EXPECT_THAT(init_output_, HasSubstr("Sound: Using SoundFont: " + (fonts_ / "b.sf2").string() + "\n"));
    EXPECT_TRUE(music_fluidsynth_available());
    EXPECT_EQ(music_soundfont_path(), (fonts_ / "b.sf2").string());
    EXPECT_EQ(settings.audio.soundfont, "b.sf2");
    EXPECT_EQ(music_idle_track_count(), 2u);

    // Closing must reset everything the opening set up: the decoder flag, the selected path and
    // the two pooled tracks.
    sound_uninit();
    EXPECT_FALSE(music_fluidsynth_available());
    EXPECT_EQ(music_soundfont_path(), "");
    EXPECT_EQ(music_idle_track_count(), 0u);
}

TEST_F(Music, MissingSoundFontSettingFallsBackToTheDefaultAndStoresIt) {
    // Removing a link leaves the SoundFont it points to alone. The new names also check the
    // default rule: a.sf3 sorts before b.SF2, whatever the case of the extension.
    fs::remove(fonts_ / "a.sf2");
    fs::remove(fonts_ / "b.sf2");
    fs::create_symlink(test_soundfont(), fonts_ / "b.SF2");
    fs::create_symlink(test_soundfont(), fonts_ / "a.sf3");
    settings.audio.soundfont = "gone.sf2";
    open_sound();
    const std::string missing = "Sound: Soundfont not found: " + (fonts_ / "gone.sf2").string() + "\n";
    const std::string used = "Sound: Using SoundFont: " + (fonts_ / "a.sf3").string() + "\n";
    // Both lines must be known to be there before their order is compared: if the second were
    // missing, find() would return npos, the largest value, and the comparison would pass by
    // mistake.
    ASSERT_THAT(init_output_, HasSubstr(missing));
    ASSERT_THAT(init_output_, HasSubstr(used));
    EXPECT_LT(init_output_.find(missing), init_output_.find(used));
    EXPECT_EQ(settings.audio.soundfont, "a.sf3");
}

TEST_F(Music, WithoutAnySoundFontTheDecodersDefaultIsUsed) {
    // remove_all deletes the links themselves and does not follow them, so the real SoundFont
    // survives.
    fs::remove_all(fonts_);
    settings.audio.soundfont = "";
    open_sound();
    EXPECT_THAT(init_output_, HasSubstr("Sound: Using the default SoundFont.\n"));
    EXPECT_EQ(music_soundfont_path(), "");
    EXPECT_EQ(settings.audio.soundfont, "");
}

TEST_F(Music, SelectingASoundFont) {
    open_sound();
    // The cases build on each other and must stay in this order. A refused name keeps the earlier
    // selection: after "none.sf2" the path is still b.sf2, and after "soundfonts" it is still
    // empty from the case before it.
    struct Case {
        std::string name;
        bool ok;
        std::string path;  // selected afterwards
        std::string line;
    } cases[] = {
        {"b.sf2", true, (fonts_ / "b.sf2").string(), "Sound: Using SoundFont: " + (fonts_ / "b.sf2").string() + "\n"},
        {"none.sf2", false, (fonts_ / "b.sf2").string(),
         "Sound: Soundfont not found: " + (fonts_ / "none.sf2").string() + "\n"},
        {test_soundfont().string(), true, test_soundfont().string(),
         "Sound: Using SoundFont: " + test_soundfont().string() + "\n"},
        {"", true, "", "Sound: Using the default SoundFont.\n"},
        {"soundfonts", false, "", "Sound: Soundfont not found: " + (fonts_ / "soundfonts").string() + "\n"},
    };
    fs::create_directories(fonts_ / "soundfonts");  // a directory is no SoundFont
    for (const Case &c : cases) {
        CaptureStdout();
        EXPECT_EQ(sound_set_soundfont(c.name), c.ok) << c.name;
        // The whole output is compared, so each selection prints exactly one line, whether it
        // succeeds or not.
        EXPECT_EQ(GetCapturedStdout(), c.line) << c.name;
        EXPECT_EQ(music_soundfont_path(), c.path) << c.name;
    }
}

TEST_F(Music, SongsThatCannotLoadSaySoOnceAndStaySilent) {
    open_sound();
    put("music/text.mid", {'n', 'o', 't', ' ', 'm', 'i', 'd', 'i', '\n'});
    // The tune is valid, so an error for the name that points outside cannot be blamed on the
    // content.
    write_bytes(dir_.path() / "outside.mid", tune(2));
    struct Case {
        const char *name;
        std::string start;
    } cases[] = {
        {"music/none.mid", "Sound: ERROR - could not create IO stream for music/none.mid: "},
        {"../outside.mid", "Sound: ERROR - could not create IO stream for ../outside.mid: "},
        {"/etc/hostname", "Sound: ERROR - could not create IO stream for /etc/hostname: "},
        {"music/text.mid", "Sound: ERROR - "},
        {"music", "Sound: ERROR - "},  // a directory
    };
    for (const Case &c : cases) {
        // The capture spans both the constructor and play(), so the single newline counted below
        // shows that playing a song that failed to load does not report it again.
        CaptureStdout();
        song s(c.name);
        s.play(1);
        std::string out = GetCapturedStdout();
        // rfind with position 0 tests whether the output starts with the text. The rest of the
        // line is left open because the reason for the failure varies.
        EXPECT_EQ(out.rfind(c.start, 0), 0u) << c.name << ": " << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        EXPECT_FALSE(s.playing()) << c.name;
        EXPECT_EQ(s.track(), nullptr) << c.name;
    }
    // Failed loads must not cost the pool a track, even after several in a row.
    EXPECT_EQ(music_idle_track_count(), 2u);
}

TEST_F(Music, APlayingSongLoopsAndIsHeard) {
    open_sound();
    OutputTap tap(sound_mixer());
    song s(put("music/tune.mid", tune(3)).c_str());
    ASSERT_NE(s.track(), nullptr);
    // A song takes its track from the pool when it loads, not when it starts, so one of the two is
    // gone although nothing plays yet.
    EXPECT_EQ(music_idle_track_count(), 1u);
    EXPECT_FALSE(s.playing());
    // Clears the peaks so that the check below counts just what is mixed after play().
    tap.reset();
    s.play(0.8f);
    EXPECT_TRUE(s.playing());
    // In SDL_mixer a loop count of -1 repeats without end.
    EXPECT_EQ(MIX_GetTrackLoops(s.track()), -1);
    EXPECT_FLOAT_EQ(MIX_GetTrackGain(s.track()), 0.8f);
    // Mixing runs on its own thread, so the sound arrives some time after play() returns and has
    // to be polled for, here for up to five seconds.
    EXPECT_TRUE(wait_until([&] { return tap.peak(0) > 0.01f && tap.peak(1) > 0.01f; }, 5000))
        << "peaks " << tap.peak(0) << " " << tap.peak(1);
}

TEST_F(Music, StopFadesOutAndTheTrackComesBack) {
    open_sound();
    song s(put("music/tune.mid", tune(5)).c_str());
    s.play(1);
    // Kept because the song forgets its track in stop(), while the test still has to look at the
    // fade on it.
    MIX_Track *t = s.track();
    ASSERT_TRUE(s.playing());
    // The mixer is held still while the fade is looked at, so that a slow
    // machine cannot mix the whole short fade before the checks.
    MIX_LockMixer(sound_mixer());
    s.stop(0);  // 0 means the short fade
    EXPECT_EQ(s.track(), nullptr);
    EXPECT_EQ(s.audio(), nullptr);
    EXPECT_FALSE(s.playing());
    // The song let go of the track, which goes on playing as it fades out
    // over 100 ms and is given back when the fade ends.
    EXPECT_EQ(music_retired_count(), 1u);
    EXPECT_TRUE(MIX_TrackPlaying(t));
    const Sint64 fade = MIX_GetTrackFadeFrames(t);
    // The library counts the frames left in a fade as negative when fading out and positive when
    // fading in. At 44100 Hz, for example, 100 ms would read as -4410.
    EXPECT_EQ(fade, -MIX_TrackMSToFrames(t, 100));
    // The fade cannot advance while the lock is held, so the wait below would time out without
    // this. The checks since the lock are EXPECTs, which do not leave the function, so the unlock
    // is reached even when one fails.
    MIX_UnlockMixer(sound_mixer());
    EXPECT_TRUE(wait_until([] { return music_retired_count() == 0; }, 3000));
    EXPECT_EQ(music_idle_track_count(), 2u);
    s.stop(50);  // nothing left to stop
    EXPECT_EQ(music_idle_track_count(), 2u);
}

TEST_F(Music, ATrackAlreadyFadingOutIsNotFadedAgain) {
    open_sound();
    song s(put("music/tune.mid", tune(10)).c_str());
    s.play(1);
    MIX_Track *t = s.track();
    // Starts a three second fade directly on the track, behind the song's back, so that stop()
    // finds a fade already under way.
    ASSERT_TRUE(MIX_StopTrack(t, MIX_TrackMSToFrames(t, 3000)));
    s.stop(100);
    EXPECT_EQ(music_retired_count(), 1u);
    // Still on the long fade: more than a second of it left.
    EXPECT_LT(MIX_GetTrackFadeFrames(t), -MIX_TrackMSToFrames(t, 1000));
    EXPECT_TRUE(MIX_TrackPlaying(t));
    EXPECT_TRUE(wait_until([] { return music_retired_count() == 0; }, 6000));
    EXPECT_EQ(music_idle_track_count(), 2u);
}

TEST_F(Music, PausedOrIdleSongsLetGoAtOnce) {
    open_sound();
    // This line also writes the file that the next song loads by name, so the two cannot be
    // swapped. Together they empty the pool of two.
    song paused(put("music/tune.mid", tune(5)).c_str());
    song idle("music/tune.mid");
    EXPECT_EQ(music_idle_track_count(), 0u);
    paused.play(1);
    MIX_Track *t = paused.track();
    ASSERT_TRUE(MIX_PauseTrack(t));
    // A paused track does not advance, so a fade on it would never end and never give the track
    // back. The 500 ms are therefore ignored and the track returns at once.
    paused.stop(500);
    EXPECT_EQ(music_retired_count(), 0u);
    EXPECT_EQ(music_idle_track_count(), 1u);
    // A track goes back to the pool clean: no longer paused and without audio, so the next song
    // does not inherit either.
    EXPECT_FALSE(MIX_TrackPaused(t));
    EXPECT_EQ(MIX_GetTrackAudio(t), nullptr);
    idle.stop(500);
    EXPECT_EQ(music_retired_count(), 0u);
    EXPECT_EQ(music_idle_track_count(), 2u);
}

TEST_F(Music, ThePoolNeverHoldsMoreThanTwoIdleTracks) {
    open_sound();
    const std::string name = put("music/tune.mid", tune(5));
    for (int round = 0; round < 4; round++) {
        std::vector<std::unique_ptr<song>> songs;
        // Three songs need one track more than the pool holds, so an extra one has to be made, and
        // it must not stay in the pool afterwards.
        for (int i = 0; i < 3; i++) songs.push_back(std::make_unique<song>(name.c_str()));
        for (auto &s : songs) {
            ASSERT_NE(s->track(), nullptr);
            s->play(1);
        }
        for (auto &s : songs) {
            // Even rounds use the short default fade, odd rounds one of 30 ms. The limit is
            // checked after each stop because an earlier fade may end while the loop still runs.
            s->stop(round % 2 ? 30 : 0);
            EXPECT_LE(music_idle_track_count(), 2u);
        }
        songs.clear();  // deleting stopped songs changes nothing
        ASSERT_TRUE(wait_until([] { return music_retired_count() == 0; }, 3000)) << round;
        EXPECT_EQ(music_idle_track_count(), 2u);
    }
    // Deleting a playing song fades it like stop.
    auto s = std::make_unique<song>(name.c_str());
    s->play(1);
    // The destructor hands the track over to fade out by itself, so it shows up as retired
    // although the song object is gone.
    s.reset();
    EXPECT_EQ(music_retired_count(), 1u);
    EXPECT_TRUE(wait_until([] { return music_retired_count() == 0; }, 3000));
    EXPECT_EQ(music_idle_track_count(), 2u);
}

TEST_F(Music, MusicSwitchedOffDoesNotPlay) {
    open_sound();
    settings.no_music = true;
    song s(put("music/tune.mid", tune(3)).c_str());
    // The switch stops playback, not loading: the song still gets its track, and both ways of
    // starting it refuse.
    EXPECT_NE(s.track(), nullptr);
    s.play(1);
    EXPECT_FALSE(s.playing());
    EXPECT_FALSE(s.start_playback(0));
}

TEST_F(Music, GainIsClampedAndReachesTheTrack) {
    open_sound();
    song s(put("music/tune.mid", tune(3)).c_str());
    EXPECT_FLOAT_EQ(s.gain(), 1.0f);
    // Volumes are limited to the range 0 to 1: 3 becomes 1, -1 becomes 0, and 0.3 passes
    // unchanged.
    struct Case {
        float volume, gain;
    } cases[] = {{3, 1}, {-1, 0}, {0.3f, 0.3f}};
    for (auto c : cases) {
        s.set_gain(c.volume);
        EXPECT_FLOAT_EQ(s.gain(), c.gain);
        EXPECT_FLOAT_EQ(MIX_GetTrackGain(s.track()), c.gain);
    }
    // play() sets the gain as well as starting the song, so its argument has to go through the
    // same limits.
    s.play(7);
    EXPECT_FLOAT_EQ(s.gain(), 1.0f);
    EXPECT_FLOAT_EQ(MIX_GetTrackGain(s.track()), 1.0f);
}

TEST_F(Music, SongsWithoutSoundDoNothing) {
    // Before the device opens nothing loads; the gain is still kept.
    song before(put("music/tune.mid", tune(3)).c_str());
    EXPECT_EQ(before.track(), nullptr);
    before.play(1);
    EXPECT_FALSE(before.playing());
    before.set_gain(0.5f);
    EXPECT_FLOAT_EQ(before.gain(), 0.5f);
    before.stop(0);
    // Without an open mixer there is nothing to load into, so reload() reports failure.
    EXPECT_FALSE(before.reload());

    // A song that outlives the device lets go of nothing the library freed.
    open_sound();
    auto after = std::make_unique<song>("music/tune.mid");
    after->play(1);
    ASSERT_TRUE(after->playing());
    sound_uninit();
    // Closing frees the track, so the song has to notice this instead of asking the library about
    // a track that no longer exists. The same holds for stop() and for the destructor below.
    EXPECT_FALSE(after->playing());
    after->stop(0);
    after.reset();
}

TEST_F(Music, ClosingSoundWhileSongsFadeOut) {
    open_sound();
    const std::string name = put("music/tune.mid", tune(10));
    // Three fading at once: more than the idle pool can take back.
    std::vector<std::unique_ptr<song>> songs;
    for (int i = 0; i < 3; i++) songs.push_back(std::make_unique<song>(name.c_str()));
    for (auto &s : songs) s->play(1);
    // Five seconds is long enough that no fade ends by itself before sound is closed, which keeps
    // the count at three.
    for (auto &s : songs) s->stop(5000);
    EXPECT_EQ(music_retired_count(), 3u);
    // Closing does not wait for fades: retired and idle tracks are both gone as soon as it
    // returns.
    sound_uninit();
    EXPECT_EQ(music_retired_count(), 0u);
    EXPECT_EQ(music_idle_track_count(), 0u);
    // The stopped songs are destroyed after the device has closed, which must not touch the freed
    // tracks.
    songs.clear();
    // Sound opens again afterwards with a fresh pool.
    open_sound();
    EXPECT_EQ(music_idle_track_count(), 2u);
    song again(name.c_str());
    again.play(1);
    EXPECT_TRUE(again.playing());
}

TEST_F(Music, ReloadGoesOnAtTheSamePlaceWithTheNewSoundFont) {
    open_sound();
    OutputTap tap(sound_mixer());
    // The piece needs to be long: starting at 37.5 s of 45 leaves 7.5 s before it loops, so the
    // position read after the reload cannot have wrapped to the beginning.
    song s(put("music/long.mid", tune(45)).c_str());
    s.set_gain(0.6f);
    ASSERT_TRUE(s.start_playback(37500));
    MIX_Track *old = s.track();
    ASSERT_TRUE(s.playing());
    // The margin of 100 ms below the requested start allows for a seek that does not land exactly.
    EXPECT_GE(position_ms(old), 37400);

    // The selection has to come before reload(), which is what loads the piece again with it.
    ASSERT_TRUE(sound_set_soundfont("b.sf2"));
    ASSERT_TRUE(s.reload());
    MIX_Track *now = s.track();
    ASSERT_NE(now, nullptr);
    // The old track is still busy fading out, so the new piece has to be on another one.
    EXPECT_NE(now, old);
    EXPECT_TRUE(s.playing());
    EXPECT_FLOAT_EQ(MIX_GetTrackGain(now), 0.6f);
    const Sint64 at = position_ms(now);
    EXPECT_GE(at, 37400);
    // Up to two seconds past the starting point are allowed for loading the SoundFont and for the
    // playback that goes on meanwhile.
    EXPECT_LE(at, 39500);
    // The old piece fades out over the short fade while the new one plays.
    EXPECT_EQ(music_retired_count(), 1u);
    EXPECT_TRUE(wait_until([] { return music_retired_count() == 0; }, 3000));
    // The old piece has finished by now, so any peak after this reset comes from the reloaded one.
    tap.reset();
    EXPECT_TRUE(wait_until([&] { return tap.peak(0) > 0.01f; }, 5000));
    EXPECT_TRUE(s.playing());
}

TEST_F(Music, ReloadOfAStoppedSongOnlyLoads) {
    open_sound();
    song s(put("music/tune.mid", tune(3)).c_str());
    MIX_Track *old = s.track();
    ASSERT_TRUE(sound_set_soundfont("b.sf2"));
    ASSERT_TRUE(s.reload());
    EXPECT_NE(s.track(), nullptr);
    EXPECT_FALSE(s.playing());
    // Nothing was playing, so there is nothing to fade: the old track goes straight back to the
    // pool, and one of two stays idle as before the reload.
    EXPECT_EQ(music_retired_count(), 0u);
    EXPECT_EQ(music_idle_track_count(), 1u);
    (void)old;
}

TEST_F(Music, FailedReloadKeepsThePieceThatPlays) {
    open_sound();
    song s(put("music/tune.mid", tune(5)).c_str());
    s.play(1);
    MIX_Track *t = s.track();
    // The loaded piece plays on without its file, but reload() has to read it again and fails. It
    // must therefore load the new piece before letting go of the old one, or a failure would leave
    // silence.
    fs::remove(data_ / "music" / "tune.mid");
    CaptureStdout();
    EXPECT_FALSE(s.reload());
    std::string out = GetCapturedStdout();
    EXPECT_EQ(out.rfind("Sound: ERROR - could not create IO stream for music/tune.mid: ", 0), 0u) << out;
    EXPECT_EQ(s.track(), t);
    EXPECT_TRUE(s.playing());
    EXPECT_EQ(music_retired_count(), 0u);
}

// A format-1 file: the tracks given as their event bytes, each closed by
// an end-of-track event, with an unknown chunk between the first two.
Bytes format1(const std::vector<Bytes> &tracks) {
    Bytes m;
    put_tag(m, "MThd");
    put_be32(m, 6);
    // Format 1, the track count and 96 ticks a beat, each as two bytes with the high one first.
    // The count fills just the low byte, so at most 255 tracks fit.
    m.insert(m.end(), {0, 1, 0, static_cast<uint8_t>(tracks.size()), 0, 96});
    for (size_t i = 0; i < tracks.size(); i++) {
        Bytes t = tracks[i];
        // Added before the length is written, so that the chunk length covers these four bytes
        // too.
        t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});
        put_tag(m, "MTrk");
        put_be32(m, static_cast<uint32_t>(t.size()));
        m.insert(m.end(), t.begin(), t.end());
        if (i == 0) {
            // A reader has to skip this chunk by its length and must not count it as a track. MIDI
            // chunks have no padding, so the next one follows directly after the three bytes.
            put_tag(m, "XYZW");
            put_be32(m, 3);
            m.insert(m.end(), {1, 2, 3});
        }
    }
    return m;
}

TEST_F(Music, MidiFilesAreCheckedBeforeTheSynthesiserSeesThem) {
    open_sound();
    // The broken files below are copies of this one with single bytes changed. After the 14-byte
    // header (format at 8, track count at 10, division at 12) come the track tag at 14, its length
    // at 18, the first delta time at 22 and the first event at 23. A change to the layout
    // make_midi() writes would break these offsets.
    Bytes good = tune(2);
    Bytes cut = good;
    cut.resize(good.size() / 2);
    Bytes huge_track = good;  // the track claims far more bytes than follow
    huge_track[18] = 0x7f;
    huge_track[19] = 0xff;
    Bytes no_tracks = good;
    no_tracks[11] = 0;
    Bytes many_tracks = good;
    many_tracks[10] = 0xff;
    many_tracks[11] = 0xff;
    Bytes no_division = good;
    no_division[12] = 0;
    no_division[13] = 0;
    Bytes bad_status = good;
    bad_status[23] = 0xf4;  // an undefined status byte where the program change was
    Bytes bad_data = good;
    // 0x80 is the smallest value with the top bit set, one above the largest data byte, 127.
    bad_data[24] = 0x80;  // the program number
    Bytes bad_format = good;
    bad_format[9] = 3;
    // Every byte has its continuation bit set, while a MIDI delta time may have four bytes at
    // most. The chunk length of 8 is correct, so the delta time is the one thing wrong.
    Bytes endless_vlq = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 8,
                         0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    // After the delta time 0 comes 0x3c, a data byte. That is allowed when an earlier event left a
    // running status, but here it is the first event.
    Bytes no_status = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 4,
                       0x00, 0x3c, 0x40, 0x00};
    // The event claims 0x40 = 64 bytes, but just five are left in the track: the 'x' and the four
    // bytes of the end-of-track event that format1() adds.
    Bytes long_meta = format1({{0x00, 0xFF, 0x03, 0x40, 'x'}});
    struct Case {
        const char *what;
        // The last file uses the harder parts of the format: notes that reuse the status 0x90,
        // note-ons with velocity 0 that act as note-offs, and the two-byte delta time 0x81 0x00,
        // which is 1 * 128 + 0 = 128 ticks.
        Bytes file;
        const char *problem;  // null: the file plays
    } cases[] = {
        {"only the header tag", {'M', 'T', 'h', 'd'}, "too short to be a MIDI file"},
        {"header and nothing else", Bytes(good.begin(), good.begin() + 14), "fewer tracks than the MIDI header names"},
        {"cut in the middle of the track", cut, "a MIDI chunk that goes past the end of the file"},
        {"track longer than the file", huge_track, "a MIDI chunk that goes past the end of the file"},
        {"no tracks", no_tracks, "a MIDI file without tracks"},
        {"65535 tracks", many_tracks, "fewer tracks than the MIDI header names"},
        {"zero ticks a beat", no_division, "a MIDI file without a time division"},
        {"format 3", bad_format, "unknown MIDI format 3"},
        {"undefined status byte", bad_status, "track 1: undefined status byte"},
        {"data byte with the top bit", bad_data, "track 1: data byte above 127"},
        {"a delta time that never ends", endless_vlq, "track 1: broken delta time"},
        {"data before any status", no_status, "track 1: event without a status byte"},
        {"meta event past its track", long_meta, "track 1: meta event longer than the track"},
        {"nothing but the end of the track", make_midi({}), nullptr},
        {"running status, system exclusive, two tracks and an unknown chunk",
         format1({{0x00, 0xF0, 0x03, 0x7e, 0x7f, 0xf7, 0x00, 0x90, 60, 100, 0x60, 64, 100, 0x60, 60, 0, 0x00, 64, 0},
                  {0x00, 0xC1, 0x10, 0x00, 0x91, 48, 90, 0x81, 0x00, 0x81, 48, 0}}),
         nullptr},
    };
    for (Case &c : cases) {
        const std::string name = put("music/bad.mid", c.file);
        CaptureStdout();
        // Standard error is captured as well, because a complaint from FluidSynth there would show
        // that a broken file had reached it.
        testing::internal::CaptureStderr();
        {
            song s(name.c_str());
            s.play(1);
            EXPECT_EQ(s.playing(), c.problem == nullptr) << c.what;
            // A condition that is never true turns this into a plain wait of 100 ms, which gives
            // the decoder time to work on the file and to complain.
            wait_until([] { return false; }, 100);
            s.stop(0);
        }
        std::string out = GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        if (c.problem)
            EXPECT_EQ(out, std::string("Sound: ERROR - ") + c.problem + " while loading music/bad.mid\n") << c.what;
        else
            EXPECT_EQ(out, "") << c.what;
        EXPECT_EQ(err.find("fluidsynth"), std::string::npos) << c.what << ": " << err;
    }
    EXPECT_TRUE(wait_until([] { return music_retired_count() == 0; }, 3000));
}

TEST_F(Music, OtherFormatsNamedAsMusicAreRefusedBeforeAnyDecoder) {
    open_sound();
    // Without a SoundFont of its own the mixer would pick a decoder by the
    // file's content; with one, FluidSynth is named.  Neither sees these.
    for (const char *font : {"", "a.sf2"}) {
        // This capture just keeps the line about the selected SoundFont out of the test output;
        // its text is dropped.
        CaptureStdout();
        ASSERT_TRUE(sound_set_soundfont(font));
        GetCapturedStdout();
        for (const ForeignAudio &f : foreign_audio()) {
            const std::string name = put("music/other.mid", f.file);
            CaptureStdout();
            song s(name.c_str());
            s.play(1);
            EXPECT_EQ(GetCapturedStdout(),
                      "Sound: ERROR - neither a WAV nor a MIDI file while loading music/other.mid\n")
                << f.what << " with SoundFont '" << font << "'";
            EXPECT_EQ(s.track(), nullptr) << f.what;
            EXPECT_FALSE(s.playing()) << f.what;
        }
    }
    // A MIDI and a WAV file still play, each through its own decoder.
    CaptureStdout();
    ASSERT_TRUE(sound_set_soundfont(""));
    GetCapturedStdout();
    // Both files get the same .mid name, so the content and not the extension has to decide how
    // they are read.
    for (const Bytes &file : {tune(2), tone_wav(300)}) {
        song s(put("music/fine.mid", file).c_str());
        ASSERT_NE(s.track(), nullptr);
        s.play(1);
        EXPECT_TRUE(s.playing());
    }
}

TEST_F(Music, WavFilesNamedAsMusicAreCheckedToo) {
    open_sound();
    // Without a SoundFont of its own the mixer picks the decoder by the
    // file's content.
    CaptureStdout();
    ASSERT_TRUE(sound_set_soundfont(""));
    GetCapturedStdout();
    // Each header has one field set to zero, a different one each time, while the others hold
    // usable values.
    for (const WavFormat &f : {WavFormat{1, 0, 22050, 16}, WavFormat{1, 1, 0, 16}, WavFormat{1, 1, 22050, 0}}) {
        const std::string name = put("music/bad.mid", make_wav(f, tone_samples({}, 50)));
        CaptureStdout();
        song s(name.c_str());
        std::string out = GetCapturedStdout();
        EXPECT_EQ(out.rfind("Sound: ERROR - ", 0), 0u) << out;
        EXPECT_THAT(out, testing::EndsWith(" while loading music/bad.mid\n"));
        EXPECT_EQ(s.track(), nullptr);
    }
    {
        // The decoder also takes a file that starts with the form type and
        // no "RIFF" tag; the checks must see it too.
        Bytes list = {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 4, 0, 0, 0, 'a', 'b', 'c', 'd'};
        Bytes riff = with_chunk(tone_wav(100), "LIST", list);
        // Drops the "RIFF" tag and the size after it, eight bytes together, so the file now starts
        // with "WAVE".
        Bytes bare(riff.begin() + 8, riff.end());
        const uint32_t length = static_cast<uint32_t>(bare.size());
        // Puts the length behind "WAVE" with the low byte first, so that the start reads like a
        // chunk header. For example, 0x1234 is stored as 34 12 00 00. The length was taken before
        // this insertion and does not count these four bytes.
        bare.insert(bare.begin() + 4, {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                                       static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)});
        CaptureStdout();
        song s(put("music/bare.wav", bare).c_str());
        EXPECT_EQ(GetCapturedStdout(), "Sound: ERROR - not a RIFF WAVE file while loading music/bare.wav\n");
        EXPECT_EQ(s.track(), nullptr);
    }
    // Loop points of a sampler chunk are not followed: music loops whole,
    // and loops that do not fit the file would make the decoder read and
    // write past its buffers.
    auto sampler = [](uint32_t loops, uint32_t start, uint32_t end) {
        Bytes b;
        for (int i = 0; i < 7; i++) put_u32(b, 0);
        put_u32(b, loops);
        put_u32(b, 0);
        // One forward loop, played forever.
        for (uint32_t v : {1u, 0u, start, end, 0u, 0u}) put_u32(b, v);
        return b;
    };
    const Bytes short_tone = tone_wav(300);
    struct LoopCase {
        const char *what;
        Bytes file;
    } loops[] = {
        {"a loop inside the sound", with_chunk(short_tone, "smpl", sampler(1, 100, 2000))},
        {"more loops than the chunk holds", with_chunk(short_tone, "smpl", sampler(0x10000000, 100, 2000))},
        {"a loop that ends past the sound", with_chunk(short_tone, "smpl", sampler(1, 100, 4000000))},
    };
    for (const LoopCase &c : loops) {
        CaptureStdout();
        song s(put("music/looped.wav", c.file).c_str());
        std::string out = GetCapturedStdout();
        ASSERT_NE(s.track(), nullptr) << c.what << ": " << out;
        s.play(1);
        EXPECT_TRUE(s.playing()) << c.what;
        // The wait outlasts the 300 ms tone, so a song that still plays afterwards did not end
        // with its data.
        wait_until([] { return false; }, 400);
        EXPECT_TRUE(s.playing()) << c.what << ": the piece loops whole";
        s.stop(0);
    }
    // Lets the fades of the stopped songs finish before the last piece is loaded.
    EXPECT_TRUE(wait_until([] { return music_retired_count() == 0; }, 3000));

    // A sound file that is fine plays as music.
    song tone(put("music/tone.wav", tone_wav(500)).c_str());
    ASSERT_NE(tone.track(), nullptr);
    tone.play(1);
    EXPECT_TRUE(tone.playing());
}
