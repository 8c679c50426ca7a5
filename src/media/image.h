#pragma once
// 8-bit paletted images with a clip rectangle and dirty-rectangle tracking.
// Every picture of the game is an image: the screen, window backing stores,
// art, tiles and off-screen buffers.  Pixels are palette indices, stored
// row by row with the width as pitch.
//
// Rectangles handed to AddDirty, DeleteDirty and the blits have an
// inclusive upper-left and an exclusive lower-right corner; Bar, Rectangle,
// xor_bar, WidgetBar and the stored dirty rectangles use inclusive corners.

#include <cstddef>
#include <cstdint>

#include "media/linked.h"
#include "media/vec.h"

class bFILE;
class spec_entry;
class palette;

// The largest width or height of an image.
constexpr int IMAGE_MAX_SIDE = 32767;

// A changed area, all four corners inclusive.
class dirty_rect : public linked_node {
public:
    dirty_rect(int x1, int y1, int x2, int y2) : dx1(x1), dy1(y1), dx2(x2), dy2(y2) {}
    // 1 when this rectangle's top row is above the other's.
    virtual int compare(const dirty_rect *other) const { return dy1 < other->dy1 ? 1 : 0; }

    // Rectangles come and go with every frame: freed ones are kept for
    // reuse so that drawing allocates nothing once the lists have grown.
    static void *operator new(std::size_t size);
    static void operator delete(void *p, std::size_t size) noexcept;

    int dx1, dy1, dx2, dy2;

private:
    friend class image_descriptor;
    friend struct dirty_adder;
    long long m_order = 0;  // position in the list, for the descriptor's index
};

// Clip rectangle and, in dirty mode, the list of changed areas of an image.
class image_descriptor {
public:
    image_descriptor(vx::Vec2<int> size, int keep_dirty, int caller_owned);
    ~image_descriptor();
    image_descriptor(const image_descriptor &) = delete;
    image_descriptor &operator=(const image_descriptor &) = delete;

    // Adds the area [ul, lr) to the dirty list, keeping the list disjoint.
    void AddDirty(vx::Vec2<int> ul, vx::Vec2<int> lr);
    // Removes the area [ul, lr) from every dirty rectangle.
    void DeleteDirty(vx::Vec2<int> ul, vx::Vec2<int> lr);
    // Replaces every dirty rectangle by their bounding box.
    void ReduceDirties();
    void ClearDirties();

    // Clip with x1, y1 inclusive and x2, y2 exclusive.
    int x1() const { return m_clip_ul.x; }
    int y1() const { return m_clip_ul.y; }
    int x2() const { return m_clip_lr.x; }
    int y2() const { return m_clip_lr.y; }
    void GetClip(vx::Vec2<int> &ul, vx::Vec2<int> &lr) const { ul = m_clip_ul, lr = m_clip_lr; }
    // Stores the clip clamped to the size (at least one pixel unless it
    // starts at or past the right or bottom edge).
    void SetClip(vx::Vec2<int> ul, vx::Vec2<int> lr);

    int keep_dirt;
    int static_mem;
    // The display takes rectangles off this list (unlink and delete) as it
    // copies them; the descriptor notices such changes.  Add areas only
    // through AddDirty and never move a stored rectangle's corners.
    linked_list dirties;
    vx::Vec2<int> size;

private:
    friend struct dirty_adder;
    struct dirty_index;

    void add_rect(int x1, int y1, int x2, int y2, bool front);
    void remove_rect(dirty_rect *r);
    // Brings the index up to date with the list (rebuilding it when the
    // list was changed from outside or the size changed).
    dirty_index &index();
    dirty_index &reindex();
    // The index, packed when removed rectangles have left many free slots.
    dirty_index &pack_index();

    vx::Vec2<int> m_clip_ul, m_clip_lr;
    // The corners of the listed rectangles in list order, so that finding
    // the rectangles an area overlaps does not walk the nodes.
    dirty_index *m_index = nullptr;
};

class image : public linked_node {
public:
    // Mode 0: no descriptor; 1: clip only; 2: clip and dirty tracking.  A
    // page given with any mode stays the caller's and is never freed here.
    explicit image(vx::Vec2<int> size, unsigned char *page = nullptr, int mode = 0);
    // Reads an "Image" entry (at the entry's offset, or at the stream's
    // position without an entry).  A damaged entry gives a 0 x 0 image and a
    // message on standard error.
    image(bFILE *file, spec_entry *entry);
    ~image() override;

    // Writes the image as an "Image" entry (u16 width, u16 height, the rows
    // top first): the reading form exactly.  1 when every byte was written.
    int write(bFILE *file) const;
    // Bytes of that entry.
    long DiskUsage() const { return 4 + static_cast<long>(m_size.x) * m_size.y; }

    vx::Vec2<int> Size() const { return m_size; }
    unsigned char *scan_line(int y) { return m_data + static_cast<long>(y) * m_size.x; }
    const unsigned char *scan_line(int y) const { return m_data + static_cast<long>(y) * m_size.x; }
    image_descriptor *descriptor() const { return m_special; }

    unsigned char Pixel(vx::Vec2<int> pos) const { return scan_line(pos.y)[pos.x]; }
    void PutPixel(vx::Vec2<int> pos, unsigned char colour);

    void Lock() {
        if (m_locked) lock_misuse(true);
        m_locked = true;
    }
    void Unlock() {
        if (!m_locked) lock_misuse(false);
        m_locked = false;
    }
    bool IsLocked() const { return m_locked; }

    image *copy();
    void SetSize(vx::Vec2<int> size, unsigned char *page = nullptr);
    void MakePage(vx::Vec2<int> size, unsigned char *page);
    void DeletePage();

    void SetClip(vx::Vec2<int> ul, vx::Vec2<int> lr);
    void GetClip(vx::Vec2<int> &ul, vx::Vec2<int> &lr) const {
        if (m_special) {
            m_special->GetClip(ul, lr);
        } else {
            ul = {0, 0};
            lr = m_size;
        }
    }
    void InClip(vx::Vec2<int> ul, vx::Vec2<int> lr);
    void SetClip(int x1, int y1, int x2, int y2) { SetClip({x1, y1}, {x2, y2}); }
    void GetClip(int &x1, int &y1, int &x2, int &y2) const;
    void InClip(int x1, int y1, int x2, int y2) { InClip({x1, y1}, {x2, y2}); }

    // Marks [ul, lr) dirty when the image tracks changes.
    void AddDirty(vx::Vec2<int> ul, vx::Vec2<int> lr) {
        if (m_special) m_special->AddDirty(ul, lr);
    }

    void clear(short colour = -1);

    // Drawing (colours are palette indices).
    void Line(vx::Vec2<int> p1, vx::Vec2<int> p2, unsigned char colour);
    void Rectangle(vx::Vec2<int> ul, vx::Vec2<int> lr, unsigned char colour);
    void Bar(vx::Vec2<int> ul, vx::Vec2<int> lr, unsigned char colour);
    void xor_bar(short x1, short y1, short x2, short y2, unsigned char colour);
    void WidgetBar(vx::Vec2<int> ul, vx::Vec2<int> lr, unsigned char light, unsigned char fill,
                   unsigned char dark);
    // Copies the source rectangle [ul, lr) with its corner ul at pos; with
    // transparent set, source bytes 0 leave the target alone.
    void PutPart(image *src, vx::Vec2<int> pos, vx::Vec2<int> ul, vx::Vec2<int> lr,
                 int transparent = 0);
    void PutImage(image *src, vx::Vec2<int> pos, int transparent = 0);
    void Scale(vx::Vec2<int> new_size);
    void FlipX();
    void FlipY();

    void scroll(short x1, short y1, short x2, short y2, short dx, short dy);
    void flood_fill(short x, short y, unsigned char colour);
    image *create_smooth(short radius);
    void burn_led(short x, short y, int number, short colour, short scale);
    image *copy_part_dithered(short x1, short y1, short x2, short y2);
    void dither(palette *pal);
    void unpack_scanline(short line, char bits);

private:
    static void lock_misuse(bool locking);
    void make_descriptor_if_missing();
    void clip_or_whole(int &x1, int &y1, int &x2, int &y2) const;

    unsigned char *m_data = nullptr;
    vx::Vec2<int> m_size;
    bool m_locked = false;
    image_descriptor *m_special = nullptr;
};

// Copies all of `src` onto `dst` at (x, y) stretched to w x h pixels, by
// nearest sample in 16.16 fixed-point steps, clipped to dst's clip
// rectangle; the target rectangle is marked dirty.  The _trans form leaves
// the target alone where the source pixel is 0.
void scale_put(image *src, image *dst, int x, int y, int w, int h);
void scale_put_trans(image *src, image *dst, int x, int y, int w, int h);

// Every image that exists, in order of construction.  The list only
// records them: images may live on the stack or inside other objects, so
// it is never destroyed at exit (which would delete them); image_uninit
// frees what is left on purpose.
extern linked_list &image_list;

void image_init();
// Deletes every image still on image_list.
void image_uninit();

// Fixed 4 x 4 ordered-dither thresholds, row by row.
extern const unsigned char dither_matrix[16];
