// Native code and collections: text copied out of a space that the copy
// itself may collect, built-ins whose later arguments change what an
// earlier one gave, and shapes of data that a hostile script can build.

#include <string>

#include "core_support.h"

namespace {

using LISP_SUITE(Safety) = LispTest;

// A string made from the text of another string of the same space: the
// allocation may collect that space and move the source.  The copy must
// still hold the text.
TEST_F(LISP_SUITE(Safety), StringFromTheTextOfAStringInTheSameSpace) {
    LString *src = LString::Create("a text long enough to notice");
    PtrRef r(src);
    LString *copy = LString::Create(src->Text());
    EXPECT_STREQ(copy->Text(), "a text long enough to notice");
    PtrRef r2(copy);
    LString *part = LString::Create(src->Text(), 6);
    EXPECT_STREQ(part->Text(), "a text");

    // The same under a real collection: fill the space so that the
    // allocation of the copy has to compact it first.
    bool saved = Lisp::stress;
    Lisp::stress = false;
    LSpace::Tmp.Clear();
    src = LString::Create("moving source text");
    copy = part = nullptr;
    while (LSpace::Tmp.GetFree() >= 24) LList::Create();  // garbage
    copy = LString::Create(src->Text());
    EXPECT_STREQ(copy->Text(), "moving source text");
    Lisp::stress = saved;
}

// A symbol named by the text of a string of the permanent space: making
// the symbol allocates its name there.
TEST_F(LISP_SUITE(Safety), SymbolNamedByTheTextOfAPermanentString) {
    LSpace::Current = &LSpace::Perm;
    LString *name = LString::Create("a-symbol-made-from-perm-text");
    PtrRef r(name);
    bool saved = Lisp::stress;
    Lisp::stress = false;
    while (LSpace::Perm.GetFree() >= 24) LList::Create();  // garbage
    Lisp::stress = saved;
    LSpace::Current = &LSpace::Tmp;
    LSymbol *s = LSymbol::FindOrCreate(name->Text());
    EXPECT_STREQ(s->GetName()->Text(), "a-symbol-made-from-perm-text");
    EXPECT_EQ(LSymbol::Find("a-symbol-made-from-perm-text"), s);
}

// The parts of concatenate are all evaluated before the string is made; a
// later part that lengthens a list given earlier must not write past the
// string.
TEST_F(LISP_SUITE(Safety), ConcatenateCountsThePartsAsTheyAreJoined) {
    EXPECT_EQ(RunPrint("(setq l (list #\\a))"
                       "(setq s (concatenate 'string l"
                       "  (progn (nconc l (list #\\b #\\c #\\d #\\e #\\f #\\g #\\h #\\i #\\j #\\k #\\l"
                       "                        #\\m #\\n #\\o #\\p #\\q #\\r #\\s #\\t #\\u #\\v))"
                       "         \"!\")))"
                       "(setq after (concatenate 'string \"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz\"))"
                       "s"),
              "\"abcdefghijklmnopqrstuv!\"");
    // A character replaced by something else on the way is refused.
    EXPECT_EQ(BreakOfRun("(setq l (list #\\a))"
                         "(concatenate 'string l (progn (setf (car l) 5) \"\"))"),
              " is not a character\n");
}

// A parameter list that runs in a circle (built by a script, not read)
// overflows the binding stack like any too long list of parameters.
TEST_F(LISP_SUITE(Safety), CircularParameterListOverflowsTheBindingStack) {
    EXPECT_EQ(BreakOfRun("(setq p (list 'a))"
                         "(setf (cdr p) p)"
                         "(eval (list 'defun 'f p 1))"
                         "(f 1)"),
              "error: stack overflow (150 >= 150)\n");
}

}  // namespace
