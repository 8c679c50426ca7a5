// Reads and evaluates every expression of the input (with a collection
// before every allocation when FUZZ_STRESS is set), each between a mark
// and a restore of the temporary space as the loader runs a file; then
// empties the temporary space as the game does each tick and collects
// both spaces, which walks everything the symbols still reach.  Breaks end
// the input; anything else (a crash, a sanitizer report) is a fault.
//
// Scripts can loop for ever (a do loop, a circular list), so run this in
// fork mode with timeouts ignored, for example:
//   fuzz_eval -fork=1 -ignore_timeouts=1 -timeout=5 corpus

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "interpreter/lisp.h"

namespace {

void restart() {
    Lisp::Uninit();
    Lisp::Init();
    // Leaving the process or touching files is not what is fuzzed here.
    for (char const *name : {"quit", "load", "local_load", "compile-file", "open_file"})
        LSymbol::FindOrCreate(name)->SetFunction(l_undefined);
    // A wrong argument count ends the process: count nothing.
    std::vector<LSymbol *> todo{LSymbol::root};
    while (!todo.empty()) {
        LSymbol *s = todo.back();
        todo.pop_back();
        if (!s) continue;
        if (s->function && s->function->tag == LType::SysFunction)
            static_cast<LSysFunction *>(s->function)->min_args = -1;
        todo.push_back(s->left);
        todo.push_back(s->right);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size) {
    static bool started = false;
    if (!started) {
        if (!std::freopen("/dev/null", "w", stdout)) return 0;
        Lisp::stress = std::getenv("FUZZ_STRESS") != nullptr;
        started = true;
    }
    restart();  // symbols may hold temporaries of the last input
    std::string text(reinterpret_cast<char const *>(data), size);
    char const *cursor = text.c_str();
    try {
        while (!end_of_program(cursor)) {
            LSpaceMark mark = LSpace::Tmp.Mark();
            LObject *form = LObject::Compile(cursor);
            l_user_stack.push(form);
            leval(form);
            l_user_stack.pop(1);
            LSpace::Tmp.Restore(mark);
        }
        LSpace::Tmp.Clear();
        Lisp::CollectSpace(&LSpace::Tmp, 0);
        Lisp::CollectSpace(&LSpace::Perm, 0);
    } catch (LispBreak const &) {
    }
    return 0;
}
