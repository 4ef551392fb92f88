//! Compiles tandril-expand's C++ (the core, its text layer and the tool's
//! own files) with the host's C++ compiler, through the derive's build-script
//! modules, so that the variables that set up its build set up this one.
#![allow(unknown_lints, unexpected_cfgs, dead_code)]
#![allow(clippy::single_char_add_str, clippy::manual_unwrap_or_default)]

#[path = "build/compile.rs"]
mod compile;
#[path = "build/flags.rs"]
mod flags;
#[path = "build/jobs.rs"]
mod jobs;
#[path = "build/lookup.rs"]
mod lookup;
#[cfg(any(windows, tandril_msvc_anywhere))]
#[path = "build/msvc.rs"]
mod msvc;
#[cfg(not(any(windows, tandril_msvc_anywhere)))]
#[path = "build/no_msvc.rs"]
mod msvc;
#[path = "build/object.rs"]
mod object;
#[path = "build/split.rs"]
mod split;
#[path = "build/stdlib.rs"]
mod stdlib;
#[path = "build/target_flags.rs"]
mod target_flags;
#[path = "build/text.rs"]
mod text;
#[path = "build/tool.rs"]
mod tool;

use std::path::Path;
use std::process::{Child, Stdio};

/// The `.cc` files of `dir` (from the package's folder), sorted, as CMake's
/// glob finds them; `main.cc` is CMake's own program.
fn sources_in(dir: &str, into: &mut Vec<String>) {
    let mut found: Vec<String> = std::fs::read_dir(dir)
        .unwrap_or_else(|e| text::fail(&["cannot read ", dir, ": ", text::shown(&e)]))
        .filter_map(|entry| entry.ok())
        .map(|entry| entry.file_name().to_string_lossy().into_owned())
        .filter(|name| name.ends_with(".cc") && name != "main.cc")
        .map(|name| format!("{dir}/{name}"))
        .collect();
    found.sort();
    into.extend(found);
}

fn main() {
    // The core first: it takes longest.
    let mut sources = vec!["core/core.cc".to_string()];
    sources_in("core/text", &mut sources);
    sources_in(".", &mut sources);
    // The tool's folder holds its tests and cargo's target folder too: its
    // own files are watched one by one.
    println!("cargo:rerun-if-changed=core");
    for entry in std::fs::read_dir(".").into_iter().flatten().flatten() {
        let name = entry.file_name().to_string_lossy().into_owned();
        if name.ends_with(".cc") || name.ends_with(".h") {
            println!("cargo:rerun-if-changed={name}");
        }
    }
    let host = lookup::required("TARGET");
    let stdlib = stdlib::cxx_stdlib(host);
    let mut build = compile::Build::from_env(&["core", "."], &[]);
    let objects: Vec<&'static Path> = sources
        .iter()
        .map(|source| match Path::new(source).file_stem() {
            Some(stem) => build.object(text::joined(&[&stem.to_string_lossy()])),
            None => build.object("object"),
        })
        .collect();
    let failed = compile_at_once(&build, &sources, &objects);
    // A compile that failed runs again alone, and says what went wrong.
    for i in failed {
        build.compile(&sources[i], objects[i]);
    }
    build.for_host().check(objects[0]);
    build.archive(&objects, "tandril_expand");
    build.finish("tandril_expand", stdlib);
}

/// Compiles the sources, as many at once as cargo's jobserver has slots
/// free now, and one more: the script's own. Returns those that failed.
fn compile_at_once(build: &compile::Build, sources: &[String], objects: &[&Path]) -> Vec<usize> {
    let mut slots = Vec::new();
    while slots.len() + 1 < sources.len() {
        match jobs::borrow_slot() {
            Some(slot) => slots.push(slot),
            None => break,
        }
    }
    let width = slots.len() + 1;
    let mut running: Vec<(usize, Child)> = Vec::new();
    let mut failed = Vec::new();
    let mut next = 0;
    while next < sources.len() || !running.is_empty() {
        while running.len() < width && next < sources.len() {
            let mut cmd = build.command(&sources[next], objects[next]);
            cmd.stdout(Stdio::null()).stderr(Stdio::null());
            match cmd.spawn() {
                Ok(child) => running.push((next, child)),
                Err(_) => failed.push(next),
            }
            next += 1;
        }
        let (i, mut child) = running.remove(0);
        if !child.wait().map(|status| status.success()).unwrap_or(false) {
            failed.push(i);
        }
    }
    drop(slots);
    failed
}
