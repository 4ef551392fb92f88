#[derive(Tandril)]
pub enum InD { D }
