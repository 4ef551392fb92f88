use tandril::Tandril;

#[derive(Tandril)]
struct Named {
    x: u8,
}

fn main() {}
