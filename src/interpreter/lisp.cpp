// Objects, spaces, symbols, root stacks, registration and the start and
// end of the interpreter.

#include "interpreter/lisp.h"
#include "interpreter/lisp_gc.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Globals

LSpace LSpace::Tmp, LSpace::Perm, LSpace::Gc;
// New objects come from this space unless a function chooses another; code that switches it has to
// put it back, on errors too.
LSpace *LSpace::Current = &LSpace::Perm;

// The symbols form a binary tree ordered by strcmp on their names, and the nodes are allocated
// outside the three spaces.
LSymbol *LSymbol::root = nullptr;
size_t LSymbol::count = 0;

LSymbol *l_undefined, *true_symbol, *list_symbol, *string_symbol, *quote_symbol,
    *backquote_symbol, *comma_symbol, *in_symbol, *do_symbol, *aref_symbol,
    *colon_initial_contents, *colon_initial_element, *if_1progn, *if_2progn, *if_12progn,
    *if_symbol, *progn_symbol, *not_symbol, *eq_symbol, *zero_symbol, *eq0_symbol,
    *car_symbol, *cdr_symbol, *load_warning;

int total_user_functions = 0;
bool Lisp::stress = false;
LispHooks lisp_hooks;

// Both root stacks exist for the whole process.
GrowStack<LObject **> PtrRef::stack(1500);
GrowStack<LObject *> l_user_stack(150);

namespace {

constexpr size_t kTmpSize = 65536;
constexpr size_t kPermSize = 4096;
// Written over discarded memory in stress mode, so that a stale pointer reads obvious rubbish
// instead of an old object that still looks valid.
constexpr unsigned char kPoison = 0xA5;

// 13 becomes 16 and 16 stays 16.
size_t round8(size_t n) { return (n + 7) & ~static_cast<size_t>(7); }

// A text of 5 characters passes 6 and needs 7 bytes, raised to 16. One of 20 characters passes 21,
// needs 22 and is rounded to 24.
size_t string_bytes(size_t length_with_nul) {
    // tag + characters + NUL, at least 16 bytes
    size_t n = length_with_nul + 1;
    return round8(n < 16 ? 16 : n);
}

}  // namespace

// ---------------------------------------------------------------------------
// Errors

void lbreak(char const *format, ...) {
    // This does not return: it ends in a throw, and functions such as lpointer_value rely on that
    // by having no return after the call.
    va_list ap;
    va_start(ap, format);
    // Measuring the text uses up an argument list, so the first pass works on a copy and the
    // second on the original.
    va_list copy;
    va_copy(copy, ap);
    int len = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string message;
    if (len > 0) {
        // The extra byte takes the NUL that vsnprintf writes and is trimmed off again below. If
        // formatting fails or gives nothing, the message stays empty.
        message.resize(static_cast<size_t>(len) + 1);
        std::vsnprintf(message.data(), message.size(), format, ap);
        message.resize(static_cast<size_t>(len));
    }
    va_end(ap);
    // Callers often print the offending object first; flushing puts that output ahead of whatever
    // reports the error.
    std::fflush(stdout);
    throw LispBreak(message);
}

// ---------------------------------------------------------------------------
// Root stacks

template <typename T>
GrowStack<T>::GrowStack(size_t capacity) {
    sdata = static_cast<T *>(std::malloc(sizeof(T) * capacity));
    // The two stacks in this file are static objects, built where no handler could catch a
    // LispBreak, so failure ends the process instead.
    if (!sdata) {
        std::fprintf(stderr, "lisp: cannot allocate a stack of %zu entries\n", capacity);
        std::exit(1);
    }
    m_top = sdata;
    m_end = sdata + capacity;
}

template <typename T>
GrowStack<T>::~GrowStack() {
    // Entries left at this point mean that some push was not matched by a pop.
    if (size() != 0) std::fprintf(stderr, "warning: cleaning up nonempty stack\n");
    std::free(sdata);
}

template <typename T>
void GrowStack<T>::overflow() {
    // A full stack is an error here and is not enlarged.
    lbreak("error: stack overflow (%d >= %d)\n", static_cast<int>(size()), static_cast<int>(capacity()));
}

template <typename T>
void GrowStack<T>::underflow() {
    lbreak("error: stack underflow\n");
}

// The member templates are defined in this file, so other files can link against just these two
// element types. A stack of another type needs its own line here.
template class GrowStack<LObject *>;
template class GrowStack<LObject **>;

// ---------------------------------------------------------------------------
// Spaces

void *LSpace::Alloc(size_t size) {
    // Memory is handed out by moving m_free upwards. In the temporary and permanent spaces a call
    // may run a collection, which can move objects, so callers must root the objects they still
    // need or read them again afterwards.
    size = round8(size);
    if (size == 0) return m_free;

    // The space named Gc is not collected from here; if a request does not fit in it, the call
    // goes straight to the error.
    bool collectable = (this == &Tmp || this == &Perm);
    // Collecting before each allocation makes an object that somebody forgot to root fail soon and
    // repeatably.
    if (Lisp::stress && collectable) Lisp::CollectSpace(this, 0);

    // The first comparison keeps the unsigned subtraction from wrapping around.
    auto fits = [&] { return GetUsed() < m_size && m_size - GetUsed() >= size; };
    bool grown = false;
    if (!fits() && collectable) {
        // The first collection asks for growth only when m_grow_next is set. If that was not so
        // and the request still does not fit, the next step collects again with growth; a space
        // already asked to grow is not asked twice.
        grown = m_grow_next;
        Lisp::CollectSpace(this, grown ? 1 : 0);
    }
    if (!fits() && collectable && !grown) Lisp::CollectSpace(this, 1);
    if (!fits())
        lbreak("lisp: cannot find %d bytes in %s\n", static_cast<int>(size), m_name);

    // Read after the collections, since they may have changed m_free.
    uint8_t *ret = m_free;
    m_free += size;
    // Zeroed, so that an object whose fields are filled in later never
    // shows stale bytes to the collector.
    std::memset(ret, 0, size);
    return ret;
}

// The collection count is stored beside the address so that Restore can tell whether the address
// still means anything.
LSpaceMark LSpace::Mark() {
    barrier_note_mark(this);
    return LSpaceMark{m_free, m_collections, this};
}

void LSpace::Restore(LSpaceMark mark) {
    if (mark.space != this) return;
    uint8_t *target = mark.free;
    // A collection since the mark has rearranged the space, so the old address no longer separates
    // older objects from newer ones and the cut goes to m_floor instead.
    if (mark.collections != m_collections) target = m_floor;
    // Compared as integers, because an address from an earlier block has no defined order against
    // this one. A target out of range leaves the space untouched.
    auto t = reinterpret_cast<uintptr_t>(target);
    if (t < reinterpret_cast<uintptr_t>(m_data) || t > reinterpret_cast<uintptr_t>(m_free)) return;
    target = barrier_cut_point(this, target);
    if (target < m_free) {
        // Objects above the cut that recorded slots still refer to move to
        // the permanent space first (which may collect that space, never
        // this one).
        barrier_before_discard(this, target);
        // Must come after barrier_before_discard, which still has to read the objects above the
        // cut.
        if (Lisp::stress) std::memset(target, kPoison, static_cast<size_t>(m_free - target));
        m_free = target;
    }
    // The floor may not lie above the free pointer, or a later cut to it would be out of range.
    if (m_floor > m_free) m_floor = m_free;
    barrier_after_discard(this, m_free);
}

void LSpace::Clear() {
    // Cutting at the start of the space gives still-referenced objects the same chance to be moved
    // out as in Restore. A space without memory skips this.
    if (m_data) barrier_before_discard(this, m_data);
    if (Lisp::stress && m_data) std::memset(m_data, kPoison, m_size);
    m_free = m_data;
    m_floor = m_data;
    barrier_after_discard(this, m_free);
}

size_t LSpace::GetFree() {
    size_t used = GetUsed();
    // Gives 0 instead of letting the unsigned subtraction wrap.
    return used < m_size ? m_size - used : 0;
}

void tmp_space() { LSpace::Current = &LSpace::Tmp; }
void perm_space() { LSpace::Current = &LSpace::Perm; }

// ---------------------------------------------------------------------------
// Object creation

LFixedPoint *LFixedPoint::Create(int32_t x) {
    auto *p = static_cast<LFixedPoint *>(LSpace::Current->Alloc(16));
    p->tag = LType::FixedPoint;
    p->x = x;
    return p;
}

LChar *LChar::Create(unsigned short ch) {
    auto *c = static_cast<LChar *>(LSpace::Current->Alloc(16));
    c->tag = LType::Char;
    c->ch = ch;
    return c;
}

LObject *LPointer::Create(void *addr) {
    // A null address is represented by nil, and lpointer_value turns nil back into null, so the
    // round trip holds.
    if (!addr) return nullptr;
    auto *p = static_cast<LPointer *>(LSpace::Current->Alloc(16));
    p->tag = LType::Pointer;
    p->addr = addr;
    return p;
}

LObjectVar *LObjectVar::Create(int index) {
    auto *p = static_cast<LObjectVar *>(LSpace::Current->Alloc(16));
    p->tag = LType::ObjectVar;
    p->index = index;
    return p;
}

// A string with room for `room` characters and the NUL, holding the first
// `len` characters of the text (the rest zero).  Text that lies inside the
// space the string is made in (another string's characters) would move
// when the allocation collects that space, so it is copied out first.
static LString *string_from(char const *text, size_t len, size_t room) {
    std::string kept;
    // Tested before the allocation, while the text is still where the caller left it.
    if (LSpace::Current->Contains(text)) {
        kept.assign(text, len);
        text = kept.data();
    }
    // One more byte than the room, for the NUL. Alloc has zeroed the block, so the unused part
    // needs no filling.
    auto *s = static_cast<LString *>(LSpace::Current->Alloc(string_bytes(room + 1)));
    s->tag = LType::String;
    std::memcpy(s->Text(), text, len);
    s->Text()[len] = 0;
    return s;
}

LString *LString::Create(char const *string) {
    size_t len = std::strlen(string);
    return string_from(string, len, len);
}

LString *LString::Create(char const *string, int length) {
    // A negative length counts as 0. Asking for length 10 with the text "abc" reserves room for 10
    // characters and copies 3.
    size_t room = length > 0 ? static_cast<size_t>(length) : 0;
    // The copy stops at a NUL of the source.
    return string_from(string, strnlen(string, room), room);
}

LString *LString::Create(int length) {
    // Here the length includes the NUL, unlike in the overload above, and is at least 1 so that
    // the terminator written below has its place.
    size_t len = length > 1 ? static_cast<size_t>(length) : 1;
    auto *s = static_cast<LString *>(LSpace::Current->Alloc(string_bytes(len)));
    s->tag = LType::String;
    s->Text()[0] = 0;
    return s;
}

static LSysFunction *new_function_record(LType tag, int min_args, int max_args, int number) {
    // Function records go to the permanent space even while Current is the temporary one, so
    // cutting back the temporary space does not take them away. If Current is Gc they go there.
    LSpace *space = LSpace::Current == &LSpace::Gc ? &LSpace::Gc : &LSpace::Perm;
    auto *f = static_cast<LSysFunction *>(space->Alloc(16));
    f->tag = tag;
    // The counts and the number are stored in 16 bits, so larger values would be cut.
    f->min_args = static_cast<int16_t>(min_args);
    f->max_args = static_cast<int16_t>(max_args);
    f->fun_number = static_cast<int16_t>(number);
    return f;
}

LSysFunction *new_lisp_sys_function(int min_args, int max_args, int fun_number) {
    return new_function_record(LType::SysFunction, min_args, max_args, fun_number);
}
LSysFunction *new_lisp_c_function(int min_args, int max_args, int fun_number) {
    return new_function_record(LType::CFunction, min_args, max_args, fun_number);
}
LSysFunction *new_lisp_c_bool(int min_args, int max_args, int fun_number) {
    return new_function_record(LType::CBoolFunction, min_args, max_args, fun_number);
}
LSysFunction *new_user_lisp_function(int min_args, int max_args, int fun_number) {
    return new_function_record(LType::LispFunction, min_args, max_args, fun_number);
}

LScriptFunction *new_lisp_user_function(LObject *arg_list, LObject *block_list) {
    // The allocation below may collect and move both lists; registering the two variables lets the
    // collector update them before they are stored.
    PtrRef r1(arg_list), r2(block_list);
    auto *f = static_cast<LScriptFunction *>(LSpace::Current->Alloc(sizeof(LScriptFunction)));
    f->tag = LType::ScriptFunction;
    lisp_store(f, f->arg_list, arg_list);
    lisp_store(f, f->block_list, block_list);
    return f;
}

// ---------------------------------------------------------------------------
// Accessors

static bool is(LObject *x, LType t) { return x && x->tag == t; }

// A string yields its first byte as an unsigned value, 0 when it is empty. A fixed-point value
// loses its fraction: 98304, which is 1.5 times 65536, gives 1.
int32_t lnumber_value_other(LObject *number) {
    if (number) {
        switch (number->tag) {
        case LType::Number: return static_cast<LNumber *>(number)->num;
        case LType::String:
            return static_cast<unsigned char>(static_cast<LString *>(number)->Text()[0]);
        case LType::Char: return static_cast<LChar *>(number)->ch;
        case LType::FixedPoint: return static_cast<LFixedPoint *>(number)->x >> 16;
        default: break;
        }
    }
    // The object is printed first and the error text completes the sentence; the other accessors
    // report in the same way.
    lprint(number);
    lbreak(" is not a number\n");
}

int32_t lfixed_point_value(LObject *number) {
    if (number) {
        // The shift is done unsigned because it may push bits out of a signed value. 3 becomes
        // 196608, while 65536 no longer fits in the upper half and becomes 0.
        if (number->tag == LType::Number)
            return static_cast<int32_t>(static_cast<uint32_t>(static_cast<LNumber *>(number)->num) << 16);
        if (number->tag == LType::FixedPoint) return static_cast<LFixedPoint *>(number)->x;
    }
    lprint(number);
    lbreak(" is not a number\n");
}

// Nil gives null and is no error; an object of another type is.
void *lpointer_value(LObject *pointer) {
    if (!pointer) return nullptr;
    if (pointer->tag == LType::Pointer) return static_cast<LPointer *>(pointer)->addr;
    lprint(pointer);
    lbreak(" is not a pointer\n");
}

char *LString::GetString() {
    if (tag != LType::String) {
        Print();
        lbreak(" is not a string\n");
    }
    // The result points into the object itself, so it goes stale when a collection moves the
    // string.
    return Text();
}

uint16_t LChar::GetValue() {
    if (tag != LType::Char) {
        Print();
        lbreak("is not a character\n");
    }
    return ch;
}

LObject *LArray::Get(long index) {
    if (tag != LType::Array) {
        Print();
        lbreak("is not an array\n");
    }
    // The sign is tested before the cast, which would turn a negative index into a huge positive
    // one.
    if (index < 0 || static_cast<uint64_t>(index) >= len)
        lbreak("array reference out of bounds (%d)\n", static_cast<int>(index));
    return GetData()[index];
}

size_t LList::GetLength() {
    if (tag != LType::Cons) {
        Print();
        lbreak(" is not a sequence\n");
    }
    size_t ret = 0;
    // Counts pairs and stops at the first cdr that is not one, so (1 2 . 3) has length 2.
    for (LObject *p = this; is(p, LType::Cons); p = static_cast<LList *>(p)->cdr) ret++;
    return ret;
}

// Returns the whole (key . value) pair, not the value. Keys are compared with lisp_eq, so a string
// key matches only the very same string object.
LObject *LList::Assoc(LObject *key) {
    for (LObject *list = this; is(list, LType::Cons); list = static_cast<LList *>(list)->cdr) {
        LObject *elem = static_cast<LList *>(list)->car;
        // A nil element has no key: it ends the search like any non-pair.
        if (!is(elem, LType::Cons)) return nullptr;
        if (lisp_eq(static_cast<LList *>(elem)->car, key)) return elem;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Predicates

LObject *lisp_atom(LObject *i) { return (i && i->tag != LType::Cons) ? true_symbol : nullptr; }

// Numbers and characters compare by value, other types by identity. That suffices for symbols,
// since FindOrCreate makes one object per name, but two separate fixed-point objects with equal
// values differ.
LObject *lisp_eq(LObject *n1, LObject *n2) {
    if (!n1 && !n2) return true_symbol;
    if (!n1 || !n2 || n1->tag != n2->tag) return nullptr;
    if (n1->tag == LType::Number)
        return static_cast<LNumber *>(n1)->num == static_cast<LNumber *>(n2)->num ? true_symbol : nullptr;
    if (n1->tag == LType::Char)
        return static_cast<LChar *>(n1)->ch == static_cast<LChar *>(n2)->ch ? true_symbol : nullptr;
    return n1 == n2 ? true_symbol : nullptr;
}

// The caller has already made sure that both are non-null and carry the same tag.
static bool equal_atoms(LObject *n1, LObject *n2) {
    if (n1->tag == LType::String)
        return std::strcmp(static_cast<LString *>(n1)->Text(), static_cast<LString *>(n2)->Text()) == 0;
    return lisp_eq(n1, n2) != nullptr;
}

LObject *lisp_equal(LObject *n1, LObject *n2) {
    // Along cdr chains in a loop; pairs of cars still to compare wait on an
    // explicit list, so deep nesting does not deepen the native stack.
    std::vector<std::pair<LObject *, LObject *>> todo;
    for (;;) {
        if (n1 == n2) {
            // the same object (nil included): equal so far
        } else if (!n1 || !n2 || n1->tag != n2->tag) {
            return nullptr;
        } else if (n1->tag == LType::Cons) {
            // The cars are followed at once while the cdrs wait. For (1 2) and (1 3) the tails are
            // put aside, 1 matches 1, the tails come back, and 2 against 3 ends it with nil. The
            // raw pointers may wait here because nothing in the loop allocates Lisp objects.
            todo.emplace_back(static_cast<LList *>(n1)->cdr, static_cast<LList *>(n2)->cdr);
            n1 = static_cast<LList *>(n1)->car;
            n2 = static_cast<LList *>(n2)->car;
            continue;
        } else if (!equal_atoms(n1, n2)) {
            return nullptr;
        }
        if (todo.empty()) return true_symbol;
        n1 = todo.back().first;
        n2 = todo.back().second;
        todo.pop_back();
    }
}

// ---------------------------------------------------------------------------
// List helpers

LObject *pairlis(LObject *list1, LObject *list2, LObject *list3) {
    // An argument that is neither nil nor a pair gives nil without an error, while lists of
    // different length are reported below.
    if ((list1 && list1->tag != LType::Cons) || (list2 && list2->tag != LType::Cons)) return nullptr;
    size_t l1 = list1 ? static_cast<LList *>(list1)->GetLength() : 0;
    size_t l2 = list2 ? static_cast<LList *>(list2)->GetLength() : 0;
    if (l1 != l2) {
        lprint(list1);
        lprint(list2);
        lbreak("... are not the same length (pairlis)\n");
    }
    if (l1 == 0) return nullptr;

    // Both Create calls in the loop can collect, so the arguments and the half-built result must
    // all be rooted, including the locals that are still null.
    PtrRef r1(list1), r2(list2), r3(list3);
    LList *first = nullptr, *last = nullptr, *cur = nullptr, *cell = nullptr;
    PtrRef r4(first), r5(last), r6(cur), r7(cell);
    while (list1) {
        // The list (a b) with (1 2) yields ((a . 1) (b . 2)) followed by list3. cur is already
        // rooted when the allocation of cell may move it.
        cur = LList::Create();
        cell = LList::Create();
        lisp_store(cell, cell->car, lcar(list1));
        lisp_store(cell, cell->cdr, lcar(list2));
        lisp_store(cur, cur->car, cell);
        if (!first) first = cur;
        if (last) lisp_store(last, last->cdr, cur);
        last = cur;
        list1 = lcdr(list1);
        list2 = lcdr(list2);
    }
    // last cannot be null here, since empty lists have returned above.
    lisp_store(last, last->cdr, list3);
    return first;
}

void push_onto_list(LObject *object, LObject *&list) {
    // list is a reference, so this roots the caller's own variable and a collection updates it in
    // place.
    PtrRef r1(object), r2(list);
    LList *c = LList::Create();
    lisp_store(c, c->car, object);
    lisp_store(c, c->cdr, list);
    list = c;
}

// Counts from 0, and the walk ends early when the list runs out, so a large index does not run
// past the end.
LObject *nth(int num, LObject *list) {
    if (num < 0)
        lbreak("NTH: %d is not a nonnegative fixnum and therefore not a valid index\n", num);
    while (list && num--) list = lcdr(list);
    return lcar(list);
}

// ---------------------------------------------------------------------------
// Symbols

LSymbol *LSymbol::Find(char const *name) {
    // Names are matched byte by byte, so upper and lower case differ. An unknown name gives null
    // and creates nothing.
    LSymbol *p = root;
    while (p) {
        int cmp = std::strcmp(name, p->name->Text());
        if (cmp == 0) return p;
        p = cmp < 0 ? p->left : p->right;
    }
    return nullptr;
}

LSymbol *LSymbol::FindOrCreate(char const *name) {
    // Keeping the address of the link, not of the node, lets a new symbol be hooked in with one
    // write, even into an empty tree.
    LSymbol **link = &root;
    while (*link) {
        int cmp = std::strcmp(name, (*link)->name->Text());
        if (cmp == 0) return *link;
        link = cmp < 0 ? &(*link)->left : &(*link)->right;
    }
    // Symbols never move, so the link stays valid across the allocation.
    LSpace *saved = LSpace::Current;
    // The name must live as long as its symbol, so it does not go into the temporary space, which
    // gets cut back.
    if (LSpace::Current != &LSpace::Gc) LSpace::Current = &LSpace::Perm;
    LString *str;
    // The allocation can throw when the space is full, and Current must not stay switched then.
    try {
        str = LString::Create(name);
    } catch (...) {
        LSpace::Current = saved;
        throw;
    }
    // Allocated outside the spaces, so a collection does not move it; DeleteAllSymbols frees it.
    auto *s = static_cast<LSymbol *>(std::calloc(1, sizeof(LSymbol)));
    s->tag = LType::Symbol;
    s->name = str;
    s->left = s->right = nullptr;
    // A new symbol starts without a function. Its value is unbound too, except that a name
    // beginning with a colon evaluates to the symbol itself.
    s->function = l_undefined;
    // The name is read from the copy: the text given may have moved.
    s->value = str->Text()[0] == ':' ? s : l_undefined;
    *link = s;
    count++;
    LSpace::Current = saved;
    return s;
}

static LSymbol *as_symbol(LObject *x) {
    if (!x || x->tag != LType::Symbol) {
        lprint(x);
        lbreak("is not a symbol\n");
    }
    return static_cast<LSymbol *>(x);
}

LObject *LSymbol::GetValue() { return as_symbol(this)->value; }
void LSymbol::SetValue(LObject *v) { as_symbol(this)->PutValue(v); }
LObject *LSymbol::GetFunction() { return as_symbol(this)->function; }
LString *LSymbol::GetName() { return as_symbol(this)->name; }

// A symbol's slot is recorded once: the flag stays until the barrier
// drops the record.
void LSymbol::SetFunction(LObject *f) {
    function = f;
    // Symbols lie outside the spaces, so a slot that points into the temporary space is recorded
    // for the barrier, which must find it before the object behind it is discarded.
    if (!(remembered & 2) && LSpace::Tmp.Contains(f)) lisp_remember(this, &function, f);
}

void LSymbol::SetNumber(long num) {
    as_symbol(this);
    if (value && value->tag == LType::Number) {
        // The number object is overwritten in place and nothing is allocated, so whoever else
        // holds that same object sees the new value as well.
        static_cast<LNumber *>(value)->num = static_cast<int32_t>(num);
        return;
    }
    PutValue(LNumber::Create(num));
}

LObject *LSymbol::Assign(LObject *v) {
    as_symbol(this);
    // A symbol bound to an object variable keeps that binding and the value goes to the game
    // object instead; the return value is then the binding, not v.
    if (value && value->tag == LType::ObjectVar) {
        lisp_obj_set(static_cast<LObjectVar *>(value)->index, v);
    } else if (v && v->tag == LType::Number) {
        // The number is copied, not shared, because a later SetNumber writes into the symbol's
        // object and would change the source too.
        SetNumber(static_cast<LNumber *>(v)->num);
    } else {
        PutValue(v);
    }
    return value;
}

void DeleteAllSymbols(LSymbol *root) {
    // Children before parents, without recursion.
    std::vector<LSymbol *> todo;
    if (root) todo.push_back(root);
    std::vector<LSymbol *> order;
    while (!todo.empty()) {
        LSymbol *s = todo.back();
        todo.pop_back();
        order.push_back(s);
        if (s->left) todo.push_back(s->left);
        if (s->right) todo.push_back(s->right);
    }
    // A parent enters the order before its children, so walking it backwards frees the children
    // first. The names belong to the spaces and are not freed here.
    for (size_t i = order.size(); i-- > 0;) std::free(order[i]);
}

// ---------------------------------------------------------------------------
// Object variables through the game

static bool have_current_object() {
    // Two conditions: the game has installed the hook, and the hook reports a current object. The
    // three accessors below raise an error if either fails.
    return lisp_hooks.current_object && lisp_hooks.current_object();
}

LObject *lisp_obj_get(long index) {
    if (!have_current_object() || !lisp_hooks.l_obj_get)
        lbreak("access : variable does not exist for this class\n");
    return lisp_hooks.l_obj_get(index);
}

void lisp_obj_set(long index, LObject *value) {
    if (!have_current_object() || !lisp_hooks.l_obj_set)
        lbreak("set : variable does not exist for this class\n");
    lisp_hooks.l_obj_set(index, value);
}

void lisp_obj_print(long index) {
    if (!have_current_object() || !lisp_hooks.l_obj_print)
        lbreak("access : variable does not exist for this class\n");
    lisp_hooks.l_obj_print(index);
}

// ---------------------------------------------------------------------------
// Registration

void need_perm_space(char const *why) {
    // What gets registered has to outlive the temporary space, which is cut back and cleared. The
    // space named Gc is accepted as well.
    if (LSpace::Current != &LSpace::Perm && LSpace::Current != &LSpace::Gc)
        lbreak("%s : action requires permanant space\n", why);
}

static LSymbol *add_function(char const *why, char const *name, LType tag, short min_args,
                             short max_args, short number) {
    need_perm_space(why);
    LSymbol *s = LSymbol::FindOrCreate(name);
    // A symbol takes one registered function; registering the same name twice is an error.
    if (s->function != l_undefined)
        lbreak("add_sys_fucntion -> symbol %s already has a function\n", name);
    // A plain store without the barrier will do, since the record is not placed in the temporary
    // space. The symbol does not move, so s is still valid after the allocation.
    s->function = new_function_record(tag, min_args, max_args, number);
    return s;
}

LSymbol *add_sys_function(char const *name, short min_args, short max_args, short number) {
    return add_function("add_sys_function", name, LType::SysFunction, min_args, max_args, number);
}

LSymbol *add_c_function(char const *name, short min_args, short max_args, short number) {
    // The three kinds other than system functions are counted, and Init prints the total.
    total_user_functions++;
    return add_function("add_c_function", name, LType::CFunction, min_args, max_args, number);
}

LSymbol *add_c_bool_fun(char const *name, short min_args, short max_args, short number) {
    total_user_functions++;
    return add_function("add_c_bool_fun", name, LType::CBoolFunction, min_args, max_args, number);
}

LSymbol *add_lisp_function(char const *name, short min_args, short max_args, short number) {
    total_user_functions++;
    return add_function("add_lisp_function", name, LType::LispFunction, min_args, max_args, number);
}

LObject *add_c_object(LObject *symbol, int index) {
    need_perm_space("add_c_object");
    LSymbol *s = as_symbol(symbol);
    // The symbol must still be unbound, so an existing variable cannot be silently turned into an
    // object variable.
    if (s->value != l_undefined)
        lbreak("add_c_object -> symbol %s already has a value\n", s->name->Text());
    s->value = LObjectVar::Create(index);
    return nullptr;
}

// ---------------------------------------------------------------------------
// Start and end

static void new_space(LSpace &space, size_t size, char const *name) {
    std::free(space.m_data);
    space.m_data = static_cast<uint8_t *>(std::malloc(size));
    space.m_name = name;
    if (!space.m_data) {
        // The fields are set to an empty space before the error is raised, so later calls do not
        // work with the freed block.
        space.m_size = 0;
        space.m_free = space.m_floor = nullptr;
        lbreak("lisp: cannot find %d bytes in %s\n", static_cast<int>(size), name);
    }
    space.m_size = size;
    space.m_free = space.m_floor = space.m_data;
    space.m_collections = 0;
    space.m_grow_next = false;
}

void Lisp::InitConstants() {
    // ":UNDEFINED" comes first; every later symbol starts unbound with it.
    l_undefined = nullptr;
    // During this call l_undefined is still null, so the symbol cannot refer to itself through it.
    // The leading colon makes its value the symbol itself, which the next line clears.
    l_undefined = LSymbol::FindOrCreate(":UNDEFINED");
    l_undefined->value = nullptr;
    l_undefined->function = nullptr;

    // The predicates return this symbol for true, so it has to exist before they are used.
    true_symbol = LSymbol::FindOrCreate("T");
    list_symbol = LSymbol::FindOrCreate("list");
    string_symbol = LSymbol::FindOrCreate("string");
    quote_symbol = LSymbol::FindOrCreate("quote");
    backquote_symbol = LSymbol::FindOrCreate("backquote");
    comma_symbol = LSymbol::FindOrCreate("comma");
    in_symbol = LSymbol::FindOrCreate("in");
    do_symbol = LSymbol::FindOrCreate("do");
    aref_symbol = LSymbol::FindOrCreate("aref");
    colon_initial_contents = LSymbol::FindOrCreate(":initial-contents");
    colon_initial_element = LSymbol::FindOrCreate(":initial-element");
    if_1progn = LSymbol::FindOrCreate("if-1progn");
    if_2progn = LSymbol::FindOrCreate("if-2progn");
    if_12progn = LSymbol::FindOrCreate("if-12progn");
    if_symbol = LSymbol::FindOrCreate("if");
    progn_symbol = LSymbol::FindOrCreate("progn");
    not_symbol = LSymbol::FindOrCreate("not");
    eq_symbol = LSymbol::FindOrCreate("eq");
    zero_symbol = LSymbol::FindOrCreate("0");
    eq0_symbol = LSymbol::FindOrCreate("eq0");
    car_symbol = LSymbol::FindOrCreate("car");
    cdr_symbol = LSymbol::FindOrCreate("cdr");
    load_warning = LSymbol::FindOrCreate("load_warning");
}

void Lisp::Init() {
    // Whatever a previous run (or an interrupted one) left behind goes first.
    Uninit();

    // The settings go back to their defaults, so a second Init starts like the first.
    LSymbol::root = nullptr;
    LSymbol::count = 0;
    total_user_functions = 0;
    trace_level = 0;
    trace_print_level = 1000;
    print_level = 0;
    current_print_file = nullptr;

    // Both spaces have to exist before the first symbol, because names are stored in the permanent
    // one. Gc gets just its name here.
    new_space(LSpace::Tmp, kTmpSize, "temporary space");
    new_space(LSpace::Perm, kPermSize, "permanent space");
    LSpace::Gc.m_name = "garbage space";

    LSpace::Current = &LSpace::Perm;
    // The constants come before the functions, since add_function tells a free symbol by comparing
    // with l_undefined.
    InitConstants();
    initSysFuncs();
    // Runs while the permanent space is current, as the registration functions demand. Only
    // afterwards does Current switch to the temporary space for ordinary work.
    if (lisp_hooks.clisp_init) lisp_hooks.clisp_init();
    LSpace::Current = &LSpace::Tmp;

    std::printf("Lisp: defined %zu symbols, %d functions\n", LSymbol::count, total_user_functions);
}

void Lisp::Uninit() {
    for (LSpace *space : {&LSpace::Tmp, &LSpace::Perm, &LSpace::Gc}) {
        if (space->m_data && Lisp::stress) std::memset(space->m_data, kPoison, space->m_size);
        // Freeing null does nothing, so this also works before the first Init and when called
        // twice.
        std::free(space->m_data);
        space->m_data = space->m_free = space->m_floor = nullptr;
        space->m_size = 0;
        space->m_collections = 0;
        space->m_grow_next = false;
    }
    LSpace::Current = &LSpace::Perm;
    // The barrier's records point at slots inside symbols, so they are dropped before the symbols
    // are freed.
    barrier_reset();
    DeleteAllSymbols(LSymbol::root);
    LSymbol::root = nullptr;
    LSymbol::count = 0;
    // Every object is gone: saved bindings on the user stack mean nothing.
    l_user_stack.truncate(0);
    l_undefined = true_symbol = nullptr;
}
