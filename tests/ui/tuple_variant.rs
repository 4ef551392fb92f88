use tandril::Tandril;

#[derive(Tandril)]
enum Shape {
    Point,
    Circle(u8),
    Square { side: u8 },
}

fn main() {}
