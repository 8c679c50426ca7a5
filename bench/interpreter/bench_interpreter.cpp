// The evaluator on script workloads: recursive arithmetic, building and
// walking lists, object-style functions full of let, cond and select that
// call game functions through the hook, and allocation heavy enough to
// keep the collector busy.  Each iteration runs the way the engine runs a
// script function: the temporary space is marked, the call is evaluated,
// and the mark is restored.
//
// workloads.el holds the same workloads in Emacs Lisp for compare_emacs.py.

#include <benchmark/benchmark.h>

#include <string>

#include "interpreter/lisp.h"

namespace {

// The game side of the object workload: a few objects and the player.
struct BenchObject {
    int32_t x, xvel, state;
};
BenchObject objects[100];
BenchObject *current = &objects[0];
int32_t player_x = 500;

void bench_clisp_init() {
    add_c_function("x", 0, 0, 0);
    add_c_function("xvel", 0, 0, 1);
    add_c_function("state", 0, 0, 2);
    add_c_function("player-x", 0, 0, 3);
    add_c_function("set-x", 1, 1, 4);
    add_c_function("set-xvel", 1, 1, 5);
    add_c_function("set-state", 1, 1, 6);
}

int32_t bench_c_caller(long number, LObject *args) {
    switch (number) {
    case 0: return current->x;
    case 1: return current->xvel;
    case 2: return current->state;
    case 3: return player_x;
    case 4: return current->x = lnumber_value(lcar(args));
    case 5: return current->xvel = lnumber_value(lcar(args));
    case 6: return current->state = lnumber_value(lcar(args));
    default: return 0;
    }
}

char const kScript[] = R"lisp(
(perm-space)

(defun fib (n)
  (if (< n 2) n (+ (fib (- n 1)) (fib (- n 2)))))

(defun build (n)
  (let ((l nil))
    (do ((i 0 (setq i (+ i 1)))) ((>= i n) l)
      (setq l (cons (+ i 0) l)))))

(defun sum-list (l)
  (let ((s 0))
    (for x in l do (setq s (+ s x)))
    s))

(defun inc (x) (+ x 1))

(defun lists ()
  (let ((l (build 300)))
    (let ((incs (mapcar 'inc l)))
      (let ((table (pairlis l incs)))
        (+ (sum-list l) (sum-list incs) (length l) (nth 150 l)
           (cdr (assoc 10 table)) (cdr (assoc 200 table)))))))

(defun ai ()
  (let ((dx (- (player-x) (x))))
    (let ((dist (abs dx)))
      (set-xvel (cond (((> dist 80) 0)
                       ((<= dist 80) (if (> dx 0) 2 -2)))))
      (select (state)
        (0 (if (> dist 40) (set-state 1)))
        (1 (if (< dist 40) (set-state 0))))
      (set-x (+ (x) (xvel)))
      (if (> (x) 1000) (set-x 0))
      t)))

(defun churn (n)
  (do ((i 0 (setq i (+ i 1)))) ((>= i n) nil)
    (build 40)))

(defun pressure ()
  (let ((keep (build 400)))
    (churn 100)
    (length keep)))

(tmp-space)
)lisp";

// Starts the interpreter with the workloads' definitions: once for the
// workloads that share it, afresh for one that needs spaces of their
// first size.
bool started = false;

void start(bool fresh = false) {
    if (started && !fresh) return;
    started = !fresh;
    lisp_hooks.clisp_init = bench_clisp_init;
    lisp_hooks.c_caller = bench_c_caller;
    Lisp::Init();
    char const *cursor = kScript;
    while (!end_of_program(cursor)) {
        LObject *form = LObject::Compile(cursor);
        l_user_stack.push(form);
        leval(form);
        l_user_stack.pop(1);
    }
}

// Reads a call form into the permanent space (where code lives).
LObject *code(char const *text) {
    LSpace *saved = LSpace::Current;
    LSpace::Current = &LSpace::Perm;
    char const *cursor = text;
    LObject *form = LObject::Compile(cursor);
    LSpace::Current = saved;
    return form;
}

// Runs the form as the engine runs script functions.
LObject *run(LObject *form) {
    LSpaceMark mark = LSpace::Tmp.Mark();
    LObject *v = leval(form);
    LSpace::Tmp.Restore(mark);
    return v;
}

void BM_Fib(benchmark::State &state) {
    start();
    LObject *form = code("(fib 18)");
    PtrRef r(form);
    for (auto _ : state) benchmark::DoNotOptimize(run(form));
}
BENCHMARK(BM_Fib)->Unit(benchmark::kMicrosecond);

void BM_Lists(benchmark::State &state) {
    start();
    LObject *form = code("(lists)");
    PtrRef r(form);
    for (auto _ : state) benchmark::DoNotOptimize(run(form));
}
BENCHMARK(BM_Lists)->Unit(benchmark::kMicrosecond);

// One tick of 100 objects, each calling its decision function.
void BM_Objects(benchmark::State &state) {
    start();
    LSymbol *ai = LSymbol::FindOrCreate("ai");
    for (int i = 0; i < 100; ++i) objects[i] = {i * 10, 0, i % 3};
    for (auto _ : state) {
        for (BenchObject &o : objects) {
            current = &o;
            LSpaceMark mark = LSpace::Tmp.Mark();
            benchmark::DoNotOptimize(ai->EvalFunction(nullptr));
            LSpace::Tmp.Restore(mark);
        }
    }
}
BENCHMARK(BM_Objects)->Unit(benchmark::kMicrosecond);

void BM_GcPressure(benchmark::State &state) {
    start();
    LObject *form = code("(pressure)");
    PtrRef r(form);
    uint32_t before = LSpace::Tmp.m_collections;
    for (auto _ : state) benchmark::DoNotOptimize(run(form));
    state.counters["collections"] = benchmark::Counter(
        static_cast<double>(LSpace::Tmp.m_collections - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GcPressure)->Unit(benchmark::kMicrosecond);

// What a person does at the prompt: build a list of n numbers and walk
// it, again and again, in a fresh interpreter whose temporary space is
// never emptied by a mark (the garbage of each round waits for the
// collector, and the list is live while it is built).  The time per
// element should not depend on n: a space that stays nearly full of live
// data must not be collected over and over for a few bytes.
void BM_PromptLists(benchmark::State &state) {
    start(true);
    long n = state.range(0);
    std::string text = "(sum-list (build " + std::to_string(n) + "))";
    LObject *form = code(text.c_str());
    PtrRef r(form);
    uint32_t before = LSpace::Tmp.m_collections;
    for (auto _ : state) benchmark::DoNotOptimize(leval(form));
    state.counters["ns_per_element"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
    state.counters["collections"] = benchmark::Counter(
        static_cast<double>(LSpace::Tmp.m_collections - before), benchmark::Counter::kAvgIterations);
    state.counters["space_kib"] = static_cast<double>(LSpace::Tmp.m_size) / 1024.0;
}
BENCHMARK(BM_PromptLists)
    ->Arg(1000)->Arg(5000)->Arg(10000)->Arg(15000)->Arg(20000)->Arg(25000)->Arg(30000)
    ->Arg(40000)->Arg(60000)->Arg(80000)->Arg(120000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
