#pragma once
// Fixtures for the resource cache, art, particle and object-type tests:
// a scratch directory with data and save directories set as the file
// prefixes, archives written with the project's own archive writer, and
// byte builders for the entry layouts.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "interpreter/lisp.h"
#include "media/file.h"
#include "media/files_support.h"
#include "media/specs.h"
#include <functional>

namespace data_test {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes &b, unsigned v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(Bytes &b, uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void append(Bytes &b, const Bytes &more) { b.insert(b.end(), more.begin(), more.end()); }

// An "Image" entry: u16 w, u16 h, the pixels row by row.
inline Bytes image_bytes(int w, int h, const std::vector<uint8_t> &pixels) {
    Bytes b;
    put16(b, static_cast<unsigned>(w));
    put16(b, static_cast<unsigned>(h));
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}
inline Bytes image_bytes(int w, int h, uint8_t fill) {
    return image_bytes(w, h, std::vector<uint8_t>(static_cast<size_t>(w * h), fill));
}

// u8 count, then x, y pairs.
inline Bytes points_bytes(const std::vector<std::pair<int, int>> &pts) {
    Bytes b;
    b.push_back(static_cast<uint8_t>(pts.size()));
    for (auto &p : pts) {
        b.push_back(static_cast<uint8_t>(p.first));
        b.push_back(static_cast<uint8_t>(p.second));
    }
    return b;
}

inline const std::vector<std::pair<int, int>> kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};

// A "Character2" frame.
inline Bytes figure2_bytes(int w, int h, uint8_t fill, int hit, int cx, int advance,
                           const std::vector<std::pair<int, int>> &bound = kSquare,
                           const std::vector<std::pair<int, int>> &attack = {}) {
    Bytes b = image_bytes(w, h, fill);
    b.push_back(static_cast<uint8_t>(hit));
    b.push_back(static_cast<uint8_t>(cx));
    b.push_back(static_cast<uint8_t>(advance));
    append(b, points_bytes(bound));
    append(b, points_bytes(attack));
    return b;
}

// A "Character" frame (an extra point list before the outline, no advance).
inline Bytes figure7_bytes(int w, int h, uint8_t fill, int hit, int cx,
                           const std::vector<std::pair<int, int>> &skipped) {
    Bytes b = image_bytes(w, h, fill);
    b.push_back(static_cast<uint8_t>(hit));
    b.push_back(static_cast<uint8_t>(cx));
    append(b, points_bytes(skipped));
    append(b, points_bytes(kSquare));
    append(b, points_bytes({}));
    return b;
}

inline Bytes foretile_bytes(int w, int h, uint8_t fill, unsigned next = 0, uint8_t extra = 0,
                            const std::vector<std::pair<int, int>> &outline = kSquare) {
    Bytes b = image_bytes(w, h, fill);
    put16(b, next);
    b.push_back(extra);
    append(b, points_bytes(outline));
    return b;
}

inline Bytes backtile_bytes(int w, int h, uint8_t fill, unsigned next = 0) {
    Bytes b = image_bytes(w, h, fill);
    put16(b, next);
    return b;
}

// A palette entry of `count` colours given as r, g, b triples.
inline Bytes palette_bytes(const std::vector<std::array<uint8_t, 3>> &colours) {
    Bytes b;
    put16(b, static_cast<unsigned>(colours.size()));
    for (auto &c : colours) b.insert(b.end(), c.begin(), c.end());
    return b;
}

struct PPoint {
    int x, y;
    uint8_t colour;
};
// A "Particle" entry; `count` overrides the stored count when >= 0.
inline Bytes particle_bytes(const std::vector<PPoint> &pts, long count = -1) {
    Bytes b;
    put32(b, static_cast<uint32_t>(count >= 0 ? count : static_cast<long>(pts.size())));
    for (auto &p : pts) {
        put16(b, static_cast<unsigned>(p.x) & 0xffff);
        put16(b, static_cast<unsigned>(p.y) & 0xffff);
        b.push_back(p.colour);
    }
    return b;
}

struct Entry {
    int type;
    std::string name;
    Bytes data;
};

// Writes an archive with the project's archive writer.
inline void write_archive(const fs::path &path, const std::vector<Entry> &entries) {
    fs::create_directories(path.parent_path());
    spec_directory sd;
    for (const Entry &e : entries)
        sd.add_by_hand(new spec_entry(static_cast<uint8_t>(e.type), e.name.c_str(), nullptr,
                                      static_cast<uint32_t>(e.data.size()), 0));
    sd.calc_offsets();
    qFILE *fp = sd.write(path.c_str());
    ASSERT_NE(fp, nullptr) << path;
    for (const Entry &e : entries) {
        if (!e.data.empty()) {
            ASSERT_EQ(fp->write(e.data.data(), e.data.size()), e.data.size());
        }
    }
    delete fp;
}

using files_test::slurp;
using files_test::spit;

// Each test runs in the media tests' scratch directory, with "data" as the
// data prefix and "save" as the save prefix, and an empty directory cache.
class Scratch : public files_test::ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        use_prefixes();
        sd_cache.clear();
    }
    void TearDown() override {
        sd_cache.clear();
        ScratchDir::TearDown();
    }
};

// Runs every expression of the text; the value of the last.
inline LObject *run_lisp(const char *text) {
    LObject *result = nullptr;
    const char *s = text;
    PtrRef r(result);
    while (!end_of_program(s)) {
        LObject *form = LObject::Compile(s);
        PtrRef rf(form);
        result = leval(form);
    }
    return result;
}

// The message of the break that f raises ("" and a test failure when it
// raises none).
inline std::string break_of(const std::function<void()> &f) {
    try {
        f();
    } catch (const LispBreak &e) {
        return e.what();
    }
    ADD_FAILURE() << "no break";
    return "";
}

}  // namespace data_test
