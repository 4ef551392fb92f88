use tandril::Tandril;

#[derive(Tandril)]
struct Unit;

fn main() {}
