use tandril::Tandril;

#[derive(Tandril)]
enum Mode {
    #[tandril(other = "x")]
    Fast,
}

fn main() {}
