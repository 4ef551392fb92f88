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
const DELIM_PARENTHESIS: u8 = 0;
const DELIM_BRACE: u8 = 1;
const DELIM_BRACKET: u8 = 2;
const DELIM_NONE: u8 = 3;
const SPACING_ALONE: u8 = 0;
const SPACING_JOINT: u8 = 1;
const STATUS_OK: c_int = 0;
/// The characters a punctuation record may hold, as the core's token model
/// declares them: what `Punct::new` accepts.
const PUNCT_CHARS: &str = "=<>!~+-*/%^&|@.,;:#$?'";

/// One token record, as `core/abi/tandril.h` lays it out (and asserts there).
#[repr(C)]
#[derive(Clone, Copy)]
struct RawToken {
    kind: u8,
    flag: u8,
    ch: u8,
    reserved: u8,
    span: u32,
    size: u32,
    span_close: u32,
    text: *const u8,
    text_len: usize,
}

// Four bytes, three 32-bit words, a pointer and a size: the header's layout.
const _: () = assert!(std::mem::size_of::<RawToken>() == 16 + 2 * std::mem::size_of::<usize>());

#[repr(C)]
struct RawOutput {
    tokens: *const RawToken,
    token_count: usize,
    message: *const u8,
    message_len: usize,
    owner: *mut c_void,
}

extern "C" {
    fn tandril_expand(tokens: *const RawToken, count: usize, span_count: u32, out: *mut RawOutput) -> c_int;
    fn tandril_release(out: *mut RawOutput);
}

/// The input as records. `texts` owns the bytes the records point at; a
/// `String`'s buffer does not move when the vector holding it grows.
struct Flat {
    records: Vec<RawToken>,
    spans: Vec<Span>,
    texts: Vec<String>,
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
    let flat = flatten(input)?;
    let span_count = u32::try_from(flat.spans.len()).map_err(|_| "tandril: the input is too large".to_string())?;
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
            Ok(records) => rebuild(records, &flat.spans),
            Err(message) => Err(message),
        }
    } else {
        Err(read_message(&out))
    };
    // SAFETY: `out` was filled by tandril_expand and is released once.
    unsafe { tandril_release(&mut out) };
    // Only now: the output's copies of input tokens pointed at these.
    drop(flat.texts);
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

/// Flattens the input pre-order with an explicit stack: the nesting depth of
/// the input never becomes recursion depth here.
fn flatten(input: TokenStream) -> Result<Flat, String> {
    let mut flat = Flat {
        records: Vec::new(),
        spans: vec![Span::call_site()],
        texts: Vec::new(),
    };
    // Each frame: the trees still to walk, and the record of its group.
    let mut stack: Vec<(proc_macro::token_stream::IntoIter, Option<usize>)> = vec![(input.into_iter(), None)];
    while let Some((trees, _)) = stack.last_mut() {
        let tree = match trees.next() {
            Some(tree) => tree,
            None => {
                if let Some((_, Some(at))) = stack.pop() {
                    let held = flat.records.len() - at - 1;
                    flat.records[at].size = u32::try_from(held).map_err(|_| "tandril: the input is too large")?;
                }
                continue;
            }
        };
        let span = u32::try_from(flat.spans.len()).map_err(|_| "tandril: the input is too large")?;
        flat.spans.push(tree.span());
        let mut record = RawToken {
            kind: 0,
            flag: 0,
            ch: 0,
            reserved: 0,
            span,
            size: 0,
            span_close: 0,
            text: std::ptr::null(),
            text_len: 0,
        };
        match tree {
            TokenTree::Group(group) => {
                record.kind = KIND_GROUP;
                // Where a fault at the end of the group's contents points.
                record.span_close = u32::try_from(flat.spans.len()).map_err(|_| "tandril: the input is too large")?;
                flat.spans.push(group.span_close());
                record.flag = match group.delimiter() {
                    Delimiter::Parenthesis => DELIM_PARENTHESIS,
                    Delimiter::Brace => DELIM_BRACE,
                    Delimiter::Bracket => DELIM_BRACKET,
                    Delimiter::None => DELIM_NONE,
                };
                stack.push((group.stream().into_iter(), Some(flat.records.len())));
            }
            TokenTree::Punct(punct) => {
                record.kind = KIND_PUNCT;
                record.flag = match punct.spacing() {
                    Spacing::Joint => SPACING_JOINT,
                    _ => SPACING_ALONE,
                };
                record.ch = u8::try_from(punct.as_char()).unwrap_or(0);
            }
            TokenTree::Ident(ident) => {
                record.kind = KIND_IDENT;
                set_text(&mut record, &mut flat.texts, ident.to_string());
            }
            TokenTree::Literal(literal) => {
                record.kind = KIND_LITERAL;
                set_text(&mut record, &mut flat.texts, literal.to_string());
            }
        }
        flat.records.push(record);
    }
    Ok(flat)
}

fn set_text(record: &mut RawToken, texts: &mut Vec<String>, text: String) {
    record.text = text.as_ptr();
    record.text_len = text.len();
    texts.push(text);
}

/// Rebuilds the core's records into tokens, checking each record first: a
/// count, size, span index or text that does not hold up fails the derive.
fn rebuild(records: &[RawToken], spans: &[Span]) -> Result<TokenStream, String> {
    struct Frame {
        trees: Vec<TokenTree>,
        end: usize,
        delimiter: Delimiter,
        span: Span,
    }
    let bad = |what: &str, at: usize| format!("tandril: the core returned a malformed token record {at}: {what}");
    let mut stack = vec![Frame {
        trees: Vec::new(),
        end: records.len(),
        delimiter: Delimiter::None,
        span: Span::call_site(),
    }];
    let mut made = Made::new(records.len());
    let mut i = 0;
    loop {
        while stack.len() > 1 && stack.last().map_or(false, |f| f.end == i) {
            let frame = stack.pop().expect("frame");
            let mut group = Group::new(frame.delimiter, frame.trees.into_iter().collect());
            group.set_span(frame.span);
            stack.last_mut().expect("parent").trees.push(TokenTree::Group(group));
        }
        if i == records.len() {
            break;
        }
        let record = &records[i];
        let span = *spans
            .get(record.span as usize)
            .ok_or_else(|| bad("span index out of range", i))?;
        let tree = match record.kind {
            KIND_GROUP => {
                let delimiter = match record.flag {
                    DELIM_PARENTHESIS => Delimiter::Parenthesis,
                    DELIM_BRACE => Delimiter::Brace,
                    DELIM_BRACKET => Delimiter::Bracket,
                    DELIM_NONE => Delimiter::None,
                    _ => return Err(bad("unknown delimiter", i)),
                };
                let limit = stack.last().map_or(records.len(), |f| f.end);
                let end = (record.size as usize)
                    .checked_add(1)
                    .and_then(|held| i.checked_add(held))
                    .filter(|&end| end <= limit)
                    .ok_or_else(|| bad("group size out of range", i))?;
                stack.push(Frame {
                    trees: Vec::new(),
                    end,
                    delimiter,
                    span,
                });
                i += 1;
                continue;
            }
            KIND_PUNCT => {
                let spacing = match record.flag {
                    SPACING_ALONE => Spacing::Alone,
                    SPACING_JOINT => Spacing::Joint,
                    _ => return Err(bad("unknown spacing", i)),
                };
                let ch = record.ch as char;
                if record.ch == 0 || !PUNCT_CHARS.contains(ch) {
                    return Err(bad("unknown punctuation character", i));
                }
                let mut punct = Punct::new(ch, spacing);
                punct.set_span(span);
                TokenTree::Punct(punct)
            }
            KIND_IDENT | KIND_LITERAL => match made.get(record) {
                Some(tree) => tree,
                None => {
                    let tree = if record.kind == KIND_IDENT {
                        let text = record_text(record).ok_or_else(|| bad("identifier text missing or not UTF-8", i))?;
                        TokenTree::Ident(match text.strip_prefix("r#") {
                            Some(raw) => Ident::new_raw(raw, span),
                            None => Ident::new(text, span),
                        })
                    } else {
                        let text = record_text(record).ok_or_else(|| bad("literal text missing or not UTF-8", i))?;
                        let mut literal: Literal = text.parse().map_err(|_| bad("literal does not lex", i))?;
                        literal.set_span(span);
                        TokenTree::Literal(literal)
                    };
                    made.put(record, &tree);
                    tree
                }
            },
            _ => return Err(bad("unknown token kind", i)),
        };
        stack.last_mut().expect("frame").trees.push(tree);
        i += 1;
    }
    Ok(stack.pop().expect("root").trees.into_iter().collect())
}

/// Identifiers and literals already made, by the address and length of their
/// text and their span. The core writes every copy of a token with the text
/// of the original, so a repeat (the enum's name, a value in four places, a
/// keyword) is found without reading the text, and making an identifier or
/// lexing a literal, which may be a call into the compiler, is done once. A
/// collision in this direct-mapped table only costs making the token again.
struct Made {
    slots: Vec<Option<(Key, TokenTree)>>,
    bits: u32,
}

#[derive(PartialEq)]
struct Key {
    text: usize,
    len: usize,
    span: u32,
    kind: u8,
}

impl Made {
    /// A table sized to the output: about one slot for every four records,
    /// from 64 slots to 65,536.
    fn new(records: usize) -> Made {
        let bits = (records / 4).max(1).next_power_of_two().trailing_zeros().clamp(6, 16);
        Made {
            slots: (0..1usize << bits).map(|_| None).collect(),
            bits,
        }
    }

    fn key(record: &RawToken) -> Key {
        Key {
            text: record.text as usize,
            len: record.text_len,
            span: record.span,
            kind: record.kind,
        }
    }

    fn slot(&self, key: &Key) -> usize {
        let mixed = (key.text as u64) ^ ((key.span as u64) << 40) ^ (key.len as u64);
        (mixed.wrapping_mul(0x9E37_79B9_7F4A_7C15) >> (64 - self.bits)) as usize
    }

    fn get(&self, record: &RawToken) -> Option<TokenTree> {
        let key = Self::key(record);
        match &self.slots[self.slot(&key)] {
            Some((k, tree)) if *k == key => Some(tree.clone()),
            _ => None,
        }
    }

    fn put(&mut self, record: &RawToken, tree: &TokenTree) {
        let key = Self::key(record);
        let slot = self.slot(&key);
        self.slots[slot] = Some((key, tree.clone()));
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
