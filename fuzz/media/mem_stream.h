/*
 * Serves bFILE's unbuffered calls from a borrowed buffer through one position that reads advance
 * and seeks set; the bytes must outlive the stream.
 */
#pragma once
// A read-only stream over the fuzzer's bytes, for the entry and directory
// readers.  It never reads outside the given buffer.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "media/file.h"

class fuzz_mem_stream : public bFILE {
public:
    fuzz_mem_stream(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    // Done here because virtual calls made from the base destructor no longer reach these
    // overrides.
    ~fuzz_mem_stream() override { finish_writes(); }

    size_t unbuffered_read(void *buf, size_t count) override {
        // A seek may leave the position past the end, where the bare subtraction would wrap to a
        // huge count.
        size_t n = pos_ < size_ ? size_ - pos_ : 0;
        if (n > count) n = count;
        if (n) std::memcpy(buf, data_ + pos_, n);
        pos_ += n;
        return n;
    }
    size_t unbuffered_write(const void *, size_t) override { return 0; }
    long unbuffered_tell() override { return static_cast<long>(pos_); }
    long unbuffered_seek(long offset, int whence) override {
        long base = whence == 1 ? static_cast<long>(pos_) : whence == 2 ? static_cast<long>(size_) : 0;
        // From the end, offsets count backwards: with 100 bytes, offset 10 gives 90.
        long t = whence == 2 ? base - offset : base + offset;
        if (t < 0) return -1;
        pos_ = static_cast<size_t>(t);
        return t;
    }
    int open_failure() override { return 0; }
    long file_size() override { return static_cast<long>(size_); }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};
