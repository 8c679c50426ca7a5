// Intrusive lists, clip rectangles and dirty rectangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <tuple>
#include <vector>

#include "media/image.h"

namespace {

using V = vx::Vec2<int>;
using Rect = std::tuple<int, int, int, int>;

// Walks by count and not until null, because the list is circular: the last node's next() is the
// first node again. The corners copied out are inclusive, while AddDirty and DeleteDirty take an
// exclusive lower right.
std::vector<Rect> rects(const image_descriptor &d) {
    std::vector<Rect> out;
    linked_node *n = d.dirties.first();
    for (int i = 0; i < d.dirties.count(); i++, n = n->next()) {
        auto *r = static_cast<dirty_rect *>(n);
        out.emplace_back(r->dx1, r->dy1, r->dx2, r->dy2);
    }
    return out;
}

// Pixels covered by the list; fails the test when two rectangles overlap
// or one is inverted.
std::vector<uint8_t> coverage(const image_descriptor &d) {
    // One byte per pixel, row by row, so (x, y) sits at y * width + x. Tests compare this grid
    // with their own pixel models, which use the same layout.
    std::vector<uint8_t> grid(static_cast<size_t>(d.size.x) * d.size.y, 0);
    for (auto [x1, y1, x2, y2] : rects(d)) {
        EXPECT_LE(x1, x2);
        EXPECT_LE(y1, y2);
        EXPECT_GE(x1, 0);
        EXPECT_GE(y1, 0);
        EXPECT_LT(x2, d.size.x);
        EXPECT_LT(y2, d.size.y);
        for (int y = y1; y <= y2; y++)
            for (int x = x1; x <= x2; x++) {
                EXPECT_EQ(grid[y * d.size.x + x], 0) << "overlap at " << x << "," << y;
                grid[y * d.size.x + x] = 1;
            }
    }
    return grid;
}

// A node that reports its own destruction through a counter the test owns. The counter must
// outlive the node.
struct counted : linked_node {
    explicit counted(int *deaths) : deaths(deaths) {}
    // Runs even when the list deletes the node through a linked_node pointer, since the base
    // destructor is virtual.
    ~counted() override { ++*deaths; }
    int *deaths;
};

TEST(LinkedList, AddUnlinkAndDeleteAll) {
    int deaths = 0;
    {
        // The inner block ends the list's life before the last check, so what its destructor
        // deletes is counted too.
        linked_list list;
        // Allocated with new because the list deletes the nodes it still holds when it is
        // destroyed.
        auto *a = new counted(&deaths), *b = new counted(&deaths), *c = new counted(&deaths);
        list.add_end(a);
        list.add_end(b);
        list.add_front(c);  // order c, a, b
        EXPECT_EQ(list.count(), 3);
        EXPECT_EQ(list.first(), c);
        EXPECT_EQ(c->next(), a);
        EXPECT_EQ(a->next(), b);
        // The ring closes here: after the last node comes the first again.
        EXPECT_EQ(b->next(), c);
        // unlink returns 1 when it finds the node and hands it back undeleted, so from here c
        // belongs to the test, which deletes it below.
        EXPECT_EQ(list.unlink(c), 1);
        EXPECT_EQ(list.first(), a);
        EXPECT_EQ(list.count(), 2);
        // Lives on the stack and never joins a list; unlink must answer 0 and leave the count
        // alone.
        counted stranger(&deaths);
        EXPECT_EQ(list.unlink(&stranger), 0);
        EXPECT_EQ(list.count(), 2);
        delete c;
        EXPECT_EQ(deaths, 1);
        linked_list empty;
        // a is still in the other list, yet this one is empty, so the answer is 0 and a stays
        // where it was.
        EXPECT_EQ(empty.unlink(a), 0);
    }
    // The list deleted a and b; the stranger died at its scope's end.
    EXPECT_EQ(deaths, 4);
}

TEST(Clip, SetClipClampsAndKeepsOnePixel) {
    image im(V(20, 10));
    // Without a page or mode there is no descriptor, and GetClip then reports the whole image.
    EXPECT_EQ(im.descriptor(), nullptr);
    V ul, lr;
    im.GetClip(ul, lr);
    EXPECT_EQ(ul, V(0, 0));
    EXPECT_EQ(lr, V(20, 10));

    // An empty clip is widened to one pixel. The lower right is exclusive, so (5,5)-(6,6) holds
    // just the pixel (5,5).
    im.SetClip(V(5, 5), V(5, 5));
    ASSERT_NE(im.descriptor(), nullptr);
    EXPECT_EQ(im.descriptor()->keep_dirt, 0);  // clipping alone does not track changes
    im.GetClip(ul, lr);
    EXPECT_EQ(ul, V(5, 5));
    EXPECT_EQ(lr, V(6, 6));

    im.SetClip(V(-5, -5), V(100, 100));
    im.GetClip(ul, lr);
    EXPECT_EQ(ul, V(0, 0));
    EXPECT_EQ(lr, V(20, 10));

    im.SetClip(V(2, 2), V(4, 4));
    // InClip grows the current clip to the box around both areas: min(2,1)=1 and min(2,3)=2 for
    // the upper left, max(4,3)=4 and max(4,8)=8 for the lower right.
    im.InClip(V(1, 3), V(3, 8));
    im.GetClip(ul, lr);
    EXPECT_EQ(ul, V(1, 2));
    EXPECT_EQ(lr, V(4, 8));

    image fresh(V(8, 8));
    // With no clip set before, the area itself becomes the clip. Joining it with the whole image
    // would give (0,0)-(8,8) instead.
    fresh.InClip(V(2, 3), V(4, 5));
    fresh.GetClip(ul, lr);
    EXPECT_EQ(ul, V(2, 3));
    EXPECT_EQ(lr, V(4, 5));
}

TEST(Dirty, SpecificSplits) {
    // Mode 2 creates a descriptor that records changes. Mode 1, used further down, creates one
    // that does not.
    image im(V(100, 100), nullptr, 2);
    image_descriptor &d = *im.descriptor();

    d.AddDirty(V(0, 0), V(10, 10));
    // Adding the same area twice must leave one rectangle. The exclusive 10 is stored as the
    // inclusive 9.
    d.AddDirty(V(0, 0), V(10, 10));
    EXPECT_EQ(rects(d), (std::vector<Rect>{{0, 0, 9, 9}}));

    // Overlaps the stored 0..9 square in its corner. The old rectangle stays whole and the new one
    // is cut: columns 10..14 of the shared rows 5..9, then the full width 5..14 for rows 10..14.
    d.AddDirty(V(5, 5), V(15, 15));
    auto got = rects(d);
    // A set, because this check is about the pieces and not their order; the exact order is
    // compared in the later tests.
    std::set<Rect> s(got.begin(), got.end());
    EXPECT_EQ(s, (std::set<Rect>{{0, 0, 9, 9}, {10, 5, 14, 9}, {5, 10, 14, 14}}));
    // Called for the overlap and bounds checks inside it; the returned grid is not needed.
    coverage(d);

    d.ClearDirties();
    d.AddDirty(V(3, 3), V(5, 5));
    d.AddDirty(V(0, 0), V(10, 10));  // contains the first
    EXPECT_EQ(rects(d), (std::vector<Rect>{{0, 0, 9, 9}}));

    d.ClearDirties();
    // Clamped to (0,0)-(3,2) before it is stored, which gives the inclusive 0,0,2,1 expected
    // below.
    d.AddDirty(V(-5, -5), V(3, 2));
    d.AddDirty(V(200, 0), V(300, 5));  // entirely outside
    d.AddDirty(V(5, 5), V(5, 9));      // empty
    EXPECT_EQ(rects(d), (std::vector<Rect>{{0, 0, 2, 1}}));
}

TEST(Dirty, DeleteFromMiddleLeavesFourPieces) {
    image im(V(50, 50), nullptr, 2);
    image_descriptor &d = *im.descriptor();
    d.AddDirty(V(0, 0), V(20, 20));
    // Removes columns 5..9 and rows 5..11. The strips above and below keep the full width 0..19,
    // and the left and right pieces get only rows 5..11, so no two pieces share a pixel.
    d.DeleteDirty(V(5, 5), V(10, 12));
    auto got = rects(d);
    std::set<Rect> s(got.begin(), got.end());
    EXPECT_EQ(s, (std::set<Rect>{{0, 0, 19, 4}, {0, 12, 19, 19}, {0, 5, 4, 11}, {10, 5, 19, 11}}));
    auto grid = coverage(d);
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 20; x++) EXPECT_EQ(grid[y * 50 + x], !(x >= 5 && x < 10 && y >= 5 && y < 12));

    // Larger than the image on each side: it is clamped, covers the remaining pieces completely
    // and leaves nothing behind.
    d.DeleteDirty(V(-10, -10), V(100, 100));
    EXPECT_EQ(d.dirties.count(), 0);
}

TEST(Dirty, CapCollapsesToBoundingBox) {
    image im(V(1000, 10), nullptr, 2);
    image_descriptor &d = *im.descriptor();
    // Single pixels at x = 10, 14, ... 806, with gaps of three columns. None touches another, so
    // each one takes its own place in the list.
    for (int i = 0; i < 200; i++) d.AddDirty(V(i * 4 + 10, 2), V(i * 4 + 11, 3));
    EXPECT_EQ(d.dirties.count(), 200);
    // The list already holds 200, so this one triggers the merge. The box must include the
    // newcomer: x from 1 to 806, y from 2 to 8.
    d.AddDirty(V(1, 7), V(2, 9));
    EXPECT_EQ(rects(d), (std::vector<Rect>{{1, 2, 806, 8}}));
}

TEST(Dirty, WithoutTrackingNothingIsKept) {
    image im(V(10, 10), nullptr, 1);
    im.AddDirty(V(0, 0), V(5, 5));
    // Removing must be harmless too when the descriptor exists but keeps no dirt.
    im.descriptor()->DeleteDirty(V(0, 0), V(5, 5));
    EXPECT_EQ(im.descriptor()->dirties.count(), 0);
    image plain(V(10, 10));
    plain.AddDirty(V(0, 0), V(5, 5));  // no descriptor: ignored
    EXPECT_EQ(plain.descriptor(), nullptr);
}

// Random additions and removals against a plain pixel model: the list
// stays disjoint and covers exactly the pixels added and not removed.
// Run under the sanitizers this also shows that no freed rectangle is
// walked.
TEST(Dirty, RandomOperationsMatchPixelModel) {
    const int W = 64, H = 48;
    image im(V(W, H), nullptr, 2);
    image_descriptor &d = *im.descriptor();
    std::vector<uint8_t> model(W * H, 0);
    // A fixed seed makes each run repeat the same operations, so a step number in a failure
    // message can be reproduced.
    uint32_t seed = 12345;
    auto rnd = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        // Takes the upper bits, as the low bits of such a generator repeat after a short period.
        // The unsigned arithmetic wraps by definition.
        return static_cast<int>((seed >> 16) % static_cast<uint32_t>(n));
    };
    for (int step = 0; step < 3000; step++) {
        // Corners run from -5 to 4 past the width or height, so areas also hang over the edges or
        // miss the image. Sides run from 0 to 19, and a zero side is an empty area that must
        // change nothing.
        int x1 = rnd(W + 10) - 5, y1 = rnd(H + 10) - 5;
        int x2 = x1 + rnd(20), y2 = y1 + rnd(20);
        bool add = rnd(3) != 0;
        if (add)
            d.AddDirty(V(x1, y1), V(x2, y2));
        else
            d.DeleteDirty(V(x1, y1), V(x2, y2));
        // Clamps like the descriptor does, so the model never indexes outside its W * H bytes.
        for (int y = std::max(y1, 0); y < std::min(y2, H); y++)
            for (int x = std::max(x1, 0); x < std::min(x2, W); x++) model[y * W + x] = add;
        auto grid = coverage(d);
        // A mismatch is accepted only when one rectangle is left, as after the merge at the cap.
        // Any other difference falls through to the assertion below.
        if (d.dirties.count() == 1 && grid != model) {
            // The cap merged everything: the box must cover the model.
            for (int i = 0; i < W * H; i++)
                if (model[i]) {
                    ASSERT_TRUE(grid[i]) << "step " << step;
                }
            // The merged box also covers pixels that were never added. Later steps work on that
            // box, so the model has to take it over or they would all appear wrong.
            model = grid;
            continue;
        }
        ASSERT_EQ(grid, model) << "step " << step;
        // Starts afresh after steps 499, 999 and so on, so that a merged box does not dominate the
        // rest of the run.
        if (step % 500 == 499) {
            d.ClearDirties();
            std::fill(model.begin(), model.end(), 0);
        }
    }
}

// The display takes rectangles straight off the list; additions after that
// must see the list as it is now.
TEST(Dirty, ListChangedFromOutside) {
    const int W = 80, H = 40;
    image im(V(W, H), nullptr, 2);
    image_descriptor &d = *im.descriptor();
    std::vector<uint8_t> model(W * H, 0);
    // Takes an exclusive lower right, like AddDirty, and sets the clamped area to v: 1 for added,
    // 0 for taken away.
    auto mark = [&](V ul, V lr, uint8_t v) {
        for (int y = std::max(ul.y, 0); y < std::min(lr.y, H); y++)
            for (int x = std::max(ul.x, 0); x < std::min(lr.x, W); x++) model[y * W + x] = v;
    };
    uint32_t seed = 99;
    auto rnd = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<uint32_t>(n));
    };
    for (int round = 0; round < 200; round++) {
        for (int k = 0; k < 6; k++) {
            V ul(rnd(W), rnd(H)), lr = ul + V(1 + rnd(15), 1 + rnd(15));
            d.AddDirty(ul, lr);
            mark(ul, lr, 1);
        }
        ASSERT_EQ(coverage(d), model);
        if (round % 3 == 0) {
            // Consume everything, as the display does.
            while (linked_node *p = d.dirties.first()) {
                // Unlink first, then delete: the neighbours must stop pointing at the node before
                // its memory goes, and unlink leaves the deleting to the caller.
                d.dirties.unlink(p);
                delete p;
            }
            std::fill(model.begin(), model.end(), 0);
        } else if (d.dirties.count() > 1) {
            // Take one rectangle out of the middle.
            auto *p = static_cast<dirty_rect *>(d.dirties.first()->next());
            // Read from p before it is deleted. The stored corners are inclusive, hence the + 1
            // for mark's exclusive lower right.
            mark(V(p->dx1, p->dy1), V(p->dx2 + 1, p->dy2 + 1), 0);
            d.dirties.unlink(p);
            delete p;
        }
    }
}

TEST(Image, ClearFillsClipAndMarksWhole) {
    image im(V(10, 6), nullptr, 2);
    im.clear(7);
    // Forgets the mark left by the first clear, so the final check sees only what the second one
    // records.
    im.descriptor()->ClearDirties();
    im.SetClip(V(2, 1), V(4, 3));
    // Fills with 0 when no colour is given. Only columns 2..3 of rows 1..2 change, yet the whole
    // image is marked dirty.
    im.clear();
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 10; x++)
            EXPECT_EQ(im.Pixel(V(x, y)), (x >= 2 && x < 4 && y >= 1 && y < 3) ? 0 : 7) << x << "," << y;
    EXPECT_EQ(rects(*im.descriptor()), (std::vector<Rect>{{0, 0, 9, 5}}));
}

TEST(Image, LockMessagesAndDeletion) {
    testing::internal::CaptureStderr();
    auto *im = new image(V(4, 4));
    // Lock is a flag and not a count: the second Lock complains, the first Unlock already frees
    // the image, and the second Unlock complains. The last Lock is left in place to provoke the
    // message on deletion.
    im->Lock();
    im->Lock();
    im->Unlock();
    im->Unlock();
    im->Lock();
    delete im;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "Trying to lock a locked picture!\n"
              "Trying to unlock an unlocked picture!\n"
              "Error: image is locked upon deletion\n");
}

TEST(Image, CallerPagesAndImageList) {
    int before = image_list.count();
    // Exactly 4 * 3 bytes, so pixel (3,2) is byte 2 * 4 + 3 = 11.
    unsigned char page[12] = {};
    {
        // A caller's page brings a descriptor even in mode 0, because static_mem has to record
        // that the memory is not the image's own.
        image im(V(4, 3), page, 0);
        ASSERT_NE(im.descriptor(), nullptr);
        EXPECT_EQ(im.descriptor()->static_mem, 1);
        im.PutPixel(V(3, 2), 9);
        im.PutPixel(V(4, 2), 9);  // outside: ignored
        EXPECT_EQ(page[11], 9);
        EXPECT_EQ(image_list.count(), before + 1);
        // The copy carries the pixels but no descriptor.
        image *c = im.copy();
        EXPECT_EQ(c->Pixel(V(3, 2)), 9);
        EXPECT_EQ(c->descriptor(), nullptr);
        delete c;
        // Uses the same page for a smaller image; the clip must follow to the new size rather than
        // stay at 4 by 3.
        im.SetSize(V(2, 2), page);
        EXPECT_EQ(im.Size(), V(2, 2));
        V ul, lr;
        im.GetClip(ul, lr);
        EXPECT_EQ(lr, V(2, 2));
    }  // the page is not freed (ASan would complain)
    EXPECT_EQ(image_list.count(), before);

    // No pointer is kept to these two, so image_uninit can reach them only through image_list.
    new image(V(3, 3));
    new image(V(5, 5), nullptr, 2);
    image_uninit();
    EXPECT_EQ(image_list.count(), 0);
}

}  // namespace

namespace {

// The list rules written out plainly over a vector in list order: what the
// descriptor stores must be exactly this, rectangle for rectangle and in
// the same order, however it finds its overlaps.
struct plain_dirty_list {
    // The bounds that AddDirty and DeleteDirty clamp to. They may shrink while rectangles outside
    // them stay in the list, as the scaling test does.
    int w, h;
    std::vector<Rect> list;  // inclusive corners

    void reduce() {
        if (list.empty()) return;
        // Start values beyond the coordinates used here, so the first rectangle replaces all four.
        // The early return above keeps them from being stored for an empty list.
        int x1 = 6000, y1 = 6000, x2 = -1, y2 = -1;
        for (auto [a, b, c, e] : list) x1 = std::min(x1, a), y1 = std::min(y1, b), x2 = std::max(x2, c), y2 = std::max(y2, e);
        list.assign(1, Rect(x1, y1, x2, y2));
    }
    // Adds the parts of an area that no listed rectangle covers yet. Swallowed rectangles are
    // dropped; at the first partial overlap the free parts beside and above it are added by
    // recursion, and the scan restarts with the rows below.
    void add(int x1, int y1, int x2, int y2) {  // exclusive lower right
    again:
        if (x2 <= x1 || y2 <= y1) return;
        if (list.empty()) {
            list.insert(list.begin(), Rect(x1, y1, x2 - 1, y2 - 1));
            return;
        }
        // Tested again for each piece and each restart, so a split can reach the cap halfway
        // through. The rectangle goes in before the merge so that the box includes it.
        if (list.size() > 199) {
            list.insert(list.begin(), Rect(x1, y1, x2 - 1, y2 - 1));
            reduce();
            return;
        }
        for (size_t i = 0; i < list.size();) {
            // Copies the corners, since the recursive calls below may change or reallocate the
            // list.
            auto [px1, py1, px2, py2] = list[i];
            // Old corners are inclusive and new ones exclusive, so px2 < x2 already means the old
            // rectangle ends inside. After erasing, i stays put because the next entry has moved
            // into its place.
            if (px1 >= x1 && py1 >= y1 && px2 < x2 && py2 < y2) {
                list.erase(list.begin() + static_cast<long>(i));
                continue;
            }
            // Touching is not overlapping: an old rectangle ending at 9 and a new one starting at
            // 10 fail px2 >= x1.
            if (px1 < x2 && py1 < y2 && px2 >= x1 && py2 >= y1) {
                // Left, right, above: this order decides the list order, which the tests compare.
                // The side strips cover only the shared rows, and the strip above has the full
                // width.
                if (px1 > x1) add(x1, std::max(py1, y1), px1, std::min(py2 + 1, y2));
                if (px2 + 1 < x2) add(px2 + 1, std::max(py1, y1), x2, std::min(py2 + 1, y2));
                if (py1 > y1) add(x1, y1, x2, py1);
                // The old rectangle reaches the last new row, so nothing remains below it.
                if (py2 >= y2 - 1) return;
                // Only the rows below are left. The recursive calls may have changed the list, so
                // the scan begins again from the front.
                y1 = py2 + 1;
                goto again;
            }
            i++;
        }
        // Nothing overlaps the remainder, so it goes to the end of the list, unlike the insertion
        // at the cap, which goes to the front.
        list.push_back(Rect(x1, y1, x2 - 1, y2 - 1));
    }
    void AddDirty(V ul, V lr) { add(std::max(ul.x, 0), std::max(ul.y, 0), std::min(lr.x, w), std::min(lr.y, h)); }
    // Cuts the area out of each rectangle it meets. The remains move to the front of the list and
    // untouched rectangles follow in their old order.
    void DeleteDirty(V ul, V lr) {
        const int x1 = std::max(ul.x, 0), y1 = std::max(ul.y, 0), x2 = std::min(lr.x, w), y2 = std::min(lr.y, h);
        if (x2 <= x1 || y2 <= y1) return;
        std::vector<Rect> pieces, kept;  // pieces in the order added at the front
        for (auto [px1, py1, px2, py2] : list) {
            if (!(px1 < x2 && py1 < y2 && px2 >= x1 && py2 >= y1)) {
                kept.push_back(Rect(px1, py1, px2, py2));
                continue;
            }
            // The strips above and below keep the full old width; the side pieces are limited to
            // the rows between them, so the pieces stay disjoint.
            if (py1 < y1) pieces.push_back(Rect(px1, py1, px2, y1 - 1));
            if (py2 >= y2) pieces.push_back(Rect(px1, y2, px2, py2));
            if (px1 < x1) pieces.push_back(Rect(px1, std::max(py1, y1), x1 - 1, std::min(py2, y2 - 1)));
            if (px2 >= x2) pieces.push_back(Rect(x2, std::max(py1, y1), px2, std::min(py2, y2 - 1)));
        }
        // Reversed, because each piece is put in front of the one before: top, bottom, left, right
        // end up as right, left, bottom, top.
        list.assign(pieces.rbegin(), pieces.rend());
        list.insert(list.end(), kept.begin(), kept.end());
    }
};

TEST(Dirty, ListMatchesThePlainRulesExactly) {
    struct scene {
        const char *name;
        int w, h, steps, max_side, delete_one_in;  // delete_one_in 0: additions only
        int clear_every;
    };
    const scene scenes[] = {
        {"small areas, many deletions", 64, 48, 4000, 20, 3, 700},
        {"sprites on a screen, up to the cap", 320, 200, 3000, 40, 0, 250},
        {"large areas on a wide screen", 356, 200, 2000, 120, 5, 700},
        {"single pixels", 40, 30, 3000, 2, 4, 700},
    };
    for (const scene &s : scenes) {
        SCOPED_TRACE(s.name);
        image im(V(s.w, s.h), nullptr, 2);
        image_descriptor &d = *im.descriptor();
        plain_dirty_list ref{s.w, s.h, {}};
        uint32_t seed = 4242;
        int collapses = 0;  // the cap reached
        auto rnd = [&](int n) {
            seed = seed * 1103515245u + 12345u;
            return static_cast<int>((seed >> 16) % static_cast<uint32_t>(n));
        };
        for (int step = 0; step < s.steps; step++) {
            V ul(rnd(s.w + 20) - 10, rnd(s.h + 20) - 10);
            V lr = ul + V(rnd(s.max_side + 1), rnd(s.max_side + 1));
            const size_t before = ref.list.size();
            // With delete_one_in at 0 the first test stops here, so rnd is not called with 0,
            // which would divide by zero.
            if (s.delete_one_in && rnd(s.delete_one_in) == 0) {
                d.DeleteDirty(ul, lr);
                ref.DeleteDirty(ul, lr);
            } else {
                d.AddDirty(ul, lr);
                ref.AddDirty(ul, lr);
            }
            ASSERT_EQ(rects(d), ref.list) << "step " << step;
            // Falling from over 150 rectangles to one in a single step is counted as a merge at
            // the cap.
            if (ref.list.size() == 1 && d.dirties.count() == 1 && step > 0) collapses += before > 150;
            if (step % s.clear_every == s.clear_every - 1) {
                d.ClearDirties();
                ref.list.clear();
            }
            // Both lists lose the same entry, so the next comparison shows whether the descriptor
            // noticed a change it did not make itself.
            if (step % 300 == 150 && d.dirties.count() > 2) {
                // The display takes the second rectangle off the list.
                linked_node *p = d.dirties.first()->next();
                d.dirties.unlink(p);
                delete p;
                ref.list.erase(ref.list.begin() + 1);
            }
        }
        if (!s.delete_one_in) {
            // Guards the test itself: without enough merges the additions-only scene would say
            // nothing about the cap.
            EXPECT_GE(collapses, 5);
        }
    }
}

}  // namespace

namespace {

// Whole frames as the game draws them: a background laid tile by tile,
// row by row, then sprites all over it, the list consumed in between.
TEST(Dirty, FramesMatchThePlainRulesExactly) {
    struct scene {
        const char *name;
        int w, h, tile_w, tile_h, offset_x, offset_y, sprites, sprite_side;
        int windows = 0;  // areas taken out after the tiles, as over windows
    };
    const scene scenes[] = {
        {"aligned tiles", 320, 200, 32, 16, 0, 0, 0, 0},
        {"scrolled tiles on a wide screen", 356, 200, 32, 16, -13, -5, 0, 0},
        {"small tiles", 160, 100, 8, 8, -3, 0, 0, 0},
        {"sprites only", 320, 200, 0, 0, 0, 0, 200, 32},
        {"tiles then sprites", 356, 200, 32, 16, -7, -9, 120, 24},
        {"many small sprites", 320, 200, 0, 0, 0, 0, 400, 6},
        {"tiles under windows", 320, 200, 16, 16, 0, 0, 60, 20, 3},
    };
    for (const scene &s : scenes) {
        SCOPED_TRACE(s.name);
        image im(V(s.w, s.h), nullptr, 2);
        image_descriptor &d = *im.descriptor();
        plain_dirty_list ref{s.w, s.h, {}};
        uint32_t seed = 77;
        auto rnd = [&](int n) {
            seed = seed * 1103515245u + 12345u;
            return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
        };
        // A failed ASSERT leaves only this lambda, not the test, which is why the loops below ask
        // HasFatalFailure.
        auto add = [&](V ul, V lr, const char *what, int i) {
            d.AddDirty(ul, lr);
            ref.AddDirty(ul, lr);
            ASSERT_EQ(rects(d), ref.list) << what << " " << i;
        };
        for (int frame = 0; frame < 4; frame++) {
            SCOPED_TRACE(frame);
            // A tile width of 0 means no tiles; the loops would never advance with it. Each frame
            // starts two pixels further left and one higher, so the cuts at the edges change.
            if (s.tile_w)
                for (int y = s.offset_y - frame; y < s.h; y += s.tile_h)
                    for (int x = s.offset_x - 2 * frame; x < s.w; x += s.tile_w)
                        add(V(x, y), V(x + s.tile_w, y + s.tile_h), "tile at", x * 1000 + y);
            for (int i = 0; i < s.windows; i++) {
                const V ul(rnd(s.w), rnd(s.h)), lr = ul + V(8 + rnd(100), 8 + rnd(80));
                d.DeleteDirty(ul, lr);
                ref.DeleteDirty(ul, lr);
                ASSERT_EQ(rects(d), ref.list) << "window " << i;
            }
            for (int i = 0; i < s.sprites; i++) {
                // Origins from -side to the last column or row, so each sprite has at least one
                // pixel inside the image.
                V ul(rnd(s.w + s.sprite_side) - s.sprite_side, rnd(s.h + s.sprite_side) - s.sprite_side);
                add(ul, ul + V(s.sprite_side, s.sprite_side), "sprite", i);
                if (HasFatalFailure()) return;
            }
            // Odd frames clear the list; even ones leave a remainder for the next frame to be
            // drawn over.
            if (frame % 2) {
                d.ClearDirties();
                ref.list.clear();
            } else {
                // The display consumes half of the list.
                for (int k = 0; k < d.dirties.count() / 2; k++) {
                    // The loop reads the count afresh on each pass while it shrinks: 12 rectangles
                    // lose 4, not 6.
                    linked_node *p = d.dirties.first();
                    d.dirties.unlink(p);
                    delete p;
                    ref.list.erase(ref.list.begin());
                }
            }
            if (HasFatalFailure()) return;
        }
    }
}

// Scaling leaves the list as it was: rectangles may then lie outside the
// smaller image, and later additions still follow the rules.
TEST(Dirty, RectanglesLeftOutsideAScaledImage) {
    image im(V(100, 80), nullptr, 2);
    image_descriptor &d = *im.descriptor();
    plain_dirty_list ref{100, 80, {}};
    // Four separate areas. After scaling to 50 by 40 the second and fourth lie wholly outside, and
    // the third crosses the right edge.
    const V areas[][2] = {{V(0, 0), V(10, 10)}, {V(60, 50), V(100, 80)}, {V(30, 0), V(70, 20)}, {V(5, 40), V(50, 79)}};
    for (auto &a : areas) {
        d.AddDirty(a[0], a[1]);
        ref.AddDirty(a[0], a[1]);
    }
    im.Scale(V(50, 40));
    // The plain list has no Scale, so its bounds are changed by hand and its rectangles are left
    // alone.
    ref.w = 50, ref.h = 40;
    ASSERT_EQ(rects(d), ref.list);
    // The first addition covers the whole small image, but the stored 30..69 reaches past it and
    // so is not swallowed; the new area is split around it.
    const V more[][2] = {{V(0, 0), V(50, 40)}, {V(20, 20), V(45, 30)}, {V(0, 30), V(50, 40)}};
    for (auto &a : more) {
        d.AddDirty(a[0], a[1]);
        ref.AddDirty(a[0], a[1]);
        ASSERT_EQ(rects(d), ref.list);
        d.DeleteDirty(V(10, 10), V(20, 15));
        ref.DeleteDirty(V(10, 10), V(20, 15));
        ASSERT_EQ(rects(d), ref.list);
    }
}

}  // namespace
