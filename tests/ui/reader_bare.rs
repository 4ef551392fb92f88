use tandril::Tandril;

#[derive(Tandril)]
enum Mode {
    #[tandril]
    Fast,
}

fn main() {}
