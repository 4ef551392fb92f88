//! `Display` writes the variant's identifier, whatever else the variant says.

use tandril::Tandril;

#[derive(Tandril, Debug, PartialEq, Clone, Copy)]
#[allow(non_camel_case_types)]
#[repr(u8)]
enum Token {
    Plain,
    r#type,
    Größe,
    // Its default string is written `"क\u{94d}ष"`: the virama is a mark
    // that `Literal::string` escapes; the value is the identifier's text.
    क्ष,
    /// Documented, renamed and aliased: none of it reaches the display.
    #[tandril(name = "renamed", alias = "other")]
    Renamed,
    Empty(),
    Braced {},
    Numbered = 7,
}

#[test]
fn displays_every_variant_by_its_identifier() {
    let cases = [
        (Token::Plain, "Plain"),
        (Token::r#type, "r#type"),
        (Token::Größe, "Größe"),
        (Token::क्ष, "क्ष"),
        (Token::Renamed, "Renamed"),
        (Token::Empty(), "Empty"),
        (Token::Braced {}, "Braced"),
        (Token::Numbered, "Numbered"),
    ];
    for (token, text) in cases {
        assert_eq!(token.to_string(), text);
    }
}

#[test]
fn formatter_options_are_not_applied() {
    assert_eq!(format!("[{:>8}]", Token::Plain), "[Plain]");
}

#[derive(Tandril)]
enum Nothing {}

#[test]
fn enum_without_variants_compiles() {
    fn takes_display<T: std::fmt::Display>() {}
    takes_display::<Nothing>();
}
