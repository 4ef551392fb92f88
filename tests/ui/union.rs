use tandril::Tandril;

#[derive(Tandril)]
union Bits {
    int: u32,
    float: f32,
}

fn main() {}
