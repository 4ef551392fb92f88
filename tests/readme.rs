//! The crate page: its example prints what the page says it prints, and
//! every link on it works from the registry and docs.rs alike.

mod support;

use std::fs;
use std::path::Path;

const ROOT: &str = env!("CARGO_MANIFEST_DIR");
const REPOSITORY_FILE: &str = "https://github.com/tandril/tandril/blob/main/";

fn readme() -> String {
    fs::read_to_string(Path::new(ROOT).join("README.md")).expect("README.md")
}

/// The body of the first fenced block that opens with "```" + `lang`, after `from`.
fn fenced(text: &str, lang: &str, from: usize) -> Option<(String, usize)> {
    let open = format!("```{lang}\n");
    let start = text[from..].find(&open)? + from + open.len();
    let end = text[start..].find("\n```")? + start;
    Some((text[start..=end].to_string(), end))
}

#[test]
fn the_example_prints_its_shown_output() {
    let page = readme();
    let (program, end) = fenced(&page, "rust", 0).expect("a rust block");
    let (shown, _) = fenced(&page, "text", end).expect("its output in a text block");
    let dir = support::scratch("readme");
    let build = support::compile(&dir, "example", &program, &support::derive_library(), true);
    assert!(build.compile.status.success(), "{}", support::stderr(&build.compile));
    let run = build.run.expect("the program ran");
    assert!(run.status.success(), "{}", support::stderr(&run));
    assert_eq!(support::stdout(&run), shown);
}

#[test]
fn every_link_is_absolute_and_names_a_shipped_file() {
    let page = readme();
    let manifest = fs::read_to_string(Path::new(ROOT).join("Cargo.toml")).expect("Cargo.toml");
    let mut links = 0;
    for (at, _) in page.match_indices("](") {
        let rest = &page[at + 2..];
        let target = &rest[..rest.find(')').expect("a closed link")];
        links += 1;
        assert!(
            target.starts_with("https://"),
            "a relative link does not work on docs.rs: {target}"
        );
        if let Some(file) = target.strip_prefix(REPOSITORY_FILE) {
            assert!(
                Path::new(ROOT).join(file).is_file(),
                "{target} names no file of the repository"
            );
            assert!(
                manifest.contains(&format!("\"/{file}\"")),
                "{file} is linked from the crate page but Cargo.toml does not ship it"
            );
        }
    }
    assert!(links > 0, "no links found: the pattern no longer matches the page");
}
