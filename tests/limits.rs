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
    let dir = support::scratch("limits-nested");
    let build = support::compile(&dir, "deep", &source, &support::derive_library(), true);
    assert!(build.compile.status.success(), "{}", support::stderr(&build.compile));
    let run = build.run.expect("ran");
    assert!(run.status.success());
    assert_eq!(support::stdout(&run), "A\n");
}

#[test]
fn many_variants_compile_and_parse() {
    let count = 1_000;
    let variants: String = (0..count)
        .map(|i| format!("    /// Variant {i}\n    V{i},\n"))
        .collect();
    let source = format!(
        "use tandril::Tandril;\n\
         #[derive(Tandril, Debug, PartialEq)]\n\
         enum Many {{\n{variants}}}\n\
         fn main() {{\n\
             assert_eq!(\"v999\".parse::<Many>(), Ok(Many::V999));\n\
             assert_eq!(Many::variants().len(), {count});\n\
             assert_eq!(Many::descriptions()[17].1, &[\" Variant 17\"]);\n\
         }}\n"
    );
    let dir = support::scratch("limits-many");
    let build = support::compile(&dir, "many", &source, &support::derive_library(), true);
    assert!(build.compile.status.success(), "{}", support::stderr(&build.compile));
    assert!(build.run.expect("ran").status.success());
}
