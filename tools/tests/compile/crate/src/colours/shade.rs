#[cfg_attr(feature = "fast", derive(tandril::Tandril))]
#[cfg_attr(feature = "fast", tandril(rename_all = "lowercase"))]
pub enum Shade {
    Light,
    Dark,
}
