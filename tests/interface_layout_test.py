"""The layout part of zanlib.exe's interface (the text the build identifier hashes, kept as a
comment in the generated zan/zanlib_build.h) against the public C++ headers of include/zan/:
every structure and class defined there is in it, and every enumeration with every one of its
enumerators, but for the types that never cross between a program and a routine library
(below). A type or an enumerator added to a header and not to tools/interface/interface.cpp
would leave the identifier as it was while the layout changed.

    python3 interface_layout_test.py INCLUDE_ZAN_DIR GENERATED_ZANLIB_BUILD_H
"""
import glob
import os
import re
import sys

# Types of the headers that are no part of what passes between a program and a routine library.
NOT_PASSED_ACROSS = {
    # The program's handle of a bound library, kept by the program and libzanrt (whose own ABI
    # check covers it); a routine never sees it.
    "Library",
    # What a program lists at its bind; it stays in the program.
    "RoutineUse",
    # A program's wrapper of the console it runs in: a routine reaches whatever console is in
    # use through Console alone, never through the wrapper's own layout.
    "ForwardingConsole",
    # A program's recording of its game (zan/recording.h), kept by the program and libzanrt's
    # recording console; a routine never sees it.
    "Recording",
    "RecordingHeader",
    # What a program's bind does when the library file is missing; it stays in the program and
    # libzanrt.
    "WhenMissing",
    # What a program's console is told at a wait (zan/narration.h): the program takes it from
    # libzanrt; a routine only says its lines, as texts.
    "Narration",
}


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", " ", text)


def header_types(include_dir):
    structures, enumerations = set(), {}
    for path in sorted(glob.glob(os.path.join(include_dir, "*.h"))):
        if os.path.basename(path) == "zan.h":  # the C interface: libzanrt's ABI, not the table's
            continue
        text = strip_comments(open(path, encoding="utf-8").read())
        for match in re.finditer(r"\benum\s+class\s+(\w+)\s*(?::\s*[\w:]+\s*)?\{([^}]*)\}", text):
            names = [e.split("=")[0].strip() for e in match.group(2).split(",")]
            enumerations[match.group(1)] = [n for n in names if n]
        for match in re.finditer(
                r"(?<!enum )\b(?:struct|class)\s+(?:ZAN_API\s+)?(\w+)(?:\s+final)?\s*(?::[^{;]*)?\{", text):
            structures.add(match.group(1))
    return structures, enumerations


def layout_part(generated):
    lines = []
    for line in open(generated, encoding="utf-8"):
        if line.startswith("//   "):
            lines.append(line[5:].rstrip("\n"))
    layout = [l for l in lines if not l.startswith("routine ")]
    if not layout:
        raise SystemExit(generated + ": no interface text in its comment")
    return layout


def main():
    include_dir, generated = sys.argv[1:3]
    structures, enumerations = header_types(include_dir)
    layout = layout_part(generated)
    in_text = {m.group(1) for m in (re.match(r"struct (\w+) ", l) for l in layout) if m}
    enums_in_text = {}
    for l in layout:
        m = re.match(r"enum (\w+) size \d+:(.*)$", l)
        if m:
            enums_in_text[m.group(1)] = [e.split("=")[0] for e in m.group(2).split()]
    failures = []
    for name in sorted(structures - NOT_PASSED_ACROSS):
        if name not in in_text:
            failures.append("struct " + name + " is not in the layout part")
    for name in sorted(NOT_PASSED_ACROSS & in_text):
        failures.append("struct " + name + " is in the layout part but listed as not passed across")
    for name, enumerators in sorted(enumerations.items()):
        if name in NOT_PASSED_ACROSS:
            if name in enums_in_text:
                failures.append("enum " + name + " is in the layout part but listed as not passed "
                                "across")
            continue
        if name not in enums_in_text:
            failures.append("enum " + name + " is not in the layout part")
            continue
        missing = [e for e in enumerators if e not in enums_in_text[name]]
        if missing:
            failures.append("enum " + name + " lacks " + ", ".join(missing) + " in the layout part")
    if failures:
        print("the interface text (tools/interface/interface.cpp) and include/zan/ differ:")
        print("\n".join(failures))
        sys.exit(1)
    print("the layout part holds the", len(structures - NOT_PASSED_ACROSS), "structures and",
          len(set(enumerations) - NOT_PASSED_ACROSS), "enumerations of include/zan/ that pass across")


main()
