//! Compile-fail cases: every `tests/ui/*.rs` is compiled by rustc against the
//! built derive, and its normalized stderr must equal the `.stderr` file kept
//! beside it. `TANDRIL_BLESS=1 cargo test --test ui` rewrites those files.

mod support;

use std::fs;
use std::path::PathBuf;

const BLESS: &str = "TANDRIL_BLESS=1 cargo test --test ui";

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
        match fs::read_to_string(&expected_path) {
            Err(_) => failures.push(format!(
                "{name}: missing {}; rustc's stderr is\n{actual}",
                expected_path.display()
            )),
            Ok(expected) if expected != actual => failures.push(format!(
                "{name}: stderr differs (- kept in {}, + rustc's now)\n{}",
                expected_path.display(),
                line_diff(&expected, &actual, 3)
            )),
            Ok(_) => {}
        }
    }
    assert!(
        failures.is_empty(),
        "{}\nIf the change is meant, bless: {BLESS}, then review git diff tests/ui",
        failures.join("\n")
    );
}

/// The lines that differ, `-` the kept text's and `+` the new one's, with
/// `context` lines around each run and `@@ line N` before each hunk.
fn line_diff(expected: &str, actual: &str, context: usize) -> String {
    let a: Vec<&str> = expected.lines().collect();
    let b: Vec<&str> = actual.lines().collect();
    // The longest common subsequence of every pair of suffixes.
    let mut common = vec![vec![0usize; b.len() + 1]; a.len() + 1];
    for i in (0..a.len()).rev() {
        for j in (0..b.len()).rev() {
            common[i][j] = if a[i] == b[j] {
                common[i + 1][j + 1] + 1
            } else {
                common[i + 1][j].max(common[i][j + 1])
            };
        }
    }
    // (mark, line number in the kept text, the line)
    let mut edit = Vec::new();
    let (mut i, mut j) = (0, 0);
    while i < a.len() || j < b.len() {
        if i < a.len() && j < b.len() && a[i] == b[j] {
            edit.push((' ', i + 1, a[i]));
            i += 1;
            j += 1;
        } else if i < a.len() && (j == b.len() || common[i + 1][j] >= common[i][j + 1]) {
            edit.push(('-', i + 1, a[i]));
            i += 1;
        } else {
            edit.push(('+', i + 1, b[j]));
            j += 1;
        }
    }
    // A line is shown when a change lies within `context` lines of it.
    let mut shown = vec![false; edit.len()];
    for (k, &(mark, _, _)) in edit.iter().enumerate() {
        if mark != ' ' {
            for flag in &mut shown[k.saturating_sub(context)..edit.len().min(k + context + 1)] {
                *flag = true;
            }
        }
    }
    let mut out = String::new();
    for (k, &(mark, number, text)) in edit.iter().enumerate() {
        if !shown[k] {
            continue;
        }
        if k == 0 || !shown[k - 1] {
            out.push_str(&format!("@@ line {number}\n"));
        }
        out.push_str(&format!("{mark} {text}\n"));
    }
    if expected.ends_with('\n') != actual.ends_with('\n') {
        out.push_str("(the texts differ in their final line break)\n");
    }
    out
}

#[test]
fn line_diff_shows_changed_lines_with_their_context() {
    let expected = "a\nb\nc\nd\ne\nf\ng\nh\n";
    assert_eq!(
        line_diff(expected, "a\nb\nc\nD\ne\nf\ng\nh\ni\n", 1),
        "@@ line 3\n  c\n- d\n+ D\n  e\n@@ line 8\n  h\n+ i\n"
    );
    // Changes closer than twice the context share one hunk.
    assert_eq!(
        line_diff(expected, "a\nB\nc\nD\ne\nf\ng\nh\n", 1),
        "@@ line 1\n  a\n- b\n+ B\n  c\n- d\n+ D\n  e\n"
    );
    assert_eq!(
        line_diff("a\n", "a", 1),
        "(the texts differ in their final line break)\n"
    );
}
