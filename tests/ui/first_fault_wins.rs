use tandril::Tandril;

#[derive(Tandril)]
enum Shape {
    Point,
    #[tandril(alias = )]
    Circle,
    Square(u8),
}

fn main() {}
