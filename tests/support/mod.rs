//! Compiles small crates with the real rustc against the built derive, for
//! the tests that need a compiler's own diagnostics.
#![allow(dead_code)]

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Command, Output};

/// The derive library that cargo built for this test run: the newest
/// `libtandril-*` proc-macro in the deps folder beside the test binary.
pub fn derive_library() -> PathBuf {
    let exe = env::current_exe().expect("test binary path");
    let deps = exe.parent().expect("deps folder");
    newest_library(deps).unwrap_or_else(|| panic!("no tandril proc-macro library in {}", deps.display()))
}

pub fn newest_library(dir: &Path) -> Option<PathBuf> {
    let prefix = format!("{}tandril-", env::consts::DLL_PREFIX);
    let suffix = env::consts::DLL_SUFFIX;
    fs::read_dir(dir)
        .ok()?
        .filter_map(|e| e.ok())
        .map(|e| e.path())
        .filter(|p| {
            let name = p.file_name().and_then(|n| n.to_str()).unwrap_or("");
            name.starts_with(&prefix) && name.ends_with(suffix)
        })
        .max_by_key(|p| fs::metadata(p).and_then(|m| m.modified()).ok())
}

/// The derive built again by cargo with `rustflags` in RUSTFLAGS, in a
/// target folder of its own named `name`.
pub fn library_built_with(rustflags: &str, name: &str) -> PathBuf {
    let target = scratch(name);
    let cargo = env::var_os("CARGO").unwrap_or_else(|| "cargo".into());
    let status = Command::new(cargo)
        .args(["build", "--offline", "--lib", "--quiet"])
        .env_remove("CARGO_ENCODED_RUSTFLAGS")
        .env("RUSTFLAGS", rustflags)
        .arg("--manifest-path")
        .arg(concat!(env!("CARGO_MANIFEST_DIR"), "/Cargo.toml"))
        .arg("--target-dir")
        .arg(&target)
        .status()
        .expect("run cargo");
    assert!(
        status.success(),
        "building the derive with RUSTFLAGS={rustflags:?} failed"
    );
    newest_library(&target.join("debug/deps")).unwrap_or_else(|| panic!("no derive library built with {rustflags:?}"))
}

/// A scratch folder of this test's own under the target directory.
pub fn scratch(name: &str) -> PathBuf {
    let exe = env::current_exe().expect("test binary path");
    let dir = exe
        .parent()
        .and_then(Path::parent)
        .expect("target folder")
        .join("tandril-tests")
        .join(name);
    let _ = fs::remove_dir_all(&dir);
    fs::create_dir_all(&dir).expect("scratch folder");
    dir
}

pub fn rustc() -> Command {
    Command::new(env::var_os("RUSTC").unwrap_or_else(|| "rustc".into()))
}

/// Compiles `source` as a binary crate against `library`; with `run`, also
/// runs it. The crate's edition is 2021 unless a `_in` variant names another.
pub struct Build {
    pub compile: Output,
    pub run: Option<Output>,
}

pub fn compile(dir: &Path, name: &str, source: &str, library: &Path, run: bool) -> Build {
    compile_in("2021", dir, name, source, library, run)
}

pub fn compile_in(edition: &str, dir: &Path, name: &str, source: &str, library: &Path, run: bool) -> Build {
    let src = dir.join(format!("{name}.rs"));
    fs::write(&src, source).expect("write source");
    compile_file_in(edition, dir, &src, library, run)
}

pub fn compile_file(dir: &Path, src: &Path, library: &Path, run: bool) -> Build {
    compile_file_in("2021", dir, src, library, run)
}

pub fn compile_file_in(edition: &str, dir: &Path, src: &Path, library: &Path, run: bool) -> Build {
    let stem = src.file_stem().and_then(|s| s.to_str()).expect("file name");
    let exe = dir.join(format!("{stem}{}", env::consts::EXE_SUFFIX));
    let mut cmd = rustc();
    cmd.args(["--edition", edition, "--crate-type", "bin", "--color", "never"])
        .arg("--extern")
        .arg(format!("tandril={}", library.display()))
        .arg(src)
        .arg("-o")
        .arg(&exe);
    if !run {
        cmd.arg("--emit=metadata");
    }
    let compile = cmd.output().expect("run rustc");
    let run = if run && compile.status.success() {
        Some(Command::new(&exe).output().expect("run the compiled program"))
    } else {
        None
    };
    Build { compile, run }
}

pub fn stderr(o: &Output) -> String {
    String::from_utf8_lossy(&o.stderr).into_owned()
}

pub fn stdout(o: &Output) -> String {
    String::from_utf8_lossy(&o.stdout).into_owned()
}

/// rustc's stderr with what differs between machines taken out: the folder
/// of the case file, and places in the standard library's sources.
pub fn normalize(stderr: &str, dir: &Path) -> String {
    let text = stderr
        .replace(&format!("{}/", dir.display()), "$DIR/")
        .replace('\\', "/");
    let mut out = String::new();
    for line in text.lines() {
        match line.find("--> /rustc/") {
            Some(at) => {
                out.push_str(&line[..at]);
                out.push_str("--> $RUST_SRC");
            }
            None => out.push_str(line.trim_end()),
        }
        out.push('\n');
    }
    out
}
