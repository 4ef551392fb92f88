use tandril::Tandril;

#[derive(Tandril)]
enum Shape {
    #[tandril(alias)]
    Circle(u8),
}

fn main() {}
