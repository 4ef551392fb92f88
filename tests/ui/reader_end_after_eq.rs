use tandril::Tandril;

#[derive(Tandril)]
enum Mode {
    #[tandril(name =)]
    Fast,
}

fn main() {}
