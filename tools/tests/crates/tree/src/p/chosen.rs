#[derive(Tandril)]
pub enum Chosen { C }
