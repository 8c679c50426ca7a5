// Audio files written by the tests themselves, a data directory for the
// sound code, and a tap on the mixer's output.
#pragma once

#include <SDL3_mixer/SDL_mixer.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/file.h"
#include "platform/settings.h"
#include "platform/sound.h"
#include "temp_dir.h"

namespace sound_test {

using Bytes = std::vector<uint8_t>;

inline void put_u16(Bytes &out, unsigned v) {
    out.push_back(v & 0xff);
    out.push_back((v >> 8) & 0xff);
}
inline void put_u32(Bytes &out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back((v >> (8 * i)) & 0xff);
}
inline void put_be32(Bytes &out, uint32_t v) {
    for (int i = 3; i >= 0; i--) out.push_back((v >> (8 * i)) & 0xff);
}
inline void put_tag(Bytes &out, const char *t) { out.insert(out.end(), t, t + 4); }

struct WavFormat {
    uint16_t format_tag = 1;  // PCM
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 16;
};

// The samples of a 440 Hz tone lasting ms milliseconds, at about half of
// full scale, in the given layout: unsigned 8-bit, signed 16- or 24-bit,
// or 32-bit floating point (format tag 3).
inline Bytes tone_samples(const WavFormat &f, uint32_t ms) {
    Bytes data;
    const uint32_t frames = f.rate * ms / 1000;
    for (uint32_t i = 0; i < frames; i++) {
        double s = std::sin(2 * M_PI * 440.0 * i / f.rate) * 0.5;
        for (int c = 0; c < f.channels; c++) {
            if (f.bits == 8) {
                data.push_back(static_cast<uint8_t>(128 + std::lround(s * 127)));
            } else if (f.bits == 24) {
                const auto v = static_cast<uint32_t>(static_cast<int32_t>(std::lround(s * 8388607)));
                for (int b = 0; b < 3; b++) data.push_back((v >> (8 * b)) & 0xff);
            } else if (f.bits == 32 && f.format_tag == 3) {
                float v = static_cast<float>(s);
                uint32_t u;
                std::memcpy(&u, &v, 4);
                put_u32(data, u);
            } else {
                put_u16(data, static_cast<uint16_t>(static_cast<int16_t>(std::lround(s * 32767))));
            }
        }
    }
    return data;
}

// A RIFF WAVE file: a "fmt " chunk from f and a "data" chunk holding data.
// The size fields can be overridden to make damaged files.
inline Bytes make_wav(const WavFormat &f, const Bytes &data, int64_t riff_size = -1, int64_t data_size = -1) {
    Bytes w;
    put_tag(w, "RIFF");
    put_u32(w, riff_size >= 0 ? static_cast<uint32_t>(riff_size) : static_cast<uint32_t>(36 + data.size()));
    put_tag(w, "WAVE");
    put_tag(w, "fmt ");
    put_u32(w, 16);
    put_u16(w, f.format_tag);
    put_u16(w, f.channels);
    put_u32(w, f.rate);
    const unsigned block = f.channels * f.bits / 8;
    put_u32(w, f.rate * block);
    put_u16(w, block);
    put_u16(w, f.bits);
    put_tag(w, "data");
    put_u32(w, data_size >= 0 ? static_cast<uint32_t>(data_size) : static_cast<uint32_t>(data.size()));
    w.insert(w.end(), data.begin(), data.end());
    return w;
}

inline Bytes tone_wav(uint32_t ms, WavFormat f = {}) { return make_wav(f, tone_samples(f, ms)); }

// A WAV file made by make_wav with one more chunk between its format and
// data chunks (or at another offset); the RIFF size is set to match.
inline Bytes with_chunk(Bytes wav, const char *tag, const Bytes &body, size_t at = 36) {
    Bytes chunk;
    put_tag(chunk, tag);
    put_u32(chunk, static_cast<uint32_t>(body.size()));
    chunk.insert(chunk.end(), body.begin(), body.end());
    if (body.size() & 1) chunk.push_back(0);
    wav.insert(wav.begin() + static_cast<std::ptrdiff_t>(at), chunk.begin(), chunk.end());
    const uint32_t riff = static_cast<uint32_t>(wav.size() - 8);
    for (int i = 0; i < 4; i++) wav[4 + i] = (riff >> (8 * i)) & 0xff;
    return wav;
}

// A "LIST" chunk body of the "INFO" kind: the given bytes after the tag.
inline Bytes info_list(const std::string &fields) {
    Bytes b = {'I', 'N', 'F', 'O'};
    b.insert(b.end(), fields.begin(), fields.end());
    return b;
}

inline void put_vlq(Bytes &out, uint32_t v) {
    uint8_t bytes[5];
    int n = 0;
    do {
        bytes[n++] = v & 0x7f;
        v >>= 7;
    } while (v);
    while (n-- > 0) out.push_back(static_cast<uint8_t>(bytes[n] | (n ? 0x80 : 0)));
}

// A format-0 MIDI file at 96 ticks a beat (120 beats a minute by default):
// a piano playing a few notes one after the other, each held for
// ticks_per_note ticks.
inline Bytes make_midi(const std::vector<int> &notes, uint32_t ticks_per_note = 96) {
    Bytes track = {0x00, 0xC0, 0x00};  // program change: piano
    for (int n : notes) {
        track.insert(track.end(), {0x00, 0x90, static_cast<uint8_t>(n), 100});
        put_vlq(track, ticks_per_note);
        track.insert(track.end(), {0x80, static_cast<uint8_t>(n), 0});
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    Bytes m;
    put_tag(m, "MThd");
    put_be32(m, 6);
    m.insert(m.end(), {0, 0, 0, 1, 0, 96});
    put_tag(m, "MTrk");
    put_be32(m, static_cast<uint32_t>(track.size()));
    m.insert(m.end(), track.begin(), track.end());
    return m;
}

// Files of the other formats that the mixer library can decode, made here
// from their layouts: the AU and AIFF ones are whole, playable tones; the
// others are the opening headers (and a frame or a pattern) that a decoder
// recognises them by.
struct ForeignAudio {
    const char *what;
    Bytes file;
};

inline void put_be16(Bytes &out, unsigned v) {
    out.push_back((v >> 8) & 0xff);
    out.push_back(v & 0xff);
}

// 16-bit mono big-endian samples of the test tone.
inline Bytes tone_be16(uint32_t rate, uint32_t ms) {
    Bytes le = tone_samples({1, 1, rate, 16}, ms), be;
    for (size_t i = 0; i + 1 < le.size(); i += 2) be.insert(be.end(), {le[i + 1], le[i]});
    return be;
}

inline Bytes ogg_page(const Bytes &packet) {
    Bytes b;
    put_tag(b, "OggS");
    b.insert(b.end(), {0, 0x02});  // version, first page of the stream
    b.insert(b.end(), 8, 0);       // granule position
    put_u32(b, 0x12345678);        // stream serial number
    put_u32(b, 0);                 // page number
    put_u32(b, 0);                 // checksum
    b.push_back(1);
    b.push_back(static_cast<uint8_t>(packet.size()));
    b.insert(b.end(), packet.begin(), packet.end());
    return b;
}

inline std::vector<ForeignAudio> foreign_audio() {
    std::vector<ForeignAudio> out;
    {
        Bytes au;
        put_tag(au, ".snd");
        const Bytes data = tone_be16(8000, 200);
        for (uint32_t v : {24u, static_cast<uint32_t>(data.size()), 3u, 8000u, 1u}) put_be32(au, v);
        au.insert(au.end(), data.begin(), data.end());
        out.push_back({"an AU tone", au});
    }
    {
        const Bytes data = tone_be16(8000, 200);
        Bytes comm;
        put_be16(comm, 1);
        put_be32(comm, static_cast<uint32_t>(data.size() / 2));
        put_be16(comm, 16);
        comm.insert(comm.end(), {0x40, 0x0B, 0xFA, 0, 0, 0, 0, 0, 0, 0});  // 8000 as an 80-bit float
        Bytes aiff;
        put_tag(aiff, "FORM");
        put_be32(aiff, static_cast<uint32_t>(4 + 8 + comm.size() + 8 + 8 + data.size()));
        put_tag(aiff, "AIFF");
        put_tag(aiff, "COMM");
        put_be32(aiff, static_cast<uint32_t>(comm.size()));
        aiff.insert(aiff.end(), comm.begin(), comm.end());
        put_tag(aiff, "SSND");
        put_be32(aiff, static_cast<uint32_t>(8 + data.size()));
        aiff.insert(aiff.end(), 8, 0);
        aiff.insert(aiff.end(), data.begin(), data.end());
        out.push_back({"an AIFF tone", aiff});
    }
    {
        Bytes id = {0x01, 'v', 'o', 'r', 'b', 'i', 's'};
        put_u32(id, 0);      // version
        id.push_back(1);     // channels
        put_u32(id, 22050);  // rate
        for (int i = 0; i < 3; i++) put_u32(id, 0);
        id.insert(id.end(), {0xB8, 0x01});
        out.push_back({"Ogg Vorbis", ogg_page(id)});
        Bytes head = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 1, 0x38, 0x01};
        put_u32(head, 48000);
        head.insert(head.end(), {0, 0, 0});
        out.push_back({"Ogg Opus", ogg_page(head)});
    }
    {
        // MPEG-1 layer III frames of 128 kbit/s at 44.1 kHz: 417 bytes each.
        Bytes frames;
        for (int i = 0; i < 3; i++) {
            frames.insert(frames.end(), {0xFF, 0xFB, 0x90, 0x64});
            frames.insert(frames.end(), 413, 0);
        }
        out.push_back({"MP3 frames", frames});
        Bytes tagged = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0};
        tagged.insert(tagged.end(), frames.begin(), frames.end());
        out.push_back({"MP3 after an ID3 tag", tagged});
    }
    {
        Bytes flac;
        put_tag(flac, "fLaC");
        flac.insert(flac.end(), {0x80, 0, 0, 34});  // the last block: stream information
        put_be16(flac, 4096);
        put_be16(flac, 4096);
        flac.insert(flac.end(), 6, 0);  // frame sizes unknown
        // 44100 Hz, one channel, 16 bits, length unknown.
        const uint64_t bits = uint64_t{44100} << 44 | uint64_t{0} << 41 | uint64_t{15} << 36;
        for (int i = 7; i >= 0; i--) flac.push_back(static_cast<uint8_t>(bits >> (8 * i)));
        flac.insert(flac.end(), 16, 0);  // signature of the samples
        out.push_back({"FLAC", flac});
    }
    {
        Bytes mod(20, 0);  // title
        for (int i = 0; i < 31; i++) {
            Bytes sample(30, 0);
            if (i == 0) {
                sample[23] = 16;  // 16 words long
                sample[25] = 64;  // full volume
            }
            mod.insert(mod.end(), sample.begin(), sample.end());
        }
        mod.push_back(1);    // song length
        mod.push_back(127);  // restart
        mod.insert(mod.end(), 128, 0);
        put_tag(mod, "M.K.");
        mod.insert(mod.end(), 1024, 0);  // pattern 0
        mod.insert(mod.end(), 32, 0);    // the sample
        out.push_back({"a four-channel module", mod});

        Bytes xm;
        const std::string id = "Extended Module: ";
        xm.insert(xm.end(), id.begin(), id.end());
        xm.insert(xm.end(), 20, 'x');
        xm.push_back(0x1A);
        xm.insert(xm.end(), 20, ' ');
        put_u16(xm, 0x0104);
        put_u32(xm, 276);
        for (unsigned v : {1u, 0u, 4u, 1u, 0u, 1u, 6u, 125u}) put_u16(xm, v);
        xm.insert(xm.end(), 256, 0);
        out.push_back({"an extended module", xm});

        Bytes s3m(28, 0);
        s3m.insert(s3m.end(), {0x1A, 16, 0, 0});
        s3m.insert(s3m.end(), 12, 0);
        put_tag(s3m, "SCRM");
        s3m.insert(s3m.end(), 48, 0);
        out.push_back({"a scream tracker module", s3m});

        Bytes it;
        put_tag(it, "IMPM");
        it.insert(it.end(), 188, 0);
        out.push_back({"an impulse tracker module", it});
    }
    {
        const std::string id = "Creative Voice File\x1A";
        Bytes voc(id.begin(), id.end());
        put_u16(voc, 26);
        put_u16(voc, 0x010A);
        put_u16(voc, 0x1129);
        const Bytes data = tone_samples({1, 1, 8000, 8}, 100);
        voc.push_back(1);  // sound data
        const uint32_t n = static_cast<uint32_t>(data.size() + 2);
        voc.insert(voc.end(), {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16)});
        voc.push_back(static_cast<uint8_t>(256 - 1000000 / 8000));
        voc.push_back(0);  // 8-bit unsigned
        voc.insert(voc.end(), data.begin(), data.end());
        voc.push_back(0);  // end
        out.push_back({"a VOC tone", voc});
    }
    return out;
}

inline void write_bytes(const std::filesystem::path &p, const Bytes &bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Polls until the condition holds or the time runs out (audio runs in real
// time on the dummy driver).
inline bool wait_until(const std::function<bool()> &cond, int timeout_ms = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The loudest sample of each output channel since the last reset.
class OutputTap {
public:
    explicit OutputTap(MIX_Mixer *mixer) : mixer_(mixer) {
        MIX_SetPostMixCallback(mixer_, &OutputTap::callback, this);
    }
    ~OutputTap() { MIX_SetPostMixCallback(mixer_, nullptr, nullptr); }
    OutputTap(const OutputTap &) = delete;
    OutputTap &operator=(const OutputTap &) = delete;

    void reset() {
        std::lock_guard<std::mutex> lock(m_);
        peaks_.assign(peaks_.size(), 0.0f);
        mixed_ = 0;
    }
    float peak(int channel) {
        std::lock_guard<std::mutex> lock(m_);
        return channel < static_cast<int>(peaks_.size()) ? peaks_[channel] : 0.0f;
    }
    long mixed() {
        std::lock_guard<std::mutex> lock(m_);
        return mixed_;
    }

private:
    static void SDLCALL callback(void *userdata, MIX_Mixer *, const SDL_AudioSpec *spec, float *pcm, int samples) {
        auto *self = static_cast<OutputTap *>(userdata);
        std::lock_guard<std::mutex> lock(self->m_);
        const int channels = spec->channels > 0 ? spec->channels : 1;
        if (static_cast<int>(self->peaks_.size()) < channels) self->peaks_.resize(channels, 0.0f);
        for (int i = 0; i < samples; i++) {
            float &p = self->peaks_[i % channels];
            p = std::max(p, std::fabs(pcm[i]));
        }
        self->mixed_ += samples;
    }

    MIX_Mixer *mixer_;
    std::mutex m_;
    std::vector<float> peaks_;
    long mixed_ = 0;
};

// A data directory with an "sfx" folder, made the data prefix, and the
// settings at their defaults.  Sound is closed again at the end.
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings = Settings();
        data_ = dir_.path() / "data";
        std::filesystem::create_directories(data_ / "sfx");
        set_filename_prefix((data_.string() + "/").c_str());
    }
    void TearDown() override {
        sound_uninit();
        set_filename_prefix(nullptr);
        settings = Settings();
    }

    // Writes a file under the data directory and gives its audio name.
    std::string put(const std::string &name, const Bytes &bytes) {
        write_bytes(data_ / name, bytes);
        return name;
    }

    TempDir dir_;
    std::filesystem::path data_;
};

}  // namespace sound_test
