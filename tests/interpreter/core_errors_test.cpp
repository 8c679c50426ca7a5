// Script errors: a break that nothing takes ends the program with its
// message and status 1; an expression a person typed reports it and leaves
// the interpreter as it was before the expression.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <string>
#include <vector>

#include "base/progress.h"
#include "core_support.h"
#include "media/file.h"

namespace {

using LISP_SUITE(Errors) = LispTest;

// What evaluating a typed line gives: whether every expression went well,
// what went to standard output and to standard error.
struct Typed {
    bool ok = true;
    std::string out, err;
};

Typed TypeLine(char const *line) {
    Typed t;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    char const *s = line;
    while (!end_of_program(s)) {
        if (!lisp_eval_typed(s, lprint)) {
            t.ok = false;
            break;
        }
    }
    t.err = testing::internal::GetCapturedStderr();
    t.out = testing::internal::GetCapturedStdout();
    return t;
}

// In a child process, with standard output joined to standard error, so
// that the death-test matcher sees both.  A break finds no handler at all
// here: it cannot leave a noexcept function.
void BreakInChild(char const *text) noexcept {
    dup2(2, 1);
    LispTest::Run(text);
    std::exit(0);
}

TEST_F(LISP_SUITE(Errors), AnUncaughtBreakEndsTheProgramWithItsMessageAndStatusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Wherever it is raised, even with no handler anywhere.
    EXPECT_EXIT(BreakInChild("(break)"), testing::ExitedWithCode(1), "User break\n");
    EXPECT_EXIT(BreakInChild("(defun f (x) (setq q (car 1 (g x)))) (f 1)"), testing::ExitedWithCode(1),
                "\\(1 \\(g x\\)\\)\nFunction car expected a maximum of 1 parameter\\(s\\) but received 2\\.\n");
    // Through the entry's wrapper, after the stack has unwound.
    EXPECT_EXIT(lisp_run_or_exit([] {
                    Run("(let ((a 1)) (no-such-function a))");
                    return 0;
                }),
                testing::ExitedWithCode(1), " is not a function name\n");
    EXPECT_EQ(lisp_run_or_exit([] { return lnumber_value(Run("(+ 2 3)")); }), 5);
}

TEST_F(LISP_SUITE(Errors), ATypedBreakIsReportedAndTheNextLineRuns) {
    struct Case {
        char const *line;
        bool ok;
        char const *out, *err;
    };
    for (Case c : std::vector<Case>{
             {"(+ 1 2) 'b", true, "3\nb\n", ""},
             {"(no-such-function 2)", false, "no-such-function\n", " is not a function name\n"},
             {"(break)", false, "", "User break\n"},
             // The rest of the line is dropped after a break.
             {"(print 'a) (break) (print 'c)", false, "a\na\n", "User break\n"},
             // A wrong argument count is reported as a break here.
             {"(car 1 2)", false, "(1 2)\nFunction car expected a maximum of 1 parameter(s) but received 2.\n", ""},
             // So is text that cannot be read.
             {"(car '(1)) )", false, nullptr, ""},
             {"(let ((v (make-array 2))) (aref v 5))", false, "", "array reference out of bounds (5)\n"},
         }) {
        Typed t = TypeLine(c.line);
        EXPECT_EQ(t.ok, c.ok) << c.line;
        if (c.out) {
            EXPECT_EQ(t.out, c.out) << c.line;
        }
        if (c.err) {
            EXPECT_EQ(t.err, c.err) << c.line;
        }
        EXPECT_EQ(PtrRef::stack.size(), 0u) << c.line;
        EXPECT_EQ(l_user_stack.size(), 0u) << c.line;
        // The interpreter goes on.
        EXPECT_EQ(TypeLine("(+ 40 2)").out, "42\n") << "after " << c.line;
    }
}

// Every binding made inside the expression is undone, however deep the
// break was, and the space and tracing are as before.
TEST_F(LISP_SUITE(Errors), ATypedBreakUndoesWhatTheExpressionLeftBehind) {
    Run("(setq x 5) (setq y 'outer) (setq i 'i) (setq z 'z)"
        "(defun inner (y) (break))"
        "(defun outer (x) (let ((y 2) (y 3)) (inner (+ x y))))");
    struct Case {
        char const *line;
    };
    for (Case c : std::vector<Case>{
             {"(outer 7)"},
             {"(let ((x 1)) (do ((i 0 (setq i (+ i 1)))) ((> i 3)) (if (eq i 2) (outer i))))"},
             {"(for z in '(1 2 3) do (let ((x z)) (if (eq z 2) (break))))"},
             {"(progn (perm-space) (trace) (setq x 99) (break))"},
         }) {
        LSpace *space = LSpace::Current;
        EXPECT_FALSE(TypeLine(c.line).ok) << c.line;
        EXPECT_EQ(LSpace::Current, space) << c.line;
        EXPECT_EQ(trace_level, 0) << c.line;
        EXPECT_EQ(l_user_stack.size(), 0u) << c.line;
        // A plain assignment before the break stays, as it would in the game.
        int32_t x = std::string(c.line).find("setq x 99") != std::string::npos ? 99 : 5;
        EXPECT_EQ(RunPrint("(list x y i z)"), "(" + std::to_string(x) + " outer i z)") << c.line;
        Run("(setq x 5)");
    }
}

// Nothing is undone when all goes well: the value is shown and the
// bindings come back through the normal path.
TEST_F(LISP_SUITE(Errors), ATypedExpressionThatWorksShowsItsValue) {
    Run("(setq n 1) (defun twice (n) (* n 2))");
    char const *s = "(twice 21)   (list n)";
    LObject *shown = nullptr;
    static LObject **sink;
    sink = &shown;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(lisp_eval_typed(s, [](LObject *v) { *sink = v; }));
    EXPECT_EQ(lnumber_value(shown), 42);
    EXPECT_STREQ(s, "(list n)");  // past the expression and the blanks
    EXPECT_TRUE(lisp_eval_typed(s, nullptr));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(*s, '\0');
    EXPECT_EQ(RunPrint("n"), "1");
}

// A break inside a loaded script file leaves no progress task open behind
// it (the editor's console would keep showing it).
TEST_F(LISP_SUITE(Errors), ABreakInALoadedFileEndsItsProgressTask) {
    std::string dir = testing::TempDir() + "ferox-typed-load-XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    {
        std::FILE *f = std::fopen((dir + "/broken.lsp").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("(setq loaded 1)\n(break)\n(setq loaded 2)\n", f);
        std::fclose(f);
    }
    set_filename_prefix((dir + "/").c_str());
    static int open_tasks;
    open_tasks = 0;
    ferox::ProgressServices saved = ferox::progress_services;
    ferox::progress_services.push = [](char const *) { open_tasks++; };
    ferox::progress_services.pop = [] { open_tasks--; };

    Typed t = TypeLine("(load \"broken.lsp\")");
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(t.err, "User break\n");
    EXPECT_EQ(open_tasks, 0);
    EXPECT_EQ(RunPrint("loaded"), "1");

    ferox::progress_services = saved;
    set_filename_prefix(nullptr);
    std::remove((dir + "/broken.lsp").c_str());
    rmdir(dir.c_str());
}

}  // namespace
