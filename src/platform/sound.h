// Sound effects: the process's audio device, WAV effects decoded when they
// load, and a fixed pool of mixer tracks they play on with a volume, a
// pitch (a playback-rate ratio) and a stereo position.  Music shares the
// device (platform/music.h).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct MIX_Audio;
struct MIX_Mixer;
struct MIX_Track;

// Opens the audio device (signed 16-bit, 44100 Hz, stereo or mono by the
// setting audio.mono), starts music on it and makes the effect tracks.
// True when the device is open; every failure is one "Sound: " line on
// standard output and the game goes on silent.
bool sound_init();
// Closes the device, music and the effect tracks; nothing while closed.
void sound_uninit();
bool sound_is_initialized();

// The file that an audio name (an effect or a piece of music) means: the
// name under the data directory, or under the fixed development directory
// "/build-windows/data" when only that one exists.  Names come from
// scripts, levels and network hosts, so only relative names inside the
// directory are taken: an absolute name, a drive prefix or a ".."
// component gives an empty path (nothing loads from it).
std::filesystem::path resolve_audio_path(const std::string &name);
// Whether resolve_audio_path takes the name at all.
bool audio_name_allowed(const std::string &name);

// The device mixer while sound is on (null otherwise), and the effect
// tracks in the order a free one is looked for.
MIX_Mixer *sound_mixer();
const std::vector<MIX_Track *> &sound_effect_tracks();

// How play turns its arguments into track settings.
struct StereoGains {
    float left, right;
};
// Volume clamped to 0 ... 1 (a NaN is silent).
float sound_gain(float volume);
// Pan clamped to 0 ... 255: 0 fully right, 255 fully left.
StereoGains sound_pan_gains(int pan);
// Pitch clamped to 0.01 ... 100, 1 the recorded pitch (a NaN plays at 1).
float sound_pitch_ratio(float pitch);

class sound_effect {
public:
    // Loads and decodes the WAV file the name resolves to; without a device
    // the effect stays empty, a file that does not load prints
    // "Failed to load sound from file ...".
    explicit sound_effect(const char *filename);
    // Stops every effect track still playing this sound, then frees it.
    ~sound_effect();
    sound_effect(const sound_effect &) = delete;
    sound_effect &operator=(const sound_effect &) = delete;

    // Plays once on the first free effect track; with none free the sound
    // is dropped.  Callers apply the effect volume setting themselves.
    void play(float volume = 1.0f, float pitch = 1.0f, int pan = 128);

    // The decoded sound, null when the effect is empty.
    MIX_Audio *audio() const { return audio_; }

private:
    MIX_Audio *audio_ = nullptr;
};

// Silences the effects played on this thread for the guard's lifetime (or
// unsilences them, given false); the previous state comes back after.
class ScopedSoundMute {
public:
    explicit ScopedSoundMute(bool mute);
    ~ScopedSoundMute();
    ScopedSoundMute(const ScopedSoundMute &) = delete;
    ScopedSoundMute &operator=(const ScopedSoundMute &) = delete;

    // This thread's flag.  Read and written only inside the sound module
    // (the accessor is out of line), so that no other unit goes through the
    // compiler's thread-local wrapper, which the undefined-behaviour checker
    // of optimised builds misreads as a null pointer.
    static bool is_muted();
    static thread_local bool muted;

private:
    bool previous_;
};

