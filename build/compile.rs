//! C++ sources compiled with the host's tools, each object checked, and
//! archived into a static library that cargo links.

use crate::flags::{arg, Spelling};
use crate::lookup::{cargo_value, lookup, print_watched, required, text_var, var_text, Setting};
use crate::msvc;
use crate::object::ForHost;
use crate::split::next_word;
use crate::target_flags::target_flags;
use crate::text::{fail, has, in_dir, joined, next_line, quoted, shown, warn};
use crate::tool::{ran, Family, Tool};
use std::env;
use std::ffi::OsString;
use std::path::Path;
use std::process::Command;

/// The compile as the environment sets it up, up to the source.
pub struct Build {
    pub root: &'static Path,
    pub out: &'static Path,
    pub host: &'static str,
    pub family: Family,
    pub spelling: &'static Spelling,
    pub compiler: Tool,
    cxx: Option<Setting>,
    flags: Option<Setting>,
    /// The compiler's arguments before a source, kept to the end of the run
    /// as texts are, and where among them the target flags are.
    args: &'static [OsString],
    target: (usize, usize),
    /// The macOS SDK the compiler runs with, where `SDKROOT` names another.
    sdkroot: Option<&'static str>,
    /// Found once, and only when CXX or AR leaves a tool to find.
    toolset: Option<msvc::Toolset>,
}

impl Build {
    /// The compiler and its arguments; `includes` are folders from the
    /// package's, `defines` preprocessor names. In cc's order: its defaults
    /// and target flags, then `CXXFLAGS`, then the flags the code needs, as
    /// a cc crate's own flags come last.
    pub fn from_env(includes: &[&str], defines: &[&str]) -> Build {
        let root = Path::new(required("CARGO_MANIFEST_DIR"));
        let out = Path::new(required("OUT_DIR"));
        // A derive runs on the host, so the target cargo names here is the host.
        let host = required("TARGET");
        let msvc = match text_var("CARGO_CFG_TARGET_ENV") {
            Some(target_env) => target_env == "msvc",
            None => false,
        };
        let mut toolset: Option<msvc::Toolset> = None;
        let mut cxx = lookup("CXX", host);
        if let Some(setting) = &cxx {
            // cc takes a CXX without a word for unset, at whichever name it
            // is, a word as its splitter finds them.
            if next_word(setting.value, &mut 0, true).is_none() {
                warn(&[
                    setting.shown(),
                    " names no program and is passed over, as cc passes it over: the compiler is the one used \
                     when CXX is not set",
                ]);
                cxx = None;
            }
        }
        let mut compiler = match &cxx {
            Some(setting) => Tool::from_setting(setting, true, root),
            None if msvc => msvc::found(&mut toolset, "compiler (CXX is not set)", "cl.exe"),
            None => Tool::default_compiler(host),
        };
        if msvc {
            msvc::lend_environment(&mut compiler, &mut toolset);
        }
        let family = Family::of(msvc, compiler.program);
        let spelling = family.spelling();
        let flags = lookup("CXXFLAGS", host);

        // Only what the code needs stays when CRATE_CC_NO_DEFAULTS is set,
        // as with cc. The profile's level is -O0 unless the user asks (the
        // default build-override profile): every user pays the cold build,
        // while only enums of thousands of variants notice the core's speed.
        // cc's target flags are among the defaults; the object's header is
        // checked either way.
        let mut args = Vec::new();
        let mut target = (0, 0);
        if env::var_os("CRATE_CC_NO_DEFAULTS").is_none() {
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
            family.defaults(&mut args, host, opt_level, debug == "true");
            if !msvc {
                target.0 = args.len();
                target_flags(&mut args, &family, host, compiler.program);
                target.1 = args.len();
            }
        }
        family.required(&mut args, host);
        if let Some(setting) = &flags {
            let mut at = 0;
            while let Some(flag) = next_word(setting.value, &mut at, false) {
                arg(&mut args, flag);
            }
        }
        arg(&mut args, spelling.std17);
        for include in includes {
            arg(&mut args, spelling.include);
            path_arg(&mut args, "", source_path(root, &family, include));
        }
        for define in defines {
            arg(&mut args, joined(&[spelling.define, define]));
        }
        arg(&mut args, spelling.compile_only);
        Build {
            root,
            out,
            host,
            family,
            spelling,
            compiler,
            cxx,
            flags,
            args: args.leak(),
            target,
            sdkroot: macos_sdkroot(host),
            toolset,
        }
    }

    /// The object `stem` in OUT_DIR.
    pub fn object(&self, stem: &str) -> &'static Path {
        in_dir(self.out, joined(&[stem, self.spelling.object_suffix]))
    }

    /// The compile of `source` into `object`, to be run.
    pub fn command(&self, source: &str, object: &Path) -> Command {
        let mut cmd = self.compiler.command(self.root, self.args);
        cmd.arg(source_path(self.root, &self.family, source));
        if matches!(self.family, Family::Msvc) {
            let mut fo = OsString::from("/Fo");
            fo.push(object);
            cmd.arg(fo);
        } else {
            cmd.arg("-o").arg(object);
        }
        // A macOS host's compile as cc sets it up (its
        // `fix_env_for_apple_os`): inside an Xcode build for iOS, the macOS
        // SDK, and no iOS deployment target, which Xcode's linker refuses.
        if has(self.host, "apple-darwin") {
            if let Some(sdkroot) = self.sdkroot {
                cmd.env("SDKROOT", sdkroot);
            }
            cmd.env_remove("IPHONEOS_DEPLOYMENT_TARGET");
        }
        cmd
    }

    pub fn for_host(&self) -> ForHost<'_> {
        ForHost {
            compiler: &self.compiler,
            cxx: &self.cxx,
            flags: &self.flags,
            host: self.host,
            root: self.root,
        }
    }

    /// Compiles `source` into `object` and checks that the object is for
    /// the host; a failure stops the build with the message for its cause.
    pub fn compile(&self, source: &str, object: &Path) {
        compile(self, self.command(source, object));
        self.for_host().check(object);
    }

    /// Archives `objects` into the static library `name`.
    pub fn archive(&mut self, objects: &[&Path], name: &str) {
        let spelling = self.spelling;
        let lib = in_dir(
            self.out,
            joined(&[spelling.library_prefix, name, spelling.library_suffix]),
        );
        let _ = std::fs::remove_file(lib);
        let msvc = matches!(self.family, Family::Msvc);
        let archiver = match lookup("AR", self.host) {
            Some(setting) => Tool::from_setting(&setting, false, self.root),
            None if msvc => msvc::found(&mut self.toolset, "archiver (AR is not set)", "lib.exe"),
            None => Tool::default_archiver(self.host),
        };
        let mut args = Vec::new();
        if msvc {
            arg(&mut args, "/nologo");
            path_arg(&mut args, "/OUT:", lib);
        } else {
            arg(&mut args, "crs");
            path_arg(&mut args, "", lib);
        }
        for object in objects {
            path_arg(&mut args, "", object);
        }
        let mut cmd = archiver.command(self.root, &args);
        if !msvc {
            // Archives without dates, the same from build to build, as cc
            // asks of macOS's ar; other archivers pass it over.
            cmd.env("ZERO_AR_DATE", "1");
        }
        run_archiver(&archiver, cmd);
    }

    /// Links the static library `name` from OUT_DIR and `stdlib`, and says
    /// what cargo is to watch: the build has succeeded.
    pub fn finish(&self, name: &str, stdlib: Option<&str>) {
        // OUT_DIR as the text it was read as.
        let out = self.out.to_str().unwrap_or("");
        println!("cargo:rustc-link-search=native={out}\ncargo:rustc-link-lib=static={name}");
        if let Some(stdlib) = stdlib {
            println!("cargo:rustc-link-lib={stdlib}");
        }
        print_watched(self.host, matches!(self.family, Family::Msvc));
    }
}

/// On a macOS host, the SDK to compile with when `SDKROOT` names one that
/// is not macOS's, as inside an Xcode build for iOS: the one `xcrun`
/// reports, as cc finds it.
fn macos_sdkroot(host: &str) -> Option<&'static str> {
    if !has(host, "apple-darwin") {
        return None;
    }
    let sdkroot = match var_text("SDKROOT") {
        Ok(Some(sdkroot)) => sdkroot,
        _ => return None,
    };
    if has(sdkroot, "MacOSX") {
        return None;
    }
    let why = match ran(xcrun_sdk_path()) {
        Ok(xcrun) => match next_line(xcrun.stdout, &mut 0) {
            Some(path) if xcrun.success && !path.is_empty() => return Some(path),
            _ => xcrun.status,
        },
        Err(e) => e,
    };
    fail(&[
        "SDKROOT=",
        quoted(&sdkroot),
        " is not a macOS SDK, which this host's build needs, and `xcrun --show-sdk-path --sdk macosx` found none (",
        why,
        "); install the Xcode command line tools, or unset SDKROOT for the build",
    ])
}

/// `xcrun --show-sdk-path --sdk macosx`, made apart from the message
/// that uses its answer (see `compile`).
fn xcrun_sdk_path() -> Command {
    let mut xcrun = Command::new("xcrun");
    xcrun.arg("--show-sdk-path").arg("--sdk").arg("macosx");
    xcrun
}

/// A path from the package's folder as the compiler is given it: relative
/// for MSVC, as clang-cl on a Unix host would take an absolute `/path` for
/// an option (the compiler runs in the package's folder), else absolute.
fn source_path(root: &Path, family: &Family, path: &str) -> &'static Path {
    if matches!(family, Family::Msvc) {
        in_dir(Path::new(""), path)
    } else {
        in_dir(root, path)
    }
}

/// `path` as an argument, after `flag` (`/Fo`, `/OUT:`) when not empty.
pub fn path_arg(args: &mut Vec<OsString>, flag: &str, path: &Path) {
    let mut arg = OsString::from(flag);
    arg.push(path);
    args.push(arg);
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

/// Runs the compile; a compiler that cannot run or lacks C++17 gets the
/// message that says what to install, one that refuses a target flag the
/// message for a compiler of another machine, any other failure how the
/// compiler ended and what it said.
fn compile(build: &Build, cxx: Command) {
    // Run before anything else: a call made while the command is still to
    // be freed compiles in the unwinding code that frees it.
    let ran = run(cxx);
    let compiler = build.compiler.shown();
    let spelling = build.spelling;
    let (status, text) = match ran {
        Ok(None) => return,
        Ok(Some(failed)) => failed,
        // What cannot be run is the cache in front, when there is one.
        Err(e) => match build.compiler.wrapper {
            Some(wrapper) => fail(&[
                "the compiler cache `",
                shown(&wrapper.display()),
                "` in ",
                compiler,
                " could not be run (",
                e,
                "); install it, or leave it out",
            ]),
            None => fail(&[
                "tandril needs a C++17 compiler to build its core, and ",
                compiler,
                " could not be run (",
                e,
                "); install one (",
                spelling.compilers,
                ") or set CXX to one",
            ]),
        },
    };
    let mut at = build.target.0;
    while at < build.target.1 {
        if let Some(flag) = build.args[at].to_str() {
            if refuses(text, flag) {
                build.for_host().stop(flag, "for ");
            }
        }
        at += 1;
    }
    // core.cc stops with this marker when the language is older than C++17;
    // a compiler that does not know the C++17 flag says so.
    if has(text, "tandril-needs-cpp17") || refuses(text, spelling.std17) {
        fail(&[
            "tandril needs a C++17 compiler to build its core, and ",
            compiler,
            " does not accept C++17; set CXX to one (",
            spelling.compilers,
            "):\n",
            text,
        ]);
    }
    let flags = match &build.flags {
        Some(flags) => joined(&[", with ", flags.shown()]),
        None => "",
    };
    fail(&[
        "compiling the C++ core with ",
        compiler,
        flags,
        " failed (",
        status,
        "):\n",
        text,
    ]);
}

/// Runs `cmd`: nothing when it succeeds, else its exit status and what it
/// said (cl.exe and lib.exe write their diagnostics to standard output);
/// why it could not be run as the error.
fn run(cmd: Command) -> Result<Option<(&'static str, &'static str)>, &'static str> {
    let done = ran(cmd)?;
    if done.success {
        Ok(None)
    } else {
        Ok(Some((done.status, joined(&[done.stderr, done.stdout]))))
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
