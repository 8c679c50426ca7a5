#!/usr/bin/env python3
"""Fails when a static library calls a floating-point function of the C
library (trigonometry, exponentials, roots, rounding).

usage: no_float_math.py NM LIBRARY
"""
import re
import subprocess
import sys

FUNCTIONS = ("sin cos tan asin acos atan atan2 sinh cosh tanh exp exp2 expm1 log log2 log10 log1p "
             "pow sqrt cbrt hypot fmod remainder round lround llround rint lrint llrint nearbyint "
             "floor ceil trunc sincos").split()
NAMES = {f + suffix for f in FUNCTIONS for suffix in ("", "f", "l")}


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    nm, library = sys.argv[1], sys.argv[2]
    out = subprocess.run([nm, "--undefined-only", "--format=posix", library],
                         check=True, capture_output=True, text=True).stdout
    found = set()
    member = None
    for line in out.splitlines():
        m = re.match(r"^.*\[(.*)\]:$", line)
        if m:
            member = m.group(1)
            continue
        name = line.split()[0] if line.split() else ""
        base = name.split("@")[0]
        if base in NAMES or base.removeprefix("__").removesuffix("_finite") in NAMES:
            found.add((member, base))
    for member, name in sorted(found):
        print(f"{member} calls {name}")
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
