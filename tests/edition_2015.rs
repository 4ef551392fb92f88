//! Words that are keywords only in later editions are identifiers on edition
//! 2015, and rustc hands them over as such: the derive takes them as names,
//! and as operands, path segments and fields in discriminants, while still
//! reading them as keywords where a later edition does.

mod support;

#[test]
fn edition_2015_keywords_of_later_editions_name_the_enum_and_its_variants() {
    let source = r#"
#[macro_use]
extern crate tandril;

#[derive(Tandril, Debug, PartialEq)]
#[allow(non_camel_case_types)]
enum Kw {
    A,
    try,
    dyn,
    async,
    await,
}

#[derive(Tandril, Debug, PartialEq)]
#[allow(non_camel_case_types)]
enum async {
    A,
}

fn main() {
    assert_eq!("TRY".parse::<Kw>(), Ok(Kw::try));
    assert_eq!("Dyn".parse::<Kw>(), Ok(Kw::dyn));
    assert_eq!("async".parse::<Kw>(), Ok(Kw::async));
    assert_eq!("aWait".parse::<Kw>(), Ok(Kw::await));
    assert!("tr".parse::<Kw>().is_err());
    assert_eq!(Kw::variants(), ["A", "try", "dyn", "async", "await"]);
    assert_eq!("a".parse::<async>(), Ok(async::A));
    assert!("async".parse::<async>().is_err());
    assert_eq!(async::variants(), ["A"]);
    println!("{} {} {} {} {}", Kw::try, Kw::dyn, Kw::async, Kw::await, async::A);
}
"#;
    let dir = support::scratch("edition-2015");
    let build = support::compile_in("2015", &dir, "keywords", source, &support::derive_library(), true);
    assert!(build.compile.status.success(), "{}", support::stderr(&build.compile));
    let run = build.run.expect("ran");
    assert!(run.status.success(), "{}", support::stderr(&run));
    assert_eq!(support::stdout(&run), "try dyn async await A\n");
}

const WORDS: [&str; 5] = ["async", "await", "dyn", "try", "gen"];

/// A constant, a module's constant and a field named `word`, each 1.
fn declarations(word: &str) -> String {
    format!(
        "mod m_{word} {{ pub const {word}: isize = 1; }}\n\
         const {word}: isize = 1;\n\
         struct S_{word} {{ {word}: isize }}\n\
         const X_{word}: S_{word} = S_{word} {{ {word}: 1 }};\n"
    )
}

/// The word as a plain operand, a path segment and a field.
fn operands(word: &str) -> [String; 3] {
    [
        word.to_string(),
        format!("m_{word}::{word}"),
        format!("X_{word}.{word}"),
    ]
}

#[test]
fn edition_2015_words_of_later_editions_are_operands_in_discriminants() {
    // The shapes that compile: the word then `<<` or `|`, and a later `>` or
    // `|` that a closure's or generic arguments' reading would run into.
    let mut source = String::from(
        "#![allow(non_upper_case_globals, non_camel_case_types, dead_code)]\n\
         #[macro_use]\nextern crate tandril;\n",
    );
    let mut checks = String::new();
    for word in WORDS {
        source += &declarations(word);
        let [plain, path, field] = operands(word);
        source += &format!(
            "#[derive(Tandril, Debug, PartialEq)]\n#[repr(isize)]\n\
             enum E_{word} {{ A = {plain} << 1, B = {path} << 2, C = 2 >> 1 << {field} << 3,\n\
             D = {plain} | 8, F = {path} | 16 | 0, G = {field} | 32, H }}\n"
        );
        checks += &format!(
            "    assert_eq!([E_{word}::A as isize, E_{word}::B as isize, E_{word}::C as isize, \
             E_{word}::D as isize, E_{word}::F as isize, E_{word}::G as isize, E_{word}::H as isize], \
             [2, 4, 16, 9, 17, 33, 34]);\n\
             assert_eq!(\"g\".parse::<E_{word}>(), Ok(E_{word}::G));\n\
             print!(\"{{}} \", E_{word}::H);\n"
        );
    }
    source += &format!("fn main() {{\n{checks}}}\n");
    let dir = support::scratch("edition-2015-operands");
    let build = support::compile_in("2015", &dir, "operands", &source, &support::derive_library(), true);
    assert!(build.compile.status.success(), "{}", support::stderr(&build.compile));
    let run = build.run.expect("ran");
    assert!(run.status.success(), "{}", support::stderr(&run));
    assert_eq!(support::stdout(&run), "H H H H H ");
}

#[test]
fn edition_2015_comparisons_and_assignments_of_these_words_fail_as_without_the_derive() {
    // `<`, `<=`, `||` make a `bool` and `<<=`, `|=` an assignment: rustc's
    // type errors, and nothing of the derive's own (a parse fault would add a
    // compile error, which needs `core` in scope on edition 2015).
    let mut source = String::from(
        "#![allow(non_upper_case_globals, non_camel_case_types, dead_code)]\n\
         extern crate core;\n#[macro_use]\nextern crate tandril;\n",
    );
    for word in WORDS {
        source += &declarations(word);
        for (place, operand) in operands(word).iter().enumerate() {
            for (k, op) in ["<", "<=", "||", "<<=", "|="].iter().enumerate() {
                let closer = if op.starts_with('<') { ">" } else { "|" };
                source += &format!(
                    "#[derive(Tandril)]\n#[repr(isize)]\n\
                     enum E_{word}_{place}_{k} {{ V = {operand} {op} 1, U = 2 {closer} 3, W }}\n"
                );
            }
        }
    }
    source += "fn main() {}\n";
    assert_same_errors_as_without_the_derive("2015", "edition-2015-type-errors", &source, 75);
}

#[test]
fn later_editions_async_closures_in_discriminants_fail_as_without_the_derive() {
    // Type errors, as the closures are no integers; the commas in their
    // parameters do not end the discriminant.
    let source = "#![allow(dead_code)]\nuse tandril::Tandril;\nstruct S;\nconst X: S = S;\n\
                  #[derive(Tandril)]\n#[repr(isize)]\nenum E {\n\
                  A = async |a, b| a,\n\
                  B = async move |a: Vec<u8, u16>, b: u8| a < b,\n\
                  C = X.await < 1,\n\
                  D = async || 1 < 2,\n\
                  F,\n}\nfn main() {}\n";
    for edition in ["2018", "2021", "2024"] {
        assert_same_errors_as_without_the_derive(edition, &format!("async-closures-{edition}"), source, 4);
    }
}

/// Compiles `source` as it is and without its derive attributes, and checks
/// that both fail with the same errors, in order, more than `at_least` of them.
fn assert_same_errors_as_without_the_derive(edition: &str, name: &str, source: &str, at_least: usize) {
    let dir = support::scratch(name);
    let library = support::derive_library();
    let with = support::compile_in(edition, &dir, "with", source, &library, false);
    let plain = source.replace("#[derive(Tandril)]\n", "");
    let without = support::compile_in(edition, &dir, "without", &plain, &library, false);
    // the derive's line shifts every later one: compare the errors' kinds in order
    let errors = |o: &std::process::Output| -> Vec<String> {
        support::stderr(o)
            .lines()
            .filter(|l| l.starts_with("error") && !l.starts_with("error: aborting"))
            .map(str::to_string)
            .collect()
    };
    assert!(!without.compile.status.success());
    let expected = errors(&without.compile);
    assert!(expected.len() > at_least, "{}", support::stderr(&without.compile));
    assert_eq!(errors(&with.compile), expected, "{}", support::stderr(&with.compile));
}
