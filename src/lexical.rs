//! Whether a record's text is what the compiler's token constructors take:
//! an identifier for `Ident`, one whole literal for `Literal`'s lexer. Given
//! anything else, the one panics and the other reports lexer errors against
//! the user's crate, so the binding asks first. Only the records the binding
//! makes are asked about, never copies of input tokens; the core makes ASCII
//! identifiers only.

/// Why an identifier record's text cannot be made, if it cannot.
pub(crate) fn ident_fault(text: &str) -> Option<&'static str> {
    let bytes = text.as_bytes();
    if !text.is_ascii() {
        return Some("identifier text is not ASCII, nor an input identifier's");
    }
    if bytes.len() > 2 && bytes[0] == b'r' && bytes[1] == b'#' {
        let name = &bytes[2..];
        if !is_ident(name) {
            return Some("identifier text is not an identifier");
        }
        return match name {
            b"_" | b"self" | b"super" | b"crate" | b"Self" => Some("raw identifier of a name that cannot be raw"),
            _ => None,
        };
    }
    if is_ident(bytes) {
        None
    } else {
        Some("identifier text is not an identifier")
    }
}

/// An ASCII identifier: a letter or `_`, then letters, digits and `_`.
fn is_ident(bytes: &[u8]) -> bool {
    if !matches!(at(bytes, 0), b'a'..=b'z' | b'A'..=b'Z' | b'_') {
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

/// Whether `text` is one literal with nothing around it, closed as the
/// lexer reads it: a number (negative too, as `Literal` takes one), or a
/// character, byte, string, byte string or C string, raw or not, whose
/// quotes, `#`s and escapes are whole; then an optional ASCII suffix.
pub(crate) fn is_whole_literal(text: &str) -> bool {
    let bytes = text.as_bytes();
    let end = match bytes {
        [b'0'..=b'9', ..] => number(bytes, 0),
        [b'-', b'0'..=b'9', ..] => number(bytes, 1),
        _ => quoted(bytes),
    };
    match end {
        Some(end) if end == bytes.len() => true,
        // A suffix, which `_` alone is not.
        Some(end) => is_ident(&bytes[end..]) && (bytes.len() - end > 1 || bytes[end] != b'_'),
        None => false,
    }
}

/// The byte at `i`, or 0 past the end: a 0 is no part of a literal's frame,
/// so a look ahead past the end refuses as a 0 would.
fn at(bytes: &[u8], i: usize) -> u8 {
    if i < bytes.len() {
        bytes[i]
    } else {
        0
    }
}

/// Where the number from `i` ends, before its suffix; None when its digits,
/// fraction or exponent are not whole.
fn number(bytes: &[u8], i: usize) -> Option<usize> {
    let (base, start) = match (bytes[i], at(bytes, i + 1)) {
        (b'0', b'x') => (16, i + 2),
        (b'0', b'o') => (8, i + 2),
        (b'0', b'b') => (2, i + 2),
        _ => (10, i),
    };
    let mut end = digits(bytes, start, base)?;
    if base == 10 {
        if at(bytes, end) == b'.' {
            end = if end + 1 == bytes.len() {
                end + 1
            } else {
                digits(bytes, end + 1, 10)?
            };
        }
        if matches!(at(bytes, end), b'e' | b'E') {
            let sign = matches!(at(bytes, end + 1), b'+' | b'-') as usize;
            end = digits(bytes, end + 1 + sign, 10)?;
        }
    }
    Some(end)
}

/// Where the digits of `base` and `_`s from `i` end, with one digit at least.
fn digits(bytes: &[u8], mut i: usize, base: u32) -> Option<usize> {
    let mut any = false;
    while i < bytes.len() && (bytes[i] == b'_' || digit(bytes[i]) < base) {
        any = any || bytes[i] != b'_';
        i += 1;
    }
    if any {
        Some(i)
    } else {
        None
    }
}

/// What a literal's prefix says its text may hold.
#[derive(Clone, Copy)]
struct Frame {
    /// `b`: ASCII only, and `\x` up to `ff`.
    byte: bool,
    /// `c`: no NUL.
    c_string: bool,
}

/// Whether the text between the quotes may not hold `b` as it is.
fn refused(b: u8, frame: Frame) -> bool {
    b == b'\r' || (frame.byte && b >= 0x80) || (frame.c_string && b == 0)
}

/// Where the quoted literal at the start of `bytes` ends, after its closing
/// quote (and `#`s); None when it is not closed or holds what it may not.
fn quoted(bytes: &[u8]) -> Option<usize> {
    let frame = Frame {
        byte: at(bytes, 0) == b'b',
        c_string: at(bytes, 0) == b'c',
    };
    let mut i = if frame.byte || frame.c_string { 1 } else { 0 };
    if at(bytes, i) == b'r' {
        return raw(bytes, i + 1, frame);
    }
    let quote = at(bytes, i);
    if quote != b'"' && (quote != b'\'' || frame.c_string) {
        return None;
    }
    i += 1;
    let first = i;
    while i < bytes.len() && bytes[i] != quote {
        let b = bytes[i];
        if refused(b, frame) || (quote == b'\'' && (b == b'\n' || b == b'\t')) {
            return None;
        }
        if b == b'\\' {
            i = escape(bytes, i + 1, quote == b'"', frame)?;
        } else {
            i += 1;
        }
    }
    if i == bytes.len() {
        return None;
    }
    // A character or byte holds one: one escape, or one UTF-8 sequence.
    if quote == b'\'' {
        let one = if first == i {
            false
        } else if bytes[first] == b'\\' {
            escape(bytes, first + 1, false, frame) == Some(i)
        } else {
            first + utf8_len(bytes[first]) == i
        };
        if !one {
            return None;
        }
    }
    Some(i + 1)
}

/// Where the raw string whose `#`s start at `i` ends, after its last `#`.
fn raw(bytes: &[u8], mut i: usize, frame: Frame) -> Option<usize> {
    let mut hashes = 0;
    while at(bytes, i) == b'#' {
        hashes += 1;
        i += 1;
    }
    if hashes > 255 || at(bytes, i) != b'"' {
        return None;
    }
    i += 1;
    while i < bytes.len() {
        if bytes[i] == b'"' {
            let mut closing = 0;
            while closing < hashes && at(bytes, i + 1 + closing) == b'#' {
                closing += 1;
            }
            if closing == hashes {
                return Some(i + 1 + hashes);
            }
        }
        if refused(bytes[i], frame) {
            return None;
        }
        i += 1;
    }
    None
}

/// Where the escape whose letter is at `i` ends; None when it is not one
/// that this kind of literal takes.
fn escape(bytes: &[u8], i: usize, string: bool, frame: Frame) -> Option<usize> {
    match at(bytes, i) {
        b'n' | b'r' | b't' | b'\\' | b'\'' | b'"' => Some(i + 1),
        b'0' if !frame.c_string => Some(i + 1),
        // A line continuation: the line break and the blanks after it.
        b'\n' if string => {
            let mut j = i + 1;
            while matches!(at(bytes, j), b' ' | b'\t' | b'\n' | b'\r') {
                j += 1;
            }
            Some(j)
        }
        b'x' => {
            let (high, low) = (digit(at(bytes, i + 1)), digit(at(bytes, i + 2)));
            let value = high * 16 + low;
            let fits = if frame.c_string {
                value != 0
            } else {
                frame.byte || value < 0x80
            };
            if high < 16 && low < 16 && fits {
                Some(i + 3)
            } else {
                None
            }
        }
        b'u' if !frame.byte && at(bytes, i + 1) == b'{' => {
            let mut j = i + 2;
            let mut value: u32 = 0;
            let mut count = 0;
            while at(bytes, j) != b'}' {
                if at(bytes, j) != b'_' || count == 0 {
                    let d = digit(at(bytes, j));
                    count += 1;
                    if d == 16 || count > 6 {
                        return None;
                    }
                    value = value * 16 + d;
                }
                j += 1;
            }
            if count > 0 && char::from_u32(value).is_some() && !(frame.c_string && value == 0) {
                Some(j + 1)
            } else {
                None
            }
        }
        _ => None,
    }
}

/// The value of a hexadecimal digit; 16 for any other byte.
fn digit(b: u8) -> u32 {
    match b {
        b'0'..=b'9' => (b - b'0') as u32,
        b'a'..=b'f' => (b - b'a' + 10) as u32,
        b'A'..=b'F' => (b - b'A' + 10) as u32,
        _ => 16,
    }
}

/// The length of the UTF-8 sequence that starts with `b`.
fn utf8_len(b: u8) -> usize {
    match b {
        0..=0x7f => 1,
        0xc0..=0xdf => 2,
        0xe0..=0xef => 3,
        _ => 4,
    }
}

#[cfg(test)]
mod tests {
    use super::{ident_fault, is_whole_literal};

    #[test]
    fn identifiers_are_what_ident_new_takes() {
        for text in ["a", "_", "_a1", "Self", "self", "r#type", "r#match", "r#_a"] {
            assert_eq!(ident_fault(text), None, "{text:?}");
        }
        let not = Some("identifier text is not an identifier");
        let not_raw = Some("raw identifier of a name that cannot be raw");
        let cases = [
            ("1a", not),
            ("a-b", not),
            ("a b", not),
            ("r#", not),
            ("r#1", not),
            ("$crate", not),
            ("r#self", not_raw),
            ("r#super", not_raw),
            ("r#crate", not_raw),
            ("r#Self", not_raw),
            ("r#_", not_raw),
            ("café", Some("identifier text is not ASCII, nor an input identifier's")),
        ];
        for (text, fault) in cases {
            assert_eq!(ident_fault(text), fault, "{text:?}");
        }
    }

    #[test]
    fn literals_must_be_whole() {
        let whole = [
            // What the core makes: strings with its escapes, raw strings, counts.
            r#""valid values: {}""#,
            r#""a\"b\\c\n\r\t\0\x01\x7f""#,
            "\"grün, caf\u{e9}\"",
            r#"r" Returns an array""#,
            "3usize",
            // What the lexer hands over, which copies may repeat.
            r##"r#"a"b"#"##,
            r#"br"\x""#,
            r#"b"\xff\n""#,
            r#"c"\xff\u{e9}""#,
            "cr\"a\"",
            r#""\u{10_FFFF}""#,
            "\"a\\\n   b\"",
            r#""x"suffix"#,
            "'a'",
            "'\u{e9}'",
            r"'\''",
            r"'\u{1F600}'",
            r"b'\x80'",
            "0",
            "1_000i64",
            "-1",
            "1.",
            "1.5e-3_f64",
            "2E10",
            "0x1F_u8",
            "0o17",
            "0b1010_usize",
        ];
        for text in whole {
            assert!(is_whole_literal(text), "{text:?}");
        }
        let not = [
            // Not closed.
            "\"abc",
            r#""abc\""#,
            "'a",
            r##"r#"a""##,
            r#"r"a"#,
            "b'a",
            // A prefix the lexer does not know, or none.
            r#"x"a""#,
            r#"rb"a""#,
            "c'a'",
            "abc",
            "",
            // Something after the literal, or a suffix that is not one.
            r#""a" "#,
            r#""a"b""#,
            r#""a"_"#,
            r#""a"1"#,
            "1 2",
            "1.x",
            // What the text inside may not hold.
            r#""\q""#,
            r#""\x80""#,
            r#""\u{d800}""#,
            r#""\u{1234567}""#,
            r#""\u{}""#,
            r#"b"\u{e9}""#,
            "b\"\u{e9}\"",
            r#"c"\0""#,
            "\"a\rb\"",
            "''",
            "'ab'",
            "'\n'",
            // Numbers without their digits.
            "0x",
            "0b_",
            "0b12",
            "1e",
            "1e+",
            "-",
            "-a",
        ];
        for text in not {
            assert!(!is_whole_literal(text), "{text:?}");
        }
    }
}
