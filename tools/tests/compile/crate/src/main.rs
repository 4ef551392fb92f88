// Compiled twice with --cfg feature="fast": once with the derive, once with
// a derive that generates nothing and tandril-expand --crate's output put
// after each file's items. Both must print the same, so cfg and cfg_attr
// must have been resolved as rustc resolves them, in every module file.
use tandril::Tandril;

mod colours;
#[cfg_attr(all(), path = "shapes_file.rs")]
mod shapes;

#[derive(Tandril, Debug)]
enum Level {
    Low,
    #[cfg(feature = "fast")]
    Fast,
    #[cfg(not(feature = "fast"))]
    Slow,
    /// Always there
    #[cfg_attr(feature = "fast", doc = " and fast", tandril(name = "top"))]
    High,
}

#[cfg(feature = "slow")]
#[derive(Tandril)]
enum Level {}

fn main() {
    println!("{:?} {:?}", Level::variants(), Level::descriptions());
    for text in ["low", "fast", "slow", "top", "high"] {
        println!("{text} -> {:?}", text.parse::<Level>());
    }
    println!("{}", Level::High);
    println!("{:?}", colours::Colour::variants());
    println!("{:?}", colours::shade::Shade::variants());
    println!("{:?} {}", shapes::Shape::variants(), shapes::Shape::Round);
}
