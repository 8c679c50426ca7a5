/*
 * Runs the interpreter tests against a small game of their own. Lisp::Init calls test_clisp_init
 * through the hooks to register names; calls from Lisp then come back by number to test_c_caller
 * or test_l_caller, and object variables go to test_game. LispTest wraps each test in Init and
 * Uninit, and its helpers evaluate text, catch breaks and capture output.
 */
#include "core_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

TestGame test_game;

namespace {

// The collect-at-every-allocation mode is chosen by the environment, so
// that the same binary runs both ways.
struct StressSwitch {
    // Runs as a static constructor before main, so the mode is fixed before the first test. An
    // unset or empty variable and "0" mean off.
    StressSwitch() {
        char const *v = std::getenv("FEROX_GC_STRESS");
#ifdef FEROX_GC_STRESS_BUILD
        (void)v;
        Lisp::stress = true;
#else
        Lisp::stress = v && *v && std::strcmp(v, "0") != 0;
#endif
    }
} stress_switch;

void test_clisp_init() {
    add_c_function("c-add", 2, 2, 0);
    add_c_function("c-count", 0, 0, 1);
    add_c_function("c-bad", -1, -1, 300);
    add_c_bool_fun("c-even", 1, 1, 2);
    add_lisp_function("l-quote", 1, -1, 0);
    add_lisp_function("l-bad", -1, -1, 99);
    add_c_object(LSymbol::FindOrCreate("objvar"), 3);
}

int32_t test_c_caller(long number, LObject *args) {
    test_game.c_calls++;
    test_game.last_c_args = args;
    switch (number) {
    case 0: return lnumber_value(lcar(args)) + lnumber_value(lcar(lcdr(args)));
    // The counter was raised above, so a (c-count) that is the first C call of a test gives 1.
    case 1: return test_game.c_calls;
    case 2: return lnumber_value(lcar(args)) % 2 == 0;
    default: std::printf("Undefined c function %ld\n", number); return 0;
    }
}

LObject *test_l_caller(long number, LObject *args) {
    if (number == 0) return lcar(args);
    return nullptr;
}

LObject *test_obj_get(long index) { return LNumber::Create(test_game.vars[index]); }
void test_obj_set(long index, LObject *value) { test_game.vars[index] = lnumber_value(value); }
void test_obj_print(long index) { std::printf("%d", test_game.vars[index]); }
void *test_current_object() { return test_game.has_object ? &test_game : nullptr; }

}  // namespace

void install_test_hooks() {
    lisp_hooks.clisp_init = test_clisp_init;
    lisp_hooks.c_caller = test_c_caller;
    lisp_hooks.l_caller = test_l_caller;
    lisp_hooks.l_obj_get = test_obj_get;
    lisp_hooks.l_obj_set = test_obj_set;
    lisp_hooks.l_obj_print = test_obj_print;
    lisp_hooks.current_object = test_current_object;
}

void restart_lisp() {
    Lisp::Uninit();
    Lisp::Init();
}

void LispTest::SetUp() {
    test_game = TestGame{};
    // The hooks must be in place before Init, which registers the functions through them.
    install_test_hooks();
    testing::internal::CaptureStdout();  // the start-up line
    Lisp::Init();
    testing::internal::GetCapturedStdout();
}

void LispTest::TearDown() {
    EXPECT_EQ(PtrRef::stack.size(), 0u) << "a native root was left registered";
    Lisp::Uninit();
    lisp_hooks = LispHooks{};
}

LObject *LispTest::Run(char const *text) {
    LObject *result = nullptr;
    // Keeps the last value alive while the next form is read and evaluated; the form itself is
    // held by the user stack during leval.
    PtrRef r(result);
    char const *cursor = text;
    for (;;) {
        while (*cursor == ' ' || *cursor == '\n' || *cursor == '\t' || *cursor == '\r') cursor++;
        if (!*cursor) break;
        LObject *form = LObject::Compile(cursor);
        l_user_stack.push(form);
        result = leval(form);
        l_user_stack.pop(1);
    }
    return result;
}

std::string LispTest::RunPrint(char const *text) {
    std::string out = StdoutOf([&] { lprint(Run(text)); });
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::string LispTest::BreakOf(std::function<void()> const &f) {
    std::string message;
    bool broke = false;
    testing::internal::CaptureStdout();
    try {
        f();
    } catch (LispBreak const &e) {
        broke = true;
        message = e.what();
    }
    // Ends this capture before another starts, since googletest allows only one at a time; f must
    // not leave a capture open itself.
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(broke) << "expected a break";
    testing::internal::CaptureStdout();
    restart_lisp();
    testing::internal::GetCapturedStdout();
    return message;
}

std::string LispTest::StdoutOf(std::function<void()> const &f) {
    testing::internal::CaptureStdout();
    try {
        f();
    } catch (...) {
        // The capture has to end on this path too, or the next one would abort the run.
        testing::internal::GetCapturedStdout();
        throw;
    }
    return testing::internal::GetCapturedStdout();
}
