#[derive(Tandril)]
pub enum Nested { N }
