// One expansion aborts; the others still print, and the status is 1.
#[derive(Tandril)]
enum Good {
    A,
}

#[derive(Tandril)]
struct Config {
    verbose: bool,
}

#[derive(Tandril)]
enum Shape {
    Point,
    Circle(u8),
}

#[derive(Tandril)]
enum Mode {
    #[tandril(alias = )]
    Fast,
}

// Reported where rustc reports it: at the start of the path.
#[derive(Debug, ::tandril::Tandril)] struct Pathed;
