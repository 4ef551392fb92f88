//! The records of `core/abi/tandril.h` and what each output record must hold
//! before it becomes a token: its kind's fields in range, its text what the
//! kind's constructor takes, its copy of an identifier or literal that the
//! input has.

use crate::lexical;
use proc_macro::TokenTree;

pub(crate) const KIND_GROUP: u8 = 0;
pub(crate) const KIND_IDENT: u8 = 1;
pub(crate) const KIND_PUNCT: u8 = 2;
pub(crate) const KIND_LITERAL: u8 = 3;
pub(crate) const KIND_INPUT: u8 = 4;
pub(crate) const KIND_WORD: u8 = 5;
pub(crate) const KIND_STRING: u8 = 6;
pub(crate) const KIND_INTEGER: u8 = 7;
pub(crate) const KIND_RAW_STRING: u8 = 8;
pub(crate) const DELIM_PARENTHESIS: u8 = 0;
pub(crate) const DELIM_BRACE: u8 = 1;
pub(crate) const DELIM_BRACKET: u8 = 2;
pub(crate) const DELIM_NONE: u8 = 3;
pub(crate) const SPACING_ALONE: u8 = 0;
pub(crate) const SPACING_JOINT: u8 = 1;
pub(crate) const SUFFIX_USIZE: u8 = 1;

/// One token record, as `core/abi/tandril.h` lays it out (and asserts there).
#[repr(C)]
#[derive(Clone, Copy)]
pub(crate) struct RawToken {
    pub(crate) kind: u8,
    pub(crate) flag: u8,
    pub(crate) ch: u8,
    pub(crate) unused: u8,
    pub(crate) span: u32,
    pub(crate) size: u32,
    pub(crate) span_close: u32,
    pub(crate) text: *const u8,
    pub(crate) text_len: usize,
}

// Four bytes, three 32-bit words, a pointer and a size: the header's layout.
const _: () = assert!(std::mem::size_of::<RawToken>() == 16 + 2 * std::mem::size_of::<usize>());

/// By byte: whether `Punct::new` takes it, which panics on any other
/// character. A table, as a lookup costs an index where the binding runs
/// unoptimised.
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

/// What the output records are checked against: the length of the span
/// table and the input's identifiers and literals by record index; and, as
/// the check goes, the first record of each number of a word or string.
pub(crate) struct Checker<'a> {
    pub(crate) spans: usize,
    pub(crate) inputs: &'a [Option<TokenTree>],
    /// By number: the record that makes the token.
    pub(crate) firsts: Vec<usize>,
}

impl Checker<'_> {
    /// Checks record `i`, which stands in a group (or the output) whose
    /// records end at `end`; the records are checked in their order, so the
    /// first fault met is the first record at fault. Once checked, a
    /// record's token can be made without a fault: its number's first record
    /// holds a word, or UTF-8 for a string.
    pub(crate) fn check(&mut self, records: &[RawToken], i: usize, end: usize) -> Result<(), String> {
        let record = &records[i];
        if record.span as usize >= self.spans {
            return Err(malformed(i, "span index out of range"));
        }
        let fault = match record.kind {
            KIND_GROUP if record.flag > DELIM_NONE => "unknown delimiter",
            KIND_GROUP => match (i + 1).checked_add(record.size as usize) {
                Some(group_end) if group_end <= end => return Ok(()),
                _ => "group size out of range",
            },
            KIND_PUNCT if record.flag > SPACING_JOINT => "unknown spacing",
            KIND_PUNCT if !PUNCT_CHARS[record.ch as usize] => "unknown punctuation character",
            KIND_INPUT => match self.inputs.get(record.size as usize) {
                Some(Some(_)) => return Ok(()),
                _ => "copy of no identifier or literal of the input",
            },
            KIND_INTEGER if record.flag > SUFFIX_USIZE => "unknown integer suffix",
            KIND_PUNCT | KIND_INTEGER => return Ok(()),
            KIND_WORD | KIND_STRING | KIND_RAW_STRING => return self.check_made(records, i),
            _ => "unknown token kind",
        };
        Err(malformed(i, fault))
    }

    /// A word, string or raw string: a later record of its number is the
    /// first one's token; a first one must hold what its constructor takes.
    fn check_made(&mut self, records: &[RawToken], i: usize) -> Result<(), String> {
        let record = &records[i];
        let number = record.size as usize;
        if number < self.firsts.len() {
            let first = &records[self.firsts[number]];
            if first.kind == record.kind && first.span == record.span {
                return Ok(());
            }
            return Err(malformed(i, "a number of another token"));
        }
        if number > self.firsts.len() {
            return Err(malformed(i, "a number out of order"));
        }
        let fault = match (record.kind, bytes(record)) {
            (KIND_WORD, Some(word)) if lexical::is_word(word) => None,
            (KIND_WORD, _) => Some("word is not an ASCII identifier"),
            (KIND_STRING, Some(value)) if std::str::from_utf8(value).is_ok() => None,
            (KIND_STRING, _) => Some("string value missing or not UTF-8"),
            (_, Some(value))
                if std::str::from_utf8(value).is_ok() && !value.contains(&b'"') && !value.contains(&b'\r') =>
            {
                None
            }
            _ => Some("raw string value missing, not UTF-8, or holding a quote or carriage return"),
        };
        if let Some(fault) = fault {
            return Err(malformed(i, fault));
        }
        self.firsts.push(i);
        Ok(())
    }
}

/// The record's text as bytes: none for no text, refused for a length
/// without an address or beyond the address space.
fn bytes(record: &RawToken) -> Option<&[u8]> {
    if record.text_len == 0 {
        return Some(&[]);
    }
    if record.text.is_null() || record.text_len > isize::MAX as usize {
        return None;
    }
    // SAFETY: `text_len` bytes at `text` are the core's until release, and
    // the caller uses them before that.
    Some(unsafe { std::slice::from_raw_parts(record.text, record.text_len) })
}

/// The text of a record that `check` passed as the first of its number.
pub(crate) fn checked_text(record: &RawToken) -> &str {
    if record.text_len == 0 {
        return "";
    }
    // SAFETY: `check` found `text_len` bytes at `text`, UTF-8 (a word is
    // ASCII), which are the core's until release. A raw slice, whose
    // conversion is not checked again where the binding is unoptimised.
    unsafe { std::str::from_utf8_unchecked(&*std::ptr::slice_from_raw_parts(record.text, record.text_len)) }
}

fn malformed(at: usize, what: &str) -> String {
    let mut message = String::from("tandril: the core returned a malformed token record ");
    message.push_str(&at.to_string());
    message.push_str(": ");
    message.push_str(what);
    message
}
