#pragma once
// The game's built-in functions for scripts: one table row per built-in
// (name, kind, argument counts, number, function), from which the
// interpreter registration and the two number-indexed dispatchers are made.
//
// C functions take their arguments evaluated, as a fresh list, and give a
// 32-bit integer that the interpreter turns into a number (integer kind)
// or into T or nil (boolean kind).  Lisp functions take the unevaluated
// argument list and give any interpreter object.  A minimum of -1 turns
// the argument count check off; a maximum of -1 means no upper bound.  The
// numbers are the dispatchers' case labels and appear in no file.
//
// The bodies live in one file per family (builtin_functions.h lists which
// family defines what).  A built-in whose family is not written yet is a
// stub made with FEROX_C_STUB / FEROX_LISP_STUB, which breaks with
// "<name>: not available yet".

#include <cstdint>

#include "bindings/builtin_functions.h"
#include "bindings/services.h"

struct LObject;

namespace ferox {

enum class builtin_kind : uint8_t { integer, boolean, lisp };

struct builtin {
    const char *name;
    builtin_kind kind;
    int16_t min_args;
    int16_t max_args;
    int16_t number;
    c_function c;        // integer and boolean kinds
    lisp_function lisp;  // Lisp kind
};

constexpr int kCFunctions = 264;
constexpr int kLispFunctions = 64;

// Every built-in: the C functions by number, then the Lisp functions by
// number.
extern const builtin builtin_table[kCFunctions + kLispFunctions];
inline const builtin &c_builtin(int number) { return builtin_table[number]; }
inline const builtin &lisp_builtin(int number) { return builtin_table[kCFunctions + number]; }

// Registration (with the permanent space current).  The C functions go in
// number order except that all_players_alive (263) comes between
// cooperative (254) and time_for_next_level (255).
void initCFuncs();
void initLispFuncs();

// The dispatchers installed in the interpreter.  A C number outside the
// table prints "Undefined c function %ld\n" and gives 0; a Lisp number
// outside it gives nil.  The argument list is a collector root for the
// whole call.
int32_t c_caller(long number, LObject *args);
LObject *l_caller(long number, LObject *args);

}  // namespace ferox

#define FEROX_C_STUB(id, name) \
    int32_t id(LObject *) { ::ferox::not_available(name); }
#define FEROX_LISP_STUB(id, name) \
    LObject *id(LObject *) { ::ferox::not_available(name); }
