#![doc = include_str!("../README.md")]

// This file is only the binding to the compiler: it flattens the derive
// input into token records, hands them to the C++ core, and rebuilds the
// core's records into tokens. Everything Tandril knows lives in the core.

extern crate proc_macro;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::os::raw::{c_int, c_void};

// The codes of `core/abi/tandril.h`.
const KIND_GROUP: u8 = 0;
const KIND_IDENT: u8 = 1;
const KIND_PUNCT: u8 = 2;
const KIND_LITERAL: u8 = 3;
const KIND_COPY: u8 = 4;
const DELIM_PARENTHESIS: u8 = 0;
const DELIM_BRACE: u8 = 1;
const DELIM_BRACKET: u8 = 2;
const DELIM_NONE: u8 = 3;
const SPACING_ALONE: u8 = 0;
const SPACING_JOINT: u8 = 1;
const STATUS_OK: c_int = 0;
/// By byte: whether a punctuation record may hold it, as the core's token
/// model declares them: what `Punct::new` accepts. A table, as a lookup costs
/// an index where the binding runs unoptimised.
const PUNCT_CHARS: [bool; 256] = punct_chars();

const fn punct_chars() -> [bool; 256] {
    let chars = b"=<>!~+-*/%^&|@.,;:#$?'";
    let mut table = [false; 256];
    let mut i = 0;
    while i < chars.len() {
        table[chars[i] as usize] = true;
        i += 1;
    }
    table
}

/// One token record, as `core/abi/tandril.h` lays it out (and asserts there).
#[repr(C)]
#[derive(Clone, Copy)]
struct RawToken {
    kind: u8,
    flag: u8,
    ch: u8,
    copied: u8,
    span: u32,
    size: u32,
    span_close: u32,
    text: *const u8,
    text_len: usize,
}

// Four bytes, three 32-bit words, a pointer and a size: the header's layout.
const _: () = assert!(std::mem::size_of::<RawToken>() == 16 + 2 * std::mem::size_of::<usize>());

/// What an expansion gives back, as `core/abi/tandril.h` lays it out (and
/// asserts there).
#[repr(C)]
struct RawOutput {
    tokens: *const RawToken,
    token_count: usize,
    message: *const u8,
    message_len: usize,
    owner: *mut c_void,
}

// Pointers and sizes alternating, the owner last: the header's layout.
const _: () = assert!(std::mem::size_of::<RawOutput>() == 5 * std::mem::size_of::<usize>());

extern "C" {
    fn tandril_expand(tokens: *const RawToken, count: usize, span_count: u32, out: *mut RawOutput) -> c_int;
    fn tandril_release(out: *mut RawOutput);
}

/// The input as records, and the input's own tokens for the output's copies
/// of them. `text` holds every identifier's and literal's text, one after
/// another, and the records point into it.
struct Flat {
    records: Vec<RawToken>,
    /// By span index.
    spans: Vec<Place>,
    text: TextBuffer,
    /// The address of the texts in `text`, once they are complete.
    text_at: usize,
}

/// A span of the input, and the identifier or literal of the input with it.
struct Place {
    span: Span,
    kept: Option<Kept>,
}

/// An input token, and where its text lies in `Flat::text`.
struct Kept {
    tree: TokenTree,
    at: usize,
    len: usize,
}

/// Derives `FromStr`, `Display`, `variants()` and `descriptions()` for an
/// enum whose variants carry no data.
///
/// ```
/// use tandril::Tandril;
///
/// #[derive(Tandril, Debug, PartialEq)]
/// enum Roast {
///     /// Bright and acidic
///     Light,
///     /// Bold and bitter
///     #[tandril(alias = "french")]
///     Dark,
///     #[tandril(name = "house")]
///     HouseBlend,
/// }
///
/// assert_eq!("dark".parse::<Roast>(), Ok(Roast::Dark));
/// assert_eq!(Roast::HouseBlend.to_string(), "HouseBlend");
/// assert_eq!(Roast::variants(), ["Light", "Dark", "french", "house"]);
/// ```
///
/// # What is generated
///
/// Each variant has *valid values*: its identifier's text, or the last
/// `name` given for it in its place, then one value per `alias`, in source
/// order. Three items are generated beside the enum, in this order (`E` is
/// the enum, `N` the number of valid values, `M` of variants):
///
/// **`impl ::std::str::FromStr for E`**, with `type Err = String`. The
/// first valid value that equals the input, ASCII letters compared without
/// regard to case (`eq_ignore_ascii_case`), gives its variant; other letters
/// and blanks must match exactly. Otherwise the error lists every valid
/// value after `valid values: `, joined by `" ,"`.
///
/// ```
/// # use tandril::Tandril;
/// # #[derive(Tandril, Debug, PartialEq)]
/// # enum Roast { Light, #[tandril(alias = "french")] Dark, #[tandril(name = "house")] HouseBlend }
/// assert_eq!("FRENCH".parse::<Roast>(), Ok(Roast::Dark));
/// assert_eq!("House".parse::<Roast>(), Ok(Roast::HouseBlend));
/// // `name` took the identifier's place.
/// let all = "valid values: Light ,Dark ,french ,house";
/// assert_eq!("HouseBlend".parse::<Roast>(), Err(all.to_string()));
/// assert_eq!(" dark".parse::<Roast>(), Err(all.to_string()));
/// ```
///
/// **`impl ::std::fmt::Display for E`** writes the variant's identifier as
/// written (`r#type` keeps its prefix), whatever `name` and `alias` say;
/// width and fill are not applied.
///
/// ```
/// # use tandril::Tandril;
/// # #[derive(Tandril, Debug, PartialEq)]
/// # enum Roast { Light, #[tandril(alias = "french")] Dark, #[tandril(name = "house")] HouseBlend }
/// assert_eq!(Roast::Dark.to_string(), "Dark");
/// assert_eq!(format!("[{:>8}]", Roast::Light), "[Light]");
/// ```
///
/// **`impl E { pub fn variants() -> [&'static str; N]; pub fn descriptions()
/// -> [(&'static [&'static str], &'static [&'static str]); M] }`**:
/// `variants()` is every valid value in order; `descriptions()` has a row
/// per variant of its valid values and its documentation lines. The lines
/// are the `#[doc = "..."]` attributes holding one string literal, which
/// `///` and `/** */` comments become, each as written (the blank after
/// `///` stays).
///
/// ```
/// # use tandril::Tandril;
/// # #[derive(Tandril, Debug, PartialEq)]
/// # enum Roast {
/// #     /// Bright and acidic
/// #     Light,
/// #     /// Bold and bitter
/// #     #[tandril(alias = "french")]
/// #     Dark,
/// #     #[tandril(name = "house")]
/// #     HouseBlend,
/// # }
/// let rows = Roast::descriptions();
/// assert_eq!(rows[1], (&["Dark", "french"][..], &[" Bold and bitter"][..]));
/// assert_eq!(rows[2].1.len(), 0);
/// ```
///
/// # The `tandril` attribute
///
/// Read on variants only; on the enum itself it is not read.
///
/// ```text
/// #[tandril(ITEM, ITEM, ...)]   parentheses, brackets or braces; a trailing comma is fine
/// ITEM := alias = LITERAL       one more valid value
///       | name = LITERAL        the first valid value, in place of the identifier's text
///       | PATH                  any other key without a value (`skip`, `a::b`): ignored
/// ```
///
/// Several `tandril` attributes on a variant read as one list, in source
/// order. The literal may be of any kind; one that is not a string is
/// rustc's type error (`expected str`), pointing at it. Two case-equal
/// values are both listed, and the first wins when parsing.
///
/// ```
/// # use tandril::Tandril;
/// #[derive(Tandril, Debug, PartialEq)]
/// enum Milk {
///     #[tandril(name = "whole", alias = "full",)]
///     #[tandril[skip, name = "dairy"]]
///     Dairy,
///     #[tandril{alias = "DAIRY"}]
///     Oat,
/// }
/// assert_eq!(Milk::variants(), ["dairy", "full", "Oat", "DAIRY"]);
/// assert_eq!("Dairy".parse::<Milk>(), Ok(Milk::Dairy));
/// ```
///
/// # Misuse
///
/// The derive fails, as `error: proc-macro derive panicked` with the
/// message below, at the first fault in source order (a variant's fields
/// are checked before its attributes):
///
/// | input | message |
/// |---|---|
/// | a struct or a union | `Only enum supported` |
/// | a variant with fields, `V(u8)` or `V { x: u8 }` (`V()` and `V {}` are fine) | `Only enum with unit variants are supported! ` and, on a second line, `Variant E::V is not an unit variant` |
/// | `#[tandril]` | ``called `Result::unwrap()` on an `Err` value: Error("expected attribute arguments in parentheses: #[tandril(...)]")`` |
/// | `#[tandril = "x"]` | `... Error("expected parentheses: #[tandril(...)]")` |
/// | `#[tandril("x")]` | `... Error("unexpected literal in nested attribute, expected ident")` |
/// | `#[tandril(= "x")]` | `... Error("unexpected token in nested attribute, expected ident")` |
/// | `#[tandril(alias("x"))]`, `#[tandril(alias:: = "x")]` | ``... Error("expected `=`")`` |
/// | `#[tandril(alias = x)]` | `... Error("expected literal token")` |
/// | `#[tandril(alias =)]` | `... Error("unexpected end of input, expected literal token")` |
/// | `#[tandril(other = "x")]`, `#[tandril(a::"x")]` | ``... Error("expected `,`")`` |
///
/// ```compile_fail
/// # use tandril::Tandril;
/// #[derive(Tandril)]
/// enum Shape {
///     Point,
///     Square { side: u8 }, // Variant Shape::Square is not an unit variant
/// }
/// ```
///
/// Generic parameters are not carried into the generated impl headers, so a
/// generic enum does not compile with the derive (rustc asks for the
/// missing generics).
#[proc_macro_derive(Tandril, attributes(tandril))]
pub fn tandril(input: TokenStream) -> TokenStream {
    match expand(input) {
        Ok(output) => output,
        Err(message) => panic!("{}", message),
    }
}

fn expand(input: TokenStream) -> Result<TokenStream, String> {
    let flat = flatten(input);
    let span_count = index32(flat.spans.len())?;
    let mut out = RawOutput {
        tokens: std::ptr::null(),
        token_count: 0,
        message: std::ptr::null(),
        message_len: 0,
        owner: std::ptr::null_mut(),
    };
    // SAFETY: the records and the texts they point at live in `flat` until
    // after the output is rebuilt (output records may point at input texts,
    // which the core does not copy); `out` is released below on every path.
    let status = unsafe { tandril_expand(flat.records.as_ptr(), flat.records.len(), span_count, &mut out) };
    let result = if status == STATUS_OK {
        match output_records(&out) {
            Ok(records) => rebuild(records, &flat),
            Err(message) => Err(message),
        }
    } else {
        Err(read_message(&out))
    };
    // SAFETY: `out` was filled by tandril_expand and is released once.
    unsafe { tandril_release(&mut out) };
    // Only now: the output's copies of input tokens pointed at these.
    drop(flat);
    result
}

/// The output's records, once their count and address hold up: a count
/// without records, or more than the address space holds, is refused.
fn output_records(out: &RawOutput) -> Result<&[RawToken], String> {
    if out.token_count == 0 {
        return Ok(&[]);
    }
    if out.tokens.is_null() {
        return Err("tandril: the core returned a malformed output: token records missing".to_string());
    }
    let fits = out
        .token_count
        .checked_mul(std::mem::size_of::<RawToken>())
        .map_or(false, |bytes| bytes <= isize::MAX as usize);
    if !fits {
        return Err("tandril: the core returned a malformed output: more token records than memory holds".to_string());
    }
    // SAFETY: the core owns `token_count` records at `tokens` until release.
    Ok(unsafe { std::slice::from_raw_parts(out.tokens, out.token_count) })
}

fn read_message(out: &RawOutput) -> String {
    if out.message.is_null() || out.message_len == 0 {
        return "tandril: the core failed without a message".to_string();
    }
    if out.message_len > isize::MAX as usize {
        return "tandril: the core failed with a message longer than memory".to_string();
    }
    // SAFETY: the core owns `message_len` bytes at `message` until release.
    let bytes = unsafe { std::slice::from_raw_parts(out.message, out.message_len) };
    match std::str::from_utf8(bytes) {
        Ok(text) => text.to_string(),
        Err(_) => "tandril: the core failed with a message that is not UTF-8".to_string(),
    }
}

fn index32(n: usize) -> Result<u32, String> {
    match u32::try_from(n) {
        Ok(n) => Ok(n),
        Err(_) => Err("tandril: the input is too large".to_string()),
    }
}

/// Flattens the input pre-order with an explicit stack: the nesting depth of
/// the input never becomes recursion depth here. The texts go into one
/// buffer, and the identifiers and literals themselves are kept.
///
/// Built unoptimised, as every user's dev build builds it, the walk does per
/// token only what it must: the current group's trees are read from a
/// local, span indices are counted in another and written unchecked (each
/// is below the span count, which `expand` refuses beyond `u32`), and texts
/// are copied into room made ahead.
fn flatten(input: TokenStream) -> Flat {
    use std::fmt::Write;
    let mut flat = Flat {
        records: Vec::new(),
        spans: Vec::new(),
        text: TextBuffer {
            bytes: Vec::new(),
            len: 0,
        },
        text_at: 0,
    };
    flat.spans.push(Place {
        span: Span::call_site(),
        kept: None,
    });
    let mut span = 1;
    // `trees` are the current group's (record `group_at`) or, with `outer`
    // empty, the input's; `outer` holds the trees still to walk around them.
    let mut outer: Vec<(proc_macro::token_stream::IntoIter, usize)> = Vec::new();
    let mut trees = input.into_iter();
    let mut group_at = 0;
    loop {
        let tree = match trees.next() {
            Some(tree) => tree,
            None => match outer.pop() {
                Some((parent, parent_at)) => {
                    flat.records[group_at].size = (flat.records.len() - group_at - 1) as u32;
                    trees = parent;
                    group_at = parent_at;
                    continue;
                }
                None => break,
            },
        };
        let mut record = RawToken {
            kind: KIND_PUNCT,
            flag: 0,
            ch: 0,
            copied: 0,
            span: span as u32,
            size: 0,
            span_close: 0,
            text: std::ptr::null(),
            text_len: 0,
        };
        span += 1;
        let at = flat.text.len;
        let (span_of, text_tree) = match tree {
            TokenTree::Punct(punct) => {
                record.flag = match punct.spacing() {
                    Spacing::Joint => SPACING_JOINT,
                    _ => SPACING_ALONE,
                };
                let ch = punct.as_char() as u32;
                record.ch = if ch < 128 { ch as u8 } else { 0 };
                (punct.span(), None)
            }
            TokenTree::Group(group) => {
                record.kind = KIND_GROUP;
                record.flag = match group.delimiter() {
                    Delimiter::Parenthesis => DELIM_PARENTHESIS,
                    Delimiter::Brace => DELIM_BRACE,
                    Delimiter::Bracket => DELIM_BRACKET,
                    Delimiter::None => DELIM_NONE,
                };
                flat.spans.push(Place {
                    span: group.span(),
                    kept: None,
                });
                // Where a fault at the end of the group's contents points.
                record.span_close = span as u32;
                span += 1;
                outer.push((trees, group_at));
                trees = group.stream().into_iter();
                group_at = flat.records.len();
                (group.span_close(), None)
            }
            TokenTree::Ident(ident) => {
                record.kind = KIND_IDENT;
                let _ = write!(flat.text, "{}", ident);
                (ident.span(), Some(TokenTree::Ident(ident)))
            }
            TokenTree::Literal(literal) => {
                record.kind = KIND_LITERAL;
                let _ = write!(flat.text, "{}", literal);
                (literal.span(), Some(TokenTree::Literal(literal)))
            }
        };
        record.text_len = flat.text.len - at;
        let mut kept = None;
        if let Some(tree) = text_tree {
            kept = Some(Kept {
                tree,
                at,
                len: record.text_len,
            });
        }
        flat.spans.push(Place { span: span_of, kept });
        flat.records.push(record);
    }
    // The buffer is complete and moves no more: point the records into it.
    let base = flat.text.bytes.as_ptr();
    flat.text_at = base as usize;
    // Indexing a slice costs no call, where an iterator's `next` does.
    let records = flat.records.as_mut_slice();
    let mut at = 0;
    let mut i = 0;
    while i < records.len() {
        let record = &mut records[i];
        if record.text_len != 0 {
            record.text = base.wrapping_add(at);
            at += record.text_len;
        }
        i += 1;
    }
    flat
}

/// The input's texts, one after another in `bytes[..len]`; the rest of
/// `bytes` is room, zeros. Unoptimised, `Vec::extend_from_slice` costs about
/// 400 instructions a piece (formatting writes a literal in four), and a
/// copy into the room a third of that.
struct TextBuffer {
    bytes: Vec<u8>,
    len: usize,
}

impl std::fmt::Write for TextBuffer {
    fn write_str(&mut self, piece: &str) -> std::fmt::Result {
        let end = self.len + piece.len();
        while self.bytes.len() < end {
            self.bytes.extend_from_slice(&[0; 4096]);
        }
        self.bytes[self.len..end].copy_from_slice(piece.as_bytes());
        self.len = end;
        Ok(())
    }

    // This and `write_fmt` leave out the generic code of the defaults, which
    // every build would compile; no token's `Display` writes a lone char.
    fn write_char(&mut self, c: char) -> std::fmt::Result {
        self.write_str(c.encode_utf8(&mut [0; 4]))
    }

    fn write_fmt(&mut self, args: std::fmt::Arguments) -> std::fmt::Result {
        std::fmt::write(self, args)
    }
}

fn malformed(at: usize, what: &str) -> String {
    let mut message = String::from("tandril: the core returned a malformed token record ");
    message.push_str(&at.to_string());
    message.push_str(": ");
    message.push_str(what);
    message
}

/// Rebuilds the core's records into tokens, checking each record first: a
/// count, size, span index or text that does not hold up fails the derive.
///
/// The binding is built unoptimised, as every user's dev build builds it, so
/// the per-record work is kept to what must be done. One walk checks every
/// record and closes each group at its end, after the groups inside it; a
/// group's trees are then made from its records as the compiler's
/// `FromIterator` takes them (`Trees`), so that an identifier, literal or
/// punctuation is made once, where it is sent, and never waits in a vector.
/// Only built groups wait, in `done`, for the group around them.
// `if let Some(_)` rather than `is_some()`, a call where this is unoptimised.
#[allow(clippy::redundant_pattern_matching)]
fn rebuild(records: &[RawToken], flat: &Flat) -> Result<TokenStream, String> {
    let mut made = Made::new(records.len());
    // The groups that copy records repeat, by record index, once built: a
    // clone is one handle, which the compiler does not decode again.
    let mut copied: Vec<(usize, TokenTree)> = Vec::new();
    let mut done: Vec<Option<TokenTree>> = Vec::new();
    let mut open: Vec<Level> = Vec::new();
    let mut level = Level {
        start: 0,
        end: records.len(),
        groups: 0,
        count: 0,
    };
    let spans = flat.spans.len();
    let mut i = 0;
    loop {
        while i == level.end && !open.is_empty() {
            let at = level.start - 1;
            let record = &records[at];
            let trees = match level.trees(records, &mut done, &copied, flat, &mut made) {
                Some(trees) => trees,
                None => return Err(first_fault(records, flat)),
            };
            let mut group = Group::new(delimiter_of(record.flag), trees);
            group.set_span(flat.spans[record.span as usize].span);
            let tree = TokenTree::Group(group);
            if record.copied == 1 {
                copied.push((at, tree.clone()));
            }
            done.push(Some(tree));
            level = match open.pop() {
                Some(parent) => parent,
                None => break,
            };
        }
        if i == records.len() {
            break;
        }
        if let Some(_) = check(records, i, level.end, spans) {
            return Err(first_fault(records, flat));
        }
        level.count += 1;
        let record = &records[i];
        if record.kind == KIND_GROUP {
            let inner = Level {
                start: i + 1,
                end: i + 1 + record.size as usize,
                groups: done.len(),
                count: 0,
            };
            open.push(std::mem::replace(&mut level, inner));
        }
        i += 1;
    }
    match level.trees(records, &mut done, &copied, flat, &mut made) {
        Some(trees) => Ok(trees),
        None => Err(first_fault(records, flat)),
    }
}

/// A group being rebuilt, or the whole output: its records are from `start`
/// (after the group's own) to `end`, its built groups from `groups` in
/// `done`, and `count` trees are its own.
struct Level {
    start: usize,
    end: usize,
    groups: usize,
    count: usize,
}

impl Level {
    /// The level's trees as one stream, its groups taken out of `done`; None
    /// when a token could not be made.
    fn trees(
        &self,
        records: &[RawToken],
        done: &mut Vec<Option<TokenTree>>,
        copied: &[(usize, TokenTree)],
        flat: &Flat,
        made: &mut Made,
    ) -> Option<TokenStream> {
        let mut faulty = false;
        let trees = Trees {
            records,
            at: self.start,
            end: self.end,
            left: self.count,
            groups: &mut done[self.groups..],
            next_group: 0,
            copied,
            spans: &flat.spans,
            flat,
            made,
            faulty: &mut faulty,
        };
        let stream: TokenStream = trees.collect();
        done.truncate(self.groups);
        if faulty {
            None
        } else {
            Some(stream)
        }
    }
}

/// The trees of one level, made from its checked records one at a time as
/// the stream is collected; its groups were built before it.
struct Trees<'a> {
    records: &'a [RawToken],
    at: usize,
    end: usize,
    left: usize,
    /// The level's groups, each taken as its record comes: a slice and an
    /// index, cheaper to make per group than a `Drain` where this is
    /// unoptimised.
    groups: &'a mut [Option<TokenTree>],
    next_group: usize,
    copied: &'a [(usize, TokenTree)],
    spans: &'a [Place],
    flat: &'a Flat,
    made: &'a mut Made,
    faulty: &'a mut bool,
}

impl Iterator for Trees<'_> {
    type Item = TokenTree;

    fn next(&mut self) -> Option<TokenTree> {
        if self.at >= self.end {
            return None;
        }
        let record = &self.records[self.at];
        self.left -= 1;
        if record.kind == KIND_GROUP {
            self.at += 1 + record.size as usize;
            let group = match self.groups.get_mut(self.next_group) {
                Some(slot) => slot.take(),
                None => None,
            };
            self.next_group += 1;
            if group.is_none() {
                *self.faulty = true;
            }
            return group;
        }
        let i = self.at;
        self.at += 1;
        let span = self.spans[record.span as usize].span;
        if record.kind == KIND_PUNCT {
            let spacing = if record.flag == SPACING_JOINT {
                Spacing::Joint
            } else {
                Spacing::Alone
            };
            let mut punct = Punct::new(record.ch as char, spacing);
            punct.set_span(span);
            return Some(TokenTree::Punct(punct));
        }
        if record.kind == KIND_COPY {
            let tree = find_copied(self.copied, record.size as usize);
            if tree.is_none() {
                *self.faulty = true;
            }
            return tree;
        }
        // Span 0, the call site, is no input token's: most records have it.
        if record.span != 0 {
            if let Some(tree) = input_copy(record, self.flat) {
                return Some(tree);
            }
        }
        if let Some(tree) = self.made.get(record) {
            return Some(tree);
        }
        match make_token(record, span, i) {
            Ok(tree) => {
                self.made.put(record, &tree);
                Some(tree)
            }
            Err(_) => {
                *self.faulty = true;
                self.at = self.end;
                None
            }
        }
    }

    fn size_hint(&self) -> (usize, Option<usize>) {
        (self.left, None)
    }
}

fn delimiter_of(flag: u8) -> Delimiter {
    match flag {
        DELIM_PARENTHESIS => Delimiter::Parenthesis,
        DELIM_BRACE => Delimiter::Brace,
        DELIM_BRACKET => Delimiter::Bracket,
        _ => Delimiter::None,
    }
}

/// The fault of record `i`, which stands in a group (or the output) whose
/// records end at `end`, if it has one that shows without making its token.
fn check(records: &[RawToken], i: usize, end: usize, spans: usize) -> Option<&'static str> {
    let record = &records[i];
    if record.span as usize >= spans {
        return Some("span index out of range");
    }
    match record.kind {
        KIND_GROUP => {
            if record.flag > DELIM_NONE {
                return Some("unknown delimiter");
            }
            match (i + 1).checked_add(record.size as usize) {
                Some(group_end) if group_end <= end => {}
                _ => return Some("group size out of range"),
            }
            if record.copied > 1 {
                return Some("unknown copy mark");
            }
        }
        KIND_COPY => {
            // A group marked as copied that ended before this record.
            let at = record.size as usize;
            let copyable = at < i
                && records[at].kind == KIND_GROUP
                && records[at].copied == 1
                && match (at + 1).checked_add(records[at].size as usize) {
                    Some(group_end) => group_end <= i,
                    None => false,
                };
            if !copyable {
                return Some("copy of no finished group marked as copied");
            }
        }
        KIND_PUNCT => {
            if record.flag > SPACING_JOINT {
                return Some("unknown spacing");
            }
            if !PUNCT_CHARS[record.ch as usize] {
                return Some("unknown punctuation character");
            }
        }
        KIND_IDENT | KIND_LITERAL => {}
        _ => return Some("unknown token kind"),
    }
    None
}

/// The first fault of the records in their order, once a fault showed: the
/// walk above makes a group's tokens only at its end, so the first fault it
/// meets need not be the first record at fault.
fn first_fault(records: &[RawToken], flat: &Flat) -> String {
    // Where each group around record `i` ends (`end` of a `Level`, a type
    // the crate compiles anyway).
    let mut ends: Vec<Level> = Vec::new();
    let mut end = records.len();
    for i in 0..records.len() {
        while i == end {
            end = match ends.pop() {
                Some(level) => level.end,
                None => records.len(),
            };
        }
        if let Some(what) = check(records, i, end, flat.spans.len()) {
            return malformed(i, what);
        }
        let record = &records[i];
        if record.kind == KIND_GROUP {
            ends.push(Level {
                start: 0,
                end,
                groups: 0,
                count: 0,
            });
            end = i + 1 + record.size as usize;
        } else if (record.kind == KIND_IDENT || record.kind == KIND_LITERAL) && input_copy(record, flat).is_none() {
            if let Err(message) = make_token(record, flat.spans[record.span as usize].span, i) {
                return message;
            }
        }
    }
    "tandril: the core returned malformed token records".to_string()
}

fn find_copied(copied: &[(usize, TokenTree)], at: usize) -> Option<TokenTree> {
    for (group, tree) in copied {
        if *group == at {
            return Some(tree.clone());
        }
    }
    None
}

/// The input token that `record` copies: the one with its span, when the
/// record also has that token's kind and points at that token's own text.
/// Cloning it costs no call into the compiler, and it is the token itself.
fn input_copy(record: &RawToken, flat: &Flat) -> Option<TokenTree> {
    let kept = match flat.spans.get(record.span as usize) {
        Some(Place { kept: Some(kept), .. }) => kept,
        _ => return None,
    };
    let same_kind = match kept.tree {
        TokenTree::Ident(_) => record.kind == KIND_IDENT,
        _ => record.kind == KIND_LITERAL,
    };
    if same_kind && record.text as usize == flat.text_at + kept.at && record.text_len == kept.len {
        Some(kept.tree.clone())
    } else {
        None
    }
}

/// An identifier or literal made from the record's text.
fn make_token(record: &RawToken, span: Span, i: usize) -> Result<TokenTree, String> {
    if record.kind == KIND_IDENT {
        let text = match record_text(record) {
            Some(text) => text,
            None => return Err(malformed(i, "identifier text missing or not UTF-8")),
        };
        let bytes = text.as_bytes();
        let ident = if bytes.len() > 2 && bytes[0] == b'r' && bytes[1] == b'#' {
            Ident::new_raw(&text[2..], span)
        } else {
            Ident::new(text, span)
        };
        return Ok(TokenTree::Ident(ident));
    }
    let text = match record_text(record) {
        Some(text) => text,
        None => return Err(malformed(i, "literal text missing or not UTF-8")),
    };
    let mut literal = match plain_string(text) {
        // The same token as lexing the text, without a call into the compiler.
        Some(value) => Literal::string(value),
        None => match text.parse::<Literal>() {
            Ok(literal) => literal,
            Err(_) => return Err(malformed(i, "literal does not lex")),
        },
    };
    literal.set_span(span);
    Ok(TokenTree::Literal(literal))
}

/// The value of a string literal `"..."` of printable ASCII that needs no
/// escape, which `Literal::string` writes back exactly as it was.
fn plain_string(text: &str) -> Option<&str> {
    let bytes = text.as_bytes();
    if bytes.len() < 2 || bytes[0] != b'"' || bytes[bytes.len() - 1] != b'"' {
        return None;
    }
    let value = &bytes[1..bytes.len() - 1];
    for &b in value {
        match b {
            b'"' | b'\\' | b'\'' => return None,
            b' '..=b'~' => {}
            _ => return None,
        }
    }
    Some(&text[1..text.len() - 1])
}

/// Identifiers and literals already made, by the address and length of their
/// text and their span. The core writes every copy of a token with the text
/// of the original, so a repeat (the enum's name, a value in four places, a
/// keyword) is found without reading the text, and making an identifier or
/// lexing a literal, which may be a call into the compiler, is done once. A
/// collision in this direct-mapped table only costs making the token again.
struct Made {
    /// By slot: 0 while empty, else 1 + the index of its token in `made`.
    /// Plain integers, so that the table is allocated zeroed rather than
    /// filled slot by slot, which unoptimised code would do.
    slots: Vec<u32>,
    made: Vec<MadeToken>,
    mask: usize,
}

struct MadeToken {
    text: usize,
    len: usize,
    span: u32,
    kind: u8,
    tree: TokenTree,
}

impl Made {
    /// A table sized to the output: about one slot for every two records,
    /// from 64 slots to 262,144.
    fn new(records: usize) -> Made {
        let bits = (records / 2).max(1).next_power_of_two().trailing_zeros().clamp(6, 18);
        Made {
            slots: vec![0; 1 << bits],
            made: Vec::new(),
            mask: (1 << bits) - 1,
        }
    }

    /// The record's slot. Shifts and exclusive ors only: they cost no call
    /// where the binding runs unoptimised, and cannot overflow. The address's
    /// low bits stay as they are, since a script's words lie a few bytes
    /// apart, and the length goes above them.
    fn slot(&self, record: &RawToken) -> usize {
        let text = record.text as usize;
        (text ^ (text >> 11) ^ ((record.span as usize) << 5) ^ (record.text_len << 9)) & self.mask
    }

    fn get(&self, record: &RawToken) -> Option<TokenTree> {
        let at = self.slots[self.slot(record)] as usize;
        if at == 0 {
            return None;
        }
        let made = &self.made[at - 1];
        if made.text == record.text as usize
            && made.len == record.text_len
            && made.span == record.span
            && made.kind == record.kind
        {
            Some(made.tree.clone())
        } else {
            None
        }
    }

    fn put(&mut self, record: &RawToken, tree: &TokenTree) {
        // A table of more than 2^32 tokens is beyond any output: stop adding.
        let at = match u32::try_from(self.made.len() + 1) {
            Ok(at) => at,
            Err(_) => return,
        };
        let slot = self.slot(record);
        self.made.push(MadeToken {
            text: record.text as usize,
            len: record.text_len,
            span: record.span,
            kind: record.kind,
            tree: tree.clone(),
        });
        self.slots[slot] = at;
    }
}

fn record_text(record: &RawToken) -> Option<&str> {
    if record.text.is_null() || record.text_len == 0 || record.text_len > isize::MAX as usize {
        return None;
    }
    // SAFETY: `text_len` bytes at `text` live until release (the core's own
    // texts) or until `flat` is dropped after it (copies of input tokens),
    // and the caller only uses the text before that.
    let bytes = unsafe { std::slice::from_raw_parts(record.text, record.text_len) };
    std::str::from_utf8(bytes).ok()
}
