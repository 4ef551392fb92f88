#[path = "loop_back.rs"]
mod back;
#[derive(Tandril)]
enum InCycle { C }
