#!/usr/bin/env python3
"""Writes LICENSE-emscripten.txt for the web page's site: the terms of the
runtime emscripten puts into the page (its loader, kvillerbo.js, and the
libraries it links into kvillerbo.wasm), taken from Debian's copyright file
of the emscripten package that built it (machine-readable, DEP-5): every
Files stanza covering a part of those libraries or the runtime, with the
stand-alone License paragraphs they name. Fails when a part has no stanza
or a licence named has no text, so a new emscripten cannot leave a part
out unnoticed."""

import argparse
import re
import sys

# What the page's link takes from emscripten (-fexceptions, no file
# system): the pattern prefixes of Debian's stanzas that cover each part.
PARTS = {
    "the loader and JavaScript runtime (kvillerbo.js)": ["*", "src/"],
    "the C library: musl, with emscripten's own parts": ["system/lib/libc/"],
    "the C++ library, libc++": ["system/lib/libcxx/"],
    "the C++ ABI library and its exceptions, libc++abi": ["system/lib/libcxxabi/"],
    "the compiler's run-time functions, compiler-rt": ["system/lib/compiler-rt/"],
    "the memory allocator, dlmalloc": ["system/lib/dlmalloc.c"],
}


def paragraphs(text):
    return [p for p in re.split(r"\n\s*\n", text.strip("\n")) if p.strip()]


def field(paragraph, name):
    """A field's value with its continuation lines, or None."""
    match = re.search(r"^%s:(.*(?:\n[ \t].*)*)" % re.escape(name), paragraph, re.M)
    return match.group(1) if match else None


def licence_names(expression):
    first = expression.strip().split("\n")[0]
    # Short names are case-insensitive.
    return {name.strip().lower() for name in re.split(r"\s+(?:and|or)\s+|,", first) if name.strip()}


def with_reference(paragraph):
    """A licence paragraph, followed by the text of the file it refers to
    (Debian's /usr/share/common-licenses/...), which a copy elsewhere lacks."""
    reference = field(paragraph, "Reference")
    if reference is None or not reference.strip().startswith("/usr/share/common-licenses/"):
        return paragraph
    with open(reference.strip(), encoding="utf-8") as f:
        text = f.read().rstrip("\n")
    return paragraph + "\n" + "\n".join(" " + line if line.strip() else " ." for line in text.split("\n"))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--copyright", required=True, help="/usr/share/doc/emscripten/copyright")
    parser.add_argument("--version", required=True, help="emscripten's version")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    with open(args.copyright, encoding="utf-8") as f:
        found = paragraphs(f.read())
    files = [p for p in found if field(p, "Files") is not None]
    texts = {next(iter(licence_names(field(p, "License")))): p for p in found
             if field(p, "Files") is None and field(p, "License") is not None
             and ("\n" in field(p, "License").strip("\n ") or field(p, "Reference") is not None)}
    chosen, covered, needed = [], {}, set()
    for stanza in files:
        patterns = field(stanza, "Files").split()
        for part, prefixes in PARTS.items():
            if any(p == prefix or (prefix != "*" and p.startswith(prefix)) for p in patterns for prefix in prefixes):
                covered.setdefault(part, 0)
                covered[part] += 1
                if stanza not in chosen:
                    chosen.append(stanza)
                    names = licence_names(field(stanza, "License"))
                    # "X with Y exception": the exception's text is the
                    # stanza's own; X's is a paragraph of its own.
                    needed |= names | {n.split(" with ")[0] for n in names if " with " in n}
    missing = [part for part in PARTS if part not in covered]
    if missing:
        print("runtime_notices: no stanza of %s covers %s" % (args.copyright, missing), file=sys.stderr)
        return 1
    inline = {name for stanza in chosen for name in licence_names(field(stanza, "License"))
              if "\n" in field(stanza, "License").strip("\n ")}
    absent = sorted(name for name in needed if name not in texts and name not in inline)
    if absent:
        print("runtime_notices: no text for the licences %s" % absent, file=sys.stderr)
        return 1
    heading = ("The runtime that emscripten %s, which built this page, puts into it, and its terms.\n\n"
               "Its parts: %s.\n\n"
               "Below: the stanzas of Debian's copyright file for its emscripten package that cover\n"
               "those parts, then the texts of the licences they name, as Debian gives them.\n"
               % (args.version, "; ".join(PARTS)))
    body = "\n\n".join(chosen + [with_reference(texts[name]) for name in sorted(needed) if name in texts])
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(heading + "\n" + body + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
