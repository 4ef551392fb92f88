//! The build script's texts: kept to the end of the run, messages joined
//! from pieces, and the byte loops that search them.

use std::fmt;
use std::path::Path;

/// A text kept to the end of the run. The script runs once and exits, so
/// the texts it makes are leaked rather than dropped: that spares every
/// function holding one the drop and unwinding code of an owned `String`.
pub fn kept(text: String) -> &'static str {
    // `Vec::leak` rather than `Box::leak`, which would shrink the buffer
    // first and add that code; the bytes came from a `String`.
    std::str::from_utf8(text.into_bytes().leak()).unwrap_or_default()
}

/// `name` in `dir`, kept to the end of the run as texts are.
pub fn in_dir(dir: &Path, name: &str) -> &'static Path {
    Box::leak(Box::new(dir.join(name)))
}

/// Messages are written from pieces, each a text: one formatting site for
/// them all, as each `format_args!` adds code to the script's compile.
pub fn joined(pieces: &[&str]) -> &'static str {
    let mut text = String::new();
    for piece in pieces {
        text.push_str(piece);
    }
    kept(text)
}

/// A note on the build's output that cargo shows the user.
pub fn warn(pieces: &[&str]) {
    println!("cargo:warning={}", joined(pieces));
}

/// Stops the build with the one message that says why.
pub fn fail(pieces: &[&str]) -> ! {
    eprintln!("error: {}", joined(pieces));
    std::process::exit(1);
}

/// `value` as `{:?}` shows it, quoted and escaped.
pub fn quoted(value: &dyn fmt::Debug) -> &'static str {
    kept(format!("{value:?}"))
}

/// `value` as `{}` shows it.
pub fn shown(value: &dyn fmt::Display) -> &'static str {
    kept(value.to_string())
}

/// Whether `part` occurs in `text`: a loop, as `str::contains` would
/// instantiate the standard library's substring searcher here.
pub fn has(text: &str, part: &str) -> bool {
    let text = text.as_bytes();
    let mut start = 0;
    while start + part.len() <= text.len() {
        if text[start..].starts_with(part.as_bytes()) {
            return true;
        }
        start += 1;
    }
    false
}

/// The line of `text` at `*at`, without its `\n`, and `*at` moved past it;
/// none at the end. A line break ends a character, so the line is text.
pub fn next_line<'a>(text: &'a str, at: &mut usize) -> Option<&'a str> {
    let bytes = text.as_bytes();
    let start = *at;
    if start >= bytes.len() {
        return None;
    }
    let mut end = start;
    while end < bytes.len() && bytes[end] != b'\n' {
        end += 1;
    }
    *at = end + 1;
    Some(&text[start..end])
}
