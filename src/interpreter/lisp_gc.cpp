// The copying collector.
//
// One space is collected at a time.  Reachable objects of that space are
// copied into a fresh buffer (the garbage space), each old object is
// overwritten with a forwarding record, and every reference the collector
// reaches is redirected to the copy.  Copies are made shallow and then
// scanned in allocation order (a Cheney scan), so the native stack stays
// flat however deep the data nests; cdr chains are copied in one go to keep
// lists contiguous.
//
// When the permanent space is collected, the temporary space may still
// hold live objects that refer into it.  Those objects do not move, but
// their fields are updated too: every temporary object reached during the
// collection is scanned in place once.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "interpreter/lisp.h"

namespace {

uint8_t *cstart = nullptr, *cend = nullptr;

// Objects of the temporary space to update in place during a collection
// of the permanent space.
bool scan_tmp = false;
std::unordered_set<LObject *> tmp_seen;
std::vector<LObject *> tmp_work;

constexpr unsigned char kPoison = 0xA5;

bool in_range(void const *p) {
    auto a = reinterpret_cast<uintptr_t>(p);
    return a >= reinterpret_cast<uintptr_t>(cstart) && a < reinterpret_cast<uintptr_t>(cend);
}

size_t object_bytes(LObject *x) {
    switch (x->tag) {
    case LType::Cons:
    case LType::ScriptFunction: return 24;
    case LType::String: {
        size_t n = std::strlen(static_cast<LString *>(x)->Text()) + 2;
        n = n < 16 ? 16 : n;
        return (n + 7) & ~static_cast<size_t>(7);
    }
    case LType::Array: return 16 + 8 * static_cast<size_t>(static_cast<LArray *>(x)->len);
    default: return 16;
    }
}

void forward(LObject *old, LObject *copy) {
    old->tag = LType::Forward;
    static_cast<LForward *>(old)->ref = copy;
}

// A shallow copy: references still point into the old buffer until the
// scan reaches the copy.
LObject *copy_one(LObject *x) {
    LObject *ret = nullptr;
    switch (x->tag) {
    case LType::Number: ret = LNumber::Create(static_cast<LNumber *>(x)->num); break;
    case LType::Char: ret = LChar::Create(static_cast<LChar *>(x)->ch); break;
    case LType::Pointer: ret = LPointer::Create(static_cast<LPointer *>(x)->addr); break;
    case LType::ObjectVar: ret = LObjectVar::Create(static_cast<LObjectVar *>(x)->index); break;
    case LType::FixedPoint: ret = LFixedPoint::Create(static_cast<LFixedPoint *>(x)->x); break;
    case LType::String: ret = LString::Create(static_cast<LString *>(x)->Text()); break;
    case LType::SysFunction:
    case LType::CFunction:
    case LType::CBoolFunction:
    case LType::LispFunction: {
        auto *f = static_cast<LSysFunction *>(x);
        LSysFunction *g = nullptr;
        switch (x->tag) {
        case LType::SysFunction: g = new_lisp_sys_function(f->min_args, f->max_args, f->fun_number); break;
        case LType::CFunction: g = new_lisp_c_function(f->min_args, f->max_args, f->fun_number); break;
        case LType::CBoolFunction: g = new_lisp_c_bool(f->min_args, f->max_args, f->fun_number); break;
        default: g = new_user_lisp_function(f->min_args, f->max_args, f->fun_number); break;
        }
        ret = g;
        break;
    }
    case LType::ScriptFunction: {
        auto *f = static_cast<LScriptFunction *>(x);
        auto *g = static_cast<LScriptFunction *>(LSpace::Gc.Alloc(sizeof(LScriptFunction)));
        g->tag = LType::ScriptFunction;
        g->arg_list = f->arg_list;
        g->block_list = f->block_list;
        ret = g;
        break;
    }
    case LType::Array: {
        auto *a = static_cast<LArray *>(x);
        size_t n = a->GetLength();
        auto *b = static_cast<LArray *>(LSpace::Gc.Alloc(16 + 8 * n));
        b->tag = LType::Array;
        b->len = n;
        std::memcpy(b->GetData(), a->GetData(), 8 * n);
        ret = b;
        break;
    }
    case LType::Bad: lbreak("error: collecting corrupted cell\n");
    default:
        lprint(x);
        lbreak("error: collecting bad object 0x%x\n", static_cast<unsigned>(x->tag));
    }
    forward(x, ret);
    return ret;
}

// Copies a cdr chain; the cars are left for the scan.
LObject *copy_chain(LList *x) {
    LList *first = nullptr, *last = nullptr;
    LObject *p = x;
    while (p && p->tag == LType::Cons && in_range(p)) {
        auto *old = static_cast<LList *>(p);
        LList *c = LList::Create();
        c->car = old->car;
        LObject *next = old->cdr;
        forward(old, c);
        if (last) last->cdr = c;
        else first = c;
        last = c;
        p = next;
    }
    // The tail: nil, an atom, a cons outside the range or an already
    // copied cons.
    last->cdr = Lisp::CollectObject(p);
    return first;
}

void note_tmp(LObject *x) {
    if (tmp_seen.insert(x).second) tmp_work.push_back(x);
}

// Redirects the references of one object (a copy, or a temporary object
// scanned in place).
void scan_fields(LObject *x) {
    switch (x->tag) {
    case LType::Cons: {
        auto *c = static_cast<LList *>(x);
        c->car = Lisp::CollectObject(c->car);
        c->cdr = Lisp::CollectObject(c->cdr);
        break;
    }
    case LType::ScriptFunction: {
        auto *f = static_cast<LScriptFunction *>(x);
        f->arg_list = Lisp::CollectObject(f->arg_list);
        f->block_list = Lisp::CollectObject(f->block_list);
        break;
    }
    case LType::Array: {
        auto *a = static_cast<LArray *>(x);
        LObject **d = a->GetData();
        for (size_t i = 0; i < a->GetLength(); i++) d[i] = Lisp::CollectObject(d[i]);
        break;
    }
    default: break;
    }
}

// Scans every copy made so far, and every temporary object noted, until
// nothing new turns up.
void scan(uint8_t *&pos) {
    for (;;) {
        if (pos < LSpace::Gc.m_free) {
            auto *x = reinterpret_cast<LObject *>(pos);
            pos += object_bytes(x);
            scan_fields(x);
        } else if (!tmp_work.empty()) {
            LObject *x = tmp_work.back();
            tmp_work.pop_back();
            scan_fields(x);
        } else {
            return;
        }
    }
}

struct CollectionState {
    LSpace *saved_current;
    uint8_t *saved_start, *saved_end;
    bool saved_scan_tmp;
};

}  // namespace

LObject *Lisp::CollectObject(LObject *x) {
    if (!in_range(x)) {
        if (scan_tmp && x && LSpace::Tmp.Contains(x) && x->tag != LType::Bad) note_tmp(x);
        return x;
    }
    switch (x->tag) {
    case LType::Forward: return static_cast<LForward *>(x)->ref;
    case LType::Cons: return copy_chain(static_cast<LList *>(x));
    default: return copy_one(x);
    }
}

LObject *Lisp::CollectList(LObject *x) { return CollectObject(x); }
LObject *Lisp::CollectArray(LObject *x) { return CollectObject(x); }

void Lisp::CollectSymbols(LSymbol *root) {
    std::vector<LSymbol *> todo;
    if (root) todo.push_back(root);
    while (!todo.empty()) {
        LSymbol *s = todo.back();
        todo.pop_back();
        s->value = CollectObject(s->value);
        s->function = CollectObject(s->function);
        s->name = static_cast<LString *>(CollectObject(s->name));
        // Right pushed first so that the left subtree is handled first.
        if (s->right) todo.push_back(s->right);
        if (s->left) todo.push_back(s->left);
    }
}

void Lisp::CollectStacks() {
    for (size_t i = 0; i < l_user_stack.size(); i++) l_user_stack[i] = CollectObject(l_user_stack[i]);
    for (size_t i = 0; i < PtrRef::stack.size(); i++) {
        LObject **var = PtrRef::stack[i];
        *var = CollectObject(*var);
    }
}

void Lisp::CollectSpace(LSpace *which_space, int grow) {
    if (which_space != &LSpace::Tmp && which_space != &LSpace::Perm) return;
    if (LSpace::Current == &LSpace::Gc) return;  // never inside a collection

    CollectionState st{LSpace::Current, cstart, cend, scan_tmp};
    size_t new_size = which_space->m_size;
    if (grow) new_size = (new_size + new_size / 2) & ~static_cast<size_t>(7);

    auto *buf = static_cast<uint8_t *>(std::malloc(new_size ? new_size : 8));
    if (!buf) lbreak("lisp: cannot find %d bytes in %s\n", static_cast<int>(new_size), which_space->m_name);

    cstart = which_space->m_data;
    cend = which_space->m_free;
    scan_tmp = (which_space == &LSpace::Perm);
    tmp_seen.clear();
    tmp_work.clear();

    LSpace::Gc.m_data = LSpace::Gc.m_free = LSpace::Gc.m_floor = buf;
    LSpace::Gc.m_size = new_size;
    LSpace::Gc.m_name = "garbage space";
    LSpace::Current = &LSpace::Gc;

    uint8_t *pos = buf;
    try {
        CollectSymbols(LSymbol::root);
        scan(pos);
        CollectStacks();
        scan(pos);
    } catch (...) {
        // The interpreter is not usable after this; keep the old buffer so
        // nothing dangles until it is started again.
        std::free(buf);
        LSpace::Gc.m_data = LSpace::Gc.m_free = LSpace::Gc.m_floor = nullptr;
        LSpace::Gc.m_size = 0;
        LSpace::Current = st.saved_current;
        cstart = st.saved_start;
        cend = st.saved_end;
        scan_tmp = st.saved_scan_tmp;
        throw;
    }

    if (Lisp::stress) std::memset(which_space->m_data, kPoison, which_space->m_size);
    std::free(which_space->m_data);
    which_space->m_data = buf;
    which_space->m_size = new_size;
    which_space->m_free = LSpace::Gc.m_free;
    which_space->m_floor = which_space->m_free;
    which_space->m_collections++;

    LSpace::Gc.m_data = LSpace::Gc.m_free = LSpace::Gc.m_floor = nullptr;
    LSpace::Gc.m_size = 0;
    LSpace::Current = st.saved_current;
    cstart = st.saved_start;
    cend = st.saved_end;
    scan_tmp = st.saved_scan_tmp;
    tmp_seen.clear();
    tmp_work.clear();
}
