//! `FromStr`: every valid value, ASCII case folded, first match wins, and
//! an error listing every valid value otherwise.

use std::str::FromStr;
use tandril::Tandril;

#[derive(Tandril, Debug, PartialEq)]
enum Color {
    Red,
    #[tandril(alias = "verde", alias = r"grün")]
    Green,
    #[tandril(name = "azure")]
    Blue,
    Empty(),
    Braced {},
}

#[test]
fn parses_identifiers_aliases_and_names_ignoring_ascii_case() {
    let cases = [
        ("Red", Ok(Color::Red)),
        ("red", Ok(Color::Red)),
        ("rEd", Ok(Color::Red)),
        ("green", Ok(Color::Green)),
        ("VERDE", Ok(Color::Green)),
        ("grün", Ok(Color::Green)),
        ("azure", Ok(Color::Blue)),
        ("AZURE", Ok(Color::Blue)),
        ("empty", Ok(Color::Empty())),
        ("braced", Ok(Color::Braced {})),
    ];
    for (text, expected) in cases {
        assert_eq!(Color::from_str(text), expected, "{text:?}");
    }
}

#[test]
fn refuses_what_is_not_a_valid_value() {
    let all = "valid values: Red ,Green ,verde ,grün ,azure ,Empty ,Braced";
    // `name` took the identifier's place; non-ASCII case and blanks count.
    for text in ["Blue", "GRÜN", " red", "red ", "", "Re"] {
        assert_eq!(Color::from_str(text), Err(all.to_string()), "{text:?}");
    }
}

#[test]
fn error_lists_values_with_the_separator() {
    #[derive(Tandril, Debug)]
    #[allow(non_camel_case_types)]
    enum Three {
        a,
        b,
        c,
    }
    #[derive(Tandril, Debug)]
    #[allow(non_camel_case_types)]
    enum One {
        a,
    }
    assert_eq!(Three::from_str("d").unwrap_err(), "valid values: a ,b ,c");
    assert_eq!(One::from_str("d").unwrap_err(), "valid values: a");
}

#[test]
fn first_of_two_case_equal_values_wins() {
    #[derive(Tandril, Debug, PartialEq)]
    enum Clash {
        #[tandril(alias = "same")]
        First,
        #[tandril(name = "SAME")]
        Second,
    }
    assert_eq!("same".parse::<Clash>(), Ok(Clash::First));
    assert_eq!("Same".parse::<Clash>(), Ok(Clash::First));
}

#[test]
fn enum_without_variants_never_parses() {
    #[derive(Tandril, Debug)]
    enum Nothing {}
    assert_eq!(Nothing::from_str("anything").unwrap_err(), "valid values: ");
    assert_eq!(Nothing::variants().len(), 0);
}

#[test]
fn variants_named_ok_and_err_work() {
    #[derive(Tandril, Debug, PartialEq)]
    enum Outcome {
        Ok,
        Err,
    }
    assert_eq!(Outcome::from_str("ok"), Ok(Outcome::Ok));
    assert_eq!(Outcome::from_str("ERR"), Ok(Outcome::Err));
    assert_eq!(Outcome::from_str("maybe"), Err("valid values: Ok ,Err".to_string()));
    assert_eq!(Outcome::Err.to_string(), "Err");
}

#[test]
fn displayed_text_parses_back_unless_renamed() {
    assert_eq!(Color::Green.to_string().parse::<Color>(), Ok(Color::Green));
    assert!(Color::Blue.to_string().parse::<Color>().is_err());
}

#[test]
fn attributes_on_the_enum_itself_are_not_read() {
    /// The enum's own docs are no description line.
    #[derive(Tandril, Debug, PartialEq)]
    #[tandril(alias = "never", this is not read =)]
    enum Unread {
        A,
    }
    assert_eq!("never".parse::<Unread>(), Err("valid values: A".to_string()));
    assert_eq!(Unread::descriptions()[0].1.len(), 0);
}
