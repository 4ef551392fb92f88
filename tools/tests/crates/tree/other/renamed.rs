// Reached through #[path]; taken as a mod.rs file, so `mod sibling;` is
// other/sibling.rs.
mod sibling;
#[derive(Tandril)]
pub enum ByPath { P }
