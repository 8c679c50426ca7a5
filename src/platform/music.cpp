/*
 * Plays songs through SDL_mixer, each with an audio and a track that the song owns until it is
 * stopped, reloaded or destroyed. A playing track is then handed to a list of retired records,
 * fades out, and is cleaned up by a callback that returns it to a small pool of idle tracks. Pool
 * and list are shared with the audio thread and guarded by one mutex. music_init must come before
 * songs are loaded, since it supplies the mixer and that mutex. music_mixer_closing must come
 * before the mixer is destroyed, and music_uninit then forgets what remains.
 */
#include "platform/music.h"

#include <SDL3/SDL.h>
#include <SDL3_mixer/SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <new>
#include <system_error>
#include <vector>

#include "media/file.h"
#include "platform/settings.h"
#include "platform/sound.h"
#include "platform/sound_files.h"

namespace fs = std::filesystem;

const char *const DEFAULT_SOUNDFONT = "MuseScore.sf3";

song *current_song = nullptr;

namespace {

// Both the number of tracks made in advance and the most the pool keeps; tracks released beyond it
// are destroyed.
constexpr size_t kIdleTracks = 2;
// Used for the fade in of every start and for a fade out when the caller gives no positive length.
constexpr int kFadeMs = 100;
// The FluidSynth decoder's load property naming its SoundFont file.
constexpr const char *kSoundFontPathProperty = "SDL_mixer.decoder.fluidsynth.soundfont_path";

// A track that fades out after its song let go of it, with the audio it
// plays; owned by the retired list until the track's stopped callback.
struct RetiredMusic {
    MIX_Track *track;
    MIX_Audio *audio;
};

// The pool and the retired list are touched by the audio thread's stopped
// callback, which may still run while the process exits: they are never
// destroyed.
struct MusicState {
    MIX_Mixer *mixer = nullptr;
    SDL_Mutex *mutex = nullptr;
    bool fluidsynth_available = false;
    // The decoder that plays MIDI files: FluidSynth, else another MIDI
    // decoder of the mixer library; empty when it has none.
    std::string midi_decoder;
    bool closing = false;
    std::string soundfont_path;
    std::vector<MIX_Track *> tracks;
    std::vector<RetiredMusic *> retired;
};
MusicState &music = *new MusicState;

// Holds the mutex for a scope. Functions that may run before music_init or after music_uninit test
// music.mutex first.
class MusicLock {
public:
    MusicLock() { SDL_LockMutex(music.mutex); }
    ~MusicLock() { SDL_UnlockMutex(music.mutex); }
    MusicLock(const MusicLock &) = delete;
    MusicLock &operator=(const MusicLock &) = delete;
};

float clamp_gain(float volume) {
    // std::clamp would hand a NaN through, as comparisons with it are false. Otherwise 1.7 becomes
    // 1 and -0.2 becomes 0.
    if (std::isnan(volume)) return 0.0f;
    return std::clamp(volume, 0.0f, 1.0f);
}

fs::path soundfont_dir() {
    const char *p = get_filename_prefix();
    return fs::path(p ? p : "") / "soundfonts";
}

// Only unlists the record; deleting it stays with the caller.
void remove_retired(RetiredMusic *record) {
    MusicLock lock;
    auto it = std::find(music.retired.begin(), music.retired.end(), record);
    if (it != music.retired.end()) music.retired.erase(it);
}

// Back to the idle pool while it has room, else destroyed.
void release_music_track(MIX_Track *track) {
    if (!track) return;
    // Taken off before the stop below, so that stopping cannot call back with a record the caller
    // is about to delete.
    MIX_SetTrackStoppedCallback(track, nullptr, nullptr);
    // A paused track would otherwise stay paused when it is taken again.
    MIX_StopTrack(track, 0);
    // An idle track must not hold on to its last audio, which the callers destroy next.
    MIX_SetTrackAudio(track, nullptr);
    bool kept = false;
    // Without a mutex there is no pool, and the track is destroyed below.
    if (music.mutex) {
        MusicLock lock;
        if (music.mixer && music.tracks.size() < kIdleTracks) {
            music.tracks.push_back(track);
            kept = true;
        }
    }
    if (!kept) MIX_DestroyTrack(track);
}

// Ends the life of a retired track: it frees the audio, unlists the record, hands on the track and
// deletes the record last. The callback is cleared first, as a track reused from the pool would
// otherwise call back with a deleted record.
void SDLCALL retired_music_stopped(void *userdata, MIX_Track *track) {
    auto *record = static_cast<RetiredMusic *>(userdata);
    MIX_SetTrackStoppedCallback(track, nullptr, nullptr);
    MIX_SetTrackAudio(track, nullptr);
    MIX_DestroyAudio(record->audio);
    bool kept = false;
    {
        MusicLock lock;
        auto it = std::find(music.retired.begin(), music.retired.end(), record);
        if (it != music.retired.end()) music.retired.erase(it);
        if (music.closing) {
            // The mixer is stopping every track on its way out and destroys
            // them all itself; destroying one here would pull it out from
            // under that loop.
            kept = true;
        } else if (music.mixer && music.tracks.size() < kIdleTracks) {
            music.tracks.push_back(track);
            kept = true;
        }
    }
    if (!kept) MIX_DestroyTrack(track);
    delete record;
}

void free_playback(song::Playback &p) {
    // The track goes first because it still refers to the audio. Emptying `p` makes a second call
    // harmless.
    release_music_track(p.track);
    if (p.audio) MIX_DestroyAudio(p.audio);
    p = {};
}

// Gives up a song's track and audio: a playing track fades out over
// fade_ms and finishes on the audio thread, anything else goes at once.
void dispose_music(song::Playback &p, int fade_ms) {
    if (!p.track) {
        if (p.audio) MIX_DestroyAudio(p.audio);
        p.audio = nullptr;
        return;
    }
    // A paused track does not advance through a fade, so its stopped callback could not be relied
    // on to free it.
    if (MIX_TrackPlaying(p.track) && !MIX_TrackPaused(p.track)) {
        // This runs from the song's destructor, so running out of memory must not throw. Without a
        // record the music just stops at once, with no fade.
        auto *record = new (std::nothrow) RetiredMusic{p.track, p.audio};
        if (record) {
            const Sint64 fade_state = MIX_GetTrackFadeFrames(p.track);
            bool listed = false;
            {
                MusicLock lock;
                try {
                    // Listed before the callback is installed, since the audio thread may run it
                    // right away. Listing afterwards could leave a deleted record in the list.
                    music.retired.push_back(record);
                    listed = true;
                } catch (const std::bad_alloc &) {
                }
            }
            if (listed) {
                MIX_Track *track = p.track;
                MIX_Audio *audio = p.audio;
                // From here on the record speaks for the track and audio, and the song must no
                // longer reach them.
                p = {};
                if (!MIX_SetTrackStoppedCallback(track, retired_music_stopped, record)) {
                    // No callback will come, so everything it would have freed is freed here.
                    remove_retired(record);
                    MIX_StopTrack(track, 0);
                    release_music_track(track);
                    if (audio) MIX_DestroyAudio(audio);
                    delete record;
                    return;
                }
                if (fade_state < 0) return;  // already fading out: its callback finishes it
                // The fade is given in the track's own frames: 100 ms at 48000 Hz is 4800.
                if (!MIX_StopTrack(track, MIX_TrackMSToFrames(track, fade_ms))) {
                    // The callback is removed before the record is deleted, so that only this path
                    // frees the track and audio.
                    MIX_SetTrackStoppedCallback(track, nullptr, nullptr);
                    remove_retired(record);
                    release_music_track(track);
                    if (audio) MIX_DestroyAudio(audio);
                    delete record;
                }
                return;
            }
            delete record;
        }
        MIX_StopTrack(p.track, 0);
    }
    free_playback(p);
}

}  // namespace

bool music_fluidsynth_available() { return music.fluidsynth_available; }
const std::string &music_soundfont_path() { return music.soundfont_path; }

size_t music_idle_track_count() {
    // Zero before music_init and after music_uninit, when there is no mutex to take.
    if (!music.mutex) return 0;
    MusicLock lock;
    return music.tracks.size();
}

size_t music_retired_count() {
    if (!music.mutex) return 0;
    MusicLock lock;
    return music.retired.size();
}

// Prefers DEFAULT_SOUNDFONT, else takes the smallest .sf2 or .sf3 name, because directory order is
// unspecified. Names compare by byte: of "b.sf2" and "A.sf3" the second wins. Gives an empty
// string when there is no match or the directory cannot be read.
std::string default_soundfont_name(const fs::path &dir) {
    std::error_code ec;
    if (fs::is_regular_file(dir / DEFAULT_SOUNDFONT, ec)) return DEFAULT_SOUNDFONT;
    std::vector<std::string> names;
    fs::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec)) continue;
        std::string ext = it->path().extension().string();
        // The extension is lowered so that "X.SF2" counts too. The unsigned char parameter
        // matters, as tolower is undefined for negative values other than EOF.
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (ext == ".sf2" || ext == ".sf3") names.push_back(it->path().filename().string());
    }
    if (names.empty()) return {};
    return *std::min_element(names.begin(), names.end());
}

// Fails only when the mutex cannot be made. Missing decoders, SoundFonts or idle tracks are merely
// reported, and load deals with their absence later.
bool music_init(MIX_Mixer *mixer) {
    music.mixer = mixer;
    music.closing = false;
    music.mutex = SDL_CreateMutex();
    if (!music.mutex) {
        music.mixer = nullptr;
        return false;
    }

    const int count = MIX_GetNumAudioDecoders();
    music.fluidsynth_available = false;
    music.midi_decoder.clear();
    bool timidity = false;
    if (count <= 0) {
        std::printf("Sound: No music decoders available!\n");
    } else {
        std::printf("Sound: Audio decoders:");
        for (int i = 0; i < count; i++) {
            const char *decoder = MIX_GetAudioDecoder(i);
            if (!decoder) decoder = "?";
            std::printf("%s%s", i == 0 ? " " : ", ", decoder);
            if (std::string(decoder) == "FLUIDSYNTH") music.fluidsynth_available = true;
            if (std::string(decoder) == "TIMIDITY") timidity = true;
        }
        std::printf("\n");
    }
    if (music.fluidsynth_available)
        music.midi_decoder = "FLUIDSYNTH";
    else if (timidity)
        music.midi_decoder = "TIMIDITY";

    if (!music.fluidsynth_available) {
        music.soundfont_path.clear();
        std::printf("Sound: FluidSynth is unavailable; using available SDL_mixer decoders.\n");
    } else {
        const std::string fallback = default_soundfont_name(soundfont_dir());
        const std::string chosen = settings.audio.soundfont;
        // A saved choice that is refused gives way to the fallback, which is then written to the
        // settings. An empty fallback is accepted as well and clears the path.
        if (chosen.empty() || !sound_set_soundfont(chosen)) {
            if (sound_set_soundfont(fallback)) settings.SetSoundFont(fallback);
        }
    }

    for (size_t made = 0; made < kIdleTracks; made++) {
        MIX_Track *track = MIX_CreateTrack(mixer);
        if (!track) {
            std::printf("Sound: Could only create %zu reusable music tracks: %s\n", made, SDL_GetError());
            break;
        }
        MusicLock lock;
        music.tracks.push_back(track);
    }
    return true;
}

// Tells retired_music_stopped to leave tracks to the mixer, so it has to be called before the
// mixer starts to stop them.
void music_mixer_closing() {
    if (!music.mutex) return;
    MusicLock lock;
    music.closing = true;
}

void music_uninit() {
    if (music.mutex) {
        MusicLock lock;
        music.mixer = nullptr;
        // Forgotten, not destroyed: the tracks belong to the mixer. The retired records still
        // listed are those whose callback has not run, so their audio and memory are freed here.
        music.tracks.clear();
        for (RetiredMusic *record : music.retired) {
            if (record->audio) MIX_DestroyAudio(record->audio);
            delete record;
        }
        music.retired.clear();
    }
    music.mixer = nullptr;
    music.fluidsynth_available = false;
    music.midi_decoder.clear();
    music.closing = false;
    music.soundfont_path.clear();
    // Outside the block above, because its lock has to be released before the mutex is destroyed.
    if (music.mutex) SDL_DestroyMutex(music.mutex);
    music.mutex = nullptr;
}

// An empty name selects the default; a relative one is looked up in the soundfonts directory. A
// refusal leaves the previous path in place. Songs already loaded are not touched, since load is
// what reads the path; reload applies a new one.
bool sound_set_soundfont(const std::string &name) {
    std::string resolved;
    if (!name.empty()) {
        try {
            fs::path p(name);
            fs::path full = p.is_absolute() ? p : soundfont_dir() / p;
            std::error_code ec;
            if (!fs::is_regular_file(full, ec)) {
                std::printf("Sound: Soundfont not found: %s\n", full.string().c_str());
                return false;
            }
            resolved = full.string();
        } catch (const std::exception &e) {
            std::printf("Sound: Soundfont not found: %s\n", name.c_str());
            return false;
        }
    }
    // Until sound is initialized the path is stored without this test.
    if (sound_is_initialized() && !resolved.empty() && !music.fluidsynth_available) {
        std::printf("Sound: FluidSynth MIDI decoder is unavailable; cannot use SoundFont: %s\n", resolved.c_str());
        return false;
    }
    music.soundfont_path = resolved;
    if (resolved.empty())
        std::printf("Sound: Using the default SoundFont.\n");
    else
        std::printf("Sound: Using SoundFont: %s\n", resolved.c_str());
    return true;
}

// A failed load is only reported in the output. The song then has no track, and play does nothing.
song::song(const char *filename) : name_(filename ? filename : "") { load(); }

song::~song() {
    if (sound_is_initialized()) dispose_music(playback_, kFadeMs);
    // Without sound the mixer library has already freed the track and audio.
    playback_ = {};
}

// Succeeds only with both audio and track in place. If the failure comes after the audio was made,
// the audio stays in playback_ and is freed by the next load or when the song lets go.
bool song::load() {
    if (!music.mixer || name_.empty()) return false;
    // A second load lets go of what the first one got.
    if (playback_.track || playback_.audio) free_playback(playback_);
    try {
        const fs::path path = resolve_audio_path(name_);
        SDL_IOStream *io = nullptr;
        // Sets an SDL error so that a refused name and a failed open share the message below.
        if (path.empty())
            SDL_SetError("refused: only relative names inside the data directory (no absolute name, drive or \"..\")");
        else
            io = SDL_IOFromFile(path.c_str(), "rb");
        if (!io) {
            std::printf("Sound: ERROR - could not create IO stream for %s: %s\n", name_.c_str(), SDL_GetError());
            return false;
        }
        // Only the WAV and MIDI decoders see a named file: the checks
        // refuse every other kind, and the decoder is named for the kind
        // that passed, so that no other decoder takes it either.
        AudioFileKind kind = AudioFileKind::unknown;
        std::string problem = audio_file_problem(io, &kind);
        if (problem.empty() && kind == AudioFileKind::midi && music.soundfont_path.empty() &&
            music.midi_decoder.empty())
            problem = "no MIDI decoder is available";
        // The checks have read from the stream, so the decoder needs it back at the start.
        if (!problem.empty() || SDL_SeekIO(io, 0, SDL_IO_SEEK_SET) != 0) {
            if (!problem.empty()) SDL_SetError("%s", problem.c_str());
            SDL_CloseIO(io);
            std::printf("Sound: ERROR - %s while loading %s\n", SDL_GetError(), name_.c_str());
            return false;
        }
        if (!music.soundfont_path.empty() && !music.fluidsynth_available) {
            SDL_CloseIO(io);
            std::printf("Sound: ERROR - FluidSynth is required to play %s with the selected SoundFont\n",
                        name_.c_str());
            return false;
        }
        // The load call is told to close the stream itself. That is why the path where a property
        // could not be set closes `io`, while the one after a failed load does not. Without
        // predecoding the audio is decoded as it plays, so the stream has to outlive this
        // function.
        SDL_PropertiesID props = SDL_CreateProperties();
        bool set = props != 0 && SDL_SetPointerProperty(props, MIX_PROP_AUDIO_LOAD_IOSTREAM_POINTER, io) &&
                   SDL_SetBooleanProperty(props, MIX_PROP_AUDIO_LOAD_CLOSEIO_BOOLEAN, true) &&
                   SDL_SetBooleanProperty(props, MIX_PROP_AUDIO_LOAD_PREDECODE_BOOLEAN, false) &&
                   SDL_SetBooleanProperty(props, MIX_PROP_AUDIO_LOAD_SKIP_METADATA_TAGS_BOOLEAN, true) &&
                   // Music loops whole; loop points inside a WAV file are
                   // not followed, for the decoder trusts their counts and
                   // positions and reads and writes past its buffers.
                   SDL_SetBooleanProperty(props, MIX_PROP_AUDIO_LOAD_IGNORE_LOOPS_BOOLEAN, true) &&
                   SDL_SetPointerProperty(props, MIX_PROP_AUDIO_LOAD_PREFERRED_MIXER_POINTER, music.mixer);
        if (set && !music.soundfont_path.empty()) {
            set = SDL_SetStringProperty(props, MIX_PROP_AUDIO_DECODER_STRING, "FLUIDSYNTH") &&
                  SDL_SetStringProperty(props, kSoundFontPathProperty,
                                        music.soundfont_path.c_str());
        } else if (set) {
            const char *decoder = kind == AudioFileKind::wav ? "WAV" : music.midi_decoder.c_str();
            set = SDL_SetStringProperty(props, MIX_PROP_AUDIO_DECODER_STRING, decoder);
        }
        if (!set) {
            SDL_CloseIO(io);
            if (props) SDL_DestroyProperties(props);
            return false;
        }
        MIX_Audio *audio = MIX_LoadAudioWithProperties(props);
        SDL_DestroyProperties(props);
        if (!audio) {
            std::printf("Sound: ERROR - %s while loading %s\n", SDL_GetError(), name_.c_str());
            return false;
        }
        playback_.audio = audio;

        MIX_Track *track = nullptr;
        {
            MusicLock lock;
            // An idle track is reused when there is one; creating a new one happens outside the
            // lock.
            if (!music.tracks.empty()) {
                track = music.tracks.back();
                music.tracks.pop_back();
            }
        }
        if (!track) track = MIX_CreateTrack(music.mixer);
        if (!track) {
            std::printf("Sound: ERROR - could not create music track for %s: %s\n", name_.c_str(), SDL_GetError());
            return false;
        }
        if (!MIX_SetTrackAudio(track, audio)) {
            std::printf("Sound: ERROR - could not configure music track for %s: %s\n", name_.c_str(),
                        SDL_GetError());
            release_music_track(track);
            return false;
        }
        playback_.track = track;
        return true;
    } catch (const std::exception &e) {
        std::printf("Sound: ERROR - Exception while loading %s: %s\n", name_.c_str(), e.what());
        return false;
    }
}

// Loops without end (-1) and fades in from silence. A start of 0 ms or less means the beginning;
// only reload passes another position.
bool song::start_playback(int64_t start_ms) {
    if (!sound_is_initialized() || settings.no_music || !playback_.track) return false;
    SDL_PropertiesID props = SDL_CreateProperties();
    bool ok = props != 0 && SDL_SetNumberProperty(props, MIX_PROP_PLAY_LOOPS_NUMBER, -1) &&
              SDL_SetNumberProperty(props, MIX_PROP_PLAY_FADE_IN_MILLISECONDS_NUMBER, kFadeMs) &&
              SDL_SetFloatProperty(props, MIX_PROP_PLAY_FADE_IN_START_GAIN_FLOAT, 0.0f);
    if (ok && start_ms > 0) ok = SDL_SetNumberProperty(props, MIX_PROP_PLAY_START_MILLISECOND_NUMBER, start_ms);
    if (ok) ok = MIX_PlayTrack(playback_.track, props);
    if (!ok) std::printf("Sound: ERROR - could not play music: %s\n", SDL_GetError());
    if (props) SDL_DestroyProperties(props);
    return ok;
}

void song::play(float volume) {
    if (!sound_is_initialized() || settings.no_music || !playback_.track) return;
    // The gain is set before playback starts, so the opening is not heard at a reused track's
    // earlier level.
    gain_ = clamp_gain(volume);
    MIX_SetTrackGain(playback_.track, gain_);
    start_playback(0);
}

// Gives up the track and audio as well, so play does nothing afterwards until reload has fetched
// them again. A length of 0 or less means the standard 100 ms.
void song::stop(int fade_ms) {
    if (!sound_is_initialized()) return;
    dispose_music(playback_, fade_ms > 0 ? fade_ms : kFadeMs);
}

bool song::playing() {
    // False right after stop, even while the old track can still be heard fading.
    if (!sound_is_initialized() || !playback_.track) return false;
    return MIX_TrackPlaying(playback_.track);
}

void song::set_gain(float volume) {
    // Remembered even without a track, so that reload can give it to the new one.
    gain_ = clamp_gain(volume);
    if (sound_is_initialized() && playback_.track) MIX_SetTrackGain(playback_.track, gain_);
}

// Loads the song anew and carries on at the same position, for instance after a SoundFont change.
// On failure the old playback is put back and goes on undisturbed.
bool song::reload() {
    if (!sound_is_initialized()) return false;
    Playback old = playback_;
    // Emptied because load frees whatever it finds in playback_, which would cut off the old
    // music.
    playback_ = {};
    if (!load()) {
        free_playback(playback_);
        playback_ = old;
        return false;
    }
    // With nothing playing, the new track is kept ready but not started.
    if (!old.track || !MIX_TrackPlaying(old.track)) {
        free_playback(old);
        return true;
    }
    Sint64 frames = MIX_GetTrackPlaybackPosition(old.track);
    // Negative results mean that the position is unknown, and the song then starts from the
    // beginning. Otherwise 96000 frames at 48000 Hz become 2000 ms.
    if (frames < 0) frames = 0;
    Sint64 ms = MIX_TrackFramesToMS(old.track, frames);
    if (ms < 0) ms = 0;
    MIX_SetTrackGain(playback_.track, gain_);
    // This also fails when music is switched off in the settings, and the old track is then kept.
    if (!start_playback(ms)) {
        free_playback(playback_);
        playback_ = old;
        return false;
    }
    // Retired only after the new track has started, so the two cross over: one fades out while the
    // other fades in.
    dispose_music(old, kFadeMs);
    return true;
}
