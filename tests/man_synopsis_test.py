"""zan_c(3)'s SYNOPSIS against the headers: every function zan/zan.h declares is there with the
header's own prototype (its return type, its name, each parameter's type and name), none is
there that the header lacks, and every macro of zan/version.h is named.

    python3 man_synopsis_test.py ZAN_H VERSION_H_IN ZAN_C_3
"""
import re
import shlex
import sys


def canonical(prototype):
    """A prototype without its blanks, so that the page's layout and the header's compare."""
    return re.sub(r"\s+", "", prototype)


def header_prototypes(path):
    text = open(path, encoding="utf-8").read()
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    found = {}
    for match in re.finditer(r"ZAN_API\s+(.*?)\s*ZAN_C_NOEXCEPT\s*;", text, re.S):
        prototype = " ".join(match.group(1).split()) + ";"
        name = re.search(r"\b(zan_\w+)\s*\(", prototype).group(1)
        found[name] = prototype
    return found


def synopsis_lines(path):
    """The text of the SYNOPSIS's .nf block, each font request's words joined as roff does."""
    lines = open(path, encoding="utf-8").read().splitlines()
    start = lines.index(".SH SYNOPSIS")
    end = next(i for i in range(start + 1, len(lines)) if lines[i].startswith(".SH "))
    text = []
    for line in lines[start + 1:end]:
        request = re.match(r"\.(B|BI|BR|I|IR|RB|RI)\s+(.*)$", line)
        if request:
            words = shlex.split(request.group(2).replace("\\e", "\\\\"), posix=True)
            # .B and .I set their words apart, the alternating requests run them together.
            joiner = " " if request.group(1) in ("B", "I") else ""
            text.append(joiner.join(words).replace("\\-", "-"))
        elif not line.startswith("."):
            text.append(line.replace("\\-", "-"))
    return "\n".join(text)


def page_prototypes(synopsis):
    found = {}
    for statement in synopsis.split(";"):
        match = re.search(r"[\w ]*?[\w*]\s*\b(zan_\w+)\s*\(([^()]*)\)\s*$", statement.strip(), re.S)
        if match:
            prototype = " ".join(match.group(0).split()) + ";"
            if match.group(1) in found:
                raise SystemExit("zan_c(3)'s SYNOPSIS gives " + match.group(1) + " twice")
            found[match.group(1)] = prototype
    return found


def main():
    zan_h, version_h, page = sys.argv[1:4]
    header = header_prototypes(zan_h)
    if not header:
        raise SystemExit(zan_h + ": no ZAN_API prototype found")
    synopsis = synopsis_lines(page)
    listed = page_prototypes(synopsis)
    failures = []
    for name in sorted(header):
        if name not in listed:
            failures.append("missing from the SYNOPSIS: " + header[name])
        elif canonical(listed[name]) != canonical(header[name]):
            failures.append("the SYNOPSIS has " + listed[name] + "\n  zan.h has " + header[name])
    for name in sorted(set(listed) - set(header)):
        failures.append("in the SYNOPSIS but not in zan.h: " + listed[name])
    macros = re.findall(r"^#define\s+(ZAN_\w+)", open(version_h, encoding="utf-8").read(), re.M)
    if "#include <zan/version.h>" not in synopsis:
        failures.append("the SYNOPSIS does not include <zan/version.h>")
    for macro in macros:
        if not re.search(r"\b" + macro + r"\b", synopsis):
            failures.append("the SYNOPSIS does not name " + macro + " of zan/version.h")
    if failures:
        print("zan_c(3) and the headers differ (man/zan_c.3, include/zan/zan.h):")
        print("\n".join(failures))
        sys.exit(1)
    print("zan_c(3)'s SYNOPSIS gives the", len(header), "functions of zan.h as declared, and",
          len(macros), "version macros")


main()
