#!/usr/bin/env python3
"""Checks that a module's CMake files tell the truth about what it uses.

usage: module_borders.py SRC_DIR MODULE

- Every other module whose headers the module's sources include
  (#include "<module>/...") is linked by the module's own CMake files
  (CMakeLists.txt and the *.cmake files beside it), by its library name
  ferox_<module>.
- No CMake file of another module changes the module's targets (links,
  include directories, definitions or options added from outside).

Prints each breach and exits with status 1 when there is one.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([A-Za-z0-9_]+)/', re.M)
LINK_CALL = re.compile(r'\btarget_link_libraries\s*\(([^)]*)\)', re.S)
TARGET_CALL = re.compile(r'\b(target_[a-z_]+|set_target_properties|set_property)\s*\(\s*(?:TARGET\s+)?([A-Za-z0-9_${}.-]+)', re.S)
ADD_LIBRARY = re.compile(r'\badd_library\s*\(\s*([A-Za-z0-9_]+)')


def cmake_files(directory):
    return [os.path.join(directory, f) for f in sorted(os.listdir(directory))
            if f == "CMakeLists.txt" or f.endswith(".cmake")]


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def strip_comments(text):
    return "\n".join(line.split("#", 1)[0] for line in text.splitlines())


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    src, module = sys.argv[1], sys.argv[2]
    modules = {d for d in os.listdir(src) if os.path.isfile(os.path.join(src, d, "CMakeLists.txt"))}
    here = os.path.join(src, module)
    problems = []

    used = {}
    for name in sorted(os.listdir(here)):
        if not name.endswith((".cpp", ".h")):
            continue
        for other in INCLUDE.findall(read(os.path.join(here, name))):
            if other != module and other in modules:
                used.setdefault(other, name)

    own_cmake = "\n".join(strip_comments(read(p)) for p in cmake_files(here))
    # Libraries named in the link calls, directly or through a variable
    # that the files fill with set() or list(APPEND).
    linked, variables = set(), set()
    for args in LINK_CALL.findall(own_cmake):
        linked.update(re.findall(r'\bferox_([A-Za-z0-9_]+)\b', args))
        variables.update(re.findall(r'\$\{([A-Za-z0-9_]+)\}', args))
    for var in variables:
        for args in re.findall(r'\b(?:set|list)\s*\(\s*(?:APPEND\s+)?' + var + r'\b([^)]*)\)', own_cmake):
            linked.update(re.findall(r'\bferox_([A-Za-z0-9_]+)\b', args))
    for other, source in sorted(used.items()):
        if other not in linked:
            problems.append(f"{module}/{source} includes {other}/ headers, but the CMake files of "
                            f"{module}/ do not link ferox_{other}")

    targets = set(ADD_LIBRARY.findall(own_cmake))
    for other in sorted(modules - {module}):
        for path in cmake_files(os.path.join(src, other)):
            text = strip_comments(read(path))
            for call, target in TARGET_CALL.findall(text):
                if target in targets:
                    problems.append(f"{os.path.relpath(path, src)} changes {target} ({call}); "
                                    f"only {module}/ may")

    for p in problems:
        print(p)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
