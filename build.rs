//! Compiles the C++ core, one translation unit (`core/core.cc`), with the
//! host's C++ compiler and archives it for the linker: two processes, no
//! probe beforehand. While cargo's jobserver has a slot free (see
//! `build_jobs.rs`), the unit's two halves compile at once instead. The
//! variables are read as the `cc` crate reads them
//! (`lookup`, `Tool::from_setting`, `Dialect`), so that a machine set up for
//! other native crates builds this one too; the object's header is read
//! after the compile (`ForHost::check`), so that a compiler for another
//! machine is named rather than left to the linker. On an MSVC host the
//! tools that no variable names are found by `build_msvc.rs`, compiled only
//! on Windows or with `--cfg tandril_msvc_anywhere` (as the simulation in
//! tests/build_script.rs does), so that other hosts pay nothing for it.
//!
//! Every user compiles this file, unoptimised, on a cold build; it is
//! written plainly to keep that cheap: loops over bytes rather than
//! iterator and closure chains, a substring loop (`has`) rather than the
//! standard library's searcher, messages joined from pieces of text by one
//! function (`fail`, `warn`), texts and paths kept to the end of the run
//! rather than dropped (`kept`), and one argument type, so that little code
//! is generated for it. `bench/results.md` counts what it costs.
#![allow(unknown_lints, unexpected_cfgs)]
// `push_str("x")` and a `match` for a default keep `String::push`'s UTF-8
// encoder and `unwrap_or_default`'s instantiations out of the compile.
#![allow(clippy::single_char_add_str, clippy::manual_unwrap_or_default)]

use std::env;
use std::ffi::OsString;
use std::fmt;
use std::path::Path;
use std::process::{Command, Stdio};

fn main() {
    let root = Path::new(required("CARGO_MANIFEST_DIR"));
    let out_dir = required("OUT_DIR");
    let out = Path::new(out_dir);
    // A derive runs on the host, so the target cargo names here is the host.
    let host = required("TARGET");
    let msvc = match text_var("CARGO_CFG_TARGET_ENV") {
        Some(target_env) => target_env == "msvc",
        None => false,
    };
    // The package holds only what core.cc includes (Cargo.toml's `include`);
    // in a checkout the rest of core/ makes a needless rerun at worst.
    println!(
        "cargo:rerun-if-changed=core\n\
         cargo:rerun-if-env-changed=RUSTC_WRAPPER\n\
         cargo:rerun-if-env-changed=CRATE_CC_NO_DEFAULTS"
    );
    if msvc {
        println!(
            "cargo:rerun-if-env-changed=INCLUDE\n\
             cargo:rerun-if-env-changed=VSCMD_ARG_TGT_ARCH\n\
             cargo:rerun-if-env-changed=VCINSTALLDIR\n\
             cargo:rerun-if-env-changed=VSINSTALLDIR"
        );
    }

    // Read first: a wrong value stops the build before the compile.
    let stdlib = cxx_stdlib(host);
    build(root, out, host, msvc);
    println!("cargo:rustc-link-search=native={out_dir}\ncargo:rustc-link-lib=static=tandril_core");
    if let Some(stdlib) = stdlib {
        println!("cargo:rustc-link-lib={stdlib}");
    }
}

fn build(root: &Path, out: &Path, host: &str, msvc: bool) {
    // Found once, and only when CXX or AR leaves a tool to find.
    let mut toolset: Option<msvc::Toolset> = None;
    let mut cxx = lookup("CXX", host);
    if let Some(setting) = &cxx {
        // cc takes a CXX without a word for unset, at whichever name it is.
        if next_word(setting.value, &mut 0, false).is_none() {
            warn(&[
                setting.shown(),
                " names no program and is passed over, as cc passes it over: the compiler is the one used when \
                 CXX is not set",
            ]);
            cxx = None;
        }
    }
    let mut compiler = match &cxx {
        Some(setting) => Tool::from_setting(setting, true, root),
        None if msvc => found(&mut toolset, "compiler (CXX is not set)", "cl.exe"),
        None => Tool::default_compiler(host),
    };
    if msvc {
        msvc::lend_environment(&mut compiler, &mut toolset);
    }
    let dialect = Dialect::of(msvc, compiler.program);
    let flags = lookup("CXXFLAGS", host);
    if let Some(setting) = &flags {
        check_standard(setting, &dialect);
    }

    let mut args = Vec::new();
    arg(&mut args, dialect.std17);
    // Only what the core needs stays when CRATE_CC_NO_DEFAULTS is set, as
    // with cc. The profile's level is -O0 unless the user asks (the default
    // build-override profile): every user pays the cold build, while only
    // enums of thousands of variants notice the core's speed.
    // cc's target flags are among the defaults; the object's header is
    // checked either way.
    let mut target = (0, 0);
    if env::var_os("CRATE_CC_NO_DEFAULTS").is_none() {
        // The profile's optimisation level and debug information.
        let opt_level = cargo_value(
            "OPT_LEVEL",
            &["0", "1", "2", "3", "s", "z"],
            " is none of the levels cargo gives (0, 1, 2, 3, s, z)",
        );
        let debug = cargo_value(
            "DEBUG",
            &["false", "true"],
            " is neither of the values cargo gives (true, false)",
        );
        dialect.defaults(&mut args, opt_level, debug == "true");
        if !msvc {
            target.0 = args.len();
            target_flags(&mut args, dialect.oz, host, compiler.program);
            target.1 = args.len();
        }
    }
    dialect.required(&mut args, host);
    // Sources by paths relative to the package, where the compiler runs:
    // clang-cl on a Unix host would take an absolute `/path` for an option.
    let core = if msvc { Path::new("core") } else { in_dir(root, "core") };
    arg(&mut args, dialect.include);
    path_arg(&mut args, "", core);
    if env::var_os("CARGO_CFG_TANDRIL_FAULT_INJECTION").is_some() {
        arg(&mut args, dialect.fault_injection);
    }
    if let Some(setting) = &flags {
        let mut at = 0;
        while let Some(flag) = next_word(setting.value, &mut at, false) {
            arg(&mut args, flag);
        }
    }
    arg(&mut args, dialect.compile_only);
    let halves = !msvc && compile_halves(&compiler, root, out, core, &args);
    let object = in_dir(out, dialect.object);
    let for_host = ForHost {
        compiler: &compiler,
        cxx: &cxx,
        host,
        root,
    };
    if halves {
        for_host.check(in_dir(out, HALVES[0].1));
    } else {
        compile_unit(&mut args, in_dir(core, "core.cc"), object, msvc);
        compile(
            &for_host,
            compiler.command(root, &args),
            &dialect,
            flags.as_ref(),
            (&args, target),
        );
        for_host.check(object);
    }

    let lib = in_dir(out, dialect.library);
    let _ = std::fs::remove_file(lib);
    let archiver = match lookup("AR", host) {
        Some(setting) => Tool::from_setting(&setting, false, root),
        None if msvc => found(&mut toolset, "archiver (AR is not set)", "lib.exe"),
        // illumos and Solaris have GNU's ar as gar; their own takes other flags.
        None => Tool::named(
            Path::new(if has(host, "illumos") || has(host, "solaris") {
                "gar"
            } else {
                "ar"
            }),
            "the default archiver",
        ),
    };
    let mut args = Vec::new();
    if msvc {
        arg(&mut args, "/nologo");
        path_arg(&mut args, "/OUT:", lib);
    } else {
        arg(&mut args, "crs");
        path_arg(&mut args, "", lib);
    }
    if halves {
        path_arg(&mut args, "", in_dir(out, HALVES[0].1));
        path_arg(&mut args, "", in_dir(out, HALVES[1].1));
    } else {
        path_arg(&mut args, "", object);
    }
    run_archiver(&archiver, archiver.command(root, &args));
}

/// The file name of `program`, empty where it has none.
fn program_name(program: &Path) -> &'static str {
    match program.file_name() {
        Some(name) => joined(&[&name.to_string_lossy()]),
        None => "",
    }
}

/// `name` in `dir`, kept to the end of the run as texts are (see `kept`).
fn in_dir(dir: &Path, name: &str) -> &'static Path {
    Box::leak(Box::new(dir.join(name)))
}

/// Completes `args` to compile `source` into `object`.
fn compile_unit(args: &mut Vec<OsString>, source: &Path, object: &Path, msvc: bool) {
    path_arg(args, "", source);
    if msvc {
        path_arg(args, "/Fo", object);
    } else {
        arg(args, "-o");
        path_arg(args, "", object);
    }
}

/// core.cc's halves and their objects.
const HALVES: [(&str, &str); 2] = [
    ("syntax_unit.cc", "tandril_syntax.o"),
    ("derive_abi_unit.cc", "tandril_derive.o"),
];

/// Compiles core.cc's two halves at once while the jobserver has a slot
/// free. False without a slot, or when a half fails: then core.cc is
/// compiled alone, and that compile says what went wrong.
fn compile_halves(compiler: &Tool, root: &Path, out: &Path, core: &Path, args: &[OsString]) -> bool {
    let slot = match jobs::borrow_slot() {
        Some(slot) => slot,
        None => return false,
    };
    let mut first = Vec::new();
    compile_unit(&mut first, in_dir(core, HALVES[0].0), in_dir(out, HALVES[0].1), false);
    let mut second = Vec::new();
    compile_unit(&mut second, in_dir(core, HALVES[1].0), in_dir(out, HALVES[1].1), false);
    let mut ok = false;
    if let Ok(mut child) = quiet(compiler.command(root, args), &first).spawn() {
        ok = succeeded(quiet(compiler.command(root, args), &second).status());
        ok = succeeded(child.wait()) && ok;
    }
    drop(slot);
    ok
}

/// `cmd` completed by `unit`, its output dropped: a failure is reported by
/// the compile of core.cc that follows it.
fn quiet(mut cmd: Command, unit: &[OsString]) -> Command {
    cmd.args(unit).stdout(Stdio::null()).stderr(Stdio::null());
    cmd
}

fn succeeded(status: std::io::Result<std::process::ExitStatus>) -> bool {
    match status {
        Ok(status) => status.success(),
        Err(_) => false,
    }
}

fn arg(args: &mut Vec<OsString>, arg: &str) {
    args.push(OsString::from(arg));
}

/// `path` as an argument, after `flag` (`/Fo`, `/OUT:`) when not empty.
fn path_arg(args: &mut Vec<OsString>, flag: &str, path: &Path) {
    let mut arg = OsString::from(flag);
    arg.push(path);
    args.push(arg);
}

/// `exe` of the MSVC toolset, which is found on first use; `wanted` names
/// the tool in the message when there is none.
fn found(toolset: &mut Option<msvc::Toolset>, wanted: &str, exe: &str) -> Tool {
    if let Some(toolset) = toolset {
        return toolset.tool(exe);
    }
    let found = msvc::Toolset::find(wanted);
    let tool = found.tool(exe);
    *toolset = Some(found);
    tool
}

/// A variable the user set: the name it was found under and its value.
/// Shown as `NAME="value"`.
struct Setting {
    name: &'static str,
    value: &'static str,
}

impl Setting {
    fn shown(&self) -> &'static str {
        joined(&[self.name, "=", quoted(&self.value)])
    }
}

/// `VAR` as cc reads it for a build on the host, which a derive always is:
/// `VAR_<host>`, `VAR_<host with underscores>`, `HOST_VAR`, then `VAR`; the
/// first that is set wins, even when empty. A value that is not UTF-8 is
/// passed over, as cc passes it over, and said so. Every name is watched.
fn lookup(var: &str, host: &str) -> Option<Setting> {
    let mut found = None;
    let mut round = 0;
    while round < 4 {
        let mut name = String::from(if round == 2 { "HOST_" } else { "" });
        name.push_str(var);
        if round < 2 {
            // The triple's dashes become underscores in the second name.
            name.push_str("_");
            let bytes = host.as_bytes();
            let mut from = 0;
            let mut at = 0;
            while at < bytes.len() {
                if round == 1 && bytes[at] == b'-' {
                    name.push_str(&host[from..at]);
                    name.push_str("_");
                    from = at + 1;
                }
                at += 1;
            }
            name.push_str(&host[from..]);
        }
        round += 1;
        let name = kept(name);
        println!("cargo:rerun-if-env-changed={name}");
        if found.is_none() {
            match var_text(name) {
                Ok(Some(value)) => found = Some(Setting { name, value }),
                Ok(None) => {}
                Err(raw) => warn(&[
                    name,
                    "=",
                    raw,
                    " is not valid UTF-8 and is passed over, as cc passes it over",
                ]),
            }
        }
    }
    found
}

/// A variable's text, or the value that is not UTF-8, quoted.
fn var_text(name: &str) -> Result<Option<&'static str>, &'static str> {
    match env::var(name) {
        Ok(value) => Ok(Some(kept(value))),
        Err(env::VarError::NotPresent) => Ok(None),
        Err(env::VarError::NotUnicode(raw)) => Err(quoted(&raw)),
    }
}

/// A variable's text; one that is not UTF-8 stops the build, naming it.
fn text_var(name: &str) -> Option<&'static str> {
    match var_text(name) {
        Ok(value) => value,
        Err(raw) => fail(&[
            name,
            "=",
            raw,
            " is not valid UTF-8; tandril reads it as text, as other native crates do",
        ]),
    }
}

/// A text kept to the end of the run. The script runs once and exits, so
/// the texts it makes are leaked rather than dropped: that spares every
/// function holding one the drop and unwinding code of an owned `String`,
/// much of this file's compile.
fn kept(text: String) -> &'static str {
    // `Vec::leak` rather than `Box::leak`, which would shrink the buffer
    // first and add that code; the bytes came from a `String`.
    match std::str::from_utf8(text.into_bytes().leak()) {
        Ok(text) => text,
        Err(_) => "",
    }
}

/// Messages are written from pieces, each a text: one formatting site for
/// them all, as each `format_args!` adds code to this file's compile.
fn joined(pieces: &[&str]) -> &'static str {
    let mut text = String::new();
    for piece in pieces {
        text.push_str(piece);
    }
    kept(text)
}

/// A note on the build's output that cargo shows the user.
fn warn(pieces: &[&str]) {
    println!("cargo:warning={}", joined(pieces));
}

/// `value` as `{:?}` shows it, quoted and escaped.
fn quoted(value: &dyn fmt::Debug) -> &'static str {
    kept(format!("{value:?}"))
}

/// `value` as `{}` shows it.
fn shown(value: &dyn fmt::Display) -> &'static str {
    kept(value.to_string())
}

fn required(name: &str) -> &'static str {
    match text_var(name) {
        Some(value) => value,
        None => fail(&[name, " is not set: build.rs runs under cargo"]),
    }
}

/// The compiler caches that cc recognises in front of a compiler in `CXX`,
/// and those of them it takes from `RUSTC_WRAPPER`.
const CACHES: &[&str] = &["ccache", "distcc", "sccache", "icecc", "cachepot"];
const RUSTC_CACHES: &[&str] = &["sccache", "cachepot"];

fn is_cache(program: &str, caches: &[&str]) -> bool {
    match Path::new(program).file_stem() {
        Some(stem) => match stem.to_str() {
            Some(stem) => is_one_of(stem, caches),
            None => false,
        },
        None => false,
    }
}

/// Whether `part` occurs in `text`: a loop, as `str::contains` would
/// instantiate the standard library's substring searcher here, a large
/// share of this file's compile.
fn has(text: &str, part: &str) -> bool {
    let text = text.as_bytes();
    let mut start = 0;
    while start + part.len() <= text.len() {
        if text[start..].starts_with(part.as_bytes()) {
            return true;
        }
        start += 1;
    }
    false
}

/// The word of `text` at `*at` or after, and `*at` moved past it: split at
/// ASCII whitespace only as cc splits flags (not at a vertical tab nor a
/// no-break space), or with `unicode` at whatever `char::is_whitespace`
/// takes, as cc splits `CXX` and `AR`. A loop over bytes, as
/// `split_whitespace` and `split_ascii_whitespace` would add their iterator
/// chains to this file's compile.
fn next_word<'a>(text: &'a str, at: &mut usize, unicode: bool) -> Option<&'a str> {
    let bytes = text.as_bytes();
    let mut start = *at;
    loop {
        let space = space_at(bytes, start, unicode);
        if space == 0 {
            break;
        }
        start += space;
    }
    let mut end = start;
    while end < bytes.len() && space_at(bytes, end, unicode) == 0 {
        end += 1;
    }
    *at = end;
    if start == end {
        None
    } else {
        Some(&text[start..end])
    }
}

/// The other characters that `char::is_whitespace` takes, in UTF-8: the
/// vertical tab, U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029,
/// U+202F, U+205F and U+3000.
const UNICODE_SPACES: &[&[u8]] = &[
    b"\x0b",
    b"\xc2\x85",
    b"\xc2\xa0",
    b"\xe1\x9a\x80",
    b"\xe2\x80\x80",
    b"\xe2\x80\x81",
    b"\xe2\x80\x82",
    b"\xe2\x80\x83",
    b"\xe2\x80\x84",
    b"\xe2\x80\x85",
    b"\xe2\x80\x86",
    b"\xe2\x80\x87",
    b"\xe2\x80\x88",
    b"\xe2\x80\x89",
    b"\xe2\x80\x8a",
    b"\xe2\x80\xa8",
    b"\xe2\x80\xa9",
    b"\xe2\x80\xaf",
    b"\xe2\x81\x9f",
    b"\xe3\x80\x80",
];

/// The length of the whitespace at `bytes[at]` (see `next_word`), 0 where
/// there is none or at the end.
fn space_at(bytes: &[u8], at: usize, unicode: bool) -> usize {
    if at >= bytes.len() {
        return 0;
    }
    if bytes[at].is_ascii_whitespace() {
        return 1;
    }
    if unicode {
        for space in UNICODE_SPACES {
            if at + space.len() <= bytes.len() && starts(bytes, at, space) {
                return space.len();
            }
        }
    }
    0
}

/// The line of `text` at `*at`, without its `\n`, and `*at` moved past it;
/// none at the end. A line break ends a character, so the line is text.
fn next_line<'a>(text: &'a str, at: &mut usize) -> Option<&'a str> {
    let bytes = text.as_bytes();
    let start = *at;
    if start >= bytes.len() {
        return None;
    }
    let mut end = start;
    while end < bytes.len() && bytes[end] != b'\n' {
        end += 1;
    }
    *at = end + 1;
    Some(&text[start..end])
}

/// `word` is in `words`: a loop, as `<[&str]>::contains` would add an
/// iterator and a closure to this file's compile.
fn is_one_of(word: &str, words: &[&str]) -> bool {
    for known in words {
        if word == *known {
            return true;
        }
    }
    false
}

/// A program to run, with a compiler cache in front, leading arguments and
/// environment of its own, and where it came from for messages. Shown as
/// `` `cache program` (origin) ``.
pub struct Tool {
    wrapper: Option<&'static Path>,
    program: &'static Path,
    args: Vec<OsString>,
    /// Names and values in turn, which only the MSVC toolset gives.
    #[cfg(any(windows, tandril_msvc_anywhere))]
    env: Vec<OsString>,
    origin: &'static str,
}

impl Tool {
    fn named(program: &'static Path, origin: &'static str) -> Tool {
        Tool {
            wrapper: None,
            program,
            args: Vec::new(),
            #[cfg(any(windows, tandril_msvc_anywhere))]
            env: Vec::new(),
            origin,
        }
    }

    /// A `CXX` or `AR` as cc reads it: a value that names an existing file
    /// is that one program, spaces and all; otherwise its first word is the
    /// program and the rest its leading arguments, and in `CXX` a compiler
    /// cache as the first word puts the second in its place. A relative
    /// path is taken from the package's folder, where cargo runs build.rs.
    fn from_setting(setting: &Setting, compiler: bool, root: &Path) -> Tool {
        let shown = setting.shown();
        let mut tool = Tool::named(in_dir(root, setting.value), joined(&["from ", shown]));
        if !setting.value.is_empty() && tool.program.exists() {
            return tool;
        }
        let mut at = 0;
        let first = match next_word(setting.value, &mut at, true) {
            Some(first) => first,
            None if compiler => fail(&[
                shown,
                " names no program; unset it, or set it to a C++17 compiler (a compiler cache and arguments may \
                 come with it, as in `ccache g++ -m64`)",
            ]),
            None => fail(&[shown, " names no program; unset it, or set it to an archiver"]),
        };
        tool.program = program_path(first, root);
        if compiler && is_cache(first, CACHES) {
            if let Some(second) = next_word(setting.value, &mut at, true) {
                tool.wrapper = Some(tool.program);
                tool.program = program_path(second, root);
            }
        }
        if compiler && tool.wrapper.is_none() {
            tool.wrap_in_rustc_wrapper();
        }
        while let Some(word) = next_word(setting.value, &mut at, true) {
            arg(&mut tool.args, word);
        }
        tool
    }

    /// The compiler cc runs when `CXX` names none.
    fn default_compiler(host: &str) -> Tool {
        let program = if has(host, "windows") {
            "g++.exe"
        } else if has(host, "solaris") || has(host, "illumos") {
            "g++"
        } else {
            "c++"
        };
        let mut tool = Tool::named(Path::new(program), "the default compiler, as CXX is not set");
        tool.wrap_in_rustc_wrapper();
        tool
    }

    /// A compiler cache that cargo runs rustc through serves the C++
    /// compile too, as cc has it.
    fn wrap_in_rustc_wrapper(&mut self) {
        if let Ok(Some(wrapper)) = var_text("RUSTC_WRAPPER") {
            if is_cache(wrapper, RUSTC_CACHES) {
                self.origin = joined(&[self.origin, ", through RUSTC_WRAPPER=", quoted(&wrapper)]);
                self.wrapper = Some(Path::new(wrapper));
            }
        }
    }

    /// The tool with its own arguments, then `args`, run in the package's
    /// folder.
    fn command(&self, root: &Path, args: &[OsString]) -> Command {
        let mut cmd = match self.wrapper {
            Some(wrapper) => {
                let mut cmd = Command::new(wrapper);
                cmd.arg(self.program);
                cmd
            }
            None => Command::new(self.program),
        };
        cmd.current_dir(root).args(self.args.as_slice()).args(args);
        #[cfg(any(windows, tandril_msvc_anywhere))]
        {
            let mut i = 1;
            while i < self.env.len() {
                cmd.env(&self.env[i - 1], &self.env[i]);
                i += 2;
            }
        }
        cmd
    }
}

impl Tool {
    /// `` `cache program` (origin) `` for messages.
    fn shown(&self) -> &'static str {
        let wrapper = match self.wrapper {
            Some(wrapper) => joined(&[&wrapper.to_string_lossy(), " "]),
            None => "",
        };
        joined(&["`", wrapper, &self.program.to_string_lossy(), "` (", self.origin, ")"])
    }
}

/// A word of `CXX` or `AR` as a program: a bare name is looked up on the
/// `PATH`, a path is taken from the package's folder.
fn program_path(word: &'static str, root: &Path) -> &'static Path {
    if has(word, "/") || has(word, "\\") {
        in_dir(root, word)
    } else {
        Path::new(word)
    }
}

/// How a compiler family spells the flags, each once, as cc's tool
/// families do: GCC and Clang differ only in `-Oz`.
struct Dialect {
    msvc: bool,
    oz: bool,
    std17: &'static str,
    include: &'static str,
    fault_injection: &'static str,
    compile_only: &'static str,
    object: &'static str,
    library: &'static str,
    compilers: &'static str,
}

const GNU: Dialect = Dialect {
    msvc: false,
    oz: false,
    std17: "-std=c++17",
    include: "-I",
    fault_injection: "-DTANDRIL_FAULT_INJECTION",
    compile_only: "-c",
    object: "tandril_core.o",
    library: "libtandril_core.a",
    compilers: "g++ 8 or later, clang++ 7 or later",
};

const MSVC: Dialect = Dialect {
    msvc: true,
    oz: false,
    std17: "/std:c++17",
    include: "/I",
    fault_injection: "/DTANDRIL_FAULT_INJECTION",
    compile_only: "/c",
    object: "tandril_core.obj",
    library: "tandril_core.lib",
    compilers: "Visual Studio 2017 15.7 or later, or clang-cl 7 or later",
};

impl Dialect {
    fn of(msvc: bool, program: &Path) -> Dialect {
        if msvc {
            return MSVC;
        }
        Dialect {
            oz: has(program_name(program), "clang"),
            ..GNU
        }
    }

    /// What CRATE_CC_NO_DEFAULTS drops: the profile's optimisation and debug
    /// information as cc gives them, the banner and symbol visibility
    /// (rustc exports only the derive's declarations anyway).
    fn defaults(&self, args: &mut Vec<OsString>, opt_level: &str, debug: bool) {
        if self.msvc {
            arg(args, "/nologo");
            arg(
                args,
                match opt_level {
                    "0" => "/Od",
                    "1" | "s" | "z" => "/O1",
                    // cl.exe has no /O3.
                    _ => "/O2",
                },
            );
            if debug {
                arg(args, "/Z7");
            }
            return;
        }
        arg(
            args,
            match opt_level {
                "1" => "-O1",
                "2" => "-O2",
                "3" => "-O3",
                "z" if self.oz => "-Oz",
                // GCC before 12 has no -Oz.
                "s" | "z" => "-Os",
                _ => "-O0",
            },
        );
        if debug {
            arg(args, "-g");
            arg(args, "-fno-omit-frame-pointer");
        }
        arg(args, "-fvisibility=hidden");
        arg(args, "-fvisibility-inlines-hidden");
    }

    /// What the core needs to be correct: position-independent code for a
    /// shared library; on MSVC exceptions, UTF-8 sources and the C runtime
    /// Rust links (`/MD`, or `/MT` with `crt-static`).
    fn required(&self, args: &mut Vec<OsString>, host: &str) {
        if self.msvc {
            let crt_static = crt_static();
            arg(args, "/EHsc");
            arg(args, "/utf-8");
            arg(args, if crt_static { "/MT" } else { "/MD" });
        } else if !has(host, "windows") {
            arg(args, "-fPIC");
        }
    }
}

/// cc's flags that make GCC build for a host, in cc's order: each rule's
/// flags are given when all its tests hold (`^` the triple starts with,
/// `$` ends with, `=` is, `~` contains; `!` before one negates it). Left
/// out, as they cannot run a derive: cc's flags for iOS, bare metal and
/// kmc-solid.
const GNU_TARGET_FLAGS: &[(&str, &str)] = &[
    ("~i686", "-m32"),
    ("~i586", "-m32"),
    ("=x86_64-unknown-linux-gnux32", "-mx32"),
    ("~x86_64 !=x86_64-unknown-linux-gnux32", "-m64"),
    ("~powerpc64", "-m64"),
    ("~darwin ~x86_64", "-arch x86_64"),
    ("~darwin ~arm64e", "-arch arm64e"),
    ("~darwin ~aarch64", "-arch arm64"),
    ("~darwin ~i686", "-arch i386"),
    ("~darwin ~powerpc !~x86_64 !~i686", "-arch ppc"),
    ("^armv7 ~-linux-", "-march=armv7-a"),
    ("^armv7 ~-linux- $eabihf", "-mfpu=vfpv3-d16"),
    ("^thumbv7 ~-linux-", "-march=armv7-a"),
    ("^thumbv7 ~-linux- $eabihf", "-mfpu=vfpv3-d16"),
    ("~-androideabi ~v7", "-mthumb"),
    ("~-androideabi ~v7 !~neon", "-mfpu=vfpv3-d16"),
    ("~-androideabi ~v7", "-mfloat-abi=softfp"),
    ("~neon", "-mfpu=neon-vfpv4"),
    ("^armv4t-unknown-linux-", "-march=armv4t -marm -mfloat-abi=soft"),
    ("^armv5te-unknown-linux-", "-march=armv5te -marm -mfloat-abi=soft"),
    ("^arm-unknown-linux-", "-march=armv6 -marm"),
    ("^arm-unknown-linux- $hf", "-mfpu=vfp"),
    ("^arm-unknown-linux- !$hf", "-mfloat-abi=soft"),
    ("^i586-unknown-linux-", "-march=pentium"),
    ("^i686-unknown-linux-", "-march=i686"),
    ("=i686-unknown-linux-musl", "-Wl,-melf_i386"),
    ("=i586-unknown-linux-musl", "-Wl,-melf_i386"),
    ("^thumb", "-mthumb"),
    ("^thumb $eabihf", "-mfloat-abi=hard"),
    ("^riscv64 ~linux", "-march=rv64gc -mabi=lp64d"),
    ("^riscv64 ~freebsd", "-march=rv64gc -mabi=lp64d"),
    ("^riscv64 ~openbsd", "-march=rv64gc -mabi=lp64d"),
    ("^riscv32 ~linux", "-march=rv32gc -mabi=ilp32d"),
    ("^riscv64gc- !~linux !~freebsd !~openbsd", "-march=rv64gc -mabi=lp64"),
    ("^riscv", "-mcmodel=medany"),
];

/// Whether every test of a `GNU_TARGET_FLAGS` rule holds for `host`.
fn holds(host: &str, tests: &str) -> bool {
    let mut at = 0;
    while let Some(test) = next_word(tests, &mut at, false) {
        let wanted = test.as_bytes()[0] != b'!';
        let test = if wanted { test } else { &test[1..] };
        let part = &test[1..];
        let found = match test.as_bytes()[0] {
            b'^' => part.len() <= host.len() && starts(host.as_bytes(), 0, part.as_bytes()),
            b'$' => part.len() <= host.len() && starts(host.as_bytes(), host.len() - part.len(), part.as_bytes()),
            b'=' => host == part,
            _ => has(host, part),
        };
        if found != wanted {
            return false;
        }
    }
    true
}

/// cc's flags that make the compiler build for `host`, after CXX's own
/// arguments, so that `g++ -m32` or `clang++ --target=...` still builds
/// for the host.
fn target_flags(args: &mut Vec<OsString>, clang: bool, host: &str, program: &Path) {
    if !clang {
        for (tests, flags) in GNU_TARGET_FLAGS {
            if holds(host, tests) {
                let mut at = 0;
                while let Some(flag) = next_word(flags, &mut at, false) {
                    arg(args, flag);
                }
            }
        }
        if crt_static() {
            arg(args, "-static");
        }
        return;
    }
    // The NDK's `<triple>-clang++` gives the target itself.
    if has(program_name(program), "android") && has(host, "android") {
        return;
    }
    // cc names Apple's architectures as Apple's compilers do, and RISC-V's
    // without the `gc` that only Rust's triples carry.
    const RENAMED: &[&str] = &[
        "aarch64-apple-darwin",
        "arm64-apple-darwin",
        "x86_64h-apple-darwin",
        "x86_64-apple-darwin",
        "i686-apple-darwin",
        "i386-apple-darwin",
        "powerpc-apple-darwin",
        "ppc-apple-darwin",
        "riscv64gc-",
        "riscv64-",
        "riscv32gc-",
        "riscv32-",
    ];
    let mut flag = String::from("--target=");
    let mut rest = host;
    let mut i = 0;
    while i < RENAMED.len() {
        if let Some(after) = host.strip_prefix(RENAMED[i]) {
            flag.push_str(RENAMED[i + 1]);
            rest = after;
        }
        i += 2;
    }
    flag.push_str(rest);
    arg(args, &flag);
}

/// What a compile is checked against: a compiler for another machine, as
/// `CXX` names in a cross setup, gives objects the derive cannot link, and
/// the message says which variable to set rather than leaving the linker's.
struct ForHost<'a> {
    compiler: &'a Tool,
    cxx: &'a Option<Setting>,
    host: &'a str,
    root: &'a Path,
}

/// The first bytes of a file; zeros where it has none.
fn head(path: &Path) -> [u8; 1024] {
    use std::io::Read;
    let mut head = [0u8; 1024];
    if let Ok(mut file) = std::fs::File::open(path) {
        let _ = file.read(&mut head);
    }
    head
}

/// Whether `bytes` holds `part` at `at`: a loop, as comparing slices
/// would instantiate their comparison and indexing here.
fn starts(bytes: &[u8], at: usize, part: &[u8]) -> bool {
    let mut i = 0;
    while i < part.len() {
        if bytes[at + i] != part[i] {
            return false;
        }
        i += 1;
    }
    true
}

/// Whether `a` and `b` hold the same bytes from `from` to `to`.
fn bytes_alike(a: &[u8], b: &[u8], from: usize, to: usize) -> bool {
    starts(a, from, &b[from..to])
}

impl ForHost<'_> {
    /// Stops the build when `object` is for another machine than this
    /// build script, which cargo builds for the host: another ELF class,
    /// byte order or machine, another Mach-O CPU type, another COFF machine
    /// than the script's own PE header names. What is no object this reads
    /// (LLVM bitcode from -flto, a stand-in's empty file) passes.
    fn check(&self, object: &Path) {
        let own = match env::current_exe() {
            Ok(exe) => head(&exe),
            Err(_) => return,
        };
        let obj = head(object);
        let elf = starts(&obj, 0, b"\x7fELF");
        let same = if elf {
            bytes_alike(&own, &obj, 0, 6) && bytes_alike(&own, &obj, 18, 20)
        } else if starts(&obj, 1, b"\xfa\xed\xfe") || starts(&obj, 0, b"\xfe\xed\xfa") {
            bytes_alike(&own, &obj, 0, 8)
        } else if starts(&own, 0, b"MZ") && !starts(&obj, 0, b"BC") && !starts(&obj, 0, b"\xde\xc0\x17\x0b") {
            // A COFF object too big for the plain header starts with 0,
            // 0xffff and has its machine at 6.
            let at = if starts(&obj, 0, b"\0\0\xff\xff") { 6 } else { 0 };
            let pe = usize::from(own[0x3c]) | usize::from(own[0x3d]) << 8;
            pe > 1000 || own[pe + 4] == obj[at] && own[pe + 5] == obj[at + 1]
        } else {
            true
        };
        if !same {
            // -dumpmachine does not follow -m32: the class says it.
            let bits = match (elf, obj[4]) {
                (true, 1) => "32-bit objects for ",
                (true, _) => "64-bit objects for ",
                _ => "objects for ",
            };
            self.stop("", bits);
        }
    }

    /// The message for a compiler that builds for another machine, or
    /// refuses `flag`, the target flag for the host; the compiler names its
    /// machine if it can (`-dumpmachine`, which GCC and Clang know).
    fn stop(&self, flag: &str, bits: &str) -> ! {
        let host = self.host;
        let mut machine = "another machine";
        let mut dump = Vec::new();
        arg(&mut dump, "-dumpmachine");
        if let Ok(out) = self.compiler.command(self.root, &dump).output() {
            let text = String::from_utf8_lossy(&out.stdout);
            if out.status.success() {
                if let Some(word) = next_word(&text, &mut 0, false) {
                    machine = joined(&[word]);
                }
            }
        }
        // A per-target or HOST_ name is the one to fix; for CXX itself, the
        // names read before it, the per-target one in the form a shell can
        // export.
        let (first, or, then) = match self.cxx {
            Some(setting) if setting.name != "CXX" => (setting.name, "", ""),
            _ => ("HOST_CXX", " or CXX_", kept(host.replace('-', "_"))),
        };
        let (refuses, closes) = if flag.is_empty() {
            ("", "")
        } else {
            (" (it refuses `", "`, the flag for this host)")
        };
        fail(&[
            self.compiler.shown(),
            " builds ",
            bits,
            machine,
            refuses,
            flag,
            closes,
            ", not for this host, ",
            host,
            ", where the derive runs and links its objects; set ",
            first,
            "=...",
            or,
            then,
            if or.is_empty() { "" } else { "=..." },
            " to a C++17 compiler for this host, such as ",
            first,
            "=c++ (cc-based crates read it before CXX as well)",
        ])
    }
}

/// Whether a line of `text` says that the compiler does not know `flag`:
/// GCC's "unrecognized command-line option", Clang's "invalid value",
/// cl.exe's "unknown option".
fn refuses(text: &str, flag: &str) -> bool {
    const REFUSALS: &[&str] = &["unrecognized", "unknown", "invalid value", "unsupported", "bad value"];
    let mut at = 0;
    while let Some(line) = next_line(text, &mut at) {
        if has(line, flag) {
            for refusal in REFUSALS {
                if has(line, refusal) {
                    return true;
                }
            }
        }
    }
    false
}

/// A value that cargo gives every build script, one of `known`, the first
/// when it is not set; `refused` ends the message for any other.
fn cargo_value(name: &str, known: &[&'static str], refused: &str) -> &'static str {
    let value = match text_var(name) {
        Some(value) => value,
        None => return known[0],
    };
    for known in known {
        if value == *known {
            return known;
        }
    }
    fail(&[name, "=", quoted(&value), refused])
}

/// Whether the target's features have the static C runtime.
fn crt_static() -> bool {
    has(text_var("CARGO_CFG_TARGET_FEATURE").unwrap_or(""), "crt-static")
}

/// Stops the build when the last flag of `setting` that picks a language
/// standard picks one before C++17 (`-ansi` is C++98): it comes after the
/// build's own.
fn check_standard(setting: &Setting, dialect: &Dialect) {
    const OLDER: &[&str] = &[
        "c++98", "c++03", "c++0x", "c++11", "c++1y", "c++14", "gnu++98", "gnu++03", "gnu++0x", "gnu++11", "gnu++1y",
        "gnu++14",
    ];
    const PREFIXES: &[&str] = &["-std=", "--std=", "/std:", "-std:"];
    let mut last = ("", "");
    let mut at = 0;
    while let Some(flag) = next_word(setting.value, &mut at, false) {
        if flag == "-ansi" {
            last = (flag, "c++98");
        }
        for prefix in PREFIXES {
            if let Some(standard) = flag.strip_prefix(*prefix) {
                last = (flag, standard);
            }
        }
    }
    if !is_one_of(last.1, OLDER) {
        return;
    }
    let hint = if setting.name == "CXXFLAGS" {
        ", or set HOST_CXXFLAGS, which is read first, to the flags for builds on this host"
    } else {
        ""
    };
    fail(&[
        "tandril's core is C++17, and ",
        setting.shown(),
        " turns C++17 off with `",
        last.0,
        "`, which comes after the build's `",
        dialect.std17,
        "`; remove it",
        hint,
    ]);
}

/// Runs the compile; a compiler that cannot run or lacks C++17 gets the
/// message that says what to install, one that refuses a target flag (the
/// arguments of `target` from the first index to the second) the message
/// for a compiler of another machine.
fn compile(
    for_host: &ForHost,
    cxx: Command,
    dialect: &Dialect,
    flags: Option<&Setting>,
    target: (&[OsString], (usize, usize)),
) {
    let compiler = for_host.compiler.shown();
    let text = match run(cxx) {
        Ok(None) => return,
        Ok(Some((_, text))) => text,
        Err(e) => fail(&[
            "tandril needs a C++17 compiler to build its core, and ",
            compiler,
            " could not be run (",
            e,
            "); install one (",
            dialect.compilers,
            ") or set CXX to one",
        ]),
    };
    let (args, (mut at, end)) = target;
    while at < end {
        if let Some(flag) = args[at].to_str() {
            if refuses(text, flag) {
                for_host.stop(flag, "for ");
            }
        }
        at += 1;
    }
    // core.cc stops with this marker when the language is older than C++17;
    // a compiler that does not know the C++17 flag says so.
    if has(text, "tandril-needs-cpp17") || refuses(text, dialect.std17) {
        fail(&[
            "tandril needs a C++17 compiler to build its core, and ",
            compiler,
            " does not accept C++17; set CXX to one (",
            dialect.compilers,
            "):\n",
            text,
        ]);
    }
    let flags = match flags {
        Some(flags) => joined(&[", with ", flags.shown()]),
        None => "",
    };
    fail(&["compiling the C++ core with ", compiler, flags, " failed:\n", text]);
}

/// Runs `cmd`: nothing when it succeeds, else its exit status and what it
/// said (cl.exe and lib.exe write their diagnostics to standard output);
/// why it could not be run as the error.
fn run(mut cmd: Command) -> Result<Option<(&'static str, &'static str)>, &'static str> {
    match cmd.output() {
        Ok(o) if o.status.success() => Ok(None),
        Ok(o) => Ok(Some((
            shown(&o.status),
            joined(&[&String::from_utf8_lossy(&o.stderr), &String::from_utf8_lossy(&o.stdout)]),
        ))),
        Err(e) => Err(shown(&e)),
    }
}

fn run_archiver(archiver: &Tool, archive: Command) {
    match run(archive) {
        Ok(None) => {}
        Ok(Some((status, text))) => fail(&[archiver.shown(), " could not archive the core: ", status, ":\n", text]),
        Err(e) => fail(&[
            archiver.shown(),
            " could not archive the core: it could not be run (",
            e,
            ")",
        ]),
    }
}

/// The C++ standard library to link, as cc picks it: `CXXSTDLIB` if set
/// (empty for none), else the platform's own. MSVC objects name their
/// runtime themselves. The value is cargo's `rustc-link-lib`: a library,
/// with a kind before it (`static=stdc++`) if the user gives one; blanks
/// around it are dropped, as the linker would take them for the name.
fn cxx_stdlib(host: &str) -> Option<&'static str> {
    const KINDS: &[&str] = &["static=", "dylib=", "framework="];
    if let Some(setting) = lookup("CXXSTDLIB", host) {
        if setting.value.is_empty() {
            return None;
        }
        let mut at = 0;
        let value = next_word(setting.value, &mut at, false).unwrap_or("");
        let mut name = value;
        for kind in KINDS {
            if let Some(rest) = value.strip_prefix(*kind) {
                name = rest;
            }
        }
        let mut good = !name.is_empty() && next_word(setting.value, &mut at, false).is_none();
        for &b in name.as_bytes() {
            if !b.is_ascii_alphanumeric() && b != b'_' && b != b'-' && b != b'.' && b != b'+' {
                good = false;
            }
        }
        if !good {
            fail(&[
                setting.shown(),
                " is not the name of a library: set it to one, such as stdc++ or c++, with a kind before it if need \
                 be (static=stdc++), or to nothing to link none",
            ]);
        }
        let kind = if name.len() == value.len() { "dylib=" } else { "" };
        return Some(joined(&[kind, value]));
    }
    if has(host, "msvc") {
        return None;
    }
    let name = if has(host, "apple") || has(host, "freebsd") || has(host, "openbsd") {
        "dylib=c++"
    } else if has(host, "android") {
        "dylib=c++_shared"
    } else {
        "dylib=stdc++"
    };
    Some(name)
}

fn fail(pieces: &[&str]) -> ! {
    eprintln!("error: {}", joined(pieces));
    std::process::exit(1);
}

#[path = "build_jobs.rs"]
mod jobs;

#[cfg(any(windows, tandril_msvc_anywhere))]
#[path = "build_msvc.rs"]
mod msvc;

/// Other hosts: a derive is built for the host, so an MSVC target environment
/// means a Windows host.
#[cfg(not(any(windows, tandril_msvc_anywhere)))]
mod msvc {
    pub struct Toolset;

    impl Toolset {
        pub fn find(_: &str) -> Toolset {
            super::fail(&["the MSVC target environment is built only on a Windows host"]);
        }

        pub fn tool(&self, _: &str) -> super::Tool {
            super::fail(&["the MSVC target environment is built only on a Windows host"]);
        }
    }

    pub fn lend_environment(_: &mut super::Tool, _: &mut Option<Toolset>) {}
}
