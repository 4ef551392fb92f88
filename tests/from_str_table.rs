//! `from_str` past 256 valid values, where it is written as a table: it
//! must answer every input as the chain of arms does up to 256, and keep
//! rustc's own error for a value that is no string.

mod support;

use std::fmt::Write;

/// A variant of a test enum: its identifier and what its `tandril`
/// attribute holds, if anything.
struct Variant {
    name: String,
    attribute: &'static str,
    /// The values it adds, in order, as their texts.
    values: Vec<String>,
}

fn plain(name: &str) -> Variant {
    Variant {
        name: name.to_string(),
        attribute: "",
        values: vec![name.to_string()],
    }
}

/// Values of every kind the table reads: a `name`, case-equal and equal
/// duplicates, a raw string, escapes, letters outside ASCII, the empty text.
/// Ten values in six variants.
fn special_variants() -> Vec<Variant> {
    vec![
        Variant {
            name: "First".into(),
            attribute: r#"name = "first""#,
            values: vec!["first".into()],
        },
        Variant {
            name: "Second".into(),
            attribute: r#"alias = "FIRST""#,
            values: vec!["Second".into(), "FIRST".into()],
        },
        Variant {
            name: "Third".into(),
            attribute: r####"alias = r#"ra"w"#, alias = "tab\there", alias = "\u{e9}t\u{E9}""####,
            values: vec!["Third".into(), "ra\"w".into(), "tab\there".into(), "été".into()],
        },
        Variant {
            name: "Fourth".into(),
            attribute: r#"alias = "Second""#,
            values: vec!["Fourth".into(), "Second".into()],
        },
        Variant {
            name: "Empty".into(),
            attribute: r#"name = """#,
            values: vec![String::new()],
        },
    ]
}

/// The special variants, then plain ones up to `count` values, the last
/// plain variant with `last_alias` if given.
fn variants_with(count: usize, last_alias: Option<&'static str>) -> Vec<Variant> {
    let mut variants = special_variants();
    let mut values: usize = variants.iter().map(|v| v.values.len()).sum();
    let reserved = usize::from(last_alias.is_some());
    let mut i = 0;
    while values + reserved < count {
        variants.push(plain(&format!("V{i}")));
        values += 1;
        i += 1;
    }
    if let Some(alias) = last_alias {
        let last = variants.last_mut().expect("a variant");
        last.attribute = alias;
        let text = alias.trim_start_matches("alias = ").trim_matches('"').to_string();
        last.values.push(text);
    }
    variants
}

fn enum_source(variants: &[Variant]) -> String {
    let mut out = String::from("#[derive(Tandril, Debug, PartialEq)]\nenum Many {\n");
    for v in variants {
        if !v.attribute.is_empty() {
            writeln!(out, "    #[tandril({})]", v.attribute).unwrap();
        }
        writeln!(out, "    {},", v.name).unwrap();
    }
    out + "}\n"
}

/// Every value in list order with the variant that parsing it must give:
/// that of the first value equal to it without regard to ASCII case.
fn expected_parses(variants: &[Variant]) -> Vec<(String, String)> {
    let all: Vec<(String, String)> = variants
        .iter()
        .flat_map(|v| v.values.iter().map(move |t| (t.clone(), v.name.clone())))
        .collect();
    all.iter()
        .map(|(text, _)| {
            let first = all.iter().find(|(t, _)| t.eq_ignore_ascii_case(text)).expect("itself");
            (text.clone(), first.1.clone())
        })
        .collect()
}

fn miss_message(variants: &[Variant]) -> String {
    let values: Vec<&str> = variants
        .iter()
        .flat_map(|v| v.values.iter().map(String::as_str))
        .collect();
    format!("valid values: {}", values.join(" ,"))
}

/// A program that parses every value in three cases and checks the
/// variant, then checks the exact message of two misses.
fn every_value_program(variants: &[Variant]) -> String {
    let parses = expected_parses(variants);
    format!(
        "use tandril::Tandril;\n{enum_}\
         const EXPECTED: [(&str, &str); {n}] = {parses:?};\n\
         fn mixed(s: &str) -> String {{\n\
             s.chars().enumerate().map(|(i, c)| if i % 2 == 0 {{ c.to_ascii_uppercase() }} else {{ c.to_ascii_lowercase() }}).collect()\n\
         }}\n\
         fn main() {{\n\
             assert_eq!(Many::variants().len(), {n});\n\
             for (i, (text, variant)) in EXPECTED.iter().enumerate() {{\n\
                 assert_eq!(Many::variants()[i], *text);\n\
                 for input in [text.to_string(), text.to_ascii_uppercase(), text.to_ascii_lowercase(), mixed(text)] {{\n\
                     let got = input.parse::<Many>().map(|v| v.to_string());\n\
                     assert_eq!(got.as_deref(), Ok(*variant), \"{{input:?}}\");\n\
                 }}\n\
             }}\n\
             for miss in [\"missing\", \" first\", \"ÉTÉ\"] {{\n\
                 assert_eq!(miss.parse::<Many>(), Err({message:?}.to_string()));\n\
             }}\n\
             println!(\"ok\");\n\
         }}\n",
        enum_ = enum_source(variants),
        n = parses.len(),
        message = miss_message(variants),
    )
}

fn compile_and_run(name: &str, source: &str) -> String {
    let dir = support::scratch(&format!("table-{name}"));
    let build = support::compile(&dir, name, source, &support::derive_library(), true);
    assert!(build.compile.status.success(), "{}", support::stderr(&build.compile));
    let run = build.run.expect("ran");
    assert!(run.status.success(), "{}", support::stderr(&run));
    support::stdout(&run)
}

#[test]
fn every_value_parses_in_any_ascii_case_and_a_duplicate_goes_to_its_first_variant() {
    for (name, count) in [("v256", 256), ("v257", 257), ("v5000", 5_000)] {
        let variants = variants_with(count, None);
        assert_eq!(variants.iter().map(|v| v.values.len()).sum::<usize>(), count);
        assert_eq!(compile_and_run(name, &every_value_program(&variants)), "ok\n", "{name}");
    }
}

#[test]
fn a_value_the_core_does_not_read_still_parses_and_misses_alike() {
    // `\u{1_F600}` is rustc's to read: the table searches without its hash
    // and has rustc join the message (`concat!`).
    let mut variants = variants_with(300, None);
    variants.push(Variant {
        name: "Smile".into(),
        attribute: r#"alias = "\u{1_F600}""#,
        values: vec!["Smile".into(), "\u{1F600}".into()],
    });
    assert_eq!(compile_and_run("unread", &every_value_program(&variants)), "ok\n");
}

/// The same inputs through the chain (256 values) and the table (the same
/// enum with one alias more, at its end): the same answers, and the
/// table's miss lists the one value more.
#[test]
fn the_table_answers_as_the_chain_does() {
    let inputs = [
        "first",
        "FIRST",
        "First",
        "second",
        "SECOND",
        "fourth",
        "third",
        "RA\"W",
        "ra\"w",
        "TAB\tHERE",
        "tab here",
        "été",
        "ÉTÉ",
        "éTé",
        "",
        " ",
        "first ",
        " first",
        "v0",
        "V0",
        "v235",
        "V236",
        "v9999",
        "missing",
        "zz-extra",
        "ZZ-EXTRA",
    ];
    let program = |variants: &[Variant]| {
        format!(
            "use tandril::Tandril;\n{}\
             fn main() {{\n\
                 for input in {inputs:?} {{\n\
                     println!(\"{{:?}}\", input.parse::<Many>());\n\
                 }}\n\
             }}\n",
            enum_source(variants)
        )
    };
    let chain = variants_with(256, None);
    let table = variants_with(257, Some(r#"alias = "zz-extra""#));
    let chain_out = compile_and_run("chain", &program(&chain));
    let table_out = compile_and_run("table", &program(&table));
    let last = &table.last().expect("a variant").name;
    let chain_miss = format!("Err({:?})", miss_message(&chain));
    let table_miss = format!("Err({:?})", miss_message(&table));
    let lines: Vec<(&str, &str)> = chain_out.lines().zip(table_out.lines()).collect();
    assert_eq!(lines.len(), inputs.len());
    for ((chain_line, table_line), input) in lines.iter().zip(inputs) {
        if input.eq_ignore_ascii_case("zz-extra") {
            assert_eq!(*chain_line, chain_miss, "{input:?}");
            assert_eq!(*table_line, format!("Ok({last})"), "{input:?}");
        } else if *chain_line == chain_miss {
            assert_eq!(*table_line, table_miss, "{input:?}");
        } else {
            assert_eq!(chain_line, table_line, "{input:?}");
        }
    }
    // The answers themselves, for a few: the first of case-equal values wins.
    let answer = |input: &str| lines[inputs.iter().position(|i| *i == input).expect("an input")].1;
    assert_eq!(answer("FIRST"), "Ok(First)");
    assert_eq!(answer("second"), "Ok(Second)");
    assert_eq!(answer("éTé"), "Ok(Third)");
    assert_eq!(answer(""), "Ok(Empty)");
    assert_eq!(answer("ÉTÉ"), table_miss);
}

/// A value that is no string is rustc's own error at its literal, with the
/// table as with the chain.
#[test]
fn a_value_that_is_no_string_is_rustcs_type_error_at_the_literal() {
    for (name, count) in [("chain", 256), ("table", 257)] {
        let variants = variants_with(count, Some("alias = 5"));
        let source = format!("use tandril::Tandril;\n{}fn main() {{}}\n", enum_source(&variants));
        let dir = support::scratch(&format!("table-not-a-string-{name}"));
        let build = support::compile(&dir, name, &source, &support::derive_library(), false);
        assert!(!build.compile.status.success(), "{name} compiled");
        let stderr = support::stderr(&build.compile);
        // The literal's line: `use`, `derive`, `enum`, then one or two lines a variant.
        let line = 1 + source.lines().position(|l| l.contains("alias = 5")).expect("the alias");
        let at = format!("--> {}:{line}:23", dir.join(format!("{name}.rs")).display());
        let errors: Vec<&str> = stderr.lines().filter(|l| l.starts_with("error")).collect();
        assert!(errors.len() >= 2, "{name}: {stderr}");
        for error in &errors[..errors.len() - 1] {
            assert_eq!(*error, "error[E0308]: mismatched types", "{name}: {stderr}");
        }
        assert_eq!(stderr.matches(&at).count(), errors.len() - 1, "{name}: {stderr}");
        assert!(stderr.contains("^ expected `&str`, found integer"), "{name}: {stderr}");
    }
}
