//! Stands in for `msvc.rs` on other hosts: a derive is built for the host,
//! so an MSVC target environment means a Windows host.

use crate::text::fail;
use crate::tool::Tool;

pub struct Toolset;

pub fn found(_: &mut Option<Toolset>, _: &str, _: &str) -> Tool {
    fail(&["the MSVC target environment is built only on a Windows host"]);
}

pub fn lend_environment(_: &mut Tool, _: &mut Option<Toolset>) {}
