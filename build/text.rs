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
    match std::str::from_utf8(text.into_bytes().leak()) {
        Ok(text) => text,
        Err(_) => "",
    }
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

/// Whether `bytes` holds `part` at `at`: a loop, as comparing slices
/// would instantiate their comparison and indexing here.
pub fn starts(bytes: &[u8], at: usize, part: &[u8]) -> bool {
    let mut i = 0;
    while i < part.len() {
        if bytes[at + i] != part[i] {
            return false;
        }
        i += 1;
    }
    true
}

/// `word` is in `words`: a loop, as `<[&str]>::contains` would add an
/// iterator and a closure to the script's compile.
pub fn is_one_of(word: &str, words: &[&str]) -> bool {
    for known in words {
        if word == *known {
            return true;
        }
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

/// The `rerun-if` lines, printed only once the build has succeeded: a
/// failed build script runs again anyway, and its message comes first.
static RERUN: std::sync::Mutex<String> = std::sync::Mutex::new(String::new());

/// Cargo reruns the build when the variable `name` changes.
pub fn watch(name: &str) {
    rerun("env-changed=", name);
}

pub fn rerun(kind: &str, what: &str) {
    if let Ok(mut lines) = RERUN.lock() {
        lines.push_str("cargo:rerun-if-");
        lines.push_str(kind);
        lines.push_str(what);
        lines.push_str("\n");
    }
}

/// The `rerun-if` lines gathered so far.
pub fn print_reruns() {
    if let Ok(lines) = RERUN.lock() {
        print!("{}", lines.as_str());
    }
}
