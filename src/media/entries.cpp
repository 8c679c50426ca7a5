// Readers and writers of the archive entries that hold pictures and
// colours: "Image", "Palette" and "Color table".  Archives can come from
// another machine, so every reader trusts a count only as far as the entry
// (or, without an entry, the rest of the stream) has the bytes for it.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/check.h"
#include "media/file.h"
#include "media/filter.h"
#include "media/image.h"
#include "media/palette.h"
#include "media/specs.h"

namespace {

// Positions the stream at the entry and returns how many bytes can be read
// for it: what the entry claims, but never more than the stream has after
// the entry's start.  Without an entry, the rest of the stream.
long long start_entry(bFILE *file, spec_entry *entry) {
    long long size = file->file_size();
    if (entry) {
        file->seek(entry->offset, 0);
        long long there = std::max(size - static_cast<long long>(entry->offset), 0LL);
        return std::min(static_cast<long long>(entry->size), there);
    }
    return std::max(size - file->tell(), 0LL);
}

const char *entry_name(spec_entry *entry) { return entry && entry->name ? entry->name : "(stream)"; }

}  // namespace

image::image(bFILE *file, spec_entry *entry) {
    long long available = start_entry(file, entry);
    unsigned char head[4];
    const char *problem = nullptr;
    int w = 0, h = 0;
    if (available < 4 || file->read(head, 4) != 4) {
        problem = "too short for its size";
    } else {
        w = head[0] | head[1] << 8;
        h = head[2] | head[3] << 8;
        if (w > IMAGE_MAX_SIDE || h > IMAGE_MAX_SIDE)
            problem = "wider or taller than 32767 pixels";
        else if (static_cast<long long>(w) * h > available - 4)
            problem = "shorter than its pixels";
    }
    if (!problem) {
        m_size = {w, h};
        size_t n = static_cast<size_t>(w) * h;
        m_data = static_cast<unsigned char *>(std::malloc(n ? n : 1));
        FEROX_CHECK(m_data, "out of memory for image pixels");
        if (n && file->read(m_data, n) != n) {
            std::free(m_data);
            m_data = nullptr;
            problem = "cut short";
        }
    }
    if (problem) {
        std::fprintf(stderr, "Warning: image entry \"%s\" is %s; using an empty image\n", entry_name(entry), problem);
        m_size = {0, 0};
        m_data = static_cast<unsigned char *>(std::malloc(1));
        FEROX_CHECK(m_data, "out of memory for image pixels");
    }
    image_list.add_end(this);
}

int image::write(bFILE *file) const {
    if (file->write_uint16(static_cast<uint16_t>(m_size.x)) != 2) return 0;
    if (file->write_uint16(static_cast<uint16_t>(m_size.y)) != 2) return 0;
    for (int y = 0; y < m_size.y; y++) {
        const size_t n = static_cast<size_t>(m_size.x);
        if (n && file->write(scan_line(y), n) != n) return 0;
    }
    return 1;
}

void palette::read_stored(bFILE *file, long available) {
    unsigned char head[2];
    int count = 0;
    if (available >= 2 && file->read(head, 2) == 2) count = head[0] | head[1] << 8;
    long room = std::max(available - 2, 0L) / 3;
    int stored = static_cast<int>(std::min<long>(count, room));
    // The game indexes every palette with a byte, so it always has 256.
    allocate(std::max(stored, 256));
    size_t got = stored ? file->read(m_pal, static_cast<size_t>(stored) * 3) : 0;
    if (got < static_cast<size_t>(stored) * 3) {
        std::memset(m_pal + got, 0, static_cast<size_t>(stored) * 3 - got);
        stored = static_cast<int>(got / 3);
    }
    if (stored < count)
        std::fprintf(stderr, "Warning: palette holds %d of its %d colours; the rest are black\n", stored, count);
}

palette::palette(bFILE *file) {
    long long left = static_cast<long long>(file->file_size()) - file->tell();
    read_stored(file, static_cast<long>(std::clamp(left, 0LL, 1LL << 30)));
}

palette::palette(spec_entry *entry, bFILE *file) {
    long long available = start_entry(file, entry);
    read_stored(file, static_cast<long>(std::min(available, 1LL << 30)));
}

int palette::write(bFILE *file) {
    file->write_uint16(static_cast<uint16_t>(m_count));
    size_t n = static_cast<size_t>(m_count) * 3;
    return file->write(m_pal, n) == n ? 1 : 0;
}

ColorFilter::ColorFilter(spec_entry *entry, bFILE *file) {
    long long available = start_entry(file, entry);
    unsigned char head[2];
    const char *problem = nullptr;
    int n = 0;
    if (available < 2 || file->read(head, 2) != 2) {
        problem = "too short for its size";
    } else {
        n = head[0] | head[1] << 8;
        if (n < 1 || n > 32)
            problem = "not 1 to 32 cells a side";
        else if ((entry && entry->size != static_cast<uint32_t>(n * n * n + 2)) ||
                 available < static_cast<long long>(n) * n * n + 2)
            problem = "not the size its cells need";
    }
    if (!problem) {
        size_t cells = static_cast<size_t>(n) * n * n;
        m_size = n;
        m_table = static_cast<unsigned char *>(std::malloc(cells));
        FEROX_CHECK(m_table, "out of memory for a colour table");
        if (file->read(m_table, cells) != cells) problem = "cut short";
    }
    if (problem) {
        std::fprintf(stderr, "Warning: colour table \"%s\" is %s; every colour maps to 0\n", entry_name(entry), problem);
        make_empty();
    }
}

int ColorFilter::Write(bFILE *file) {
    file->write_uint16(static_cast<uint16_t>(m_size));
    size_t cells = static_cast<size_t>(m_size) * m_size * m_size;
    return file->write(m_table, cells) == cells ? 1 : 0;
}
