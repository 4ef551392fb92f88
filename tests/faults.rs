//! Failures inside the core reach rustc as a derive failure with a message,
//! never as an abort of the compiler. A build of the derive with
//! `--cfg tandril_fault_injection` raises the fault that an identifier asks
//! for; the cfg, not a feature, so that no user can turn it on by accident.

mod support;

use std::path::PathBuf;

fn fault_injection_library() -> PathBuf {
    // The build script sees the cfg as CARGO_CFG_TANDRIL_FAULT_INJECTION.
    support::library_built_with("--cfg tandril_fault_injection", "fault-injection-target")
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
        // Records the binding must refuse, each the first of its kind in a
        // group in a group, and named by its index.
        ("tandril_fault_bad_span", "record 21: span index out of range"),
        // A nested group one record longer than the group around it.
        ("tandril_fault_bad_size", "record 47: group size out of range"),
        (
            "tandril_fault_largest_size",
            "tandril: the core returned a malformed token record 0: group size out of range",
        ),
        // Texts that the compiler's constructors would panic on.
        ("tandril_fault_word_utf8", "record 21: word is not an ASCII identifier"),
        ("tandril_fault_word_digit", "record 21: word is not an ASCII identifier"),
        ("tandril_fault_word_raw", "record 21: word is not an ASCII identifier"),
        ("tandril_fault_word_empty", "record 21: word is not an ASCII identifier"),
        (
            "tandril_fault_word_unicode",
            "record 21: word is not an ASCII identifier",
        ),
        (
            "tandril_fault_string_utf8",
            "record 48: string value missing or not UTF-8",
        ),
        (
            "tandril_fault_raw_quote",
            "record 166: raw string value missing, not UTF-8, or holding a quote or carriage return",
        ),
        (
            "tandril_fault_raw_return",
            "record 166: raw string value missing, not UTF-8, or holding a quote or carriage return",
        ),
        ("tandril_fault_integer_suffix", "record 179: unknown integer suffix"),
        (
            "tandril_fault_input_past_end",
            "record 61: copy of no identifier or literal of the input",
        ),
        (
            "tandril_fault_input_punct",
            "record 61: copy of no identifier or literal of the input",
        ),
        ("tandril_fault_unknown_kind", "record 21: unknown token kind"),
        // A word or string is its number's first record's token.
        ("tandril_fault_number_ahead", "record 21: a number out of order"),
        ("tandril_fault_number_of_a_word", "record 48: a number of another token"),
        (
            "tandril_fault_null_tokens",
            "tandril: the core returned a malformed output: token records missing",
        ),
        // Two faults: the first record at fault is named, whatever the order
        // in which the binding makes their tokens (the nested word's group
        // is built before the string around it is made).
        (
            "tandril_fault_bad_span, tandril_fault_string_utf8",
            "record 21: span index out of range",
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
