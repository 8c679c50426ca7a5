// The system built-ins, as scripts and the printed form of their values.

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>
#include <unistd.h>

#include "lang_support.h"

namespace {

using LISP_SUITE(BuiltinsTest) = LangTest;

// The cases of a table share one interpreter (starting it again for each
// would make the collect-at-every-allocation build slow); each case sets
// the variables it reads.
void expect_cases(ScriptCase const *begin, ScriptCase const *end) {
    // Rows run in table order on one live interpreter, so a value set by an earlier row is still
    // bound when a later one starts. The range is half open: end points one past the last row and
    // is not read.
    for (ScriptCase const *c = begin; c != end; ++c) {
        std::string printed;
        try {
            // The helper is a free function rather than a fixture member, so it reaches the
            // interpreter through the Public static functions of LangTest.
            printed = LangTest::RunPrintPublic(c->script);
        } catch (LispBreak const &e) {
            ADD_FAILURE() << c->script << " broke: " << e.what();
            // The restart's own output is captured and thrown away, which keeps it out of the test
            // log. GoogleTest permits one stdout capture at a time, so no other capture may still
            // be open when the break arrives here.
            testing::internal::CaptureStdout();
            restart_lisp();
            testing::internal::GetCapturedStdout();
            // A script that broke has no printed value, so the comparison is skipped; without this
            // the row would be reported a second time with an empty string.
            continue;
        }
        EXPECT_EQ(printed, c->printed) << c->script;
    }
}

// The argument must be a true array, as the tables are: std::begin and std::end do not compile for
// a pointer, so a table passed through a function parameter would be refused.
#define EXPECT_CASES(table) expect_cases(std::begin(table), std::end(table))

// Here the break is the expected result and comes back in a BreakResult instead of as an
// exception. The flag is checked apart from the text, so a script that runs to its end is reported
// as such. Both checks are non-fatal, and the remaining rows still run.
void expect_breaks(BreakCase const *begin, BreakCase const *end) {
    for (BreakCase const *c = begin; c != end; ++c) {
        BreakResult r = LangTest::RunBreakPublic(c->script);
        EXPECT_TRUE(r.broke) << c->script;
        EXPECT_EQ(r.message, c->message) << c->script;
    }
}

#define EXPECT_BREAKS(table) expect_breaks(std::begin(table), std::end(table))

TEST_F(LISP_SUITE(BuiltinsTest), EvaluationAndControl) {
    // and and or yield T or nil, not the deciding operand: (or nil 5) gives T, not 5. They stop
    // early, so n stays 0 in the row where both setq forms stand behind a decided result. select
    // takes the first clause that matches and compares by content: key 2 gives two although a
    // second clause for 2 follows, and the string "a" matches another string object "a".
    ScriptCase const cases[] = {
        {"(quote (a b))", "(a b)"},
        {"'x", "x"},
        {"(eval '(+ 1 2))", "3"},
        {"(setq f '(+ 1 2)) (eval f)", "3"},
        {"(progn 1 2 3)", "3"},
        {"(progn)", "nil"},
        {"(if t 1 2)", "1"},
        {"(if nil 1 2)", "2"},
        {"(if nil 1)", "nil"},
        {"(if undefined-symbol 1 2)", "1"},
        {"(if t (progn 1 2) 3)", "2"},
        {"(if nil (progn 1 2) 3)", "3"},
        {"(if nil 1 (progn 2 3))", "3"},
        {"(if t 1 (progn 2 3))", "1"},
        {"(if t (progn 1) (progn 2))", "1"},
        {"(if nil (progn 1) (progn 2 4))", "4"},
        {"(if (not nil) 'a 'b)", "a"},
        {"(if (not t) 'a)", "nil"},
        {"(if-1progn t (1 2) 3)", "2"},
        {"(if-2progn nil 1 (2 3))", "3"},
        {"(if-12progn nil (1) (2 3))", "3"},
        {"(and 1 2)", "T"},
        {"(and 1 nil 2)", "nil"},
        {"(and)", "T"},
        {"(or nil 5)", "T"},
        {"(or nil nil)", "nil"},
        {"(or)", "nil"},
        {"(setq n 0) (and nil (setq n 1)) (or t (setq n 2)) n", "0"},
        {"(not nil)", "T"},
        {"(not 1)", "nil"},
        {"(null nil)", "T"},
        {"(null '(1))", "nil"},
        // cond takes the list of clauses as its first argument and keeps
        // the value of the last clause whose test holds.
        {"(cond (((eq 1 1) 'a) ((eq 2 2) 'b)))", "b"},
        {"(cond (((eq 1 1) 'a) ((eq 2 3) 'b)))", "a"},
        {"(cond (((eq 1 2) 'a) ((eq 2 3) 'b)))", "nil"},
        {"(cond (5 ((eq 1 1) 'a)))", "a"},
        {"(cond)", "nil"},
        {"(setq n 0) (cond (((setq n (+ n 1)) 1) ((setq n (+ n 1)) 2))) n", "2"},
        {"(select 2 (1 'one) (2 'two) (2 'again))", "two"},
        {"(select 3 (1 'one))", "nil"},
        {"(select \"a\" (\"b\" 0) (\"a\" 1 2))", "2"},
        {"(select '(1 2) ('(1 2) 'list))", "list"},
        {"(eq #'car (function 'car))", "T"},
        {"(function 'undefined-function)", ":UNDEFINED"},
        {"(function car)", "nil"},  // the argument is evaluated: car's value is unbound
        {"(funcall 'car '(1 2))", "1"},
        {"(funcall 'cons 1 2)", "(1 . 2)"},
        {"(funcall (car '(list)) 1 2)", "(1 2)"},
        {"(mapcar '- '(1 2) '(1 1))", "(0 1)"},
        {"(setq b 5) `(a ,b c)", "(a 5 c)"},
        {"(setq b 5) `(a . ,b)", "(a . 5)"},
        {"(perm-space) (defun sq (x) (* x x)) (tmp-space) (sq 7)", "49"},
    };
    EXPECT_CASES(cases);
}

TEST_F(LISP_SUITE(BuiltinsTest), PrintWritesEachValue) {
    // Run evaluates without printing the result, so the captured text comes from the built-in
    // alone: one line for each argument.
    std::string out = StdoutOf([] { Run("(print 1 \"a\" 'b)"); });
    EXPECT_EQ(out, "1\n\"a\"\nb\n");
    // The first two lines are written by print itself. The last 2 is the value of the progn, which
    // RunPrint prints and returns without its closing newline.
    EXPECT_EQ(RunPrint("(progn (print 1) (print 2))"), "1\n2\n2");
}

TEST_F(LISP_SUITE(BuiltinsTest), Binding) {
    // let binds in sequence, so b can read the new a. With a bound twice, the first binding
    // replaces 7 and the second replaces 1; undoing them first to last would leave a at 1, so the
    // row expecting 7 needs the reverse order. do differs: its initial values are computed before
    // any variable is bound, hence j gets the outer i, 5, not 1. Binding is dynamic: g sees the x
    // of its caller f. In enum an explicit value resets the count: 0, 1, 10, then 11.
    ScriptCase const cases[] = {
        {"(setq x 5) x", "5"},
        {"(setq x 5)", "5"},
        {"(setq x 'a)", "a"},
        {"(setf x \"s\") x", "\"s\""},
        // Assigning a number never makes two symbols share one number object.
        {"(setq x 5) (setq y x) (setq x 7) y", "5"},
        {"(setq x 5) (setq y x) (setq y 9) x", "5"},
        {"(setq x \"a\") (setq x 7) x", "7"},
        {"(setq t 5) t", "T"},
        {"(setq l (list 1 2)) (setf (car l) 9) l", "(9 2)"},
        {"(setq l (list 1 2)) (setf (cdr l) 3) l", "(1 . 3)"},
        {"(setq l (list 1 2)) (setq (car l) 'x)", "x"},
        {"(let ((a 1) (b a)) b)", "1"},
        {"(setq a 10) (let ((a 1)) a)", "1"},
        {"(setq a 10) (let ((a 1)) a) a", "10"},
        {"(setq a 7) (let ((a 1) (a 2)) a)", "2"},
        {"(setq a 7) (let ((a 1) (a 2)) a) a", "7"},
        {"(let ((a 1)))", "nil"},
        {"(let ((a)) a)", "nil"},
        {"(let () 1 2)", "2"},
        // A number literal in a function's code stays as it was read.
        {"(perm-space) (defun counter () (let ((c 0)) (setq c (+ c 1)) c)) (tmp-space) (counter) (counter)", "1"},
        {"(perm-space) (defun g () (for x in '(1 2) do (setq x (+ x 10)))) (tmp-space) (g) (g)", "12"},
        {"(perm-space) (defun h (n) (setq n (+ n 1)) n) (defun k () (h 1)) (tmp-space) (k) (k)", "2"},
        {"(defun sq (x) (* x x))", "sq"},
        {"(perm-space) (defun f (x) (g)) (defun g () x) (tmp-space) (f 5)", "5"},
        {"(perm-space) (defun f () 1) (defun f () 2) (tmp-space) (f)", "2"},
        {"(enum 'a 'b '('c 10) 'd) (list a b c d)", "(0 1 10 11)"},
        {"(enum 'a)", "nil"},
        {"(for x in '(1 2 3) do x)", "3"},
        {"(for x in nil do x)", "nil"},
        {"(for x in '(1 2 3) do)", "nil"},
        {"(setq s 0) (for x in '(1 2 3) do (setq s (+ s x))) s", "6"},
        {"(setq x 'old) (for x in '(1 2) do x) x", "old"},
        {"(for x in '(1 2) do 'first x)", "2"},
        {"(do ((i 0 (setq i (+ i 1)))) ((>= i 3) i))", "3"},
        {"(do ((i 0 (setq i (+ i 1)))) ((>= i 3)))", "nil"},
        {"(setq s 0) (do ((i 0 (setq i (+ i 1)))) ((>= i 4) s) (setq s (+ s i)))", "6"},
        {"(setq i 'old) (do ((i 0 (setq i (+ i 1)))) ((>= i 3) i)) i", "old"},
        {"(setq i 5) (do ((i 1 nil) (j i nil)) (t j))", "5"},
        {"(do ((i 0 (setq i (+ i 1))) (j 10 (setq j (- j 1)))) ((eq i j) (list i j)))", "(5 5)"},
    };
    // The rows that call a function twice detect a changed literal. If setq wrote into the number
    // held in the code, the second (counter) would give 2 instead of 1, the second (g) 22 instead
    // of 12, and the second (k) 3 instead of 2.
    EXPECT_CASES(cases);
}

TEST_F(LISP_SUITE(BuiltinsTest), EnumBindsInThePermanentSpace) {
    Run("(enum 'a 'b)");
    // The permanent space is in use for the values alone: once enum returns, the temporary space
    // has to be the current one.
    EXPECT_EQ(LSpace::Current, &LSpace::Tmp);
    for (char const *name : {"a", "b"}) {
        // A missing or non-numeric value ends the test here, before the space check is made on it.
        LObject *v = LSymbol::FindOrCreate(name)->GetValue();
        ASSERT_TRUE(v && v->tag == LType::Number) << name;
        EXPECT_TRUE(LSpace::Perm.Contains(v)) << name;
    }
    // A break inside the entries leaves the temporary space selected too.
    try {
        // x is a valid entry and 5 is not, so the break comes when enum is already part way
        // through its arguments. StdoutOf keeps the report of the bad entry out of the log and
        // lets the exception through to the handler below.
        StdoutOf([] { Run("(enum 'x 5)"); });
        ADD_FAILURE() << "expected a break";
    } catch (LispBreak const &) {
    }
    // If the break left the permanent space selected, later allocations would go there without any
    // script having asked for it.
    EXPECT_EQ(LSpace::Current, &LSpace::Tmp);
}

TEST_F(LISP_SUITE(BuiltinsTest), ObjectVariables) {
    // The symbol objvar stands for slot 3 of the test game's variables, not for a value of its
    // own: a write from C++ shows in the script, and a setq shows in the array.
    test_game.vars[3] = 4;
    EXPECT_EQ(RunPrint("objvar"), "4");
    EXPECT_EQ(RunPrint("(setq objvar 42)"), "42");
    EXPECT_EQ(test_game.vars[3], 42);
    // One form reads the slot and writes it back: 42 becomes 43, and the second form reads the
    // stored result.
    EXPECT_EQ(RunPrint("(setq objvar (+ objvar 1)) objvar"), "43");

    // Without a current object there is no slot to write to, so the assignment breaks instead of
    // binding the symbol to 1.
    test_game.has_object = false;
    EXPECT_EQ(BreakOfRun("(setq objvar 1)"), "set : variable does not exist for this class\n");
}

TEST_F(LISP_SUITE(BuiltinsTest), ArrayPlaces) {
    // The array is made from C++ and bound to the symbol directly. With nullptr as the second
    // argument its elements start as nil, as the printed #(nil x nil) shows.
    LArray *a = LArray::Create(3, nullptr);
    LSymbol::FindOrCreate("arr")->SetValue(a);
    EXPECT_EQ(RunPrint("(setf (aref arr 1) 'x) arr"), "#(nil x nil)");
    EXPECT_EQ(RunPrint("(setf (aref arr 2) 5)"), "5");
    // arr2 holds the symbol q. The place form evaluates arr2 first and then rejects the result, so
    // the printed object is q rather than arr2.
    BreakResult r = RunBreak("(setq arr2 (quote q)) (setf (aref arr2 0) 1)");
    EXPECT_EQ(r.message, "is not an array (aref)\n");
    EXPECT_EQ(r.printed, "q\n");

    // Three elements give the indices 0 to 2. The rows take the nearest value outside on either
    // side, and the message repeats the index.
    BreakCase const bounds[] = {
        {"(setf (aref arr 3) 1)", "aref : value of bounds (3)\n"},
        {"(setf (aref arr -1) 1)", "aref : value of bounds (-1)\n"},
    };
    for (auto const &c : bounds) {
        // The array is bound anew for each row, so a row does not depend on what the break before
        // it left in the symbol.
        LSymbol::FindOrCreate("arr")->SetValue(LArray::Create(3, nullptr));
        EXPECT_EQ(RunBreak(c.script).message, c.message) << c.script;
    }
}

TEST_F(LISP_SUITE(BuiltinsTest), BindingErrors) {
    // nil does not count as a symbol here: as a place it gets the same message as an unknown place
    // form, and defun refuses it just as it refuses 5. The texts are compared whole, so leading
    // blanks matter, and so does the missing newline after the funcall and break messages. A comma
    // is read as a (comma x) list, which is why both spellings end in the same break.
    BreakCase const cases[] = {
        {"(setf (car 5) 1)", "setq car : evaled object is not a cons cell\n"},
        {"(setf (cdr nil) 1)", "setq cdr : evaled object is not a cons cell\n"},
        {"(setf (foo x) 1)", "expected (aref, car, cdr, or symbol) in setq\n"},
        {"(setq nil 1)", "expected (aref, car, cdr, or symbol) in setq\n"},
        {"(setq 5 1)", "setq/setf only defined for symbols and arrays now..\n"},
        {"(setq \"s\" 1)", "setq/setf only defined for symbols and arrays now..\n"},
        {"(let (a) a)", "should be a symbol (let)\n"},
        {"(let ((1 2)) 3)", "should be a symbol (let)\n"},
        {"(defun 5 () 1)", " is not a symbol! (DEFUN)\n"},
        {"(defun nil () 1)", " is not a symbol! (DEFUN)\n"},
        {"(enum 5)", "expecting symbol or (symbol value) in enum\n"},
        {"(enum nil)", "expecting (symbol value) for enum\n"},
        {"(enum '(5 1))", "expecting (symbol value) for enum\n"},
        {"(for 5 in '(1) do 1)", "expecting for iterator to be a symbol\n"},
        {"(for x on '(1) do x)", "expecting in after 'for iterator'\n"},
        {"(for x in '(1) then x)", "expecting do after 'for iterator in list'\n"},
        {"(do ((5 0 1)) (t 1))", "expecting symbol name for iteration var\n"},
        {"(function 5)", "is not a symbol\n"},
        {"(funcall 5)", "EVAL: is not a function name (not symbol either)"},
        {"(comma x)", "comma is illegal outside of backquote\n"},
        {",x", "comma is illegal outside of backquote\n"},
        {"(break)", "User break"},
    };
    EXPECT_BREAKS(cases);

    // The offending object is printed before the break.
    EXPECT_EQ(RunBreak("(setf (car 5) 1)").printed, "5\n");
    EXPECT_EQ(RunBreak("(setq 5 1)").printed, "5\n");
    // What is printed is the rest of the argument list from the bad entry on: 'a has been handled
    // and is gone, while 5 and the unread 'b remain.
    EXPECT_EQ(RunBreak("(enum 'a 5 'b)").printed, "(5 (quote b))\n");
    EXPECT_EQ(RunBreak("(comma x)").printed, "(x)\n");
    // let prints just the would-be name, 1, and not the whole binding (1 2).
    EXPECT_EQ(RunBreak("(let ((1 2)) 3)").printed, "1\n");
}

TEST_F(LISP_SUITE(BuiltinsTest), Lists) {
    // Several rows differ from Common Lisp: (atom nil) is nil, and acons builds a single pair. eq
    // compares numbers by value but strings and fixed-point results by identity. assoc stops at an
    // entry that is not a pair, so (2 . y) behind the 5 is not found. nconc replaces a dotted tail
    // when another list follows: (1) joined with 2 is (1 . 2), and joining (3) then gives (1 3).
    ScriptCase const cases[] = {
        {"(car '(1 2))", "1"},
        {"(car nil)", "nil"},
        {"(car 5)", "nil"},
        {"(cdr '(1 2))", "(2)"},
        {"(cdr 5)", "nil"},
        {"(first '(1 2))", "1"},
        {"(second '(1 2))", "2"},
        {"(third '(1 2))", "nil"},
        {"(second 5)", "nil"},
        {"(fifth '(1 2 3 4 5 6))", "5"},
        {"(tenth '(1 2 3 4 5 6 7 8 9 10 11))", "10"},
        {"(ninth '(1 2 3 4 5 6 7 8 9))", "9"},
        {"(second '(1 . 2))", "nil"},
        {"(nth 0 '(a b))", "a"},
        {"(nth 1 '(a b))", "b"},
        {"(nth 5 '(1 2))", "nil"},
        {"(nth -1 '(1 2))", "nil"},
        {"(nth 1 5)", "nil"},
        {"(cons 1 2)", "(1 . 2)"},
        {"(cons 1 nil)", "(1)"},
        {"(cons (cons 1 2) '(3))", "((1 . 2) 3)"},
        {"(list 1 (+ 1 1) 'c)", "(1 2 c)"},
        {"(list)", "nil"},
        {"(length '(1 2 3))", "3"},
        {"(length nil)", "0"},
        {"(length)", "0"},
        {"(length \"abc\")", "3"},
        {"(length \"\")", "0"},
        {"(length '(1 2 . 3))", "2"},
        {"(acons 'a 1)", "(a . 1)"},
        {"(assoc 2 '((1 . x) (2 . y)))", "(2 . y)"},
        {"(assoc 3 '((1 . x)))", "nil"},
        {"(assoc 1 nil)", "nil"},
        {"(assoc 1 5)", "nil"},
        {"(assoc 2 '((1 . x) 5 (2 . y)))", "nil"},
        {"(pairlis '(a b) '(1 2))", "((a . 1) (b . 2))"},
        {"(pairlis nil nil)", "nil"},
        {"(setq l (list 1 2)) (nconc l '(3) '(4 5)) l", "(1 2 3 4 5)"},
        {"(nconc nil '(1))", "(1)"},
        {"(nconc nil nil)", "nil"},
        {"(nconc nil nil '(2))", "(2)"},
        {"(nconc (cons 1 2) '(3))", "(1 3)"},
        {"(nconc '(1) 2)", "(1 . 2)"},
        {"(nconc '(1) 2 '(3))", "(1 3)"},
        {"(atom nil)", "nil"},
        {"(atom 1)", "T"},
        {"(atom 'a)", "T"},
        {"(atom '(1))", "nil"},
        {"(listp nil)", "T"},
        {"(listp '(1))", "T"},
        {"(listp 1)", "nil"},
        {"(symbolp 'a)", "T"},
        {"(symbolp nil)", "nil"},
        {"(symbolp 1)", "nil"},
        {"(symbolp t)", "T"},
        {"(numberp 1)", "T"},
        {"(numberp (cos 0))", "T"},
        {"(numberp 'a)", "nil"},
        {"(numberp \"1\")", "nil"},
        {"(eq 7 7)", "T"},
        {"(eq 'a 'a)", "T"},
        {"(eq nil nil)", "T"},
        {"(eq \"a\" \"a\")", "nil"},
        {"(eq #\\a #\\a)", "T"},
        {"(eq (cos 0) (cos 0))", "nil"},
        {"(eq '(1) '(1))", "nil"},
        {"(equal '(1 \"a\") (list 1 \"a\"))", "T"},
        {"(equal '(1 2) '(1 . 2))", "nil"},
        {"(equal \"ab\" \"ab\")", "T"},
        {"(eq0 0)", "T"},
        {"(eq0 nil)", "nil"},
        {"(eq0 1)", "nil"},
        {"(eq0 (cos 90))", "nil"},
    };
    EXPECT_CASES(cases);

    // A non-list is an error for nconc as its first argument; further on it becomes the tail, as
    // the (nconc '(1) 2) row above shows.
    BreakCase const errors[] = {
        {"(length 5)", "length : type not supported\n"},
        {"(nconc 5 '(1))", "first arg should be a list\n"},
        {"(pairlis '(a) '(1 2))", "... are not the same length (pairlis)\n"},
    };
    EXPECT_BREAKS(errors);
}

TEST_F(LISP_SUITE(BuiltinsTest), NconcChangesTheFirstList) {
    // nconc links the cells of b into a rather than copying them, so a later change to b's first
    // element is visible through a: (1 2) becomes (1 9).
    EXPECT_EQ(RunPrint("(setq a (list 1)) (setq b (list 2)) (nconc a b) (setf (car b) 9) a"), "(1 9)");
}

TEST_F(LISP_SUITE(BuiltinsTest), Numbers) {
    // A lone operand of - comes back unnegated. Division truncates toward zero and mod keeps the
    // sign of the dividend: -7 gives -3 and -1. Fixed-point values carry 16 fraction bits and
    // round down as integers, so cos 180, just above -1, becomes -1, and cos 0, just below 1,
    // becomes 0. The product 1.99219 equals 255 * 512 / 65536, which is what remains when each
    // factor drops its low eight bits before multiplying.
    ScriptCase const cases[] = {
        {"(+)", "0"},
        {"(+ 1 2 3)", "6"},
        {"(+ \"A\" 0)", "65"},
        {"(+ #\\a 0)", "97"},
        {"(+ (cos 180) 0)", "-1"},
        {"(- 5)", "5"},
        {"(- 10 3 2)", "5"},
        {"(*)", "1"},
        {"(* 7)", "7"},
        {"(* 2 3 4)", "24"},
        {"(/ 7 2)", "3"},
        {"(/ -7 2)", "-3"},
        {"(/ 7)", "7"},
        {"(/ 100 5 2)", "10"},
        {"(mod -7 2)", "-1"},
        {"(mod 7 -2)", "1"},
        {"(mod 7 2)", "1"},
        // 32-bit wrapping arithmetic
        {"(+ 2147483647 1)", "-2147483648"},
        {"(- -2147483648 1)", "2147483647"},
        {"(- -2147483648)", "-2147483648"},
        {"(* 65536 65536)", "0"},
        {"(* 2147483647 2)", "-2"},
        {"(/ -2147483648 -1)", "-2147483648"},
        {"(mod -2147483648 -1)", "0"},
        {"(abs -2147483648)", "-2147483648"},
        {"(abs -5)", "5"},
        {"(abs 5)", "5"},
        // * evaluates its first argument once
        {"(setq n 0) (* (setq n (+ n 1)) 5) n", "1"},
        {"(setq n 0) (* (setq n (+ n 1)) 5)", "5"},
        // a fixed-point first factor makes a fixed-point product
        {"(* (cos 0) 2)", "1.99219"},
        {"(* (sin 30) (sin 30))", "0.25"},
        {"(* (sin 30))", "0.5"},
        {"(* 2 (cos 0))", "0"},
        {"(min 3 -2)", "-2"},
        {"(max 3 -2)", "3"},
        {"(> 2 1)", "T"},
        {"(> 1 2)", "nil"},
        {"(< 2 1)", "nil"},
        {"(< -1 2)", "T"},
        {"(>= 2 2)", "T"},
        {"(<= 3 2)", "nil"},
        {"(<= 2 2)", "T"},
        {"(bit-and 12 10)", "8"},
        {"(bit-or 12 10 1)", "15"},
        {"(bit-xor 12 10)", "6"},
        {"(bit-and 5)", "5"},
        {"(bit-and -1 255)", "255"},
        {"(cos 0)", "0.999985"},
        {"(sin 30)", "0.5"},
        {"(cos 180)", "-0.999985"},
        {"(sin 0)", "0"},
        {"(atan2 0 1)", "360"},
        {"(atan2 1 0)", "89"},
        {"(atan2 -1 0)", "270"},
    };
    EXPECT_CASES(cases);

    // Zero is rejected in any divisor position, also after a valid one and for 0 / 0. The operand
    // rule of / is stricter than that of +, which takes the string "A" as 65, while / breaks on a
    // string and on a fixed-point value.
    BreakCase const errors[] = {
        {"(/ 7 0)", "/: division by zero\n"},
        {"(/ 7 1 0)", "/: division by zero\n"},
        {"(/ 0 0)", "/: division by zero\n"},
        {"(mod 7 0)", "mod: division by zero\n"},
        {"(/ 7 'a)", "/ only defined for numbers, cannot divide "},
        {"(/ \"a\" 1)", "/ only defined for numbers, cannot divide "},
        {"(/ (cos 0) 1)", "/ only defined for numbers, cannot divide "},
        {"(+ 'a 1)", " is not a number\n"},
        {"(+ nil 1)", " is not a number\n"},
        {"(- 1 'a)", " is not a number\n"},
        {"(* 'a 2)", " is not a number\n"},
        {"(* (cos 0) 'a)", " is not a number\n"},
        {"(< 'a 1)", " is not a number\n"},
        {"(bit-or 1 nil)", " is not a number\n"},
    };
    EXPECT_BREAKS(errors);
    // The message for a bad operand stops after "cannot divide " because the operand itself goes
    // to standard output.
    EXPECT_EQ(RunBreak("(/ 7 'abc)").printed, "abc\n");
}

TEST_F(LISP_SUITE(BuiltinsTest), SymbolsAndSwitches) {
    // The (break) arguments prove that resize-tmp and preport do not evaluate what they are given:
    // evaluating it would end the row with a "User break". Both symbol-name calls return the same
    // string object, since eq on two separate strings is nil. The gc rows check that a list
    // reachable from a symbol survives a collection, whichever space it was built in.
    ScriptCase const cases[] = {
        {"(symbol-name 'abc)", "\"abc\""},
        {"(eq (symbol-name 'abc) (symbol-name 'abc))", "T"},
        {"(perm-space)", "T"},
        {"(tmp-space)", "T"},
        {"(gc)", "nil"},
        {"(setq l (list 1 2 3)) (gc) l", "(1 2 3)"},
        {"(perm-space) (setq l (list 1 \"s\")) (gc) (tmp-space) l", "(1 \"s\")"},
        {"(symbol-list)", "nil"},
        {"(resize-tmp (break))", "nil"},
        {"(resize-perm 1)", "nil"},
        {"(preport (break))", "nil"},
        {"(untrace)", "nil"},
    };
    EXPECT_CASES(cases);
    EXPECT_EQ(BreakOfRun("(symbol-name 5)"), " is not a symbol (symbol-name)\n");

    // The table saw just the printed T; these lines check that the switch really changes the space
    // used for allocation. The temporary space comes last, so the test ends with it selected.
    Run("(perm-space)");
    EXPECT_EQ(LSpace::Current, &LSpace::Perm);
    Run("(tmp-space)");
    EXPECT_EQ(LSpace::Current, &LSpace::Tmp);
}

TEST_F(LISP_SUITE(BuiltinsTest), TraceSwitch) {
    EXPECT_EQ(trace_level, 0);
    std::string out = StdoutOf([] { Run("(trace 5)"); });
    EXPECT_EQ(trace_level, 1);
    EXPECT_EQ(trace_print_level, 5);
    // untrace is itself called while tracing is on, so its own call still leaves TRACE in the
    // output before the level drops to 0. It returns T when there was tracing to turn off, and nil
    // on the second call below.
    out = StdoutOf([] { EXPECT_EQ(Run("(untrace)"), true_symbol); });
    EXPECT_NE(out.find("TRACE"), std::string::npos);
    EXPECT_EQ(trace_level, 0);
    EXPECT_EQ(Run("(untrace)"), nullptr);
}

TEST_F(LISP_SUITE(BuiltinsTest), UndefinedFunctionNumbers) {
    // The name is registered with number 62, and the call passes its argument check, yet the
    // evaluator has no case for it: it reports the number and yields nil instead of breaking.
    std::string out = StdoutOf([] { EXPECT_EQ(Run("(write_profile 1)"), nullptr); });
    EXPECT_EQ(out, "Undefined system function number 62\n");

    // The symbol and its function record are created with the permanent space selected, and the
    // temporary space is selected again before the script runs. Number 99 is one past the highest
    // registered number, 98, and the limits of -1 let the call through with two arguments.
    LSpace::Current = &LSpace::Perm;
    LSymbol::FindOrCreate("f99")->SetFunction(new_lisp_sys_function(-1, -1, 99));
    LSpace::Current = &LSpace::Tmp;
    out = StdoutOf([] { EXPECT_EQ(Run("(f99 1 2)"), nullptr); });
    EXPECT_EQ(out, "Undefined system function number 99\n");
}

TEST_F(LISP_SUITE(BuiltinsTest), RegistrationNumbersAndCounts) {
    // In the limits -1 means unbounded: print needs one argument and accepts any number more,
    // while cond has no limit at either end.
    struct {
        char const *name;
        int number, min, max;
    } const spots[] = {
        {"print", 0, 1, -1},  {"setf", 11, 2, 2},    {"and", 21, -1, -1},      {"*", 28, -1, -1},
        {"cond", 30, -1, -1}, {"enum", 57, 1, -1},   {"write_profile", 62, 1, 1}, {"setq", 63, 2, 2},
        {"for", 64, 4, -1},   {"do", 81, 2, 3},      {"nconc", 86, 2, -1},     {"local_load", 98, 1, 1},
    };
    for (auto const &s : spots) {
        // Find does not add the name, so a built-in that was not registered shows up as a null
        // symbol.
        LSymbol *sym = LSymbol::Find(s.name);
        ASSERT_TRUE(sym) << s.name;
        LObject *f = sym->GetFunction();
        ASSERT_TRUE(f && f->tag == LType::SysFunction) << s.name;
        // The cast is unchecked; the assertion on the tag just above is what makes it valid.
        auto *rec = static_cast<LSysFunction *>(f);
        EXPECT_EQ(rec->fun_number, s.number) << s.name;
        EXPECT_EQ(rec->min_args, s.min) << s.name;
        EXPECT_EQ(rec->max_args, s.max) << s.name;
    }
    // 99 distinct numbers, 0 to 98.
    bool seen[99] = {};
    int count = 0;
    // Symbols form a binary tree, walked here with an explicit stack. Null children are pushed too
    // and dropped when popped, so the visiting order is of no importance and a lopsided tree costs
    // no native recursion.
    std::vector<LSymbol *> todo{LSymbol::root};
    while (!todo.empty()) {
        LSymbol *s = todo.back();
        todo.pop_back();
        if (!s) continue;
        todo.push_back(s->left);
        todo.push_back(s->right);
        LObject *f = s->function;
        if (f && f->tag == LType::SysFunction) {
            int number = static_cast<LSysFunction *>(f)->fun_number;
            // The range has to be asserted before the number is used as an index into seen.
            ASSERT_TRUE(number >= 0 && number < 99) << number;
            EXPECT_FALSE(seen[number]) << number;
            seen[number] = true;
            ++count;
        }
    }
    // A count of 99, with no number out of range and none repeated, leaves no gap: each number
    // from 0 to 98 belongs to exactly one symbol.
    EXPECT_EQ(count, 99);
}

// The string, array, file and loading built-ins have their own numbers.
TEST_F(LISP_SUITE(BuiltinsTest), FileBuiltinNumbers) {
    struct {
        char const *name;
        int number;
    } const cases[] = {
        {"concatenate", 25}, {"char-code", 26}, {"code-char", 27}, {"digstr", 42},    {"compile-file", 43},
        {"open_file", 65},   {"load", 66},      {"make-array", 70}, {"aref", 71},     {"search", 77},
        {"elt", 78},         {"schar", 83},     {"num2str", 85},    {"substr", 97},   {"local_load", 98},
    };
    for (auto const &c : cases) {
        // An unknown name would be created here without a system function, and the tag assertion
        // then names the missing entry.
        LObject *f = LSymbol::FindOrCreate(c.name)->GetFunction();
        ASSERT_TRUE(f && f->tag == LType::SysFunction) << c.name;
        EXPECT_EQ(static_cast<LSysFunction *>(f)->fun_number, c.number) << c.name;
    }
}

// The game's function kinds reached through built-ins.
TEST_F(LISP_SUITE(BuiltinsTest), GameFunctionsThroughBuiltins) {
    // c-add receives evaluated arguments, but l-quote gets its argument as written: (a b) comes
    // back as a list and is not called as a function.
    ScriptCase const cases[] = {
        {"(funcall 'c-add 2 3)", "5"},
        {"(mapcar 'c-add '(1 2) '(10 20))", "(11 22)"},
        {"(if (c-even 4) 'even 'odd)", "even"},
        {"(let ((x 2)) (c-add x x))", "4"},
        {"(funcall 'l-quote (a b))", "(a b)"},
    };
    EXPECT_CASES(cases);
}

// Arity errors and quit end the program; they run in a child process.
class BuiltinsExitFixture : public LangTest {
protected:
    // Runs the script with standard output sent to standard error, where
    // the death-test machinery can see it.
    static void RunToStderr(char const *script) {
        // Text still in the stdio buffer has to leave before descriptor 1 is redirected, or it
        // would turn up in the output being matched.
        std::fflush(stdout);
        dup2(2, 1);
        Run(script);
        // This point is reached when the script returns without ending the process; the flush
        // pushes its output out so that a failed expectation can show it.
        std::fflush(stdout);
    }
};

using LISP_SUITE(BuiltinsExitTest) = BuiltinsExitFixture;

TEST_F(LISP_SUITE(BuiltinsExitTest), ArityErrorsExitWithStatusOne) {
    // In this style GoogleTest starts the test program afresh for each death test instead of
    // continuing in a plain fork, so the child builds its own interpreter.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The argument list is printed ahead of the message. literal_regex is needed because the
    // expected text contains parentheses and dots, which a pattern would treat as operators.
    EXPECT_EXIT(RunToStderr("(car 1 2)"), testing::ExitedWithCode(1),
                literal_regex("(1 2)\nFunction car expected a maximum of 1 parameter(s) but received 2.\n"));
    EXPECT_EXIT(RunToStderr("(cons 1)"), testing::ExitedWithCode(1),
                literal_regex("(1)\nFunction cons expected a minimum of 2 parameter(s) but received 1.\n"));
    EXPECT_EXIT(RunToStderr("(for x in l)"), testing::ExitedWithCode(1),
                literal_regex("(x in l)\nFunction for expected a minimum of 4 parameter(s) but received 3.\n"));
    EXPECT_EXIT(RunToStderr("(symbol-list 1)"), testing::ExitedWithCode(1),
                literal_regex("Function symbol-list expected a maximum of 0 parameter(s) but received 1.\n"));
}

TEST_F(LISP_SUITE(BuiltinsExitTest), QuitExitsWithStatusZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The $ anchors the match at the end of the output, so the test fails if the print after quit
    // still runs.
    EXPECT_EXIT(RunToStderr("(print 'before) (quit) (print 'after)"), testing::ExitedWithCode(0),
                "before\n$");
}

}  // namespace
