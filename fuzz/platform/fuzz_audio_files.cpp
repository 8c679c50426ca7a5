// Audio files as they arrive from a level or a network host: the checks
// must refuse whatever the mixer's WAV decoder cannot take and every file
// that is neither WAV nor MIDI (so no other decoder sees it), and whatever
// they pass must decode without a fault.

#include <SDL3/SDL.h>
#include <SDL3_mixer/SDL_mixer.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/sound_files.h"

namespace {

bool mixer_ready() {
    static const bool ready = MIX_Init();
    return ready;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!mixer_ready()) return 0;
    SDL_IOStream *io = SDL_IOFromConstMem(data, size);
    if (!io) return 0;
    const std::string midi = midi_problem(io);
    AudioFileKind kind = AudioFileKind::unknown;
    const std::string any = audio_file_problem(io, &kind);
    const std::string wav = wav_problem(io);
    const bool is_wav = size >= 4 && (std::memcmp(data, "RIFF", 4) == 0 || std::memcmp(data, "WAVE", 4) == 0);
    const bool is_midi = size >= 4 && std::memcmp(data, "MThd", 4) == 0;
    if (is_wav && any != wav) __builtin_trap();
    if (is_midi && any != midi) __builtin_trap();
    // Nothing else passes, and a file that passes is of the kind it names.
    if (!is_wav && !is_midi && any.empty()) __builtin_trap();
    if (any.empty() != (kind != AudioFileKind::unknown)) __builtin_trap();
    if (any.empty() && (kind == AudioFileKind::wav) != is_wav) __builtin_trap();
    if (wav.empty() && SDL_SeekIO(io, 0, SDL_IO_SEEK_SET) == 0) {
        // What the effects loader does with a file that passed.
        SDL_PropertiesID props = SDL_CreateProperties();
        SDL_SetPointerProperty(props, MIX_PROP_AUDIO_LOAD_IOSTREAM_POINTER, io);
        SDL_SetBooleanProperty(props, MIX_PROP_AUDIO_LOAD_CLOSEIO_BOOLEAN, true);
        SDL_SetBooleanProperty(props, MIX_PROP_AUDIO_LOAD_PREDECODE_BOOLEAN, true);
        SDL_SetBooleanProperty(props, MIX_PROP_AUDIO_LOAD_IGNORE_LOOPS_BOOLEAN, true);
        SDL_SetStringProperty(props, MIX_PROP_AUDIO_DECODER_STRING, "WAV");
        MIX_Audio *audio = MIX_LoadAudioWithProperties(props);
        SDL_DestroyProperties(props);
        if (audio) MIX_DestroyAudio(audio);
        return 0;
    }
    SDL_CloseIO(io);
    return 0;
}
