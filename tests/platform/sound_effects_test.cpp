// Sound effects on the dummy audio device: start-up, WAV loading, the
// track pool, what play sets on a track, muting and deleting.

#include <SDL3_mixer/SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>

#include "platform/sound_files.h"
#include "sound_fixtures.h"

using namespace sound_test;
namespace fs = std::filesystem;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class SoundEffects : public SoundTest {};

// SDL_mixer does not count a paused track as playing, so both questions are needed to tell whether
// a track is taken.
bool track_busy(MIX_Track *t) { return MIX_TrackPlaying(t) || MIX_TrackPaused(t); }

int busy_tracks() {
    int n = 0;
    // Adds 1 for a busy track and 0 for a free one. With the device closed the list is empty and
    // the sum is 0.
    for (MIX_Track *t : sound_effect_tracks()) n += track_busy(t);
    return n;
}

}  // namespace

TEST_F(SoundEffects, ResolveAudioPathKeepsNamesInsideTheDataDirectory) {
    write_bytes(data_ / "sfx" / "here.wav", tone_wav(10));
    const fs::path d = data_.string() + "/";
    // Names are refused when a whole part of the path is "..", so "sfx/..hidden.wav" and
    // "sfx/.../x.wav" pass while "sfx/.." does not. Backslashes count as separators, and a leading
    // slash or drive letter is refused, whichever system the test runs on.
    struct Case {
        const char *name;
        fs::path expected;  // empty: refused
    } cases[] = {
        {"sfx/here.wav", d / "sfx/here.wav"},
        {"sfx/missing.wav", d / "sfx/missing.wav"},  // the first candidate when neither exists
        {"sfx/..hidden.wav", d / "sfx/..hidden.wav"},
        {"sfx/.../x.wav", d / "sfx/.../x.wav"},
        {"", {}},
        {"/etc/passwd", {}},
        {"\\etc\\passwd", {}},
        {"C:/sfx/here.wav", {}},
        {"c:here.wav", {}},
        {"../here.wav", {}},
        {"sfx/../../here.wav", {}},
        {"sfx\\..\\..\\here.wav", {}},
        {"sfx/..", {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(resolve_audio_path(c.name), c.expected) << c.name;
        // This check judges the name alone: "sfx/missing.wav" is allowed although there is no such
        // file. It has to agree with the resolver on each row.
        EXPECT_EQ(audio_name_allowed(c.name), !c.expected.empty()) << c.name;
    }
}

TEST_F(SoundEffects, PlayArgumentsMapToTrackSettings) {
    // Comparisons with NaN are false, so it can slip through a simple clamp. The tables fix its
    // result instead: a gain of 0 and a pitch ratio of 1.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Volumes are clamped to the range 0 to 1, so 5 plays at full gain and -1 is silent.
    struct GainCase {
        float volume, gain;
    } gains[] = {{-1, 0}, {0, 0}, {0.25f, 0.25f}, {1, 1}, {5, 1}, {nan, 0}};
    for (auto c : gains) EXPECT_FLOAT_EQ(sound_gain(c.volume), c.gain) << c.volume;

    // Pan runs from 0, fully right, to 255, fully left, and values outside are clamped first: 300
    // counts as 255. In between the gains are linear and add up to 1; 128 gives 128/255, about
    // 0.502, on the left and 127/255, about 0.498, on the right.
    struct PanCase {
        int pan;
        float left, right;
    } pans[] = {{0, 0, 1}, {255, 1, 0}, {300, 1, 0}, {-4, 0, 1}, {128, 128 / 255.0f, 127 / 255.0f}};
    for (auto c : pans) {
        StereoGains g = sound_pan_gains(c.pan);
        EXPECT_FLOAT_EQ(g.left, c.left) << c.pan;
        EXPECT_FLOAT_EQ(g.right, c.right) << c.pan;
    }

    // The ratio stays between 0.01 and 100, so a pitch of 0 or below still gives a positive speed.
    struct PitchCase {
        float pitch, ratio;
    } pitches[] = {{0, 0.01f}, {-3, 0.01f}, {0.5f, 0.5f}, {1, 1}, {1000, 100}, {nan, 1}};
    for (auto c : pitches) EXPECT_FLOAT_EQ(sound_pitch_ratio(c.pitch), c.ratio) << c.pitch;
}

TEST_F(SoundEffects, InitNeedsTheSfxDirectory) {
    // Without this folder sound_init has to give up before there is a mixer, and the message must
    // name the folder it looked for.
    fs::remove_all(data_ / "sfx");
    CaptureStdout();
    EXPECT_FALSE(sound_init());
    EXPECT_EQ(GetCapturedStdout(), "Sound: Disabled (couldn't find the sfx directory " + data_.string() + "/sfx)\n");
    EXPECT_FALSE(sound_is_initialized());
    EXPECT_EQ(sound_mixer(), nullptr);
    // Effects stay empty and silent without a device.
    sound_effect e("sfx/none.wav");
    EXPECT_EQ(e.audio(), nullptr);
    e.play();
    sound_uninit();  // nothing to close
}

TEST_F(SoundEffects, InitOpensTheDeviceWithFiftyTracksOnce) {
    CaptureStdout();
    ASSERT_TRUE(sound_init());
    std::string out = GetCapturedStdout();
    EXPECT_EQ(out.find("Sound: Disabled"), std::string::npos) << out;
    EXPECT_TRUE(sound_is_initialized());
    EXPECT_EQ(sound_effect_tracks().size(), 50u);
    SDL_AudioSpec spec{};
    ASSERT_TRUE(MIX_GetMixerFormat(sound_mixer(), &spec));
    EXPECT_EQ(spec.channels, 2);

    // A second call must neither replace the mixer nor add another 50 tracks to the pool.
    MIX_Mixer *first = sound_mixer();
    EXPECT_TRUE(sound_init());  // already open: the same device
    EXPECT_EQ(sound_mixer(), first);
    EXPECT_EQ(sound_effect_tracks().size(), 50u);

    sound_uninit();
    EXPECT_FALSE(sound_is_initialized());
    // Closing the device also empties the pool, so no pointer to a destroyed track is left in the
    // list.
    EXPECT_TRUE(sound_effect_tracks().empty());
    // And it opens again afterwards.
    CaptureStdout();
    EXPECT_TRUE(sound_init());
    GetCapturedStdout();
    EXPECT_EQ(sound_effect_tracks().size(), 50u);
}

TEST_F(SoundEffects, MonoSettingStillPlays) {
    // The dummy device may keep its own channel count; the request must
    // not stop the device from opening or the effects from playing.
    settings.audio.mono = true;
    CaptureStdout();
    ASSERT_TRUE(sound_init());
    GetCapturedStdout();
    sound_effect e(put("sfx/tone.wav", tone_wav(200)).c_str());
    ASSERT_NE(e.audio(), nullptr);
    // Pan 0 puts all the sound on the right. Even with mono asked for, the effect has to take a
    // track.
    e.play(1, 1, 0);
    EXPECT_EQ(busy_tracks(), 1);
}

TEST_F(SoundEffects, WavFilesLoadOrFailWithAMessage) {
    CaptureStdout();
    ASSERT_TRUE(sound_init());
    GetCapturedStdout();

    // The values are the encoding (1 for PCM), the channels, the sample rate and the bits per
    // sample.
    const WavFormat m8{1, 1, 11025, 8}, m16{1, 1, 22050, 16}, s8{1, 2, 22050, 8}, s16{1, 2, 44100, 16};
    Bytes tone = tone_samples(m16, 100);
    Bytes cut = tone_wav(100, m16);
    // The RIFF header takes 12 bytes and the chunk header 8, so the 16 bytes of format data run
    // from 20 to 36. A cut at 30 leaves 10 of them; the cut at 36 below falls exactly at their
    // end.
    cut.resize(30);  // inside the format chunk
    Bytes no_data = tone_wav(100, m16);
    no_data.resize(36);  // the format chunk and nothing after it
    // Text fields of an "INFO" list: a tag, a length and the text, which
    // the decoder copies up to a zero byte.
    auto field = [](const char *tag, uint32_t length, const std::string &text) {
        // The length is passed apart from the text, so that a row can state one that does not fit.
        std::string f(tag, 4);
        // Writes the length with its low byte first, as RIFF files store it: 1000 is 0x3e8 and
        // becomes e8 03 00 00.
        for (int i = 0; i < 4; i++) f.push_back(static_cast<char>((length >> (8 * i)) & 0xff));
        return f + text;
    };
    // This sound loads as it is, so when a row adds a chunk to it and the load fails, the added
    // chunk is the reason.
    const Bytes tone250 = tone_wav(250, m16);
    struct Case {
        const char *what;
        Bytes file;
        bool loads;
    } cases[] = {
        {"8-bit mono", tone_wav(250, m8), true},
        {"16-bit mono", tone_wav(250, m16), true},
        {"8-bit stereo", tone_wav(250, s8), true},
        {"16-bit stereo", tone_wav(250, s16), true},
        {"24-bit mono", tone_wav(250, {1, 1, 22050, 24}), true},
        {"32-bit float stereo", tone_wav(250, {3, 2, 22050, 32}), true},
        {"empty file", {}, false},
        {"only the RIFF tag", {'R', 'I', 'F', 'F'}, false},
        {"not a sound at all", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}, false},
        {"cut inside the format chunk", cut, false},
        {"no data chunk", no_data, false},
        {"no channels", make_wav({1, 0, 22050, 16}, tone), false},
        {"zero sample rate", make_wav({1, 1, 0, 16}, tone), false},
        {"zero bits", make_wav({1, 1, 22050, 0}, tone), false},
        {"unknown encoding", make_wav({0x1234, 1, 22050, 16}, tone), false},
        {"mu-law", make_wav({7, 1, 11025, 8}, tone_samples(m8, 100)), false},
        {"A-law", make_wav({6, 1, 11025, 8}, tone_samples(m8, 100)), false},
        {"absurd channel count", make_wav({1, 65535, 22050, 16}, tone), false},
        {"a title in an INFO list",
         with_chunk(tone250, "LIST", info_list(field("INAM", 6, std::string("title\0", 6)) + field("IART", 2, std::string("a\0", 2)))),
         true},
        {"a list of another kind", with_chunk(tone250, "LIST", {'a', 'd', 't', 'l', 'I', 'N', 'A', 'M'}), true},
        {"a field length longer than the list is passed over",
         with_chunk(tone250, "LIST", info_list(field("INAM", 1000, std::string("x\0", 2)))), true},
        // The decoder reads every format chunk; with an MS ADPCM one it
        // divides by the channel count before checking anything.
        {"a second format chunk", [&] {
             // The chunk claims encoding 2 with zero channels. It must be refused although the
             // file also has a proper format chunk.
             Bytes fmt;
             for (unsigned v : {2u, 0u}) put_u16(fmt, v);  // MS ADPCM, no channels
             put_u32(fmt, 11025);
             put_u32(fmt, 5512);
             for (unsigned v : {256u, 4u, 32u, 500u, 7u}) put_u16(fmt, v);
             // The fields so far take 22 bytes. The zeros up to 50 stand where the 7 coefficient
             // pairs of 4 bytes each would be, so the chunk has its full length and its channel
             // count is what is wrong.
             fmt.resize(50, 0);
             return with_chunk(tone250, "fmt ", fmt, 12);
         }(), false},
        {"a list too short for its kind", with_chunk(tone250, "LIST", {'I', 'N'}), false},
        {"a text with no end inside the list", with_chunk(tone250, "LIST", info_list(field("INAM", 4, "abcd"))), false},
        {"a field whose length lies past the list", with_chunk(tone250, "LIST", info_list("xINAMab")), false},
        {"a list longer than the file", [&] {
             Bytes w = with_chunk(tone250, "LIST", info_list(field("INAM", 2, std::string("a\0", 2))));
             // The list follows the format chunk, which ends at byte 36; its tag fills 36 to 39
             // and its length starts at 40. With the two low bytes at 0xff the list claims at
             // least 65535 bytes, while the whole file has roughly 11000.
             w[40] = 0xff;  // the list's length
             w[41] = 0xff;
             return w;
         }(), false},
    };
    for (Case &c : cases) {
        // The same file name is written anew for each row, so the effect of one row must not be
        // served from what an earlier row loaded.
        const std::string name = put("sfx/case.wav", c.file);
        CaptureStdout();
        // Held by pointer so that the effect can be deleted before the busy tracks are counted.
        auto e = std::make_unique<sound_effect>(name.c_str());
        std::string out = GetCapturedStdout();
        if (c.loads) {
            EXPECT_NE(e->audio(), nullptr) << c.what << ": " << out;
            EXPECT_EQ(out, "") << c.what;
            // Decoded in advance, so its length is known: 250 ms.
            Sint64 ms = MIX_AudioFramesToMS(e->audio(), MIX_GetAudioDuration(e->audio()));
            EXPECT_NEAR(static_cast<double>(ms), 250.0, 2.0) << c.what;
        } else {
            EXPECT_EQ(e->audio(), nullptr) << c.what;
            // The reason after the colon differs from row to row, so only the start of the message
            // is compared.
            EXPECT_EQ(out.rfind("Failed to load sound from file sfx/case.wav: ", 0), 0u) << c.what << ": " << out;
        }
        e->play();  // an empty effect plays nothing; a loaded one may
        e.reset();
        // Deleting the effect must have stopped what the play before it started, or the next row
        // would begin with a busy track.
        EXPECT_EQ(busy_tracks(), 0) << c.what;
    }
}

TEST(SoundFileChecks, MsAdpcmFormatChunksHoldTheirCoefficientCount) {
    // The decoder reads the extra fields of an MS ADPCM format chunk (up to
    // the coefficient count at bytes 20 and 21) before it checks the chunk
    // is that long.
    auto adpcm = [](uint32_t fmt_length) {
        Bytes fmt;
        put_u16(fmt, 2);    // MS ADPCM
        put_u16(fmt, 1);    // mono
        put_u32(fmt, 11025);
        put_u32(fmt, 5512);
        put_u16(fmt, 256);  // block size
        put_u16(fmt, 4);    // bits
        put_u16(fmt, 32);   // extra bytes
        put_u16(fmt, 500);  // samples a block
        put_u16(fmt, 7);    // coefficient pairs
        // Seven pairs of 2-byte values make 28 bytes. With the sample count and the pair count, 2
        // bytes each, they fill the 32 extra bytes announced above.
        const int16_t coefficients[] = {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232};
        for (int16_t c : coefficients) put_u16(fmt, static_cast<uint16_t>(c));
        // Cuts the full 50 bytes to the length under test. At 16 the extra fields are gone, at 20
        // the chunk ends right before the pair count, and at 50 it is whole.
        fmt.resize(fmt_length);
        Bytes w;
        put_tag(w, "RIFF");
        // The RIFF size counts what follows its own field: 4 for the "WAVE" tag, 8 plus the format
        // data, and 8 plus 256 for the sound. With 50 bytes of format data that is 326.
        put_u32(w, static_cast<uint32_t>(4 + 8 + fmt.size() + 8 + 256));
        put_tag(w, "WAVE");
        put_tag(w, "fmt ");
        // The stated length always matches the bytes written, so the chunk is short for its
        // encoding but the file structure around it is intact.
        put_u32(w, fmt_length);
        w.insert(w.end(), fmt.begin(), fmt.end());
        put_tag(w, "data");
        put_u32(w, 256);
        w.resize(w.size() + 256, 0x11);
        return w;
    };
    struct Case {
        uint32_t fmt_length;
        std::string problem;
    } cases[] = {{16, "damaged format chunk"}, {20, "damaged format chunk"}, {50, ""}};
    for (const Case &c : cases) {
        Bytes w = adpcm(c.fmt_length);
        // The stream reads straight from the vector's memory, so the vector has to live until the
        // stream is closed.
        SDL_IOStream *io = SDL_IOFromConstMem(w.data(), w.size());
        ASSERT_NE(io, nullptr);
        EXPECT_EQ(wav_problem(io), c.problem) << c.fmt_length;
        SDL_CloseIO(io);
    }
}

TEST(SoundFileChecks, OnlyWavAndMidiFilesPassAsMusic) {
    // The stream is closed here after the check, and the kind comes back through the reference, so
    // each call can be tested for both results.
    auto check = [](const Bytes &file, AudioFileKind &kind) {
        SDL_IOStream *io = SDL_IOFromConstMem(file.data(), file.size());
        EXPECT_NE(io, nullptr);
        std::string problem = audio_file_problem(io, &kind);
        SDL_CloseIO(io);
        return problem;
    };
    // Starts as midi so that the first foreign file has to overwrite it; a check that left the
    // value alone would be noticed.
    AudioFileKind kind = AudioFileKind::midi;
    for (const ForeignAudio &f : foreign_audio()) {
        EXPECT_EQ(check(f.file, kind), "neither a WAV nor a MIDI file") << f.what;
        EXPECT_EQ(kind, AudioFileKind::unknown) << f.what;
    }
    // Three bytes cannot hold even the four-letter tag at the start of either format, so this case
    // has a message of its own.
    EXPECT_EQ(check({'M', 'T', 'h'}, kind), "too short to be a WAV or MIDI file");
    EXPECT_EQ(check(tone_wav(50), kind), "");
    EXPECT_EQ(kind, AudioFileKind::wav);
    EXPECT_EQ(check(make_midi({60}), kind), "");
    EXPECT_EQ(kind, AudioFileKind::midi);
    // A kind that fails its own check is not reported.
    EXPECT_EQ(check(make_wav({1, 0, 22050, 16}, tone_samples({}, 50)), kind), "unsupported channel count 0");
    EXPECT_EQ(kind, AudioFileKind::unknown);
}

TEST_F(SoundEffects, OtherFormatsNamedAsEffectsAreRefused) {
    CaptureStdout();
    ASSERT_TRUE(sound_init());
    GetCapturedStdout();
    // The ".wav" in the name must not decide anything: the loader has to look at the content and
    // turn these files away with the same message.
    for (const ForeignAudio &f : foreign_audio()) {
        const std::string name = put("sfx/other.wav", f.file);
        CaptureStdout();
        sound_effect e(name.c_str());
        EXPECT_EQ(GetCapturedStdout(), "Failed to load sound from file sfx/other.wav: not a RIFF WAVE file\n")
            << f.what;
        EXPECT_EQ(e.audio(), nullptr) << f.what;
    }
}

TEST_F(SoundEffects, DataSizeBeyondTheFileIsRefused) {
    CaptureStdout();
    ASSERT_TRUE(sound_init());
    GetCapturedStdout();
    const WavFormat f{1, 1, 22050, 16};
    // Sizes that claim more than the file holds, up to the largest field;
    // one byte more than there is is enough.
    const int64_t held = static_cast<int64_t>(tone_samples(f, 50).size());
    // 64-bit values are needed because 0xffffffff does not fit a signed 32-bit integer.
    for (int64_t claimed : {held + 1, int64_t{100000}, int64_t{0x7fffffff}, int64_t{0xffffffff}}) {
        // The outer RIFF size is 36 + held, the true one for a 44-byte header less the 8 bytes it
        // does not count. The data size is therefore the one field that is wrong.
        const std::string name = put("sfx/long.wav", make_wav(f, tone_samples(f, 50), 36 + held, claimed));
        CaptureStdout();
        sound_effect e(name.c_str());
        EXPECT_EQ(GetCapturedStdout(), "Failed to load sound from file sfx/long.wav: the sound data is cut short\n")
            << claimed;
        EXPECT_EQ(e.audio(), nullptr) << claimed;
    }
    // The size it holds loads.
    sound_effect whole(put("sfx/long.wav", make_wav(f, tone_samples(f, 50), 36 + held, held)).c_str());
    EXPECT_NE(whole.audio(), nullptr);
}

TEST_F(SoundEffects, NamesThatDoNotLoadSaySo) {
    CaptureStdout();
    ASSERT_TRUE(sound_init());
    GetCapturedStdout();
    struct Case {
        // The name handed to the effect may be null; the message then has to print "(null)" in its
        // place.
        const char *name;
        const char *shown;
    } cases[] = {{"sfx/none.wav", "sfx/none.wav"},
                 {"../outside.wav", "../outside.wav"},
                 {"/etc/hostname", "/etc/hostname"},
                 {"sfx", "sfx"},  // a directory
                 {nullptr, "(null)"}};
    // A real sound goes under the temporary folder for the "../outside.wav" row, so that a file of
    // that name exists.
    write_bytes(dir_.path() / "outside.wav", tone_wav(50));
    for (const Case &c : cases) {
        CaptureStdout();
        sound_effect e(c.name);
        std::string out = GetCapturedStdout();
        EXPECT_EQ(e.audio(), nullptr) << c.shown;
        EXPECT_EQ(out.rfind(std::string("Failed to load sound from file ") + c.shown + ": ", 0), 0u) << out;
        // A single line break means the failure was reported once and on one line.
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        e.play();
        EXPECT_EQ(busy_tracks(), 0);
    }
}

TEST_F(SoundEffects, PlaySetsGainPitchAndPanOnTheFirstFreeTrack) {
    CaptureStdout();
    ASSERT_TRUE(sound_init());
    GetCapturedStdout();
    // Two seconds of sound keep each track busy while the next play runs, so the three plays land
    // on tracks 0, 1 and 2.
    sound_effect e(put("sfx/tone.wav", tone_wav(2000)).c_str());
    ASSERT_NE(e.audio(), nullptr);
    const auto &tracks = sound_effect_tracks();

    // The arguments are all above their ranges: the volume 5 becomes 1, the pitch 1000 becomes 100
    // and the pan 300 counts as 255.
    e.play(5, 1000, 300);
    ASSERT_TRUE(MIX_TrackPlaying(tracks[0]));
    EXPECT_EQ(MIX_GetTrackAudio(tracks[0]), e.audio());
    EXPECT_FLOAT_EQ(MIX_GetTrackGain(tracks[0]), 1.0f);
    EXPECT_FLOAT_EQ(MIX_GetTrackFrequencyRatio(tracks[0]), 100.0f);

    // A gain of 0 does not skip the play: the silent sound still takes a track. The pitch 0 is
    // raised to 0.01.
    e.play(-1, 0, -4);
    ASSERT_TRUE(MIX_TrackPlaying(tracks[1]));
    EXPECT_FLOAT_EQ(MIX_GetTrackGain(tracks[1]), 0.0f);
    EXPECT_FLOAT_EQ(MIX_GetTrackFrequencyRatio(tracks[1]), 0.01f);

    e.play(0.5f, 1.5f, 128);
    ASSERT_TRUE(MIX_TrackPlaying(tracks[2]));
    EXPECT_FLOAT_EQ(MIX_GetTrackGain(tracks[2]), 0.5f);
    EXPECT_FLOAT_EQ(MIX_GetTrackFrequencyRatio(tracks[2]), 1.5f);
    EXPECT_EQ(busy_tracks(), 3);
}

TEST_F(SoundEffects, PanPutsTheSoundOnOneSideOfTheOutput) {
    CaptureStdout();
    ASSERT_TRUE(sound_init());
    GetCapturedStdout();
    sound_effect e(put("sfx/tone.wav", tone_wav(300)).c_str());
    ASSERT_NE(e.audio(), nullptr);
    // The tap needs the open mixer, so it can be made only after sound_init.
    OutputTap tap(sound_mixer());
    const auto &tracks = sound_effect_tracks();

    struct Case {
        int pan;
        int loud, quiet;  // channel numbers: 0 left, 1 right
    } cases[] = {{0, 1, 0}, {255, 0, 1}};
    for (auto c : cases) {
        // The last sound must be over before the peaks are cleared, or its tail would count
        // towards the next pan value.
        ASSERT_TRUE(wait_until([&] { return !track_busy(tracks[0]); }));
        tap.reset();
        e.play(1, 1, c.pan);
        // The dummy device plays in its own time, so the peaks are read once the 300 ms have run
        // through.
        ASSERT_TRUE(wait_until([&] { return !track_busy(tracks[0]); })) << "the effect never ended";
        // The loud side must carry a clear signal and the other next to nothing: pan 0 has gains
        // of 0 left and 1 right.
        EXPECT_GT(tap.peak(c.loud), 0.2f) << "pan " << c.pan;
        EXPECT_LT(tap.peak(c.quiet), 0.01f) << "pan " << c.pan;
    }
}

TEST_F(SoundEffects, FiftyFirstSoundIsDroppedUntilATrackIsFree) {
    CaptureStdout();
    ASSERT_TRUE(sound_init());
    GetCapturedStdout();
    // The hum sounds far longer than the test runs, so the pool stays full
    // until a track is freed by hand.
    sound_effect hum(put("sfx/hum.wav", tone_wav(20000)).c_str());
    sound_effect blip(put("sfx/blip.wav", tone_wav(30)).c_str());
    ASSERT_NE(hum.audio(), nullptr);
    ASSERT_NE(blip.audio(), nullptr);
    const auto &tracks = sound_effect_tracks();
    ASSERT_EQ(tracks.size(), 50u);

    // The capture stays open until after the last play, so it covers the dropped sound as well as
    // the ones that get a track.
    CaptureStdout();
    for (int i = 0; i < 50; i++) hum.play();
    ASSERT_EQ(busy_tracks(), 50);
    // The 51st play finds no track: dropped, without a message.
    blip.play();
    // The hum is still on all the tracks, so no running sound was cut off to make room for the new
    // one.
    for (MIX_Track *t : tracks) EXPECT_EQ(MIX_GetTrackAudio(t), hum.audio());
    EXPECT_EQ(busy_tracks(), 50);

    // Once a track has ended, the next play takes it.
    ASSERT_TRUE(MIX_StopTrack(tracks[7], 0));
    ASSERT_TRUE(wait_until([&] { return !track_busy(tracks[7]); }));
    blip.play();
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(MIX_GetTrackAudio(tracks[7]), blip.audio());
    for (size_t i = 0; i < tracks.size(); i++)
        if (i != 7) {
            // The play must have touched no track but the free one.
            EXPECT_EQ(MIX_GetTrackAudio(tracks[i]), hum.audio()) << i;
        }
}

TEST_F(SoundEffects, PausedTracksAreNotFree) {
    CaptureStdout();
    ASSERT_TRUE(sound_init());
    GetCapturedStdout();
    sound_effect e(put("sfx/tone.wav", tone_wav(2000)).c_str());
    const auto &tracks = sound_effect_tracks();
    e.play();
    ASSERT_TRUE(MIX_PauseTrack(tracks[0]));
    // Taking track 0 again would throw away the paused sound, so this play must move on to track
    // 1.
    e.play();
    EXPECT_TRUE(MIX_TrackPaused(tracks[0]));
    EXPECT_TRUE(MIX_TrackPlaying(tracks[1]));
}

TEST_F(SoundEffects, SoundSwitchedOffPlaysNothing) {
    CaptureStdout();
    ASSERT_TRUE(sound_init());
    GetCapturedStdout();
    sound_effect e(put("sfx/tone.wav", tone_wav(500)).c_str());
    ASSERT_NE(e.audio(), nullptr);
    // The effect was loaded while sound was on, and the switch is looked at on each play: turning
    // it back on below is enough, without loading again.
    settings.no_sound = true;
    e.play();
    EXPECT_EQ(busy_tracks(), 0);
    settings.no_sound = false;
    e.play();
    EXPECT_EQ(busy_tracks(), 1);
}

TEST_F(SoundEffects, MuteGuardsNestAndStayOnTheirThread) {
    CaptureStdout();
    ASSERT_TRUE(sound_init());
    GetCapturedStdout();
    sound_effect e(put("sfx/tone.wav", tone_wav(2000)).c_str());
    ASSERT_NE(e.audio(), nullptr);

    EXPECT_FALSE(ScopedSoundMute::is_muted());
    {
        ScopedSoundMute outer(true);
        e.play();
        EXPECT_EQ(busy_tracks(), 0);
        {
            // The innermost guard decides, so one made with false lets sounds through although the
            // outer guard mutes. When a guard goes out of scope, the state from before it returns.
            ScopedSoundMute inner(false);
            e.play();
            EXPECT_EQ(busy_tracks(), 1);
            {
                ScopedSoundMute innermost(true);
                e.play();
                // The count is still the 1 from the play before; the muted play added nothing.
                EXPECT_EQ(busy_tracks(), 1);
            }
            EXPECT_FALSE(ScopedSoundMute::is_muted());
        }
        EXPECT_TRUE(ScopedSoundMute::is_muted());

        // Another thread is not muted by this one's guard.
        bool other_muted = true;
        // Joined at once, so the flag is written before it is read and this thread's guard is in
        // force the whole time.
        std::thread([&] { other_muted = ScopedSoundMute::is_muted(); }).join();
        EXPECT_FALSE(other_muted);
        e.play();
        EXPECT_EQ(busy_tracks(), 1);
    }
    EXPECT_FALSE(ScopedSoundMute::is_muted());
}

TEST_F(SoundEffects, DeletingAPlayingEffectStopsItAndFreesItsTrack) {
    CaptureStdout();
    ASSERT_TRUE(sound_init());
    GetCapturedStdout();
    auto gone = std::make_unique<sound_effect>(put("sfx/gone.wav", tone_wav(3000)).c_str());
    sound_effect stays(put("sfx/stays.wav", tone_wav(3000)).c_str());
    const auto &tracks = sound_effect_tracks();
    // The plays are interleaved: tracks 0 and 2 hold one effect and track 1 the other. Deleting
    // the first must find both of its tracks and pass over the one in between.
    gone->play();
    stays.play();
    gone->play();
    ASSERT_EQ(busy_tracks(), 3);

    gone.reset();
    EXPECT_FALSE(track_busy(tracks[0]));
    EXPECT_FALSE(track_busy(tracks[2]));
    // Being stopped is not enough: the track must also let go of the sound, which is gone with the
    // effect.
    EXPECT_EQ(MIX_GetTrackAudio(tracks[0]), nullptr);
    EXPECT_EQ(MIX_GetTrackAudio(tracks[2]), nullptr);
    EXPECT_TRUE(MIX_TrackPlaying(tracks[1]));
    EXPECT_EQ(MIX_GetTrackAudio(tracks[1]), stays.audio());
    // Tracks 0 and 2 are both free now, and the search from the front takes 0.
    stays.play();
    EXPECT_EQ(MIX_GetTrackAudio(tracks[0]), stays.audio());
}

TEST_F(SoundEffects, EffectsOutlivingTheDeviceAreHarmless) {
    CaptureStdout();
    ASSERT_TRUE(sound_init());
    GetCapturedStdout();
    auto e = std::make_unique<sound_effect>(put("sfx/tone.wav", tone_wav(1000)).c_str());
    e->play();
    // Closes the device while the effect is still playing. The play and the deletion that follow
    // must both do without a mixer and must not touch the sound again.
    sound_uninit();
    e->play();
    e.reset();  // the library already freed the sound with the device
}
