// Variant names holding characters that rustc writes as `\u{...}` in a string
// literal (a virama, the combining grapheme joiner, a zero-width joiner, a
// Kannada vowel sign, which extends a grapheme since Unicode 16): each string
// the derive makes of them prints as `proc_macro::Literal::string` writes it,
// while the values written here keep their own escapes.
#[derive(Tandril)]
enum Script {
    क्ष,
    A͏b,
    A‍b,
    ಕೀ,
    #[tandril(alias = "bell\x07", alias = "it's \"quoted\"\t\\")]
    Plain,
}
