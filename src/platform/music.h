// Music: MIDI pieces played through the mixer's FluidSynth decoder with a
// SoundFont (or another MIDI decoder of the mixer without it; WAV files
// named as music play through the WAV decoder, and no file of any other
// format reaches a decoder: see sound_files.h), looping with
// a short fade-in and fading out when stopped.  A piece that fades out
// finishes on the audio library's thread; its track then goes back to a
// small pool of idle tracks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

struct MIX_Audio;
struct MIX_Mixer;
struct MIX_Track;

// The SoundFont chosen when the "soundfonts" directory holds it.
extern const char *const DEFAULT_SOUNDFONT;

// Called by sound_init with its mixer: lists the decoders, picks the
// SoundFont (the setting audio.soundfont, else the default, which is then
// stored in the setting) and makes the idle tracks.  False only when the
// lock cannot be made; music then stays silent.
bool music_init(MIX_Mixer *mixer);
// Called by sound_uninit after the mixer is gone.
void music_uninit();
// Called by sound_uninit just before it destroys the mixer: tracks that
// stop from then on are left for the mixer to destroy.
void music_mixer_closing();

// Selects the SoundFont for pieces loaded from now on: an absolute path,
// or a file of the data directory's "soundfonts" directory; empty selects
// the decoder's own default.  False (the previous choice stays) when the
// file is not there or FluidSynth is missing.
bool sound_set_soundfont(const std::string &name);

// The default SoundFont name of a directory: DEFAULT_SOUNDFONT when it is
// a regular file there, else the byte-wise first name of the regular files
// whose lower-cased extension is ".sf2" or ".sf3", else empty.
std::string default_soundfont_name(const std::filesystem::path &dir);

// State for the audio settings and for inspection.
bool music_fluidsynth_available();
const std::string &music_soundfont_path();
size_t music_idle_track_count();
size_t music_retired_count();

class song {
public:
    // Stores the name and loads it (load).
    explicit song(const char *filename);
    // Fades out over 100 ms, as stop does.
    ~song();
    song(const song &) = delete;
    song &operator=(const song &) = delete;

    // Loads the file (decoded while it plays) onto a track; false with a
    // "Sound: ERROR" line when it cannot.
    bool load();
    // Loops forever with a 100 ms fade-in at the volume (clamped to 0 ... 1);
    // nothing with music switched off.
    void play(float volume);
    // Plays as play does at the stored gain, from the given millisecond.
    bool start_playback(int64_t start_ms);
    // Fades out over fade_ms (100 when 0 or less) and gives up the track
    // and the audio.
    void stop(int fade_ms = 100);
    bool playing();
    // Stores the volume (clamped to 0 ... 1) and applies it to the track.
    void set_gain(float volume);
    // Loads anew with the current SoundFont and, when the piece was
    // playing, goes on at the same position while the old one fades out.
    bool reload();

    const std::string &name() const { return name_; }
    float gain() const { return gain_; }
    MIX_Track *track() const { return playback_.track; }
    MIX_Audio *audio() const { return playback_.audio; }

    struct Playback {
        MIX_Audio *audio = nullptr;
        MIX_Track *track = nullptr;
    };

private:
    std::string name_;
    Playback playback_;
    float gain_ = 1.0f;
};

// The piece the game plays now, or null.
extern song *current_song;
