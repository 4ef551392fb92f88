#[derive(Tandril)]
pub enum InB { B }
