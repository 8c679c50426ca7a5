// Music: short looping songs written as standard MIDI files.

#include <algorithm>
#include <map>

#include "archive.h"
#include "audio.h"

namespace datagen {

namespace {

// Writes a MIDI variable-length number: seven bits a byte, highest group first, with the top bit
// set on all but the last byte. The groups are collected lowest first and then emitted backwards,
// so 200 gives 0x81 0x48, and 0 gives one zero byte. Five bytes are enough for 32 bits.
void put_vlq(std::vector<uint8_t> &b, uint32_t v) {
    uint8_t bytes[5];
    int n = 0;
    bytes[n++] = static_cast<uint8_t>(v & 0x7f);
    while (v >>= 7) bytes[n++] = static_cast<uint8_t>(0x80 | (v & 0x7f));
    while (n--) b.push_back(bytes[n]);
}

void put_be32(std::vector<uint8_t> &b, uint32_t v) {
    for (int i = 3; i >= 0; i--) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_be16(std::vector<uint8_t> &b, unsigned v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}

// The tag must have at least four characters, of which the first four are written. The length
// counts the body alone, not the tag or itself.
void chunk(std::vector<uint8_t> &out, const char *tag, const std::vector<uint8_t> &body) {
    out.insert(out.end(), tag, tag + 4);
    put_be32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

// Note names to MIDI numbers: "C4" is 60, sharps with '#'.
int pitch(const char *n) {
    // Semitones above C, indexed from the letter A. Octaves begin at C, which is why A and B have
    // the largest values.
    static const int base[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    int p = base[n[0] - 'A'];
    int i = 1;
    if (n[i] == '#') {
        p++;
        i++;
    }
    // Reads one octave digit, so "A#3" is 9 + 1 + 12 * 4 = 58. Flats and negative octaves are not
    // understood.
    return p + 12 * (n[i] - '0' + 1);
}

// Plays a line of notes, each "NAME:beats" or "-:beats" (a rest), from a
// start beat; returns the beat after the last note.
double line(Song &s, int channel, double beat, const std::vector<std::pair<const char *, double>> &notes, int velocity,
            double legato = 0.9) {
    for (auto &[n, len] : notes) {
        // The start tick comes from the running beat, not from summed ticks, so rounding does not
        // build up. The legato factor leaves a gap before the next note, and the maximum keeps
        // very short notes at one tick or more.
        if (n[0] != '-')
            s.note(channel, static_cast<int>(beat * s.tpb()), std::max(1, static_cast<int>(len * legato * s.tpb())), pitch(n),
                   velocity);
        beat += len;
    }
    return beat;
}

enum { KICK = 36, SNARE = 38, HAT = 42, OPEN_HAT = 46, CRASH = 49 };

void drums(Song &s, int bars, int start_bar, bool busy) {
    for (int bar = start_bar; bar < start_bar + bars; bar++)
        for (int e = 0; e < 8; e++) {
            // Counts in eighths, and multiplies before halving so that no fraction is lost early.
            // Channel 9 is the percussion channel of General MIDI, where the pitch selects the
            // drum.
            const int t = (bar * 4 * 2 + e) * s.tpb() / 2;
            // Kick on beats 1 and 3, snare on 2 and 4; busy adds a kick half a beat after the
            // third.
            if (e == 0 || e == 4 || (busy && e == 5)) s.note(9, t, s.tpb() / 4, KICK, 100);
            if (e == 2 || e == 6) s.note(9, t, s.tpb() / 4, SNARE, 90);
            s.note(9, t, s.tpb() / 4, e == 7 && busy ? OPEN_HAT : HAT, e % 2 ? 55 : 70);
        }
}

// A bass that walks the chord roots in eighths.
void bass(Song &s, int bars, const std::vector<const char *> &roots, int velocity) {
    for (int bar = 0; bar < bars; bar++) {
        const int root = pitch(roots[static_cast<size_t>(bar) % roots.size()]);
        for (int e = 0; e < 8; e++) {
            // The root, with the fifth (+7) on the fourth and eighth notes and the octave (+12) on
            // the seventh. For E2 that is 40 40 40 47 40 40 52 47.
            const int p = root + (e == 3 || e == 7 ? 7 : e == 6 ? 12 : 0);
            s.note(1, (bar * 8 + e) * s.tpb() / 2, s.tpb() / 2 - 4, p, velocity - (e % 2) * 15);
        }
    }
}

// Broken chords (root, third, fifth, octave) in sixteenths.
void arpeggio(Song &s, int channel, int bars, const std::vector<std::vector<const char *>> &chords, int velocity) {
    for (int bar = 0; bar < bars; bar++) {
        const auto &ch = chords[static_cast<size_t>(bar) % chords.size()];
        for (int k = 0; k < 16; k++) {
            // Each pass through the chord alternates between the written octave and the one above.
            // A triad plays k = 0 to 2 low and 3 to 5 high, and the bar ends on k = 15, the high
            // root. Every bar starts afresh.
            const int p = pitch(ch[static_cast<size_t>(k) % ch.size()]) + (k / ch.size() % 2 ? 12 : 0);
            s.note(channel, (bar * 16 + k) * s.tpb() / 4, s.tpb() / 4 - 2, p, velocity - (k % 4 ? 12 : 0));
        }
    }
}

// The melody is 16 beats long and played twice, which fills the eight bars of chords and bass. A
// change to its note lengths has to keep that sum.
Song intro() {
    Song s(84);
    s.program(0, 88);  // pad
    s.program(2, 11);  // vibraphone
    s.program(1, 32);  // acoustic bass
    const std::vector<std::vector<const char *>> chords = {{"A3", "C4", "E4"}, {"F3", "A3", "C4"}, {"C3", "E3", "G3"}, {"G3", "B3", "D4"}};
    for (int bar = 0; bar < 8; bar++) {
        for (const char *n : chords[static_cast<size_t>(bar) % 4]) s.note(0, bar * 4 * s.tpb(), 4 * s.tpb() - 8, pitch(n), 60);
        s.note(1, bar * 4 * s.tpb(), 2 * s.tpb(), pitch(chords[static_cast<size_t>(bar) % 4][0]) - 12, 70);
    }
    double b = 0;
    for (int rep = 0; rep < 2; rep++)
        b = line(s, 2, b, {{"E5", 1}, {"D5", 0.5}, {"C5", 0.5}, {"A4", 2}, {"C5", 1}, {"D5", 1}, {"E5", 1}, {"G5", 1},
                           {"E5", 1.5}, {"D5", 0.5}, {"C5", 2}, {"B4", 1}, {"D5", 1}, {"B4", 2}},
                 80);
    return s;
}

Song cave() {
    Song s(112);
    s.program(0, 80);  // square lead
    s.program(1, 38);  // synth bass
    bass(s, 16, {"E2", "E2", "C2", "D2"}, 95);
    drums(s, 16, 0, false);
    // Beats count from 0 with four to a bar, so 16 is the start of the fifth bar.
    double b = 16;  // the lead enters after four bars
    for (int rep = 0; rep < 2; rep++) {
        b = line(s, 0, b, {{"E4", 1}, {"G4", 0.5}, {"A4", 0.5}, {"B4", 1}, {"A4", 0.5}, {"G4", 0.5}, {"E4", 2}, {"-", 1}, {"D4", 1},
                           {"E4", 1}, {"G4", 1}, {"A4", 1.5}, {"B4", 0.5}, {"A4", 1}, {"G4", 1}},
                 85);
        b = line(s, 0, b, {{"E4", 2}, {"-", 2}}, 85);
    }
    return s;
}

Song night() {
    Song s(132);
    s.program(0, 81);  // saw lead
    s.program(2, 87);  // bass and lead
    s.program(1, 39);  // synth bass 2
    arpeggio(s, 2, 16, {{"D4", "F4", "A4"}, {"A#3", "D4", "F4"}, {"C4", "E4", "G4"}, {"A3", "C#4", "E4"}}, 60);
    // These roots follow the arpeggio's chords bar by bar; the two lists have to stay in the same
    // order.
    bass(s, 16, {"D2", "A#1", "C2", "A1"}, 100);
    drums(s, 16, 0, true);
    // The lead waits eight bars, then plays two phrases of 16 beats and ends at beat 64 with the
    // backing.
    double b = 32;
    b = line(s, 0, b, {{"D5", 1.5}, {"E5", 0.5}, {"F5", 1}, {"A5", 1}, {"G5", 1.5}, {"F5", 0.5}, {"E5", 2},
                       {"C5", 1}, {"D5", 1}, {"E5", 1}, {"G5", 1}, {"E5", 1}, {"C#5", 1}, {"A4", 2}},
             90);
    b = line(s, 0, b, {{"D5", 1.5}, {"E5", 0.5}, {"F5", 1}, {"A5", 1}, {"A#5", 1.5}, {"A5", 0.5}, {"G5", 2},
                       {"F5", 1}, {"E5", 1}, {"D5", 1}, {"C#5", 1}, {"D5", 4}},
             90);
    return s;
}

Song victory() {
    Song s(100);
    s.program(0, 61);  // brass
    s.program(1, 48);  // strings
    for (int bar = 0; bar < 4; bar++)
        for (const char *n : {"C4", "E4", "G4"}) s.note(1, bar * 4 * s.tpb(), 4 * s.tpb() - 8, pitch(n) + (bar == 2 ? 5 : 0), 65);
    line(s, 0, 0, {{"C5", 0.5}, {"C5", 0.5}, {"C5", 0.5}, {"E5", 1.5}, {"G5", 1}, {"E5", 1}, {"G5", 3}, {"A5", 1},
                   {"G5", 1}, {"F5", 1}, {"E5", 1}, {"C5", 4}},
         100);
    return s;
}

}  // namespace

// Start and length are in ticks. Notes can be added in any order, since file() sorts them.
void Song::note(int channel, int start, int length, int pitch, int velocity) {
    m_notes.push_back({channel, start, length, pitch, velocity});
}

std::vector<uint8_t> Song::file() const {
    std::map<int, std::vector<std::pair<int, std::vector<uint8_t>>>> tracks;  // channel -> (tick, event)
    // Tick -1 sorts the program change ahead of notes at tick 0; it is raised to 0 when written.
    for (auto [ch, prog] : m_programs) tracks[ch].push_back({-1, {static_cast<uint8_t>(0xC0 | ch), static_cast<uint8_t>(prog)}});
    for (const Note &n : m_notes) {
        tracks[n.channel].push_back({n.start, {static_cast<uint8_t>(0x90 | n.channel), static_cast<uint8_t>(n.pitch), static_cast<uint8_t>(n.velocity)}});
        tracks[n.channel].push_back({n.start + n.length, {static_cast<uint8_t>(0x80 | n.channel), static_cast<uint8_t>(n.pitch), 0}});
    }

    std::vector<uint8_t> out, head;
    put_be16(head, 1);
    // The extra track holds the tempo; the others are one for each channel used, in channel order.
    put_be16(head, static_cast<unsigned>(tracks.size() + 1));
    put_be16(head, static_cast<unsigned>(m_tpb));
    chunk(out, "MThd", head);

    std::vector<uint8_t> tempo;
    // The tempo is stored as microseconds per beat in three bytes: 100 beats a minute gives
    // 600000, written 09 27 C0.
    const uint32_t us = static_cast<uint32_t>(60000000 / m_bpm);
    put_vlq(tempo, 0);
    tempo.insert(tempo.end(), {0xFF, 0x51, 0x03, static_cast<uint8_t>(us >> 16), static_cast<uint8_t>(us >> 8), static_cast<uint8_t>(us)});
    put_vlq(tempo, 0);
    tempo.insert(tempo.end(), {0xFF, 0x2F, 0x00});
    chunk(out, "MTrk", tempo);

    // The latest note end on any channel. A rest at the end of a melody does not lengthen the
    // song.
    int song_end = 0;
    for (const Note &n : m_notes) song_end = std::max(song_end, n.start + n.length);
    for (auto &[ch, events] : tracks) {
        // Note-offs before note-ons at the same tick, so repeated notes sound.
        std::stable_sort(events.begin(), events.end(), [](const auto &a, const auto &b) {
            if (a.first != b.first) return a.first < b.first;
            return (a.second[0] & 0xF0) == 0x80 && (b.second[0] & 0xF0) != 0x80;
        });
        std::vector<uint8_t> body;
        int now = 0;
        for (auto &[t, ev] : events) {
            const int at = std::max(t, 0);
            // Times are stored as differences from the event before, so the events must already be
            // sorted or the subtraction would go negative.
            put_vlq(body, static_cast<uint32_t>(at - now));
            now = at;
            body.insert(body.end(), ev.begin(), ev.end());
        }
        // Every track ends with the song, so that the loop keeps its length.
        put_vlq(body, static_cast<uint32_t>(std::max(song_end - now, 0)));
        body.insert(body.end(), {0xFF, 0x2F, 0x00});
        chunk(out, "MTrk", body);
    }
    return out;
}

bool make_music() {
    bool ok = write_file("music/intro.mid", intro().file());
    // The write stands before && ok, so the remaining songs are still written after one has
    // failed.
    ok = write_file("music/ferox00.mid", cave().file()) && ok;
    ok = write_file("music/ferox01.mid", night().file()) && ok;
    ok = write_file("music/victory.mid", victory().file()) && ok;
    return ok;
}

}  // namespace datagen
