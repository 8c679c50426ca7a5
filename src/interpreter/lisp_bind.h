#pragma once
// Dynamic binding: what let, do, for and script-function calls share.

#include <cstddef>
#include <vector>

#include "interpreter/lisp.h"

// The values a binding form saved on l_user_stack (from the height the
// stack had when the frame began, one entry per saved symbol) and the
// symbols they belong to.  When the frame ends -- with the form, or when a
// break leaves the form for the typed expression that catches it -- every
// symbol gets its saved value back, the last one saved first (so that a
// symbol saved twice ends with the value it had before the first), and the
// stack drops to the frame's height.
//
// Save every symbol before anything else is pushed on the stack inside the
// frame.
class BindingFrame {
public:
    BindingFrame() : m_height(l_user_stack.size()) {}
    ~BindingFrame() {
        for (size_t i = m_count; i-- > 0;) symbol(i)->PutValue(l_user_stack[m_height + i]);
        l_user_stack.truncate(m_height);
    }
    BindingFrame(BindingFrame const &) = delete;
    BindingFrame &operator=(BindingFrame const &) = delete;

    // Pushes the symbol's value.  A full stack breaks before the symbol is
    // counted, so that only what was saved is put back.
    void save(LSymbol *s) {
        l_user_stack.push(s->value);
        if (m_count < kInline) m_inline[m_count] = s;
        else m_more.push_back(s);
        m_count++;
    }

    size_t height() const { return m_height; }
    size_t count() const { return m_count; }
    LSymbol *symbol(size_t i) const { return i < kInline ? m_inline[i] : m_more[i - kInline]; }

private:
    static constexpr size_t kInline = 8;
    size_t m_height;
    size_t m_count = 0;
    LSymbol *m_inline[kInline];
    std::vector<LSymbol *> m_more;
};

// The same for one symbol, without the bookkeeping of several.  The value
// is saved when the frame begins.
class SingleBinding {
public:
    explicit SingleBinding(LSymbol *s) : m_symbol(s), m_height(l_user_stack.size()) { l_user_stack.push(s->value); }
    ~SingleBinding() {
        m_symbol->PutValue(l_user_stack[m_height]);
        l_user_stack.truncate(m_height);
    }
    SingleBinding(SingleBinding const &) = delete;
    SingleBinding &operator=(SingleBinding const &) = delete;

    size_t height() const { return m_height; }

private:
    LSymbol *m_symbol;
    size_t m_height;
};
