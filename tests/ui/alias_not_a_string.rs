use tandril::Tandril;

#[derive(Tandril)]
enum Level {
    #[tandril(alias = 5)]
    Five,
}

fn main() {}
