#!/usr/bin/env python3
"""Checks escape_table.cc against rustc itself: a throwaway proc macro
writes `proc_macro::Literal::string` of every scalar, alone and after a
letter, and each must be the scalar as it is, one of the short escapes
(`\\0 \\t \\r \\n \\" \\\\`) or `\\u{...}` exactly where the table says so.
Development time only; needs rustc and Debian's unicode-data.

    python3 core/text/check_escape.py [--additions]

--additions also prints what gen_escape.py's RUSTC_PRINTED and
RUSTC_ESCAPED should hold. Prints the differences, if any, and exits 1 when
there are some.
"""
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import gen_escape  # noqa: E402

PROBE = r'''
extern crate proc_macro;
use proc_macro::{Literal, TokenStream};

#[proc_macro]
pub fn probe(_: TokenStream) -> TokenStream {
    let mut out = String::new();
    for c in (0u32..=0x10ffff).filter_map(char::from_u32) {
        let alone = Literal::string(&c.to_string()).to_string();
        let after = Literal::string(&format!("a{c}")).to_string();
        let inner = &alone[1..alone.len() - 1];
        let shape = if inner.chars().eq(std::iter::once(c)) {
            "as-is"
        } else if inner == format!("\\u{{{:x}}}", c as u32) {
            "escaped"
        } else if ["\\0", "\\t", "\\r", "\\n", "\\\"", "\\\\"].contains(&inner) {
            "short"
        } else {
            "other"
        };
        let same = if after == format!("\"a{}", &alone[1..]) { "same" } else { "differs" };
        out.push_str(&format!("{:x} {} {}\n", c as u32, shape, same));
    }
    std::fs::write(std::env::var("PROBE_OUT").unwrap(), out).unwrap();
    TokenStream::new()
}
'''


def table():
    text = open(os.path.join(HERE, "escape_table.cc"), encoding="utf-8").read()
    out = set()
    for a, b in re.findall(r"\{0x([0-9a-f]+), 0x([0-9a-f]+)\}", text):
        out.update(range(int(a, 16), int(b, 16) + 1))
    return out


def rustc_shapes():
    with tempfile.TemporaryDirectory() as tmp:
        macro = os.path.join(tmp, "probe.rs")
        user = os.path.join(tmp, "user.rs")
        out = os.path.join(tmp, "shapes.txt")
        open(macro, "w").write(PROBE)
        open(user, "w").write("probe::probe!();\n")
        subprocess.run(["rustc", "--edition", "2021", "--crate-type", "proc-macro", "-O",
                        "--crate-name", "probe", macro, "--out-dir", tmp], check=True)
        lib = [f for f in os.listdir(tmp) if f.startswith("libprobe")][0]
        subprocess.run(["rustc", "--edition", "2021", "--crate-type", "lib", "--emit=metadata",
                        "--extern", "probe=" + os.path.join(tmp, lib), user, "--out-dir", tmp],
                       check=True, env=dict(os.environ, PROBE_OUT=out))
        return [line.split() for line in open(out)]


def show(ranges):
    return ", ".join("(0x%X, 0x%X)" % (a, b) for a, b in ranges)


def main():
    version = subprocess.run(["rustc", "--version"], capture_output=True, text=True).stdout
    print("rustc:", version.strip())
    faults = 0
    escaped = set()
    for cp, shape, same in rustc_shapes():
        c = int(cp, 16)
        if shape == "other" or same != "same":
            print("U+%04X: Literal::string writes it %s, %s after a letter" % (c, shape, same))
            faults += 1
        if shape == "escaped":
            escaped.add(c)
    ours = table()
    for a, b in gen_escape.as_ranges(escaped - ours):
        print("rustc escapes U+%04X..U+%04X, the table does not" % (a, b))
        faults += 1
    for a, b in gen_escape.as_ranges(ours - escaped):
        print("the table escapes U+%04X..U+%04X, rustc does not" % (a, b))
        faults += 1
    if "--additions" in sys.argv:
        package = gen_escape.package_escaped("/usr/share/unicode")
        print("RUSTC_PRINTED:", show(gen_escape.as_ranges(package - escaped)))
        print("RUSTC_ESCAPED:", show(gen_escape.as_ranges(escaped - package)))
    print("%d scalars escaped by rustc, %d differences" % (len(escaped), faults))
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
