/*
 * Converts between images and 8-bit PCX data. For writing, encode_PCX builds the complete file in
 * memory and both write_PCX forms send that block out in one call. Reading goes stepwise:
 * read_PCX_header, the plausible test, one read_PCX_line per row and then the palette tail. Header
 * fields are moved one by one at fixed offsets, so header_bytes and read_PCX_header have to change
 * together.
 */
#include "media/pcx.h"

#include <cstring>
#include <vector>

#include "media/file.h"
#include "media/image.h"
#include "media/palette.h"

namespace {

// Builds the number from single bytes, so the stored order does not depend on the machine: 320
// becomes 0x40, 0x01.
void put16(unsigned char *p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
uint16_t get16(const unsigned char *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Run-length encodes one row: runs of 2 to 63 equal bytes as a count byte
// and the value; single bytes of 64 and above are escaped with a count of
// 1 so they cannot be taken for a count.
void encode_row(const unsigned char *row, int w, std::vector<unsigned char> &out) {
    // Example: the row 5, 5, 5, 200 becomes C3 05 C1 C8. The limit of 63 is what fits in the six
    // bits below 0xC0; a run of 70 is split into 63 and 7.
    int x = 0;
    while (x < w) {
        const unsigned char v = row[x];
        int k = 1;
        while (x + k < w && row[x + k] == v && k < 63) k++;
        if (k >= 2) {
            out.push_back(static_cast<unsigned char>(0xC0 | k));
            out.push_back(v);
        } else if (v < 64) {
            out.push_back(v);
        } else {
            out.push_back(0xC1);
            out.push_back(v);
        }
        x += k;
    }
}

// The 128 bytes of a header.
void header_bytes(const PCX_header_type &h, unsigned char *b) {
    std::memset(b, 0, 128);
    b[0] = h.manufacturer;
    b[1] = h.version;
    b[2] = h.encoding;
    b[3] = h.bits_per_pixel;
    put16(b + 4, h.xmin);
    put16(b + 6, h.ymin);
    put16(b + 8, h.xmax);
    put16(b + 10, h.ymax);
    put16(b + 12, h.hres);
    put16(b + 14, h.vres);
    std::memcpy(b + 16, h.palette, 48);
    b[64] = h.reserved;
    b[65] = h.color_planes;
    put16(b + 66, h.bytes_per_line);
    put16(b + 68, h.palette_type);
    std::memcpy(b + 70, h.filler, 58);
}

}  // namespace

bool write_PCX_header(FILE *fp, const PCX_header_type &h) {
    unsigned char b[128];
    header_bytes(h, b);
    return std::fwrite(b, 1, sizeof b, fp) == sizeof b;
}

bool read_PCX_header(FILE *fp, PCX_header_type &h) {
    unsigned char b[128];
    // A short read leaves h as it was, so callers must not look at it after false.
    if (std::fread(b, 1, sizeof b, fp) != sizeof b) return false;
    h.manufacturer = b[0];
    h.version = b[1];
    h.encoding = b[2];
    h.bits_per_pixel = b[3];
    h.xmin = get16(b + 4);
    h.ymin = get16(b + 6);
    h.xmax = get16(b + 8);
    h.ymax = get16(b + 10);
    h.hres = get16(b + 12);
    h.vres = get16(b + 14);
    std::memcpy(h.palette, b + 16, 48);
    h.reserved = b[64];
    h.color_planes = b[65];
    h.bytes_per_line = get16(b + 66);
    h.palette_type = get16(b + 68);
    std::memcpy(h.filler, b + 70, 58);
    return true;
}

namespace {

// The whole file: header, run-length encoded rows and the palette.
std::vector<unsigned char> encode_PCX(image *im, palette *pal) {
    const vx::Vec2<int> size = im->Size();
    PCX_header_type h{};
    h.manufacturer = 10;
    h.version = 5;
    h.encoding = 1;
    h.bits_per_pixel = 8;
    // The maxima are inclusive, with xmin and ymin left at 0: a width of 320 is stored as 319.
    h.xmax = static_cast<uint16_t>(size.x - 1);
    h.ymax = static_cast<uint16_t>(size.y - 1);
    h.hres = 320;
    h.vres = 200;
    h.color_planes = 1;
    h.bytes_per_line = static_cast<uint16_t>(size.x);
    std::vector<unsigned char> out(128);
    header_bytes(h, out.data());
    // Room for the worst case of two bytes per pixel, when no neighbours match and the values are
    // 64 or more, plus the 769-byte tail.
    out.reserve(128 + static_cast<size_t>(size.y) * (static_cast<size_t>(size.x) * 2 + 1) + 769);
    im->Lock();
    // Rows are encoded separately, so no run crosses a row end and a reader can decode line by
    // line.
    for (int y = 0; y < size.y; y++) encode_row(im->scan_line(y), size.x, out);
    im->Unlock();
    // One marker byte of 12 and 256 * 3 colour bytes. Without a palette the rest stays zero, which
    // is black.
    unsigned char tail[769] = {12};
    // Copying 768 bytes holds even for a palette with a smaller count, because its storage never
    // drops below 256 colours.
    if (pal) std::memcpy(tail + 1, pal->addr(), 768);
    out.insert(out.end(), tail, tail + sizeof tail);
    return out;
}

}  // namespace

bool write_PCX(image *im, palette *pal, const char *name) {
    if (!im || !name) return false;
    // Script-given names go through the same check as every other write on
    // their behalf, so a picture cannot land outside the save directory.
    if (verify_file_fun && !verify_file_fun(name, "wb")) return false;
    FILE *fp = prefix_fopen(name, "wb");
    if (!fp) return false;
    const std::vector<unsigned char> bytes = encode_PCX(im, pal);
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    // Data still buffered can fail to reach the disk at the close.
    if (std::fclose(fp) != 0) ok = false;
    return ok;
}

bool write_PCX(image *im, palette *pal, bFILE *fp) {
    if (!im || !fp || fp->open_failure()) return false;
    const std::vector<unsigned char> bytes = encode_PCX(im, pal);
    return fp->unbuffered_write(bytes.data(), bytes.size()) == bytes.size();
}

bool read_PCX_line(FILE *fp, unsigned char *line, int bytes) {
    int x = 0;
    while (x < bytes) {
        int c = std::fgetc(fp);
        if (c == EOF) return false;
        int count = 1;
        // Both top bits set marks a count, and the value follows: C3 05 yields three fives. Other
        // bytes stand for themselves, including 0x40 to 0xBF, which encode_row would have escaped.
        // A count of zero uses up its value byte and adds nothing.
        if ((c & 0xC0) == 0xC0) {
            count = c & 0x3F;
            c = std::fgetc(fp);
            if (c == EOF) return false;
        }
        while (count-- > 0 && x < bytes) line[x++] = static_cast<unsigned char>(c);
    }
    return true;
}

namespace {

// Requires ordered corners so that width and height come out as at least 1. The plane count is
// left to the callers, since read_PCX takes one plane while PCX_file_type also reports three.
bool plausible(const PCX_header_type &h) {
    return h.manufacturer == 10 && h.encoding == 1 && h.bits_per_pixel == 8 && h.xmax >= h.xmin &&
           h.ymax >= h.ymin;
}

}  // namespace

image *read_PCX(const char *name, palette *&pal) {
    if (!name) return nullptr;
    FILE *fp = prefix_fopen(name, "rb");
    if (!fp) return nullptr;
    PCX_header_type h;
    image *im = nullptr;
    if (read_PCX_header(fp, h) && plausible(h) && h.color_planes == 1) {
        const int w = h.xmax - h.xmin + 1, ht = h.ymax - h.ymin + 1;
        // Two bytes encode at most 63 pixels, so a file this long cannot
        // hold more than this many: refuse sizes it cannot back before
        // allocating them.
        long here = std::ftell(fp);
        std::fseek(fp, 0, SEEK_END);
        long end = std::ftell(fp);
        std::fseek(fp, here, SEEK_SET);
        // The figure takes in the palette tail too, so it errs on the generous side: a 2000-byte
        // file gives (2000 - 128) * 63 / 2 + 1 = 58969.
        long long most = (static_cast<long long>(end) - here) * 63 / 2 + 1;
        // bytes_per_line may exceed the width, as with padded rows, but must not be smaller,
        // because w bytes are copied out of each decoded line.
        if (w <= IMAGE_MAX_SIDE && ht <= IMAGE_MAX_SIDE && h.bytes_per_line >= w &&
            static_cast<long long>(h.bytes_per_line) * ht <= most) {
            std::vector<unsigned char> line(h.bytes_per_line);
            im = new image({w, ht});
            for (int y = 0; y < ht; y++) {
                // The whole stored line is decoded, padding included, so that the next row starts
                // at its own first byte.
                if (!read_PCX_line(fp, line.data(), h.bytes_per_line)) {
                    delete im;
                    im = nullptr;
                    break;
                }
                std::memcpy(im->scan_line(y), line.data(), w);
            }
            if (im) {
                unsigned char tail[769];
                // The tail has to follow the last row directly. If it is absent or lacks its
                // marker, the image is still returned and pal keeps its value.
                if (std::fread(tail, 1, sizeof tail, fp) == sizeof tail && tail[0] == 12) {
                    // The caller owns the new palette; whatever pal pointed to before is not
                    // deleted. Its used marks stay as the constructor set them, with colour 0
                    // alone marked.
                    pal = new palette(256);
                    for (int i = 0; i < 256; i++) pal->set(i, tail[1 + i * 3], tail[2 + i * 3], tail[3 + i * 3]);
                }
            }
        }
    }
    std::fclose(fp);
    return im;
}

int PCX_file_type(const char *name) {
    if (!name) return PCX_NOT;
    FILE *fp = prefix_fopen(name, "rb");
    if (!fp) return PCX_NOT;
    PCX_header_type h;
    int type = PCX_NOT;
    // Judges by the header alone, so read_PCX can still return null for a file reported as PCX_8.
    if (read_PCX_header(fp, h) && plausible(h)) {
        if (h.color_planes == 1)
            type = PCX_8;
        else if (h.color_planes == 3)
            type = PCX_24;
    }
    std::fclose(fp);
    return type;
}
