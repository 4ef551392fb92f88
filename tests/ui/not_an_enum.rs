// Every struct form and a union: the kind is checked first.
use tandril::Tandril;

#[derive(Tandril)]
struct Named {
    x: u8,
}

#[derive(Tandril)]
struct Tuple(u8, u16);

#[derive(Tandril)]
struct Unit;

#[derive(Tandril)]
union Bits {
    int: u32,
    float: f32,
}

fn main() {}
