// Objects, spaces, symbols and registration.

#include <algorithm>
#include <cstring>

#include "core_support.h"

namespace {

using LISP_SUITE(Objects) = LispTest;

// Returns how far the used count of the current space grows while make runs, so an object placed
// in another space measures 0. The subtraction is unsigned: a collection during the call could
// shrink the count and wrap the result to a huge number, so callers must keep collections out.
size_t bytes_of(std::function<void()> const &make) {
    size_t before = LSpace::Current->GetUsed();
    make();
    return LSpace::Current->GetUsed() - before;
}

TEST_F(LISP_SUITE(Objects), RecordLayoutsAndSizes) {
    auto at = [](void const *field, void const *object) {
        return static_cast<size_t>(static_cast<char const *>(field) - static_cast<char const *>(object));
    };
    EXPECT_EQ(sizeof(LList), 24u);
    LList *c = LList::Create();
    EXPECT_EQ(at(&c->cdr, c), 8u);
    EXPECT_EQ(at(&c->car, c), 16u);
    LNumber *n = LNumber::Create(0);
    EXPECT_EQ(at(&n->num, n), 4u);
    LSysFunction *f = new_lisp_sys_function(0, 0, 0);
    EXPECT_EQ(at(&f->min_args, f), 2u);
    EXPECT_EQ(at(&f->max_args, f), 4u);
    EXPECT_EQ(at(&f->fun_number, f), 6u);
    LScriptFunction *u = new_lisp_user_function(nullptr, nullptr);
    EXPECT_EQ(at(&u->arg_list, u), 8u);
    EXPECT_EQ(at(&u->block_list, u), 16u);
    LArray *a = LArray::Create(1, nullptr);
    EXPECT_EQ(at(&a->len, a), 8u);
    EXPECT_EQ(at(a->GetData(), a), 16u);
    LString *s = LString::Create("ab");
    // The characters follow the one-byte tag directly, without padding, so the text of a string is
    // not aligned.
    EXPECT_EQ(at(s->GetString(), s), 1u);
    LChar *ch = LChar::Create(1);
    EXPECT_EQ(at(&ch->ch, ch), 2u);
    LPointer *p = static_cast<LPointer *>(LPointer::Create(&test_game));
    EXPECT_EQ(at(&p->addr, p), 8u);

    // Sizes are measured without collections in between.
    struct NoStress {
        bool saved = Lisp::stress;
        NoStress() { Lisp::stress = false; }
        ~NoStress() { Lisp::stress = saved; }
    } no_stress;
    EXPECT_EQ(bytes_of([] { LList::Create(); }), 24u);
    EXPECT_EQ(bytes_of([] { LNumber::Create(1); }), 16u);
    EXPECT_EQ(bytes_of([] { LChar::Create('a'); }), 16u);
    EXPECT_EQ(bytes_of([] { LFixedPoint::Create(1); }), 16u);
    EXPECT_EQ(bytes_of([] { LObjectVar::Create(1); }), 16u);
    EXPECT_EQ(bytes_of([] { LPointer::Create(&test_game); }), 16u);
    EXPECT_EQ(bytes_of([] { LPointer::Create(nullptr); }), 0u);
    EXPECT_EQ(bytes_of([] { LArray::Create(3, nullptr); }), 16u + 24u);
    EXPECT_EQ(bytes_of([] { new_lisp_user_function(nullptr, nullptr); }), 24u);
    // Strings: tag, characters, NUL, at least 16 bytes, multiples of 8.
    EXPECT_EQ(bytes_of([] { LString::Create(""); }), 16u);
    // One byte of tag, 14 characters and the NUL make exactly 16; one character more makes 17,
    // which rounds up to 24.
    EXPECT_EQ(bytes_of([] { LString::Create("abcdefghijklmn"); }), 16u);   // 14
    EXPECT_EQ(bytes_of([] { LString::Create("abcdefghijklmno"); }), 24u);  // 15
    // The integer form takes the room for the text with its NUL included and adds only the tag: 1
    // + 15 = 16 fits, 1 + 16 = 17 rounds up to 24.
    EXPECT_EQ(bytes_of([] { LString::Create(15); }), 16u);
    EXPECT_EQ(bytes_of([] { LString::Create(16); }), 24u);
    EXPECT_EQ(bytes_of([] { LString::Create("abcdef", 3); }), 16u);
    // Function records always go to the permanent space.
    size_t perm = LSpace::Perm.GetUsed();
    // The temporary space is current and must not grow at all; the 16 bytes show up in the
    // permanent space instead. The script function measured above did grow the current space.
    EXPECT_EQ(bytes_of([] { new_lisp_c_function(0, 1, 2); }), 0u);
    EXPECT_EQ(LSpace::Perm.GetUsed() - perm, 16u);
}

TEST_F(LISP_SUITE(Objects), CreatedValues) {
    LString *s = LString::Create("abcdef", 3);
    EXPECT_STREQ(s->GetString(), "abc");
    LString *e = LString::Create(10);
    EXPECT_STREQ(e->GetString(), "");
    // The argument is wider than the 32-bit num field; the low 32 bits, 0x23456789, are kept and
    // no break is raised.
    EXPECT_EQ(LNumber::Create(0x123456789L)->num, 0x23456789);
    EXPECT_EQ(LPointer::Create(nullptr), nullptr);
    LArray *a = LArray::Create(2, nullptr);
    EXPECT_EQ(a->Get(0), nullptr);
    EXPECT_EQ(a->Get(1), nullptr);
    // -1 needs signed argument counts and 300 does not fit in one byte, so unsigned or narrower
    // fields would fail here.
    LSysFunction *f = new_lisp_c_bool(-1, 7, 300);
    EXPECT_EQ(f->tag, LType::CBoolFunction);
    EXPECT_EQ(f->min_args, -1);
    EXPECT_EQ(f->max_args, 7);
    EXPECT_EQ(f->fun_number, 300);
    EXPECT_EQ(new_lisp_sys_function(0, 0, 0)->tag, LType::SysFunction);
    EXPECT_EQ(new_lisp_c_function(0, 0, 0)->tag, LType::CFunction);
    // Despite the similar name this is not new_lisp_user_function: it makes a numbered record like
    // the C functions above, not a script function with an argument list and a block list.
    EXPECT_EQ(new_user_lisp_function(0, 0, 0)->tag, LType::LispFunction);
}

TEST_F(LISP_SUITE(Objects), FreshInterpreterSymbols) {
    // The marker for unset slots has nil in its own slots, while an ordinary new symbol holds the
    // marker. Code can thus tell a symbol that was never set from one set to nil.
    EXPECT_STREQ(l_undefined->GetName()->GetString(), ":UNDEFINED");
    EXPECT_EQ(l_undefined->GetValue(), nullptr);
    EXPECT_EQ(l_undefined->GetFunction(), nullptr);
    LSymbol *x = LSymbol::FindOrCreate("brand-new");
    EXPECT_EQ(x->GetValue(), l_undefined);
    EXPECT_EQ(x->GetFunction(), l_undefined);
    // A name that starts with a colon makes a symbol whose value is the symbol itself.
    LSymbol *k = LSymbol::FindOrCreate(":x");
    EXPECT_EQ(k->GetValue(), k);
    EXPECT_EQ(LSymbol::FindOrCreate("brand-new"), x);
    EXPECT_EQ(LSymbol::Find("brand-new"), x);
    EXPECT_EQ(LSymbol::Find("never-made"), nullptr);
    // Case matters.
    EXPECT_NE(LSymbol::FindOrCreate("Brand-new"), x);
    // The constants come first, in order, and are each a distinct symbol.
    char const *names[] = {":UNDEFINED", "T", "list", "string", "quote", "backquote",
                           "comma", "in", "do", "aref", ":initial-contents",
                           ":initial-element", "if-1progn", "if-2progn", "if-12progn", "if",
                           "progn", "not", "eq", "0", "eq0", "car", "cdr", "load_warning"};
    // Matched with names by position, so an entry added to one array has to go to the same place
    // in the other.
    LSymbol *syms[] = {l_undefined, true_symbol, list_symbol, string_symbol, quote_symbol,
                       backquote_symbol, comma_symbol, in_symbol, do_symbol, aref_symbol,
                       colon_initial_contents, colon_initial_element, if_1progn, if_2progn,
                       if_12progn, if_symbol, progn_symbol, not_symbol, eq_symbol, zero_symbol,
                       eq0_symbol, car_symbol, cdr_symbol, load_warning};
    for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); i++) {
        ASSERT_NE(syms[i], nullptr) << names[i];
        EXPECT_STREQ(syms[i]->GetName()->GetString(), names[i]);
        EXPECT_EQ(LSymbol::Find(names[i]), syms[i]);
    }
    // Names live in the permanent space.
    EXPECT_TRUE(LSpace::Perm.Contains(x->GetName()));
}

TEST_F(LISP_SUITE(Objects), SymbolTreeIsOrderedByName) {
    for (char const *n : {"m", "c", "x", "a", "d", "z", "b"}) LSymbol::FindOrCreate(n);
    // An in-order walk of the tree yields the names in strcmp order.
    std::vector<std::string> names;
    std::vector<LSymbol *> stack;
    LSymbol *p = LSymbol::root;
    // Goes left as far as possible while stacking the nodes passed, then takes the last one,
    // records it and turns to its right subtree. For m with children c and x, the stack holds m
    // and c; c is recorded, then m, then x. The loop ends when no subtree and no stacked node
    // remain.
    while (p || !stack.empty()) {
        while (p) {
            stack.push_back(p);
            p = p->left;
        }
        p = stack.back();
        stack.pop_back();
        names.push_back(p->name->GetString());
        p = p->right;
    }
    // A node cut off from the root would be missing from the walk and make the two numbers differ.
    EXPECT_EQ(names.size(), LSymbol::count);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(),
                               [](auto &a, auto &b) { return std::strcmp(a.c_str(), b.c_str()) < 0; }));
}

TEST_F(LISP_SUITE(Objects), RestartGivesNewSymbols) {
    // Adds one symbol beyond those that start-up makes, which is why the count must be lower by
    // exactly one after the restart.
    LSymbol::FindOrCreate("extra")->SetValue(LNumber::Create(4));
    size_t count = LSymbol::count;
    testing::internal::CaptureStdout();
    restart_lisp();
    std::string line = testing::internal::GetCapturedStdout();
    EXPECT_EQ(LSymbol::count, count - 1);
    EXPECT_EQ(LSymbol::FindOrCreate("extra")->GetValue(), l_undefined);
    char expect[80];
    std::snprintf(expect, sizeof expect, "Lisp: defined %zu symbols, %d functions\n", count - 1,
                  total_user_functions);
    EXPECT_EQ(line, expect);
    // These are c-add, c-count, c-bad, c-even, l-quote and l-bad. objvar is a symbol with a value,
    // not a function, and is not counted.
    EXPECT_EQ(total_user_functions, 6);  // the stand-in game's C, boolean and Lisp functions
    // Registration needs the permanent space to be current, so start-up has to switch back to the
    // temporary one by its end.
    EXPECT_EQ(LSpace::Current, &LSpace::Tmp);
    EXPECT_EQ(LSpace::Tmp.m_size, 65536u);
    EXPECT_STREQ(LSpace::Tmp.m_name, "temporary space");
    EXPECT_STREQ(LSpace::Perm.m_name, "permanent space");
}

TEST_F(LISP_SUITE(Objects), InitWithoutGame) {
    // Clears the hooks that SetUp installed, so the restart has no game to register functions. The
    // next SetUp installs them again.
    lisp_hooks = LispHooks{};
    testing::internal::CaptureStdout();
    restart_lisp();
    std::string line = testing::internal::GetCapturedStdout();
    EXPECT_EQ(total_user_functions, 0);
    EXPECT_NE(line.find(", 0 functions\n"), std::string::npos);
    EXPECT_EQ(LSymbol::Find("c-add"), nullptr);
}

TEST_F(LISP_SUITE(Objects), ValueAccessors) {
    EXPECT_EQ(lnumber_value(LNumber::Create(-5)), -5);
    EXPECT_EQ(lnumber_value(LString::Create("A")), 65);
    // The bytes of a string are read as unsigned: as a signed char, 0xff would give -1.
    EXPECT_EQ(lnumber_value(LString::Create("\xff")), 255);
    EXPECT_EQ(lnumber_value(LChar::Create(300)), 300);
    // Fixed point keeps 16 fraction bits, and the conversion rounds down rather than toward zero:
    // -0x8000 is -0.5 and gives -1, 0x18000 is 1.5 and gives 1.
    EXPECT_EQ(lnumber_value(LFixedPoint::Create(-0x8000)), -1);
    EXPECT_EQ(lnumber_value(LFixedPoint::Create(0x18000)), 1);
    EXPECT_EQ(lfixed_point_value(LNumber::Create(3)), 3 << 16);
    EXPECT_EQ(lfixed_point_value(LNumber::Create(-1)), -65536);
    EXPECT_EQ(lfixed_point_value(LFixedPoint::Create(5)), 5);
    EXPECT_EQ(lpointer_value(nullptr), nullptr);
    EXPECT_EQ(lpointer_value(LPointer::Create(&test_game)), &test_game);
    EXPECT_EQ(LChar::Create('q')->GetValue(), 'q');

    LList *c = LList::Create();
    // Registers c as a root. The allocations below may collect, and the root both keeps the list
    // alive and has c updated if the list moves.
    PtrRef rc(c);
    LObject *one = LNumber::Create(1);
    c->car = one;
    EXPECT_EQ(lcar(c), c->car);
    EXPECT_EQ(lcdr(c), nullptr);
    // lcar and lcdr give nil for nil and for objects that are not lists instead of breaking, so a
    // walk needs no type check first.
    EXPECT_EQ(lcar(nullptr), nullptr);
    EXPECT_EQ(lcar(LNumber::Create(1)), nullptr);
    EXPECT_EQ(lcdr(LString::Create("x")), nullptr);
}

TEST_F(LISP_SUITE(Objects), AccessorBreaks) {
    // BreakOf restarts the interpreter after each call, so no object may be carried from one check
    // to the next; the lambdas make what they need themselves.
    EXPECT_EQ(BreakOf([] { lnumber_value(nullptr); }), " is not a number\n");
    EXPECT_EQ(BreakOf([] { lnumber_value(LList::Create()); }), " is not a number\n");
    EXPECT_EQ(BreakOf([] { lfixed_point_value(LString::Create("1")); }), " is not a number\n");
    EXPECT_EQ(BreakOf([] { lpointer_value(LNumber::Create(1)); }), " is not a pointer\n");
    // Going through LObject lets the cast compile for an unrelated type. The object is still a
    // number, and only the tag check in the method can notice that at run time.
    EXPECT_EQ(BreakOf([] { static_cast<LString *>(static_cast<LObject *>(LNumber::Create(1)))->GetString(); }),
              " is not a string\n");
    EXPECT_EQ(BreakOf([] { static_cast<LChar *>(static_cast<LObject *>(LNumber::Create(1)))->GetValue(); }),
              "is not a character\n");
    EXPECT_EQ(BreakOf([] { static_cast<LArray *>(static_cast<LObject *>(LNumber::Create(1)))->Get(0); }),
              "is not an array\n");
    EXPECT_EQ(BreakOf([] { LArray::Create(2, nullptr)->Get(2); }), "array reference out of bounds (2)\n");
    EXPECT_EQ(BreakOf([] { LArray::Create(2, nullptr)->Get(-1); }), "array reference out of bounds (-1)\n");
    EXPECT_EQ(BreakOf([] { static_cast<LList *>(static_cast<LObject *>(LNumber::Create(1)))->GetLength(); }),
              " is not a sequence\n");
    EXPECT_EQ(BreakOf([] { static_cast<LSymbol *>(static_cast<LObject *>(LNumber::Create(1)))->GetValue(); }),
              "is not a symbol\n");
    EXPECT_EQ(BreakOf([] { static_cast<LSymbol *>(static_cast<LObject *>(LNumber::Create(1)))->SetNumber(1); }),
              "is not a symbol\n");
}

TEST_F(LISP_SUITE(Objects), LengthAssocPairlisNth) {
    LObject *l = Run("'(1 2 . 3)");
    // Counts pairs only; the 3 after the dot is the tail and adds nothing.
    EXPECT_EQ(static_cast<LList *>(l)->GetLength(), 2u);
    EXPECT_EQ(static_cast<LList *>(Run("'(nil nil nil)"))->GetLength(), 3u);

    LObject *al = Run("'((1 . x) (2 . y))");
    // al has to be rooted because the keys are allocated before Assoc walks the list.
    PtrRef r(al);
    LObject *key = LNumber::Create(2);
    EXPECT_EQ(lcdr(static_cast<LList *>(al)->Assoc(key)), LSymbol::Find("y"));
    key = LNumber::Create(5);
    EXPECT_EQ(static_cast<LList *>(al)->Assoc(key), nullptr);
    // The walk stops at the first element that is not a pair; nil included.
    for (char const *text : {"'(7 (2 . y))", "'(nil (2 . y))"}) {
        LObject *stop = Run(text);
        PtrRef rs(stop);
        key = LNumber::Create(2);
        EXPECT_EQ(static_cast<LList *>(stop)->Assoc(key), nullptr) << text;
    }
    LObject *with_nil_key = Run("'((nil . a) (2 . b))");
    // nil is a legal key: here the first pair has nil as its car, whereas in the loop above nil
    // stood in place of the pair itself.
    EXPECT_EQ(lcdr(static_cast<LList *>(with_nil_key)->Assoc(nullptr)), LSymbol::Find("a"));

    LObject *keys = Run("'(a b)");
    PtrRef rk(keys);
    LObject *vals = Run("'(1 2)");
    PtrRef rv(vals);
    LObject *pl = pairlis(keys, vals, nullptr);
    EXPECT_EQ(StdoutOf([&] { lprint(pl); }), "((a . 1) (b . 2))\n");
    EXPECT_EQ(pairlis(nullptr, nullptr, nullptr), nullptr);
    LObject *not_list = LNumber::Create(1);
    // Keys that are not a list give nil without a break, unlike lists of different lengths in
    // ListHelperBreaks.
    EXPECT_EQ(pairlis(not_list, vals, nullptr), nullptr);
    LObject *tail = LNumber::Create(9);
    // The third argument becomes the tail behind the last pair; being an atom, it is printed after
    // a dot.
    EXPECT_EQ(StdoutOf([&] { lprint(pairlis(keys, vals, tail)); }), "((a . 1) (b . 2) . 9)\n");

    EXPECT_EQ(lnumber_value(nth(1, vals)), 2);
    EXPECT_EQ(nth(5, vals), nullptr);
    EXPECT_EQ(nth(0, nullptr), nullptr);

    LObject *list = nullptr;
    // The root is set before the first push because push_onto_list changes list through its
    // reference and allocates. Each push goes to the front, so 2 and then 1 gives (1 2).
    PtrRef rl(list);
    push_onto_list(LNumber::Create(2), list);
    push_onto_list(LNumber::Create(1), list);
    EXPECT_EQ(StdoutOf([&] { lprint(list); }), "(1 2)\n");
}

TEST_F(LISP_SUITE(Objects), ListHelperBreaks) {
    EXPECT_EQ(BreakOf([] {
                  LObject *k = Run("'(a)");
                  // The second Run allocates, so the keys need a root. Its destructor runs while
                  // the break unwinds, before BreakOf restarts the interpreter.
                  PtrRef r(k);
                  pairlis(k, Run("'(1 2)"), nullptr);
              }),
              "... are not the same length (pairlis)\n");
    EXPECT_EQ(BreakOf([] { nth(-1, nullptr); }),
              "NTH: -1 is not a nonnegative fixnum and therefore not a valid index\n");
}

// Two fresh objects, both kept as roots while the second is made.
struct Pair {
    // Declared before the roots, since members are initialised in order and ra and rb refer to a
    // and b. Both start as nil, so a collection finds valid pointers before the objects exist.
    LObject *a = nullptr, *b = nullptr;
    PtrRef ra{a}, rb{b};
    template <typename A, typename B>
    Pair(A make_a, B make_b) {
        // Stored in the rooted member before make_b runs, as make_b may collect and move the first
        // object.
        a = make_a();
        b = make_b();
    }
};

TEST_F(LISP_SUITE(Objects), EqAndEqual) {
    // These helpers return a function that makes the object later. Objects made while the table is
    // filled would be unrooted, and the allocation for the next entry could collect or move them.
    auto num = [](int v) { return [v] { return static_cast<LObject *>(LNumber::Create(v)); }; };
    auto str = [](char const *t) { return [t] { return static_cast<LObject *>(LString::Create(t)); }; };
    auto fix = [](int v) { return [v] { return static_cast<LObject *>(LFixedPoint::Create(v)); }; };
    auto chr = [](int v) { return [v] { return static_cast<LObject *>(LChar::Create(v)); }; };
    auto run = [](char const *t) { return [t] { return Run(t); }; };
    auto nil = [] { return static_cast<LObject *>(nullptr); };
    // eq and equal are the expected answers of the two predicates. Numbers and characters match
    // under eq by value; strings and lists with the same contents need equal; two fixed points of
    // the same value match under neither; number 1 and character 1 differ by kind.
    struct Row {
        char const *what;
        std::function<LObject *()> a, b;
        bool eq, equal;
    } rows[] = {
        {"nil nil", nil, nil, true, true},
        {"7 7", num(7), num(7), true, true},
        {"7 8", num(7), num(8), false, false},
        {"chars", chr('a'), chr('a'), true, true},
        {"fixed", fix(1), fix(1), false, false},
        {"number/char", num(1), chr(1), false, false},
        {"strings", str("a"), str("a"), false, true},
        {"a ab", str("a"), str("ab"), false, false},
        {"nil 0", nil, num(0), false, false},
        {"lists", run("'(1 \"a\")"), run("'(1 \"a\")"), false, true},
        {"proper/dotted", run("'(1 2)"), run("'(1 . 2)"), false, false},
        {"dotted", run("'(1 . 2)"), run("'(1 . 2)"), false, true},
        {"nested", run("'((1 (2)) 3)"), run("'((1 (2)) 3)"), false, true},
        {"nested differs", run("'((1 (2)) 3)"), run("'((1 (4)) 3)"), false, false},
        {"longer", run("'(1 2)"), run("'(1 2 3)"), false, false},
    };
    for (auto &row : rows) {
        Pair p(row.a, row.b);
        EXPECT_EQ(lisp_eq(p.a, p.b) == true_symbol, row.eq) << row.what;
        EXPECT_EQ(lisp_equal(p.a, p.b) == true_symbol, row.equal) << row.what;
    }
    LObject *sym = LSymbol::FindOrCreate("s");
    EXPECT_EQ(lisp_eq(sym, sym), true_symbol);
    LObject *list = Run("'(1)");
    EXPECT_EQ(lisp_eq(list, list), true_symbol);
    // nil counts as a list here and not as an atom.
    EXPECT_EQ(lisp_atom(nullptr), nullptr);
    EXPECT_EQ(lisp_atom(list), nullptr);
    EXPECT_EQ(lisp_atom(LNumber::Create(1)), true_symbol);
    EXPECT_EQ(lisp_atom(true_symbol), true_symbol);
}

TEST_F(LISP_SUITE(Objects), EqualOnLongAndDeepListsKeepsTheNativeStackFlat) {
    int n = Lisp::stress ? 200 : 200000;  // under stress every allocation collects
    LObject *a = nullptr, *b = nullptr, *da = nullptr, *db = nullptr;
    PtrRef ra(a), rb(b), rda(da), rdb(db);
    for (int i = 0; i < n; i++) {
        push_onto_list(LNumber::Create(i), a);
        push_onto_list(LNumber::Create(i), b);
        // Nests through car, so after three rounds da is (((nil))), while a and b grow through
        // cdr. Comparing both shapes shows that lisp_equal uses no native stack frame per level in
        // either direction. da is read only after Create, which may have moved it.
        LList *c = LList::Create();
        c->car = da;
        da = c;
        c = LList::Create();
        c->car = db;
        db = c;
    }
    EXPECT_EQ(lisp_equal(a, b), true_symbol);
    EXPECT_EQ(lisp_equal(da, db), true_symbol);
    // The innermost difference is found.
    LObject *one = LNumber::Create(1);
    // Starts after the last allocation because p is not a root. Following car leads to the cell
    // made first, whose car is nil; giving its cdr a value makes the two structures differ at the
    // very bottom.
    LObject *p = db;
    while (lcar(p)) p = lcar(p);
    static_cast<LList *>(p)->cdr = one;
    EXPECT_EQ(lisp_equal(da, db), nullptr);
    EXPECT_EQ(lisp_equal(db, db), true_symbol);
}

TEST_F(LISP_SUITE(Objects), Trigonometry) {
    // Angles are in degrees and results have 16 fraction bits, with 65535 for a full 1. The
    // integers are compared exactly: the cosine of 60 is 32767 but the sine of 30 is 32768. -90
    // has to act like 270.
    struct { int deg, cos, sin; } table[] = {
        {0, 65535, 0}, {60, 32767, 56755}, {30, 56755, 32768}, {90, 0, 65535},
        {180, -65535, 0}, {270, 0, -65535}, {-90, 0, -65535},
    };
    for (auto &t : table) {
        EXPECT_EQ(lisp_cos(t.deg), t.cos) << t.deg;
        EXPECT_EQ(lisp_sin(t.deg), t.sin) << t.deg;
    }
    // y comes before x, as in the C function. The positive x axis gives 360 rather than 0, and the
    // origin gives 180 instead of a break.
    struct { int y, x, deg; } atan[] = {
        {0, 1, 360}, {1, 0, 89}, {1, 1, 44}, {0, -1, 180}, {-1, 0, 270}, {0, 0, 180},
    };
    for (auto &t : atan) EXPECT_EQ(lisp_atan2(t.y, t.x), t.deg) << t.y << "," << t.x;
}

TEST_F(LISP_SUITE(Objects), SymbolSlots) {
    LSymbol *s = LSymbol::FindOrCreate("s");
    // The slot starts with the undefined marker, not a number, so this call has to make a new
    // Number; the second call can reuse it.
    s->SetNumber(5);
    LObject *first = s->GetValue();
    s->SetNumber(6);
    EXPECT_EQ(s->GetValue(), first);  // overwritten in place
    EXPECT_EQ(lnumber_value(first), 6);
    s->SetValue(LString::Create("a"));
    s->SetNumber(7);
    EXPECT_EQ(s->GetValue()->tag, LType::Number);
    EXPECT_EQ(lnumber_value(s->GetValue()), 7);
    s->SetFunction(nullptr);
    EXPECT_EQ(s->GetFunction(), nullptr);
}

TEST_F(LISP_SUITE(Objects), BindAndAssignNeverChangeTheGivenNumber) {
    LSymbol *s = LSymbol::FindOrCreate("s");
    LObject *literal = LNumber::Create(1);
    PtrRef r(literal);
    // Binding has to copy a number: Assign later writes into the symbol's number in place, and a
    // shared literal would change with it.
    s->Bind(literal);
    EXPECT_NE(s->GetValue(), literal);
    EXPECT_EQ(lnumber_value(s->GetValue()), 1);
    s->Assign(LNumber::Create(2));  // the symbol's own number: in place
    EXPECT_EQ(lnumber_value(literal), 1);
    EXPECT_EQ(lnumber_value(s->GetValue()), 2);

    LSymbol *t = LSymbol::FindOrCreate("t2");
    t->SetValue(LString::Create("x"));
    LObject *res = t->Assign(literal);  // not a number before: a fresh copy
    EXPECT_NE(res, literal);
    EXPECT_EQ(res, t->GetValue());
    t->Assign(LNumber::Create(3));
    EXPECT_EQ(lnumber_value(literal), 1);
    LObject *str = LString::Create("y");
    EXPECT_EQ(t->Assign(str), str);
    EXPECT_EQ(t->Assign(nullptr), nullptr);
    // Other kinds are stored as they are.
    LObject *fp = LFixedPoint::Create(3);
    t->Bind(fp);
    EXPECT_EQ(t->GetValue(), fp);
}

TEST_F(LISP_SUITE(Objects), ObjectVariables) {
    LSymbol *v = LSymbol::Find("objvar");
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->GetValue()->tag, LType::ObjectVar);
    // The slot holds a record with an index instead of the value; the value lives in the game and
    // is reached through the hooks.
    EXPECT_EQ(static_cast<LObjectVar *>(v->GetValue())->index, 3);
    test_game.vars[3] = 41;
    EXPECT_EQ(lnumber_value(lisp_obj_get(3)), 41);
    // Writes 12 through to the game and leaves the record in the slot, so the result is the
    // record, not the number.
    LObject *res = v->Assign(LNumber::Create(12));
    EXPECT_EQ(res, v->GetValue());  // the object variable itself
    EXPECT_EQ(test_game.vars[3], 12);
    EXPECT_EQ(StdoutOf([] { lisp_obj_print(3); }), "12");

    // Makes the current_object hook answer null. BreakOf restarts the interpreter but leaves
    // test_game alone, so the setting holds for the next three checks.
    test_game.has_object = false;
    EXPECT_EQ(BreakOf([] { lisp_obj_get(3); }), "access : variable does not exist for this class\n");
    EXPECT_EQ(BreakOf([] { lisp_obj_print(3); }), "access : variable does not exist for this class\n");
    // Looks the symbol up again because the restarts have made v stale.
    EXPECT_EQ(BreakOf([] { LSymbol::Find("objvar")->Assign(LNumber::Create(1)); }),
              "set : variable does not exist for this class\n");
    test_game.has_object = true;
    lisp_hooks.current_object = nullptr;
    EXPECT_EQ(BreakOf([] { lisp_obj_get(3); }), "access : variable does not exist for this class\n");
}

TEST_F(LISP_SUITE(Objects), Registration) {
    LSymbol *add = LSymbol::Find("c-add");
    ASSERT_NE(add, nullptr);
    auto *f = static_cast<LSysFunction *>(add->GetFunction());
    EXPECT_EQ(f->tag, LType::CFunction);
    EXPECT_EQ(f->min_args, 2);
    EXPECT_EQ(f->max_args, 2);
    EXPECT_EQ(f->fun_number, 0);
    EXPECT_TRUE(LSpace::Perm.Contains(f));
    EXPECT_EQ(LSymbol::Find("c-even")->GetFunction()->tag, LType::CBoolFunction);
    EXPECT_EQ(LSymbol::Find("l-quote")->GetFunction()->tag, LType::LispFunction);

    // SetUp leaves the temporary space current, and so does the restart after each break, so these
    // five calls are refused for the space alone.
    EXPECT_EQ(BreakOf([] { add_sys_function("x", 0, 0, 0); }),
              "add_sys_function : action requires permanant space\n");
    EXPECT_EQ(BreakOf([] { add_c_function("x", 0, 0, 0); }),
              "add_c_function : action requires permanant space\n");
    EXPECT_EQ(BreakOf([] { add_c_bool_fun("x", 0, 0, 0); }),
              "add_c_bool_fun : action requires permanant space\n");
    EXPECT_EQ(BreakOf([] { add_lisp_function("x", 0, 0, 0); }),
              "add_lisp_function : action requires permanant space\n");
    EXPECT_EQ(BreakOf([] { add_c_object(LSymbol::FindOrCreate("y"), 0); }),
              "add_c_object : action requires permanant space\n");

    perm_space();
    EXPECT_EQ(BreakOf([] {
                  // Selected inside the lambda, as each BreakOf ends in a restart that makes the
                  // temporary space current again.
                  perm_space();
                  add_c_function("c-add", 0, 0, 5);
              }),
              "add_sys_fucntion -> symbol c-add already has a function\n");
    EXPECT_EQ(BreakOf([] {
                  perm_space();
                  add_lisp_function("c-add", 0, 0, 5);
              }),
              "add_sys_fucntion -> symbol c-add already has a function\n");
    EXPECT_EQ(BreakOf([] {
                  perm_space();
                  add_c_object(LSymbol::FindOrCreate("objvar"), 1);
              }),
              "add_c_object -> symbol objvar already has a value\n");
    EXPECT_EQ(BreakOf([] {
                  perm_space();
                  add_c_object(LNumber::Create(1), 1);
              }),
              "is not a symbol\n");
    perm_space();
    int before = total_user_functions;
    LSymbol *g = add_c_function("new-fn", 1, 2, 7);
    EXPECT_EQ(g, LSymbol::Find("new-fn"));
    EXPECT_EQ(total_user_functions, before + 1);
    add_sys_function("new-sys", 1, 2, 7);
    EXPECT_EQ(total_user_functions, before + 1);  // built-ins are not counted
    // Returns nil on success, whereas add_c_function returns the symbol.
    EXPECT_EQ(add_c_object(LSymbol::FindOrCreate("v2"), 4), nullptr);
    tmp_space();
}

TEST_F(LISP_SUITE(Objects), RootStacks) {
    EXPECT_EQ(PtrRef::stack.capacity(), 1500u);
    EXPECT_EQ(l_user_stack.capacity(), 150u);
    EXPECT_EQ(BreakOf([] { l_user_stack.pop(1); }), "error: stack underflow\n");
    EXPECT_EQ(BreakOf([] {
                  // The first 150 pushes fill the stack and the 151st breaks.
                  for (int i = 0; i < 151; i++) l_user_stack.push(nullptr);
              }),
              "error: stack overflow (150 >= 150)\n");
    EXPECT_EQ(l_user_stack.size(), 0u);  // the restart emptied it
    LObject *a = nullptr;
    {
        // A root stays registered for the lifetime of its PtrRef, so leaving the block must bring
        // the stack back to 0. TearDown checks the same after each test.
        PtrRef r(a);
        EXPECT_EQ(PtrRef::stack.size(), 1u);
    }
    EXPECT_EQ(PtrRef::stack.size(), 0u);
}

}  // namespace
