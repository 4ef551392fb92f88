"""Writes the user crates the benchmarks compile: the same enums for the derive,
for its expansion written out by hand, and for the peer (strum 0.19); and a
small program on clap's derive, alone or with one of the two.
It only writes files; bench.py builds and times them."""

import os

# Every third variant carries one extra valid value.
ALIAS_EVERY = 3


def variant_name(i):
    return "V%d" % i


def alias_text(enum, i):
    return "%s-alias-%d" % (enum.lower(), i)


def doc_text(enum, i):
    # As rustc hands `/// text` to a derive: the blank after the slashes stays.
    return " Describes variant %d of %s." % (i, enum)


def has_alias(i):
    return i % ALIAS_EVERY == ALIAS_EVERY - 1


def enum_list(shape):
    """`shape` is (enum count, variants per enum); names E0, E1, ..."""
    count, variants = shape
    return [("E%d" % k, variants) for k in range(count)]


# The enums, one flavour each.

def tandril_enum(enum, n):
    out = ["#[derive(Tandril)]", "pub enum %s {" % enum]
    for i in range(n):
        out.append("    ///%s" % doc_text(enum, i))
        if has_alias(i):
            out.append('    #[tandril(alias = "%s")]' % alias_text(enum, i))
        out.append("    %s," % variant_name(i))
    out.append("}")
    return "\n".join(out) + "\n"


def plain_enum(enum, n):
    out = ["pub enum %s {" % enum]
    for i in range(n):
        out.append("    ///%s" % doc_text(enum, i))
        out.append("    %s," % variant_name(i))
    out.append("}")
    return "\n".join(out) + "\n"


def strum_enum(enum, n):
    # The 0.19 idiom: `to_string` keeps the identifier as the display text and a
    # valid value, `serialize` adds the alias, `message` carries the
    # description. 0.19 has no case-insensitive parsing.
    out = ["#[derive(EnumString, Display, EnumVariantNames, EnumMessage)]", "pub enum %s {" % enum]
    for i in range(n):
        out.append("    ///%s" % doc_text(enum, i))
        if has_alias(i):
            out.append('    #[strum(message = "%s", to_string = "%s", serialize = "%s")]'
                       % (doc_text(enum, i), variant_name(i), alias_text(enum, i)))
        else:
            out.append('    #[strum(message = "%s")]' % doc_text(enum, i))
        out.append("    %s," % variant_name(i))
    out.append("}")
    return "\n".join(out) + "\n"


def values_of(enum, i):
    vals = [variant_name(i)]
    if has_alias(i):
        vals.append(alias_text(enum, i))
    return vals


def quoted(text):
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')


def expansion(enum, n):
    """The derive's three items for `tandril_enum(enum, n)`, written out the
    way a developer would type them."""
    values = []
    for i in range(n):
        values.extend((quoted(v), i) for v in values_of(enum, i))
    out = ["impl ::std::str::FromStr for %s {" % enum,
           "    type Err = String;",
           "    fn from_str(s: &str) -> ::std::result::Result<Self, Self::Err> {"]
    if len(values) > TABLE_LIMIT:
        out += from_str_table(enum, values)
    else:
        out.append("        match s {")
        for lit, i in values:
            out.append("            %s | _ if s.eq_ignore_ascii_case(%s) => Ok(%s::%s)," % (lit, lit, enum, variant_name(i)))
        out.append("            _ => {")
        out.append("                let values = [%s];" % "".join("%s, " % lit for lit, _ in values).rstrip(" "))
        out.append('                Err(format!("valid values: {}", values.join(" ,")))')
        out.append("            }")
        out.append("        }")
    out += ["    }", "}"]
    out += ["impl ::std::fmt::Display for %s {" % enum,
            "    fn fmt(&self, f: &mut ::std::fmt::Formatter<'_>) -> ::std::fmt::Result {",
            "        match *self {"]
    for i in range(n):
        out.append('            %s::%s => write!(f, "%s"),' % (enum, variant_name(i), variant_name(i)))
    out += ["        }", "    }", "}"]
    out += ["impl %s {" % enum,
            "    #[allow(dead_code)]",
            '    #[doc = r" Returns an array of valid values which can be converted into this enum."]',
            "    pub fn variants() -> [&'static str; %dusize] {" % len(values),
            "        [%s]" % "".join("%s, " % lit for lit, _ in values).rstrip(" "),
            "    }",
            "    #[allow(dead_code)]",
            '    #[doc = r" Returns an array of touples (variants, description)"]',
            "    pub fn descriptions() -> [(&'static [&'static str], &'static [&'static str]); %dusize] {" % n,
            "        ["]
    for i in range(n):
        names = ", ".join(quoted(v) for v in values_of(enum, i))
        out.append("            (&[%s], &[%s])," % (names, quoted(doc_text(enum, i))))
    out += ["        ]", "    }", "}"]
    return "\n".join(out) + "\n"


# Past this many valid values the derive writes `from_str` as a table.
TABLE_LIMIT = 256


def folded_hash(text):
    """FNV-1a over the UTF-8 bytes with ASCII letters lowered, as the table's
    `from_str` hashes its input."""
    h = 2166136261
    for b in text.encode():
        h = ((h ^ (b + 32 if 65 <= b <= 90 else b)) * 16777619) & 0xffffffff
    return h


def from_str_table(enum, values):
    """The body of the table's `from_str`: the values, the open-addressed
    slots of their hashes (at most two thirds full, the first of case-equal
    values kept), the probe loop and the match on the index."""
    texts = [v for v, _ in values_text(values)]
    n = len(texts)
    count = 4
    while count < n + n // 2:
        count *= 2
    slots = [n] * count
    for k, text in enumerate(texts):
        at = folded_hash(text) & (count - 1)
        while slots[at] != n and texts[slots[at]].lower() != text.lower():
            at = (at + 1) & (count - 1)
        if slots[at] == n:
            slots[at] = k
    out = ["        const VALUES: [&str; %dusize] = [%s];" % (n, "".join("%s, " % lit for lit, _ in values).rstrip(" ")),
           "        const SLOTS: [u32; %dusize] = [%s];" % (count, "".join("%d, " % k for k in slots).rstrip(" ")),
           "        let mut hash: u32 = 2166136261;",
           "        for b in s.bytes() {",
           "            hash = ::std::ops::BitXor::bitxor(hash, b.to_ascii_lowercase() as u32).wrapping_mul(16777619);",
           "        }",
           "        let mut at = hash as usize & %d;" % (count - 1),
           "        let mut found = %d;" % n,
           "        while SLOTS[at] < %d {" % n,
           "            let k = SLOTS[at] as usize;",
           "            if s.eq_ignore_ascii_case(VALUES[k]) {",
           "                found = k;",
           "                break;",
           "            }",
           "            at = at.wrapping_add(1) & %d;" % (count - 1),
           "        }",
           "        match found {"]
    for k, (_, i) in enumerate(values):
        out.append("            %d => Ok(%s::%s)," % (k, enum, variant_name(i)))
    out.append("            _ => Err(String::from(%s))," % quoted("valid values: " + " ,".join(texts)))
    out.append("        }")
    return out


def values_text(values):
    """(text, variant) of (literal, variant): the benchmark's literals need no escapes."""
    return [(lit[1:-1], i) for lit, i in values]


# The uses in main: parse, display and list, so that nothing is dead.

def tandril_use(enum):
    return """fn use_%(l)s(s: &str) -> usize {
    let shown = match <%(e)s as ::std::str::FromStr>::from_str(s) {
        Ok(v) => v.to_string(),
        Err(e) => e,
    };
    let rows: usize = %(e)s::descriptions().iter().map(|(n, d)| n.len() + d.len()).sum();
    shown.len() + %(e)s::variants().len() + rows
}
""" % {"e": enum, "l": enum.lower()}


def strum_use(enum):
    return """fn use_%(l)s(s: &str) -> usize {
    let shown = match <%(e)s as ::std::str::FromStr>::from_str(s) {
        Ok(v) => format!("{}{}", v, v.get_message().unwrap_or("")),
        Err(e) => e.to_string(),
    };
    shown.len() + %(e)s::VARIANTS.len()
}
""" % {"e": enum, "l": enum.lower()}


def main_fn(enums):
    calls = "".join("    n += use_%s(&arg);\n" % e.lower() for e, _ in enums)
    return ("fn main() {\n    let arg = std::env::args().nth(1).unwrap_or_default();\n"
            "    let mut n = 0usize;\n%s    println!(\"{}\", n);\n}\n" % calls)


def derive_items(flavour, enums):
    """The enums of one flavour with their uses, and the imports they need."""
    parts = []
    if flavour == "tandril":
        parts.append("use tandril::Tandril;\n")
        for e, n in enums:
            parts += [tandril_enum(e, n), tandril_use(e)]
    elif flavour == "hand":
        for e, n in enums:
            parts += [plain_enum(e, n), expansion(e, n), tandril_use(e)]
    elif flavour == "strum":
        parts.append("use strum::{EnumMessage, VariantNames};\n"
                     "use strum_macros::{Display, EnumMessage, EnumString, EnumVariantNames};\n")
        for e, n in enums:
            parts += [strum_enum(e, n), strum_use(e)]
    else:
        raise ValueError(flavour)
    return parts


def main_rs(flavour, shape):
    enums = enum_list(shape)
    return "\n".join(derive_items(flavour, enums) + [main_fn(enums)])


def cargo_toml(name, flavour, other_deps=""):
    deps = other_deps + {
        # from the benchmark's registry, which holds the snapshot packaged
        "tandril": 'tandril = "0.1"\n',
        "hand": "",
        "plain": "",
        "strum": 'strum = "0.19"\nstrum_macros = "0.19"\n',
    }[flavour]
    return ('[package]\nname = "%s"\nversion = "0.1.0"\nedition = "2021"\npublish = false\n\n'
            "[dependencies]\n%s\n[workspace]\n" % (name, deps))


# The clap crates: a small command-line program on clap's derive, alone or
# with the enum above derived by a second derive.

CLAP_DEP = 'clap = { version = "4", features = ["derive"] }\n'

CLAP_ARGS = """/// Greets a few times and parses one value.
#[derive(Parser)]
#[command(version, about)]
struct Args {
    /// Whom to greet
    #[arg(short, long, default_value = "world")]
    name: String,
    /// How many times
    #[arg(short, long, default_value_t = 1)]
    count: u32,
    /// Say more
    #[arg(short, long)]
    verbose: bool,
    /// The value to parse
    #[arg(long, default_value = "V2")]
    value: String,
    /// Input files
    files: Vec<String>,
}
"""


def clap_main_rs(second, shape):
    """main.rs of a clap crate; `second` is "plain" (clap alone), or "strum" or
    "tandril" for the enums of main_rs, parsed from the --value option."""
    enums = [] if second == "plain" else enum_list(shape)
    parts = ["use clap::Parser;\n"] + (derive_items(second, enums) if enums else []) + [CLAP_ARGS]
    uses = "".join(" + use_%s(&args.value)" % e.lower() for e, _ in enums)
    parts.append("fn main() {\n    let args = Args::parse();\n"
                 "    let n = args.count as usize * args.name.len() + args.files.len() + args.verbose as usize%s;\n"
                 "    println!(\"{}\", n);\n}\n" % uses)
    return "\n".join(parts)


def write_clap_crate(directory, name, second, shape):
    os.makedirs(os.path.join(directory, "src"), exist_ok=True)
    write_if_changed(os.path.join(directory, "Cargo.toml"), cargo_toml(name, second, CLAP_DEP))
    write_if_changed(os.path.join(directory, "src", "main.rs"), clap_main_rs(second, shape))
    return directory


def write_if_changed(path, text):
    try:
        with open(path) as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w") as f:
        f.write(text)


def write_crate(directory, name, flavour, shape, main_text=None):
    """Writes a cargo crate; `main_text` overrides the generated main.rs."""
    os.makedirs(os.path.join(directory, "src"), exist_ok=True)
    write_if_changed(os.path.join(directory, "Cargo.toml"), cargo_toml(name, flavour))
    write_if_changed(os.path.join(directory, "src", "main.rs"),
                     main_text if main_text is not None else main_rs(flavour, shape))
    return directory


if __name__ == "__main__":
    import sys
    # Handy by hand: gen.py FLAVOUR ENUMS VARIANTS > main.rs
    flavour, count, variants = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    sys.stdout.write(main_rs(flavour, (count, variants)))
