#!/bin/sh
# Regenerates the seeds of the token and ABI fuzz targets: translations of
# the Rust sources of the source target's corpus and of the derive fixtures,
# byte-code programs that use the token target's templates (token_code.h),
# and token records that break the ABI's contract one field at a time.
#   fuzz/make_corpus.sh   (needs the test build, $TANDRIL_BUILD/debug, made first)
# The source target's corpus is written by hand; this never touches it.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
seed="${TANDRIL_BUILD:-$here/../target/cmake}/debug/fuzz/fuzz_seed"
[ -x "$seed" ] || { echo "no $seed: build the root project first" >&2; exit 2; }
for target in tokens abi; do
  out="$here/corpus/fuzz_$target"
  rm -rf "$out"
  mkdir -p "$out"
  for src in "$here"/corpus/fuzz_source/*.rs "$here"/../core/tests/fixtures/*/*.rs; do
    [ -f "$src" ] || continue
    name="$(basename "$(dirname "$src")")_$(basename "$src" .rs)"
    "$seed" "$target" "$src" "$out/$name" 2>/dev/null || rm -f "$out/$name"
  done
done

python3 - "$here/corpus/fuzz_tokens" "$here/../core/syntax/token.h" <<'PY'
import sys, os, re
out = sys.argv[1]
# op codes and table indices of token_code.h
OPEN, CLOSE, IDENT, IDENT_INLINE, PUNCT, LITERAL, STRING_INLINE, ATTRIBUTE, VARIANT, HEADER, REPEAT, NEST = range(12)
E, RED, GREEN, BLUE, A, RUSTFMT, SKIP = 25, 27, 28, 29, 30, 65, 66
# the punctuation alphabet, read from where the core declares it
PUNCTS = re.search(r'punct_chars = "([^"]*)"', open(sys.argv[2]).read()).group(1)
def punct(c, joint=False): return [PUNCT, PUNCTS.index(c) + (32 if joint else 0)]
enum_e = [HEADER, 0, E, 0]                      # enum E {   (left open)
def helper_item(shape):  # the bytes one item of a helper attribute reads
    key, form = shape % 8, (shape >> 3) % 4
    return [shape] + ([0] if key in (2, 3) else []) + ([0] if form in (0, 3) else [])
programs = {
    # #[tandril(alias = "a", name = "Red")] Red, #[none(tandril(alias = "two words"))] Green,
    # #[doc = " doc line"] #[doc = none(r" doc")] Blue, then Blue, a thousand times
    "templates": enum_e + [ATTRIBUTE, 1, 8, 0, 0, 1, 2, VARIANT, RED, 0,
                           ATTRIBUTE, 33, 4, 0, 3, VARIANT, GREEN, 0,
                           ATTRIBUTE, 6, 25, ATTRIBUTE, 70, 7, VARIANT, BLUE, 0,
                           REPEAT, 250, REPEAT, 2],
    # every header shape with one variant
    "headers": sum(([HEADER, s0, E, s2, VARIANT, A, 0, CLOSE]
                    for s0 in (1, 2, 3, 4, 5, 8, 16, 24, 32, 40) for s2 in (0, 1, 2, 3, 4, 8, 16, 32, 64, 96)), []),
    # enum E { A = ((((1)))) } nested 4,000 deep in parentheses, B }
    "deep_discriminant": enum_e + [IDENT, A, PUNCT, 0, LITERAL, 16, NEST, 250, 1, 0]
                         + punct(",") + [VARIANT, BLUE, 0],
    # enum E { #[rustfmt::skip[[[...]]]] A }
    "deep_attribute": enum_e + punct("#") + [OPEN, 2, IDENT, RUSTFMT] + punct(":", True) + punct(":")
                      + [IDENT, SKIP, OPEN, 0, CLOSE, NEST, 250, 1, 2, CLOSE, VARIANT, A, 0],
    # enum E { #[tandril(alias = none(none(...("a"))))] A } through invisible groups
    "deep_none_literal": enum_e + punct("#") + [OPEN, 2, IDENT, 3, OPEN, 0, IDENT, 4] + punct("=")
                         + [LITERAL, 0, NEST, 125, 1, 3, CLOSE, CLOSE, VARIANT, A, 0],
    # 2,000 variants with an alias each, as far as the token limit allows
    "many_variants": enum_e + [ATTRIBUTE, 1, 4, 0, 0, VARIANT, A, 0, REPEAT, 200, REPEAT, 10],
    # enum E<none('a), T: none('a)> { A }: lifetimes as $l:lifetime leaves them
    "lifetime_fragments": [IDENT, 0, IDENT, E] + punct("<") + [OPEN, 3] + punct("'", True)
                          + [IDENT, 45, CLOSE] + punct(",") + [IDENT, 42] + punct(":") + [OPEN, 3]
                          + punct("'", True) + [IDENT, 45, CLOSE] + punct(">")
                          + [OPEN, 1, VARIANT, A, 0, CLOSE],
    # every helper item shape, one attribute each
    "helper_items": enum_e + sum(([ATTRIBUTE, 1, 4 + shape % 3] + helper_item(shape) + [VARIANT, A, 0]
                                  for shape in range(256)), []),
}
for name, code in programs.items():
    with open(os.path.join(out, "program_" + name), "wb") as f:
        f.write(bytes(code))
PY

python3 - "$here/corpus/fuzz_abi" <<'PY'
import struct, sys, os
out = sys.argv[1]
GROUP, IDENT, PUNCT, LITERAL = range(4)
def call(records, span_count=8, flags=0):
    """records: (kind, flag, ch, span, size, text or None, or a group's closing
    span, which takes the text length's place); texts pooled."""
    pool, body = b"", b""
    for kind, flag, ch, span, size, text in records:
        if kind == GROUP:
            body += struct.pack("<BBBBIIII", kind, flag, ch, 1, span, size, 0, text)
            continue
        mode = 1 if text is None else 0
        t = text or b""
        body += struct.pack("<BBBBIIII", kind, flag, ch, mode, span, size, len(pool), len(t))
        pool += t
    return struct.pack("<IBH", span_count, flags, len(records)) + body + pool
def enum(variant=b"A", change={}):
    """enum E { #[tandril(alias = "x")] VARIANT }, one record changed by `change`."""
    r = [[IDENT, 0, 0, 1, 0, b"enum"], [IDENT, 0, 0, 2, 0, b"E"], [GROUP, 1, 0, 3, 8, 7],
         [PUNCT, 0, ord("#"), 4, 0, None], [GROUP, 2, 0, 4, 5, 6], [IDENT, 0, 0, 5, 0, b"tandril"],
         [GROUP, 0, 0, 5, 3, 6], [IDENT, 0, 0, 6, 0, b"alias"], [PUNCT, 0, ord("="), 6, 0, None],
         [LITERAL, 0, 0, 7, 0, b'"x"'], [IDENT, 0, 0, 7, 0, variant]]
    for (index, field), value in change.items():
        r[index][field] = value
    return [tuple(x) for x in r]
KIND, FLAG, CH, SPAN, SIZE, TEXT = range(6)
seeds = {
    "valid": call(enum()),
    # identifier text that no lexer makes: the default literal must escape it
    "ident_needs_escapes": call(enum(b'a"\\\n\r\t\x00\x01\x7f\xc3\xa9')),
    "unknown_kind": call(enum(change={(10, KIND): 9})),
    "unknown_delimiter": call(enum(change={(2, FLAG): 4})),
    "unknown_spacing": call(enum(change={(3, FLAG): 2})),
    "unknown_punct_char": call(enum(change={(8, CH): ord("a")})),
    "no_punct_char": call(enum(change={(8, CH): 0})),
    "group_past_parent": call(enum(change={(6, SIZE): 4})),
    "group_past_end": call(enum(change={(2, SIZE): 9})),
    "span_out_of_range": call(enum(change={(9, SPAN): 8})),
    "close_span_out_of_range": call(enum(change={(2, TEXT): 8})),
    "no_spans": call(enum(), span_count=0),
    "no_records_no_spans": call([], span_count=0),
    "text_missing": call(enum(change={(1, TEXT): None})),
    "text_empty": call(enum(change={(9, TEXT): b""})),
    "text_not_utf8": call(enum(b"A\xff")),
    "text_surrogate": call(enum(b"\xed\xa0\x80")),
    "text_overlong": call(enum(b"\xc0\x80")),
    "no_records": call([], flags=1),
    "no_output": call(enum(), flags=2),
}
for name, data in seeds.items():
    with open(os.path.join(out, "records_" + name), "wb") as f:
        f.write(data)
PY
