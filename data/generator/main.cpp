// Makes the game's data set: copies the scripts, draws the art, synthesises
// the sounds, writes the music and builds the levels from their layouts.
//
//   ferox_datagen SOURCE OUT [SOUNDFONT]
//
// SOURCE is the repository's data folder (scripts/ and levels/ below it),
// OUT the data directory to make.  With SOUNDFONT, "soundfonts/" in OUT
// gets a link to that General MIDI SoundFont.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "media/file.h"

#include "archive.h"
#include "art.h"
#include "audio.h"
#include "layout.h"
#include "level_build.h"
#include "tiles.h"
#include "types.h"

namespace fs = std::filesystem;
using namespace datagen;

namespace {

bool read_text(const fs::path &p, std::string &out) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The scripts people edit, copied unchanged.
bool copy_scripts(const fs::path &source) {
    bool ok = true;
    const fs::path root = source / "scripts";
    for (const auto &e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        std::string text;
        const std::string rel = fs::relative(e.path(), root).generic_string();
        if (!read_text(e.path(), text)) {
            std::fprintf(stderr, "datagen: cannot read %s\n", e.path().c_str());
            ok = false;
            continue;
        }
        ok = write_file(rel, std::vector<uint8_t>(text.begin(), text.end())) && ok;
    }
    return ok;
}

// The tile numbers the scripts need, from the same table the art uses.
bool write_tile_constants() {
    const std::string text =
        ";; Made by the data set's generator from its tile table: do not edit.\n"
        "(setq door_tile " + std::to_string(FT_DOOR) + ")\n"
        "(setq open_tile " + std::to_string(FT_EMPTY) + ")\n"
        "(setq tile_size " + std::to_string(kForeTileSize) + ")\n";
    return write_file("lisp/tiles.lsp", std::vector<uint8_t>(text.begin(), text.end()));
}

bool make_levels(const fs::path &source) {
    std::string error;
    if (!define_types("lisp/types.lsp", error)) {
        std::fprintf(stderr, "datagen: %s\n", error.c_str());
        forget_types();
        return false;
    }
    bool ok = true;
    for (const auto &e : fs::directory_iterator(source / "levels")) {
        if (e.path().extension() != ".txt") continue;
        std::string text;
        Layout layout;
        const std::string src = e.path().string();
        const std::string out = "levels/" + e.path().stem().string() + ".spe";
        if (!read_text(e.path(), text) || !parse_layout(text, src, layout, error) ||
            !build_level(layout, src, out, error)) {
            std::fprintf(stderr, "datagen: %s\n", error.empty() ? ("cannot read " + src).c_str() : error.c_str());
            ok = false;
        }
    }
    forget_types();
    return ok;
}

bool link_soundfont(const fs::path &out, const fs::path &font) {
    std::error_code ec;
    fs::create_directories(out / "soundfonts", ec);
    const fs::path link = out / "soundfonts" / font.filename();
    fs::remove(link, ec);
    fs::create_symlink(font, link, ec);
    if (ec) std::fprintf(stderr, "datagen: cannot link %s: %s\n", link.c_str(), ec.message().c_str());
    return !ec;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s SOURCE OUT [SOUNDFONT]\n", argv[0]);
        return 2;
    }
    const fs::path source = argv[1], out = fs::absolute(argv[2]);
    std::error_code ec;
    fs::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "datagen: cannot make %s: %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }
    // Everything is read from and written to the output directory.
    set_filename_prefix(out.c_str());
    set_save_filename_prefix(out.c_str());

    bool ok = copy_scripts(source);
    ok = write_tile_constants() && ok;
    ok = make_palette_art() && ok;
    ok = make_fonts() && ok;
    ok = make_tiles() && ok;
    ok = make_sprites() && ok;
    ok = make_interface() && ok;
    ok = write_previews() && ok;
    ok = make_sounds() && ok;
    ok = make_music() && ok;
    if (ok) ok = make_levels(source);
    ok = write_previews() && ok;
    if (ok && argc == 4) ok = link_soundfont(out, argv[3]);

    set_filename_prefix(nullptr);
    set_save_filename_prefix(nullptr);
    if (!ok) {
        std::fprintf(stderr, "datagen: the data set in %s is incomplete\n", out.c_str());
        return 1;
    }
    return 0;
}
