#[path = "cycle.rs"]
mod again;
