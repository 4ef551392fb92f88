//! Word splitting as cc splits: flags at ASCII whitespace, `CXX` and `AR`
//! at whatever `char::is_whitespace` takes.

/// The word of `text` at `*at` or after, and `*at` moved past it: split at
/// ASCII whitespace only as cc splits flags (not at a vertical tab nor a
/// no-break space), or with `unicode` at whatever `char::is_whitespace`
/// takes, as cc splits `CXX` and `AR`. A loop over bytes, as
/// `split_whitespace` and `split_ascii_whitespace` would add their iterator
/// chains to the script's compile.
pub fn next_word<'a>(text: &'a str, at: &mut usize, unicode: bool) -> Option<&'a str> {
    let bytes = text.as_bytes();
    let mut start = *at;
    loop {
        let space = space_at(bytes, start, unicode);
        if space == 0 {
            break;
        }
        start += space;
    }
    let mut end = start;
    while end < bytes.len() && space_at(bytes, end, unicode) == 0 {
        end += 1;
    }
    *at = end;
    if start == end {
        None
    } else {
        Some(&text[start..end])
    }
}

/// The other characters that `char::is_whitespace` takes, in UTF-8: the
/// vertical tab, U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029,
/// U+202F, U+205F and U+3000.
const UNICODE_SPACES: &[&[u8]] = &[
    b"\x0b",
    b"\xc2\x85",
    b"\xc2\xa0",
    b"\xe1\x9a\x80",
    b"\xe2\x80\x80",
    b"\xe2\x80\x81",
    b"\xe2\x80\x82",
    b"\xe2\x80\x83",
    b"\xe2\x80\x84",
    b"\xe2\x80\x85",
    b"\xe2\x80\x86",
    b"\xe2\x80\x87",
    b"\xe2\x80\x88",
    b"\xe2\x80\x89",
    b"\xe2\x80\x8a",
    b"\xe2\x80\xa8",
    b"\xe2\x80\xa9",
    b"\xe2\x80\xaf",
    b"\xe2\x81\x9f",
    b"\xe3\x80\x80",
];

/// The length of the whitespace at `bytes[at]` (see `next_word`), 0 where
/// there is none or at the end.
fn space_at(bytes: &[u8], at: usize, unicode: bool) -> usize {
    if at >= bytes.len() {
        return 0;
    }
    if bytes[at].is_ascii_whitespace() {
        return 1;
    }
    if unicode {
        for space in UNICODE_SPACES {
            if bytes[at..].starts_with(space) {
                return space.len();
            }
        }
    }
    0
}
