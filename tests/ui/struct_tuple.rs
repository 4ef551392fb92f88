use tandril::Tandril;

#[derive(Tandril)]
struct Tuple(u8, u16);

fn main() {}
