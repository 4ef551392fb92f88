//! The crate's build script: compiles the C++ core (`core/core.cc`, or its
//! two halves at once while cargo's jobserver has a slot free) and links it.
#![allow(unknown_lints, unexpected_cfgs)]

// One concern a module: the variables read as the `cc` crate reads them
// (`lookup`, `tool`), so that a machine set up for other native crates
// builds this one too; the object's header read after the compile
// (`object`), so that a compiler for another machine is named rather than
// left to the linker; the MSVC discovery compiled only on Windows or with
// `--cfg tandril_msvc_anywhere` (as tests/build_script.rs compiles it), so
// that other hosts pay nothing for it. Another build script compiles its own
// C++ with these modules by declaring them as here and driving a
// `compile::Build`, as tools/build.rs does.
mod compile;
mod flags;
mod jobs;
mod lookup;
#[cfg(any(windows, tandril_msvc_anywhere))]
mod msvc;
#[cfg(not(any(windows, tandril_msvc_anywhere)))]
#[path = "no_msvc.rs"]
mod msvc;
mod object;
mod split;
mod stdlib;
mod target_flags;
mod text;
mod tool;

#[cfg(test)]
mod tests;

use compile::Build;
use tool::{quiet, Family};

/// core.cc's halves and their objects' names.
const HALVES: [(&str, &str); 2] = [
    ("core/syntax_unit.cc", "tandril_syntax"),
    ("core/derive_abi_unit.cc", "tandril_derive"),
];

fn main() {
    let host = lookup::required("TARGET");
    // Read first: a wrong value stops the build before the compile.
    let stdlib = stdlib::cxx_stdlib(host);
    let defines: &[&str] = if std::env::var_os("CARGO_CFG_TANDRIL_FAULT_INJECTION").is_some() {
        &["TANDRIL_FAULT_INJECTION"]
    } else {
        &[]
    };
    let mut build = Build::from_env(&["core"], defines);
    let halves = [build.object(HALVES[0].1), build.object(HALVES[1].1)];
    if !matches!(build.family, Family::Msvc) && compile_halves(&build, halves) {
        build.for_host().check(halves[0]);
        build.archive(&halves, "tandril_core");
    } else {
        let object = build.object("tandril_core");
        build.compile("core/core.cc", object);
        build.archive(&[object], "tandril_core");
    }
    build.finish("tandril_core", stdlib);
    // The package holds only what core.cc includes (Cargo.toml's `include`);
    // in a checkout the rest of core/ makes a needless rerun at worst.
    println!("cargo:rerun-if-changed=core");
}

/// Compiles core.cc's two halves at once while the jobserver has a slot
/// free. False without a slot, or when a half fails: then core.cc is
/// compiled alone, and that compile says what went wrong: the halves'
/// output is dropped.
fn compile_halves(build: &Build, objects: [&std::path::Path; 2]) -> bool {
    let slot = match jobs::borrow_slot() {
        Some(slot) => slot,
        None => return false,
    };
    let mut ok = false;
    if let Ok(mut child) = quiet(build.command(HALVES[0].0, objects[0])).spawn() {
        ok = succeeded(quiet(build.command(HALVES[1].0, objects[1])).status());
        ok = succeeded(child.wait()) && ok;
    }
    drop(slot);
    ok
}

fn succeeded(status: std::io::Result<std::process::ExitStatus>) -> bool {
    match status {
        Ok(status) => status.success(),
        Err(_) => false,
    }
}
