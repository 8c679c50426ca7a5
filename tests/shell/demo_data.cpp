/*
 * Writes a small but complete set of game data into a directory: archives of art, a start script
 * with its English texts, and one level. The entries are first built in memory as byte vectors,
 * either by hand or by running the media library's own writers through a scratch file, and then
 * laid out behind an archive directory. The names in the script, the archives and the level's tile
 * numbers have to agree, so a change to one needs the same change in the others. After a failed
 * archive the later ones are skipped and the result is false.
 */
#include "shell/demo_data.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "media/file.h"
#include "media/filter.h"
#include "media/image.h"
#include "media/palette.h"
#include "media/specs.h"
#include "world/level.h"
#include "world/loader.h"

namespace fs = std::filesystem;
using namespace ferox;

namespace {

using Bytes = std::vector<uint8_t>;

// Colours of the palette: a grey ramp with a few named colours.
constexpr uint8_t kGround = 100, kSky = 0, kPlayer = 200, kStart = 201, kBright = 250, kMedium = 128, kDark = 60;

// Low byte first: 320 is written as 40 01 in hex. Only the lower 16 bits are kept.
void put16(Bytes &b, unsigned v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// Width and height, then one palette index per pixel without padding: a 16 x 16 picture takes 4 +
// 256 = 260 bytes.
Bytes picture(int w, int h, uint8_t colour) {
    Bytes b;
    put16(b, static_cast<unsigned>(w));
    put16(b, static_cast<unsigned>(h));
    b.insert(b.end(), static_cast<size_t>(w) * static_cast<size_t>(h), colour);
    return b;
}

Bytes picture(image *im) {
    Bytes b;
    const vx::Vec2<int> s = im->Size();
    put16(b, static_cast<unsigned>(s.x));
    put16(b, static_cast<unsigned>(s.y));
    // Rows are fetched one at a time, so nothing depends on how the image arranges them in memory.
    for (int y = 0; y < s.y; y++) b.insert(b.end(), im->scan_line(y), im->scan_line(y) + s.x);
    return b;
}

// The count and each coordinate take a single byte, so a list holds at most 255 points with
// coordinates from 0 to 255. An empty list is just a zero byte.
void points(Bytes &b, const std::vector<std::pair<int, int>> &pts) {
    b.push_back(static_cast<uint8_t>(pts.size()));
    for (auto &p : pts) {
        b.push_back(static_cast<uint8_t>(p.first));
        b.push_back(static_cast<uint8_t>(p.second));
    }
}

// The first corner is repeated to close the outline, which makes five points; for 16 x 16 the far
// corner is (15, 15).
std::vector<std::pair<int, int>> box(int w, int h) { return {{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}, {0, 0}}; }

// An animation frame: picture, hit damage, centre, advance, outline, no
// attack points.
Bytes frame(int w, int h, uint8_t colour) {
    // For 10 x 20 this gives 204 bytes of picture, three single bytes (the centre is 5), 11 for
    // the outline and 1 for the empty list: 219 in all. The order is the file format's, so no
    // field can be moved or left out.
    Bytes b = picture(w, h, colour);
    b.push_back(0);
    b.push_back(static_cast<uint8_t>(w / 2));
    b.push_back(0);
    points(b, box(w, h));
    points(b, {});
    return b;
}

Bytes foretile(uint8_t colour, bool solid) {
    Bytes b = picture(16, 16, colour);
    put16(b, 0);
    b.push_back(0);
    // An open tile still needs its outline, written as a count of zero.
    points(b, solid ? box(16, 16) : std::vector<std::pair<int, int>>{});
    return b;
}

Bytes backtile(uint8_t colour) {
    Bytes b = picture(16, 16, colour);
    put16(b, 0);
    return b;
}

struct Entry {
    int type;
    std::string name;
    Bytes data;
};

bool write_archive(const fs::path &path, const std::vector<Entry> &entries) {
    spec_directory sd;
    for (const Entry &e : entries)
        sd.add_by_hand(new spec_entry(static_cast<uint8_t>(e.type), e.name.c_str(), nullptr,
                                      static_cast<uint32_t>(e.data.size()), 0));
    // Offsets follow from the sizes of the entries before, so all entries must be added first. The
    // data is then written in that same order straight behind the directory, through the file that
    // write() hands back.
    sd.calc_offsets();
    std::unique_ptr<qFILE> fp(sd.write(path.c_str()));
    if (!fp) return false;
    for (const Entry &e : entries)
        if (fp->write(e.data.data(), e.data.size()) != e.data.size()) return false;
    return true;
}

template <typename Writer>
Bytes written_by(Writer write) {
    // The process id keeps test programs running side by side apart. Within one process the name
    // is reused, so calls must come one after the other.
    const fs::path scratch = fs::temp_directory_path() / ("demo-data-" + std::to_string(::getpid()));
    {
        // The inner block closes the file before it is read back; bytes still in a buffer would
        // otherwise be missing.
        qFILE out(scratch.c_str(), "wb");
        write(out);
    }
    std::ifstream in(scratch, std::ios::binary);
    Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(scratch);
    return b;
}


const char *kEnglish = R"lisp((setq no_file "No such level")
(setq loading "Loading %s")
(setq space_cont "Press space to go on")
(setq missing_sym "Missing text")
)lisp";

}  // namespace

// "font", "start", "p0" and "p1" are entries that write_demo_data puts into art/demo.spe; renaming
// one there breaks the script.
const char *const kDemoScript = R"lisp((perm-space)
(load_palette "art/demo.spe")
(load_color_filter "art/demo.spe")
(load_big_font "art/demo.spe" "font")
(setq default_font "font")
(load_tiles "art/demotile.spe")
(def_char START (states "art/demo.spe" (stopped "start")))
(def_char PLAYER (states "art/demo.spe" (stopped "p0") (running "p1")))
(create_players PLAYER)
)lisp";

bool write_demo_data(const std::string &dir, const std::string &script) {
    const fs::path data = dir;
    for (const char *d : {"art", "levels", "lisp"}) fs::create_directories(data / d);

    palette pal(256);
    // Index i starts as grey level i, so 250 is nearly white and 60 dark; four indices then get
    // colours of their own. The filter below is made from the palette and has to come after these
    // changes.
    for (int i = 0; i < 256; i++) pal.set(i, static_cast<unsigned char>(i), static_cast<unsigned char>(i), static_cast<unsigned char>(i));
    pal.set(kSky, 20, 30, 60);
    pal.set(kGround, 40, 160, 40);
    pal.set(kPlayer, 255, 40, 40);
    pal.set(kStart, 40, 40, 255);
    ColorFilter filter(&pal, 5);
    std::unique_ptr<image> font(make_builtin_font_image());

    bool ok = write_archive(data / "art" / "demo.spe",
                            {{SPEC_PALETTE, "palette", written_by([&](qFILE &f) { pal.write(&f); })},
                             {SPEC_COLOR_TABLE, "color_filter", written_by([&](qFILE &f) { filter.Write(&f); })},
                             {SPEC_IMAGE, "font", picture(font.get())},
                             {SPEC_CHARACTER2, "start", frame(8, 8, kStart)},
                             {SPEC_CHARACTER2, "p0", frame(10, 20, kPlayer)},
                             {SPEC_CHARACTER2, "p1", frame(10, 20, kPlayer)}});
    // Tile 1 is the solid one the level's ground is made of; tile 0 has no outline and leaves the
    // way free.
    ok = ok && write_archive(data / "art" / "demotile.spe", {{SPEC_FORETILE, "0", foretile(0, false)},
                                                             {SPEC_FORETILE, "1", foretile(kGround, true)},
                                                             {SPEC_BACKTILE, "0", backtile(kSky)}});
    std::vector<Entry> dev = {{SPEC_IMAGE, "c_mouse1", picture(8, 8, kBright)},
                              {SPEC_IMAGE, "c_mouse2", picture(8, 8, kMedium)},
                              {SPEC_IMAGE, "c_normal", picture(8, 8, kBright)},
                              {SPEC_IMAGE, "c_target", picture(8, 8, kBright)}};
    for (int i = 0; i < 12; i++) dev.push_back({SPEC_IMAGE, "l" + std::to_string(i), picture(8, 8, kMedium)});
    ok = ok && write_archive(data / "art" / "dev.spe", dev);

    // A picture of 3 x 2 pixels built by hand, as its pixels differ: bright, medium and dark, the
    // same in both rows.
    Bytes colours;
    put16(colours, 3);
    put16(colours, 2);
    for (uint8_t c : {kBright, kMedium, kDark, kBright, kMedium, kDark}) colours.push_back(c);
    char name[32];
    // The title menu's buttons (three pictures each) and the save slots'
    // numbers.
    std::vector<Entry> icons;
    for (int i = 1; i <= 39; i++) {
        // With three pictures to a button, 39 make 13 buttons. The remainder 1 picks the first of
        // each three (1, 4, 7 and so on) for the bright colour.
        std::snprintf(name, sizeof name, "newi%04d.pcx", i);
        icons.push_back({SPEC_IMAGE, name, picture(40, 16, i % 3 == 1 ? kBright : kMedium)});
    }
    for (int i = 1; i <= 45; i++) {
        std::snprintf(name, sizeof name, "nums%04d.pcx", i);
        icons.push_back({SPEC_IMAGE, name, picture(12, 10, kMedium)});
    }
    ok = ok && write_archive(data / "art" / "icons.spe", icons);

    ok = ok && write_archive(data / "art" / "frame.spe",
                             {{SPEC_IMAGE, "d_ua", picture(3, 5, kMedium)},
                              {SPEC_IMAGE, "d_da", picture(3, 5, kMedium)},
                              {SPEC_IMAGE, "u_ua", picture(3, 5, kBright)},
                              {SPEC_IMAGE, "u_da", picture(3, 5, kBright)},
                              {SPEC_IMAGE, "dev_ok", picture(12, 12, kMedium)},
                              {SPEC_IMAGE, "cancel", picture(12, 12, kMedium)},
                              {SPEC_IMAGE, "window_colors", colours},
                              {SPEC_IMAGE, "pause_image", picture(40, 10, kBright)},
                              {SPEC_IMAGE, "vmm", picture(8, 8, kMedium)},
                              {SPEC_IMAGE, "border_tile", picture(8, 8, kDark)},
                              {SPEC_IMAGE, "window_texture", picture(8, 8, kDark)}});

    std::vector<Entry> bar;
    for (int i = 1; i <= 8; i++) {
        std::snprintf(name, sizeof name, "bweap%04d.pcx", i);
        bar.push_back({SPEC_IMAGE, name, picture(10, 10, kBright)});
        std::snprintf(name, sizeof name, "dweap%04d.pcx", i);
        bar.push_back({SPEC_IMAGE, name, picture(10, 10, kMedium)});
    }
    for (int i = 0; i < 30; i++) {
        std::snprintf(name, sizeof name, "bnum%02d", i);
        // Each number gets its own grey, 150 to 179, so they can be told apart on screen while
        // staying clear of the player's colour at 200.
        bar.push_back({SPEC_IMAGE, name, picture(4, 6, static_cast<uint8_t>(150 + i))});
    }
    bar.push_back({SPEC_IMAGE, "sbar", picture(200, 24, kDark)});
    bar.push_back({SPEC_IMAGE, "sbar_select", picture(3, 3, kBright)});
    bar.push_back({SPEC_IMAGE, "sbar_numpad", picture(5, 3, kMedium)});
    ok = ok && write_archive(data / "art" / "statbar.spe", bar);

    std::ofstream(data / "ferox.lsp") << script;
    std::ofstream(data / "lisp" / "english.lsp") << kEnglish;

    // The level: 64 x 15 tiles inside the level's wall of solid tiles,
    // ground on the lowest rows.  Wide enough that its background map (a
    // quarter of the width and 8 more) covers a whole 320-pixel view: the
    // play field draws only map cells, and where none is drawn the last
    // frame's pixels would be lit again, frame after frame.  Written through
    // the level writer, which saves below the save directory: that is the
    // data directory for this one file.
    set_save_filename_prefix(data.c_str());
    // A quarter of 64 plus 8 is 24 background cells; at 16 pixels each they cover 384, more than
    // the 320 needed.
    level lev(64, 15, "levels/demo.spe");
    for (int x = 0; x < 64; x++)
        for (int y = 12; y < 15; y++) lev.put_fg(x, y, 1);
    ok = ok && lev.save("levels/demo.spe", 0);
    // The prefix is global, so it is reset whether or not the save succeeded; later saves would
    // otherwise land in the data directory.
    set_save_filename_prefix(nullptr);

    return ok;
}
