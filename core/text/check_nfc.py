#!/usr/bin/env python3
"""Checks normalize.cc against rustc itself, which normalises identifiers to
NFC before a derive sees them and may follow a newer Unicode version than
the tables. Development time only; needs rustc, a C++ compiler and a built
tandril_text (cmake).

    python3 core/text/check_nfc.py [--additions] [BUILD_DIR]   (default target/cmake/debug)

--additions also prints what gen_nfc.py should add for rustc.

It writes one identifier per line, `x` followed by the sequence under test,
into a Rust program that prints `stringify!` of each, and compares what the
program prints with what to_nfc makes of the same text. The sequences:
  - the source column of every NormalizationTest.txt case that is a valid
    identifier after `x` (and the package's expected NFC is checked too);
  - every identifier character rustc accepts that the package's UnicodeData
    does not know, alone (does rustc decompose it?), with every such
    non-starting character of its 128-block after it (does the pair
    compose or reorder?),
    and after one mark of each known combining class (its class).
Prints the differences, if any, and exits 1 when there are some.
"""
import bz2
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
UCD = "/usr/share/unicode"


def ranges(name):
    text = open(os.path.join(HERE, "unicode.cc"), encoding="utf-8").read()
    body = text.split("constexpr code_range %s[] = {" % name)[1].split("};")[0]
    return [(int(a, 16), int(b, 16)) for a, b in re.findall(r"\{0x([0-9a-f]+), 0x([0-9a-f]+)\}", body)]


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    build = args[0] if args else os.path.join(ROOT, "target/cmake/debug")
    cont = set(range(0x30, 0x3a)) | set(range(0x41, 0x5b)) | set(range(0x61, 0x7b)) | {0x5f}
    start = set()
    for a, b in ranges("xid_start_ranges"):
        start.update(range(a, b + 1))
    cont |= start
    for a, b in ranges("xid_continue_only_ranges"):
        cont.update(range(a, b + 1))

    known, ccc, marks = set(), {}, set()  # ccc: a representative mark of each class
    for line in open(os.path.join(UCD, "UnicodeData.txt"), encoding="utf-8"):
        f = line.split(";")
        if f[1].endswith("First>"):
            first = int(f[0], 16)
            continue
        cp = int(f[0], 16)
        if f[1].endswith("Last>"):
            known.update(range(first, cp + 1))
        known.add(cp)
        if int(f[3]):
            ccc.setdefault(int(f[3]), cp)
            marks.add(cp)

    def ident(s):
        return all(ord(c) in cont for c in s)

    cases, expected = [], {}
    with bz2.open(os.path.join(UCD, "NormalizationTest.txt.bz2"), "rt", encoding="utf-8") as f:
        for line in f:
            line = line.split("#")[0]
            if ";" not in line or line.startswith("@"):
                continue
            cols = ["".join(chr(int(x, 16)) for x in c.split()) for c in line.split(";")[:5]]
            s = "x" + cols[0]
            if ident(s):
                cases.append(s)
                # `x` composes with nothing, so it may stand before a starter.
                if cols[0] and ord(cols[0][0]) not in marks:
                    expected[s] = "x" + cols[1]
    new = sorted(c for c in cont if c not in known and c > 0x7f)
    blocks = {}
    for c in new:
        blocks.setdefault(c >> 7, []).append(c)
    for c in new:
        cases.append("x" + chr(c))
        for d in blocks[c >> 7]:
            if d not in start or len(blocks[c >> 7]) <= 100:
                cases.append("x" + chr(c) + chr(d))
        if c not in start:
            for cls, mark in sorted(ccc.items()):
                if mark in cont:
                    cases.append("x" + chr(mark) + chr(c))
    cases = list(dict.fromkeys(cases))
    print("%d sequences (%d from NormalizationTest, %d characters unknown to the package)"
          % (len(cases), len(expected), len(new)))

    with tempfile.TemporaryDirectory() as tmp:
        rs = os.path.join(tmp, "check.rs")
        with open(rs, "w", encoding="utf-8") as f:
            f.write("#![allow(uncommon_codepoints, confusable_idents, mixed_script_confusables)]\n")
            f.write("fn main() {\n")
            # A few hundred identifiers a line; stringify! puts one blank between.
            for i in range(0, len(cases), 500):
                f.write('    println!("{}", stringify!(%s));\n' % " ".join(cases[i:i + 500]))
            f.write("}\n")
        subprocess.run(["rustc", "-A", "warnings", "-o", os.path.join(tmp, "check"), rs], check=True)
        rustc = subprocess.run([os.path.join(tmp, "check")], capture_output=True, check=True).stdout.decode().split()

        cc = os.path.join(tmp, "nfc.cc")
        with open(cc, "w") as f:
            f.write('#include <iostream>\n#include <string>\n#include "text/normalize.h"\n'
                    "int main() { std::string l; while (std::getline(std::cin, l)) "
                    "std::cout << tandril::to_nfc(l) << '\\n'; }\n")
        subprocess.run(["c++", "-std=c++17", "-I", os.path.join(ROOT, "core"), cc,
                        os.path.join(build, "libtandril_text.a"), os.path.join(build, "libtandril_core.a"),
                        "-o", os.path.join(tmp, "nfc")], check=True)
        ours = subprocess.run([os.path.join(tmp, "nfc")], input="\n".join(cases).encode() + b"\n",
                              capture_output=True, check=True).stdout.decode().splitlines()

    def show(s):
        return " ".join("%04X" % ord(c) for c in s)

    bad = 0
    for s, r, o in zip(cases, rustc, ours):
        if r != o:
            bad += 1
            print("rustc %s -> %s, to_nfc -> %s" % (show(s), show(r), show(o)))
        if s in expected and expected[s] != o:
            bad += 1
            print("NormalizationTest %s -> %s, to_nfc -> %s" % (show(s), show(expected[s]), show(o)))
    changed = sum(1 for s, r in zip(cases, rustc) if s != r)
    print("rustc changed %d of them; %d differences" % (changed, bad))
    if "--additions" in sys.argv:
        print_additions(cases, rustc, new, start, ccc)
    return 1 if bad else 0


def print_additions(cases, rustc, new, start, ccc):
    """What rustc does with the characters the package does not know, as
    entries for gen_nfc.py's RUSTC_ADDITIONS: each new mark's combining class
    (the highest known class that it does not move before), and each new
    composite's canonical pair (the pair whose second half is no composite)."""
    out = dict(zip(cases, rustc))
    new_set = set(new)
    classes = {}
    for m in new:
        if m in start:
            continue
        moved = [c for c, r in sorted(ccc.items())
                 if out.get("x" + chr(r) + chr(m)) == "x" + chr(m) + chr(r)]
        if moved:
            below = [c for c in sorted(ccc) if c < moved[0]]
            classes[m] = below[-1] if below else 1
    pairs = {}
    for s, r in out.items():
        if len(s) == 3 and len(r) == 2 and s != r and ord(s[1]) in new_set and ord(s[2]) in new_set:
            pairs.setdefault(ord(r[1]), []).append((ord(s[1]), ord(s[2])))
    composites = set(pairs)
    entries = {m: [c, None] for m, c in classes.items()}
    for c, ps in pairs.items():
        canonical = [p for p in ps if p[1] not in composites]
        entries.setdefault(c, [0, None])[1] = list(canonical[0])
    print("RUSTC_ADDITIONS = [")
    for cp in sorted(entries):
        c, d = entries[cp]
        print("    (0x%X, %d, %s)," % (cp, c, "[" + ", ".join("0x%X" % x for x in d) + "]" if d else "None"))
    print("]")


if __name__ == "__main__":
    sys.exit(main())
