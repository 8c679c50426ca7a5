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

namespace fs = std::filesystem;

thread_local bool ScopedSoundMute::muted = false;

namespace {

constexpr int kEffectTracks = 50;
constexpr const char *kFallbackDataDir = "/build-windows/data";

MIX_Mixer *mixer = nullptr;
std::vector<MIX_Track *> sfx_tracks;

std::string data_prefix() {
    const char *p = get_filename_prefix();
    return p ? p : "";
}

bool regular_file(const fs::path &p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

uint32_t le32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint16_t le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Why the file on the stream is not a WAV file the decoder can be given
// safely, or empty.  The decoder trusts some format fields (a channel count
// of 0, for one, makes it divide by zero), so the layout is checked first:
// the RIFF header, chunks that lie inside the file, a format chunk and a
// data chunk, and format fields inside the ranges the decoder handles.
std::string wav_problem(SDL_IOStream *io) {
    const Sint64 size = SDL_GetIOSize(io);
    uint8_t head[12];
    if (size < 12 || SDL_ReadIO(io, head, 12) != 12) return "too short to be a WAV file";
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return "not a RIFF WAVE file";

    bool have_format = false, have_data = false;
    uint16_t encoding = 0, channels = 0, block_align = 0, bits = 0;
    uint32_t rate = 0;
    Sint64 at = 12;
    while (at + 8 <= size) {
        uint8_t chunk[8];
        if (SDL_SeekIO(io, at, SDL_IO_SEEK_SET) != at || SDL_ReadIO(io, chunk, 8) != 8) return "unreadable chunk";
        const uint32_t length = le32(chunk + 4);
        const Sint64 body = at + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16 || body + length > size) return "damaged format chunk";
            uint8_t fmt[40] = {};
            const size_t want = length < sizeof fmt ? length : sizeof fmt;
            if (SDL_ReadIO(io, fmt, want) != want) return "damaged format chunk";
            encoding = le16(fmt);
            channels = le16(fmt + 2);
            rate = le32(fmt + 4);
            block_align = le16(fmt + 12);
            bits = le16(fmt + 14);
            if (encoding == 0xFFFE) {  // extensible: the real encoding leads the sub-format
                if (want < 40) return "damaged format chunk";
                encoding = le16(fmt + 24);
            }
            have_format = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            have_data = true;
        }
        if (length == 0) break;
        at = body + length + (length & 1);
    }
    if (!have_format) return "no format chunk";
    if (!have_data) return "no sound data";
    if (channels < 1 || channels > 8) return "unsupported channel count " + std::to_string(channels);
    if (rate < 1 || rate > 384000) return "unsupported sample rate " + std::to_string(rate);
    if (block_align == 0) return "zero block size";
    bool bits_ok = false;
    switch (encoding) {
    case 1: bits_ok = bits == 8 || bits == 16 || bits == 24 || bits == 32; break;  // PCM
    case 3: bits_ok = bits == 32 || bits == 64; break;                             // IEEE float
    case 6:                                                                         // A-law
    case 7: bits_ok = bits == 8; break;                                             // mu-law
    case 2:                                                                         // MS ADPCM
    case 0x11: bits_ok = bits == 4; break;                                          // IMA ADPCM
    default: return "unsupported encoding " + std::to_string(encoding);
    }
    if (!bits_ok) return "unsupported sample size of " + std::to_string(bits) + " bits";
    return {};
}

}  // namespace

bool sound_set_thread_mute(bool on) {
    bool previous = ScopedSoundMute::muted;
    ScopedSoundMute::muted = on;
    return previous;
}

bool sound_is_initialized() { return mixer != nullptr; }
MIX_Mixer *sound_mixer() { return mixer; }
const std::vector<MIX_Track *> &sound_effect_tracks() { return sfx_tracks; }

bool audio_name_allowed(const std::string &name) {
    if (name.empty()) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        return false;
    // No ".." component, with either separator.
    size_t start = 0;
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
    return candidate;
}

float sound_gain(float volume) {
    if (std::isnan(volume)) return 0.0f;
    return std::clamp(volume, 0.0f, 1.0f);
}

StereoGains sound_pan_gains(int pan) {
    pan = std::clamp(pan, 0, 255);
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
    if (!problem.empty() || SDL_SeekIO(io, 0, SDL_IO_SEEK_SET) != 0) {
        SDL_CloseIO(io);
        std::printf("Failed to load sound from file %s: %s\n", filename,
                    problem.empty() ? SDL_GetError() : problem.c_str());
        return;
    }
    // Decoded whole now, by the WAV decoder only, and played once: loop
    // points inside the file are not followed.
    SDL_PropertiesID props = SDL_CreateProperties();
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
    if (!mixer || !audio_) return;
    for (MIX_Track *track : sfx_tracks) {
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
    MIX_SetTrackGain(track, sound_gain(volume));
    StereoGains g = sound_pan_gains(pan);
    MIX_StereoGains gains{g.left, g.right};
    MIX_SetTrackStereo(track, &gains);
    MIX_SetTrackFrequencyRatio(track, sound_pitch_ratio(pitch));
    if (!MIX_PlayTrack(track, 0)) std::printf("Failed to play sound: %s\n", SDL_GetError());
}
