// Module files that cannot be had are errors at their `mod`, with status
// 2; every other file of the crate is still expanded.
mod missing;
mod cycle;
mod not_utf8;
mod both;
fn body() {
    mod in_block;
}
mod fine;
#[derive(Tandril)]
enum Root { R }
