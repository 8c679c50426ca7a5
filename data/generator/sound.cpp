// Sound effects, synthesised from a few oscillators, noise and envelopes.

#include <algorithm>
#include <cmath>
#include <functional>

#include "archive.h"
#include "art.h"
#include "audio.h"

namespace datagen {

namespace {

// Each effect is a recipe that fills a fresh buffer with overlapping tones and filtered noise,
// then hands the samples back as floats. Layers are added sample by sample, so their order within
// a recipe hardly matters and the sum may pass 1. Limiting happens later, when the floats are
// packed into a mono 16-bit WAV image. One shared table of recipes drives both the list of names
// and the files written under "sfx/", so the two agree.
constexpr double kPi = 3.14159265358979323846;

enum class Wave { Sine, Square, Saw, Triangle };

double wave(Wave w, double phase) {
    const double p = phase - std::floor(phase);
    switch (w) {
    case Wave::Sine: return std::sin(2 * kPi * p);
    case Wave::Square: return p < 0.5 ? 0.8 : -0.8;
    case Wave::Saw: return 2 * p - 1;
    default: return p < 0.5 ? 4 * p - 1 : 3 - 4 * p;
    }
}

// A buffer of samples that sounds are mixed into.
class Mix {
public:
    // The length is fixed here and cut down to whole samples. Layers never extend it: whatever
    // reaches past the end is dropped.
    explicit Mix(double seconds) : m_s(static_cast<size_t>(seconds * kSampleRate), 0.0f) {}

    // A tone gliding exponentially from f0 to f1, with a linear attack and
    // an exponential decay (decay: fraction of amplitude left at the end).
    void tone(double t0, double dur, double f0, double f1, double amp, Wave w, double attack = 0.005,
              double decay = 0.05, double vibrato = 0) {
        // Phase is summed from sample to sample because the frequency changes all the time;
        // multiplying the current frequency by the time would bend the pitch wrongly.
        double phase = 0;
        // Times become whole sample positions. The start must not be negative, since it is
        // converted to an unsigned index.
        const size_t a = static_cast<size_t>(t0 * kSampleRate), n = static_cast<size_t>(dur * kSampleRate);
        for (size_t i = 0; i < n && a + i < m_s.size(); i++) {
            const double t = static_cast<double>(i) / kSampleRate, u = static_cast<double>(i) / static_cast<double>(n);
            // Equal times give equal pitch ratios: a glide from 1400 to 300 passes about 648
            // halfway, not 850. Both frequencies must be above zero for the ratio and its power to
            // make sense. The vibrato swings nine times a second by the given fraction of the
            // frequency.
            const double f = f0 * std::pow(f1 / f0, u) * (1 + vibrato * std::sin(2 * kPi * 9 * t));
            phase += f / kSampleRate;
            m_s[a + i] += static_cast<float>(amp * envelope(t, u, attack, decay) * wave(w, phase));
        }
    }

    // Noise through a one-pole low-pass whose cut-off glides from c0 to c1
    // (0 to 1, 1 = unfiltered).
    void noise(double t0, double dur, double c0, double c1, double amp, double attack = 0.003, double decay = 0.02,
               uint32_t seed = 1) {
        // The generator is local to the call, so the seed decides the pattern. A recipe with two
        // bursts, such as "ammo", passes two seeds.
        Noise rng(seed);
        double y = 0;
        const size_t a = static_cast<size_t>(t0 * kSampleRate), n = static_cast<size_t>(dur * kSampleRate);
        for (size_t i = 0; i < n && a + i < m_s.size(); i++) {
            const double t = static_cast<double>(i) / kSampleRate, u = static_cast<double>(i) / static_cast<double>(n);
            // Maps the remainders 0 to 20000 evenly onto -1 to 1.
            const double x = static_cast<double>(rng.next() % 20001) / 10000.0 - 1.0;
            const double c = c0 + (c1 - c0) * u;
            // The output moves the fraction c of the way to the new input: with c at 0.5 and a
            // steady input of 1 it goes 0, 0.5, 0.75. A small c therefore smooths the noise and
            // also makes it quieter.
            y += c * (x - y);
            m_s[a + i] += static_cast<float>(amp * envelope(t, u, attack, decay) * y);
        }
    }

    std::vector<float> done() const { return m_s; }

private:
    // t is in seconds and drives the attack; u is the fraction of the layer played and drives the
    // decay. Both run from the first sample, so the peak stays a little under full level. With
    // decay 0.05 the level halfway is about 0.22. An attack of zero skips the division.
    static double envelope(double t, double u, double attack, double decay) {
        const double rise = attack > 0 ? std::min(1.0, t / attack) : 1.0;
        return rise * std::pow(decay, u);
    }
    std::vector<float> m_s;
};

struct Effect {
    const char *name;
    std::function<std::vector<float>()> make;
};

// Built on the first call and kept, so references to it stay valid. Entry order is the order of
// names and of writing. In "exit" the factor 1.26 per step doubles the pitch about every three
// notes.
const std::vector<Effect> &effects() {
    static const std::vector<Effect> list = {
        {"blaster", [] { Mix m(0.16); m.tone(0, 0.16, 1400, 300, 0.5, Wave::Square, 0.002, 0.05); m.noise(0, 0.04, 0.6, 0.2, 0.3); return m.done(); }},
        {"plasma", [] { Mix m(0.3); m.tone(0, 0.3, 700, 160, 0.45, Wave::Saw, 0.003, 0.05, 0.04); m.tone(0, 0.2, 1400, 320, 0.2, Wave::Sine); return m.done(); }},
        {"spit", [] { Mix m(0.14); m.noise(0, 0.14, 0.5, 0.05, 0.6, 0.002, 0.1, 3); m.tone(0, 0.1, 300, 120, 0.3, Wave::Triangle); return m.done(); }},
        {"explode", [] { Mix m(0.7); m.noise(0, 0.7, 0.5, 0.02, 0.9, 0.002, 0.01, 4); m.tone(0, 0.5, 90, 40, 0.6, Wave::Sine, 0.002, 0.02); return m.done(); }},
        {"hit", [] { Mix m(0.07); m.noise(0, 0.07, 0.8, 0.2, 0.6, 0.001, 0.05, 5); m.tone(0, 0.05, 900, 500, 0.3, Wave::Square); return m.done(); }},
        {"hurt", [] { Mix m(0.22); m.tone(0, 0.22, 620, 200, 0.5, Wave::Square, 0.002, 0.1, 0.03); m.noise(0, 0.08, 0.5, 0.2, 0.2, 0.001, 0.1, 6); return m.done(); }},
        {"die", [] { Mix m(0.9); m.tone(0, 0.9, 520, 60, 0.5, Wave::Square, 0.005, 0.05, 0.05); m.tone(0.1, 0.8, 260, 40, 0.3, Wave::Saw); return m.done(); }},
        {"health", [] { Mix m(0.36); m.tone(0, 0.12, 523, 523, 0.4, Wave::Triangle, 0.004, 0.3); m.tone(0.1, 0.12, 659, 659, 0.4, Wave::Triangle, 0.004, 0.3); m.tone(0.2, 0.16, 784, 784, 0.45, Wave::Triangle, 0.004, 0.1); return m.done(); }},
        {"ammo", [] { Mix m(0.3); m.noise(0, 0.03, 0.9, 0.5, 0.4, 0.001, 0.1, 7); m.noise(0.07, 0.03, 0.9, 0.5, 0.4, 0.001, 0.1, 8); m.tone(0.13, 0.17, 1047, 1047, 0.35, Wave::Sine, 0.002, 0.05); return m.done(); }},
        {"door", [] { Mix m(0.8); m.noise(0, 0.8, 0.08, 0.03, 0.7, 0.05, 0.1, 9); m.tone(0, 0.8, 70, 55, 0.5, Wave::Saw, 0.05, 0.1); m.tone(0.7, 0.1, 200, 100, 0.4, Wave::Square); return m.done(); }},
        {"exit", [] { Mix m(0.9); for (int i = 0; i < 6; i++) m.tone(i * 0.12, 0.3, 400.0 * std::pow(1.26, i), 420.0 * std::pow(1.26, i), 0.25, Wave::Sine, 0.01, 0.1, 0.02); return m.done(); }},
        {"ant_land", [] { Mix m(0.16); m.tone(0, 0.16, 150, 50, 0.7, Wave::Sine, 0.001, 0.02); m.noise(0, 0.06, 0.3, 0.1, 0.4, 0.001, 0.05, 10); return m.done(); }},
        {"ant_scream", [] { Mix m(0.45); m.tone(0, 0.45, 1800, 900, 0.35, Wave::Saw, 0.01, 0.1, 0.08); m.tone(0, 0.45, 1250, 700, 0.25, Wave::Square, 0.01, 0.1, 0.1); return m.done(); }},
        {"ant_slash", [] { Mix m(0.16); m.noise(0, 0.16, 0.9, 0.3, 0.6, 0.01, 0.05, 11); return m.done(); }},
        {"ant_hiss", [] { Mix m(0.5); m.noise(0, 0.5, 0.95, 0.7, 0.35, 0.05, 0.05, 12); return m.done(); }},
        {"ant_die", [] { Mix m(0.4); m.noise(0, 0.3, 0.4, 0.05, 0.6, 0.002, 0.05, 13); m.tone(0, 0.4, 900, 150, 0.3, Wave::Saw, 0.002, 0.05, 0.1); return m.done(); }},
        {"ping", [] { Mix m(0.22); m.tone(0, 0.22, 2200, 2100, 0.35, Wave::Sine, 0.001, 0.02); m.tone(0, 0.1, 3300, 3300, 0.15, Wave::Sine, 0.001, 0.02); return m.done(); }},
        {"fly", [] { Mix m(0.3); m.noise(0, 0.3, 0.2, 0.6, 0.4, 0.05, 0.2, 14); return m.done(); }},
        {"speed", [] { Mix m(0.3); m.tone(0, 0.3, 200, 800, 0.3, Wave::Saw, 0.01, 0.3); return m.done(); }},
        {"low_health", [] { Mix m(0.13); m.tone(0, 0.13, 880, 880, 0.35, Wave::Square, 0.003, 0.3); return m.done(); }},
        {"button", [] { Mix m(0.05); m.tone(0, 0.05, 1500, 1000, 0.3, Wave::Square, 0.001, 0.05); return m.done(); }},
        {"link", [] { Mix m(0.12); m.tone(0, 0.06, 700, 700, 0.3, Wave::Sine); m.tone(0.06, 0.06, 1050, 1050, 0.3, Wave::Sine); return m.done(); }},
        // A player joined the host's game: a bright rising call.
        {"endlvl02", [] { Mix m(0.55); const double notes[] = {392, 523, 659, 784}; for (int i = 0; i < 4; i++) m.tone(i * 0.09, 0.22, notes[i], notes[i], 0.3, Wave::Triangle, 0.004, 0.15); m.tone(0.36, 0.19, 1568, 1568, 0.12, Wave::Sine, 0.002, 0.05); return m.done(); }},
        {"delete", [] { Mix m(0.14); m.tone(0, 0.14, 500, 200, 0.35, Wave::Square, 0.002, 0.1); return m.done(); }},
    };
    return list;
}

// Low byte first, as WAV requires, whatever the byte order of the machine; bits above the
// sixteenth are dropped.
void put16(std::vector<uint8_t> &b, unsigned v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t> &b, uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Copies exactly four characters without the terminator, so shorter tags need padding, as in "fmt
// " with its space.
void tag(std::vector<uint8_t> &b, const char *t) { b.insert(b.end(), t, t + 4); }

}  // namespace

std::vector<uint8_t> wav_file(const std::vector<float> &samples) {
    std::vector<uint8_t> b;
    const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    tag(b, "RIFF");
    // The RIFF size leaves out the first eight bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36.
    put32(b, 36 + data);
    tag(b, "WAVE");
    tag(b, "fmt ");
    put32(b, 16);
    put16(b, 1);  // PCM
    put16(b, 1);  // mono
    put32(b, kSampleRate);
    // Bytes per second, followed by bytes per sample frame and bits per sample; these must change
    // together with the sample format.
    put32(b, kSampleRate * 2);
    put16(b, 2);
    put16(b, 16);
    tag(b, "data");
    put32(b, data);
    for (float s : samples) {
        // Layers can add up beyond 1, and 1.5 would scale to 48000, which a signed 16-bit sample
        // cannot hold.
        const float c = std::clamp(s, -1.0f, 1.0f);
        put16(b, static_cast<uint16_t>(static_cast<int16_t>(std::lround(c * 32000.0f))));
    }
    return b;
}

std::vector<std::string> sound_names() {
    std::vector<std::string> names;
    for (const Effect &e : effects()) names.push_back(e.name);
    return names;
}

bool make_sounds() {
    bool ok = true;
    // The write stands before "&& ok" so that one failure does not stop the remaining files from
    // being written.
    for (const Effect &e : effects()) ok = write_file(std::string("sfx/") + e.name + ".wav", wav_file(e.make())) && ok;
    return ok;
}

}  // namespace datagen
