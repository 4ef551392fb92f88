//! Built with `-C panic=abort`, as cargo builds proc-macros when RUSTFLAGS
//! holds it and no `--target` is given, the derive reports misuse as a
//! compile error at the derive, where a panic would abort the compiler.

mod support;

use std::path::PathBuf;

fn aborting_library() -> PathBuf {
    support::library_built_with("-C panic=abort", "panic-abort-target")
}

#[test]
fn misuse_is_a_compile_error_where_panics_abort() {
    let library = aborting_library();
    let dir = support::scratch("panic-abort");
    let cases = [
        ("struct", "#[derive(Tandril)]\nstruct S;\n", "Only enum supported"),
        (
            "fields",
            "#[derive(Tandril)]\nenum E {\n    A(u8),\n}\n",
            // rustc indents a message's second line under its first.
            "Only enum with unit variants are supported! \n       Variant E::A is not an unit variant",
        ),
        (
            "attribute",
            "#[derive(Tandril)]\nenum E {\n    #[tandril]\n    A,\n}\n",
            "called `Result::unwrap()` on an `Err` value: Error(\"expected attribute arguments in parentheses: #[tandril(...)]\")",
        ),
    ];
    for (name, item, message) in cases {
        let source = format!("use tandril::Tandril;\n{item}fn main() {{}}\n");
        let build = support::compile(&dir, name, &source, &library, false);
        let stderr = support::stderr(&build.compile);
        // rustc ends with its own status for errors, not a signal's.
        assert_eq!(build.compile.status.code(), Some(1), "{name}: {stderr}");
        let expected = format!("error: {message}\n --> {}/{name}.rs:2:10\n", dir.display());
        assert!(stderr.contains(&expected), "{name}: expected {expected:?} in\n{stderr}");
        assert!(!stderr.contains("panicked"), "{name}: {stderr}");
    }

    // A well-formed enum expands as it does with unwinding.
    let source = "use tandril::Tandril;\n#[derive(Tandril, Debug, PartialEq)]\nenum E {\n    #[tandril(alias = \"b\")]\n    A,\n}\nfn main() {\n    assert_eq!(\"B\".parse::<E>(), Ok(E::A));\n    println!(\"{} {:?}\", E::A, E::variants());\n}\n";
    let build = support::compile(&dir, "enum", source, &library, true);
    let run = build
        .run
        .unwrap_or_else(|| panic!("{}", support::stderr(&build.compile)));
    assert!(run.status.success(), "{}", support::stderr(&run));
    assert_eq!(support::stdout(&run), "A [\"A\", \"b\"]\n");
}
