// The palette, the colour cube, the fonts and the PCX previews.

#include <memory>

#include "media/filter.h"
#include "media/image.h"
#include "media/palette.h"
#include "media/pcx.h"
#include "world/loader.h"

#include "archive.h"
#include "art.h"
#include "colours.h"

namespace datagen {

std::vector<Preview> &previews() {
    static std::vector<Preview> list;
    return list;
}

bool write_previews() {
    std::unique_ptr<palette> pal(make_palette());
    bool ok = true;
    for (const Preview &p : previews()) {
        std::unique_ptr<image> im(p.picture.to_image());
        if (!write_PCX(im.get(), pal.get(), p.file.c_str())) {
            std::fprintf(stderr, "datagen: could not write %s\n", p.file.c_str());
            ok = false;
        }
    }
    previews().clear();
    return ok;
}

bool make_palette_art() {
    std::unique_ptr<palette> pal(make_palette());
    // 32 levels a side: the cube the game's colour lookups expect.
    ColorFilter cube(pal.get(), 5);
    Archive a("art/palette.spe");
    a.add_palette("palette", pal.get());
    a.add_color_table("color_filter", &cube);

    // A sheet of every colour, sixteen ramps by sixteen shades.
    Canvas sheet(16 * 8, 16 * 8);
    for (int i = 0; i < 256; i++) sheet.rect((i % 16) * 8, (i / 16) * 8, (i % 16) * 8 + 7, (i / 16) * 8 + 7, static_cast<uint8_t>(i));
    previews().push_back({"preview/palette.pcx", sheet});
    return a.write();
}

bool make_fonts() {
    std::unique_ptr<image> big(ferox::make_builtin_font_image());
    Canvas big_font = Canvas::from_image(big.get());

    // The small font keeps the built-in glyphs but drops the cells' empty
    // rows: 6 x 10 cells instead of 6 x 13.
    constexpr int kCellW = ferox::BUILTIN_FONT_CELL_W, kBigH = ferox::BUILTIN_FONT_CELL_H, kSmallH = 10;
    Canvas small(32 * kCellW, 8 * kSmallH);
    for (int code = 0; code < 256; code++) {
        const int cx = (code % 32) * kCellW;
        for (int r = 0; r < kSmallH; r++)
            for (int x = 0; x < kCellW; x++)
                if (big_font.get(cx + x, (code / 32) * kBigH + r + 1))
                    small.set(cx + x, (code / 32) * kSmallH + r, C(ICE, 14));
    }
    Canvas console = small;
    console.recolour(C(ICE, 14), C(GREEN, 12));

    Archive a("art/fonts.spe");
    a.add_image("big_font", big_font);
    a.add_image("small_font", small);
    a.add_image("console_font", console);
    previews().push_back({"preview/small_font.pcx", small});
    return a.write();
}

}  // namespace datagen
