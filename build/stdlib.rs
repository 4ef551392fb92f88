//! The C++ standard library to link, as cc picks it.

use crate::lookup::lookup;
use crate::split::next_word;
use crate::text::{fail, has, joined};

/// The C++ standard library to link, as cc picks it: `CXXSTDLIB` if set
/// (empty for none), else the platform's own. MSVC objects name their
/// runtime themselves. The value is cargo's `rustc-link-lib`: a library,
/// with a kind before it (`static=stdc++`) if the user gives one; blanks
/// around it are dropped, as the linker would take them for the name.
pub fn cxx_stdlib(host: &str) -> Option<&'static str> {
    const KINDS: &[&str] = &["static=", "dylib=", "framework="];
    if let Some(setting) = lookup("CXXSTDLIB", host) {
        if setting.value.is_empty() {
            return None;
        }
        let mut at = 0;
        let value = next_word(setting.value, &mut at, false).unwrap_or("");
        let mut name = value;
        for kind in KINDS {
            if let Some(rest) = value.strip_prefix(*kind) {
                name = rest;
            }
        }
        let mut good = !name.is_empty() && next_word(setting.value, &mut at, false).is_none();
        for &b in name.as_bytes() {
            if !b.is_ascii_alphanumeric() && b != b'_' && b != b'-' && b != b'.' && b != b'+' {
                good = false;
            }
        }
        if !good {
            fail(&[
                setting.shown(),
                " is not the name of a library: set it to one, such as stdc++ or c++, with a kind before it if need \
                 be (static=stdc++), or to nothing to link none",
            ]);
        }
        let kind = if name.len() == value.len() { "dylib=" } else { "" };
        return Some(joined(&[kind, value]));
    }
    if has(host, "msvc") {
        return None;
    }
    let name = if has(host, "apple") || has(host, "freebsd") || has(host, "openbsd") {
        "dylib=c++"
    } else if has(host, "android") {
        "dylib=c++_shared"
    } else {
        "dylib=stdc++"
    };
    Some(name)
}

