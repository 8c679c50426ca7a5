#pragma once
// Sound effects synthesised in code and written as WAV files under "sfx",
// and music written as standard MIDI files under "music" (the game plays
// them through a General MIDI SoundFont).

#include <cstdint>
#include <string>
#include <vector>

namespace datagen {

constexpr int kSampleRate = 22050;

// A mono 16-bit PCM WAV file of the samples (-1 to 1, clipped).
std::vector<uint8_t> wav_file(const std::vector<float> &samples);

// Every effect: "sfx/<name>.wav".
bool make_sounds();
// Every song: "music/intro.mid", "music/ferox00.mid", "music/ferox01.mid",
// "music/victory.mid".
bool make_music();

// The names of the effects that make_sounds writes, without directory or
// extension.
std::vector<std::string> sound_names();

// A MIDI song in the making: notes on channels, turned into a format 1
// file with one track per channel and a tempo track.
class Song {
public:
    Song(int bpm, int ticks_per_beat = 96) : m_bpm(bpm), m_tpb(ticks_per_beat) {}
    int tpb() const { return m_tpb; }
    // General MIDI program (0-127) of a channel; channel 9 is the drums.
    void program(int channel, int prog) { m_programs.push_back({channel, prog}); }
    void note(int channel, int start, int length, int pitch, int velocity);
    std::vector<uint8_t> file() const;

private:
    struct Note {
        int channel, start, length, pitch, velocity;
    };
    int m_bpm, m_tpb;
    std::vector<std::pair<int, int>> m_programs;
    std::vector<Note> m_notes;
};

}  // namespace datagen
