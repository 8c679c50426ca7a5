/*
 * Encodes pictures, tiles, frames, palettes and particles into byte blocks and writes them out as
 * one archive. Each encoding method streams its fields into a MemFile, takes the bytes and passes
 * them to add_raw, which appends them to the entry list. write() then builds the directory from
 * the sizes of those blocks and sends the blocks after it in the same order, so the list order
 * ties the two together. Both this and write_file abandon their output when a write fails.
 */
#include "archive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "media/filter.h"
#include "media/image.h"
#include "media/palette.h"
#include "media/specs.h"
#include "world/items.h"

namespace datagen {

size_t MemFile::unbuffered_read(void *buf, size_t count) {
    // A seek may leave the position past the end; testing for that first keeps the unsigned
    // subtraction from wrapping. With 10 bytes and position 8, a request for 5 returns 2.
    size_t n = m_pos < m_bytes.size() ? std::min(count, m_bytes.size() - m_pos) : 0;
    if (n) std::memcpy(buf, m_bytes.data() + m_pos, n);
    m_pos += n;
    return n;
}

size_t MemFile::unbuffered_write(const void *buf, size_t count) {
    // Grows only when the write passes the end, so rewriting earlier bytes keeps the tail. A gap
    // left by a seek past the end is filled with zeros.
    if (m_pos + count > m_bytes.size()) m_bytes.resize(m_pos + count);
    if (count) std::memcpy(m_bytes.data() + m_pos, buf, count);
    m_pos += count;
    return count;
}

long MemFile::unbuffered_seek(long offset, int whence) {
    long base = whence == 1 ? static_cast<long>(m_pos) : whence == 2 ? static_cast<long>(m_bytes.size()) : 0;
    // From the end, the offset counts backwards, the reverse of fseek: offset 4 in a 100-byte
    // stream lands on 96. A negative target returns -1 and leaves the position alone.
    long t = whence == 2 ? base - offset : base + offset;
    if (t < 0) return -1;
    m_pos = static_cast<size_t>(t);
    return t;
}

std::vector<uint8_t> MemFile::take() {
    // Small writes may still sit in the base class's buffer, and without the flush they would be
    // missing from the result. The bytes are copied out, so the stream keeps its own.
    flush_writes();
    return m_bytes;
}

Points box_outline(int x1, int y1, int x2, int y2) { return {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}}; }

namespace {

// Coordinates are packed as x, y byte pairs, so they must lie in 0 to 255; 256 would be stored as
// 0. The list is given the number of points, not of bytes.
void save_points(bFILE *fp, const Points &pts) {
    std::vector<uint8_t> raw;
    for (auto &p : pts) {
        raw.push_back(static_cast<uint8_t>(p.first));
        raw.push_back(static_cast<uint8_t>(p.second));
    }
    ferox::point_list list(static_cast<int>(pts.size()), raw.data());
    list.save(fp);
}

void write_picture(bFILE *fp, const Canvas &pic) {
    std::unique_ptr<image> im(pic.to_image());
    im->write(fp);
}

// Creates the directories that a name under the output directory needs.
void make_parent(const std::string &name) {
    const char *prefix = get_save_filename_prefix();
    std::filesystem::path p = std::filesystem::path(prefix ? prefix : "") / name;
    // The error is dropped on purpose: if the directory is missing, opening the file fails next
    // and the caller reports that.
    std::error_code ec;
    std::filesystem::create_directories(p.parent_path(), ec);
}

}  // namespace

void Archive::add_raw(int type, const std::string &entry, std::vector<uint8_t> data) {
    m_entries.push_back({type, entry, std::move(data)});
}

void Archive::add_image(const std::string &entry, const Canvas &pic) {
    MemFile m;
    write_picture(&m, pic);
    add_raw(SPEC_IMAGE, entry, m.take());
}

void Archive::add_fore_tile(const std::string &entry, const Canvas &pic, const Points &outline) {
    MemFile m;
    write_picture(&m, pic);
    m.write_uint16(0);
    m.write_uint8(0);
    save_points(&m, outline);
    add_raw(SPEC_FORETILE, entry, m.take());
}

void Archive::add_back_tile(const std::string &entry, const Canvas &pic) {
    MemFile m;
    write_picture(&m, pic);
    m.write_uint16(0);
    add_raw(SPEC_BACKTILE, entry, m.take());
}

void Archive::add_frame(const std::string &entry, const Canvas &pic, int hit_damage, int centre_x, int advance,
                        const Points &damage, const Points &attack) {
    MemFile m;
    write_picture(&m, pic);
    // These three values take one byte each, so an advance of -1 is stored as 255.
    m.write_uint8(static_cast<uint8_t>(hit_damage));
    m.write_uint8(static_cast<uint8_t>(centre_x));
    m.write_uint8(static_cast<uint8_t>(advance));
    save_points(&m, damage);
    save_points(&m, attack);
    add_raw(SPEC_CHARACTER2, entry, m.take());
}

void Archive::add_palette(const std::string &entry, palette *pal) {
    MemFile m;
    pal->write(&m);
    add_raw(SPEC_PALETTE, entry, m.take());
}

void Archive::add_color_table(const std::string &entry, ColorFilter *cf) {
    MemFile m;
    cf->Write(&m);
    add_raw(SPEC_COLOR_TABLE, entry, m.take());
}

void Archive::add_particle(const std::string &entry, const std::vector<ParticlePoint> &points) {
    // Drawing walks the points from the top row down and stops below the
    // clip, so they are stored by rising y.
    std::vector<ParticlePoint> sorted = points;
    // The stable sort keeps points of the same row in the order the caller gave them.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ParticlePoint &a, const ParticlePoint &b) { return a.y < b.y; });
    MemFile m;
    m.write_uint32(static_cast<uint32_t>(sorted.size()));
    for (const ParticlePoint &p : sorted) {
        // Negative offsets keep their two's complement bits: -3 is stored as 65533 and is -3 again
        // when read as a signed 16-bit value.
        m.write_uint16(static_cast<uint16_t>(p.x));
        m.write_uint16(static_cast<uint16_t>(p.y));
        m.write_uint8(p.colour);
    }
    add_raw(SPEC_PARTICLE, entry, m.take());
}

bool Archive::write() const {
    make_parent(m_name);
    spec_directory sd;
    for (const Entry &e : m_entries)
        sd.add_by_hand(new spec_entry(static_cast<uint8_t>(e.type), e.name.c_str(), nullptr,
                                      static_cast<uint32_t>(e.data.size()), 0));
    // The records were created with offset 0, and the real offsets depend on the complete
    // directory, so every entry must be added before this call.
    sd.calc_offsets();
    qFILE *fp = sd.write(m_name.c_str());
    if (!fp) {
        std::fprintf(stderr, "datagen: cannot create %s\n", m_name.c_str());
        return false;
    }
    bool ok = true;
    for (const Entry &e : m_entries)
        if (!e.data.empty() && fp->write(e.data.data(), e.data.size()) != e.data.size()) ok = false;
    // Flushing comes before write_ok so that an error in the last buffered bytes is seen while the
    // file can still be abandoned; after the delete it would be too late.
    fp->flush_writes();
    if (!ok || !fp->write_ok()) {
        fp->abandon();
        ok = false;
    }
    delete fp;
    if (!ok) std::fprintf(stderr, "datagen: could not write all of %s\n", m_name.c_str());
    return ok;
}

bool write_file(const std::string &name, const std::vector<uint8_t> &bytes) {
    make_parent(name);
    qFILE *fp = qFILE::open_replacing(name.c_str());
    // Unlike the directory writer above, which signals failure with a null pointer, this call
    // returns an object that must be asked, and it is abandoned and deleted even if the open
    // failed.
    bool ok = !fp->open_failure();
    if (ok && !bytes.empty() && fp->write(bytes.data(), bytes.size()) != bytes.size()) ok = false;
    if (ok) fp->flush_writes();
    if (!ok || !fp->write_ok()) {
        fp->abandon();
        ok = false;
    }
    delete fp;
    if (!ok) std::fprintf(stderr, "datagen: could not write %s\n", name.c_str());
    return ok;
}

}  // namespace datagen
