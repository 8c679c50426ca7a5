/*
 * Turns named WAV files into effects that play on a shared pool of mixer tracks. sound_init opens
 * the device and fills the pool, a sound_effect checks and decodes its file when constructed, and
 * play borrows the first idle track. The mixer pointer is the common switch: while it is null,
 * loading, playing and destroying an effect do nothing. So sound_init has to run before effects
 * are constructed, since one made earlier stays empty, and the data directory has to be set before
 * that.
 */
#include "platform/sound.h"

#include <SDL3/SDL.h>
#include <SDL3_mixer/SDL_mixer.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "media/file.h"
#include "platform/music.h"
#include "platform/settings.h"
#include "platform/sound_files.h"

namespace fs = std::filesystem;

thread_local bool ScopedSoundMute::muted = false;

// The old flag is saved before the new one is written, which lets guards nest: inside a muting
// guard, one given false lets sounds through, and its end brings the mute back.
ScopedSoundMute::ScopedSoundMute(bool mute) : previous_(muted) { muted = mute; }
ScopedSoundMute::~ScopedSoundMute() { muted = previous_; }
bool ScopedSoundMute::is_muted() { return muted; }

namespace {

// Upper limit on effects heard at once; the pool is smaller if the mixer cannot create them all.
constexpr int kEffectTracks = 50;
constexpr const char *kFallbackDataDir = "/build-windows/data";

MIX_Mixer *mixer = nullptr;
std::vector<MIX_Track *> sfx_tracks;

std::string data_prefix() {
    const char *p = get_filename_prefix();
    // Building a std::string from a null pointer is undefined, so null becomes an empty prefix.
    return p ? p : "";
}

bool regular_file(const fs::path &p) {
    // With an error code the query does not throw; a path that cannot be examined counts as no
    // file.
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

}  // namespace

bool sound_is_initialized() { return mixer != nullptr; }
MIX_Mixer *sound_mixer() { return mixer; }
const std::vector<MIX_Track *> &sound_effect_tracks() { return sfx_tracks; }

bool audio_name_allowed(const std::string &name) {
    if (name.empty()) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    // Refuses "C:name" as well as "C:/name". The cast is needed because isalpha is undefined for
    // negative char values.
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        return false;
    // No ".." component, with either separator.
    size_t start = 0;
    // Compares whole components, so "a..b" passes while "sfx/../x" stops at its second component,
    // characters 4 and 5. When a name ends in a separator, start equals the size and the last
    // component is empty.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (end - start == 2 && name.compare(start, 2, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

fs::path resolve_audio_path(const std::string &name) {
    if (!audio_name_allowed(name)) return {};
    fs::path candidate = fs::path(data_prefix()) / name;
    if (regular_file(candidate)) return candidate;
    fs::path fallback = fs::path(kFallbackDataDir) / name;
    if (regular_file(fallback)) return fallback;
    // With no file in either place the first path is returned, so that opening it fails with an
    // ordinary error; an empty path is kept for refused names.
    return candidate;
}

float sound_gain(float volume) {
    // clamp would hand a NaN straight back, since every comparison with it is false.
    if (std::isnan(volume)) return 0.0f;
    return std::clamp(volume, 0.0f, 1.0f);
}

StereoGains sound_pan_gains(int pan) {
    pan = std::clamp(pan, 0, 255);
    // The two gains add up to 1: the default pan of 128 gives about 0.502 left and 0.498 right,
    // and 300 is held at 255, giving 1 and 0.
    return {static_cast<float>(pan) / 255.0f, static_cast<float>(255 - pan) / 255.0f};
}

float sound_pitch_ratio(float pitch) {
    if (std::isnan(pitch)) return 1.0f;
    return std::clamp(pitch, 0.01f, 100.0f);
}

bool sound_init() {
    if (mixer) return true;

    const std::string sfx_dir = data_prefix() + "sfx";
    std::error_code ec;
    // Checked before the library is started, so there is nothing to undo on this way out.
    if (!fs::exists(sfx_dir, ec)) {
        std::printf("Sound: Disabled (couldn't find the sfx directory %s)\n", sfx_dir.c_str());
        return false;
    }
    if (!MIX_Init()) {
        std::printf("Sound: Unable to initialize SDL_mixer - %s\nSound: Disabled (error)\n", SDL_GetError());
        return false;
    }
    SDL_AudioSpec spec{};
    spec.format = SDL_AUDIO_S16LE;
    spec.channels = settings.audio.mono ? 1 : 2;
    spec.freq = 44100;
    mixer = MIX_CreateMixerDevice(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec);
    if (!mixer) {
        MIX_Quit();
        std::printf("Sound: Unable to open audio - %s\nSound: Disabled (error)\n", SDL_GetError());
        return false;
    }

    // Failed music is reported but not fatal: effects still work on the open device.
    if (!music_init(mixer)) std::printf("Sound: Music initialization failed: %s\n", SDL_GetError());

    sfx_tracks.reserve(kEffectTracks);
    for (int i = 0; i < kEffectTracks; i++) {
        MIX_Track *track = MIX_CreateTrack(mixer);
        if (!track) {
            std::printf("Sound: Could only create %zu sound-effect tracks: %s\n", sfx_tracks.size(), SDL_GetError());
            break;
        }
        sfx_tracks.push_back(track);
    }
    return true;
}

void sound_uninit() {
    if (!mixer) return;
    // Destroying the mixer stops every track, which runs the stopped
    // callbacks of fading music; those must leave the tracks to the mixer.
    music_mixer_closing();
    MIX_DestroyMixer(mixer);
    mixer = nullptr;
    music_uninit();
    // The tracks went with the mixer, so the pointers are only forgotten here, not destroyed one
    // by one.
    sfx_tracks.clear();
    MIX_Quit();
}

sound_effect::sound_effect(const char *filename) {
    if (!mixer) return;
    if (!filename) {
        std::printf("Failed to load sound from file %s: %s\n", "(null)", "no file name");
        return;
    }
    fs::path path = resolve_audio_path(filename);
    if (path.empty()) {
        std::printf("Failed to load sound from file %s: %s\n", filename,
                    "refused: only relative names inside the data directory (no absolute name, drive or \"..\")");
        return;
    }
    SDL_IOStream *io = SDL_IOFromFile(path.c_str(), "rb");
    if (!io) {
        std::printf("Failed to load sound from file %s: %s\n", filename, SDL_GetError());
        return;
    }
    const std::string problem = wav_problem(io);
    // The check has moved the read position, so the stream is rewound before the decoder gets it.
    if (!problem.empty() || SDL_SeekIO(io, 0, SDL_IO_SEEK_SET) != 0) {
        SDL_CloseIO(io);
        std::printf("Failed to load sound from file %s: %s\n", filename,
                    problem.empty() ? SDL_GetError() : problem.c_str());
        return;
    }
    // Decoded whole now, by the WAV decoder only, and played once: loop
    // points inside the file are not followed.
    SDL_PropertiesID props = SDL_CreateProperties();
    // The chain stops at the first property that fails. Once all are set the loader is the one to
    // close io; if any is not, the load is skipped and io is closed below, so it is closed once
    // either way.
    bool set = props != 0 && SDL_SetPointerProperty(props, MIX_PROP_AUDIO_LOAD_IOSTREAM_POINTER, io) &&
               SDL_SetBooleanProperty(props, MIX_PROP_AUDIO_LOAD_CLOSEIO_BOOLEAN, true) &&
               SDL_SetBooleanProperty(props, MIX_PROP_AUDIO_LOAD_PREDECODE_BOOLEAN, true) &&
               SDL_SetBooleanProperty(props, MIX_PROP_AUDIO_LOAD_IGNORE_LOOPS_BOOLEAN, true) &&
               SDL_SetPointerProperty(props, MIX_PROP_AUDIO_LOAD_PREFERRED_MIXER_POINTER, mixer) &&
               SDL_SetStringProperty(props, MIX_PROP_AUDIO_DECODER_STRING, "WAV");
    if (set) {
        audio_ = MIX_LoadAudioWithProperties(props);
    } else {
        SDL_CloseIO(io);
    }
    if (props) SDL_DestroyProperties(props);
    if (!audio_) std::printf("Failed to load sound from file %s: %s\n", filename, SDL_GetError());
}

sound_effect::~sound_effect() {
    // After sound_uninit the library is shut down, so an effect that outlives it makes no mixer
    // call.
    if (!mixer || !audio_) return;
    for (MIX_Track *track : sfx_tracks) {
        // A track keeps its audio after the sound has ended, so idle tracks can match too; they
        // are detached before the audio is destroyed.
        if (MIX_GetTrackAudio(track) == audio_) {
            MIX_StopTrack(track, 0);
            MIX_SetTrackAudio(track, nullptr);
        }
    }
    MIX_DestroyAudio(audio_);
}

void sound_effect::play(float volume, float pitch, int pan) {
    if (ScopedSoundMute::muted || !mixer || settings.no_sound || !audio_) return;

    MIX_Track *track = nullptr;
    for (MIX_Track *t : sfx_tracks) {
        // A paused track does not count as playing, so it is tested separately; otherwise its
        // sound would be replaced.
        if (!MIX_TrackPlaying(t) && !MIX_TrackPaused(t)) {
            track = t;
            break;
        }
    }
    if (!track) return;  // a busy pool drops the sound

    if (!MIX_SetTrackAudio(track, audio_)) {
        std::printf("Failed to play sound: %s\n", SDL_GetError());
        return;
    }
    // A track keeps the gain, stereo and rate of its previous sound, so all three are set again
    // before each start.
    MIX_SetTrackGain(track, sound_gain(volume));
    StereoGains g = sound_pan_gains(pan);
    MIX_StereoGains gains{g.left, g.right};
    MIX_SetTrackStereo(track, &gains);
    MIX_SetTrackFrequencyRatio(track, sound_pitch_ratio(pitch));
    if (!MIX_PlayTrack(track, 0)) std::printf("Failed to play sound: %s\n", SDL_GetError());
}
