// The evaluator: self-evaluating objects, symbols, the five kinds of
// calls, dynamic binding, and the shared helpers.

#include <unistd.h>

#include <regex>

#include "core_support.h"

namespace {

using LISP_SUITE(Eval) = LispTest;

TEST_F(LISP_SUITE(Eval), ObjectsAndSymbols) {
    EXPECT_EQ(leval(nullptr), nullptr);
    EXPECT_EQ(RunPrint("12"), "12");
    EXPECT_EQ(RunPrint("\"s\""), "\"s\"");
    EXPECT_EQ(RunPrint("#\\a"), "#\\a");
    EXPECT_EQ(RunPrint("unbound-thing"), ":UNDEFINED");
    EXPECT_EQ(RunPrint("(if unbound-thing 1 2)"), "1");
    EXPECT_EQ(RunPrint(":key"), ":key");
    true_symbol->SetValue(LNumber::Create(5));
    EXPECT_EQ(leval(true_symbol), true_symbol);
    EXPECT_EQ(RunPrint("(setq v 3) v"), "3");
    LObject *p = LPointer::Create(&test_game);
    EXPECT_EQ(leval(p), p);
    LObject *f = LFixedPoint::Create(0x18000);
    EXPECT_EQ(leval(f), f);
}

TEST_F(LISP_SUITE(Eval), ObjectsThatDoNotEvaluate) {
    // Records, arrays and object variables given directly print, report
    // their tag on standard error and give nil.
    struct Row {
        char const *what;
        std::function<LObject *()> make;
        int tag;
    } rows[] = {
        {"built-in", [] { return static_cast<LObject *>(new_lisp_sys_function(0, 0, 1)); }, 4},
        {"script function", [] { return static_cast<LObject *>(new_lisp_user_function(nullptr, nullptr)); }, 5},
        {"C function", [] { return static_cast<LObject *>(new_lisp_c_function(0, 0, 1)); }, 8},
        {"array", [] { return static_cast<LObject *>(LArray::Create(1, nullptr)); }, 13},
        {"object variable", [] { return static_cast<LObject *>(LObjectVar::Create(3)); }, 12},
    };
    for (auto &row : rows) {
        LObject *x = row.make();
        PtrRef r(x);
        testing::internal::CaptureStderr();
        LObject *v = nullptr;
        StdoutOf([&] { v = leval(x); });
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(v, nullptr) << row.what;
        EXPECT_EQ(err, "Unexpected LObject type " + std::to_string(row.tag) + "\n") << row.what;
    }
    EXPECT_EQ(BreakOf([] {
                  auto *bad = static_cast<LObject *>(LSpace::Current->Alloc(16));  // zeroed: tag 0
                  leval(bad);
              }),
              "error: eval on a bad cell\n");
}

TEST_F(LISP_SUITE(Eval), CallErrors) {
    EXPECT_EQ(BreakOfRun("(1 2)"), "EVAL: is not a function name (not symbol either)");
    EXPECT_EQ(BreakOfRun("((car x) 2)"), "EVAL: is not a function name (not symbol either)");
    EXPECT_EQ(BreakOfRun("(no-such-function 2)"), " is not a function name");
    EXPECT_EQ(BreakOf([] { LSymbol::FindOrCreate("nilfn")->SetFunction(nullptr); Run("(nilfn)"); }),
              " is not a function name");
    EXPECT_EQ(BreakOf([] {
                  LSymbol *s = LSymbol::FindOrCreate("numfn");
                  s->SetFunction(LNumber::Create(1));
                  Run("(numfn)");
              }),
              " is not a function name");
    EXPECT_EQ(BreakOf([] { LSymbol::FindOrCreate("x")->EvalUserFunction(nullptr); }),
              "is not a user defined function\n");
    EXPECT_EQ(BreakOfRun("(defun q (a b) a) (q 1)"), "too few parameter to function\n");
    EXPECT_EQ(BreakOf([] { Run("(defun q2 (a 5) a) (q2 1 2)"); }), "is not a symbol\n");
    // The offending symbol is printed before the break.
    std::string out = StdoutOf([] {
        try {
            Run("(no-such-function)");
        } catch (LispBreak const &) {
        }
    });
    EXPECT_EQ(out, "no-such-function\n");
}

// A child process: standard output joins standard error, so that the
// death-test matcher sees what the interpreter prints.
void run_in_child(char const *text) {
    dup2(2, 1);
    LispTest::Run(text);
    std::fflush(stdout);
    std::exit(0);
}

TEST_F(LISP_SUITE(Eval), ArityViolationsEndTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_in_child("(c-add 1 2 3)"), testing::ExitedWithCode(1),
                "\\(1 2 3\\)\nFunction c-add expected a maximum of 2 parameter\\(s\\) but received 3\\.\n");
    EXPECT_EXIT(run_in_child("(c-add 1)"), testing::ExitedWithCode(1),
                "\\(1\\)\nFunction c-add expected a minimum of 2 parameter\\(s\\) but received 1\\.\n");
    EXPECT_EXIT(run_in_child("(c-count)"), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(run_in_child("(c-count 1)"), testing::ExitedWithCode(1),
                "Function c-count expected a maximum of 0 parameter\\(s\\) but received 1\\.\n");
    EXPECT_EXIT(run_in_child("(l-quote)"), testing::ExitedWithCode(1),
                "nil\nFunction l-quote expected a minimum of 1 parameter\\(s\\) but received 0\\.\n");
    // A minimum of -1 is never checked.
    EXPECT_EXIT(run_in_child("(c-bad 1 2 3 4 5 6 7 8)"), testing::ExitedWithCode(0), "Undefined c function 300");
    // Built-ins are checked the same way.
    EXPECT_EXIT(run_in_child("(car 1 2)"), testing::ExitedWithCode(1),
                "Function car expected a maximum of 1 parameter\\(s\\) but received 2\\.\n");
}

TEST_F(LISP_SUITE(Eval), GameFunctionsThroughTheHooks) {
    EXPECT_EQ(RunPrint("(c-add 2 (c-add 3 4))"), "9");
    EXPECT_EQ(test_game.c_calls, 2);
    EXPECT_EQ(RunPrint("(c-even 4)"), "T");
    EXPECT_EQ(RunPrint("(c-even (+ 1 2))"), "nil");
    // Arguments are evaluated in order into a fresh list.
    EXPECT_EQ(RunPrint("(setq k 0) (c-add (setq k (+ k 1)) (* k 10))"), "11");
    // Lisp functions get their arguments unevaluated.
    EXPECT_EQ(RunPrint("(l-quote (a (b c)) ignored)"), "(a (b c))");
    EXPECT_EQ(RunPrint("(l-bad)"), "nil");
    EXPECT_EQ(StdoutOf([] { Run("(c-bad)"); }), "Undefined c function 300\n");
    EXPECT_EQ(RunPrint("(c-bad)"), "Undefined c function 300\n0");

    // Without a game behind the hooks a C function reports itself and gives 0,
    // a Lisp function gives nil.
    lisp_hooks.c_caller = nullptr;
    lisp_hooks.l_caller = nullptr;
    EXPECT_EQ(StdoutOf([] { Run("(c-add 1 2)"); }), "Undefined c function 0\n");
    EXPECT_EQ(RunPrint("(c-even 2)"), "Undefined c function 2\nnil");
    EXPECT_EQ(RunPrint("(l-quote 1)"), "nil");
}

TEST_F(LISP_SUITE(Eval), ObjectVariables) {
    test_game.vars[3] = 8;
    EXPECT_EQ(RunPrint("objvar"), "8");
    EXPECT_EQ(RunPrint("(setq objvar (+ objvar 2))"), "10");
    EXPECT_EQ(test_game.vars[3], 10);
    EXPECT_EQ(StdoutOf([] { lprint(LSymbol::Find("objvar")->GetValue()); }), "10\n");

    test_game.has_object = false;
    EXPECT_EQ(BreakOfRun("objvar"), "access : variable does not exist for this class\n");
    EXPECT_EQ(BreakOfRun("(setq objvar 1)"), "set : variable does not exist for this class\n");
    EXPECT_EQ(BreakOf([] { lprint(LSymbol::Find("objvar")->GetValue()); }),
              "access : variable does not exist for this class\n");
    EXPECT_EQ(test_game.vars[3], 10);
}

TEST_F(LISP_SUITE(Eval), DynamicBinding) {
    EXPECT_EQ(RunPrint("(setq x 1) (defun f (x) (g)) (defun g () x) (f 5)"), "5");
    EXPECT_EQ(RunPrint("x"), "1");
    EXPECT_EQ(RunPrint("(g)"), "1");
    // Arguments are evaluated in the caller's bindings, then bound.
    EXPECT_EQ(RunPrint("(defun h (x y) (list x y)) (h 7 x)"), "(7 1)");
    // Extra arguments are not evaluated.
    EXPECT_EQ(RunPrint("(defun one (a) a) (one 3 (c-count))"), "3");
    EXPECT_EQ(test_game.c_calls, 0);
    // A parameter named twice: the later argument wins, the old value returns.
    EXPECT_EQ(RunPrint("(defun twice (x x) x) (twice 1 2)"), "2");
    EXPECT_EQ(RunPrint("x"), "1");
    // Unbound parameters are unbound again afterwards.
    EXPECT_EQ(RunPrint("(defun u (fresh) fresh) (u 4) fresh"), ":UNDEFINED");
    // An empty body gives nil; the stack is back to its height.
    EXPECT_EQ(RunPrint("(defun e (a)) (e 1)"), "nil");
    EXPECT_EQ(l_user_stack.size(), 0u);
    // Recursion.
    EXPECT_EQ(RunPrint("(defun fib (n) (if (< n 2) n (+ (fib (- n 1)) (fib (- n 2))))) (fib 15)"), "610");
    EXPECT_EQ(l_user_stack.size(), 0u);
}

TEST_F(LISP_SUITE(Eval), NumberLiteralsAreNeverUpdatedInPlace) {
    // A let counter, a parameter counter and a setq counter give 1 on every call.
    EXPECT_EQ(RunPrint("(defun c1 () (let ((c 0)) (setq c (+ c 1)) c)) (c1) (c1) (c1)"), "1");
    EXPECT_EQ(RunPrint("(defun inc (n) (setq n (+ n 1)) n) (defun c2 () (inc 0)) (c2) (c2)"), "1");
    EXPECT_EQ(RunPrint("(defun c3 () (setq y 0) (setq y (+ y 1)) y) (c3) (c3)"), "1");
    EXPECT_EQ(RunPrint("(defun c4 () (do ((i 0 (setq i (+ i 1)))) ((>= i 3) i))) (c4) (c4)"), "3");
    // The in-place update of a symbol's own number stays...
    LObject *before = Run("(setq z 5) z");
    PtrRef r(before);
    Run("(setq z 6)");
    EXPECT_EQ(LSymbol::Find("z")->GetValue(), before);
    // ...but (setq y x) makes a copy, so y is no alias of x any more.
    EXPECT_EQ(RunPrint("(setq xx \"a\") (setq xx 5) (setq yy \"b\") (setq yy xx) (setq xx 7) yy"), "5");
}

TEST_F(LISP_SUITE(Eval), DeepRecursionBreaksWithStackOverflow) {
    Run("(defun down (n) (if (eq n 0) 0 (down (- n 1))))");
    EXPECT_EQ(RunPrint("(down 20)"), "0");
    std::string msg = BreakOf([] {
        Run("(defun down (n) (if (eq n 0) 0 (down (- n 1))))");
        Run("(down 100000)");
    });
    EXPECT_TRUE(std::regex_match(msg, std::regex("error: stack overflow \\((150 >= 150|1500 >= 1500)\\)\n"))) << msg;
}

TEST_F(LISP_SUITE(Eval), DeeplyNestedCallsBreakInsteadOfCrashing) {
    std::string text;
    for (int i = 0; i < 5000; i++) text += "(+ 1 ";
    text += "1";
    for (int i = 0; i < 5000; i++) text += ")";
    std::string msg = BreakOfRun(text.c_str());
    EXPECT_EQ(msg.rfind("error: stack overflow (", 0), 0u) << msg;
    std::string shallow;
    for (int i = 0; i < 100; i++) shallow += "(+ 1 ";
    shallow += "1";
    for (int i = 0; i < 100; i++) shallow += ")";
    EXPECT_EQ(RunPrint(shallow.c_str()), "101");
}

TEST_F(LISP_SUITE(Eval), Tracing) {
    trace_level = 1;
    trace_print_level = 1;
    char const *text = "(+ 1 2)";
    LObject *form = LObject::Compile(text);
    PtrRef r(form);
    std::string out = StdoutOf([&] { leval(form); });
    trace_level = 0;
    EXPECT_TRUE(std::regex_match(out, std::regex("1 \\(\\d+, \\d+, \\d+\\) TRACE : \\(\\+ 1 2\\)\n"
                                                 "1\n2\n"
                                                 "1 \\(\\d+, \\d+, \\d+\\) TRACE ==> 3\n")))
        << out;
    // The counts are the free bytes of both spaces and the root-stack height.
    trace_level = 1;
    trace_print_level = 1000;
    LObject *one = LNumber::Create(1);
    PtrRef r2(one);
    out = StdoutOf([&] { leval(one); });
    trace_level = 0;
    char expect[200];
    std::snprintf(expect, sizeof expect, "1 (%d, %d, %d) TRACE : 1\n1 (%d, %d, %d) TRACE ==> 1\n",
                  static_cast<int>(LSpace::Perm.GetFree()), static_cast<int>(LSpace::Tmp.GetFree()),
                  static_cast<int>(PtrRef::stack.size()), static_cast<int>(LSpace::Perm.GetFree()),
                  static_cast<int>(LSpace::Tmp.GetFree()), static_cast<int>(PtrRef::stack.size()));
    EXPECT_EQ(out, expect);
}

TEST_F(LISP_SUITE(Eval), UntraceInsideATracedFormTurnsTracingOff) {
    trace_level = 1;
    StdoutOf([] { Run("(progn (untrace) (untrace) 5)"); });
    EXPECT_EQ(trace_level, 0);
    EXPECT_EQ(StdoutOf([] { Run("(+ 1 2)"); }), "");
}

TEST_F(LISP_SUITE(Eval), Blocks) {
    EXPECT_EQ(eval_block(nullptr), nullptr);
    EXPECT_EQ(RunPrint("(progn 1 2 3)"), "3");
    EXPECT_EQ(RunPrint("(progn)"), "nil");
}

TEST_F(LISP_SUITE(Eval), Backquote) {
    Run("(setq b 5) (setq l '(1 2))");
    struct { char const *in, *out; } rows[] = {
        {"`(a ,b c)", "(a 5 c)"},
        {"`(a . ,b)", "(a . 5)"},
        {"`(x (y ,b))", "(x (y 5))"},
        {"`(a ,l)", "(a (1 2))"},
        {"`(a . c)", "(a . c)"},
        {"`,b", "5"},
        {"`b", "b"},
        {"`nil", "nil"},
        {"`(,(+ b 1) ,@x)", "(6 :UNDEFINED)"},  // no splicing form: ,@x is (comma @x)
    };
    for (auto &row : rows) EXPECT_EQ(RunPrint(row.in), row.out) << row.in;
    // The template is not modified.
    EXPECT_EQ(RunPrint("(defun bq () `(a ,b)) (bq) (setq b 6) (bq)"), "(a 6)");
    EXPECT_EQ(BreakOfRun(",b"), "comma is illegal outside of backquote\n");
}

TEST_F(LISP_SUITE(Eval), Mapcar) {
    Run("(setq calls 0) (defun f (x y) (setq calls (+ calls 1)) (+ x y))");
    EXPECT_EQ(RunPrint("(mapcar 'f '(1 2 3) '(10 20))"), "(11 22)");
    EXPECT_EQ(RunPrint("calls"), "2");
    EXPECT_EQ(RunPrint("(mapcar 'f nil '(1))"), "nil");
    EXPECT_EQ(RunPrint("(mapcar 'f '(1) nil)"), "nil");
    EXPECT_EQ(RunPrint("calls"), "2");
    // Elements are passed as argument forms: a symbol stands for its value.
    EXPECT_EQ(RunPrint("(setq q 7) (mapcar 'f '(q) '(1))"), "(8)");
    EXPECT_EQ(RunPrint("(mapcar 'c-add '(1 2) '(3 4))"), "(4 6)");
    EXPECT_EQ(BreakOfRun("(mapcar 5 '(1))"), " is not a function\n");
    EXPECT_EQ(BreakOfRun("(mapcar nil '(1))"), " is not a function\n");
    // A record is accepted by the check but cannot be called.
    EXPECT_EQ(BreakOfRun("(defun one (a) a) (mapcar (function 'one) '(1))"),
              "EVAL: is not a function name (not symbol either)");
}

// The string and array built-ins come with the file layer; the helpers
// they stand on are called directly here, with argument lists read as data.
LObject *concat(char const *args) {
    LObject *list = LispTest::Run(args);
    return concatenate(list);
}

std::string printed(LObject *x) {
    return LispTest::StdoutOf([&] { lprint(x); });
}

TEST_F(LISP_SUITE(Eval), Concatenate) {
    EXPECT_EQ(printed(concat("'('string \"ab\" nil (list #\\c))")), "\"abc\"\n");
    EXPECT_EQ(printed(concat("'('string)")), "\"\"\n");
    EXPECT_EQ(printed(concat("(setq s \"xy\") '('string s s \"\" s)")), "\"xyxyxy\"\n");
    EXPECT_EQ(BreakOf([] { concat("'('list \"a\")"); }), "concat operation not supported, try 'string\n");
    EXPECT_EQ(BreakOf([] { concat("'('string 5)"); }), "type not supported\n");
    EXPECT_EQ(BreakOf([] { concat("'('string '(1))"); }), " is not a character\n");
}

LObject *make_array(size_t count, char const *options) {
    LObject *list = LispTest::Run(options);
    return LArray::Create(count, list);
}

TEST_F(LISP_SUITE(Eval), MakeArray) {
    EXPECT_EQ(printed(make_array(3, "'(:initial-element 7)")), "#(7 7 7)\n");
    EXPECT_EQ(printed(make_array(2, "'(:initial-contents '(a b))")), "#(a b)\n");
    EXPECT_EQ(printed(make_array(2, "nil")), "#(nil nil)\n");
    EXPECT_EQ(printed(make_array(2, "'(:initial-element)")), "#(nil nil)\n");
    EXPECT_EQ(printed(make_array(0, "'(:initial-contents)")), "#()\n");
    // The value form is evaluated once.
    make_array(3, "(setq n 0) '(:initial-element (setq n (+ n 1)))");
    EXPECT_EQ(RunPrint("n"), "1");
    EXPECT_EQ(BreakOf([] { make_array(2, "'(:initial-contents '(1 2 3))"); }), "(make-array) incorrect list length\n");
    EXPECT_EQ(BreakOf([] { make_array(2, "'(:initial-contents '(1))"); }), "(make-array) incorrect list length\n");
    EXPECT_EQ(BreakOf([] { make_array(2, "'(:initial-contents)"); }), "(make-array) incorrect list length\n");
    EXPECT_EQ(BreakOf([] { make_array(2, "'(:other 1)"); }), "Bad option argument to make-array\n");
}

}  // namespace
