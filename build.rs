//! Compiles the C++ core, one translation unit (`core/core.cc`), with the
//! system's C++ compiler and archives it for the linker: two processes, no
//! probe beforehand. A compiler without C++17 is told apart by the failure
//! that `core/core.cc` itself raises.

use std::env;
use std::ffi::OsString;
use std::path::{Path, PathBuf};
use std::process::Command;

fn main() {
    let root = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let out = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"));
    for var in ["CXX", "CXXFLAGS", "CXXSTDLIB", "AR"] {
        println!("cargo:rerun-if-env-changed={var}");
    }
    for path in ["core/core.cc", "core/syntax", "core/derive", "core/abi"] {
        println!("cargo:rerun-if-changed={path}");
    }

    let object = out.join("tandril_core.o");
    let (program, mut cxx) = compiler_command();
    // -O0: every user pays the cold build, while only enums of thousands of
    // variants notice the core's speed (see bench/README.md). CXXFLAGS come
    // after these flags, so `CXXFLAGS=-O2` still wins.
    cxx.args([
        "-std=c++17",
        "-O0",
        "-fPIC",
        "-fvisibility=hidden",
        "-fvisibility-inlines-hidden",
    ]);
    cxx.arg("-I").arg(root.join("core"));
    if env::var_os("CARGO_FEATURE_FAULT_INJECTION").is_some() {
        cxx.arg("-DTANDRIL_FAULT_INJECTION");
    }
    if let Ok(extra) = env::var("CXXFLAGS") {
        cxx.args(extra.split_whitespace());
    }
    cxx.arg("-c").arg(root.join("core/core.cc")).arg("-o").arg(&object);
    compile(&program, cxx);

    let lib = out.join("libtandril_core.a");
    let _ = std::fs::remove_file(&lib);
    let ar = env::var_os("AR").unwrap_or_else(|| OsString::from("ar"));
    match Command::new(&ar).arg("crs").arg(&lib).arg(&object).status() {
        Ok(s) if s.success() => {}
        other => fail(&format!(
            "`{}` could not archive the core: {other:?}",
            Path::new(&ar).display()
        )),
    }
    println!("cargo:rustc-link-search=native={}", out.display());
    println!("cargo:rustc-link-lib=static=tandril_core");
    if let Some(stdlib) = cxx_stdlib() {
        println!("cargo:rustc-link-lib=dylib={stdlib}");
    }
}

/// `CXX` as a program and its leading arguments, so that `CXX="ccache g++"`
/// works as it does for make. Returns the program's name for messages.
fn compiler_command() -> (String, Command) {
    let value = env::var("CXX").unwrap_or_default();
    let mut words = value.split_whitespace();
    let program = words.next().unwrap_or("c++").to_string();
    let mut cmd = Command::new(&program);
    cmd.args(words);
    (program, cmd)
}

/// Runs the compile; a compiler that cannot run or lacks C++17 gets the
/// message that says what to install.
fn compile(program: &str, mut cxx: Command) {
    let output = match cxx.output() {
        Ok(output) => output,
        Err(e) => fail(&format!(
            "tandril needs a C++17 compiler to build its core, and `{program}` could not be run ({e}); \
             install one (g++ 8 or later, clang++ 7 or later) or point CXX at it"
        )),
    };
    if output.status.success() {
        return;
    }
    let stderr = String::from_utf8_lossy(&output.stderr);
    // core.cc stops with this marker when the language is older than C++17;
    // a compiler that does not know `-std=c++17` names the flag.
    if stderr.contains("tandril-needs-cpp17") || stderr.contains("c++17") {
        fail(&format!(
            "tandril needs a C++17 compiler to build its core, and `{program}` does not accept C++17; \
             point CXX at one (g++ 8 or later, clang++ 7 or later):\n{stderr}"
        ));
    }
    fail(&format!("compiling the C++ core with `{program}` failed:\n{stderr}"));
}

/// The C++ standard library to link: `CXXSTDLIB` if set (empty for none),
/// else the platform's own.
fn cxx_stdlib() -> Option<String> {
    if let Ok(lib) = env::var("CXXSTDLIB") {
        return if lib.is_empty() { None } else { Some(lib) };
    }
    let target = env::var("TARGET").unwrap_or_default();
    if ["apple", "freebsd", "openbsd", "netbsd"]
        .iter()
        .any(|os| target.contains(os))
    {
        Some("c++".into())
    } else if target.contains("msvc") {
        None
    } else {
        Some("stdc++".into())
    }
}

fn fail(message: &str) -> ! {
    eprintln!("error: {message}");
    std::process::exit(1);
}
