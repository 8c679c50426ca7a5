#pragma once
// The system built-ins by function number, for the evaluator's calls.

#include <array>

#include "interpreter/lisp.h"

constexpr int kLispSysFunctionCount = 99;

// Runs the built-in with its unevaluated argument list, which the caller
// holds in a registered variable; null for a number without a built-in.
using LispSysRun = LObject *(*)(LObject *&args);
extern std::array<LispSysRun, kLispSysFunctionCount> const lisp_sys_run;

// What a number without a built-in does.
LObject *lisp_sys_undefined(int number);
