use tandril::Tandril;

#[derive(Tandril)]
enum Shape {
    Point,
    Square { side: u8 },
}

fn main() {}
