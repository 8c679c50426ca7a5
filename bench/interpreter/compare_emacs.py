#!/usr/bin/env python3
"""Runs the interpreter benchmark and the same workloads in Emacs Lisp
(interpreted, not byte-compiled) side by side, and prints the ratios.

usage: compare_emacs.py BENCH_INTERPRETER [EMACS] [--rounds N]

`tools/dev bench` builds the benchmark into build/bench/bench/; then
    tools/dev exec python3 bench/interpreter/compare_emacs.py build/bench/bench/bench_interpreter
A ratio above 1 means the game's interpreter is faster than Emacs.  Both
sides run N rounds (3 by default), one after the other, and each keeps the
fastest time it saw for a workload: on a machine that others share, the
fastest run is the one least disturbed.
"""
import json
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
WORKLOADS = ["Fib", "Lists", "Objects", "GcPressure",
             "PromptLists/1000", "PromptLists/25000", "PromptLists/80000"]


def ferox_times(binary):
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as f:
        out = f.name
    try:
        subprocess.run([binary, "--benchmark_out=" + out, "--benchmark_out_format=json",
                        "--benchmark_min_time=0.2s", "--benchmark_repetitions=3"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(out) as f:
            data = json.load(f)
    finally:
        os.unlink(out)
    times = {}
    for b in data["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration":
            continue
        name = b["run_name"].removeprefix("BM_")
        scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[b["time_unit"]]
        t = b["real_time"] * scale
        times[name] = min(times.get(name, t), t)
    return times


def emacs_times(emacs):
    script = os.path.join(here, "workloads.el")
    result = subprocess.run([emacs, "--batch", "-Q", "-l", script],
                            check=True, capture_output=True, text=True)
    times = {}
    interpreted = None
    for line in (result.stdout + result.stderr).splitlines():
        parts = line.split()
        if len(parts) == 2 and parts[0] == "interpreted":
            interpreted = parts[1]
        elif len(parts) == 2:
            try:
                times[parts[0]] = float(parts[1])
            except ValueError:
                pass
    if interpreted != "yes":
        sys.exit("Emacs did not run the workloads as interpreted code")
    return times


def fastest(into, times):
    for name, t in times.items():
        into[name] = min(into.get(name, t), t)


def main():
    args = sys.argv[1:]
    rounds = 3
    if "--rounds" in args:
        i = args.index("--rounds")
        rounds = int(args[i + 1])
        del args[i:i + 2]
    if not args:
        sys.exit(__doc__)
    binary = args[0]
    emacs = args[1] if len(args) > 1 else "emacs"
    ours, theirs = {}, {}
    for _ in range(rounds):
        fastest(ours, ferox_times(binary))
        fastest(theirs, emacs_times(emacs))
    print(f"{'workload':<18} {'ferox us':>10} {'emacs us':>10} {'ratio':>7}")
    for name in WORKLOADS:
        if name in ours and name in theirs:
            print(f"{name:<18} {ours[name]:>10.1f} {theirs[name]:>10.1f} {theirs[name] / ours[name]:>7.2f}")


if __name__ == "__main__":
    main()
