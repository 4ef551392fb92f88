//! The derive library exports what rustc looks for and nothing of the C++
//! core: no symbol of ours can bind to, or clash with, the C++ runtime that
//! the compiler process carries.

mod support;

use std::io::Write;
use std::process::Command;

/// Says that the test checked nothing, and why. Written to the process's
/// standard error rather than through `eprintln!`, which the test harness
/// captures and shows only for a failing test.
fn skipped(why: &str) {
    let line = format!("symbols: skipped, {why}\n");
    let _ = std::io::stderr().write_all(line.as_bytes());
}

#[test]
fn only_the_proc_macro_declarations_are_exported() {
    if !cfg!(target_os = "linux") {
        skipped("the export table is read with nm on Linux only");
        return;
    }
    let library = support::derive_library();
    let output = match Command::new("nm").args(["-D", "--defined-only"]).arg(&library).output() {
        Ok(output) if output.status.success() => output,
        // nm comes with binutils, beside the C++ compiler; without it there is nothing to read.
        _ => {
            skipped("`nm -D` could not read the library (is binutils installed?)");
            return;
        }
    };
    let table = String::from_utf8_lossy(&output.stdout);
    let exported: Vec<&str> = table
        .lines()
        .filter_map(|line| line.split_whitespace().last())
        .collect();
    assert!(
        exported
            .iter()
            .any(|name| name.starts_with("__rustc_proc_macro_decls_")),
        "no declaration table in {exported:?}"
    );
    for name in &exported {
        assert!(
            name.starts_with("__rustc_proc_macro_decls_") || name.starts_with("rust_metadata_"),
            "{name} is exported from {}",
            library.display()
        );
    }
}
