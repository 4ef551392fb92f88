// A non-mod.rs file: its `mod b;` is a/b.rs.
mod b;
#[derive(Tandril)]
pub enum InA { A }
