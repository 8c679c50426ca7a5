#include "media/image.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/check.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

linked_list &image_list = *new linked_list;

const unsigned char dither_matrix[16] = {
    0, 136, 24, 170, 68, 204, 102, 238, 51, 187, 17, 153, 119, 255, 85, 221,
};

namespace {

// Lists above this many rectangles collapse into their bounding box.
constexpr int MAX_DIRTY = 199;

unsigned char *alloc_pixels(vx::Vec2<int> size) {
    size_t n = static_cast<size_t>(size.x) * static_cast<size_t>(size.y);
    auto *p = static_cast<unsigned char *>(std::malloc(n ? n : 1));
    FEROX_CHECK(p, "out of memory for image pixels");
    return p;
}

void check_size(vx::Vec2<int> size) {
    FEROX_CHECK(size.x >= 0 && size.y >= 0 && size.x <= IMAGE_MAX_SIDE && size.y <= IMAGE_MAX_SIDE,
                "image size out of range");
}

}  // namespace

// ---------------------------------------------------------------------------
// Dirty rectangle storage.  Under the address sanitizer every rectangle is
// a fresh allocation, so that a walk over a freed one is still caught.

#if defined(__SANITIZE_ADDRESS__)
#define FEROX_RECT_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FEROX_RECT_POOL 0
#endif
#endif
#ifndef FEROX_RECT_POOL
#define FEROX_RECT_POOL 1
#endif

namespace {

struct spare_rect {
    spare_rect *next;
};
spare_rect *spare_rects = nullptr;
int spare_count = 0;
constexpr int MAX_SPARE = 4096;

}  // namespace

void *dirty_rect::operator new(std::size_t size) {
    if (FEROX_RECT_POOL && size == sizeof(dirty_rect) && spare_rects) {
        spare_rect *p = spare_rects;
        spare_rects = p->next;
        spare_count--;
        return p;
    }
    return ::operator new(size);
}

void dirty_rect::operator delete(void *p, std::size_t size) noexcept {
    if (FEROX_RECT_POOL && size == sizeof(dirty_rect) && spare_count < MAX_SPARE) {
        auto *s = static_cast<spare_rect *>(p);
        s->next = spare_rects;
        spare_rects = s;
        spare_count++;
        return;
    }
    ::operator delete(p);
}

// ---------------------------------------------------------------------------
// Descriptor: clip and dirty rectangles.

// The rectangles' corners are kept beside the list, in list order, as
// 16-bit numbers in blocks of eight, so that finding the rectangles an area
// overlaps is a few vector compares per eight rectangles instead of a walk
// over the nodes.  Slots of removed rectangles stay in place, marked so
// that they overlap nothing, until the next public call finds too many of
// them and packs the slots again; a rectangle's slot therefore stays fixed
// while a call runs, even when slots are added in front.
//
// A coarse grid of the image marks the cells rectangles have touched: an
// area over unmarked cells overlaps nothing, which is the common case of a
// screen being laid tile by tile, and needs no search at all.
struct image_descriptor::dirty_index {
    static constexpr int LANES = 8;
    static constexpr int GRID_SIDE = 64;  // at most this many cells a side
    struct alignas(64) block {
        int16_t x1[LANES], y1[LANES], x2[LANES], y2[LANES];  // inclusive
    };
    static block empty_block() {
        block b;
        for (int i = 0; i < LANES; i++) b.x1[i] = b.y1[i] = INT16_MAX, b.x2[i] = b.y2[i] = INT16_MIN;
        return b;
    }

    std::vector<block> blocks;
    // Lane i of group g bounds everything block g * 8 + i held since the
    // last emptying, so that a search passes over eight blocks with one
    // test.  Rectangles added one after the other tend to lie close
    // together (the pieces of one area), which keeps the bounds tight.
    std::vector<block> groups;
    std::vector<dirty_rect *> rects;  // by slot, null when free
    long long origin = 0;              // order of slot 0
    int head = 0, tail = 0;            // slots in use: [head, tail)
    vx::Vec2<int> size{-1, -1};
    unsigned long version = ~0ul;
    unsigned long resets = 0;  // counts emptyings and rebuilds

    // One bit per grid cell, set once a rectangle touched the cell since
    // the last emptying.  Removals leave their bits: the grid only ever
    // says where nothing can be.
    std::vector<uint64_t> cells;
    int shift_x = 0, shift_y = 0;

    // Orders of the rectangles an area overlaps, in list order.  Orders
    // stay valid when slots are added in front.
    std::vector<long long> found;

    // Rectangles at the end of the list that have no slot yet: an area
    // over unmarked cells is only appended to the list and marked on the
    // grid, and the slots catch up when a search needs them.
    int pending = 0;

    int capacity() const { return static_cast<int>(rects.size()); }

    void size_grid() {
        shift_x = shift_y = 0;
        const int w = std::max(size.x, 1), h = std::max(size.y, 1);
        while (((w - 1) >> shift_x) + 1 > GRID_SIDE) shift_x++;
        while (((h - 1) >> shift_y) + 1 > GRID_SIDE) shift_y++;
        cells.assign(static_cast<size_t>(((h - 1) >> shift_y) + 1), 0);
    }
    // The bits of the cells from column x1 to column x2 (pixels, inclusive).
    uint64_t columns(int x1, int x2) const {
        const int c1 = x1 >> shift_x, c2 = x2 >> shift_x;
        return (~uint64_t{0} >> (63 - (c2 - c1))) << c1;
    }
    // Rectangles left outside a resized image mark only the cells inside.
    void mark_cells(const dirty_rect *r) {
        const int x1 = std::max(r->dx1, 0), y1 = std::max(r->dy1, 0);
        const int x2 = std::min(r->dx2, size.x - 1), y2 = std::min(r->dy2, size.y - 1);
        if (x2 < x1 || y2 < y1) return;
        const uint64_t bits = columns(x1, x2);
        for (int cy = y1 >> shift_y; cy <= y2 >> shift_y; cy++) cells[static_cast<size_t>(cy)] |= bits;
    }
    // When no rectangle touches the cells of [x1, x2) x [y1, y2), marks
    // them and says so.
    bool mark_if_free(int x1, int y1, int x2, int y2) {
        const uint64_t bits = columns(x1, x2 - 1);
        uint64_t *const first = &cells[static_cast<size_t>(y1 >> shift_y)];
        uint64_t *const last = &cells[static_cast<size_t>((y2 - 1) >> shift_y)];
        uint64_t any = 0;
        for (uint64_t *c = first; c <= last; c++) any |= *c;
        if (any & bits) return false;
        for (uint64_t *c = first; c <= last; c++) *c |= bits;
        return true;
    }
    void catch_up(const linked_list &list) {
        if (!pending) return;
        linked_node *n = list.first();
        for (int i = 0; i < pending; i++) n = n->prev();
        for (; pending; pending--, n = n->next()) push_back(static_cast<dirty_rect *>(n));
    }

    void put(int slot, dirty_rect *r) {
        const size_t bi = static_cast<size_t>(slot) / LANES;
        block &b = blocks[bi];
        const int l = slot % LANES;
        b.x1[l] = static_cast<int16_t>(r->dx1), b.y1[l] = static_cast<int16_t>(r->dy1);
        b.x2[l] = static_cast<int16_t>(r->dx2), b.y2[l] = static_cast<int16_t>(r->dy2);
        block &g = groups[bi / LANES];
        const size_t gl = bi % LANES;
        g.x1[gl] = std::min(g.x1[gl], b.x1[l]), g.y1[gl] = std::min(g.y1[gl], b.y1[l]);
        g.x2[gl] = std::max(g.x2[gl], b.x2[l]), g.y2[gl] = std::max(g.y2[gl], b.y2[l]);
        rects[static_cast<size_t>(slot)] = r;
        r->m_order = origin + slot;
        mark_cells(r);
    }
    void clear_slot(int slot) {
        block &b = blocks[static_cast<size_t>(slot) / LANES];
        const int l = slot % LANES;
        b.x1[l] = b.y1[l] = INT16_MAX, b.x2[l] = b.y2[l] = INT16_MIN;
        rects[static_cast<size_t>(slot)] = nullptr;
    }
    void size_groups() { groups.resize((blocks.size() + LANES - 1) / LANES, empty_block()); }
    // Empty, with room in front for a few front insertions.
    void reset() {
        if (head < tail) {
            const size_t b1 = static_cast<size_t>(head) / LANES, b2 = static_cast<size_t>(tail - 1) / LANES + 1;
            std::fill(blocks.begin() + static_cast<long>(b1), blocks.begin() + static_cast<long>(b2), empty_block());
            std::fill(rects.begin() + static_cast<long>(b1 * LANES), rects.begin() + static_cast<long>(b2 * LANES),
                      nullptr);
            std::fill(groups.begin() + static_cast<long>(b1 / LANES),
                      groups.begin() + static_cast<long>((b2 - 1) / LANES + 1), empty_block());
            std::fill(cells.begin(), cells.end(), 0);
        }
        if (rects.empty()) grow_back();
        head = tail = LANES;
        pending = 0;
        resets++;
    }
    void grow_back() {
        const size_t more = std::max<size_t>(64, blocks.size() / 2);
        blocks.resize(blocks.size() + more, empty_block());
        rects.resize(blocks.size() * LANES, nullptr);
        size_groups();
    }
    // Room in front, in proportion to what is in use: the slots in use are
    // moved back by whole groups of blocks.
    void grow_front() {
        const size_t first = static_cast<size_t>(head) / (LANES * LANES) * LANES;
        const size_t last = (static_cast<size_t>(tail) + LANES - 1) / LANES;
        const size_t used = last - first;
        const size_t room = (std::max<size_t>(8, used) + LANES - 1) / LANES * LANES;
        std::vector<block> nb(room + used + std::max<size_t>(8, used / 2), empty_block());
        std::vector<dirty_rect *> nr(nb.size() * LANES, nullptr);
        std::copy(blocks.begin() + static_cast<long>(first), blocks.begin() + static_cast<long>(last),
                  nb.begin() + static_cast<long>(room));
        std::copy(rects.begin() + static_cast<long>(first * LANES), rects.begin() + static_cast<long>(last * LANES),
                  nr.begin() + static_cast<long>(room * LANES));
        std::vector<block> ng((nb.size() + LANES - 1) / LANES, empty_block());
        std::copy(groups.begin() + static_cast<long>(first / LANES),
                  groups.begin() + static_cast<long>((last + LANES - 1) / LANES),
                  ng.begin() + static_cast<long>(room / LANES));
        const long long shift = static_cast<long long>(room * LANES) - static_cast<long long>(first * LANES);
        blocks.swap(nb);
        rects.swap(nr);
        groups.swap(ng);
        head = static_cast<int>(head + shift), tail = static_cast<int>(tail + shift);
        origin -= shift;  // orders stay as they were
    }
    void push_back(dirty_rect *r) {
        if (tail == capacity()) grow_back();
        put(tail++, r);
    }
    void push_front(dirty_rect *r) {
        if (head == 0) grow_front();
        put(--head, r);
    }
    // The slot stays taken: a rectangle added at the front must come before
    // every slot handed out so far, one added at the end after them.
    void erase(dirty_rect *r) { clear_slot(static_cast<int>(r->m_order - origin)); }
    // The rectangle of the given order, or null when it was removed.
    dirty_rect *at(long long order) const { return rects[static_cast<size_t>(order - origin)]; }

#if defined(__SSE2__)
    struct query {
        __m128i x1, y1, x2, y2;  // x1 - 1 and y1 - 1, x2 and y2 exclusive
    };
    // Two mask bits for each of the eight lanes that overlap the area.
    static unsigned hits(const block &b, const query &q) {
        const __m128i a = _mm_and_si128(_mm_cmplt_epi16(_mm_load_si128(reinterpret_cast<const __m128i *>(b.x1)), q.x2),
                                        _mm_cmplt_epi16(_mm_load_si128(reinterpret_cast<const __m128i *>(b.y1)), q.y2));
        const __m128i c = _mm_and_si128(_mm_cmpgt_epi16(_mm_load_si128(reinterpret_cast<const __m128i *>(b.x2)), q.x1),
                                        _mm_cmpgt_epi16(_mm_load_si128(reinterpret_cast<const __m128i *>(b.y2)), q.y1));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(a, c)));
    }
#endif

    // Puts the slots of every rectangle that overlaps [x1, x2) x [y1, y2)
    // into `found`, in list order.  Free slots, and those outside
    // [head, tail), overlap nothing.
    void collect(int x1, int y1, int x2, int y2) {
        found.clear();
        if (head >= tail) return;
        const int first_block = head / LANES, last_block = (tail - 1) / LANES;
#if defined(__SSE2__)
        const query q{_mm_set1_epi16(static_cast<short>(x1 - 1)), _mm_set1_epi16(static_cast<short>(y1 - 1)),
                      _mm_set1_epi16(static_cast<short>(x2)), _mm_set1_epi16(static_cast<short>(y2))};
        for (int gi = first_block / LANES; gi <= last_block / LANES; gi++) {
            for (unsigned gm = hits(groups[static_cast<size_t>(gi)], q) & 0x5555u; gm; gm &= gm - 1) {
                const int bi = gi * LANES + std::countr_zero(gm) / 2;
                for (unsigned m = hits(blocks[static_cast<size_t>(bi)], q) & 0x5555u; m; m &= m - 1)
                    found.push_back(origin + bi * LANES + std::countr_zero(m) / 2);
            }
        }
#else
        for (int i = first_block * LANES; i <= last_block * LANES + LANES - 1; i++) {
            const block &b = blocks[static_cast<size_t>(i) / LANES];
            const int l = i % LANES;
            if (b.x1[l] < x2 && b.y1[l] < y2 && b.x2[l] >= x1 && b.y2[l] >= y1) found.push_back(origin + i);
        }
#endif
    }
};

image_descriptor::image_descriptor(vx::Vec2<int> size_, int keep_dirty, int caller_owned)
    : keep_dirt(keep_dirty), static_mem(caller_owned), size(size_), m_clip_ul(0, 0), m_clip_lr(size_) {}

image_descriptor::~image_descriptor() { delete m_index; }

void image_descriptor::SetClip(vx::Vec2<int> ul, vx::Vec2<int> lr) {
    // Wide arithmetic: the corners may be anything a caller computed.
    long long x1 = std::max(ul.x, 0), y1 = std::max(ul.y, 0);
    long long x2 = std::min<long long>(std::max<long long>(lr.x, x1 + 1), size.x);
    long long y2 = std::min<long long>(std::max<long long>(lr.y, y1 + 1), size.y);
    m_clip_ul = {static_cast<int>(x1), static_cast<int>(y1)};
    m_clip_lr = {static_cast<int>(x2), static_cast<int>(y2)};
}

inline image_descriptor::dirty_index &image_descriptor::index() {
    if (m_index && m_index->version == dirties.version() && m_index->size == size) [[likely]]
        return *m_index;
    return reindex();
}

image_descriptor::dirty_index &image_descriptor::reindex() {
    // The corners are stored in 16 bits.
    FEROX_CHECK(size.x <= IMAGE_MAX_SIDE && size.y <= IMAGE_MAX_SIDE, "dirty area larger than an image");
    if (!m_index) m_index = new dirty_index;
    dirty_index &ix = *m_index;
    // Also when the list changed behind our back (the display consumes
    // rectangles straight from it) or the image was resized.
    ix.reset();
    if (ix.size != size) {
        ix.size = size;
        ix.size_grid();
    }
    linked_node *n = dirties.first();
    for (int i = 0; i < dirties.count(); i++, n = n->next()) ix.push_back(static_cast<dirty_rect *>(n));
    ix.version = dirties.version();
    return ix;
}

inline image_descriptor::dirty_index &image_descriptor::pack_index() {
    dirty_index &ix = index();
    // Removed rectangles leave free slots behind; pack them when they
    // outnumber the rectangles.
    if (ix.tail - ix.head > 2 * dirties.count() + 64) [[unlikely]]
        return reindex();
    return ix;
}

inline void image_descriptor::add_rect(int x1, int y1, int x2, int y2, bool front) {
    if (x2 < x1 || y2 < y1) [[unlikely]] {
        std::printf("add incorrect dirty\n");
        return;
    }
    dirty_index &ix = *m_index;
    auto *r = new dirty_rect(x1, y1, x2, y2);
    if (front) {
        dirties.add_front(r);
        ix.push_front(r);
    } else {
        dirties.add_end(r);
        ix.push_back(r);
    }
    ix.version = dirties.version();
}

inline void image_descriptor::remove_rect(dirty_rect *r) {
    dirty_index &ix = *m_index;
    ix.erase(r);
    dirties.unlink_member(r);
    delete r;
    ix.version = dirties.version();
}

// Adds the clamped area [x1, x2) x [y1, y2) to the disjoint list: the
// rectangles it overlaps are met in list order; those inside it go, and
// the first one that sticks out cuts the area into the pieces around it,
// which are added in turn.
//
// The overlaps of the whole area are found once, in list order.  A piece
// only needs to look at those that come after the rectangle it was cut
// around: the ones before it missed the area or lay inside it and are
// gone, and what the pieces add lies inside their own piece, which no
// other piece overlaps.  Only when the list was merged into one box in
// between are the overlaps looked for again.
struct dirty_adder {
    image_descriptor &d;
    image_descriptor::dirty_index &ix;
    // Adds the area, looking at the found overlaps from position `from`
    // on; `resets` tells for which list they were found.
    void add(int x1, int y1, int x2, int y2, size_t from, unsigned long resets);
};

void image_descriptor::AddDirty(vx::Vec2<int> ul, vx::Vec2<int> lr) {
    if (!keep_dirt) return;
    const int x1 = std::max(ul.x, 0), y1 = std::max(ul.y, 0);
    const int x2 = std::min(lr.x, size.x), y2 = std::min(lr.y, size.y);
    if (x2 <= x1 || y2 <= y1) return;
    dirty_index &ix = pack_index();
    const int n = dirties.count();
    if (n > 0 && n <= MAX_DIRTY) {
        if (ix.mark_if_free(x1, y1, x2, y2)) {
            // Overlaps nothing: to the end of the list.
            dirties.add_end(new dirty_rect(x1, y1, x2 - 1, y2 - 1));
            ix.pending++;
            ix.version = dirties.version();
            return;
        }
        ix.catch_up(dirties);
        ix.collect(x1, y1, x2, y2);
        if (ix.found.empty())
            add_rect(x1, y1, x2 - 1, y2 - 1, false);
        else
            dirty_adder{*this, ix}.add(x1, y1, x2, y2, 0, ix.resets);
        return;
    }
    // Empty or full: the list rules decide without looking at overlaps.
    ix.catch_up(dirties);
    dirty_adder{*this, ix}.add(x1, y1, x2, y2, 0, ix.resets - 1);
}

void dirty_adder::add(int x1, int y1, int x2, int y2, size_t from, unsigned long resets) {
    linked_list &list = d.dirties;
    for (;;) {
        if (x2 <= x1 || y2 <= y1) return;
        if (list.count() == 0) {
            d.add_rect(x1, y1, x2 - 1, y2 - 1, true);
            return;
        }
        if (list.count() > MAX_DIRTY) {
            d.add_rect(x1, y1, x2 - 1, y2 - 1, true);
            d.ReduceDirties();
            return;
        }
        if (resets != ix.resets) {
            ix.collect(x1, y1, x2, y2);
            from = 0;
            resets = ix.resets;
        }
        bool below = false;
        for (size_t i = from; i < ix.found.size(); i++) {
            dirty_rect *p = ix.at(ix.found[i]);
            // Gone already, or an overlap of a larger area only.
            if (!p || !(p->dx1 < x2 && p->dy1 < y2 && p->dx2 >= x1 && p->dy2 >= y1)) continue;
            if (p->dx1 >= x1 && p->dy1 >= y1 && p->dx2 < x2 && p->dy2 < y2) {
                d.remove_rect(p);
                continue;
            }
            // The additions below may merge the list, so work from a copy
            // of p's bounds.
            const int px1 = p->dx1, py1 = p->dy1, px2 = p->dx2, py2 = p->dy2;
            if (px1 > x1) add(x1, std::max(py1, y1), px1, std::min(py2 + 1, y2), i + 1, resets);
            if (px2 + 1 < x2) add(px2 + 1, std::max(py1, y1), x2, std::min(py2 + 1, y2), i + 1, resets);
            if (py1 > y1) add(x1, y1, x2, py1, i + 1, resets);
            if (py2 >= y2 - 1) return;
            // Start over with the part below p.
            y1 = py2 + 1;
            from = i + 1;
            below = true;
            break;
        }
        if (below) continue;
        d.add_rect(x1, y1, x2 - 1, y2 - 1, false);
        return;
    }
}

void image_descriptor::ReduceDirties() {
    if (dirties.count() == 0) return;
    int x1 = 6000, y1 = 6000, x2 = -1, y2 = -1;
    linked_node *node = dirties.first();
    do {
        auto *p = static_cast<dirty_rect *>(node);
        x1 = std::min(x1, p->dx1);
        y1 = std::min(y1, p->dy1);
        x2 = std::max(x2, p->dx2);
        y2 = std::max(y2, p->dy2);
        node = node->next();
    } while (node != dirties.first());
    ClearDirties();
    index();
    add_rect(x1, y1, x2, y2, true);
}

void image_descriptor::ClearDirties() {
    while (linked_node *p = dirties.first()) {
        dirties.unlink_member(p);
        delete p;
    }
    if (m_index && m_index->size == size) {
        m_index->reset();
        m_index->version = dirties.version();
    }
}

void image_descriptor::DeleteDirty(vx::Vec2<int> ul, vx::Vec2<int> lr) {
    if (!keep_dirt) return;
    const int x1 = std::max(ul.x, 0), y1 = std::max(ul.y, 0);
    const int x2 = std::min(lr.x, size.x), y2 = std::min(lr.y, size.y);
    if (x2 <= x1 || y2 <= y1) return;
    dirty_index &ix = pack_index();
    ix.catch_up(dirties);
    // The rectangles overlapping the area, in list order; their pieces lie
    // outside the area and go to the front, so they are never met here.
    ix.collect(x1, y1, x2, y2);
    for (size_t i = 0; i < ix.found.size(); i++) {
        dirty_rect *p = ix.at(ix.found[i]);
        const int px1 = p->dx1, py1 = p->dy1, px2 = p->dx2, py2 = p->dy2;
        remove_rect(p);
        if (py1 < y1) add_rect(px1, py1, px2, y1 - 1, true);
        if (py2 >= y2) add_rect(px1, y2, px2, py2, true);
        if (px1 < x1) add_rect(px1, std::max(py1, y1), x1 - 1, std::min(py2, y2 - 1), true);
        if (px2 >= x2) add_rect(x2, std::max(py1, y1), px2, std::min(py2, y2 - 1), true);
    }
}

// ---------------------------------------------------------------------------
// Image.

image::image(vx::Vec2<int> size, unsigned char *page, int mode) : m_size(size) {
    check_size(size);
    if (page) {
        m_data = page;
        m_special = new image_descriptor(size, mode == 2, 1);
    } else {
        m_data = alloc_pixels(size);
        if (mode >= 1) m_special = new image_descriptor(size, mode == 2, 0);
    }
    image_list.add_end(this);
}

image::~image() {
    if (m_locked) {
        std::fprintf(stderr, "Error: image is locked upon deletion\n");
        m_locked = false;
    }
    image_list.unlink(this);
    if (!m_special || !m_special->static_mem) std::free(m_data);
    delete m_special;
}

void image::PutPixel(vx::Vec2<int> pos, unsigned char colour) {
    int x1, y1, x2, y2;
    clip_or_whole(x1, y1, x2, y2);
    if (pos.x >= x1 && pos.y >= y1 && pos.x < x2 && pos.y < y2) scan_line(pos.y)[pos.x] = colour;
}

void image::lock_misuse(bool locking) {
    std::fprintf(stderr, locking ? "Trying to lock a locked picture!\n" : "Trying to unlock an unlocked picture!\n");
}

image *image::copy() {
    Lock();
    auto *im = new image(m_size);
    im->Lock();
    std::memcpy(im->m_data, m_data, static_cast<size_t>(m_size.x) * m_size.y);
    im->Unlock();
    Unlock();
    return im;
}

void image::SetSize(vx::Vec2<int> size, unsigned char *page) {
    check_size(size);
    bool caller_owned = m_special && m_special->static_mem;
    if (!caller_owned) std::free(m_data);
    m_data = page ? page : alloc_pixels(size);
    m_size = size;
    if (m_special) {
        m_special->ClearDirties();
        m_special->size = size;
        m_special->SetClip({0, 0}, size);
    }
}

void image::MakePage(vx::Vec2<int> size, unsigned char *page) {
    // The image keeps its size, so the new buffer must hold it.
    FEROX_CHECK(static_cast<long long>(size.x) * size.y >= static_cast<long long>(m_size.x) * m_size.y,
                "page smaller than the image");
    m_data = page ? page : alloc_pixels(size);
}

void image::DeletePage() {
    if (!m_special || !m_special->static_mem) std::free(m_data);
    m_data = nullptr;
}

void image::make_descriptor_if_missing() {
    if (!m_special) m_special = new image_descriptor(m_size, 0, 0);
}

void image::SetClip(vx::Vec2<int> ul, vx::Vec2<int> lr) {
    make_descriptor_if_missing();
    m_special->SetClip(ul, lr);
}

void image::GetClip(int &x1, int &y1, int &x2, int &y2) const {
    vx::Vec2<int> ul, lr;
    GetClip(ul, lr);
    x1 = ul.x, y1 = ul.y, x2 = lr.x, y2 = lr.y;
}

void image::clip_or_whole(int &x1, int &y1, int &x2, int &y2) const { GetClip(x1, y1, x2, y2); }

void image::InClip(vx::Vec2<int> ul, vx::Vec2<int> lr) {
    if (!m_special) {
        make_descriptor_if_missing();
        m_special->SetClip(ul, lr);
        return;
    }
    vx::Vec2<int> cul, clr;
    m_special->GetClip(cul, clr);
    m_special->SetClip({std::min(ul.x, cul.x), std::min(ul.y, cul.y)},
                       {std::max(lr.x, clr.x), std::max(lr.y, clr.y)});
}

void image::clear(short colour) {
    unsigned char c = colour == -1 ? 0 : static_cast<unsigned char>(colour);
    int x1, y1, x2, y2;
    clip_or_whole(x1, y1, x2, y2);
    Lock();
    if (x2 > x1)
        for (int y = y1; y < y2; y++) std::memset(scan_line(y) + x1, c, x2 - x1);
    AddDirty({0, 0}, m_size);
    Unlock();
}

void image_init() {}

void image_uninit() {
    while (linked_node *p = image_list.first()) {
        image_list.unlink_member(p);
        delete p;
    }
}
