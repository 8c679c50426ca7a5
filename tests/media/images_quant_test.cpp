// The octree colour quantiser: pruning, leaf counts, the level lists and
// the palette it gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "media/palette.h"
#include "media/quant.h"

namespace {

// What walk finds by following the links, to be compared with the counters the quantiser keeps
// itself. Level 0 is the root's children; the root is level -1 and has no slot in nodes.
struct walk_result {
    int nodes[quant_palette::LEVELS] = {};
    int leaves = 0;
    int deepest_interior = -2;  // -1: the root
    long long pixels = 0;
};

// Everything reachable from the root, checking the links on the way.
void walk(const quant_node *n, int level, walk_result &w) {
    if (level >= 0) w.nodes[level]++;
    if (n->is_leaf()) {
        w.leaves++;
        w.pixels += n->pixels;
        // A leaf is marked by its child pointers leading back to itself, so walk must return here
        // or it would recurse without end.
        for (const quant_node *c : n->children) EXPECT_EQ(c, n);
        return;
    }
    bool any = false;
    for (const quant_node *c : n->children)
        if (c) {
            EXPECT_EQ(c->parent, n);
            any = true;
            walk(c, level + 1, w);
        }
    // A node without children doesn't count as interior, so an emptied root leaves -2.
    if (any) w.deepest_interior = std::max(w.deepest_interior, level);
}

// Checks that the leaf count and the level lists agree with the tree. It holds between any two
// operations, so the tests call it after each kind of change.
walk_result check_tree(const quant_palette &q) {
    walk_result w;
    walk(q.root(), -1, w);
    EXPECT_EQ(w.leaves, q.leaves());
    for (int l = 0; l < quant_palette::LEVELS; l++) EXPECT_EQ(q.level(l).count(), w.nodes[l]) << "level " << l;
    return w;
}

TEST(Quantiser, PruneFoldsTheDeepestLevelIntoTheCountWeightedMean) {
    quant_palette q(2);
    // Two colours that differ only in their lowest bits: sibling leaves.
    q.add_colour(100, 50, 20);
    // Repeats of a colour add to its leaf's pixel count and make no new leaf, which gives the
    // weights 1 and 3.
    for (int i = 0; i < 3; i++) q.add_colour(101, 51, 21);
    EXPECT_EQ(q.leaves(), 2);
    EXPECT_EQ(q.level(7).count(), 2);
    testing::internal::CaptureStdout();
    q.add_colour(200, 200, 200);  // a third leaf: over the limit
    const std::string out = testing::internal::GetCapturedStdout();
    // (100 + 3 x 101) / 4 = 100.75 and so on, rounded.
    EXPECT_EQ(out, "2 Pruned at level 6, r=101, g=51, b=21, total nodes off = 1\n");
    EXPECT_EQ(q.leaves(), 2);
    // The folded node is now a leaf on level 6, so level 7 holds only the new colour.
    EXPECT_EQ(q.level(7).count(), 1);
    const walk_result w = check_tree(q);
    EXPECT_EQ(w.pixels, 5);
    long long n = 0, r = 0, g = 0, b = 0;
    q.root()->total(n, r, g, b);
    EXPECT_EQ(n, 5);
    // The sum comes from the rounded mean: 4 * 101 = 404, where the exact sum was 403.
    EXPECT_EQ(r, 4 * 101 + 200);
    EXPECT_EQ(g, 4 * 51 + 200);
    EXPECT_EQ(b, 4 * 21 + 200);

    palette *pal = q.create_palette();
    ASSERT_EQ(pal->pal_size(), 2);
    EXPECT_EQ(pal->getquad(0), 0x653315u);  // 101, 51, 21
    EXPECT_EQ(pal->getquad(1), 0xC8C8C8u);
    EXPECT_TRUE(pal->used(0) && pal->used(1));
    delete pal;
}

TEST(Quantiser, PruningDownToOneColourAlwaysTakesTheDeepestLevel) {
    quant_palette q(256);
    uint32_t seed = 12345;
    std::vector<int> colours;
    long long sum[3] = {};
    for (int i = 0; i < 150; i++) {
        // A fixed seed and wrapping unsigned arithmetic give the same colours on each run.
        seed = seed * 1103515245u + 12345u;
        const int c = static_cast<int>(seed >> 8) & 0xFFFFFF;
        // Uneven counts of 1 to 4 make an unweighted mean show up at the end.
        const int times = 1 + i % 4;
        for (int k = 0; k < times; k++) q.add_colour(c >> 16, (c >> 8) & 255, c & 255);
        sum[0] += static_cast<long long>(c >> 16) * times;
        sum[1] += static_cast<long long>((c >> 8) & 255) * times;
        sum[2] += static_cast<long long>(c & 255) * times;
        colours.push_back(c);
    }
    const long long pixels = check_tree(q).pixels;
    EXPECT_EQ(q.leaves(), 150);  // random 24-bit colours: all distinct here
    const std::regex line(R"((\d+) Pruned at level (-?\d+), r=\d+, g=\d+, b=\d+, total nodes off = (\d+)\n)");
    while (q.leaves() > 1) {
        const walk_result before = check_tree(q);
        const int leaves = q.leaves();
        testing::internal::CaptureStdout();
        q.prune();
        const std::string out = testing::internal::GetCapturedStdout();
        std::smatch m;
        ASSERT_TRUE(std::regex_match(out, m, line)) << out;
        EXPECT_EQ(std::stoi(m[1]), q.leaves());
        EXPECT_EQ(std::stoi(m[2]), before.deepest_interior);
        // Folding a node with three leaves turns it into one leaf, so two go.
        EXPECT_EQ(std::stoi(m[3]), leaves - q.leaves());
        const walk_result after = check_tree(q);
        EXPECT_EQ(after.pixels, pixels);
    }
    // One leaf left: the root, holding every pixel's colour (each fold
    // rounds once, at most half a step per level).
    EXPECT_TRUE(q.root()->is_leaf());
    for (int l = 0; l < quant_palette::LEVELS; l++) EXPECT_EQ(q.level(l).count(), 0);
    EXPECT_EQ(q.root()->pixels, pixels);
    // Folds run from level 6 up to the root at -1, eight in all, so rounding can add up to 4; 4.5
    // leaves a little room.
    EXPECT_NEAR(q.root()->red, static_cast<double>(sum[0]) / pixels, 4.5);
    EXPECT_NEAR(q.root()->green, static_cast<double>(sum[1]) / pixels, 4.5);
    EXPECT_NEAR(q.root()->blue, static_cast<double>(sum[2]) / pixels, 4.5);
    testing::internal::CaptureStdout();
    q.prune();  // nothing left to fold
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Pixels landing on a folded leaf move its mean.
    q.add_colour(0, 0, 0);
    // The root is a leaf now, so the colour lands on it and grows no branch.
    EXPECT_EQ(q.root()->pixels, pixels + 1);
    EXPECT_EQ(q.leaves(), 1);
}

TEST(Quantiser, TheLimitHoldsWhileColoursArrive) {
    for (int limit : {1, 8, 16, 100}) {
        SCOPED_TRACE(limit);
        quant_palette q(limit);
        testing::internal::CaptureStdout();
        uint32_t seed = 99;
        for (int i = 0; i < 2000; i++) {
            seed = seed * 1103515245u + 12345u;
            q.add_colour(static_cast<unsigned char>(seed >> 24), static_cast<unsigned char>(seed >> 16),
                         static_cast<unsigned char>(seed >> 8));
            // add_colour prunes by itself, so the limit must hold after each call and not just at
            // the end.
            ASSERT_LE(q.leaves(), limit);
        }
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(check_tree(q).pixels, 2000);
        palette *pal = q.create_palette();
        // The palette has the size of the limit even when there are fewer leaves, since one fold
        // can remove up to seven. The leaves fill the front and only those entries are marked
        // used.
        EXPECT_EQ(pal->pal_size(), limit);
        for (int i = 0; i < limit; i++) EXPECT_EQ(pal->used(i) != 0, i < q.leaves()) << i;
        delete pal;
    }
}

TEST(Quantiser, ReDeleteTakesASubtreeOutOfTheTreeAndTheLevels) {
    quant_palette q(256);
    q.add_colour(0, 0, 0);
    q.add_colour(1, 1, 1);      // shares every level down to 6 with black
    q.add_colour(255, 0, 0);    // another branch from the root
    ASSERT_EQ(q.leaves(), 3);
    EXPECT_EQ(q.level(0).count(), 2);
    // The top-level node holding the two dark colours.
    quant_node *dark = q.root()->children[0];
    ASSERT_NE(dark, nullptr);
    // The second argument is the node's own level, needed to take it and everything below it off
    // the right lists.
    q.re_delete(dark, 0);
    EXPECT_EQ(q.root()->children[0], nullptr);
    EXPECT_EQ(q.leaves(), 1);
    // What remains is the red colour's path, one node on each level.
    for (int l = 0; l < quant_palette::LEVELS; l++) EXPECT_EQ(q.level(l).count(), 1) << l;
    check_tree(q);
    // The root itself only empties.
    q.re_delete(const_cast<quant_node *>(q.root()), -1);
    EXPECT_EQ(q.leaves(), 0);
    EXPECT_FALSE(q.root()->is_leaf());
    check_tree(q);
    q.add_colour(9, 9, 9);
    EXPECT_EQ(q.leaves(), 1);
}

}  // namespace
