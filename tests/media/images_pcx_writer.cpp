// Writes a PCX picture with a known pattern, for the outside reader's
// check: images_pcx_writer <save directory> <name> <width> <height>.
#include <cstdio>
#include <cstdlib>

#include "media/file.h"
#include "media/image.h"
#include "media/palette.h"
#include "media/pcx.h"

int main(int argc, char **argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s save-dir name width height\n", argv[0]);
        return 2;
    }
    set_save_filename_prefix(argv[1]);
    const int w = std::atoi(argv[3]), h = std::atoi(argv[4]);
    image im(vx::Vec2<int>(w, h));
    // Long runs, single bytes and values on both sides of 64 and 192.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            im.scan_line(y)[x] = static_cast<unsigned char>(x < w / 3 ? y * 40 : (x * 7 + y * 13) % 256);
    palette pal;
    for (int i = 0; i < 256; i++) pal.set(i, static_cast<unsigned char>(i), static_cast<unsigned char>(255 - i),
                                         static_cast<unsigned char>(i * 3));
    return write_PCX(&im, &pal, argv[2]) ? 0 : 1;
}
