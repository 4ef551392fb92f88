//! Compiles the C++ core, one translation unit (`core/core.cc`), with the
//! host's C++ compiler and archives it for the linker: two processes, no
//! probe beforehand. A compiler without C++17 is told apart by the failure
//! that `core/core.cc` itself raises. On an MSVC host the compiler is
//! `cl.exe` and the archiver `lib.exe`, found as `msvc::tools` describes.
//! That code is compiled only on Windows, or on any host with
//! `--cfg tandril_msvc_anywhere` (as the simulation in tests/build_script.rs
//! does), so that other hosts pay nothing for it.
#![allow(unknown_lints, unexpected_cfgs)]

use std::env;
use std::ffi::OsString;
use std::path::{Path, PathBuf};
use std::process::Command;

fn main() {
    let root = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let out = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"));
    // A derive runs on the host, so the target cargo names here is the host.
    let msvc = env::var("CARGO_CFG_TARGET_ENV").map_or(false, |e| e == "msvc");
    for var in ["CXX", "CXXFLAGS", "CXXSTDLIB", "AR"] {
        println!("cargo:rerun-if-env-changed={var}");
    }
    if msvc {
        println!("cargo:rerun-if-env-changed=INCLUDE");
    }
    // The package holds only what core.cc includes (Cargo.toml's `include`);
    // in a checkout the rest of core/ makes a needless rerun at worst.
    println!("cargo:rerun-if-changed=core");

    if msvc {
        msvc::build(&root, &out);
    } else {
        build(&root, &out);
    }
    println!("cargo:rustc-link-search=native={}", out.display());
    println!("cargo:rustc-link-lib=static=tandril_core");
    if let Some(stdlib) = cxx_stdlib(msvc) {
        println!("cargo:rustc-link-lib=dylib={stdlib}");
    }
}

const UNIX_COMPILERS: &str = "g++ 8 or later, clang++ 7 or later";

fn build(root: &Path, out: &Path) {
    let object = out.join("tandril_core.o");
    let (program, mut cxx) = compiler_command().unwrap_or_else(|| ("c++".into(), Command::new("c++")));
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
    extra_flags(&mut cxx);
    cxx.arg("-c").arg(root.join("core/core.cc")).arg("-o").arg(&object);
    compile(&program, cxx, UNIX_COMPILERS);

    let lib = out.join("libtandril_core.a");
    let _ = std::fs::remove_file(&lib);
    let ar = env::var_os("AR").unwrap_or_else(|| OsString::from("ar"));
    let mut archive = Command::new(&ar);
    archive.arg("crs").arg(&lib).arg(&object);
    run_archiver(&Path::new(&ar).display().to_string(), archive);
}

/// `CXX` as a program and its leading arguments, so that `CXX="ccache g++"`
/// works as it does for make; `None` when `CXX` names nothing. Returns the
/// program's name for messages.
fn compiler_command() -> Option<(String, Command)> {
    let value = env::var("CXX").unwrap_or_default();
    let mut words = value.split_whitespace();
    let program = words.next()?.to_string();
    let mut cmd = Command::new(&program);
    cmd.args(words);
    Some((program, cmd))
}

fn extra_flags(cxx: &mut Command) {
    if let Ok(extra) = env::var("CXXFLAGS") {
        cxx.args(extra.split_whitespace());
    }
}

/// Runs the compile; a compiler that cannot run or lacks C++17 gets the
/// message that says what to install (`compilers`).
fn compile(program: &str, mut cxx: Command, compilers: &str) {
    let output = match cxx.output() {
        Ok(output) => output,
        Err(e) => fail(&format!(
            "tandril needs a C++17 compiler to build its core, and `{program}` could not be run ({e}); \
             install one ({compilers}) or point CXX at it"
        )),
    };
    if output.status.success() {
        return;
    }
    // cl.exe writes its diagnostics to standard output.
    let mut text = String::from_utf8_lossy(&output.stderr).into_owned();
    text.push_str(&String::from_utf8_lossy(&output.stdout));
    // core.cc stops with this marker when the language is older than C++17;
    // a compiler that does not know `-std=c++17` names the flag.
    if text.contains("tandril-needs-cpp17") || text.contains("c++17") {
        fail(&format!(
            "tandril needs a C++17 compiler to build its core, and `{program}` does not accept C++17; \
             point CXX at one ({compilers}):\n{text}"
        ));
    }
    fail(&format!("compiling the C++ core with `{program}` failed:\n{text}"));
}

fn run_archiver(program: &str, mut archive: Command) {
    match archive.status() {
        Ok(s) if s.success() => {}
        other => fail(&format!("`{program}` could not archive the core: {other:?}")),
    }
}

/// The C++ standard library to link: `CXXSTDLIB` if set (empty for none),
/// else the platform's own. MSVC objects name their runtime themselves.
fn cxx_stdlib(msvc: bool) -> Option<String> {
    if let Ok(lib) = env::var("CXXSTDLIB") {
        return if lib.is_empty() { None } else { Some(lib) };
    }
    let target = env::var("TARGET").unwrap_or_default();
    if ["apple", "freebsd", "openbsd", "netbsd"]
        .iter()
        .any(|os| target.contains(os))
    {
        Some("c++".into())
    } else if msvc || target.contains("msvc") {
        None
    } else {
        Some("stdc++".into())
    }
}

fn fail(message: &str) -> ! {
    eprintln!("error: {message}");
    std::process::exit(1);
}

/// Other hosts: a derive is built for the host, so an MSVC target environment
/// means a Windows host.
#[cfg(not(any(windows, tandril_msvc_anywhere)))]
mod msvc {
    pub fn build(_: &std::path::Path, _: &std::path::Path) {
        super::fail("the MSVC target environment is built only on a Windows host");
    }
}

/// The MSVC host: `cl.exe` and `lib.exe`, or `CXX` and `AR` when set.
#[cfg(any(windows, tandril_msvc_anywhere))]
mod msvc {
    use super::{compile, compiler_command, extra_flags, fail, run_archiver};
    use std::env;
    use std::ffi::OsString;
    use std::fs;
    use std::path::{Path, PathBuf};
    use std::process::Command;

    const COMPILERS: &str = "Visual Studio 2017 15.7 or later, or clang-cl 7 or later";

    pub fn build(root: &Path, out: &Path) {
        // Found only when CXX or AR leaves a tool to find.
        let mut found = None;
        let object = out.join("tandril_core.obj");
        let (program, mut cxx) = match compiler_command() {
            Some(command) => command,
            None => found
                .get_or_insert_with(|| tools("compiler (CXX is not set)"))
                .command("cl.exe"),
        };
        // /Od as -O0 on Unix; /MD links the dynamic C runtime as Rust does,
        // /MT the static one when Rust does. CXXFLAGS come after these.
        cxx.args(["/nologo", "/std:c++17", "/EHsc", "/utf-8", "/Od"]);
        let crt_static =
            env::var("CARGO_CFG_TARGET_FEATURE").map_or(false, |f| f.split(',').any(|f| f == "crt-static"));
        cxx.arg(if crt_static { "/MT" } else { "/MD" });
        // Sources by paths relative to the package: clang-cl on a Unix host
        // would take an absolute `/path` for an option.
        cxx.current_dir(root).arg("/I").arg("core");
        if env::var_os("CARGO_FEATURE_FAULT_INJECTION").is_some() {
            cxx.arg("/DTANDRIL_FAULT_INJECTION");
        }
        extra_flags(&mut cxx);
        cxx.arg("/c")
            .arg(Path::new("core").join("core.cc"))
            .arg(joined("/Fo", &object));
        compile(&program, cxx, COMPILERS);

        let lib = out.join("tandril_core.lib");
        let _ = fs::remove_file(&lib);
        let (program, mut archive) = match env::var_os("AR") {
            Some(ar) => (Path::new(&ar).display().to_string(), Command::new(ar)),
            None => found
                .get_or_insert_with(|| tools("archiver (AR is not set)"))
                .command("lib.exe"),
        };
        archive.arg("/nologo").arg(joined("/OUT:", &lib)).arg(&object);
        run_archiver(&program, archive);
    }

    fn joined(flag: &str, path: &Path) -> OsString {
        let mut arg = OsString::from(flag);
        arg.push(path);
        arg
    }

    /// The folder of `cl.exe` and `lib.exe`, and the `INCLUDE` to give them
    /// when it is not the environment's own.
    struct Tools {
        bin: PathBuf,
        include: Option<OsString>,
    }

    impl Tools {
        /// The tool by its full path, with the process environment plus
        /// `INCLUDE` and `PATH` led by the tools' folder for their DLLs.
        fn command(&self, exe: &str) -> (String, Command) {
            let path = self.bin.join(exe);
            let mut cmd = Command::new(&path);
            if let Some(include) = &self.include {
                cmd.env("INCLUDE", include);
                let mut dirs = vec![self.bin.clone()];
                dirs.extend(env::split_paths(&env::var_os("PATH").unwrap_or_default()));
                if let Ok(joined) = env::join_paths(dirs) {
                    cmd.env("PATH", joined);
                }
            }
            (path.display().to_string(), cmd)
        }
    }

    /// In the order a Windows developer expects: `cl.exe` on the `PATH` with
    /// the `INCLUDE` of a developer prompt, else the newest Visual Studio
    /// that `vswhere.exe` reports, with the newest Windows SDK.
    fn tools(wanted: &str) -> Tools {
        let on_path = env::split_paths(&env::var_os("PATH").unwrap_or_default()).find(|d| d.join("cl.exe").is_file());
        let prompt = match on_path {
            Some(bin) if env::var_os("INCLUDE").is_some() => return Tools { bin, include: None },
            Some(bin) => format!(
                "{} is on the PATH, but INCLUDE is not set",
                bin.join("cl.exe").display()
            ),
            None => "there is no cl.exe on the PATH".into(),
        };
        let program_files = env::var_os("ProgramFiles(x86)")
            .or_else(|| env::var_os("ProgramFiles"))
            .map_or_else(|| PathBuf::from(r"C:\Program Files (x86)"), PathBuf::from);
        match visual_studio(&program_files) {
            Ok(tools) => tools,
            Err(why) => fail(&format!(
                "tandril builds its C++ core with Visual Studio's C++ tools on this host, and found no {wanted}: \
                 {prompt} (as in a Developer Command Prompt), and {why}. Install the Desktop development with C++ \
                 workload of Visual Studio or its Build Tools, or set CXX and AR to a compiler and an archiver \
                 that take cl.exe's and lib.exe's options (such as clang-cl and llvm-lib)"
            )),
        }
    }

    fn visual_studio(program_files: &Path) -> Result<Tools, String> {
        let vswhere = program_files
            .join("Microsoft Visual Studio")
            .join("Installer")
            .join("vswhere.exe");
        let output = Command::new(&vswhere)
            .args([
                "-latest",
                "-products",
                "*",
                "-requires",
                "Microsoft.VisualStudio.Component.VC.Tools.x86.x64",
            ])
            .args(["-property", "installationPath"])
            .output()
            .map_err(|e| format!("{} could not be run ({e})", vswhere.display()))?;
        let stdout = String::from_utf8_lossy(&output.stdout);
        let install = match stdout.lines().map(str::trim).find(|l| !l.is_empty()) {
            Some(line) if output.status.success() => PathBuf::from(line),
            _ => {
                return Err(format!(
                    "{} reports no Visual Studio with the C++ tools",
                    vswhere.display()
                ))
            }
        };
        let vc = install.join("VC");
        let default = vc
            .join("Auxiliary")
            .join("Build")
            .join("Microsoft.VCToolsVersion.default.txt");
        let version =
            fs::read_to_string(&default).map_err(|e| format!("{} could not be read ({e})", default.display()))?;
        let msvc = vc.join("Tools").join("MSVC").join(version.trim());
        let bin = msvc
            .join("bin")
            .join(format!("Host{}", host_arch()))
            .join(target_arch());
        if !bin.join("cl.exe").is_file() {
            return Err(format!(
                "Visual Studio at {} has no {}",
                install.display(),
                bin.join("cl.exe").display()
            ));
        }
        let kits = kits_root(program_files);
        let sdk = newest_sdk(&kits.join("Include"))
            .ok_or_else(|| format!("there is no Windows 10 or 11 SDK under {}", kits.display()))?;
        // INCLUDE is a Windows list, so `;` separates it on every host: a
        // build on another host is a simulation of this one.
        let mut include = OsString::from(msvc.join("include"));
        for part in ["ucrt", "um", "shared"] {
            include.push(";");
            include.push(sdk.join(part));
        }
        Ok(Tools {
            bin,
            include: Some(include),
        })
    }

    fn host_arch() -> &'static str {
        // A 32-bit process on 64-bit Windows sees the machine's in the first.
        let arch = env::var("PROCESSOR_ARCHITEW6432").or_else(|_| env::var("PROCESSOR_ARCHITECTURE"));
        match arch.unwrap_or_default().to_ascii_uppercase().as_str() {
            "X86" => "x86",
            "ARM64" => "arm64",
            _ => "x64",
        }
    }

    fn target_arch() -> String {
        match env::var("CARGO_CFG_TARGET_ARCH").unwrap_or_default().as_str() {
            "x86_64" => "x64".into(),
            "aarch64" => "arm64".into(),
            other => other.into(),
        }
    }

    /// The Windows Kits root from the registry's 32-bit view, where the SDK
    /// installer records it, else its default place.
    fn kits_root(program_files: &Path) -> PathBuf {
        let key = r"HKLM\SOFTWARE\Microsoft\Windows Kits\Installed Roots";
        if let Ok(out) = Command::new("reg")
            .args(["query", key, "/v", "KitsRoot10", "/reg:32"])
            .output()
        {
            let stdout = String::from_utf8_lossy(&out.stdout);
            let value = stdout.lines().find_map(|line| match line.trim().split_once("REG_SZ") {
                Some((name, value)) if out.status.success() && name.trim() == "KitsRoot10" => Some(value.trim()),
                _ => None,
            });
            if let Some(value) = value.filter(|v| !v.is_empty()) {
                return PathBuf::from(value);
            }
        }
        program_files.join("Windows Kits").join("10")
    }

    /// The folder of the highest `10.x.y.z` version under `Include` that has
    /// the C runtime's headers.
    fn newest_sdk(include: &Path) -> Option<PathBuf> {
        let version = |name: &str| {
            name.split('.')
                .map(|n| n.parse::<u32>().ok())
                .collect::<Option<Vec<u32>>>()
        };
        fs::read_dir(include)
            .ok()?
            .filter_map(|entry| {
                let path = entry.ok()?.path();
                let v = version(path.file_name()?.to_str()?).filter(|v| v.first() == Some(&10))?;
                Some((v, path)).filter(|(_, p)| p.join("ucrt").is_dir())
            })
            .max()
            .map(|(_, path)| path)
    }
}
