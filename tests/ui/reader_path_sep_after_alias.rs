use tandril::Tandril;

#[derive(Tandril)]
enum Mode {
    #[tandril(alias:: = "fast")]
    Fast,
}

fn main() {}
