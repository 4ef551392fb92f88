#[cfg_attr(feature = "fast", derive(Debug, tandril::Tandril), derive(Clone))]
pub enum Shape {
    #[cfg_attr(not(feature = "fast"), tandril(name = "never"))]
    Round,
    Square,
}
