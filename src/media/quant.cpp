#include "media/quant.h"

#include <algorithm>
#include <iterator>
#include <cstdio>

#include "media/palette.h"

quant_node::quant_node(quant_node *parent_, unsigned char r, unsigned char g, unsigned char b)
    : parent(parent_), red(r), green(g), blue(b) {
    std::fill(std::begin(children), std::end(children), this);
}

void quant_node::total(long long &n, long long &r, long long &g, long long &b) const {
    if (is_leaf()) {
        n += pixels;
        r += pixels * red;
        g += pixels * green;
        b += pixels * blue;
        return;
    }
    for (const quant_node *c : children)
        if (c) c->total(n, r, g, b);
}

quant_palette::quant_palette(int max_colours) : mx_colors(std::clamp(max_colours, 1, 256)), m_root(new quant_node(nullptr)) {
    // The root starts as an interior node with no colours below it.
    std::fill(std::begin(m_root->children), std::end(m_root->children), nullptr);
}

quant_palette::~quant_palette() {
    // The level lists delete their nodes themselves.
    delete m_root;
}

namespace {

int child_index(unsigned char r, unsigned char g, unsigned char b, int bit) {
    return ((r >> bit) & 1) << 2 | ((g >> bit) & 1) << 1 | ((b >> bit) & 1);
}

unsigned char mean(long long sum, long long n) { return static_cast<unsigned char>((sum + n / 2) / n); }

}  // namespace

void quant_palette::add_colour(unsigned char r, unsigned char g, unsigned char b) {
    quant_node *n = m_root;
    for (int l = 0; !n->is_leaf(); l++) {
        const int i = child_index(r, g, b, 7 - l);
        if (!n->children[i]) {
            // Interior nodes down to the last level, which holds the colour.
            quant_node *c = new quant_node(n, r, g, b);
            if (l < LEVELS - 1) std::fill(std::begin(c->children), std::end(c->children), nullptr);
            levels[l].add_end(c);
            n->children[i] = c;
            if (l == LEVELS - 1) tnodes++;
        }
        n = n->children[i];
    }
    // A leaf folded from several colours keeps their weighted mean.
    const long long total = n->pixels + 1;
    n->red = mean(static_cast<long long>(n->red) * n->pixels + r, total);
    n->green = mean(static_cast<long long>(n->green) * n->pixels + g, total);
    n->blue = mean(static_cast<long long>(n->blue) * n->pixels + b, total);
    n->pixels = total;
    while (tnodes > mx_colors) prune();
}

void quant_palette::prune() {
    // The deepest level holding a node with children: those children are
    // all leaves.  The root (level -1) when no level does.
    quant_node *n = nullptr;
    int level = LEVELS - 1;
    for (; level >= 0 && !n; level--) {
        linked_node *p = levels[level].first();
        for (int i = 0; i < levels[level].count(); i++, p = p->next())
            if (!static_cast<quant_node *>(p)->is_leaf()) {
                n = static_cast<quant_node *>(p);
                break;
            }
    }
    if (!n) {
        if (m_root->is_leaf() || std::none_of(std::begin(m_root->children), std::end(m_root->children),
                                              [](const quant_node *c) { return c; }))
            return;  // one colour already, or none
        n = m_root;
    }
    level = n == m_root ? -1 : level + 1;  // the loop went one past it
    long long count = 0, r = 0, g = 0, b = 0;
    n->total(count, r, g, b);
    quant_node *kids[8];
    std::copy(std::begin(n->children), std::end(n->children), kids);
    const int before = tnodes;
    for (quant_node *c : kids) re_delete(c, level + 1);
    std::fill(std::begin(n->children), std::end(n->children), n);
    tnodes++;  // the node takes its children's place as one leaf
    n->pixels = count;
    if (count > 0) {
        n->red = mean(r, count);
        n->green = mean(g, count);
        n->blue = mean(b, count);
    }
    std::printf("%d Pruned at level %d, r=%d, g=%d, b=%d, total nodes off = %d\n", tnodes, level, n->red, n->green,
                n->blue, before - tnodes);
}

void quant_palette::re_delete(quant_node *node, int level) {
    if (!node) return;
    if (node == m_root) {
        // The root stays: it becomes an empty cube again.
        for (quant_node *c : node->children)
            if (c != node) re_delete(c, 0);
        std::fill(std::begin(node->children), std::end(node->children), nullptr);
        node->pixels = 0;
        return;
    }
    if (node->is_leaf()) {
        tnodes--;
    } else {
        for (quant_node *c : node->children) re_delete(c, level + 1);
    }
    if (quant_node *p = node->parent)
        for (quant_node *&c : p->children)
            if (c == node) c = nullptr;
    levels[level].unlink(node);
    delete node;
}

palette *quant_palette::create_palette() const {
    auto *pal = new palette(mx_colors);
    pal->set_all_unused();
    for (int i = 0; i < mx_colors; i++) pal->set(i, 0, 0, 0);
    int next = 0;
    // Leaves in tree order: a depth-first walk from the root.
    auto walk = [&](auto &self, const quant_node *n) -> void {
        if (n->is_leaf()) {
            if (next < mx_colors) {
                pal->set(next, n->red, n->green, n->blue);
                pal->set_used(next);
            }
            next++;
            return;
        }
        for (const quant_node *c : n->children)
            if (c) self(self, c);
    };
    walk(walk, m_root);
    return pal;
}
