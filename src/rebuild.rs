//! Rebuild: the core's checked records assembled into token trees, each
//! token made with the constructor of its record's kind.

use crate::flatten::Flat;
use crate::records::{
    self, Checker, RawToken, DELIM_BRACE, DELIM_BRACKET, DELIM_PARENTHESIS, KIND_GROUP, KIND_INPUT, KIND_INTEGER,
    KIND_PUNCT, KIND_STRING, KIND_WORD, SPACING_JOINT, SUFFIX_USIZE,
};
use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

/// Rebuilds the core's records into tokens. One walk checks every record in
/// order (`Checker::check`), so a fault fails the derive naming the first
/// record at fault, and closes each group at its end, after the groups
/// inside it.
///
/// The binding is built unoptimised, as every user's dev build builds it, so
/// the per-record work is kept to what must be done: a group's trees are
/// made from its records as the compiler's `FromIterator` takes them
/// (`Trees`), so that a token is made once, where it is sent, and never
/// waits in a vector. Only built groups wait, in `done`, for the group
/// around them; a word or string is made once for its number
/// (`core/abi/tandril.h`) and cloned for the number's other records.
// A check's fault is returned by a match rather than `?`, whose conversion
// is a call where this is unoptimised.
#[allow(clippy::question_mark)]
pub(crate) fn rebuild(records: &[RawToken], flat: &Flat) -> Result<TokenStream, String> {
    let mut checker = Checker {
        spans: flat.spans.len(),
        inputs: &flat.inputs,
        firsts: Vec::new(),
    };
    // By number: the word or string once made.
    let mut made: Vec<Option<TokenTree>> = Vec::new();
    let mut done: Vec<Option<TokenTree>> = Vec::new();
    let mut open: Vec<Level> = Vec::new();
    let mut level = Level {
        start: 0,
        end: records.len(),
        groups: 0,
        count: 0,
    };
    let mut i = 0;
    loop {
        while i == level.end {
            // The output is the outermost level: it ends when its records do.
            let parent = match open.pop() {
                Some(parent) => parent,
                None => return Ok(level.trees(records, &mut done, &checker.firsts, &mut made, flat)),
            };
            let record = &records[level.start - 1];
            let trees = level.trees(records, &mut done, &checker.firsts, &mut made, flat);
            let mut group = Group::new(delimiter_of(record.flag), trees);
            group.set_span(flat.spans[record.span as usize]);
            done.push(Some(TokenTree::Group(group)));
            level = parent;
        }
        if let Err(fault) = checker.check(records, i, level.end) {
            return Err(fault);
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
    /// The level's trees as one stream, its groups taken out of `done`.
    fn trees(
        &self,
        records: &[RawToken],
        done: &mut Vec<Option<TokenTree>>,
        firsts: &[usize],
        made: &mut Vec<Option<TokenTree>>,
        flat: &Flat,
    ) -> TokenStream {
        // A number for each one checked so far, which covers the level's.
        if made.len() < firsts.len() {
            made.resize(firsts.len(), None);
        }
        let trees = Trees {
            records,
            at: self.start,
            end: self.end,
            left: self.count,
            groups: &mut done[self.groups..],
            next_group: 0,
            firsts,
            made,
            flat,
        };
        let stream: TokenStream = trees.collect();
        done.truncate(self.groups);
        stream
    }
}

/// The trees of one level, made from its checked records one at a time as
/// the stream is collected; its groups were built before it.
struct Trees<'a> {
    records: &'a [RawToken],
    at: usize,
    end: usize,
    left: usize,
    /// The level's groups, one for each of its group records, each taken as
    /// its record comes: a slice and an index, cheaper to make per group
    /// than a `Drain` where this is unoptimised.
    groups: &'a mut [Option<TokenTree>],
    next_group: usize,
    /// By number: the first record of a word or string, and its token once
    /// made, here or in another level.
    firsts: &'a [usize],
    made: &'a mut [Option<TokenTree>],
    flat: &'a Flat,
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
            let group = self.groups[self.next_group].take();
            self.next_group += 1;
            return group;
        }
        self.at += 1;
        if record.kind == KIND_INPUT {
            // The input's own token, cloned: no call into the compiler.
            return self.flat.inputs[record.size as usize].clone();
        }
        if record.kind == KIND_PUNCT || record.kind == KIND_INTEGER {
            return Some(make_token(record, self.flat.spans[record.span as usize]));
        }
        // A word or string: made from its number's first record, whose text
        // was checked, the first time any record of the number comes.
        let number = record.size as usize;
        if let Some(tree) = &self.made[number] {
            return Some(tree.clone());
        }
        let first = &self.records[self.firsts[number]];
        let tree = make_token(first, self.flat.spans[first.span as usize]);
        self.made[number] = Some(tree.clone());
        Some(tree)
    }

    fn size_hint(&self) -> (usize, Option<usize>) {
        (self.left, None)
    }
}

/// The token of a checked record of a kind the core makes, with its
/// constructor: the word, value or character the record holds, never a text
/// to lex.
fn make_token(record: &RawToken, span: Span) -> TokenTree {
    let mut literal = match record.kind {
        KIND_PUNCT => {
            let spacing = if record.flag == SPACING_JOINT {
                Spacing::Joint
            } else {
                Spacing::Alone
            };
            let mut punct = Punct::new(record.ch as char, spacing);
            punct.set_span(span);
            return TokenTree::Punct(punct);
        }
        KIND_WORD => return TokenTree::Ident(Ident::new(records::checked_text(record), span)),
        KIND_STRING => Literal::string(records::checked_text(record)),
        KIND_INTEGER if record.flag == SUFFIX_USIZE => Literal::usize_suffixed(record.size as usize),
        KIND_INTEGER => Literal::usize_unsuffixed(record.size as usize),
        // A raw string, which no constructor makes: its value holds no `"`
        // and no carriage return (`records::check`), so `r"..."` is always
        // one whole literal, and the lexer's answer its token.
        _ => raw_string(records::checked_text(record)),
    };
    literal.set_span(span);
    TokenTree::Literal(literal)
}

fn raw_string(value: &str) -> Literal {
    let mut text = String::with_capacity(value.len() + 3);
    text.push_str("r\"");
    text.push_str(value);
    text.push('"');
    // The same value as a plain string, were the lexer ever to refuse it.
    text.parse().unwrap_or_else(|_| Literal::string(value))
}

fn delimiter_of(flag: u8) -> Delimiter {
    match flag {
        DELIM_PARENTHESIS => Delimiter::Parenthesis,
        DELIM_BRACE => Delimiter::Brace,
        DELIM_BRACKET => Delimiter::Bracket,
        _ => Delimiter::None,
    }
}
