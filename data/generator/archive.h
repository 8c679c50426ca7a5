#pragma once
// Building archive files.  Each entry is first written into memory with the
// libraries' own entry writers (image, palette, colour table, point lists),
// so that its size is known when the archive's directory is laid out; the
// archive is then written with the library's directory writer, through a
// sibling temporary that replaces the file only once every byte is out.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "media/file.h"

#include "canvas.h"

class palette;
class ColorFilter;

namespace datagen {

// A growable stream in memory.
class MemFile : public bFILE {
public:
    MemFile() = default;
    ~MemFile() override { finish_writes(); }

    size_t unbuffered_read(void *buf, size_t count) override;
    size_t unbuffered_write(const void *buf, size_t count) override;
    long unbuffered_tell() override { return static_cast<long>(m_pos); }
    long unbuffered_seek(long offset, int whence) override;
    int open_failure() override { return 0; }
    long file_size() override { return static_cast<long>(m_bytes.size()); }

    // Everything written so far.
    std::vector<uint8_t> take();

private:
    std::vector<uint8_t> m_bytes;
    size_t m_pos = 0;
};

// A list of byte points; a closed outline repeats its first point last.
using Points = std::vector<std::pair<int, int>>;

// The outline of a whole w x h box, closed.
Points box_outline(int x1, int y1, int x2, int y2);

class Archive {
public:
    // `name` is relative to the output directory, e.g. "art/tiles.spe".
    explicit Archive(std::string name) : m_name(std::move(name)) {}

    const std::string &name() const { return m_name; }
    size_t count() const { return m_entries.size(); }

    void add_raw(int type, const std::string &entry, std::vector<uint8_t> data);
    // An "Image" entry.
    void add_image(const std::string &entry, const Canvas &pic);
    // A "Fore Tile": picture, next tile 0, extra 0, the solid outline.
    void add_fore_tile(const std::string &entry, const Canvas &pic, const Points &outline);
    // A "Back Tile": picture, next tile 0.
    void add_back_tile(const std::string &entry, const Canvas &pic);
    // A "Character2" frame: picture, hit damage, centre x, advance, the
    // vulnerable outline and the attack points.
    void add_frame(const std::string &entry, const Canvas &pic, int hit_damage, int centre_x, int advance,
                   const Points &damage, const Points &attack = {});
    void add_palette(const std::string &entry, palette *pal);
    void add_color_table(const std::string &entry, ColorFilter *cf);
    // A "Particle" frame: points relative to the animation's position.
    struct ParticlePoint {
        int x, y;
        uint8_t colour;
    };
    void add_particle(const std::string &entry, const std::vector<ParticlePoint> &points);

    // Writes the archive; false (with a message on standard error) when it
    // could not be written whole.
    bool write() const;

private:
    struct Entry {
        int type;
        std::string name;
        std::vector<uint8_t> data;
    };
    std::string m_name;
    std::vector<Entry> m_entries;
};

// Writes a file of raw bytes under the output directory, through a sibling
// temporary; false with a message when it fails.
bool write_file(const std::string &name, const std::vector<uint8_t> &bytes);

}  // namespace datagen
