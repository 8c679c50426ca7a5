// Placeholder definitions of the reader, printer, optimiser and system
// built-ins, so that the library links until their real sources are in.
#include <cstdio>

#include "interpreter/lisp.h"

LPrintFile *current_print_file = nullptr;
int print_level = 0;

void lprint(LObject *object) {
    if (!object) std::printf("nil\n");
    else std::printf("#<object %d>\n", static_cast<int>(object->tag));
}
void LObject::Print() { lprint(this); }
LObject *LObject::Compile(char const *&) { lbreak("reader not available yet\n"); }
int read_ltoken(char const *&, char *) { return 0; }
LObject *comp_optimize(LObject *list) { return list; }
void lerror(char const *, char const *cmd) { lbreak("%s", cmd ? cmd : ""); }
void skip_c_comment(char const *&) {}
int end_of_program(char const *) { return 1; }
long str_token_len(char const *) { return 1; }
void initSysFuncs() {}
LObject *LSysFunction::EvalFunction(LObject *) {
    std::printf("Undefined system function number %d\n", fun_number);
    return nullptr;
}
