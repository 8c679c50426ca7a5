// Spaces and the copying collector.

#include <cstring>
#include <unordered_map>
#include <vector>

#include "core_support.h"

namespace {

using LISP_SUITE(Collector) = LispTest;

// Runs the body with collect-at-every-allocation mode off (sizes and
// addresses measured across allocations), restoring the mode afterwards.
struct NoStress {
    // The default member initialiser runs before the constructor body, so it reads the mode as the
    // caller left it; the body then clears the flag.
    bool saved = Lisp::stress;
    NoStress() { Lisp::stress = false; }
    ~NoStress() { Lisp::stress = saved; }
};

// Requests are rounded up to a multiple of 8: Alloc(1) uses 8 bytes, while Alloc(0) uses none and
// returns the free position without moving it.
TEST_F(LISP_SUITE(Collector), AllocationRoundsAndGrows) {
    NoStress ns;
    LSpace::Tmp.Clear();
    uint8_t *start = LSpace::Tmp.m_data;
    void *p = LSpace::Tmp.Alloc(1);
    EXPECT_EQ(p, start);
    EXPECT_EQ(LSpace::Tmp.GetUsed(), 8u);
    EXPECT_EQ(LSpace::Tmp.Alloc(0), LSpace::Tmp.m_free);
    EXPECT_EQ(LSpace::Tmp.GetUsed(), 8u);
    EXPECT_EQ(LSpace::Tmp.GetFree(), 65536u - 8u);

    // A request that only fits after one growth by half.
    LSpace::Tmp.Clear();
    // 70000 does not fit into 65536, but one step of 65536 + 32768 = 98304 holds it.
    LSpace::Tmp.Alloc(70000);
    EXPECT_EQ(LSpace::Tmp.m_size, 98304u);
}

TEST_F(LISP_SUITE(Collector), FailedRequestKeepsTheGrownSize) {
    NoStress ns;
    LSpace::Tmp.Clear();
    try {
        // The request is rounded to 100008 bytes, which exceeds even the grown 98304, so Alloc
        // breaks. The growth is not undone, and no part of the failed request counts as used.
        LSpace::Tmp.Alloc(100001);
        FAIL() << "no break";
    } catch (LispBreak const &e) {
        EXPECT_STREQ(e.what(), "lisp: cannot find 100008 bytes in temporary space\n");  // rounded
    }
    EXPECT_EQ(LSpace::Tmp.m_size, 98304u);
    EXPECT_EQ(LSpace::Tmp.GetFree(), 98304u);
}

TEST_F(LISP_SUITE(Collector), GarbageIsCompactedWithoutGrowth) {
    NoStress ns;
    LSpace::Tmp.Clear();
    LObject *keep = LNumber::Create(42);
    // PtrRef registers the variable itself as a root. A collection therefore keeps the object and
    // also writes its new address into keep; an unregistered pointer would go stale as soon as the
    // object moved.
    PtrRef r(keep);
    uint32_t collections = LSpace::Tmp.m_collections;
    while (LSpace::Tmp.GetFree() >= 24) LList::Create();
    // The number takes 16 bytes and each cons 24. 65536 - 16 = 65520 is exactly 2730 conses, so
    // the loop ends with nothing free and this allocation has to collect.
    LList::Create();  // no room: compacts
    EXPECT_EQ(LSpace::Tmp.m_collections, collections + 1);
    EXPECT_EQ(LSpace::Tmp.m_size, 65536u);
    EXPECT_EQ(LSpace::Tmp.GetUsed(), 16u + 24u);
    // As the sole survivor, the number is copied to the very start of the new buffer, and the cons
    // that caused the collection comes after it.
    EXPECT_EQ(reinterpret_cast<uint8_t *>(keep), LSpace::Tmp.m_data);
    EXPECT_EQ(lnumber_value(keep), 42);
}

// Live data that nearly fills the space: the collection that finds it so
// makes the next one grow the space at once, instead of compacting it for
// a few bytes again and again.  Once there is room to spare, garbage is
// compacted without growth again.
TEST_F(LISP_SUITE(Collector), ANearlyFullSpaceGrowsAtTheNextCollection) {
    NoStress ns;
    LSpace::Tmp.Clear();
    LObject *live = nullptr;
    PtrRef r(live);
    size_t cells = 0;
    // The limit is 52428 in integer arithmetic. At 24 bytes a cons, the loop stops after 2185
    // cells with 52440 bytes used, leaving 13096 free, just under a fifth.
    for (; LSpace::Tmp.GetUsed() < 65536 * 4 / 5; cells++) push_onto_list(nullptr, live);
    uint32_t const start = LSpace::Tmp.m_collections;
    // Allocates conses that nothing holds until the collection counter moves. The counter is read
    // anew on each call, so every call spans one collection, whichever allocation happens to cause
    // it.
    auto garbage_until_collection = [] {
        uint32_t c = LSpace::Tmp.m_collections;
        while (LSpace::Tmp.m_collections == c) LList::Create();
    };

    garbage_until_collection();  // a fifth of the space is free afterwards
    EXPECT_EQ(LSpace::Tmp.m_size, 65536u);
    garbage_until_collection();
    // A count of two shows that the second collection copied straight into the larger buffer.
    // Compacting first and growing afterwards would have counted three.
    EXPECT_EQ(LSpace::Tmp.m_collections, start + 2);
    EXPECT_EQ(LSpace::Tmp.m_size, 98304u);  // grown by half, in one collection

    // The live 52440 bytes now sit in 98304, so about 47 percent is free and the space counts as
    // roomy: this collection keeps the size.
    garbage_until_collection();  // almost half free now
    EXPECT_EQ(LSpace::Tmp.m_size, 98304u);
    size_t n = 0;
    for (LObject *p = live; p; p = lcdr(p)) n++;
    EXPECT_EQ(n, cells);
}

TEST_F(LISP_SUITE(Collector), LiveDataGrowsTheSpace) {
    NoStress ns;
    perm_space();
    size_t before = LSpace::Perm.m_size;
    LObject *list = nullptr;
    PtrRef r(list);
    // All 400 numbers and 400 conses stay reachable through list, which makes 400 * (16 + 24) =
    // 16000 live bytes that compaction cannot reclaim.
    for (int i = 0; i < 400; i++) push_onto_list(LNumber::Create(i), list);
    tmp_space();
    EXPECT_GT(LSpace::Perm.m_size, before);
    EXPECT_EQ(LSpace::Perm.m_size % 8, 0u);
    // Grown by half at a time: 4096, 6144, 9216, 13824, 20736, ...
    size_t s = 4096;
    while (s < LSpace::Perm.m_size) s = (s + s / 2) & ~size_t(7);
    // The loop stops at the first term that is not below the actual size, so equality proves the
    // size is a term of the series. The mask matters for later terms: 157464 grows to 236196,
    // which is cut to 236192 to stay a multiple of 8.
    EXPECT_EQ(s, LSpace::Perm.m_size);
    int expect = 399;
    // Elements were pushed at the front, so the walk meets 399 first. Ending at -1 proves that
    // exactly 400 elements were seen, none lost and none repeated.
    for (LObject *p = list; p; p = lcdr(p)) EXPECT_EQ(lnumber_value(lcar(p)), expect--);
    EXPECT_EQ(expect, -1);
}

// Covers three kinds of root in one collection: a variable registered with PtrRef, a slot of the
// user stack and the value of a symbol. Each must lead to the moved object afterwards.
TEST_F(LISP_SUITE(Collector), RootsAreUpdated) {
    LObject *held = LString::Create("held");
    PtrRef r(held);
    l_user_stack.push(LNumber::Create(77));
    LSymbol::FindOrCreate("sym")->SetValue(LString::Create("in a symbol"));
    // Kept for the address comparison alone; the object behind it must not be read once the
    // collection has moved it.
    LObject *old_held = held;
    Lisp::CollectSpace(&LSpace::Tmp, 0);
    EXPECT_NE(held, old_held);
    EXPECT_TRUE(LSpace::Tmp.Contains(held));
    EXPECT_STREQ(static_cast<LString *>(held)->GetString(), "held");
    EXPECT_EQ(lnumber_value(l_user_stack[0]), 77);
    EXPECT_TRUE(LSpace::Tmp.Contains(l_user_stack[0]));
    EXPECT_STREQ(static_cast<LString *>(LSymbol::Find("sym")->GetValue())->GetString(), "in a symbol");
    l_user_stack.pop(1);
}

TEST_F(LISP_SUITE(Collector), SharedStructureIsCopiedOnce) {
    Run("(setq shared '(1 2 3)) (setq a (cons 'x shared)) (setq b (cons 'y shared))");
    Lisp::CollectSpace(&LSpace::Tmp, 0);
    LObject *a = LSymbol::Find("a")->GetValue();
    LObject *b = LSymbol::Find("b")->GetValue();
    // Compares addresses, not contents: if each parent had received its own copy of the tail, the
    // lists would still print alike but this would fail.
    EXPECT_EQ(lcdr(a), lcdr(b));
    EXPECT_EQ(lcdr(a), LSymbol::Find("shared")->GetValue());
    EXPECT_EQ(RunPrint("a"), "(x 1 2 3)");
    // Cycles survive too.
    Run("(setq ring (list 1 2)) (setf (cdr (cdr ring)) ring)");
    Lisp::CollectSpace(&LSpace::Tmp, 0);
    LObject *ring = LSymbol::Find("ring")->GetValue();
    // The second cell leads back to the first. The collector has to recognise a cell it has
    // already copied, or it would go round the ring without end.
    EXPECT_EQ(lcdr(lcdr(ring)), ring);
}

TEST_F(LISP_SUITE(Collector), ChainsIntoAnotherSpaceStopAtItsBorder) {
    Run("(perm-space) (setq p '(2 3)) (tmp-space) (setq t1 (cons 1 p))");
    // Needs no PtrRef, because the collection below is of the temporary space and leaves permanent
    // objects where they are.
    LObject *perm_list = LSymbol::Find("p")->GetValue();
    ASSERT_TRUE(LSpace::Perm.Contains(perm_list));
    LObject *perm_car = lcar(perm_list);
    Lisp::CollectSpace(&LSpace::Tmp, 0);
    LObject *t1 = LSymbol::Find("t1")->GetValue();
    EXPECT_TRUE(LSpace::Tmp.Contains(t1));
    // Just the first cell of t1 is temporary. It is copied with its cdr unchanged, and the
    // permanent cell behind it must be neither moved nor altered.
    EXPECT_EQ(lcdr(t1), perm_list);
    EXPECT_EQ(lcar(perm_list), perm_car);
    EXPECT_EQ(RunPrint("t1"), "(1 2 3)");
}

TEST_F(LISP_SUITE(Collector), StringsShrinkToTheirText) {
    NoStress ns;
    LSpace::Tmp.Clear();
    LString *s = LString::Create(100);
    PtrRef r(s);
    std::strcpy(s->GetString(), "abc");
    EXPECT_EQ(LSpace::Tmp.GetUsed(), 104u);
    Lisp::CollectSpace(&LSpace::Tmp, 0);
    // The copy is sized by the text up to its terminator, not by the 100 bytes asked for. A string
    // created by length must therefore be filled before the next collection; afterwards the spare
    // room is gone and a longer text would overrun it.
    EXPECT_EQ(LSpace::Tmp.GetUsed(), 16u);
    EXPECT_STREQ(s->GetString(), "abc");
}

TEST_F(LISP_SUITE(Collector), EveryKindSurvives) {
    Run("(setq kinds (list 1 \"two\" #\\c 'sym (cos 0)))");
    Run("(defun tf (a) (+ a 1))");  // a script function record in the temporary space
    LObject *arr = LArray::Create(3, nullptr);
    PtrRef ra(arr);
    {
        // arr is already registered at this point, since this allocation may collect and move it.
        // elem itself needs no root: it is stored in the array before anything else is allocated.
        LObject *elem = LString::Create("elem");
        static_cast<LArray *>(arr)->GetData()[1] = elem;
    }
    LObject *ptr = LPointer::Create(&test_game);
    PtrRef rp(ptr);
    LObject *ov = LObjectVar::Create(5);
    PtrRef ro(ov);
    // Three different values, so that a field copied to the wrong place shows up in the checks
    // below.
    LObject *rec = new_lisp_c_bool(1, 2, 3);
    PtrRef rr(rec);
    Lisp::CollectSpace(&LSpace::Tmp, 0);
    Lisp::CollectSpace(&LSpace::Perm, 0);
    EXPECT_EQ(RunPrint("kinds"), "(1 \"two\" #\\c sym 0.999985)");
    EXPECT_EQ(RunPrint("(tf 4)"), "5");
    EXPECT_STREQ(static_cast<LString *>(static_cast<LArray *>(arr)->Get(1))->GetString(), "elem");
    EXPECT_EQ(static_cast<LArray *>(arr)->Get(0), nullptr);
    EXPECT_EQ(lpointer_value(ptr), &test_game);
    EXPECT_EQ(static_cast<LObjectVar *>(ov)->index, 5);
    auto *f = static_cast<LSysFunction *>(rec);
    EXPECT_EQ(f->tag, LType::CBoolFunction);
    EXPECT_EQ(f->min_args, 1);
    EXPECT_EQ(f->max_args, 2);
    EXPECT_EQ(f->fun_number, 3);
}

TEST_F(LISP_SUITE(Collector), PermanentSpaceCollection) {
    Run("(perm-space) (defun pf (x) (list x \"perm\")) (setq pv '(a b c)) (tmp-space)");
    // The old address of the name, for comparison only. Symbols are looked up by names that live
    // in the collected space, so the lookup has to keep working after the names have moved.
    LString *name = LSymbol::Find("pf")->GetName();
    Lisp::CollectSpace(&LSpace::Perm, 0);
    EXPECT_NE(LSymbol::Find("pf")->GetName(), name);  // names move...
    // ...and every symbol is still found by name.
    for (char const *n : {"pf", "pv", "c-add", "car", ":UNDEFINED", "T", "load_warning"})
        EXPECT_NE(LSymbol::Find(n), nullptr) << n;
    EXPECT_EQ(RunPrint("(pf 1)"), "(1 \"perm\")");
    EXPECT_EQ(RunPrint("pv"), "(a b c)");
    EXPECT_EQ(RunPrint("(c-add 1 2)"), "3");
    EXPECT_EQ(RunPrint("(car '(5))"), "5");
}

TEST_F(LISP_SUITE(Collector), PermanentCollectionUpdatesLiveTemporaryObjects) {
    // Temporary objects pointing into the permanent space: held directly,
    // and reached only through a permanent object.
    Run("(perm-space) (setq pstr \"permanent text\") (setq holder (list 0)) (tmp-space)");
    LObject *tmp_list = Run("(list pstr pstr)");
    PtrRef r(tmp_list);
    // No root leads to this list directly: the collector has to go from the permanent holder into
    // the temporary space to find it and correct its pointer to pstr.
    Run("(setf (car holder) (list pstr))");  // perm -> tmp -> perm
    LObject *old_str = lcar(tmp_list);
    ASSERT_TRUE(LSpace::Perm.Contains(old_str));
    Lisp::CollectSpace(&LSpace::Perm, 0);
    EXPECT_NE(lcar(tmp_list), old_str);
    EXPECT_TRUE(LSpace::Perm.Contains(lcar(tmp_list)));
    // Both elements referred to one string, and they still share a single copy after their
    // pointers were rewritten.
    EXPECT_EQ(lcar(tmp_list), lcar(lcdr(tmp_list)));
    // (No allocation from here on: the permanent holder's temporary list
    // would not survive a collection of the temporary space.)
    EXPECT_EQ(StdoutOf([] { lprint(lcar(LSymbol::Find("holder")->GetValue())); }), "(\"permanent text\")\n");
    EXPECT_EQ(lcar(lcar(LSymbol::Find("holder")->GetValue())), lcar(tmp_list));
    EXPECT_EQ(StdoutOf([&] { lprint(tmp_list); }), "(\"permanent text\" \"permanent text\")\n");
}

TEST_F(LISP_SUITE(Collector), DeepNestingKeepsTheNativeStackFlat) {
    // Nested in cars, in arrays and in a long temporary chain into the
    // permanent space: none of it recurses on the native stack.
    int depth = Lisp::stress ? 300 : 200000;
    LObject *deep = nullptr;
    PtrRef r(deep);
    for (int i = 0; i < depth; i++) {
        LList *c = LList::Create();
        // deep is read after Create has returned, because the allocation may collect and change
        // it. The new cell needs no root, as it is linked in before the next allocation.
        c->car = deep;
        deep = c;
    }
    LObject *arrays = nullptr;
    PtrRef ra(arrays);
    for (int i = 0; i < depth / 4; i++) {
        LArray *a = LArray::Create(1, nullptr);
        a->GetData()[0] = arrays;
        arrays = a;
    }
    // Without stress this copies 200000 conses nested through their cars and 50000 arrays nested
    // through their only element. A collector calling itself once per level would need a native
    // stack that deep.
    Lisp::CollectSpace(&LSpace::Tmp, 0);
    int n = 0;
    for (LObject *p = deep; p; p = lcar(p)) n++;
    EXPECT_EQ(n, depth);
    n = 0;
    for (LObject *p = arrays; p; p = static_cast<LArray *>(p)->Get(0)) n++;
    EXPECT_EQ(n, depth / 4);

    perm_space();
    LObject *pnum = LNumber::Create(5);
    PtrRef rpn(pnum);
    tmp_space();
    LObject *chain = nullptr;
    PtrRef rc(chain);
    for (int i = 0; i < depth; i++) {
        LList *c = LList::Create();
        // Every cell of this chain points into the permanent space, so the collection of that
        // space below has to visit all of the temporary cells and rewrite each car.
        c->car = pnum;
        c->cdr = deep;
        deep = c;
    }
    Lisp::CollectSpace(&LSpace::Perm, 0);
    n = 0;
    // pnum was updated as a root, so the comparison is with the moved number. The walk stops at
    // the first of the older cells, whose car is not pnum, and so counts the added cells alone.
    for (LObject *p = deep; p && p->tag == LType::Cons && lcar(p) == pnum; p = lcdr(p)) n++;
    EXPECT_EQ(n, depth);
}

TEST_F(LISP_SUITE(Collector), BadCellsBreak) {
    EXPECT_EQ(BreakOf([] {
                  LObject *bad = static_cast<LObject *>(LSpace::Tmp.Alloc(16));
                  PtrRef r(bad);
                  Lisp::CollectSpace(&LSpace::Tmp, 0);
              }),
              "error: collecting corrupted cell\n");
    EXPECT_EQ(BreakOf([] {
                  LObject *bad = static_cast<LObject *>(LSpace::Tmp.Alloc(48));
                  // The tag is a known one here, yet a symbol lying in the temporary space is
                  // refused as a bad object. The message gives the tag in hexadecimal, 0x3 for
                  // Symbol.
                  bad->tag = LType::Symbol;
                  PtrRef r(bad);
                  Lisp::CollectSpace(&LSpace::Tmp, 0);
              }),
              "error: collecting bad object 0x3\n");
    EXPECT_EQ(BreakOf([] {
                  LObject *bad = static_cast<LObject *>(LSpace::Tmp.Alloc(16));
                  // 200 is the tag of no kind of object, and appears as 0xc8 in the message.
                  bad->tag = static_cast<LType>(200);
                  PtrRef r(bad);
                  Lisp::CollectSpace(&LSpace::Tmp, 0);
              }),
              "error: collecting bad object 0xc8\n");
}

TEST_F(LISP_SUITE(Collector), MarkAndRestore) {
    NoStress ns;
    LObject *kept = LNumber::Create(1);
    PtrRef r(kept);
    LSpaceMark m = LSpace::Tmp.Mark();
    EXPECT_EQ(m.free, LSpace::Tmp.m_free);
    LList::Create();
    LList::Create();
    // Releases both conses at once by moving the free position back. The number was allocated
    // before the mark, so it lies below that position and stays valid.
    LSpace::Tmp.Restore(m);
    EXPECT_EQ(LSpace::Tmp.m_free, m.free);
    EXPECT_EQ(lnumber_value(kept), 1);

    // A mark beyond the free position, or of another space, changes nothing.
    LSpaceMark later = LSpace::Tmp.Mark();
    LList::Create();
    LSpace::Tmp.Restore(m);
    uint8_t *free = LSpace::Tmp.m_free;
    LSpace::Tmp.Restore(later);
    EXPECT_EQ(LSpace::Tmp.m_free, free);
    LSpace::Tmp.Restore(LSpace::Perm.Mark());
    EXPECT_EQ(LSpace::Tmp.m_free, free);

    // Clear drops the number too, although it is still registered. From here on kept must not be
    // read, and nothing is allocated that could start a collection.
    LSpace::Tmp.Clear();
    EXPECT_EQ(LSpace::Tmp.GetUsed(), 0u);
    EXPECT_EQ(LSpace::Tmp.GetFree(), LSpace::Tmp.m_size);
}

TEST_F(LISP_SUITE(Collector), RestoreOfAMarkTakenBeforeACollection) {
    NoStress ns;
    LObject *before = LString::Create("alive at the mark");
    PtrRef r1(before);
    LSpaceMark m = LSpace::Tmp.Mark();
    LObject *since = LString::Create("made after the mark, still held");
    PtrRef r2(since);
    LList::Create();  // garbage
    Lisp::CollectSpace(&LSpace::Tmp, 0);
    // The end of what the collection kept. The mark was taken at a position in the earlier layout,
    // so it no longer separates old objects from new ones; rewinding to it could cut off since,
    // which is younger than the mark but still held.
    uint8_t *after_collection = LSpace::Tmp.m_free;
    LList::Create();
    LList::Create();
    LSpace::Tmp.Restore(m);
    // Everything the collection kept stays; only what came after it goes.
    EXPECT_EQ(LSpace::Tmp.m_free, after_collection);
    EXPECT_TRUE(LSpace::Tmp.Contains(before));
    EXPECT_TRUE(LSpace::Tmp.Contains(since));
    EXPECT_STREQ(static_cast<LString *>(before)->GetString(), "alive at the mark");
    EXPECT_STREQ(static_cast<LString *>(since)->GetString(), "made after the mark, still held");
    // The free position never leaves the current buffer.
    EXPECT_GE(LSpace::Tmp.m_free, LSpace::Tmp.m_data);
    EXPECT_LE(LSpace::Tmp.m_free, LSpace::Tmp.m_data + LSpace::Tmp.m_size);
    // Marks taken after the collection work as usual.
    LSpaceMark m2 = LSpace::Tmp.Mark();
    LList::Create();
    LSpace::Tmp.Restore(m2);
    EXPECT_EQ(LSpace::Tmp.m_free, m2.free);
}

TEST_F(LISP_SUITE(Collector), StressModeCollectsAndPoisons) {
    // NoStress can only turn the mode off, so this test saves, sets and restores the flag by hand.
    bool saved = Lisp::stress;
    Lisp::stress = true;
    LObject *a = LNumber::Create(3);
    PtrRef r(a);
    LObject *old = a;
    uint32_t collections = LSpace::Tmp.m_collections;
    // In stress mode this one allocation causes exactly one collection, and that moves a although
    // the space has plenty of room.
    LNumber::Create(4);
    EXPECT_EQ(LSpace::Tmp.m_collections, collections + 1);
    EXPECT_NE(a, old);  // moved by the collection
    EXPECT_EQ(lnumber_value(a), 3);
    LSpaceMark m = LSpace::Tmp.Mark();
    // Creating this number collects as well, so m is already older than a collection when it is
    // restored. The free position goes back to the end of the survivors, and gone lies beyond
    // that.
    LObject *gone = LNumber::Create(5);
    LSpace::Tmp.Restore(m);
    // Restore fills the released bytes with 0xA5, so a stale pointer shows an impossible tag
    // instead of a plausible old object. Nothing is allocated in between, which would overwrite
    // the pattern.
    EXPECT_EQ(static_cast<unsigned char>(gone->tag), 0xA5);
    Lisp::stress = saved;
}

TEST_F(LISP_SUITE(Collector), GcBuiltinCollectsTheSelectedSpace) {
    uint32_t tmp = LSpace::Tmp.m_collections, perm = LSpace::Perm.m_collections;
    Run("(gc)");
    // Greater than, not exactly one more, because in stress mode the evaluation around the call
    // collects too.
    EXPECT_GT(LSpace::Tmp.m_collections, tmp);
    // Read again here, so that collections during the first Run do not count for the second.
    perm = LSpace::Perm.m_collections;
    Run("(perm-space) (gc) (tmp-space)");
    EXPECT_GT(LSpace::Perm.m_collections, perm);
    EXPECT_EQ(LSpace::Current, &LSpace::Tmp);
}

TEST_F(LISP_SUITE(Collector), ScriptWorkloadUnderPressure) {
    // Building and walking lists through many collections of a small space.
    // (i's own number is updated in place by the step, so range conses a
    // fresh number rather than i itself.)
    Run("(defun build (n) (let ((l nil)) (for i in (range n) do (setq l (cons (list i \"s\") l))) l))"
        "(defun range (n) (let ((l nil)) (do ((i 0 (setq i (+ i 1)))) ((>= i n) l) (setq l (cons (+ i 0) l)))))"
        "(defun total (l) (let ((s 0)) (for e in l do (setq s (+ s (car e)))) s))");
    int n = Lisp::stress ? 40 : 3000;
    std::string expr = "(total (build " + std::to_string(n) + "))";
    // range yields 0 to n - 1 and total adds up the first element of each pair, so the sum is n *
    // (n - 1) / 2: 4498500 for 3000, or 780 for 40.
    EXPECT_EQ(RunPrint(expr.c_str()), std::to_string(n * (n - 1) / 2));
}

// A canonical description of everything reachable from the user stack:
// each object is numbered when first met, so the text captures contents,
// sharing and cycles, but not addresses.
std::string describe_roots() {
    std::string out;
    // Keyed by address, so it is valid only while nothing moves; the walk allocates no Lisp
    // objects.
    std::unordered_map<LObject *, int> seen;
    std::vector<LObject *> todo;
    // Pushed from the last slot to the first, so that slot 0 is popped and described first.
    for (size_t i = l_user_stack.size(); i-- > 0;) todo.push_back(l_user_stack[i]);
    while (!todo.empty()) {
        LObject *x = todo.back();
        todo.pop_back();
        if (!x) {
            out += "nil ";
            continue;
        }
        auto it = seen.find(x);
        if (it != seen.end()) {
            // An object met again is written as its number and not entered a second time. This
            // records sharing and also ends the walk on cycles. A temporary cons with the same
            // number 5 as car and cdr gives: T( T5 #1
            out += "#" + std::to_string(it->second) + " ";
            continue;
        }
        int id = static_cast<int>(seen.size());
        seen[x] = id;
        // The letter for the space is part of the text, so an object that ended up in the wrong
        // space would make the descriptions differ.
        out += (LSpace::Perm.Contains(x) ? "P" : LSpace::Tmp.Contains(x) ? "T" : "O");
        switch (x->tag) {
        case LType::Cons:
            out += "( ";
            // The cdr goes in first because the stack is last in, first out: the car is described
            // before it.
            todo.push_back(static_cast<LList *>(x)->cdr);
            todo.push_back(static_cast<LList *>(x)->car);
            break;
        case LType::Number: out += std::to_string(static_cast<LNumber *>(x)->num) + " "; break;
        case LType::String: out += std::string("\"") + static_cast<LString *>(x)->GetString() + "\" "; break;
        // Just the name is recorded; the value of a symbol is not followed.
        case LType::Symbol: out += std::string("'") + static_cast<LSymbol *>(x)->GetName()->GetString() + " "; break;
        case LType::Array: {
            auto *a = static_cast<LArray *>(x);
            out += "#" + std::to_string(a->GetLength()) + "[ ";
            for (size_t i = a->GetLength(); i-- > 0;) todo.push_back(a->GetData()[i]);
            break;
        }
        default: out += "?" + std::to_string(static_cast<int>(x->tag)) + " "; break;
        }
    }
    return out;
}

TEST_F(LISP_SUITE(Collector), RandomGraphsSurviveCollections) {
    // Random graphs in both spaces, held in root slots on the user stack,
    // rewired at random (a permanent object only ever points to permanent
    // objects, as the spaces' invariant requires) and collected at random.
    constexpr size_t kSlots = 24;
    // A fixed seed repeats the same sequence of steps on each run, so the step number in a failure
    // message can be reproduced.
    uint32_t seed = 12345;
    auto rnd = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        // The low 8 bits are dropped because the low bits of such a generator repeat after very
        // short periods. The multiplication wraps, which is well defined for unsigned numbers.
        return (seed >> 8) % n;
    };
    for (size_t i = 0; i < kSlots; i++) l_user_stack.push(nullptr);
    // Returns a reference, so an assignment to slot(i) changes the root itself. The index equals
    // the slot number only because the stack was empty before the loop above.
    auto slot = [&](size_t i) -> LObject *& { return l_user_stack[i]; };
    auto perm_ok = [&](LObject *target, LObject *value) {
        // A permanent object may hold nil, symbols and permanent objects only.
        return !LSpace::Perm.Contains(target) || !value || value->tag == LType::Symbol ||
               LSpace::Perm.Contains(value);
    };
    int steps = Lisp::stress ? 600 : 20000;
    for (int step = 0; step < steps; step++) {
        size_t a = rnd(kSlots), b = rnd(kSlots);
        switch (rnd(12)) {
        case 0:
        case 1: {
            LSpace::Current = rnd(4) == 0 ? &LSpace::Perm : &LSpace::Tmp;
            LList *c = LList::Create();
            // The slots are read after Create, which may have collected and changed them. A link
            // that perm_ok refuses is left as Create set it.
            if (perm_ok(c, slot(b))) c->car = slot(b);
            if (perm_ok(c, slot(a))) c->cdr = slot(a);
            slot(a) = c;
            break;
        }
        case 2: {
            LSpace::Current = rnd(4) == 0 ? &LSpace::Perm : &LSpace::Tmp;
            slot(a) = LNumber::Create(static_cast<long>(rnd(1000)));
            break;
        }
        case 3: {
            LSpace::Current = rnd(4) == 0 ? &LSpace::Perm : &LSpace::Tmp;
            std::string text(rnd(40), static_cast<char>('a' + rnd(26)));
            slot(a) = LString::Create(text.c_str());
            break;
        }
        case 4: {
            LSpace::Current = rnd(4) == 0 ? &LSpace::Perm : &LSpace::Tmp;
            // The length is 0 to 5, so empty arrays occur as well; the rewiring step has to check
            // for them before it picks an element.
            LArray *arr = LArray::Create(rnd(6), nullptr);
            for (size_t i = 0; i < arr->GetLength(); i++) {
                LObject *v = slot(rnd(kSlots));
                if (perm_ok(arr, v)) arr->GetData()[i] = v;
            }
            slot(a) = arr;
            break;
        }
        case 5: slot(a) = LSymbol::FindOrCreate(rnd(2) ? "alpha" : "beta"); break;
        case 6:
        case 7: {
            // Rewire: a cons's car or cdr, or an array element.
            LObject *t = slot(a), *v = slot(b);
            if (!t || !perm_ok(t, v)) break;
            if (t->tag == LType::Cons) {
                if (rnd(2)) static_cast<LList *>(t)->car = v;
                else static_cast<LList *>(t)->cdr = v;
            } else if (t->tag == LType::Array && static_cast<LArray *>(t)->GetLength()) {
                auto *arr = static_cast<LArray *>(t);
                arr->GetData()[rnd(static_cast<uint32_t>(arr->GetLength()))] = v;
            }
            break;
        }
        case 8: slot(a) = slot(b); break;
        // Dropping a root is what turns objects into garbage for later collections.
        case 9: slot(a) = nullptr; break;
        // Draws 10 and 11 land here, so about one step in six collects. The description is taken
        // just before and must be identical afterwards, whichever space was collected.
        default: {
            LSpace::Current = &LSpace::Tmp;
            std::string before = describe_roots();
            LSpace *which = rnd(3) == 0 ? &LSpace::Perm : &LSpace::Tmp;
            // One collection in eight asks for growth, and only while the space is below 1048576
            // bytes, so that the many steps cannot enlarge it without limit.
            bool grow = rnd(8) == 0 && which->m_size < (1u << 20);
            Lisp::CollectSpace(which, grow ? 1 : 0);
            ASSERT_EQ(describe_roots(), before) << "step " << step;
            break;
        }
        }
    }
    // The steps leave either space selected, so the temporary one is chosen again before the slots
    // are dropped from the stack.
    LSpace::Current = &LSpace::Tmp;
    l_user_stack.truncate(0);
}

TEST(LISP_SUITE(RootStacks), NonEmptyStacksWarnAtExit) {
    // In this style the child process runs the test program afresh instead of continuing from a
    // fork. The push and the exit happen in that child, so the stack of the parent stays empty.
    // The child ends through std::exit, which runs static destructors, as _exit would not.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            l_user_stack.push(nullptr);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "warning: cleaning up nonempty stack\n");
}

}  // namespace
