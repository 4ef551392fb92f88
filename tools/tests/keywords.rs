// What rustc refuses as a name the tool refuses too, by the edition: a
// keyword of it, in a removed variant as well (keywords.args: 2018;
// keywords_2024.args: 2024). On 2015 all of them are names.
#[derive(Tandril)]
enum async { A }

#[derive(Tandril)]
enum Variant {
    #[cfg(any())]
    await,
    B,
}

#[derive(Tandril)]
enum gen { C }

#[derive(Tandril)]
enum r#try { D }
