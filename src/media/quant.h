#pragma once
// Octree colour quantiser.  Colours are added one pixel at a time; each
// level of the tree takes one more bit of red, green and blue, so a node at
// level L stands for the colours that share their top L + 1 bits.  When
// more distinct colours arrive than the limit allows, the deepest level is
// folded into its parents, which take the count-weighted mean colour of
// what they absorb.

#include "media/linked.h"

class palette;

class quant_node : public linked_node {
public:
    // A new leaf (its children are itself) holding no pixels yet.
    explicit quant_node(quant_node *parent, unsigned char r = 0, unsigned char g = 0, unsigned char b = 0);

    bool is_leaf() const { return children[0] == this; }
    // Adds the pixel counts and the count-weighted colours of the subtree.
    void total(long long &pixels, long long &r, long long &g, long long &b) const;

    quant_node *parent;
    // Null where no colour went; a leaf has itself in every slot.
    quant_node *children[8];
    long long pixels = 0;
    unsigned char red, green, blue;
};

class quant_palette {
public:
    static constexpr int LEVELS = 8;

    // Keeps at most max_colours leaves: 1 to 256, the colours an 8-bit
    // image can index.
    explicit quant_palette(int max_colours = 256);
    ~quant_palette();
    quant_palette(const quant_palette &) = delete;
    quant_palette &operator=(const quant_palette &) = delete;

    // Counts one pixel of the colour, pruning while the leaves exceed the
    // limit.
    void add_colour(unsigned char r, unsigned char g, unsigned char b);
    // Folds the children of a node on the deepest level that has any into
    // it (the first such node on that level's list).
    void prune();
    // Deletes the node and everything below it; level is the node's own.
    void re_delete(quant_node *node, int level);

    // A palette of max_colours entries holding the leaf colours in tree
    // order, the rest black; the first `leaves()` colours are marked used.
    palette *create_palette() const;

    int leaves() const { return tnodes; }
    int max_colours() const { return mx_colors; }
    // Nodes below the root, by level (0: those that split on the top bit).
    const linked_list &level(int l) const { return levels[l]; }
    const quant_node *root() const { return m_root; }

private:
    linked_list levels[LEVELS];
    int tnodes = 0;
    int mx_colors;
    // The root stands above the levels: it is the whole colour cube.
    quant_node *m_root;
};
