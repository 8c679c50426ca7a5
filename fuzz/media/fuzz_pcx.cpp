// PCX pictures from outside: the header and line decoder on the bytes as a
// stream, and the whole reader on them as a file.  A decoded line never
// writes past its buffer, and a picture read has the size its header gives.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/image.h"
#include "media/palette.h"
#include "media/pcx.h"

namespace {

std::string scratch_dir;

void remove_scratch() {
    std::remove((scratch_dir + "/in.pcx").c_str());
    rmdir(scratch_dir.c_str());
}

// The reader takes a file name: each input is written to one file in a
// directory of this run's own, removed at exit.
const std::string &scratch_file() {
    static const std::string path = [] {
        char dir[] = "/tmp/ferox-fuzz-pcx-XXXXXX";
        if (!mkdtemp(dir)) std::abort();
        scratch_dir = dir;
        std::atexit(remove_scratch);
        return scratch_dir + "/in.pcx";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    FILE *mem = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (!mem) return 0;
    PCX_header_type h;
    if (read_PCX_header(mem, h) && h.bytes_per_line > 0) {
        // Exactly one line's room, so that a run carried past it shows.
        std::vector<unsigned char> line(h.bytes_per_line);
        for (int y = 0; y < 64 && read_PCX_line(mem, line.data(), h.bytes_per_line); y++) {
        }
    }
    std::fclose(mem);

    const std::string &path = scratch_file();
    FILE *fp = std::fopen(path.c_str(), "wb");
    if (!fp) std::abort();
    if (std::fwrite(data, 1, size, fp) != size) std::abort();
    std::fclose(fp);
    const int type = PCX_file_type(path.c_str());
    palette *pal = nullptr;
    image *im = read_PCX(path.c_str(), pal);
    if (im) {
        // The header is the input's first 128 bytes.
        mem = fmemopen(const_cast<uint8_t *>(data), size, "rb");
        if (!mem || type != PCX_8 || !read_PCX_header(mem, h)) std::abort();
        std::fclose(mem);
        if (im->Size() != vx::Vec2<int>(h.xmax - h.xmin + 1, h.ymax - h.ymin + 1)) std::abort();
        delete im;
    } else if (pal) {
        std::abort();  // a palette only comes with a picture
    }
    delete pal;
    return 0;
}
