//! Inputs at the sizes the compiler itself accepts: the derive must neither
//! overflow its stack nor give up on them.

mod support;

#[test]
fn ten_thousand_nested_groups_in_a_variant_attribute_compile() {
    let depth = 10_000;
    let nested = format!("{}{}", "(".repeat(depth), ")".repeat(depth));
    let source = format!(
        "use tandril::Tandril;\n\
         #[derive(Tandril, Debug, PartialEq)]\n\
         enum Deep {{\n    #[rustfmt::skip{nested}]\n    A,\n    B,\n}}\n\
         fn main() {{ assert_eq!(\"b\".parse::<Deep>(), Ok(Deep::B)); println!(\"{{}}\", Deep::A); }}\n"
    );
    let run = compile_and_run("deep", &source);
    assert_eq!(support::stdout(&run), "A\n");
}

#[test]
fn many_variants_compile_and_parse() {
    let count = 1_000;
    let variants: String = (0..count)
        .map(|i| format!("    /// Variant {i}\n    V{i},\n"))
        .collect();
    let source = many_program(
        &variants,
        &format!(
            "\
             assert_eq!(\"v999\".parse::<Many>(), Ok(Many::V999));\n\
             assert_eq!(Many::variants().len(), {count});\n\
             assert_eq!(Many::descriptions()[17].1, &[\" Variant 17\"]);\n"
        ),
    );
    compile_and_run("many", &source);
}

#[test]
fn every_text_of_many_and_long_tokens_arrives_whole() {
    // Enough texts, of many lengths and with characters of several bytes, to
    // fill the binding's text room many times over, and one doc line far
    // longer than the room grows at a time.
    let mut variants = String::new();
    let mut values = Vec::new();
    let mut docs = Vec::new();
    for i in 0..600 {
        let doc = format!(" Variant {i}, é{}", "x".repeat(i % 37));
        let alias = format!("alias-{i}-{}", "ü".repeat(i % 5));
        variants += &format!("    ///{doc}\n    #[tandril(alias = {alias:?})]\n    V{i},\n");
        values.push(format!("V{i}"));
        values.push(alias);
        docs.push(doc);
    }
    let long = format!(" {}end", "ß".repeat(6_000));
    variants += &format!("    ///{long}\n    Last,\n");
    values.push("Last".to_string());
    docs.push(long);
    let source = many_program(
        &variants,
        &format!(
            "\
             assert_eq!(Many::variants(), {values:?});\n\
             let docs: [&str; {count}] = {docs:?};\n\
             for (row, doc) in Many::descriptions().iter().zip(docs) {{\n\
                 assert_eq!(row.1, [doc]);\n\
             }}\n\
             assert_eq!(\"ALIAS-599-üüüü\".parse::<Many>(), Ok(Many::V599));\n",
            count = docs.len()
        ),
    );
    compile_and_run("texts", &source);
}

#[test]
fn five_thousand_values_check_and_parse_in_list_order() {
    // Past 256 values `from_str` is a table, which rustc checks in about
    // linear time; the first value that matches must still win: V0's alias
    // `v1` comes before the value `V1`.
    let count = 2_500;
    let variants: String = (0..count)
        .map(|i| format!("    #[tandril(alias = \"v{}\")]\n    V{i},\n", i + 1))
        .collect();
    let source = many_program(
        &variants,
        &format!(
            "\
             assert_eq!(\"v0\".parse::<Many>(), Ok(Many::V0));\n\
             assert_eq!(\"V1\".parse::<Many>(), Ok(Many::V0));\n\
             assert_eq!(\"v2500\".parse::<Many>(), Ok(Many::V2499));\n\
             assert_eq!(Many::variants().len(), {values});\n\
             let err = \"v2501\".parse::<Many>().unwrap_err();\n\
             assert!(err.starts_with(\"valid values: V0 ,v1 ,V1 ,v2 ,\"), \"{{err}}\");\n\
             assert!(err.ends_with(\" ,V2499 ,v2500\"), \"{{err}}\");\n",
            values = 2 * count
        ),
    );
    compile_and_run("values", &source);
}

/// A program holding `enum Many` with `variants`, whose `main` runs `body`.
fn many_program(variants: &str, body: &str) -> String {
    format!(
        "use tandril::Tandril;\n\
         #[derive(Tandril, Debug, PartialEq)]\n\
         enum Many {{\n{variants}}}\n\
         fn main() {{\n{body}}}\n"
    )
}

/// Compiles `source` with the derive and runs it; both must succeed.
fn compile_and_run(name: &str, source: &str) -> std::process::Output {
    let dir = support::scratch(&format!("limits-{name}"));
    let build = support::compile(&dir, name, source, &support::derive_library(), true);
    assert!(build.compile.status.success(), "{}", support::stderr(&build.compile));
    let run = build.run.expect("ran");
    assert!(run.status.success(), "{}", support::stderr(&run));
    run
}
