#!/usr/bin/env python3
"""Writes core/text/nfc_tables.cc, the data behind normalize.cc, from the
Unicode Character Database of Debian's `unicode-data` package.

    python3 core/text/gen_nfc.py [/usr/share/unicode] > core/text/nfc_tables.cc

Only canonical data is taken: combining classes, canonical decompositions
(fully expanded here, so normalize.cc needs no recursion) and the pairs that
compose again, that is every canonical pair decomposition whose composite is
not Full_Composition_Exclusion. Hangul syllables are left out; normalize.cc
composes and decomposes them arithmetically.

rustc may follow a newer Unicode version than the package: RUSTC_ADDITIONS
holds what rustc 1.95 does beyond it, read off the compiler by
`check_nfc.py --additions` (beside this file), in the form of
UnicodeData.txt fields.
"""
import os
import sys

# Canonical decompositions and combining classes that rustc 1.95 applies and
# the package's Unicode version does not have: (code point, ccc, decomposition).
# Printed by `check_nfc.py --additions`: new marks of Unicode 16 and 17 with
# their classes, and the Tulu-Tigalari, Gurung Khema and Kirat Rai composites.
RUSTC_ADDITIONS = [
    (0x897, 230, None),
    (0x1ACF, 230, None),
    (0x1AD0, 230, None),
    (0x1AD1, 230, None),
    (0x1AD2, 230, None),
    (0x1AD3, 230, None),
    (0x1AD4, 230, None),
    (0x1AD5, 230, None),
    (0x1AD6, 230, None),
    (0x1AD7, 230, None),
    (0x1AD8, 230, None),
    (0x1AD9, 230, None),
    (0x1ADA, 230, None),
    (0x1ADB, 230, None),
    (0x1ADC, 230, None),
    (0x1ADD, 220, None),
    (0x1AE0, 230, None),
    (0x1AE1, 230, None),
    (0x1AE2, 230, None),
    (0x1AE3, 230, None),
    (0x1AE4, 230, None),
    (0x1AE5, 230, None),
    (0x1AE6, 220, None),
    (0x1AE7, 230, None),
    (0x1AE8, 230, None),
    (0x1AE9, 230, None),
    (0x1AEA, 230, None),
    (0x1AEB, 234, None),
    (0x10D69, 230, None),
    (0x10D6A, 230, None),
    (0x10D6B, 230, None),
    (0x10D6C, 230, None),
    (0x10D6D, 230, None),
    (0x10EFA, 220, None),
    (0x10EFB, 220, None),
    (0x11383, 0, [0x11382, 0x113C9]),
    (0x11385, 0, [0x11384, 0x113BB]),
    (0x1138E, 0, [0x1138B, 0x113C2]),
    (0x11391, 0, [0x11390, 0x113C9]),
    (0x113C5, 0, [0x113C2, 0x113C2]),
    (0x113C7, 0, [0x113C2, 0x113B8]),
    (0x113C8, 0, [0x113C2, 0x113C9]),
    (0x113CE, 9, None),
    (0x113CF, 9, None),
    (0x113D0, 9, None),
    (0x16121, 0, [0x1611E, 0x1611E]),
    (0x16122, 0, [0x1611E, 0x16129]),
    (0x16123, 0, [0x1611E, 0x1611F]),
    (0x16124, 0, [0x16129, 0x1611F]),
    (0x16125, 0, [0x1611E, 0x16120]),
    (0x16126, 0, [0x16121, 0x1611F]),
    (0x16127, 0, [0x16122, 0x1611F]),
    (0x16128, 0, [0x16121, 0x16120]),
    (0x1612F, 9, None),
    (0x16D68, 0, [0x16D67, 0x16D67]),
    (0x16D69, 0, [0x16D63, 0x16D67]),
    (0x16D6A, 0, [0x16D69, 0x16D67]),
    (0x1E5EE, 230, None),
    (0x1E5EF, 220, None),
    (0x1E6E3, 230, None),
    (0x1E6E6, 230, None),
    (0x1E6EE, 230, None),
    (0x1E6EF, 230, None),
    (0x1E6F5, 230, None),
]


def main():
    ucd = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode"
    ccc = {}
    decomp = {}
    with open(os.path.join(ucd, "UnicodeData.txt"), encoding="utf-8") as f:
        rows = [line.split(";") for line in f]
    for fields in rows:
        cp = int(fields[0], 16)
        if int(fields[3]) != 0:
            ccc[cp] = int(fields[3])
        d = fields[5].strip()
        if d and not d.startswith("<"):
            decomp[cp] = [int(x, 16) for x in d.split()]
    for cp, c, d in RUSTC_ADDITIONS:
        if c:
            ccc[cp] = c
        if d:
            decomp[cp] = d

    exclusions = set()
    with open(os.path.join(ucd, "DerivedNormalizationProps.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.split("#")[0].strip()
            if not line:
                continue
            parts = [p.strip() for p in line.split(";")]
            if parts[1] != "Full_Composition_Exclusion":
                continue
            first, _, last = parts[0].partition("..")
            for cp in range(int(first, 16), int(last or first, 16) + 1):
                exclusions.add(cp)

    def full(cp):
        # Iterative, and the data is shallow: a few levels at most.
        out, work = [], [cp]
        while work:
            c = work.pop(0)
            if c in decomp:
                work = decomp[c] + work
            else:
                out.append(c)
        return out

    version = "unknown"
    readme = os.path.join(ucd, "ReadMe.txt")
    if os.path.exists(readme):
        for line in open(readme, encoding="utf-8"):
            if "Version" in line and "Unicode Standard" in line:
                version = line.split("Version")[1].split("of")[0].strip()
                break

    ranges = []  # (first, last, class) of runs with the same nonzero class
    for cp in sorted(ccc):
        if ranges and ranges[-1][1] == cp - 1 and ranges[-1][2] == ccc[cp]:
            ranges[-1][1] = cp
        else:
            ranges.append([cp, cp, ccc[cp]])

    pool, entries = [], []
    for cp in sorted(decomp):
        seq = full(cp)
        entries.append((cp, len(pool), len(seq)))
        pool.extend(seq)

    pairs = sorted((d[0], d[1], cp) for cp, d in decomp.items()
                   if len(d) == 2 and cp not in exclusions)

    w = sys.stdout.write
    w("// Generated by core/text/gen_nfc.py from the Unicode Character Database\n")
    w("// %s (Debian's unicode-data) with %d additions read off rustc 1.95.\n"
      % (version, len(RUSTC_ADDITIONS)))
    w("// Do not edit; run the generator.\n")
    w('#include "text/nfc_tables.h"\n\nnamespace tandril {\nnamespace detail {\n\n')
    w("// clang-format off\n")
    w("const combining_range combining_classes[] = {\n")
    for a, b, c in ranges:
        w("    {0x%x, 0x%x, %d},\n" % (a, b, c))
    w("};\nconst std::size_t combining_class_count = %d;\n\n" % len(ranges))
    w("const char32_t decomposition_pool[] = {\n")
    for i in range(0, len(pool), 10):
        w("    " + " ".join("0x%x," % c for c in pool[i:i + 10]) + "\n")
    w("};\n\nconst decomposition decompositions[] = {\n")
    for cp, off, n in entries:
        w("    {0x%x, %d, %d},\n" % (cp, off, n))
    w("};\nconst std::size_t decomposition_count = %d;\n\n" % len(entries))
    w("const composition compositions[] = {\n")
    for a, b, c in pairs:
        w("    {0x%x, 0x%x, 0x%x},\n" % (a, b, c))
    w("};\nconst std::size_t composition_count = %d;\n" % len(pairs))
    w("// clang-format on\n\n}  // namespace detail\n}  // namespace tandril\n")


if __name__ == "__main__":
    main()
