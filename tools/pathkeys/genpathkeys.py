#!/usr/bin/python3
"""Writes basics/paths.h and paths.cpp (the PATH:: key constants) from the
readable key list: each line is a key, a colon and the last components of
its children; "global (no children)" stands alone."""
import os
import re
import sys


def read_keys(list_file):
    keys = []
    seen = set()

    def add(path):
        if path not in seen:
            seen.add(path)
            keys.append(path)

    with open(list_file, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            m = re.fullmatch(r"([A-Za-z0-9_/]+)\s*\(no children\)", line)
            if m:
                add(m.group(1))
                continue
            m = re.fullmatch(r"([A-Za-z0-9_/]+):\s*(.*)", line)
            if not m:
                sys.exit(f"{list_file}:{number}: cannot read '{line}'")
            parent, children = m.group(1), m.group(2)
            if "/" in parent and parent not in seen:
                sys.exit(f"{list_file}:{number}: '{parent}' comes before its parent")
            add(parent)
            for child in (c.strip() for c in children.split(",")):
                if not re.fullmatch(r"[A-Za-z0-9_]+", child):
                    sys.exit(f"{list_file}:{number}: bad component '{child}'")
                add(parent + "/" + child)
    return keys


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    list_file, out_dir = sys.argv[1], sys.argv[2]
    keys = read_keys(list_file)
    names = [k.replace("/", "_") for k in keys]
    if len(set(names)) != len(names):
        sys.exit("two keys map to the same constant name")
    os.makedirs(out_dir, exist_ok=True)

    header = ["// Generated from tools/pathkeys/pathkeys.txt; do not edit.",
              "#pragma once", "", '#include "basics/basicspath.h"', "",
              "// The path keys the program names in code, one constant per path, named",
              "// after the path with \"/\" replaced by \"_\". Built before main() runs;",
              "// do not read them from other static initialisers.",
              "namespace PATH {", ""]
    header += [f"extern const BasicsPath {n};" for n in names]
    header += ["", "struct Key", "{", "    const char* name;", "    const BasicsPath* path;", "};",
               "// Every key in table order (parents before their children).",
               "extern const Key table[];", f"constexpr int tableSize = {len(keys)};", "",
               "} // namespace PATH", ""]

    source = ["// Generated from tools/pathkeys/pathkeys.txt; do not edit.",
              '#include "basics/paths.h"', "", "namespace PATH {", ""]
    source += [f'const BasicsPath {n}("{k}");' for n, k in zip(names, keys)]
    source += ["", "const Key table[] = {"]
    source += [f'    {{"{n}", &{n}}},' for n in names]
    source += ["};", "", "} // namespace PATH", ""]

    write_if_changed(os.path.join(out_dir, "paths.h"), "\n".join(header))
    write_if_changed(os.path.join(out_dir, "paths.cpp"), "\n".join(source))


if __name__ == "__main__":
    main()
