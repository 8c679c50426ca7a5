#pragma once
// Shared pieces of the file-stream and archive tests: a scratch directory
// that each test works in, with the prefixes and the main archive reset,
// and a stream over memory that counts its unbuffered calls.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "media/file.h"

namespace files_test {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void spit(const fs::path &p, const std::string &bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

// Each test runs in a fresh directory with "data", "save" and "work"
// below it; the working directory is "work".
class ScratchDir : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/ferox-files-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        data = root / "data";
        save = root / "save";
        work = root / "work";
        fs::create_directories(data);
        fs::create_directories(save);
        fs::create_directories(work);
        old_cwd = fs::current_path();
        fs::current_path(work);
        set_filename_prefix(nullptr);
        set_save_filename_prefix(nullptr);
        no_main_archive();
        set_file_opener(nullptr);
        set_no_space_handler(nullptr);
        verify_file_fun = check_written_name;
    }
    static void no_main_archive() {
        testing::internal::CaptureStdout();
        set_spec_main_file(nullptr, 2);
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        set_filename_prefix(nullptr);
        set_save_filename_prefix(nullptr);
        no_main_archive();
        set_file_opener(nullptr);
        set_no_space_handler(nullptr);
        verify_file_fun = check_written_name;
        fs::current_path(old_cwd);
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void use_prefixes() {
        set_filename_prefix(data.c_str());
        set_save_filename_prefix(save.c_str());
    }

    fs::path root, data, save, work, old_cwd;
};

// A stream over a byte vector.  chunk limits how much one unbuffered read
// gives (to act like a network stream); capacity limits how much can be
// written in all.
class MemStream : public bFILE {
public:
    explicit MemStream(std::vector<uint8_t> bytes = {}) : bytes(std::move(bytes)) {}
    ~MemStream() override { finish_writes(); }

    size_t unbuffered_read(void *buf, size_t count) override {
        reads++;
        size_t n = pos < bytes.size() ? std::min(count, bytes.size() - pos) : 0;
        n = std::min(n, chunk);
        std::copy_n(bytes.begin() + static_cast<long>(pos), n, static_cast<uint8_t *>(buf));
        pos += n;
        return n;
    }
    size_t unbuffered_write(const void *buf, size_t count) override {
        writes++;
        size_t n = std::min(count, capacity > bytes.size() ? capacity - std::min(capacity, pos) : 0);
        if (pos + n > bytes.size()) bytes.resize(pos + n);
        std::copy_n(static_cast<const uint8_t *>(buf), n, bytes.begin() + static_cast<long>(pos));
        pos += n;
        return n;
    }
    long unbuffered_tell() override { return static_cast<long>(pos); }
    long unbuffered_seek(long offset, int whence) override {
        seeks++;
        long t = whence == 1   ? static_cast<long>(pos) + offset
                 : whence == 2 ? static_cast<long>(bytes.size()) - offset
                               : offset;
        if (t < 0) return -1;
        pos = static_cast<size_t>(t);
        return t;
    }
    int open_failure() override { return 0; }
    long file_size() override { return static_cast<long>(bytes.size()); }

    std::vector<uint8_t> bytes;
    size_t pos = 0;
    size_t chunk = SIZE_MAX;
    size_t capacity = SIZE_MAX;
    int reads = 0, writes = 0, seeks = 0;
};

// An archive lister written from the format description alone: magic,
// u16 count, records {u8 type, u8 length, name with zero, u8 flags,
// u32 size, u32 offset}, all little-endian.  It throws on anything that
// does not fit the bytes.
struct ListedEntry {
    int type;
    std::string name;
    uint32_t size, offset;
    std::string data;
};

inline std::vector<ListedEntry> list_archive(const std::string &bytes) {
    size_t at = 0;
    auto need = [&](size_t n) {
        if (bytes.size() < at || bytes.size() - at < n) throw std::runtime_error("archive ends early");
    };
    auto u8 = [&]() -> uint32_t {
        need(1);
        return static_cast<uint8_t>(bytes[at++]);
    };
    auto u32 = [&]() -> uint32_t {
        uint32_t v = u8();
        v |= u8() << 8;
        v |= u8() << 16;
        v |= u8() << 24;
        return v;
    };
    need(8);
    if (bytes.compare(0, 8, std::string("SPEC1.0\0", 8)) != 0) throw std::runtime_error("bad magic");
    at = 8;
    uint32_t count = u8();
    count |= u8() << 8;
    std::vector<ListedEntry> out;
    for (uint32_t i = 0; i < count; i++) {
        ListedEntry e;
        e.type = static_cast<int>(u8());
        uint32_t len = u8();
        need(len);
        if (len == 0 || bytes[at + len - 1] != 0) throw std::runtime_error("name without its zero");
        e.name = bytes.substr(at, len - 1);
        at += len;
        if (u8() != 0) throw std::runtime_error("flags not zero");
        e.size = u32();
        e.offset = u32();
        if (e.offset > bytes.size() || bytes.size() - e.offset < e.size) throw std::runtime_error("data out of file");
        e.data = bytes.substr(e.offset, e.size);
        out.push_back(e);
    }
    return out;
}

}  // namespace files_test
