enum Docs {
    /// One line.
    One,
    /** Block doc. */
    Block,
    /// First "quoted" line with \ backslash.
    ///
    /// Third line	with a tab.
    Many,
    #[doc = "written out"]
    #[doc = r" raw doc"]
    #[doc(hidden)]
    #[doc = concat!("not", "literal")]
    Written,
    /// Ünïcödé 💖
    Unicode,
}
