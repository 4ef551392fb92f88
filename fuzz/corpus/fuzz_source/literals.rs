enum Lits {
    #[tandril(alias = "a\n\t\"\\\u{e9}\x41", alias = b'x', alias = br#"b"#, alias = c"c", alias = 0x_ff_u8)]
    #[tandril(alias = 1e-3, alias = 2.5E+10f32, alias = '\'', alias = "multi
line", alias = r##"r "# x"##)]
    A,
}
