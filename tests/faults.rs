//! Failures inside the core reach rustc as a derive failure with a message,
//! never as an abort of the compiler. A build of the derive with
//! `--cfg tandril_fault_injection` raises the fault that an identifier asks
//! for; the cfg, not a feature, so that no user can turn it on by accident.

mod support;

use std::path::PathBuf;
use std::process::Command;

fn fault_injection_library() -> PathBuf {
    let target = support::scratch("fault-injection-target");
    let cargo = std::env::var_os("CARGO").unwrap_or_else(|| "cargo".into());
    // The build script sees the cfg as CARGO_CFG_TANDRIL_FAULT_INJECTION.
    let status = Command::new(cargo)
        .args(["build", "--offline", "--lib", "--quiet"])
        .env_remove("CARGO_ENCODED_RUSTFLAGS")
        .env("RUSTFLAGS", "--cfg tandril_fault_injection")
        .arg("--manifest-path")
        .arg(concat!(env!("CARGO_MANIFEST_DIR"), "/Cargo.toml"))
        .arg("--target-dir")
        .arg(&target)
        .status()
        .expect("run cargo");
    assert!(status.success(), "building the fault-injection derive failed");
    support::newest_library(&target.join("debug/deps")).expect("fault-injection library")
}

#[test]
fn core_faults_become_derive_failures_with_messages() {
    let library = fault_injection_library();
    let dir = support::scratch("faults");
    let cases = [
        (
            "tandril_fault_bad_alloc",
            "tandril: out of memory while expanding the derive",
        ),
        ("tandril_fault_unknown", "tandril: internal error"),
        (
            "tandril_fault_bad_span",
            "tandril: the core returned a malformed token record 0: span index out of range",
        ),
        (
            "tandril_fault_bad_size",
            "tandril: the core returned a malformed token record 0: group size out of range",
        ),
        (
            "tandril_fault_largest_size",
            "tandril: the core returned a malformed token record 0: group size out of range",
        ),
        ("tandril_fault_bad_utf8", "identifier text missing or not UTF-8"),
        // Texts that the compiler's constructors would panic on, or that its
        // lexer would report against the user's crate: the first identifier
        // (`impl`) or the first literal (the value in the first `FromStr` arm).
        (
            "tandril_fault_ident_digit",
            "record 0: identifier text is not an identifier",
        ),
        (
            "tandril_fault_ident_raw_self",
            "record 0: raw identifier of a name that cannot be raw",
        ),
        (
            "tandril_fault_open_string",
            "record 48: literal text is not one whole literal",
        ),
        (
            "tandril_fault_open_char",
            "record 48: literal text is not one whole literal",
        ),
        (
            "tandril_fault_open_raw_string",
            "record 48: literal text is not one whole literal",
        ),
        (
            "tandril_fault_bad_prefix",
            "record 48: literal text is not one whole literal",
        ),
        (
            "tandril_fault_bad_suffix",
            "record 48: literal text is not one whole literal",
        ),
        // A copy record must repeat a group that has ended and is marked.
        ("tandril_fault_copy_ahead", "copy of no finished group marked as copied"),
        (
            "tandril_fault_copy_unmarked",
            "copy of no finished group marked as copied",
        ),
        (
            "tandril_fault_null_tokens",
            "tandril: the core returned a malformed output: token records missing",
        ),
        // Two faults: the first record at fault is named, whatever the order
        // in which the binding meets them (the copy stands in a group, the
        // bad text in the first record, outside every group).
        (
            "tandril_fault_copy_ahead, tandril_fault_bad_utf8",
            "malformed token record 0: identifier text missing or not UTF-8",
        ),
    ];
    for (fault, message) in cases {
        let source = format!(
            "use tandril::Tandril;\n#[derive(Tandril)]\nenum E {{\n    #[tandril({fault})]\n    A,\n}}\nfn main() {{}}\n"
        );
        let name = fault.replace(", ", "_and_");
        let build = support::compile(&dir, &name, &source, &library, false);
        let stderr = support::stderr(&build.compile);
        assert!(!build.compile.status.success(), "{fault}: compiled");
        assert!(
            stderr.contains("error: proc-macro derive panicked"),
            "{fault}: {stderr}"
        );
        assert!(stderr.contains(message), "{fault}: expected {message:?} in\n{stderr}");
        // The compiler reported the failure itself: it did not crash, and
        // its lexer reported nothing of the output's.
        assert!(!stderr.contains("internal compiler error"), "{fault}: {stderr}");
        let errors = stderr
            .lines()
            .filter(|line| line.starts_with("error") && !line.starts_with("error: aborting"))
            .count();
        assert_eq!(errors, 1, "{fault}: {stderr}");
        assert_eq!(build.compile.status.code(), Some(1), "{fault}: {stderr}");
    }
}
