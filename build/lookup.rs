//! The variables as cc reads them for a build on the host, and the values
//! cargo gives every build script.

use crate::text::{fail, has, joined, kept, quoted, warn};
use std::env;

/// A variable the user set: the name it was found under and its value.
/// Shown as `NAME="value"`.
pub struct Setting {
    pub name: &'static str,
    pub value: &'static str,
}

impl Setting {
    pub fn shown(&self) -> &'static str {
        joined(&[self.name, "=", quoted(&self.value)])
    }
}

/// `VAR` as cc reads it for a build on the host, which a derive always is:
/// by `names`, the first that is set wins, even when empty. A value that
/// is not UTF-8 is passed over, as cc passes it over, and said so. Cargo
/// watches every name (`print_watched`).
pub fn lookup(var: &str, host: &str) -> Option<Setting> {
    let mut found = None;
    for name in &names(var, host) {
        if found.is_none() {
            match var_text(name) {
                Ok(Some(value)) => found = Some(Setting { name, value }),
                Ok(None) => {}
                Err(raw) => warn(&[
                    name,
                    "=",
                    raw,
                    " is not valid UTF-8 and is passed over, as cc passes it over",
                ]),
            }
        }
    }
    found
}

/// The names cc reads `VAR` by, in its order: `VAR_<host>`,
/// `VAR_<host with underscores>`, `HOST_VAR`, then `VAR`.
pub fn names(var: &str, host: &str) -> [&'static str; 4] {
    [
        joined(&[var, "_", host]),
        underscored(var, host),
        joined(&["HOST_", var]),
        joined(&[var]),
    ]
}

/// `VAR_<host with underscores>`.
fn underscored(var: &str, host: &str) -> &'static str {
    let mut underscored = String::from(var);
    underscored.push('_');
    let bytes = host.as_bytes();
    let mut from = 0;
    let mut at = 0;
    while at < bytes.len() {
        if bytes[at] == b'-' {
            underscored.push_str(&host[from..at]);
            underscored.push('_');
            from = at + 1;
        }
        at += 1;
    }
    underscored.push_str(&host[from..]);
    kept(underscored)
}

/// What cargo is to watch, once the build has succeeded: a failed build
/// script runs again anyway, and its message comes first. Every name of
/// the variables read, those of the MSVC toolset's search there, and the
/// macOS SDK there.
pub fn print_watched(host: &str, msvc: bool) {
    watch("RUSTC_WRAPPER");
    watch("CRATE_CC_NO_DEFAULTS");
    for var in &["CXX", "CXXFLAGS", "AR", "CXXSTDLIB"] {
        for name in &names(var, host) {
            watch(name);
        }
    }
    if msvc {
        for name in &["INCLUDE", "VSCMD_ARG_TGT_ARCH", "VCINSTALLDIR", "VSINSTALLDIR"] {
            watch(name);
        }
    }
    if has(host, "apple-darwin") {
        watch("SDKROOT");
    }
}

fn watch(name: &str) {
    println!("cargo:rerun-if-env-changed={name}");
}

/// A variable's text, or the value that is not UTF-8, quoted.
pub fn var_text(name: &str) -> Result<Option<&'static str>, &'static str> {
    match env::var(name) {
        Ok(value) => Ok(Some(kept(value))),
        Err(env::VarError::NotPresent) => Ok(None),
        Err(env::VarError::NotUnicode(raw)) => Err(quoted(&raw)),
    }
}

/// A variable's text; one that is not UTF-8 stops the build, naming it.
pub fn text_var(name: &str) -> Option<&'static str> {
    match var_text(name) {
        Ok(value) => value,
        Err(raw) => fail(&[
            name,
            "=",
            raw,
            " is not valid UTF-8; tandril reads it as text, as other native crates do",
        ]),
    }
}

pub fn required(name: &str) -> &'static str {
    match text_var(name) {
        Some(value) => value,
        None => fail(&[name, " is not set: the build script runs under cargo"]),
    }
}

/// A value that cargo gives every build script, one of `known`, the first
/// when it is not set; `refused` ends the message for any other.
pub fn cargo_value(name: &str, known: &[&'static str], refused: &str) -> &'static str {
    let value = match text_var(name) {
        Some(value) => value,
        None => return known[0],
    };
    for known in known {
        if value == *known {
            return known;
        }
    }
    fail(&[name, "=", quoted(&value), refused])
}

/// Whether the target's features have the static C runtime.
pub fn crt_static() -> bool {
    has(text_var("CARGO_CFG_TARGET_FEATURE").unwrap_or(""), "crt-static")
}
