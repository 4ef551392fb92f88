//! Compiles the C++ core, one translation unit (`core/core.cc`), with the
//! host's C++ compiler and archives it for the linker: two processes, no
//! probe beforehand. The variables are read as the `cc` crate reads them
//! (`lookup`, `Tool::from_setting`, `Dialect`), so that a machine set up for
//! other native crates builds this one too. On an MSVC host the tools that
//! no variable names are found by `build/msvc.rs`, compiled only on Windows
//! or with `--cfg tandril_msvc_anywhere` (as the simulation in
//! tests/build_script.rs does), so that other hosts pay nothing for it.
#![allow(unknown_lints, unexpected_cfgs)]

use std::env;
use std::ffi::OsString;
use std::path::{Path, PathBuf};
use std::process::Command;

fn main() {
    let root = PathBuf::from(required("CARGO_MANIFEST_DIR"));
    let out = PathBuf::from(required("OUT_DIR"));
    // A derive runs on the host, so the target cargo names here is the host.
    let host = required("TARGET");
    let msvc = env::var("CARGO_CFG_TARGET_ENV").map_or(false, |e| e == "msvc");
    if msvc {
        for var in ["INCLUDE", "VSCMD_ARG_TGT_ARCH"] {
            println!("cargo:rerun-if-env-changed={var}");
        }
    }
    for var in ["RUSTC_WRAPPER", "CRATE_CC_NO_DEFAULTS"] {
        println!("cargo:rerun-if-env-changed={var}");
    }
    // The package holds only what core.cc includes (Cargo.toml's `include`);
    // in a checkout the rest of core/ makes a needless rerun at worst.
    println!("cargo:rerun-if-changed=core");

    // Read first: a wrong value stops the build before the compile.
    let stdlib = cxx_stdlib(&host);
    build(&root, &out, &host, msvc);
    println!("cargo:rustc-link-search=native={}", out.display());
    println!("cargo:rustc-link-lib=static=tandril_core");
    if let Some(stdlib) = stdlib {
        println!("cargo:rustc-link-lib=dylib={stdlib}");
    }
}

fn build(root: &Path, out: &Path, host: &str, msvc: bool) {
    // Found once, and only when CXX or AR leaves a tool to find.
    let mut toolset = None;
    let mut found = |wanted: &str, exe: &str| toolset.get_or_insert_with(|| msvc::Toolset::find(wanted)).tool(exe);
    let compiler = match lookup("CXX", host) {
        Some(setting) => Tool::from_setting(&setting, true, root),
        None if msvc => found("compiler (CXX is not set)", "cl.exe"),
        None => Tool::default_compiler(host),
    };
    let dialect = Dialect::of(msvc, &compiler.program);
    let flags = lookup("CXXFLAGS", host);
    let user_flags: Vec<String> = flags.as_ref().map_or_else(Vec::new, |f| {
        f.value.split_ascii_whitespace().map(String::from).collect()
    });
    if let (Some(setting), Some(flag)) = (&flags, older_standard(&user_flags)) {
        fail(&format!(
            "tandril's core is C++17, and {} turns C++17 off with `{flag}`, which comes after the build's `{}`; \
             remove it{}",
            setting.shown(),
            dialect.std17(),
            if setting.name == "CXXFLAGS" {
                ", or set HOST_CXXFLAGS, which is read first, to the flags for builds on this host"
            } else {
                ""
            }
        ));
    }

    let object = out.join(dialect.object());
    let mut cxx = compiler.command();
    cxx.arg(dialect.std17());
    // Only what the core needs stays when CRATE_CC_NO_DEFAULTS is set, as
    // with cc. The profile's level, -O0 unless the user asks (the default
    // build-override profile): every user pays the cold build, while only
    // enums of thousands of variants notice the core's speed.
    if env::var_os("CRATE_CC_NO_DEFAULTS").is_none() {
        cxx.args(dialect.defaults(opt_level(), debug()));
    }
    let crt_static = env::var("CARGO_CFG_TARGET_FEATURE").map_or(false, |f| f.split(',').any(|f| f == "crt-static"));
    cxx.args(dialect.required(host, crt_static));
    // Sources by paths relative to the package, where the compiler runs:
    // clang-cl on a Unix host would take an absolute `/path` for an option.
    let (core, source) = match dialect {
        Dialect::Msvc => (PathBuf::from("core"), Path::new("core").join("core.cc")),
        _ => (root.join("core"), root.join("core/core.cc")),
    };
    cxx.current_dir(root).arg(dialect.include()).arg(core);
    if env::var_os("CARGO_CFG_TANDRIL_FAULT_INJECTION").is_some() {
        cxx.arg(dialect.define("TANDRIL_FAULT_INJECTION"));
    }
    cxx.args(&user_flags);
    cxx.arg(dialect.compile_only())
        .arg(source)
        .args(dialect.output(&object));
    compile(&compiler, cxx, dialect, flags.as_ref());

    let lib = out.join(dialect.library());
    let _ = std::fs::remove_file(&lib);
    let archiver = match lookup("AR", host) {
        Some(setting) => Tool::from_setting(&setting, false, root),
        None if msvc => found("archiver (AR is not set)", "lib.exe"),
        None => Tool::named("ar", "the default archiver"),
    };
    let mut archive = archiver.command();
    archive.current_dir(root).args(dialect.archive(&lib, &object));
    run_archiver(&archiver, archive);
}

/// A variable the user set: the name it was found under and its value.
struct Setting {
    name: String,
    value: String,
}

impl Setting {
    fn shown(&self) -> String {
        format!("{}={:?}", self.name, self.value)
    }
}

/// `VAR` as cc reads it for a build on the host, which a derive always is:
/// `VAR_<host>`, `VAR_<host with underscores>`, `HOST_VAR`, then `VAR`; the
/// first that is set wins, even when empty. Every name is watched.
fn lookup(var: &str, host: &str) -> Option<Setting> {
    let names = [
        format!("{var}_{host}"),
        format!("{var}_{}", host.replace('-', "_")),
        format!("HOST_{var}"),
        var.to_string(),
    ];
    for name in &names {
        println!("cargo:rerun-if-env-changed={name}");
    }
    names.into_iter().find_map(|name| {
        let value = text_var(&name)?;
        Some(Setting { name, value })
    })
}

/// A variable's text; one that is not UTF-8 stops the build, naming it.
fn text_var(name: &str) -> Option<String> {
    match env::var(name) {
        Ok(value) => Some(value),
        Err(env::VarError::NotPresent) => None,
        Err(env::VarError::NotUnicode(raw)) => fail(&format!(
            "{name}={:?} is not valid UTF-8; tandril reads it as text, as other native crates do",
            raw.to_string_lossy()
        )),
    }
}

fn required(name: &str) -> String {
    text_var(name).unwrap_or_else(|| fail(&format!("{name} is not set: build.rs runs under cargo")))
}

/// The compiler caches that cc recognises in front of a compiler in `CXX`,
/// and those of them it takes from `RUSTC_WRAPPER`.
const CACHES: [&str; 5] = ["ccache", "distcc", "sccache", "icecc", "cachepot"];
const RUSTC_CACHES: [&str; 2] = ["sccache", "cachepot"];

fn is_cache(program: &str, caches: &[&str]) -> bool {
    let stem = Path::new(program).file_stem().and_then(|s| s.to_str());
    stem.map_or(false, |stem| caches.contains(&stem))
}

/// A program to run, with a compiler cache in front, leading arguments and
/// environment of its own, and where it came from for messages.
pub struct Tool {
    wrapper: Option<String>,
    program: PathBuf,
    args: Vec<String>,
    env: Vec<(&'static str, OsString)>,
    origin: String,
}

impl Tool {
    fn named(program: impl Into<PathBuf>, origin: &str) -> Tool {
        Tool {
            wrapper: None,
            program: program.into(),
            args: Vec::new(),
            env: Vec::new(),
            origin: origin.to_string(),
        }
    }

    /// A `CXX` or `AR` as cc reads it: a value that names an existing file
    /// is that one program, spaces and all; otherwise its first word is the
    /// program and the rest its leading arguments, and in `CXX` a compiler
    /// cache as the first word puts the second in its place. A relative
    /// path is taken from the package's folder, where cargo runs build.rs.
    fn from_setting(setting: &Setting, compiler: bool, root: &Path) -> Tool {
        let value = &setting.value;
        let mut tool = Tool::named(value, &format!("from {}", setting.shown()));
        if !value.is_empty() && root.join(value).exists() {
            tool.program = root.join(value);
            return tool;
        }
        let mut words = value.split_whitespace();
        let first = words.next().unwrap_or_else(|| {
            fail(&format!(
                "{} names no program; unset it, or set it to a{}",
                setting.shown(),
                if compiler {
                    " C++17 compiler (a compiler cache and arguments may come with it, as in `ccache g++ -m64`)"
                } else {
                    "n archiver"
                }
            ))
        });
        let program = |word: &str| {
            if Path::new(word).components().count() > 1 {
                root.join(word)
            } else {
                PathBuf::from(word)
            }
        };
        tool.program = program(first);
        if compiler && is_cache(first, &CACHES) {
            if let Some(second) = words.next() {
                tool.wrapper = Some(program(first).display().to_string());
                tool.program = program(second);
            }
        }
        if compiler && tool.wrapper.is_none() {
            tool.wrap_in_rustc_wrapper();
        }
        tool.args = words.map(String::from).collect();
        tool
    }

    /// The compiler cc runs when `CXX` names none.
    fn default_compiler(host: &str) -> Tool {
        let program = if host.contains("windows") {
            "g++.exe"
        } else if host.contains("solaris") || host.contains("illumos") {
            "g++"
        } else {
            "c++"
        };
        let mut tool = Tool::named(program, "the default compiler, as CXX is not set");
        tool.wrap_in_rustc_wrapper();
        tool
    }

    /// A compiler cache that cargo runs rustc through serves the C++
    /// compile too, as cc has it.
    fn wrap_in_rustc_wrapper(&mut self) {
        if let Some(wrapper) = env::var("RUSTC_WRAPPER").ok().filter(|w| is_cache(w, &RUSTC_CACHES)) {
            self.origin.push_str(&format!(", through RUSTC_WRAPPER={wrapper:?}"));
            self.wrapper = Some(wrapper);
        }
    }

    fn command(&self) -> Command {
        let mut cmd = match &self.wrapper {
            Some(wrapper) => {
                let mut cmd = Command::new(wrapper);
                cmd.arg(&self.program);
                cmd
            }
            None => Command::new(&self.program),
        };
        cmd.args(&self.args);
        cmd.envs(self.env.iter().map(|(k, v)| (k, v)));
        cmd
    }

    /// The command's head and where it came from, for messages.
    fn shown(&self) -> String {
        let program = self.program.display();
        match &self.wrapper {
            Some(wrapper) => format!("`{wrapper} {program}` ({})", self.origin),
            None => format!("`{program}` ({})", self.origin),
        }
    }
}

/// The flags of the compiler's family, spelled once each, as cc's tool
/// families do: GCC and Clang differ only in `-Oz`.
#[derive(Clone, Copy, PartialEq)]
enum Dialect {
    Gnu,
    Clang,
    Msvc,
}

impl Dialect {
    fn of(msvc: bool, program: &Path) -> Dialect {
        let name = program.file_name().and_then(|n| n.to_str()).unwrap_or("");
        if msvc {
            Dialect::Msvc
        } else if name.contains("clang") {
            Dialect::Clang
        } else {
            Dialect::Gnu
        }
    }

    fn std17(self) -> &'static str {
        match self {
            Dialect::Msvc => "/std:c++17",
            _ => "-std=c++17",
        }
    }

    /// What CRATE_CC_NO_DEFAULTS drops: the profile's optimisation and debug
    /// information as cc gives them, the banner and symbol visibility
    /// (rustc exports only the derive's declarations anyway).
    fn defaults(self, opt_level: &str, debug: bool) -> Vec<&'static str> {
        let mut flags = match (self, opt_level) {
            (Dialect::Msvc, "0") => vec!["/nologo", "/Od"],
            (Dialect::Msvc, "1" | "s" | "z") => vec!["/nologo", "/O1"],
            (Dialect::Msvc, _) => vec!["/nologo", "/O2"],
            (Dialect::Clang, "z") => vec!["-Oz"],
            (_, "z" | "s") => vec!["-Os"],
            (_, "1") => vec!["-O1"],
            (_, "2") => vec!["-O2"],
            (_, "3") => vec!["-O3"],
            _ => vec!["-O0"],
        };
        if debug {
            flags.extend(match self {
                Dialect::Msvc => &["/Z7"][..],
                _ => &["-g", "-fno-omit-frame-pointer"][..],
            });
        }
        if self != Dialect::Msvc {
            flags.extend(["-fvisibility=hidden", "-fvisibility-inlines-hidden"]);
        }
        flags
    }

    /// What the core needs to be correct: position-independent code for a
    /// shared library; on MSVC exceptions, UTF-8 sources and the C runtime
    /// Rust links (`/MD`, or `/MT` with `crt-static`).
    fn required(self, host: &str, crt_static: bool) -> Vec<&'static str> {
        match self {
            Dialect::Msvc => vec!["/EHsc", "/utf-8", if crt_static { "/MT" } else { "/MD" }],
            _ if host.contains("windows") => vec![],
            _ => vec!["-fPIC"],
        }
    }

    fn include(self) -> &'static str {
        match self {
            Dialect::Msvc => "/I",
            _ => "-I",
        }
    }

    fn define(self, name: &str) -> String {
        match self {
            Dialect::Msvc => format!("/D{name}"),
            _ => format!("-D{name}"),
        }
    }

    fn compile_only(self) -> &'static str {
        match self {
            Dialect::Msvc => "/c",
            _ => "-c",
        }
    }

    fn output(self, object: &Path) -> Vec<OsString> {
        match self {
            Dialect::Msvc => vec![joined("/Fo", object)],
            _ => vec!["-o".into(), object.into()],
        }
    }

    fn object(self) -> &'static str {
        match self {
            Dialect::Msvc => "tandril_core.obj",
            _ => "tandril_core.o",
        }
    }

    fn library(self) -> &'static str {
        match self {
            Dialect::Msvc => "tandril_core.lib",
            _ => "libtandril_core.a",
        }
    }

    fn archive(self, lib: &Path, object: &Path) -> Vec<OsString> {
        match self {
            Dialect::Msvc => vec!["/nologo".into(), joined("/OUT:", lib), object.into()],
            _ => vec!["crs".into(), lib.into(), object.into()],
        }
    }

    fn compilers(self) -> &'static str {
        match self {
            Dialect::Msvc => "Visual Studio 2017 15.7 or later, or clang-cl 7 or later",
            _ => "g++ 8 or later, clang++ 7 or later",
        }
    }
}

fn joined(flag: &str, path: &Path) -> OsString {
    let mut arg = OsString::from(flag);
    arg.push(path);
    arg
}

/// The profile's optimisation level, which cargo gives every build script.
fn opt_level() -> &'static str {
    match text_var("OPT_LEVEL").as_deref() {
        None | Some("0") => "0",
        Some("1") => "1",
        Some("2") => "2",
        Some("3") => "3",
        Some("s") => "s",
        Some("z") => "z",
        Some(other) => fail(&format!(
            "OPT_LEVEL={other:?} is none of the levels cargo gives (0, 1, 2, 3, s, z)"
        )),
    }
}

/// Whether the profile asks for debug information.
fn debug() -> bool {
    match text_var("DEBUG").as_deref() {
        None | Some("false") => false,
        Some("true") => true,
        Some(other) => fail(&format!(
            "DEBUG={other:?} is neither of the values cargo gives (true, false)"
        )),
    }
}

/// The last flag among `flags` that picks a language standard, when it picks
/// one before C++17 (`-ansi` is C++98).
fn older_standard(flags: &[String]) -> Option<&str> {
    const OLDER: [&str; 12] = [
        "c++98", "c++03", "c++0x", "c++11", "c++1y", "c++14", "gnu++98", "gnu++03", "gnu++0x", "gnu++11", "gnu++1y",
        "gnu++14",
    ];
    let (flag, standard) = flags.iter().rev().find_map(|flag| {
        let standard = ["-std=", "--std=", "/std:", "-std:"]
            .iter()
            .find_map(|prefix| flag.strip_prefix(prefix));
        match standard {
            Some(standard) => Some((flag, standard)),
            None if flag == "-ansi" => Some((flag, "c++98")),
            None => None,
        }
    })?;
    Some(flag.as_str()).filter(|_| OLDER.contains(&standard))
}

/// Runs the compile; a compiler that cannot run or lacks C++17 gets the
/// message that says what to install.
fn compile(compiler: &Tool, mut cxx: Command, dialect: Dialect, flags: Option<&Setting>) {
    let compilers = dialect.compilers();
    let output = match cxx.output() {
        Ok(output) => output,
        Err(e) => fail(&format!(
            "tandril needs a C++17 compiler to build its core, and {} could not be run ({e}); \
             install one ({compilers}) or set CXX to one",
            compiler.shown()
        )),
    };
    if output.status.success() {
        return;
    }
    // cl.exe writes its diagnostics to standard output.
    let mut text = String::from_utf8_lossy(&output.stderr).into_owned();
    text.push_str(&String::from_utf8_lossy(&output.stdout));
    // core.cc stops with this marker when the language is older than C++17;
    // a compiler that does not know the C++17 flag names it.
    if text.contains("tandril-needs-cpp17") || text.contains("c++17") {
        fail(&format!(
            "tandril needs a C++17 compiler to build its core, and {} does not accept C++17; \
             set CXX to one ({compilers}):\n{text}",
            compiler.shown()
        ));
    }
    let flags = flags.map_or_else(String::new, |f| format!(", with {}", f.shown()));
    fail(&format!(
        "compiling the C++ core with {}{flags} failed:\n{text}",
        compiler.shown()
    ));
}

fn run_archiver(archiver: &Tool, mut archive: Command) {
    let why = match archive.output() {
        Ok(o) if o.status.success() => return,
        Ok(o) => format!(
            "{}:\n{}{}",
            o.status,
            String::from_utf8_lossy(&o.stderr),
            String::from_utf8_lossy(&o.stdout)
        ),
        Err(e) => format!("it could not be run ({e})"),
    };
    fail(&format!("{} could not archive the core: {why}", archiver.shown()));
}

/// The C++ standard library to link, as cc picks it: `CXXSTDLIB` if set
/// (empty for none), else the platform's own. MSVC objects name their
/// runtime themselves.
fn cxx_stdlib(host: &str) -> Option<String> {
    if let Some(setting) = lookup("CXXSTDLIB", host) {
        let name = &setting.value;
        let plain = |c: char| c.is_ascii_alphanumeric() || "_-.+".contains(c);
        if name.is_empty() {
            return None;
        }
        if !name.chars().all(plain) {
            fail(&format!(
                "{} is not the name of a library: set it to one, such as stdc++ or c++, or to nothing to link none",
                setting.shown()
            ));
        }
        return Some(name.clone());
    }
    if host.contains("msvc") {
        None
    } else if ["apple", "freebsd", "openbsd"].iter().any(|os| host.contains(os)) {
        Some("c++".into())
    } else if host.contains("android") {
        Some("c++_shared".into())
    } else {
        Some("stdc++".into())
    }
}

fn fail(message: &str) -> ! {
    eprintln!("error: {message}");
    std::process::exit(1);
}

#[cfg(any(windows, tandril_msvc_anywhere))]
#[path = "build/msvc.rs"]
mod msvc;

/// Other hosts: a derive is built for the host, so an MSVC target environment
/// means a Windows host.
#[cfg(not(any(windows, tandril_msvc_anywhere)))]
mod msvc {
    pub enum Toolset {}

    impl Toolset {
        pub fn find(_: &str) -> Toolset {
            super::fail("the MSVC target environment is built only on a Windows host");
        }

        pub fn tool(&self, _: &str) -> super::Tool {
            match *self {}
        }
    }
}
