//! Words that are keywords only in later editions are identifiers on edition
//! 2015, and rustc hands them over as such: the derive takes them as names.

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
