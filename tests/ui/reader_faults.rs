// Each malformed helper attribute fails its own derive with the reader's message.
use tandril::Tandril;

#[derive(Tandril)]
enum Bare {
    #[tandril]
    Fast,
}

#[derive(Tandril)]
enum NameValue {
    #[tandril = "fast"]
    Fast,
}

#[derive(Tandril)]
enum LiteralKey {
    #[tandril("fast")]
    Fast,
}

#[derive(Tandril)]
enum TokenKey {
    #[tandril(= "fast")]
    Fast,
}

#[derive(Tandril)]
enum ExpectedEq {
    #[tandril(alias("fast"))]
    Fast,
}

#[derive(Tandril)]
enum ExpectedLiteral {
    #[tandril(alias = fast)]
    Fast,
}

#[derive(Tandril)]
enum EndAfterEq {
    #[tandril(name =)]
    Fast,
}

#[derive(Tandril)]
enum ExpectedComma {
    #[tandril(other = "x")]
    Fast,
}

// A `::` that no identifier follows ends the key.
#[derive(Tandril)]
enum PathSepAfterAlias {
    #[tandril(alias:: = "fast")]
    Fast,
}

#[derive(Tandril)]
enum PathSepEndsKey {
    #[tandril(a::"fast")]
    Fast,
}

fn main() {}
