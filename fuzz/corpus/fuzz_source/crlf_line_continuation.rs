enum E {
    #[tandril(alias = "a\
        b")]
    A,
}
