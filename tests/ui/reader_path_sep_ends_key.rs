use tandril::Tandril;

#[derive(Tandril)]
enum Mode {
    #[tandril(a::"fast")]
    Fast,
}

fn main() {}
