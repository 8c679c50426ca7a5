#include "platform/sound_files.h"

#include <SDL3/SDL.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

uint32_t le32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint16_t le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t be32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           static_cast<uint32_t>(p[3]);
}
uint16_t be16(const uint8_t *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Larger than any piece of music; a file beyond it is not read whole.
constexpr Sint64 kLargestMidi = 16 * 1024 * 1024;

// A variable-length number of at most four bytes ending before `end`.
bool read_vlq(const uint8_t *&p, const uint8_t *end, uint32_t &value) {
    value = 0;
    for (int i = 0; i < 4; i++) {
        if (p >= end) return false;
        const uint8_t b = *p++;
        value = value << 7 | (b & 0x7f);
        if (!(b & 0x80)) return true;
    }
    return false;
}

std::string track_problem(const uint8_t *p, const uint8_t *end) {
    int running = 0;
    while (p < end) {
        uint32_t delta;
        if (!read_vlq(p, end, delta)) return "broken delta time";
        if (p >= end) return "end inside an event";
        int status = *p;
        if (status & 0x80) {
            p++;
        } else if (running) {
            status = running;
        } else {
            return "event without a status byte";
        }
        if (status == 0xFF) {
            if (p >= end) return "end inside an event";
            const uint8_t type = *p++;
            uint32_t length;
            if (!read_vlq(p, end, length) || length > static_cast<uint32_t>(end - p))
                return "meta event longer than the track";
            p += length;
            if (type == 0x2F) return {};  // end of track
        } else if (status == 0xF0 || status == 0xF7) {
            uint32_t length;
            if (!read_vlq(p, end, length) || length > static_cast<uint32_t>(end - p))
                return "system exclusive event longer than the track";
            p += length;
        } else if (status >= 0xF0) {
            return "undefined status byte";
        } else {
            running = status;
            const int kind = status & 0xF0;
            const int data = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
            if (end - p < data) return "end inside an event";
            for (int i = 0; i < data; i++)
                if (p[i] & 0x80) return "data byte above 127";
            p += data;
        }
    }
    return {};
}

// The decoder looks for four text-field tags at every byte of an "INFO"
// list and, at each, reads a length and copies the text up to a zero byte,
// checking neither against the list's end; a list it would read past is
// refused.
std::string list_problem(const uint8_t *d, size_t n) {
    if (n < 4) return "damaged LIST chunk";
    if (std::memcmp(d, "INFO", 4) != 0) return {};
    static const char *const kFields[] = {"INAM", "IART", "IALB", "BCPR"};
    for (size_t i = 4; i + 4 < n;) {
        bool field = false;
        for (const char *tag : kFields) {
            if (std::memcmp(d + i, tag, 4) != 0) continue;
            if (n - i < 8) return "damaged text field in the LIST chunk";
            const uint32_t length = le32(d + i + 4);
            if (length > n) break;  // passed over by the decoder
            if (!std::memchr(d + i + 8, 0, n - i - 8)) return "text field without an end in the LIST chunk";
            i += 8 + static_cast<size_t>(length);
            field = true;
            break;
        }
        if (!field) i++;
    }
    return {};
}

}  // namespace

std::string wav_problem(SDL_IOStream *io) {
    const Sint64 size = SDL_GetIOSize(io);
    uint8_t head[12];
    if (SDL_SeekIO(io, 0, SDL_IO_SEEK_SET) != 0) return "unreadable file";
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
            // The decoder sets itself up from every format chunk in turn, so
            // checking only one of several would let the others through.
            if (have_format) return "more than one format chunk";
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
            } else if (encoding == 2 && want < 22) {
                // MS ADPCM: the decoder reads the coefficient count at bytes
                // 20 and 21 before it looks at the chunk's length.
                return "damaged format chunk";
            }
            have_format = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // A file cut short (a copy or a download that stopped): the
            // decoder's handling of it changes between its versions, so
            // it is refused here with a reason of our own.
            if (body + length > size) return "the sound data is cut short";
            have_data = true;
        } else if (std::memcmp(chunk, "LIST", 4) == 0 && length > 0) {
            if (body + length > size) return "damaged LIST chunk";
            std::vector<uint8_t> list(length);
            if (SDL_ReadIO(io, list.data(), length) != length) return "damaged LIST chunk";
            std::string problem = list_problem(list.data(), list.size());
            if (!problem.empty()) return problem;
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
    // A-law and mu-law files are refused: the decoder writes their samples
    // past the end of its buffer.
    case 1: bits_ok = bits == 8 || bits == 16 || bits == 24 || bits == 32; break;  // PCM
    case 3: bits_ok = bits == 32 || bits == 64; break;                             // IEEE float
    case 2:                                                                         // MS ADPCM
    case 0x11: bits_ok = bits == 4; break;                                          // IMA ADPCM
    default: return "unsupported encoding " + std::to_string(encoding);
    }
    if (!bits_ok) return "unsupported sample size of " + std::to_string(bits) + " bits";
    return {};
}

std::string midi_problem(SDL_IOStream *io) {
    const Sint64 size = SDL_GetIOSize(io);
    if (size < 14) return "too short to be a MIDI file";
    if (size > kLargestMidi) return "too large for a MIDI file";
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (SDL_SeekIO(io, 0, SDL_IO_SEEK_SET) != 0 || SDL_ReadIO(io, bytes.data(), bytes.size()) != bytes.size())
        return "unreadable MIDI file";
    const uint8_t *b = bytes.data();
    const size_t n = bytes.size();
    const uint32_t header = be32(b + 4);
    if (std::memcmp(b, "MThd", 4) != 0 || header < 6 || header > n - 8) return "not a MIDI file";
    const uint16_t format = be16(b + 8), tracks = be16(b + 10), division = be16(b + 12);
    if (format > 2) return "unknown MIDI format " + std::to_string(format);
    if (tracks == 0) return "a MIDI file without tracks";
    if (division == 0 || ((division & 0x8000) && (division & 0xff) == 0)) return "a MIDI file without a time division";

    unsigned found = 0;
    size_t at = 8 + header;
    while (found < tracks) {
        if (n - at < 8) return "fewer tracks than the MIDI header names";
        const uint32_t length = be32(b + at + 4);
        if (length > n - at - 8) return "a MIDI chunk that goes past the end of the file";
        if (std::memcmp(b + at, "MTrk", 4) == 0) {
            std::string problem = track_problem(b + at + 8, b + at + 8 + length);
            if (!problem.empty()) return "track " + std::to_string(found + 1) + ": " + problem;
            found++;
        }
        at += 8 + length;
    }
    return {};
}

std::string audio_file_problem(SDL_IOStream *io, AudioFileKind *kind) {
    if (kind) *kind = AudioFileKind::unknown;
    uint8_t magic[4];
    if (SDL_SeekIO(io, 0, SDL_IO_SEEK_SET) != 0 || SDL_ReadIO(io, magic, 4) != 4)
        return "too short to be a WAV or MIDI file";
    SDL_SeekIO(io, 0, SDL_IO_SEEK_SET);
    std::string problem;
    AudioFileKind found;
    // The WAV decoder also takes a file that starts with the form type.
    if (std::memcmp(magic, "RIFF", 4) == 0 || std::memcmp(magic, "WAVE", 4) == 0) {
        problem = wav_problem(io);
        found = AudioFileKind::wav;
    } else if (std::memcmp(magic, "MThd", 4) == 0) {
        problem = midi_problem(io);
        found = AudioFileKind::midi;
    } else {
        return "neither a WAV nor a MIDI file";
    }
    if (problem.empty() && kind) *kind = found;
    return problem;
}
