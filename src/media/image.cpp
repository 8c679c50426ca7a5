#include "media/image.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/check.h"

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

struct image_descriptor::dirty_index {
    static constexpr int SHIFT = 4;  // 16 x 16 pixel cells

    // A copy of what the searches need, so that they stay in the cell's
    // own memory instead of visiting every rectangle.
    struct entry {
        long long order;
        int x1, y1, x2, y2;  // inclusive
        dirty_rect *r;
    };

    vx::Vec2<int> size{-1, -1};
    int gw = 0, gh = 0;
    std::vector<std::vector<entry>> cells;
    unsigned long version = ~0ul;
    long long lo = 0, hi = -1;  // list positions of the first and last rectangles

    template <typename F>
    void each_cell(int x1, int y1, int x2, int y2, F f) {  // inclusive pixel corners
        const int cx1 = std::max(x1 >> SHIFT, 0), cx2 = std::min(x2 >> SHIFT, gw - 1);
        const int cy1 = std::max(y1 >> SHIFT, 0), cy2 = std::min(y2 >> SHIFT, gh - 1);
        for (int cy = cy1; cy <= cy2; cy++)
            for (int cx = cx1; cx <= cx2; cx++) f(cells[static_cast<size_t>(cy) * gw + cx]);
    }
    void insert(dirty_rect *r) {
        const entry e{r->m_order, r->dx1, r->dy1, r->dx2, r->dy2, r};
        each_cell(r->dx1, r->dy1, r->dx2, r->dy2, [&e](std::vector<entry> &c) { c.push_back(e); });
    }
    void erase(dirty_rect *r) {
        each_cell(r->dx1, r->dy1, r->dx2, r->dy2, [r](std::vector<entry> &c) {
            for (size_t i = 0; i < c.size(); i++)
                if (c[i].r == r) {
                    c[i] = c.back();
                    c.pop_back();
                    break;
                }
        });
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
    if (!m_index) m_index = new dirty_index;
    dirty_index &ix = *m_index;
    // The list changed behind our back (the display consumes rectangles
    // straight from it) or the image was resized: index it again.
    ix.size = size;
    ix.gw = std::max((size.x + (1 << dirty_index::SHIFT) - 1) >> dirty_index::SHIFT, 1);
    ix.gh = std::max((size.y + (1 << dirty_index::SHIFT) - 1) >> dirty_index::SHIFT, 1);
    ix.cells.resize(static_cast<size_t>(ix.gw) * ix.gh);
    for (auto &c : ix.cells) c.clear();
    ix.lo = 0;
    ix.hi = -1;
    linked_node *n = dirties.first();
    for (int i = 0; i < dirties.count(); i++, n = n->next()) {
        auto *r = static_cast<dirty_rect *>(n);
        r->m_order = ++ix.hi;
        ix.insert(r);
    }
    ix.version = dirties.version();
    return ix;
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
        r->m_order = --ix.lo;
    } else {
        dirties.add_end(r);
        r->m_order = ++ix.hi;
    }
    ix.insert(r);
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
    dirty_rect *best = nullptr;
    long long best_order = LLONG_MAX;
    index().each_cell(x1, y1, x2 - 1, y2 - 1, [&](std::vector<dirty_index::entry> &c) {
        for (const dirty_index::entry &e : c)
            if (e.order > after && e.order < best_order && e.x1 < x2 && e.y1 < y2 && e.x2 >= x1 && e.y2 >= y1) {
                best_order = e.order;
                best = e.r;
            }
    });
    return best;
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
    dirty_adder{*this}.add(x1, y1, x2, y2);
}

void dirty_adder::add(int x1, int y1, int x2, int y2) {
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
        bool restart = false;
        long long after = LLONG_MIN;
        while (dirty_rect *p = d.first_overlap(x1, y1, x2, y2, after)) {
            if (p->dx1 >= x1 && p->dy1 >= y1 && p->dx2 < x2 && p->dy2 < y2) {
                after = p->m_order;
                d.remove_rect(p);  // nothing of p is touched after this
                continue;
            }
            // The additions below may rearrange or merge the list, so work
            // from a copy of p's bounds.
            const int px1 = p->dx1, py1 = p->dy1, px2 = p->dx2, py2 = p->dy2;
            if (px1 > x1) add(x1, std::max(py1, y1), px1, std::min(py2 + 1, y2));
            if (px2 + 1 < x2) add(px2 + 1, std::max(py1, y1), x2, std::min(py2 + 1, y2));
            if (py1 > y1) add(x1, y1, x2, py1);
            if (py2 >= y2 - 1) return;
            // Start over with the part below p.
            y1 = py2 + 1;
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
    // The index notices the change of version and empties itself.
}

void image_descriptor::DeleteDirty(vx::Vec2<int> ul, vx::Vec2<int> lr) {
    if (!keep_dirt) return;
    int x1 = std::max(ul.x, 0), y1 = std::max(ul.y, 0);
    int x2 = std::min(lr.x, size.x), y2 = std::min(lr.y, size.y);
    if (x2 <= x1 || y2 <= y1) return;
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
