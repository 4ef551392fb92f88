// The crate root: every derive of the crate, file by file, root first, then
// each module file depth first in declaration order.
#[derive(Tandril)]
pub enum Root { R }

mod a;
mod c;
#[path = "../other/renamed.rs"]
mod by_path;
mod inline {
    mod nested;
}
#[cfg(any())]
mod configured_out;
#[cfg_attr(all(), path = "p/chosen.rs")]
mod chosen;
mod quiet;
