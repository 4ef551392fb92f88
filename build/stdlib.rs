//! The C++ standard library to link, as cc picks it.

use crate::lookup::lookup;
use crate::split::next_word;
use crate::text::{fail, has, joined};

/// The C++ standard library to link, as cc picks it: `CXXSTDLIB` if set
/// (empty for none), else the platform's own. MSVC objects name their
/// runtime themselves. The value is cargo's `rustc-link-lib`.
pub fn cxx_stdlib(host: &str) -> Option<&'static str> {
    match lookup("CXXSTDLIB", host) {
        Some(setting) => match link_lib(setting.value) {
            Ok(lib) => lib,
            Err(()) => fail(&[
                setting.shown(),
                " is not the name of a library: set it to one, such as stdc++ or c++, with a kind and link \
                 modifiers before it if need be (static=stdc++, dylib:+verbatim=libstdc++.so.6), or to nothing \
                 to link none",
            ]),
        },
        None => default_stdlib(host),
    }
}

/// The platform's own C++ library, as cc names it.
pub fn default_stdlib(host: &str) -> Option<&'static str> {
    if has(host, "msvc") {
        None
    } else if has(host, "apple") || has(host, "freebsd") || has(host, "openbsd") {
        Some("dylib=c++")
    } else if has(host, "android") {
        Some("dylib=c++_shared")
    } else {
        Some("dylib=stdc++")
    }
}

/// A `CXXSTDLIB` value as cargo's `rustc-link-lib`: none when empty, else a
/// library, with a kind and its link modifiers before it if the user gives
/// them (`static=stdc++`, `dylib:+verbatim=libstdc++.so.6`), and `dylib`
/// where none is given, which is what cc's bare name means. Blanks around
/// it are dropped, as the linker would take them for the name; anything
/// else that is no such value is refused.
pub fn link_lib(value: &str) -> Result<Option<&'static str>, ()> {
    const KINDS: &[&str] = &["static", "dylib", "framework"];
    if value.is_empty() {
        return Ok(None);
    }
    let mut at = 0;
    let word = next_word(value, &mut at, false).unwrap_or("");
    if next_word(value, &mut at, false).is_some() {
        return Err(());
    }
    let (kind, name) = match word.split_once('=') {
        Some((kind, name)) => (Some(kind), name),
        None => (None, word),
    };
    if let Some(kind) = kind {
        let (bare, modifiers) = match kind.split_once(':') {
            Some((bare, modifiers)) => (bare, Some(modifiers)),
            None => (kind, None),
        };
        let mut known = false;
        for known_kind in KINDS {
            known = known || bare == *known_kind;
        }
        if !known {
            return Err(());
        }
        if let Some(modifiers) = modifiers {
            if !are_modifiers(modifiers) {
                return Err(());
            }
        }
    }
    if name.is_empty() {
        return Err(());
    }
    for &b in name.as_bytes() {
        if !b.is_ascii_alphanumeric() && b != b'_' && b != b'-' && b != b'.' && b != b'+' {
            return Err(());
        }
    }
    let bare = if kind.is_none() { "dylib=" } else { "" };
    Ok(Some(joined(&[bare, word])))
}

/// Whether `text` is link modifiers: each a `+` or `-` and a name, with
/// commas between (`+verbatim,-bundle`).
fn are_modifiers(text: &str) -> bool {
    let mut length = 0;
    for &b in text.as_bytes() {
        if b == b',' {
            if length < 2 {
                return false;
            }
            length = 0;
            continue;
        }
        let fits = if length == 0 {
            b == b'+' || b == b'-'
        } else {
            b.is_ascii_lowercase() || b == b'-'
        };
        if !fits {
            return false;
        }
        length += 1;
    }
    length >= 2
}
