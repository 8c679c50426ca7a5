// Checks of the audio files that levels, scripts and network hosts name,
// made before the mixer library's decoders see them: those trust some of
// the fields (a WAV file with no channels makes one divide by zero, and a
// broken MIDI file is parsed again, with an error, every time its loop
// comes round).
#pragma once

#include <string>

struct SDL_IOStream;

// Each reads the stream from its start and gives why the file cannot be
// played, or empty when it can; the stream's position is left anywhere.
//
// A WAV file: the RIFF header, chunks inside the file, one format chunk and
// a data chunk that the file holds whole, 1 to 8 channels, a sample rate up to 384000 Hz, a block size,
// an encoding with a sample size the decoder handles soundly (integer
// PCM, floating point or ADPCM; not A-law or mu-law), and text fields of a
// "LIST" chunk that end inside it.  Loop points ("smpl" chunks) are not
// checked: the loaders tell the decoder to pass over them.
std::string wav_problem(SDL_IOStream *io);
// A standard MIDI file: its header, as many tracks as it names, every chunk
// inside the file, and every event of every track whole inside its track
// with a status byte (given or running) and data bytes below 0x80.
std::string midi_problem(SDL_IOStream *io);
// What a file named as music holds, by its first bytes.
enum class AudioFileKind { unknown, wav, midi };
// wav_problem for a file that starts with "RIFF" or "WAVE" (which the WAV
// decoder takes too, and the check refuses), midi_problem for one that
// starts with "MThd".  Anything else (Ogg, MP3, FLAC, module data, the
// other formats the mixer library decodes) is refused: only the WAV and
// MIDI decoders ever see a file that a level, a script or a host names.
// `kind`, when given, receives the kind of a file that passes.
std::string audio_file_problem(SDL_IOStream *io, AudioFileKind *kind = nullptr);
