//! Rebuild: the core's records as tokens, each record checked before it
//! becomes one, and the first record at fault named when one is.

use crate::abi::{
    RawToken, DELIM_BRACE, DELIM_BRACKET, DELIM_NONE, DELIM_PARENTHESIS, KIND_COPY, KIND_GROUP, KIND_IDENT,
    KIND_LITERAL, KIND_PUNCT, SPACING_JOINT,
};
use crate::flatten::{Flat, Place};
use crate::lexical;
use crate::made::Made;
use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

/// By byte: whether a punctuation record may hold it, as the core's
/// `punct_chars` (`core/syntax/token.h`) has them, which a test holds this
/// copy to: what `Punct::new` accepts. A table, as a lookup costs an index
/// where the binding runs unoptimised.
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

fn malformed(at: usize, what: &str) -> String {
    let mut message = String::from("tandril: the core returned a malformed token record ");
    message.push_str(&at.to_string());
    message.push_str(": ");
    message.push_str(what);
    message
}

/// Rebuilds the core's records into tokens, checking each record first: a
/// count, size, span index or text that does not hold up (an identifier's
/// that is not one, a literal's that is not whole) fails the derive.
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
pub(crate) fn rebuild(records: &[RawToken], flat: &Flat) -> Result<TokenStream, String> {
    let mut made = Made::new(records.len());
    // The groups that copy records repeat (`core/abi/tandril.h`), by record
    // index, once built: a clone is one handle, which the compiler does not
    // decode again.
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
    // Where each group around record `i` ends.
    let mut ends: Vec<usize> = Vec::new();
    let mut end = records.len();
    for i in 0..records.len() {
        while i == end {
            end = ends.pop().unwrap_or(records.len());
        }
        if let Some(what) = check(records, i, end, flat.spans.len()) {
            return malformed(i, what);
        }
        let record = &records[i];
        if record.kind == KIND_GROUP {
            ends.push(end);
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
        if let Some(fault) = lexical::ident_fault(text) {
            return Err(malformed(i, fault));
        }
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
        None if !lexical::is_whole_literal(text) => return Err(malformed(i, "literal text is not one whole literal")),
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

#[cfg(test)]
mod tests {
    use super::PUNCT_CHARS;

    /// The core's set, as `core/syntax/token.h` spells it.
    fn core_punct_chars() -> Vec<u8> {
        let path = concat!(env!("CARGO_MANIFEST_DIR"), "/core/syntax/token.h");
        let header = std::fs::read_to_string(path).expect("core/syntax/token.h");
        let start = header.find("punct_chars = \"").expect("punct_chars in token.h") + "punct_chars = \"".len();
        let len = header[start..].find("\";").expect("the end of punct_chars");
        header[start..start + len].bytes().collect()
    }

    #[test]
    fn punctuation_is_the_cores_set() {
        let core = core_punct_chars();
        assert!(!core.is_empty());
        for b in 0..=255u8 {
            assert_eq!(PUNCT_CHARS[b as usize], core.contains(&b), "{:?}", b as char);
        }
    }
}
