#[derive(Tandril)]
enum Fine { F }
