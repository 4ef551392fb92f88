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
    match bytes.first() {
        Some(b'a'..=b'z' | b'A'..=b'Z' | b'_') => {}
        _ => return false,
    }
    for &b in &bytes[1..] {
        match b {
            b'a'..=b'z' | b'A'..=b'Z' | b'_' | b'0'..=b'9' => {}
            _ => return false,
        }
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
        Some(end) => end == bytes.len() || (is_ident(&bytes[end..]) && &bytes[end..] != b"_"),
        None => false,
    }
}

/// Where the number from `i` ends, before its suffix; None when its digits,
/// fraction or exponent are not whole.
fn number(bytes: &[u8], mut i: usize) -> Option<usize> {
    let base_digit: fn(u8) -> bool = match &bytes[i..] {
        [b'0', b'x', ..] => |b| b.is_ascii_hexdigit(),
        [b'0', b'o', ..] => |b| matches!(b, b'0'..=b'7'),
        [b'0', b'b', ..] => |b| matches!(b, b'0' | b'1'),
        _ => {
            i = digits(bytes, i)?;
            if bytes.get(i) == Some(&b'.') {
                match bytes.get(i + 1) {
                    None => return Some(i + 1),
                    Some(b'0'..=b'9') => i = digits(bytes, i + 1)?,
                    Some(_) => return None,
                }
            }
            if let Some(b'e' | b'E') = bytes.get(i) {
                i += 1;
                if let Some(b'+' | b'-') = bytes.get(i) {
                    i += 1;
                }
                return digits(bytes, i);
            }
            return Some(i);
        }
    };
    i += 2;
    let start = i;
    while i < bytes.len() && (bytes[i] == b'_' || base_digit(bytes[i])) {
        i += 1;
    }
    if bytes[start..i].iter().all(|&b| b == b'_') {
        return None;
    }
    Some(i)
}

/// Where the decimal digits and `_`s from `i` end, with one digit at least.
fn digits(bytes: &[u8], mut i: usize) -> Option<usize> {
    let mut any = false;
    while let Some(&b) = bytes.get(i) {
        match b {
            b'0'..=b'9' => any = true,
            b'_' => {}
            _ => break,
        }
        i += 1;
    }
    if any {
        Some(i)
    } else {
        None
    }
}

/// Where the quoted literal at the start of `bytes` ends, after its closing
/// quote (and `#`s); None when it is not closed or holds what it may not.
fn quoted(bytes: &[u8]) -> Option<usize> {
    let mut i = 0;
    let byte = bytes.first() == Some(&b'b');
    let c_string = bytes.first() == Some(&b'c');
    if byte || c_string {
        i = 1;
    }
    // What the text between the quotes may not hold as it is.
    let refused = |b: u8| b == b'\r' || (byte && b >= 0x80) || (c_string && b == 0);
    if bytes.get(i) == Some(&b'r') {
        i += 1;
        let hashes = bytes[i..].iter().take_while(|&&b| b == b'#').count();
        i += hashes;
        if hashes > 255 || bytes.get(i) != Some(&b'"') {
            return None;
        }
        i += 1;
        while i < bytes.len() {
            if bytes[i] == b'"' && bytes.len() - i > hashes && bytes[i + 1..i + 1 + hashes].iter().all(|&b| b == b'#') {
                return Some(i + 1 + hashes);
            }
            if refused(bytes[i]) {
                return None;
            }
            i += 1;
        }
        return None;
    }
    let quote = match bytes.get(i) {
        Some(b'"') => b'"',
        Some(b'\'') if !c_string => b'\'',
        _ => return None,
    };
    i += 1;
    let first = i;
    while i < bytes.len() && bytes[i] != quote {
        if refused(bytes[i]) || (quote == b'\'' && matches!(bytes[i], b'\n' | b'\t')) {
            return None;
        }
        if bytes[i] == b'\\' {
            i = escape(bytes, i + 1, quote == b'"', byte, c_string)?;
        } else {
            i += 1;
        }
    }
    if i == bytes.len() {
        return None;
    }
    // A character or byte holds one: one escape, or one UTF-8 sequence.
    if quote == b'\'' {
        let one = match bytes.get(first) {
            Some(b'\\') => escape(bytes, first + 1, false, byte, false) == Some(i),
            Some(&b) => first + utf8_len(b) == i,
            None => false,
        };
        if !one {
            return None;
        }
    }
    Some(i + 1)
}

/// Where the escape whose letter is at `i` ends; None when it is not one
/// that this kind of literal takes.
fn escape(bytes: &[u8], i: usize, string: bool, byte: bool, c_string: bool) -> Option<usize> {
    match *bytes.get(i)? {
        b'n' | b'r' | b't' | b'\\' | b'\'' | b'"' => Some(i + 1),
        b'0' if !c_string => Some(i + 1),
        // A line continuation: the line break and the blanks after it.
        b'\n' if string => {
            let mut j = i + 1;
            while let Some(b' ' | b'\t' | b'\n' | b'\r') = bytes.get(j) {
                j += 1;
            }
            Some(j)
        }
        b'x' => {
            let high = hex(*bytes.get(i + 1)?)?;
            let low = hex(*bytes.get(i + 2)?)?;
            let value = high * 16 + low;
            let fits = if c_string { value != 0 } else { byte || value < 0x80 };
            if fits {
                Some(i + 3)
            } else {
                None
            }
        }
        b'u' if !byte => {
            if bytes.get(i + 1) != Some(&b'{') {
                return None;
            }
            let mut j = i + 2;
            let mut value: u32 = 0;
            let mut count = 0;
            while let Some(&b) = bytes.get(j) {
                if b == b'}' {
                    break;
                }
                if b == b'_' && count > 0 {
                    j += 1;
                    continue;
                }
                value = value * 16 + hex(b)?;
                count += 1;
                if count > 6 {
                    return None;
                }
                j += 1;
            }
            let scalar = count > 0 && char::from_u32(value).is_some() && !(c_string && value == 0);
            if bytes.get(j) == Some(&b'}') && scalar {
                Some(j + 1)
            } else {
                None
            }
        }
        _ => None,
    }
}

fn hex(b: u8) -> Option<u32> {
    match b {
        b'0'..=b'9' => Some((b - b'0') as u32),
        b'a'..=b'f' => Some((b - b'a' + 10) as u32),
        b'A'..=b'F' => Some((b - b'A' + 10) as u32),
        _ => None,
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
