//! Flatten: the derive input as token records, with its span table and the
//! identifiers and literals kept for the output's copies of them.

use crate::records::{
    RawToken, DELIM_BRACE, DELIM_BRACKET, DELIM_NONE, DELIM_PARENTHESIS, KIND_GROUP, KIND_IDENT, KIND_LITERAL,
    KIND_PUNCT, SPACING_ALONE, SPACING_JOINT,
};
use proc_macro::{Delimiter, Spacing, Span, TokenStream, TokenTree};

/// The input as records, and the input's own tokens for the output's copies
/// of them. `text` holds every identifier's and literal's text, one after
/// another, and the records point into it.
pub(crate) struct Flat {
    pub(crate) records: Vec<RawToken>,
    /// By span index.
    pub(crate) spans: Vec<Span>,
    /// By record index: the input's identifiers and literals, which the
    /// core's copy records name (`core/abi/tandril.h`).
    pub(crate) inputs: Vec<Option<TokenTree>>,
    text: TextBuffer,
}

impl Flat {
    /// The length of the span table, as the ABI counts it.
    pub(crate) fn span_count(&self) -> Result<u32, String> {
        match u32::try_from(self.spans.len()) {
            Ok(n) => Ok(n),
            Err(_) => Err("tandril: the input is too large".to_string()),
        }
    }
}

/// Flattens the input pre-order with an explicit stack: the nesting depth of
/// the input never becomes recursion depth here. The texts go into one
/// buffer, and the identifiers and literals themselves are kept.
///
/// Built unoptimised, as every user's dev build builds it, the walk does per
/// token only what it must: the current group's trees are read from a
/// local, span indices are counted in another and written unchecked (each
/// is below the span count, which `Flat::span_count` refuses beyond `u32`), and texts
/// are copied into room made ahead.
pub(crate) fn flatten(input: TokenStream) -> Flat {
    use std::fmt::Write;
    let mut flat = Flat {
        records: Vec::new(),
        spans: Vec::new(),
        inputs: Vec::new(),
        text: TextBuffer {
            bytes: Vec::new(),
            len: 0,
        },
    };
    flat.spans.push(Span::call_site());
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
            unused: 0,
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
                flat.spans.push(group.span());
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
        flat.spans.push(span_of);
        flat.inputs.push(text_tree);
        flat.records.push(record);
    }
    // The buffer is complete and moves no more: point the records into it.
    let base = flat.text.bytes.as_ptr();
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
