#pragma once
// Copying short runs of pixels.  Most rows of tiles and most runs of
// sprites are a few to a few dozen bytes, where a library call costs more
// than the copy: those are done with fixed-size moves that overlap at the
// end instead.

#include <cstdint>
#include <cstring>

inline void copy_pixels(unsigned char *dst, const unsigned char *src, int n) {
    if (n > 32) {
        std::memcpy(dst, src, static_cast<size_t>(n));
    } else if (n >= 16) {
        unsigned char a[16], b[16];
        std::memcpy(a, src, 16);
        std::memcpy(b, src + n - 16, 16);
        std::memcpy(dst, a, 16);
        std::memcpy(dst + n - 16, b, 16);
    } else if (n >= 8) {
        uint64_t a, b;
        std::memcpy(&a, src, 8);
        std::memcpy(&b, src + n - 8, 8);
        std::memcpy(dst, &a, 8);
        std::memcpy(dst + n - 8, &b, 8);
    } else if (n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, src, 4);
        std::memcpy(&b, src + n - 4, 4);
        std::memcpy(dst, &a, 4);
        std::memcpy(dst + n - 4, &b, 4);
    } else {
        for (int i = 0; i < n; i++) dst[i] = src[i];
    }
}
