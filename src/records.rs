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
/// table, and the input's identifiers and literals by record index.
pub(crate) struct Bounds<'a> {
    pub(crate) spans: usize,
    pub(crate) inputs: &'a [Option<TokenTree>],
}

/// Checks record `i`, which stands in a group (or the output) whose records
/// end at `end`; the records are checked in their order, so the first fault
/// met is the first record at fault. Once checked, a record's token can be
/// made without a fault: its text is a word, or UTF-8 for a string.
pub(crate) fn check(records: &[RawToken], i: usize, end: usize, bounds: &Bounds) -> Result<(), String> {
    let record = &records[i];
    if record.span as usize >= bounds.spans {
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
        KIND_INPUT => match bounds.inputs.get(record.size as usize) {
            Some(Some(_)) => return Ok(()),
            _ => "copy of no identifier or literal of the input",
        },
        KIND_WORD => match bytes(record) {
            Some(word) if lexical::is_word(word) => return Ok(()),
            _ => "word is not an ASCII identifier",
        },
        KIND_STRING => match bytes(record) {
            Some(value) if std::str::from_utf8(value).is_ok() => return Ok(()),
            _ => "string value missing or not UTF-8",
        },
        KIND_RAW_STRING => match bytes(record) {
            Some(value) if std::str::from_utf8(value).is_ok() && !value.contains(&b'"') && !value.contains(&b'\r') => {
                return Ok(())
            }
            _ => "raw string value missing, not UTF-8, or holding a quote or carriage return",
        },
        KIND_INTEGER if record.flag > SUFFIX_USIZE => "unknown integer suffix",
        KIND_PUNCT | KIND_INTEGER => return Ok(()),
        _ => "unknown token kind",
    };
    Err(malformed(i, fault))
}

/// The record's text as bytes: none for no text, refused for a length
/// without an address or beyond the address space.
pub(crate) fn bytes(record: &RawToken) -> Option<&[u8]> {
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

/// The text of a record that `check` passed as a word or string.
pub(crate) fn checked_text(record: &RawToken) -> &str {
    if record.text_len == 0 {
        return "";
    }
    // SAFETY: `check` found `text_len` bytes at `text`, UTF-8 (a word is
    // ASCII), which are the core's until release.
    unsafe { std::str::from_utf8_unchecked(std::slice::from_raw_parts(record.text, record.text_len)) }
}

fn malformed(at: usize, what: &str) -> String {
    let mut message = String::from("tandril: the core returned a malformed token record ");
    message.push_str(&at.to_string());
    message.push_str(": ");
    message.push_str(what);
    message
}
