#[derive(Tandril)]
enum Bad { ÿ }
