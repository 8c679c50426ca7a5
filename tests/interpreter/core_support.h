#pragma once
// Shared fixture of the interpreter suites: a fresh interpreter per test,
// a small stand-in for the game behind the hooks, and helpers to catch
// breaks and read printed output.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "interpreter/lisp.h"

// The stand-in game.  Its clisp_init registers:
//   C functions     (c-add a b) -> a + b            number 0
//                   (c-count)   -> calls so far     number 1
//                   (c-bad)     -> number 300, out of the game's range
//   C boolean       (c-even n)  -> n even           number 2
//   Lisp functions  (l-quote x ...) -> x unevaluated number 0
//                   (l-bad)     -> number 99, out of the game's range
//   object variable objvar      -> index 3 of the current object
struct TestGame {
    int vars[8] = {};
    int c_calls = 0;
    LObject *last_c_args = nullptr;  // valid only inside the call
    bool has_object = true;
};
extern TestGame test_game;

void install_test_hooks();

class LispTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

public:

    // Reads and evaluates every expression of the text; the value of the last.
    static LObject *Run(char const *text);
    // Run, with the value printed into a string (the printer's standard form,
    // without the final newline).
    static std::string RunPrint(char const *text);
    // The message of the break that the call raises; fails the test when
    // it raises none.  The interpreter is started again afterwards.
    static std::string BreakOf(std::function<void()> const &f);
    static std::string BreakOfRun(char const *text) {
        return BreakOf([&] { Run(text); });
    }
    // Standard output written by the call.
    static std::string StdoutOf(std::function<void()> const &f);
};

// Test suite names: the collect-at-every-allocation build gets its own,
// so that both runs are told apart by name.  Use TEST_F(LISP_SUITE(X), ...)
// with `using LISP_SUITE(X) = LispTest;` (or a fixture derived from it).
#ifdef FEROX_GC_STRESS_BUILD
#define LISP_SUITE(name) name##UnderGcStress
#else
#define LISP_SUITE(name) name
#endif

// Re-starts the interpreter (what a test does after a break).
void restart_lisp();
