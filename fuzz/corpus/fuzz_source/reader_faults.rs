enum Faults {
    #[tandril(alias)]
    NoEq,
    #[tandril(alias = )]
    NoLiteral,
    #[tandril(alias = x)]
    IdentValue,
    #[tandril("literal key")]
    LiteralKey,
    #[tandril(& key)]
    TokenKey,
    #[tandril(alias = "a" alias = "b")]
    NoComma,
    #[tandril]
    Bare,
    #[tandril = "nv"]
    NameValue,
    #[tandril(::alias = "x", a::b = "y", other)]
    Paths,
}
