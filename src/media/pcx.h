#pragma once
// PCX pictures: 8 bits per pixel, one plane, run-length encoded rows and
// a 256-colour palette at the end.  The game writes them as screenshots.

#include <cstdint>
#include <cstdio>

class bFILE;
class image;
class palette;

struct PCX_header_type {
    uint8_t manufacturer, version, encoding, bits_per_pixel;
    uint16_t xmin, ymin, xmax, ymax, hres, vres;
    uint8_t palette[48];
    uint8_t reserved, color_planes;
    uint16_t bytes_per_line, palette_type;
    uint8_t filler[58];
};

// What PCX_file_type finds.
enum { PCX_NOT = 0, PCX_8 = 1, PCX_24 = 2 };

// Writes the image with the palette's first 256 colours.  The name goes
// through the installed name check and prefix_fopen, so a relative name
// lands in the save directory and a name the check refuses is not
// written.  True only when the whole file was written and closed.
bool write_PCX(image *im, palette *pal, const char *name);
// The same picture into an open stream (one that open_script_file gave, for
// a name a script chose): written in one piece, so that a full disk makes
// this false instead of reaching the out-of-space handler.  The caller
// deletes the stream.
bool write_PCX(image *im, palette *pal, bFILE *fp);

// The 128-byte header, fields in file order, numbers little-endian.
bool write_PCX_header(FILE *fp, const PCX_header_type &h);
bool read_PCX_header(FILE *fp, PCX_header_type &h);
// Decodes one run-length encoded line of `bytes` bytes; a run that would
// go past the line's end is cut there.  False when the data ends first.
bool read_PCX_line(FILE *fp, unsigned char *line, int bytes);
// Reads an 8-bit one-plane PCX file; null (and pal untouched) when it is
// not one or is damaged.  pal receives a new palette when the file ends
// with one.
image *read_PCX(const char *name, palette *&pal);
int PCX_file_type(const char *name);
