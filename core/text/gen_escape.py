#!/usr/bin/env python3
"""Writes core/text/escape_table.cc, the scalars that rustc writes as
`\\u{...}` in a string literal (`char::escape_debug`, and so
`proc_macro::Literal::string`), from the Unicode Character Database of
Debian's `unicode-data` package.

    python3 core/text/gen_escape.py [/usr/share/unicode] > core/text/escape_table.cc

rustc's rule: a scalar is escaped when its general category is a control,
format, surrogate, private-use, unassigned or separator one (Cc Cf Cs Co Cn
Zl Zp Zs), the blank excepted, or when it is Grapheme_Extend. NUL, tab, line
feed and carriage return have their short escapes and are left out, as are
the surrogates, which are no scalars.

rustc may follow a newer Unicode version than the package: RUSTC_PRINTED and
RUSTC_ESCAPED hold where rustc 1.95 differs from the package's data, read off
the compiler by `check_escape.py --additions` (beside this file).
"""
import os
import sys

# Unassigned in the package's data, printed as they are by rustc 1.95: the
# characters assigned in Unicode 16 and 17 (Garay, Todhri, Sunuwar, Tulu-
# Tigalari, Beria Erfe, Tolong Siki, the Legacy Computing Supplement, CJK
# Extension J, ...).
RUSTC_PRINTED = [
    (0x88F, 0x88F), (0xC5C, 0xC5C), (0xCDC, 0xCDC), (0x1B4E, 0x1B4F), (0x1B7F, 0x1B7F),
    (0x1C89, 0x1C8A), (0x20C1, 0x20C1), (0x2427, 0x2429), (0x2B96, 0x2B96), (0x2FFC, 0x2FFF),
    (0x31E4, 0x31E5), (0x31EF, 0x31EF), (0xA7CB, 0xA7CF), (0xA7D2, 0xA7D2), (0xA7D4, 0xA7D4),
    (0xA7DA, 0xA7DC), (0xA7F1, 0xA7F1), (0xFBC3, 0xFBD2), (0xFD90, 0xFD91), (0xFDC8, 0xFDCE),
    (0x105C0, 0x105F3), (0x10940, 0x10959), (0x10D40, 0x10D65), (0x10D6E, 0x10D85),
    (0x10D8E, 0x10D8F), (0x10EC2, 0x10EC7), (0x10ED0, 0x10ED8), (0x11380, 0x11389),
    (0x1138B, 0x1138B), (0x1138E, 0x1138E), (0x11390, 0x113B5), (0x113B7, 0x113B7),
    (0x113B9, 0x113BA), (0x113CA, 0x113CA), (0x113CC, 0x113CD), (0x113D1, 0x113D1),
    (0x113D3, 0x113D5), (0x113D7, 0x113D8), (0x116D0, 0x116E3), (0x1171E, 0x1171E),
    (0x11B61, 0x11B61), (0x11B65, 0x11B65), (0x11B67, 0x11B67), (0x11BC0, 0x11BE1),
    (0x11BF0, 0x11BF9), (0x11DB0, 0x11DDB), (0x11DE0, 0x11DE9), (0x13460, 0x143FA),
    (0x16100, 0x1611D), (0x1612A, 0x1612C), (0x16130, 0x16139), (0x16D40, 0x16D79),
    (0x16EA0, 0x16EB8), (0x16EBB, 0x16ED3), (0x16FF2, 0x16FF6), (0x187F8, 0x187FF),
    (0x18CFF, 0x18CFF), (0x18D09, 0x18D1E), (0x18D80, 0x18DF2), (0x1CC00, 0x1CCFC),
    (0x1CD00, 0x1CEB3), (0x1CEBA, 0x1CED0), (0x1CEE0, 0x1CEF0), (0x1E5D0, 0x1E5ED),
    (0x1E5F0, 0x1E5FA), (0x1E5FF, 0x1E5FF), (0x1E6C0, 0x1E6DE), (0x1E6E0, 0x1E6E2),
    (0x1E6E4, 0x1E6E5), (0x1E6E7, 0x1E6ED), (0x1E6F0, 0x1E6F4), (0x1E6FE, 0x1E6FF),
    (0x1F6D8, 0x1F6D8), (0x1F777, 0x1F77A), (0x1F8B2, 0x1F8BB), (0x1F8C0, 0x1F8C1),
    (0x1F8D0, 0x1F8D8), (0x1FA54, 0x1FA57), (0x1FA89, 0x1FA8A), (0x1FA8E, 0x1FA8F),
    (0x1FABE, 0x1FABE), (0x1FAC6, 0x1FAC6), (0x1FAC8, 0x1FAC8), (0x1FACD, 0x1FACD),
    (0x1FADC, 0x1FADC), (0x1FADF, 0x1FADF), (0x1FAE9, 0x1FAEA), (0x1FAEF, 0x1FAEF),
    (0x1FBCB, 0x1FBEF), (0x1FBFA, 0x1FBFA), (0x2B73A, 0x2B73F), (0x2CEA2, 0x2CEAD),
    (0x2EBF0, 0x2EE5D), (0x323B0, 0x33479),
]

# Spacing marks that are Grapheme_Extend since Unicode 16 (Kannada, Tagalog,
# Balinese, Javanese, ... vowel signs and viramas), escaped by rustc 1.95.
RUSTC_ESCAPED = [
    (0xCC0, 0xCC0), (0xCC7, 0xCC8), (0xCCA, 0xCCB), (0x1715, 0x1715), (0x1734, 0x1734),
    (0x1B3B, 0x1B3B), (0x1B3D, 0x1B3D), (0x1B43, 0x1B44), (0x1BAA, 0x1BAA), (0x1BF2, 0x1BF3),
    (0xA953, 0xA953), (0xA9C0, 0xA9C0), (0x111C0, 0x111C0), (0x11235, 0x11235),
    (0x1134D, 0x1134D), (0x116B6, 0x116B6), (0x1193D, 0x1193D), (0x11F41, 0x11F41),
    (0x16FF0, 0x16FF1), (0x1D166, 0x1D166), (0x1D16D, 0x1D16D),
]

ESCAPED_CATEGORIES = {"Cc", "Cf", "Cs", "Co", "Cn", "Zl", "Zp", "Zs"}
SHORT_ESCAPES = {0x0, 0x9, 0xA, 0xD}


def package_escaped(ucd):
    """The escaped scalars by the package's data alone."""
    category = {}
    first = None
    for line in open(os.path.join(ucd, "UnicodeData.txt"), encoding="utf-8"):
        f = line.split(";")
        cp = int(f[0], 16)
        if f[1].endswith("First>"):
            first = cp
        elif f[1].endswith("Last>"):
            for c in range(first, cp + 1):
                category[c] = f[2]
        else:
            category[cp] = f[2]
    extend = set()
    for line in open(os.path.join(ucd, "DerivedCoreProperties.txt"), encoding="utf-8"):
        parts = [p.strip() for p in line.split("#")[0].split(";")]
        if len(parts) != 2 or parts[1] != "Grapheme_Extend":
            continue
        first, _, last = parts[0].partition("..")
        extend.update(range(int(first, 16), int(last or first, 16) + 1))
    out = set()
    for c in range(0x110000):
        if 0xD800 <= c <= 0xDFFF or c in SHORT_ESCAPES:
            continue
        if (category.get(c, "Cn") in ESCAPED_CATEGORIES and c != 0x20) or c in extend:
            out.add(c)
    return out


def unicode_version(ucd):
    readme = os.path.join(ucd, "ReadMe.txt")
    if os.path.exists(readme):
        for line in open(readme, encoding="utf-8"):
            if "Version" in line and "Unicode Standard" in line:
                return line.split("Version")[1].split("of")[0].strip()
    return "unknown"


def as_ranges(scalars):
    out = []
    for c in sorted(scalars):
        if out and out[-1][1] == c - 1:
            out[-1][1] = c
        else:
            out.append([c, c])
    return out


def main():
    ucd = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode"
    escaped = package_escaped(ucd)
    for first, last in RUSTC_PRINTED:
        escaped.difference_update(range(first, last + 1))
    for first, last in RUSTC_ESCAPED:
        escaped.update(range(first, last + 1))
    ranges = as_ranges(escaped)

    w = sys.stdout.write
    w("// Generated by core/text/gen_escape.py from the Unicode Character Database\n")
    w("// %s (Debian's unicode-data) with %d ranges read off rustc 1.95.\n"
      % (unicode_version(ucd), len(RUSTC_PRINTED) + len(RUSTC_ESCAPED)))
    w("// Do not edit; run the generator.\n")
    w('#include "text/escape_table.h"\n\nnamespace tandril {\nnamespace detail {\n\n')
    w("// clang-format off\n")
    w("const scalar_range escaped_ranges[] = {\n")
    for i in range(0, len(ranges), 4):
        w("    " + " ".join("{0x%x, 0x%x}," % (a, b) for a, b in ranges[i:i + 4]) + "\n")
    w("};\nconst std::size_t escaped_range_count = %d;\n" % len(ranges))
    w("// clang-format on\n\n}  // namespace detail\n}  // namespace tandril\n")


if __name__ == "__main__":
    main()
