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
/// library, with a kind and link modifiers before it if the user gives
/// them (`static=stdc++`, `dylib:+verbatim=libstdc++.so.6`), and `dylib`
/// where none is given, which is what cc's bare name means. Blanks around
/// it are dropped, as the linker would take them for the name; anything
/// else that is no such value is refused, the modifiers left to rustc.
pub fn link_lib(value: &str) -> Result<Option<&'static str>, ()> {
    if value.is_empty() {
        return Ok(None);
    }
    let mut at = 0;
    let word = next_word(value, &mut at, false).unwrap_or("");
    let bytes = word.as_bytes();
    // The name starts after the `=`, if there is one, which ends the kind.
    let mut name = 0;
    while name < bytes.len() && bytes[name] != b'=' {
        name += 1;
    }
    let kind = if name < bytes.len() { &word[..name] } else { "" };
    name = if name < bytes.len() { name + 1 } else { 0 };
    let mut good = name < bytes.len() && next_word(value, &mut at, false).is_none();
    for &b in &bytes[name..] {
        good = good && (b.is_ascii_alphanumeric() || b == b'_' || b == b'-' || b == b'.' || b == b'+');
    }
    if name > 0 {
        let mut known = false;
        for known_kind in &["static", "dylib", "framework"] {
            known = known || kind == *known_kind;
            if let Some(modifiers) = kind.strip_prefix(known_kind) {
                known = known || are_modifiers(modifiers);
            }
        }
        good = good && known;
    }
    if !good {
        return Err(());
    }
    Ok(Some(joined(&[if name == 0 { "dylib=" } else { "" }, word])))
}

/// Whether `text` is `:` and link modifiers, each a `+` or `-` and a name,
/// with commas between (`:+verbatim,-bundle`).
fn are_modifiers(text: &str) -> bool {
    let bytes = text.as_bytes();
    let mut good = bytes.len() > 2 && bytes[0] == b':';
    let mut at = 1;
    while at < bytes.len() {
        let b = bytes[at];
        good = good
            && if bytes[at - 1] == b':' || bytes[at - 1] == b',' {
                (b == b'+' || b == b'-') && at + 1 < bytes.len() && bytes[at + 1] != b','
            } else {
                b.is_ascii_lowercase() || b == b'-' || b == b','
            };
        at += 1;
    }
    good && bytes[bytes.len() - 1] != b','
}
