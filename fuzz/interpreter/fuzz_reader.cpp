// Reads every expression of the input and prints it.  Reading errors are
// breaks, which end the input; anything else (a crash, an overrun, a
// sanitizer report) is a fault.

#include <cstdint>
#include <cstdio>
#include <string>

#include "interpreter/lisp.h"

namespace {

void restart() {
    Lisp::Uninit();
    Lisp::Init();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size) {
    static bool started = false;
    static int runs = 0;
    if (!started) {
        // The printer writes on standard output.
        if (!std::freopen("/dev/null", "w", stdout)) return 0;
        Lisp::Init();
        started = true;
    }
    // New symbol names accumulate in the permanent space: start afresh now and then.
    if (++runs % 2000 == 0) restart();

    std::string text(reinterpret_cast<char const *>(data), size);  // NUL-terminated copy
    char const *cursor = text.c_str();
    try {
        while (!end_of_program(cursor)) {
            LObject *form = LObject::Compile(cursor);
            l_user_stack.push(form);
            lprint(form);
            l_user_stack.pop(1);
        }
    } catch (LispBreak const &) {
        restart();
        return 0;
    }
    LSpace::Tmp.Clear();
    return 0;
}
