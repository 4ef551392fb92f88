//! A tool to run, as `CXX` or `AR` names it or as cc picks it when they do
//! not, and the compiler's family, which decides how its flags are spelled.

use crate::lookup::{var_text, Setting};
use crate::split::next_word;
use crate::text::{fail, has, in_dir, joined, quoted, shown};
use std::ffi::OsString;
use std::path::Path;
use std::process::{Command, Output, Stdio};

/// The compiler families whose flags differ, as cc's `ToolFamily`.
pub enum Family {
    Gnu,
    Clang,
    Msvc,
}

impl Family {
    /// MSVC's where the target environment is, else Clang's where the
    /// program's name says clang, else GCC's.
    pub fn of(msvc: bool, program: &Path) -> Family {
        if msvc {
            Family::Msvc
        } else if has(program_name(program), "clang") {
            Family::Clang
        } else {
            Family::Gnu
        }
    }
}

/// The compiler caches that cc recognises in front of a compiler in `CXX`,
/// and those of them it takes from `RUSTC_WRAPPER`.
const CACHES: &[&str] = &["ccache", "distcc", "sccache", "icecc", "cachepot"];
const RUSTC_CACHES: &[&str] = &["sccache", "cachepot"];

fn is_cache(program: &str, caches: &[&str]) -> bool {
    match Path::new(program).file_stem() {
        Some(stem) => match stem.to_str() {
            Some(stem) => caches.contains(&stem),
            None => false,
        },
        None => false,
    }
}

/// The file name of `program`, empty where it has none.
pub fn program_name(program: &Path) -> &'static str {
    match program.file_name() {
        Some(name) => shown(&Path::new(name).display()),
        None => "",
    }
}

/// A program to run, with a compiler cache in front, leading arguments and
/// environment of its own, and where it came from for messages. Shown as
/// `` `cache program` (origin) ``.
pub struct Tool {
    pub wrapper: Option<&'static Path>,
    pub program: &'static Path,
    /// The words of `CXX` or `AR` after the program: its leading arguments,
    /// kept as text, so that a tool owns nothing to free.
    pub args: &'static str,
    /// Names and values in turn, which only the MSVC toolset gives.
    #[cfg(any(windows, tandril_msvc_anywhere))]
    pub env: Vec<OsString>,
    pub origin: &'static str,
}

impl Tool {
    pub fn named(program: &'static Path, origin: &'static str) -> Tool {
        Tool {
            wrapper: None,
            program,
            args: "",
            #[cfg(any(windows, tandril_msvc_anywhere))]
            env: Vec::new(),
            origin,
        }
    }

    /// A `CXX` or `AR` as cc reads it: a value that names an existing file
    /// is that one program, spaces and all; otherwise its first word is the
    /// program and the rest its leading arguments, and in `CXX` a compiler
    /// cache as the first word puts the second in its place. A relative
    /// path is taken from the package's folder, where cargo runs the script.
    pub fn from_setting(setting: &Setting, compiler: bool, root: &Path) -> Tool {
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
        tool.args = &setting.value[at..];
        tool
    }

    /// The compiler cc runs when `CXX` names none.
    pub fn default_compiler(host: &str) -> Tool {
        let program = if has(host, "windows") {
            "g++.exe"
        } else if has(host, "solaris") || has(host, "illumos") {
            "g++"
        } else if has(host, "android") {
            android_compiler(host)
        } else {
            "c++"
        };
        let mut tool = Tool::named(Path::new(program), "the default compiler, as CXX is not set");
        tool.wrap_in_rustc_wrapper();
        tool
    }

    /// The archiver cc runs when `AR` names none: illumos and Solaris have
    /// GNU's ar as gar, as their own takes other flags; Android the NDK's
    /// for the triple.
    pub fn default_archiver(host: &str) -> Tool {
        let program = if has(host, "illumos") || has(host, "solaris") {
            "gar"
        } else if has(host, "android") {
            joined(&[renamed(host, &["armv7-"]), "-ar"])
        } else {
            "ar"
        };
        Tool::named(Path::new(program), "the default archiver, as AR is not set")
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
    pub fn command(&self, root: &Path, args: &[OsString]) -> Command {
        let mut cmd = match self.wrapper {
            Some(wrapper) => {
                let mut cmd = Command::new(wrapper);
                cmd.arg(self.program);
                cmd
            }
            None => Command::new(self.program),
        };
        cmd.current_dir(root);
        let mut at = 0;
        while let Some(word) = next_word(self.args, &mut at, true) {
            cmd.arg(word);
        }
        cmd.args(args);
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

    /// `` `cache program` (origin) `` for messages.
    pub fn shown(&self) -> &'static str {
        let wrapper = match self.wrapper {
            Some(wrapper) => joined(&[shown(&wrapper.display()), " "]),
            None => "",
        };
        joined(&["`", wrapper, shown(&self.program.display()), "` (", self.origin, ")"])
    }
}

/// The NDK compilers that cc looks for first, by the triple they serve.
const NDK_CLANGS: &[(&str, &str)] = &[
    ("aarch64-linux-android", "aarch64-linux-android21-clang"),
    ("armv7-linux-androideabi", "armv7a-linux-androideabi16-clang"),
    ("i686-linux-android", "i686-linux-android16-clang"),
    ("x86_64-linux-android", "x86_64-linux-android21-clang"),
];

/// The compiler cc finds on an Android host: the NDK's clang for the
/// triple, else `<triple>-g++`, else `<triple>-clang++`, with an ARMv7
/// triple named `arm`; each is tried by running it, as cc does.
pub fn android_compiler(host: &str) -> &'static str {
    for (triple, clang) in NDK_CLANGS {
        if host == *triple && runs(clang) {
            return clang;
        }
    }
    let triple = renamed(host, &["armv7neon-", "armv7-", "thumbv7neon-", "thumbv7-"]);
    let gnu = joined(&[triple, "-g++"]);
    if runs(gnu) {
        gnu
    } else {
        joined(&[triple, "-clang++"])
    }
}

/// `host` with the first of `armv7` architectures it starts with named
/// `arm-`, as cc renames Android's (their architecture comes first).
fn renamed(host: &str, arm: &[&str]) -> &'static str {
    for prefix in arm {
        if let Some(rest) = host.strip_prefix(*prefix) {
            return joined(&["arm-", rest]);
        }
    }
    joined(&[host])
}

/// How a program ended and what it wrote, as texts.
pub struct Ran {
    pub success: bool,
    pub status: &'static str,
    pub stdout: &'static str,
    pub stderr: &'static str,
}

/// Runs `cmd` to its end, for every run whose output is read; why it
/// could not be run as the error.
pub fn ran(mut cmd: Command) -> Result<Ran, &'static str> {
    match cmd.output() {
        Ok(out) => Ok(Ran::from(&out)),
        Err(e) => Err(shown(&e)),
    }
}

impl Ran {
    fn from(out: &Output) -> Ran {
        Ran {
            success: out.status.success(),
            status: shown(&out.status),
            stdout: lossy(&out.stdout),
            stderr: lossy(&out.stderr),
        }
    }
}

/// `bytes` as text, what is not UTF-8 replaced.
fn lossy(bytes: &[u8]) -> &'static str {
    joined(&[&String::from_utf8_lossy(bytes)])
}

/// Whether `program` can be run, which cc takes as being there.
fn runs(program: &str) -> bool {
    quiet(Command::new(program)).status().is_ok()
}

/// `cmd` with its output dropped.
pub fn quiet(mut cmd: Command) -> Command {
    cmd.stdout(Stdio::null()).stderr(Stdio::null());
    cmd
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
