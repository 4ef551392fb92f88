// Compiled twice: once with the derive, once with `#[derive(Tandril)]` taken
// out and tandril-expand's printed expansion appended. Both must print the same.
use tandril::Tandril;

#[derive(Tandril, Debug, PartialEq)]
#[allow(non_camel_case_types)]
enum Token {
    /// A plain one
    Plain,
    /// Keyword as a raw identifier
    #[tandril(alias = "kind", alias = r#"a "quoted" one"#)]
    r#type,
    #[tandril(name = "größe")]
    Größe,
    Empty(),
    Braced {},
}

#[derive(Tandril, Debug, PartialEq)]
enum Outcome {
    Ok,
    Err,
}

#[derive(Tandril, Debug)]
enum Nothing {}

fn main() {
    for text in ["plain", "KIND", "type", "r#type", "a \"QUOTED\" one", "größe", "GRÖßE", "empty", "braced", "x"] {
        println!("{text:?} -> {:?}", text.parse::<Token>());
    }
    for token in [Token::Plain, Token::r#type, Token::Größe, Token::Empty(), Token::Braced {}] {
        println!("{token}");
    }
    println!("{:?}", Token::variants());
    println!("{:?}", Token::descriptions());
    println!("{:?} {:?} {}", "err".parse::<Outcome>(), "no".parse::<Outcome>(), Outcome::Ok);
    println!("{:?} {:?}", "x".parse::<Nothing>().map(|_| ()), Nothing::variants());
}
