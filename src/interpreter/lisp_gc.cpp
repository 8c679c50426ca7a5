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
//
// The other direction -- symbols, permanent objects and older temporary
// objects that refer to newer temporary ones -- is what the write barrier
// records (lisp.h).  The recorded slots are kept in the order they were
// recorded, which is the order in which they are collected and promoted,
// so that what these produce never depends on where the system allocator
// put anything.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "interpreter/lisp.h"
#include "interpreter/lisp_gc.h"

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

// Takes the collector's scratch space away and puts back what a collection
// or a copy-out changed.
void end_collection(const CollectionState &st) {
    LSpace::Gc.m_data = LSpace::Gc.m_free = LSpace::Gc.m_floor = nullptr;
    LSpace::Gc.m_size = 0;
    LSpace::Current = st.saved_current;
    cstart = st.saved_start;
    cend = st.saved_end;
    scan_tmp = st.saved_scan_tmp;
}

// ---------------------------------------------------------------------------
// The remembered set

enum class HolderKind : uint8_t { Symbol, Perm, Tmp };

struct Remembered {
    LObject *holder;  // a symbol, or an object of the permanent or temporary space
    uint32_t offset;  // of the slot inside the holder
    HolderKind kind;
    uint8_t bit;      // a symbol's flag for this slot
};

constexpr size_t kMinCompact = 1024;

std::vector<Remembered> remembered;
size_t compact_at = kMinCompact;
// Positions of the temporary space where a Restore may cut, ascending and
// none above the free position.  Since a cut point arose, every store
// across it has been recorded.
std::vector<uint8_t *> cut_points;

LObject **slot_of(Remembered const &r) {
    return reinterpret_cast<LObject **>(reinterpret_cast<char *>(r.holder) + r.offset);
}

void forget(Remembered const &r) {
    if (r.kind == HolderKind::Symbol) static_cast<LSymbol *>(r.holder)->remembered &= static_cast<uint8_t>(~r.bit);
}

void update_cut_top() { lisp_cut_top = cut_points.empty() ? nullptr : cut_points.back(); }

// Whether a cut point lies in (slot, value]: a Restore there would keep
// the holder and discard the object.
uintptr_t address(void const *p) { return reinterpret_cast<uintptr_t>(p); }

bool crosses_cut(void const *slot, void const *value) {
    auto it = std::upper_bound(cut_points.begin(), cut_points.end(), address(slot),
                               [](uintptr_t s, uint8_t const *c) { return s < address(c); });
    return it != cut_points.end() && address(*it) <= address(value);
}

bool still_needed(Remembered const &r) {
    LObject *v = *slot_of(r);
    if (!LSpace::Tmp.Contains(v)) return false;
    if (r.kind == HolderKind::Tmp) return LSpace::Tmp.Contains(r.holder) && crosses_cut(slot_of(r), v);
    return true;
}

// Keeps the records that pass, in their order.
template <typename Keep>
void filter_remembered(Keep keep) {
    size_t out = 0;
    for (size_t i = 0; i < remembered.size(); i++) {
        Remembered r = remembered[i];
        if (keep(r)) remembered[out++] = r;
        else forget(r);
    }
    remembered.resize(out);
}

// Drops records that are no longer needed and repeats of a slot (the first
// record of a slot stays, so the order is kept).
void compact_remembered() {
    std::unordered_set<LObject **> seen;
    filter_remembered([&](Remembered const &r) {
        if (!still_needed(r)) return false;
        return r.kind == HolderKind::Symbol || seen.insert(slot_of(r)).second;
    });
    compact_at = std::max(kMinCompact, 2 * remembered.size());
}

void record(LObject *holder, LObject **slot, HolderKind kind, uint8_t bit) {
    auto offset = static_cast<uint32_t>(reinterpret_cast<char *>(slot) - reinterpret_cast<char *>(holder));
    remembered.push_back(Remembered{holder, offset, kind, bit});
    if (remembered.size() >= compact_at) compact_remembered();
}

// The references of an object, as slots (what scan_fields updates).
template <typename F>
void for_each_slot(LObject *x, F f) {
    switch (x->tag) {
    case LType::Cons: {
        auto *c = static_cast<LList *>(x);
        f(&c->cdr);
        f(&c->car);
        break;
    }
    case LType::ScriptFunction: {
        auto *fn = static_cast<LScriptFunction *>(x);
        f(&fn->arg_list);
        f(&fn->block_list);
        break;
    }
    case LType::Array: {
        auto *a = static_cast<LArray *>(x);
        LObject **d = a->GetData();
        for (size_t i = 0; i < a->GetLength(); i++) f(&d[i]);
        break;
    }
    default: break;
    }
}

// A collection of the temporary space: the recorded slots of permanent
// objects are roots (symbols' slots are roots anyway).
void collect_remembered() {
    for (size_t i = 0; i < remembered.size(); i++) {
        if (remembered[i].kind != HolderKind::Perm) continue;
        LObject **slot = slot_of(remembered[i]);
        *slot = Lisp::CollectObject(*slot);
    }
}

// A collection of the permanent space: what recorded slots refer to may
// yet be copied into the permanent space, so those temporaries are scanned
// in place like the ones the roots reach, and their references into the
// permanent space follow it.
// (A holder that was copied already has had its copy scanned; what its
// old fields still show is noted once more, which changes nothing.)
void note_remembered_temporaries() {
    for (Remembered const &r : remembered) {
        LObject *v = *slot_of(r);
        if (LSpace::Tmp.Contains(v)) Lisp::CollectObject(v);
    }
}

// A collection of the permanent space moves the holders: a record follows
// its holder's forwarding record; a holder that was not copied is garbage.
void follow_remembered_holders() {
    filter_remembered([](Remembered &r) {
        if (r.kind != HolderKind::Perm || !in_range(r.holder)) return true;
        if (r.holder->tag != LType::Forward) return false;
        r.holder = static_cast<LForward *>(r.holder)->ref;
        return true;
    });
}

void after_tmp_collection() {
    // Every object now lies below the free position, where every earlier
    // mark cuts (Restore): older temporaries no longer need their records.
    filter_remembered([](Remembered const &r) {
        return r.kind != HolderKind::Tmp && LSpace::Tmp.Contains(*slot_of(r));
    });
    if (!cut_points.empty()) cut_points.assign(1, LSpace::Tmp.m_free);
    update_cut_top();
}

// The temporaries that something still reaches: the symbols, the root
// stacks, and the recorded slots of permanent objects (every reference from
// the permanent space into this one is such a slot).  Only membership is
// asked of the set.
std::unordered_set<LObject *> live_temporaries() {
    std::unordered_set<LObject *> seen;
    std::vector<LObject *> todo;
    auto visit = [&](LObject *x) {
        if (LSpace::Tmp.Contains(x) && seen.insert(x).second) todo.push_back(x);
    };
    std::vector<LSymbol *> symbols;
    if (LSymbol::root) symbols.push_back(LSymbol::root);
    while (!symbols.empty()) {
        LSymbol *sym = symbols.back();
        symbols.pop_back();
        visit(sym->value);
        visit(sym->function);
        if (sym->left) symbols.push_back(sym->left);
        if (sym->right) symbols.push_back(sym->right);
    }
    for (size_t i = 0; i < l_user_stack.size(); i++) visit(l_user_stack[i]);
    for (size_t i = 0; i < PtrRef::stack.size(); i++) visit(*PtrRef::stack[i]);
    for (Remembered const &r : remembered)
        if (r.kind == HolderKind::Perm) visit(*slot_of(r));
    while (!todo.empty()) {
        LObject *x = todo.back();
        todo.pop_back();
        for_each_slot(x, [&](LObject **slot) { visit(*slot); });
    }
    return seen;
}

// Room for `bytes` at the end of the permanent space, grown as far as it
// takes.  Collecting the permanent space moves recorded holders (their
// records follow them) but never a temporary object.
uint8_t *reserve_perm(size_t bytes) {
    LSpace &p = LSpace::Perm;
    auto fits = [&] { return p.GetUsed() < p.m_size && p.m_size - p.GetUsed() >= bytes; };
    if (Lisp::stress || !fits()) Lisp::CollectSpace(&p, !fits() && p.m_grow_next ? 1 : 0);
    while (!fits()) Lisp::CollectSpace(&p, 1);
    uint8_t *block = p.m_free;
    p.m_free += bytes;
    std::memset(block, 0, bytes);
    return block;
}

// Copies what the recorded slots reach inside [lo, hi) of the temporary
// space into the permanent space and points the slots at the copies.
void promote(uint8_t *lo, uint8_t *hi) {
    auto discarded = [&](LObject *x) { return address(x) >= address(lo) && address(x) < address(hi); };
    // Records inside the range go with it.
    bool any = false, older = false;
    filter_remembered([&](Remembered const &r) {
        if (r.kind == HolderKind::Tmp && reinterpret_cast<uint8_t *>(r.holder) >= lo) return false;
        LObject *v = *slot_of(r);
        if (!LSpace::Tmp.Contains(v)) return false;
        if (discarded(v)) {
            any = true;
            older = older || r.kind == HolderKind::Tmp;
        }
        return true;
    });
    if (!any) return;
    // An older temporary that nothing reaches any more is garbage (often a
    // list that was being built when a collection came): what it refers to
    // goes with the rest, and so does its record.
    if (older) {
        std::unordered_set<LObject *> live = live_temporaries();
        any = false;
        filter_remembered([&](Remembered const &r) {
            if (r.kind == HolderKind::Tmp && !live.count(r.holder)) return false;
            any = any || discarded(*slot_of(r));
            return true;
        });
        if (!any) return;
    }

    // The size of the copies: every object of the range that the slots reach.
    size_t bytes = 0;
    {
        std::unordered_set<LObject *> seen;
        std::vector<LObject *> todo;
        auto visit = [&](LObject **slot) {
            LObject *x = *slot;
            if (x && discarded(x) && seen.insert(x).second) todo.push_back(x);
        };
        for (Remembered const &r : remembered) visit(slot_of(r));
        while (!todo.empty()) {
            LObject *x = todo.back();
            todo.pop_back();
            bytes += object_bytes(x);
            for_each_slot(x, visit);
        }
    }
    uint8_t *block = reserve_perm(bytes);

    // The collector's copying, with the range as the collected part and the
    // reserved block as the target.
    CollectionState st{LSpace::Current, cstart, cend, scan_tmp};
    cstart = lo;
    cend = hi;
    scan_tmp = false;
    LSpace::Gc.m_data = LSpace::Gc.m_free = LSpace::Gc.m_floor = block;
    LSpace::Gc.m_size = bytes;
    LSpace::Current = &LSpace::Gc;
    auto put_back = [&] {
        end_collection(st);
    };
    uint8_t *pos = block;
    size_t recorded = remembered.size();
    try {
        for (size_t i = 0; i < recorded; i++) {
            LObject **slot = slot_of(remembered[i]);
            if (discarded(*slot)) *slot = Lisp::CollectObject(*slot);
        }
        scan(pos);
    } catch (...) {
        put_back();
        throw;
    }
    uint8_t *end = LSpace::Gc.m_free;
    put_back();
    // A permanent collection while reserving may have found fewer live
    // records than were counted: the unused tail goes back.
    if (LSpace::Perm.m_free == block + bytes) LSpace::Perm.m_free = end;

    // The copies' references to surviving temporaries are recorded, in the
    // order of the copies.
    for (uint8_t *q = block; q < end;) {
        auto *x = reinterpret_cast<LObject *>(q);
        q += object_bytes(x);
        for_each_slot(x, [&](LObject **slot) {
            if (LSpace::Tmp.Contains(*slot)) record(x, slot, HolderKind::Perm, 0);
        });
    }
    // Slots that now hold the permanent copies need no record.
    filter_remembered([](Remembered const &r) { return LSpace::Tmp.Contains(*slot_of(r)); });
}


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
        if (which_space == &LSpace::Tmp) {
            collect_remembered();
            scan(pos);
        } else {
            note_remembered_temporaries();
            scan(pos);
            follow_remembered_holders();
        }
    } catch (...) {
        // The interpreter is not usable after this; keep the old buffer so
        // nothing dangles until it is started again.
        std::free(buf);
        end_collection(st);
        throw;
    }

    if (Lisp::stress) std::memset(which_space->m_data, kPoison, which_space->m_size);
    std::free(which_space->m_data);
    which_space->m_data = buf;
    which_space->m_size = new_size;
    which_space->m_free = LSpace::Gc.m_free;
    which_space->m_floor = which_space->m_free;
    which_space->m_collections++;
    which_space->m_grow_next = which_space->GetFree() < new_size / LSpace::kLowFreeShare;

    end_collection(st);
    tmp_seen.clear();
    tmp_work.clear();
    if (which_space == &LSpace::Tmp) after_tmp_collection();
}

// ---------------------------------------------------------------------------
// The barrier's entry points

uint8_t *lisp_cut_top = nullptr;

void lisp_remember(LObject *holder, LObject **slot, LObject *value) {
    if (!LSpace::Tmp.Contains(value)) return;
    if (LSpace::Tmp.Contains(holder)) {
        if (crosses_cut(slot, value)) record(holder, slot, HolderKind::Tmp, 0);
    } else if (LSpace::Perm.Contains(holder)) {
        record(holder, slot, HolderKind::Perm, 0);
    } else if (holder->tag == LType::Symbol) {
        auto *sym = static_cast<LSymbol *>(holder);
        uint8_t bit = slot == &sym->value ? 1 : 2;
        if (sym->remembered & bit) return;
        sym->remembered |= bit;
        record(holder, slot, HolderKind::Symbol, bit);
    }
    // Anything else is the collector's own target while it copies.
}

size_t lisp_remembered_count() { return remembered.size(); }

void barrier_note_mark(LSpace *space) {
    if (space != &LSpace::Tmp) return;
    uint8_t *p = space->m_free;
    while (!cut_points.empty() && cut_points.back() > p) cut_points.pop_back();
    if (cut_points.empty() || cut_points.back() < p) cut_points.push_back(p);
    update_cut_top();
}

uint8_t *barrier_cut_point(LSpace *space, uint8_t *target) {
    if (space != &LSpace::Tmp) return target;
    // A position the barrier has not watched since it last became free
    // (a mark from before a Clear, or one the space was cut below) is
    // replaced by the nearest watched one above it.
    auto it = std::lower_bound(cut_points.begin(), cut_points.end(), target);
    return it == cut_points.end() ? space->m_free : *it;
}

void barrier_before_discard(LSpace *space, uint8_t *lo) {
    if (space == &LSpace::Tmp) {
        promote(lo, space->m_free);
    } else if (space == &LSpace::Perm) {
        uint8_t *hi = space->m_free;
        filter_remembered([&](Remembered const &r) {
            auto h = reinterpret_cast<uint8_t *>(r.holder);
            return r.kind != HolderKind::Perm || h < lo || h >= hi;
        });
    }
}

void barrier_after_discard(LSpace *space, uint8_t *free) {
    if (space != &LSpace::Tmp) return;
    while (!cut_points.empty() && cut_points.back() > free) cut_points.pop_back();
    update_cut_top();
}

void barrier_reset() {
    remembered.clear();
    remembered.shrink_to_fit();
    compact_at = kMinCompact;
    cut_points.clear();
    update_cut_top();
}
