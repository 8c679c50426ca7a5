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
// 16-bit numbers in blocks of eight, so that finding the first rectangle an
// area overlaps is a few vector compares per eight rectangles instead of a
// walk over the nodes.  Slots of removed rectangles stay in place, marked
// so that they overlap nothing, until the next public call finds too many
// of them and packs the slots again; a rectangle's order (its slot plus a
// base) therefore stays fixed while a call runs, even when slots are added
// in front.
struct image_descriptor::dirty_index {
    static constexpr int LANES = 8;
    struct alignas(64) block {
        int16_t x1[LANES], y1[LANES], x2[LANES], y2[LANES];  // inclusive
    };
    static block empty_block() {
        block b;
        for (int i = 0; i < LANES; i++) b.x1[i] = b.y1[i] = INT16_MAX, b.x2[i] = b.y2[i] = INT16_MIN;
        return b;
    }

    std::vector<block> blocks;
    // Lane i of group g bounds everything block g * 8 + i ever held since
    // the last emptying, so that a search passes over eight blocks with one
    // test.  Rectangles added one after the other tend to lie close
    // together (the pieces of one area), which keeps the bounds tight.
    std::vector<block> groups;
    std::vector<dirty_rect *> rects;  // by slot, null when free
    long long origin = 0;              // order of slot 0
    int head = 0, tail = 0;            // slots in use: [head, tail)
    vx::Vec2<int> size{-1, -1};
    unsigned long version = ~0ul;
    unsigned long resets = 0;  // counts emptyings and rebuilds

    int capacity() const { return static_cast<int>(rects.size()); }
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
        for (int i = head; i < tail; i++) clear_slot(i);
        if (head < tail)
            std::fill(groups.begin() + head / (LANES * LANES), groups.begin() + (tail - 1) / (LANES * LANES) + 1,
                      empty_block());
        if (rects.empty()) grow_back();
        head = tail = LANES;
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
    // every order handed out so far, one added at the end after them.
    void erase(dirty_rect *r) { clear_slot(static_cast<int>(r->m_order - origin)); }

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

    // The first rectangle after order `after` that overlaps [x1, x2) x
    // [y1, y2), or null.
    dirty_rect *find(int x1, int y1, int x2, int y2, long long after) const {
        long long from = head;
        if (after != LLONG_MIN) from = std::max<long long>(from, after - origin + 1);
        if (from >= tail) return nullptr;
        const int first = static_cast<int>(from), first_block = first / LANES, last_block = (tail - 1) / LANES;
#if defined(__SSE2__)
        const query q{_mm_set1_epi16(static_cast<short>(x1 - 1)), _mm_set1_epi16(static_cast<short>(y1 - 1)),
                      _mm_set1_epi16(static_cast<short>(x2)), _mm_set1_epi16(static_cast<short>(y2))};
        for (int gi = first_block / LANES; gi <= last_block / LANES; gi++) {
            unsigned gm = hits(groups[static_cast<size_t>(gi)], q) & 0x5555u;
            if (gi == first_block / LANES) gm &= ~0u << ((first_block % LANES) * 2);
            for (; gm; gm &= gm - 1) {
                const int bi = gi * LANES + std::countr_zero(gm) / 2;
                unsigned m = hits(blocks[static_cast<size_t>(bi)], q);
                if (bi == first_block) m &= ~0u << ((first % LANES) * 2);
                if (m) return rects[static_cast<size_t>(bi) * LANES + static_cast<unsigned>(std::countr_zero(m)) / 2];
            }
        }
#else
        for (int i = first; i <= last_block * LANES + LANES - 1; i++) {
            const block &b = blocks[static_cast<size_t>(i) / LANES];
            const int l = i % LANES;
            if (b.x1[l] < x2 && b.y1[l] < y2 && b.x2[l] >= x1 && b.y2[l] >= y1) return rects[static_cast<size_t>(i)];
        }
#endif
        return nullptr;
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
    ix.size = size;
    ix.reset();
    linked_node *n = dirties.first();
    for (int i = 0; i < dirties.count(); i++, n = n->next()) ix.push_back(static_cast<dirty_rect *>(n));
    ix.version = dirties.version();
    return ix;
}

inline void image_descriptor::pack_index() {
    dirty_index &ix = index();
    // Removed rectangles leave free slots behind; pack them when they
    // outnumber the rectangles.
    if (ix.tail - ix.head > 2 * dirties.count() + 64) reindex();
}

void image_descriptor::add_rect(int x1, int y1, int x2, int y2, bool front) {
    if (x2 < x1 || y2 < y1) {
        std::printf("add incorrect dirty\n");
        return;
    }
    dirty_index &ix = index();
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

void image_descriptor::remove_rect(dirty_rect *r) {
    dirty_index &ix = index();
    ix.erase(r);
    dirties.unlink_member(r);
    delete r;
    ix.version = dirties.version();
}

dirty_rect *image_descriptor::first_overlap(int x1, int y1, int x2, int y2, long long after) {
    return index().find(x1, y1, x2, y2, after);
}

// Adds the clamped area [x1, x2) x [y1, y2) to the disjoint list: the
// rectangles it overlaps are met in list order; those inside it go, and
// the first one that sticks out cuts the area into the pieces around it,
// which are added in turn.
struct dirty_adder {
    image_descriptor &d;
    void add(int x1, int y1, int x2, int y2);
};

void image_descriptor::AddDirty(vx::Vec2<int> ul, vx::Vec2<int> lr) {
    if (!keep_dirt) return;
    int x1 = std::max(ul.x, 0), y1 = std::max(ul.y, 0);
    int x2 = std::min(lr.x, size.x), y2 = std::min(lr.y, size.y);
    if (x2 <= x1 || y2 <= y1) return;
    pack_index();
    dirty_adder{*this}.add(x1, y1, x2, y2);
}

void dirty_adder::add(int x1, int y1, int x2, int y2) {
    linked_list &list = d.dirties;
    // Where the search for overlaps starts.  Going on with the part below a
    // rectangle p, the search may start after p instead of at the front:
    // whatever comes before p missed the whole area, so it misses the part
    // too, and the pieces added meanwhile went to the end of the list.  Not
    // so when the list was merged into one box in between.
    long long after = LLONG_MIN;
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
        bool restart = false;
        while (dirty_rect *p = d.first_overlap(x1, y1, x2, y2, after)) {
            if (p->dx1 >= x1 && p->dy1 >= y1 && p->dx2 < x2 && p->dy2 < y2) {
                after = p->m_order;
                d.remove_rect(p);  // nothing of p is touched after this
                continue;
            }
            // The additions below may rearrange or merge the list, so work
            // from a copy of p's bounds.
            const int px1 = p->dx1, py1 = p->dy1, px2 = p->dx2, py2 = p->dy2;
            const long long p_order = p->m_order;
            const unsigned long resets = d.m_index->resets;
            if (px1 > x1) add(x1, std::max(py1, y1), px1, std::min(py2 + 1, y2));
            if (px2 + 1 < x2) add(px2 + 1, std::max(py1, y1), x2, std::min(py2 + 1, y2));
            if (py1 > y1) add(x1, y1, x2, py1);
            if (py2 >= y2 - 1) return;
            // Start over with the part below p.
            y1 = py2 + 1;
            after = d.m_index->resets == resets ? p_order : LLONG_MIN;
            restart = true;
            break;
        }
        if (restart) continue;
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
    int x1 = std::max(ul.x, 0), y1 = std::max(ul.y, 0);
    int x2 = std::min(lr.x, size.x), y2 = std::min(lr.y, size.y);
    if (x2 <= x1 || y2 <= y1) return;
    pack_index();
    // The rectangles overlapping the area, in list order; their pieces lie
    // outside the area, so they are never met again in this call.
    long long after = LLONG_MIN;
    while (dirty_rect *p = first_overlap(x1, y1, x2, y2, after)) {
        const int px1 = p->dx1, py1 = p->dy1, px2 = p->dx2, py2 = p->dy2;
        after = p->m_order;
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
