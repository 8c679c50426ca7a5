// Slots that outlive the temporary objects they refer to: symbols' slots,
// fields of permanent objects, and fields of temporary objects older than
// a mark.  Whatever a script stores there, collecting or emptying the
// temporary space leaves every slot with a valid object.

#include <string>
#include <vector>

#include "core_support.h"

namespace {

using LISP_SUITE(Barrier) = LispTest;

// Allocation pattern fixed for the body (sizes measured across calls).
struct NoStress {
    bool saved = Lisp::stress;
    NoStress() { Lisp::stress = false; }
    ~NoStress() { Lisp::stress = saved; }
};

// Overwrites the free part of the temporary space, so that a reference
// into what was discarded reads something else.
void scribble() {
    for (int i = 0; i < 600; i++) LString::Create("ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ");
}

LObject *value_of(char const *name) { return LSymbol::FindOrCreate(name)->value; }

void restart_lisp_quietly() {
    testing::internal::CaptureStdout();
    restart_lisp();
    testing::internal::GetCapturedStdout();
}

TEST_F(LISP_SUITE(Barrier), PermanentCellKeepsATemporaryList) {
    Run("(perm-space) (setq keep (list (tmp-space) (list 1 2)))");
    EXPECT_EQ(LSpace::Current, &LSpace::Tmp);
    // The second cell was made after tmp-space: a permanent cell refers to it.
    ASSERT_TRUE(LSpace::Perm.Contains(value_of("keep")));
    ASSERT_TRUE(LSpace::Tmp.Contains(lcdr(value_of("keep"))));

    Run("(gc)");  // the temporary space moves
    EXPECT_EQ(RunPrint("keep"), "(T (1 2))");
    Run("(perm-space) (gc) (tmp-space)");  // the permanent cell moves
    Run("(gc)");
    EXPECT_EQ(RunPrint("keep"), "(T (1 2))");

    LSpace::Tmp.Clear();
    scribble();
    EXPECT_EQ(RunPrint("keep"), "(T (1 2))");
    LObject *rest = lcdr(value_of("keep"));
    EXPECT_TRUE(LSpace::Perm.Contains(rest));
    EXPECT_TRUE(LSpace::Perm.Contains(lcar(rest)));
    EXPECT_EQ(lisp_remembered_count(), 0u);
}

// What a script leaves in global slots during an object's call, which the
// engine brackets with a mark and a restore.
TEST_F(LISP_SUITE(Barrier), GlobalsSetInsideAMarkedCallSurviveTheRestore) {
    struct Case {
        char const *during;
        char const *after;
        char const *expect;
    };
    const Case cases[] = {
        {"(setq global (list 1 \"two\" #\\3))", "global", "(1 \"two\" #\\3)"},
        {"(defun twice (x) (list x x))", "(twice 3)", "(3 3)"},
        {"(setq arr (make-array 2 :initial-element (list 4)))", "(aref arr 1)", "(4)"},
        {"(setq q (backquote (a (comma (list 5)) . (comma (list 6)))))", "q", "(a (5) 6)"},
        {"(setq n 1) (setq n (+ n 41))", "n", "42"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.during);
        LSpaceMark mark = LSpace::Tmp.Mark();
        Run(c.during);
        LSpace::Tmp.Restore(mark);
        // (Collecting at every allocation leaves only what came after the
        // last collection to discard.)
        if (!Lisp::stress) {
            EXPECT_EQ(LSpace::Tmp.m_free, mark.free);
        }
        scribble();
        EXPECT_EQ(RunPrint(c.after), c.expect);
        Run("(gc)");
        EXPECT_EQ(RunPrint(c.after), c.expect);
    }
}

// An older temporary object changed to refer to a newer one across a mark.
TEST_F(LISP_SUITE(Barrier), OlderTemporaryReferringToANewerOne) {
    Run("(setq holder (list 0)) (setq arr (make-array 2)) (setq nl (list 1)) (setq pl (list 1))");
    LSpaceMark mark = LSpace::Tmp.Mark();
    Run("(setf (car holder) (list 1 2)) (setf (cdr holder) (list 3))"
        "(setf (aref arr 1) (list 5))"
        "(nconc nl (list 2 3))"
        "(setf (cdr pl) (pairlis (list 'k) (list 'v)))");
    LSpace::Tmp.Restore(mark);
    scribble();
    EXPECT_EQ(RunPrint("holder"), "((1 2) 3)");
    EXPECT_EQ(RunPrint("(aref arr 1)"), "(5)");
    EXPECT_EQ(RunPrint("nl"), "(1 2 3)");
    EXPECT_EQ(RunPrint("pl"), "(1 (k . v))");
    // The holders stay where they are; what they refer to moved out.
    EXPECT_TRUE(LSpace::Tmp.Contains(value_of("holder")));
    if (!Lisp::stress) {
        EXPECT_TRUE(LSpace::Perm.Contains(lcar(value_of("holder"))));
    }
    Run("(gc)");
    EXPECT_EQ(RunPrint("holder"), "((1 2) 3)");
}

// Bindings put saved values back into symbols: a value whose record was
// dropped while the binding held something else is recorded again.
TEST_F(LISP_SUITE(Barrier), RestoredBindingsAreRecorded) {
    const char *binders[] = {
        "(let ((x 'a)) (gc))",
        "(defun g (x) (gc)) (g 'a)",
        "(for x in '(a b) do (gc))",
        "(do ((x 'a)) (T (gc)))",
    };
    for (char const *binder : binders) {
        SCOPED_TRACE(binder);
        Run("(setq x (list 7 \"seven\"))");
        Run(binder);
        EXPECT_EQ(RunPrint("x"), "(7 \"seven\")");
        LSpace::Tmp.Clear();
        scribble();
        EXPECT_EQ(RunPrint("x"), "(7 \"seven\")");
        EXPECT_TRUE(LSpace::Perm.Contains(value_of("x")));
    }
}

// A promoted object keeps its references to temporaries that survive the
// restore, and those stay recorded.
TEST_F(LISP_SUITE(Barrier), PromotedObjectsKeepSurvivingTemporaries) {
    Run("(setq base (list 1))");
    LSpaceMark mark = LSpace::Tmp.Mark();
    Run("(setq g (cons 0 base))");
    LSpace::Tmp.Restore(mark);
    if (!Lisp::stress) {
        EXPECT_TRUE(LSpace::Perm.Contains(value_of("g")));
    }
    EXPECT_EQ(lcdr(value_of("g")), value_of("base"));
    EXPECT_TRUE(LSpace::Tmp.Contains(value_of("base")));

    Run("(gc)");  // base moves: the permanent copy follows
    EXPECT_EQ(lcdr(value_of("g")), value_of("base"));
    EXPECT_EQ(RunPrint("g"), "(0 1)");
    LSpace::Tmp.Clear();
    scribble();
    EXPECT_EQ(RunPrint("g"), "(0 1)");
    EXPECT_EQ(lcdr(value_of("g")), value_of("base"));
}

// A mark taken before a collection cuts where the collection ended.
TEST_F(LISP_SUITE(Barrier), RestoreAfterACollectionPromotesWhatCameLater) {
    LSpaceMark mark = LSpace::Tmp.Mark();
    Run("(setq g (list 1 2)) (gc) (setq h (list 3))");
    LSpace::Tmp.Restore(mark);
    scribble();
    EXPECT_EQ(RunPrint("(list g h)"), "((1 2) (3))");
    if (!Lisp::stress) {
        EXPECT_TRUE(LSpace::Perm.Contains(value_of("h")));
    }
}

// A collection in the middle of building a list leaves the older cells
// referring to newer ones.  When the list is garbage by the restore, its
// newer part goes as before; when something still reaches it, it moves to
// the permanent space.
TEST_F(LISP_SUITE(Barrier), ListsBuiltAcrossACollection) {
    NoStress ns;
    Run("(setq h (list 0))");
    size_t perm_used = LSpace::Perm.GetUsed();
    LSpaceMark mark = LSpace::Tmp.Mark();
    EXPECT_EQ(RunPrint("(length (list 1 (gc) (list 2 3) 4))"), "4");
    uint8_t *floor = LSpace::Tmp.m_floor;
    LSpace::Tmp.Restore(mark);
    EXPECT_EQ(LSpace::Tmp.m_free, floor);
    EXPECT_EQ(LSpace::Perm.GetUsed(), perm_used);

    mark = LSpace::Tmp.Mark();
    Run("(progn (gc) (setf (car h) (list 5)))");
    LSpace::Tmp.Restore(mark);
    scribble();
    EXPECT_EQ(RunPrint("h"), "((5))");
    EXPECT_TRUE(LSpace::Perm.Contains(lcar(value_of("h"))));
}

// More than the permanent space can take by growing once.
TEST_F(LISP_SUITE(Barrier), LargePromotionGrowsThePermanentSpace) {
    size_t before = LSpace::Perm.m_size;
    Run("(setq big nil) (do ((i 0 (setq i (+ i 1)))) ((>= i 1500)) (setq big (cons (+ i 0) big)))");
    LSpace::Tmp.Clear();
    scribble();
    EXPECT_GT(LSpace::Perm.m_size, before + before / 2);
    EXPECT_EQ(RunPrint("(length big)"), "1500");
    EXPECT_EQ(RunPrint("(nth 1499 big)"), "0");
}

// Scripts that keep the rule see no difference: the restore cuts at the
// mark and nothing moves to the permanent space.
TEST_F(LISP_SUITE(Barrier), RuleKeepingScriptsChangeNothing) {
    NoStress ns;
    Run("(perm-space) (defun f (l) (let ((a (list l l))) (length a))) (setq total 0) (setq x nil) (tmp-space)");
    size_t perm_used = LSpace::Perm.GetUsed();
    LSpaceMark mark = LSpace::Tmp.Mark();
    EXPECT_EQ(RunPrint("(let ((x (list 1 2))) (setq total (+ total (f x))) (f (list x x)))"), "2");
    LSpace::Tmp.Restore(mark);
    EXPECT_EQ(LSpace::Tmp.m_free, mark.free);
    EXPECT_EQ(LSpace::Perm.GetUsed(), perm_used);
    EXPECT_EQ(RunPrint("total"), "2");
}

// Copies are made in the order the slots were recorded, not in the order
// of the symbol tree or of addresses.
TEST_F(LISP_SUITE(Barrier), PromotionFollowsTheOrderOfRecording) {
    NoStress ns;
    LSpaceMark mark = LSpace::Tmp.Mark();
    Run("(setq zz (list 2)) (setq aa (list 1))");
    LSpace::Tmp.Restore(mark);
    auto *z = reinterpret_cast<uint8_t *>(value_of("zz"));
    auto *a = reinterpret_cast<uint8_t *>(value_of("aa"));
    ASSERT_TRUE(LSpace::Perm.Contains(z));
    ASSERT_TRUE(LSpace::Perm.Contains(a));
    EXPECT_LT(z, a);
}

// Storing into the same slots again and again keeps the record small.
TEST_F(LISP_SUITE(Barrier), RepeatedStoresStayBounded) {
    Run("(perm-space) (setq p (list 0)) (tmp-space)");
    Run("(do ((i 0 (setq i (+ i 1)))) ((>= i 3000)) (progn (setf (car p) (list (+ i 0))) (setq q (list (+ i 0)))))");
    EXPECT_LT(lisp_remembered_count(), 2100u);
    LSpace::Tmp.Clear();
    scribble();
    EXPECT_EQ(RunPrint("(list p q)"), "(((2999)) (2999))");
}

// Nested marks at one position: the inner restore leaves the outer one
// able to cut.
TEST_F(LISP_SUITE(Barrier), NestedMarksAtOnePosition) {
    NoStress ns;
    LSpaceMark outer = LSpace::Tmp.Mark();
    LSpaceMark inner = LSpace::Tmp.Mark();
    Run("(list 1 2)");
    LSpace::Tmp.Restore(inner);
    EXPECT_EQ(LSpace::Tmp.m_free, inner.free);
    Run("(setq kept (list 3))");
    LSpace::Tmp.Restore(outer);
    EXPECT_EQ(LSpace::Tmp.m_free, outer.free);
    scribble();
    EXPECT_EQ(RunPrint("kept"), "(3)");
}

// A mark from before the space was emptied no longer says where stores
// were watched: restoring it discards nothing that came since.
TEST_F(LISP_SUITE(Barrier), MarkFromBeforeAClearCutsNothing) {
    NoStress ns;
    Run("(list 1 2 3 4)");
    LSpaceMark stale = LSpace::Tmp.Mark();
    LSpace::Tmp.Clear();
    Run("(setq h (list 0)) (list 1 2 3 4 5 6) (setf (car h) (list 9))");
    uint8_t *free = LSpace::Tmp.m_free;
    ASSERT_GT(free, stale.free);
    LSpace::Tmp.Restore(stale);
    EXPECT_EQ(LSpace::Tmp.m_free, free);
    EXPECT_EQ(RunPrint("h"), "((9))");
}

// Each form between a mark and a restore, as a script file is loaded.
LObject *run_forms(char const *text) {
    LObject *last = nullptr;
    PtrRef r(last);
    char const *cursor = text;
    while (!end_of_program(cursor)) {
        LSpaceMark mark = LSpace::Tmp.Mark();
        LObject *form = LObject::Compile(cursor);
        l_user_stack.push(form);
        last = leval(form);
        l_user_stack.pop(1);
        LSpace::Tmp.Restore(mark);
    }
    return last;
}

// Scripts loaded form by form, whose later forms use what earlier ones
// left in global slots; the permanent space is collected meanwhile too.
TEST_F(LISP_SUITE(Barrier), FormsLoadedOneByOneSeeEarlierValues) {
    struct Case {
        char const *script;
        char const *expect;
    };
    const Case cases[] = {
        // Permanent cells holding numbers of the form that made them;
        // the permanent space is collected while they are copied out.
        {"(perm-space) (setq p (list 1 2)) (tmp-space) `(a ,(+ 1 2) (b ,p) . ,p)", "(a 3 (b (1 2)) 1 2)"},
        {"(setq l (list 1)) (setq l (cons (list 2) l)) (perm-space) (gc) (tmp-space) (setq l (cons 3 l)) l",
         "(3 (2) 1)"},
        {"(defun add (x) (setq acc (cons x acc))) (setq acc nil) (add 1) (add \"two\") (add (list 3)) acc",
         "((3) \"two\" 1)"},
        {"(setq h (list 0)) (setf (car h) (make-array 2 :initial-element (list 1))) (perm-space) (gc) (tmp-space)"
         " (setf (aref (car h) 0) 'x) h",
         "(#(x (1)))"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.script);
        std::string out = StdoutOf([&] { lprint(run_forms(c.script)); });
        if (!out.empty() && out.back() == '\n') out.pop_back();
        EXPECT_EQ(out, c.expect);
        LSpace::Tmp.Clear();
        Lisp::CollectSpace(&LSpace::Perm, 0);
        Lisp::CollectSpace(&LSpace::Tmp, 0);
        restart_lisp_quietly();
    }
}

}  // namespace
