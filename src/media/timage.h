#pragma once
// Run-length sprites whose colour 0 is transparent.  Each row is stored as
// alternating skip bytes (transparent pixels) and runs (a count byte and
// the opaque pixels), so drawing copies opaque spans whole and jumps over
// transparent ones.  A row ends as soon as the pixels counted reach the
// width; spans longer than 255 pixels are split (a skip of 255 followed by
// an empty run, or a run of 255 followed by a skip of 0), so sprites of any
// width encode without wrapping a count.

#include <cstddef>

#include "media/vec.h"

class image;
class palette;
class ColorFilter;

class TransImage {
public:
    // Encodes the image; the name is not used.
    explicit TransImage(image *im, const char *name = nullptr);
    ~TransImage();
    TransImage(const TransImage &) = delete;
    TransImage &operator=(const TransImage &) = delete;

    vx::Vec2<int> Size() const { return m_size; }
    const unsigned char *Data() const { return m_data; }
    size_t EncodedSize() const { return m_bytes; }

    // A new image of the sprite's size, 0 where transparent.
    image *ToImage();
    // Encoded bytes plus 16, for the resource cache's accounting.
    int DiskUsage() const;

    // Shared clipping step: null when nothing is visible.  Otherwise moves
    // pos down past the rows above the clip, sets rows to the number of
    // rows to draw, marks the visible area dirty and returns the encoded
    // data of the first row to draw.
    const unsigned char *ClipToLine(image *screen, vx::Vec2<int> clip_ul, vx::Vec2<int> clip_lr,
                                    vx::Vec2<int> &pos, int &rows);

    void PutImage(image *screen, vx::Vec2<int> pos);
    void PutRemap(image *screen, vx::Vec2<int> pos, unsigned char *remap);
    void PutDoubleRemap(image *screen, vx::Vec2<int> pos, unsigned char *remap1, unsigned char *remap2);
    void PutColor(image *screen, vx::Vec2<int> pos, unsigned char colour);
    // Between the sprite's colours (frame 0) and the background's (frame =
    // total), through the colour table.  A total of 0 or less draws the
    // sprite's own colours.
    void PutFade(image *screen, vx::Vec2<int> pos, int frame, int total, ColorFilter *cf, palette *pal);
    void PutFadeTint(image *screen, vx::Vec2<int> pos, int frame, int total, unsigned char *tint,
                     ColorFilter *cf, palette *pal);
    // Each opaque pixel shows the screen byte 2 x width further on in the
    // screen's buffer (a refraction effect); bytes past the buffer's end
    // are never read.
    void PutPredator(image *screen, vx::Vec2<int> pos);
    // Only sprite row `line`.
    void PutScanLine(image *screen, vx::Vec2<int> pos, int line);
    // Mixes each sprite pixel with the blend image's pixel under it:
    // amount 0 keeps the sprite's colour, 256 takes the blend image's.
    // Where the blend image does not reach, the sprite is drawn plain.
    void PutBlend(image *screen, vx::Vec2<int> pos, image *blend, vx::Vec2<int> blend_pos, int amount,
                  ColorFilter *cf, palette *pal);
    // The sprite's silhouette: every opaque pixel in the colour.
    void PutFilled(image *screen, vx::Vec2<int> pos, unsigned char colour);

private:
    template <typename Op>
    void draw(image *screen, vx::Vec2<int> pos, vx::Vec2<int> clip_ul, vx::Vec2<int> clip_lr, int max_rows,
              Op op);
    template <typename Op>
    void draw(image *screen, vx::Vec2<int> pos, Op op);

    vx::Vec2<int> m_size;
    unsigned char *m_data = nullptr;
    size_t m_bytes = 0;
};
