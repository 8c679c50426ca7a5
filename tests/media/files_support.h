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

}  // namespace files_test
