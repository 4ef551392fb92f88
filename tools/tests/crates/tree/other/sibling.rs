#[derive(Tandril)]
pub enum Sibling { S }
