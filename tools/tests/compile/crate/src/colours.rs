pub mod shade;

#[derive(tandril::Tandril)]
pub enum Colour {
    Red,
    #[cfg(any(feature = "slow", feature = "fast"))]
    Green,
    #[cfg(all(feature = "slow", feature = "fast"))]
    Blue,
}
