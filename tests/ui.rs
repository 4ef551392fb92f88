//! Compile-fail cases: every `tests/ui/*.rs` is compiled by rustc against the
//! built derive, and its normalized stderr must equal the `.stderr` file kept
//! beside it. `TANDRIL_BLESS=1 cargo test --test ui` rewrites those files.

mod support;

use std::fs;
use std::path::PathBuf;

#[test]
fn compile_fail_cases_match_their_stderr() {
    let library = support::derive_library();
    let ui = PathBuf::from(env!("CARGO_MANIFEST_DIR")).join("tests/ui");
    let bless = std::env::var_os("TANDRIL_BLESS").is_some();
    let mut cases: Vec<PathBuf> = fs::read_dir(&ui)
        .expect("tests/ui")
        .filter_map(|e| e.ok().map(|e| e.path()))
        .filter(|p| p.extension().map_or(false, |x| x == "rs"))
        .collect();
    cases.sort();
    assert!(!cases.is_empty(), "no cases in {}", ui.display());

    let out = support::scratch("ui");
    let mut failures = Vec::new();
    for case in &cases {
        let build = support::compile_file(&out, case, &library, false);
        let name = case.file_name().and_then(|n| n.to_str()).unwrap_or("?").to_string();
        if build.compile.status.success() {
            failures.push(format!("{name}: compiled, but it must fail"));
            continue;
        }
        let actual = support::normalize(&support::stderr(&build.compile), &ui);
        let expected_path = case.with_extension("stderr");
        if bless {
            fs::write(&expected_path, &actual).expect("write .stderr");
            continue;
        }
        let expected = fs::read_to_string(&expected_path).unwrap_or_default();
        if actual != expected {
            failures.push(format!(
                "{name}: stderr differs\n--- expected\n{expected}--- actual\n{actual}"
            ));
        }
    }
    assert!(failures.is_empty(), "{}", failures.join("\n"));
}
