//! The table of made tokens: identifiers and literals made once and cloned
//! for their repeats.

use crate::abi::RawToken;
use proc_macro::TokenTree;

/// Identifiers and literals already made, by the address and length of their
/// text and their span. The core writes every copy of a token with the text
/// pointer of the original (`core/abi/tandril.h` says so), so a repeat (the
/// enum's name, a value in four places, a keyword) is found without reading
/// the text, and making an identifier or lexing a literal, which may be a
/// call into the compiler, is done once. A collision in this direct-mapped
/// table only costs making the token again.
pub(crate) struct Made {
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
    pub(crate) fn new(records: usize) -> Made {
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

    pub(crate) fn get(&self, record: &RawToken) -> Option<TokenTree> {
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

    pub(crate) fn put(&mut self, record: &RawToken, tree: &TokenTree) {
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
