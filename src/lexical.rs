//! The identifier check: whether a word the core made is what `Ident::new`
//! takes, which panics on anything else. The core makes ASCII identifiers
//! only, never raw ones; the input's identifiers are never asked about, as
//! they are sent back as the compiler's own tokens.

/// An ASCII identifier: a letter or `_`, then letters, digits and `_`. `_`
/// alone and keywords are identifiers to `Ident::new`.
pub(crate) fn is_word(bytes: &[u8]) -> bool {
    if bytes.is_empty() || !matches!(bytes[0], b'a'..=b'z' | b'A'..=b'Z' | b'_') {
        return false;
    }
    let mut i = 1;
    while i < bytes.len() {
        if !matches!(bytes[i], b'a'..=b'z' | b'A'..=b'Z' | b'_' | b'0'..=b'9') {
            return false;
        }
        i += 1;
    }
    true
}

#[cfg(test)]
mod tests {
    use super::is_word;

    #[test]
    fn words_are_what_ident_new_takes() {
        for text in ["a", "_", "_a1", "Self", "self", "impl", "eq_ignore_ascii_case"] {
            assert!(is_word(text.as_bytes()), "{text:?}");
        }
        for text in ["", "1a", "a-b", "a b", "r#type", "$crate", "café", "a\0"] {
            assert!(!is_word(text.as_bytes()), "{text:?}");
        }
    }
}
