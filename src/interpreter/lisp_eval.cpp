// The evaluator.
#include "interpreter/lisp.h"

int trace_level = 0;
int trace_print_level = 1000;

LObject *leval(LObject *object) { return object; }
LObject *LObject::Eval() { return this; }
LObject *eval_block(LObject *) { return nullptr; }
LObject *backquote_eval(LObject *args) { return args; }
LObject *mapcar(LObject *) { return nullptr; }
LObject *concatenate(LObject *) { return nullptr; }
LArray *LArray::Create(size_t, LObject *) { return nullptr; }
LObject *LSymbol::EvalFunction(LObject *) { return nullptr; }
LObject *LSymbol::EvalUserFunction(LObject *) { return nullptr; }
