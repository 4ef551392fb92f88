use tandril::Tandril;

#[derive(Tandril)]
enum Mode {
    #[tandril = "fast"]
    Fast,
}

fn main() {}
