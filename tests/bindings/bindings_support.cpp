/*
 * Gives script tests an interpreter cycle of their own. SetUp saves the global hooks and world
 * services before installing the bindings, and TearDown restores them once the interpreter has
 * ended. Script text is evaluated by run, on which print and the text forms of break_of build; the
 * break_of forms all end in one that captures output, catches LispBreak and restarts the
 * interpreter.
 */
#include "bindings/bindings_support.h"

#include <cstdlib>
#include <cstring>

#include "bindings/install.h"
#include "bindings/symbols.h"

namespace {

// The collect-before-every-allocation mode: always in the stress build,
// and in the plain build when FEROX_GC_STRESS is set.
struct StressSwitch {
    StressSwitch() {
        const char *v = std::getenv("FEROX_GC_STRESS");
#ifdef FEROX_GC_STRESS_BUILD
        (void)v;
        Lisp::stress = true;
#else
        // Unset, empty and exactly "0" leave the mode off; other text turns it on, so "1" does and
        // so does "no".
        Lisp::stress = v && *v && std::strcmp(v, "0") != 0;
#endif
    }
} stress_switch;

}  // namespace

void BindingsTest::SetUp() {
    Scratch::SetUp();
    saved_hooks = lisp_hooks;
    saved_world = ferox::world_services;
    ferox::install_bindings();
    testing::internal::CaptureStdout();
    Lisp::Init();
    testing::internal::GetCapturedStdout();
}

void BindingsTest::TearDown() {
    EXPECT_EQ(PtrRef::stack.size(), 0u) << "a native root was left registered";
    ferox::compiled_uninit();
    Lisp::Uninit();
    lisp_hooks = saved_hooks;
    ferox::world_services = saved_world;
    Scratch::TearDown();
}

void BindingsTest::restart() {
    testing::internal::CaptureStdout();
    Lisp::Uninit();
    Lisp::Init();
    testing::internal::GetCapturedStdout();
}

LObject *BindingsTest::run(const char *text) {
    LObject *result = nullptr;
    // Keeps the latest value rooted while the next form is compiled and evaluated. The root ends
    // with this call, so a caller that allocates again must register the returned value itself.
    PtrRef r(result);
    const char *s = text;
    while (!end_of_program(s)) {
        LObject *form = LObject::Compile(s);
        PtrRef rf(form);
        result = leval(form);
    }
    return result;
}

std::string BindingsTest::print(const char *text) {
    std::string out = stdout_of([&] { lprint(run(text)); });
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::string BindingsTest::break_of(const std::function<void()> &f) {
    std::string printed;
    return break_of(f, printed);
}

std::string BindingsTest::break_of(const char *text, std::string &printed) {
    return break_of([&] { run(text); }, printed);
}

std::string BindingsTest::break_of(const std::function<void()> &f, std::string &printed) {
    std::string message;
    bool broke = false;
    testing::internal::CaptureStdout();
    try {
        f();
    } catch (const LispBreak &e) {
        broke = true;
        message = e.what();
    }
    printed = testing::internal::GetCapturedStdout();
    // A non-fatal check, so without a break the interpreter is still restarted and an empty
    // message returned.
    EXPECT_TRUE(broke) << "expected a break";
    restart();
    return message;
}

std::string BindingsTest::break_of(const char *text) {
    return break_of([&] { run(text); });
}

std::string BindingsTest::stdout_of(const std::function<void()> &f) {
    testing::internal::CaptureStdout();
    try {
        f();
    } catch (...) {
        // GoogleTest allows one stdout capture at a time; left open here, it would make the next
        // capture abort.
        testing::internal::GetCapturedStdout();
        throw;
    }
    return testing::internal::GetCapturedStdout();
}
