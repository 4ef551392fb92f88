#![doc = include_str!("../README.md")]

// The binding to the compiler: it flattens the derive input into token
// records, hands them to the C++ core, and rebuilds the core's records into
// tokens. Everything Tandril knows lives in the core.

extern crate proc_macro;

mod abi;
mod flatten;
mod lexical;
mod rebuild;
mod records;

use proc_macro::TokenStream;

/// Derives `FromStr`, `Display`, `variants()` and `descriptions()` for an
/// enum whose variants carry no data.
///
/// ```
/// use tandril::Tandril;
///
/// #[derive(Tandril, Debug, PartialEq)]
/// enum Roast {
///     /// Bright and acidic
///     Light,
///     /// Bold and bitter
///     #[tandril(alias = "french")]
///     Dark,
///     #[tandril(name = "house")]
///     HouseBlend,
/// }
///
/// assert_eq!("dark".parse::<Roast>(), Ok(Roast::Dark));
/// assert_eq!(Roast::HouseBlend.to_string(), "HouseBlend");
/// assert_eq!(Roast::variants(), ["Light", "Dark", "french", "house"]);
/// ```
///
/// # What is generated
///
/// Each variant has *valid values*: its identifier's text, or the last
/// `name` given for it in its place, then one value per `alias`, in source
/// order. Three items are generated beside the enum, in this order (`E` is
/// the enum, `N` the number of valid values, `M` of variants):
///
/// **`impl ::std::str::FromStr for E`**, with `type Err = String`. The
/// first valid value that equals the input, ASCII letters compared without
/// regard to case (`eq_ignore_ascii_case`), gives its variant; other letters
/// and blanks must match exactly. Otherwise the error lists every valid
/// value after `valid values: `, joined by `" ,"`.
///
/// Each valid value `L` of variant `V` is one arm, `L | _ if
/// s.eq_ignore_ascii_case(L) => Ok(E::V),` (`E::V()` or `E::V {}` for a
/// variant written so). Above 256 valid values, `from_str` is written as a
/// table: the values in one `const` array, a loop that finds the first one
/// equal to the input (by a hash of its bytes with ASCII letters lowered),
/// and one `match` from its index to `Ok(E::V)`, whose miss returns the
/// whole message as one string. It answers every input as the arms do, and
/// keeps rustc's check and release build of a large enum fast.
///
/// ```
/// # use tandril::Tandril;
/// # #[derive(Tandril, Debug, PartialEq)]
/// # enum Roast { Light, #[tandril(alias = "french")] Dark, #[tandril(name = "house")] HouseBlend }
/// assert_eq!("FRENCH".parse::<Roast>(), Ok(Roast::Dark));
/// assert_eq!("House".parse::<Roast>(), Ok(Roast::HouseBlend));
/// // `name` took the identifier's place.
/// let all = "valid values: Light ,Dark ,french ,house";
/// assert_eq!("HouseBlend".parse::<Roast>(), Err(all.to_string()));
/// assert_eq!(" dark".parse::<Roast>(), Err(all.to_string()));
/// ```
///
/// **`impl ::std::fmt::Display for E`** writes the variant's identifier as
/// written (`r#type` keeps its prefix), whatever `name` and `alias` say;
/// width and fill are not applied.
///
/// ```
/// # use tandril::Tandril;
/// # #[derive(Tandril, Debug, PartialEq)]
/// # enum Roast { Light, #[tandril(alias = "french")] Dark, #[tandril(name = "house")] HouseBlend }
/// assert_eq!(Roast::Dark.to_string(), "Dark");
/// assert_eq!(format!("[{:>8}]", Roast::Light), "[Light]");
/// ```
///
/// **`impl E { pub fn variants() -> [&'static str; N]; pub fn descriptions()
/// -> [(&'static [&'static str], &'static [&'static str]); M] }`**:
/// `variants()` is every valid value in order; `descriptions()` has a row
/// per variant of its valid values and its documentation lines. The lines
/// are the `#[doc = "..."]` attributes holding one string literal, which
/// `///` and `/** */` comments become, each as written (the blank after
/// `///` stays).
///
/// ```
/// # use tandril::Tandril;
/// # #[derive(Tandril, Debug, PartialEq)]
/// # enum Roast {
/// #     /// Bright and acidic
/// #     Light,
/// #     /// Bold and bitter
/// #     #[tandril(alias = "french")]
/// #     Dark,
/// #     #[tandril(name = "house")]
/// #     HouseBlend,
/// # }
/// let rows = Roast::descriptions();
/// assert_eq!(rows[1], (&["Dark", "french"][..], &[" Bold and bitter"][..]));
/// assert_eq!(rows[2].1.len(), 0);
/// ```
///
/// # The `tandril` attribute
///
/// Read on variants only; on the enum itself it is not read.
///
/// ```text
/// #[tandril(ITEM, ITEM, ...)]   parentheses, brackets or braces; a trailing comma is fine
/// ITEM := alias = LITERAL       one more valid value
///       | name = LITERAL        the first valid value, in place of the identifier's text
///       | PATH                  any other key without a value (`skip`, `a::b`): ignored
/// ```
///
/// Several `tandril` attributes on a variant read as one list, in source
/// order. The literal may be of any kind; one that is not a string is
/// rustc's type error (`expected str`), pointing at it. Two case-equal
/// values are both listed, and the first wins when parsing.
///
/// ```
/// # use tandril::Tandril;
/// #[derive(Tandril, Debug, PartialEq)]
/// enum Milk {
///     #[tandril(name = "whole", alias = "full",)]
///     #[tandril[skip, name = "dairy"]]
///     Dairy,
///     #[tandril{alias = "DAIRY"}]
///     Oat,
/// }
/// assert_eq!(Milk::variants(), ["dairy", "full", "Oat", "DAIRY"]);
/// assert_eq!("Dairy".parse::<Milk>(), Ok(Milk::Dairy));
/// ```
///
/// # Misuse
///
/// The derive fails, as `error: proc-macro derive panicked` with the
/// message below, at the first fault in source order (a variant's fields
/// are checked before its attributes):
///
/// | input | message |
/// |---|---|
/// | a struct or a union | `Only enum supported` |
/// | a variant with fields, `V(u8)` or `V { x: u8 }` (`V()` and `V {}` are fine) | `Only enum with unit variants are supported! ` and, on a second line, `Variant E::V is not an unit variant` |
/// | `#[tandril]` | ``called `Result::unwrap()` on an `Err` value: Error("expected attribute arguments in parentheses: #[tandril(...)]")`` |
/// | `#[tandril = "x"]` | `... Error("expected parentheses: #[tandril(...)]")` |
/// | `#[tandril("x")]` | `... Error("unexpected literal in nested attribute, expected ident")` |
/// | `#[tandril(= "x")]` | `... Error("unexpected token in nested attribute, expected ident")` |
/// | `#[tandril(alias("x"))]`, `#[tandril(alias:: = "x")]` | ``... Error("expected `=`")`` |
/// | `#[tandril(alias = x)]` | `... Error("expected literal token")` |
/// | `#[tandril(alias =)]` | `... Error("unexpected end of input, expected literal token")` |
/// | `#[tandril(other = "x")]`, `#[tandril(a::"x")]` | ``... Error("expected `,`")`` |
///
/// Where panics abort (`-C panic=abort` in `RUSTFLAGS`, which cargo passes
/// to proc-macros too when no `--target` is given), a panic would kill the
/// compiler without a message: the derive then reports the same message as
/// `error: MESSAGE`, a `compile_error!` at the derive.
///
/// ```compile_fail
/// # use tandril::Tandril;
/// #[derive(Tandril)]
/// enum Shape {
///     Point,
///     Square { side: u8 }, // Variant Shape::Square is not an unit variant
/// }
/// ```
///
/// Generic parameters are not carried into the generated impl headers, so a
/// generic enum does not compile with the derive (rustc asks for the
/// missing generics).
#[proc_macro_derive(Tandril, attributes(tandril))]
pub fn tandril(input: TokenStream) -> TokenStream {
    match expand(input) {
        Ok(output) => output,
        Err(message) => misuse(message),
    }
}

/// The derive's failure: a panic, which the compiler reports with its
/// message.
#[cfg(not(panic = "abort"))]
fn misuse(message: String) -> TokenStream {
    panic!("{}", message)
}

/// Where panics abort, a panic would kill the compiler without a word: the
/// message is reported as `::core::compile_error!("...")` at the derive.
#[cfg(panic = "abort")]
fn misuse(message: String) -> TokenStream {
    use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenTree};
    let span = Span::call_site();
    let mut message = Literal::string(&message);
    message.set_span(span);
    let trees = [
        TokenTree::Punct(Punct::new(':', Spacing::Joint)),
        TokenTree::Punct(Punct::new(':', Spacing::Alone)),
        TokenTree::Ident(Ident::new("core", span)),
        TokenTree::Punct(Punct::new(':', Spacing::Joint)),
        TokenTree::Punct(Punct::new(':', Spacing::Alone)),
        TokenTree::Ident(Ident::new("compile_error", span)),
        TokenTree::Punct(Punct::new('!', Spacing::Alone)),
        TokenTree::Group(Group::new(Delimiter::Brace, TokenTree::Literal(message).into())),
    ];
    trees.into_iter().collect()
}

fn expand(input: TokenStream) -> Result<TokenStream, String> {
    let flat = flatten::flatten(input);
    let span_count = flat.span_count()?;
    // Released when it goes, before `flat`, whose texts its records may
    // point at.
    let out = abi::Output::expand(&flat.records, span_count);
    rebuild::rebuild(out.records()?, &flat)
}
