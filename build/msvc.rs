//! The MSVC host's `cl.exe` and `lib.exe`, for what neither CXX nor AR
//! names: the developer prompt's, on the PATH, when it builds for this
//! host's architecture; else the tools for the host of the prompt's own
//! Visual Studio, then of each one that `vswhere.exe` reports, newest first,
//! until one has them, with the newest Windows SDK. Compiled only on
//! Windows, or on any host with `--cfg tandril_msvc_anywhere` for the
//! simulation in tests/build_script.rs; `no_msvc.rs` stands in elsewhere.

use crate::split::next_word;
use crate::text::{fail, has, in_dir, joined, next_line, quoted, shown};
use crate::tool::{program_name, ran, Tool};
use std::env;
use std::ffi::OsString;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;

/// The folder of `cl.exe` and `lib.exe`, and the `INCLUDE`, `LIB` and
/// `PATH` to run them with, all empty for the prompt's tools, which run in
/// the process's environment.
pub struct Toolset {
    bin: PathBuf,
    include: OsString,
    lib: OsString,
    path: OsString,
    origin: &'static str,
}

impl Toolset {
    /// The toolset, or a message saying what to install. `wanted` names the
    /// tool asked for.
    pub fn find(wanted: &str) -> Toolset {
        match Toolset::search() {
            Ok(toolset) => toolset,
            Err(why) => fail(&[
                "tandril builds its C++ core with Visual Studio's C++ tools on this host, and found no ",
                wanted,
                ": ",
                why,
                ". Build from the ",
                prompt_for(tool_hosts()[0], &target_arch()),
                ", install the Desktop development with C++ workload of Visual Studio or its Build Tools, or set \
                 CXX and AR to a compiler and an archiver that take cl.exe's and lib.exe's options (such as \
                 clang-cl and llvm-lib)",
            ]),
        }
    }

    /// In the order a Windows developer expects: `cl.exe` on the `PATH` in
    /// a developer prompt (`VCINSTALLDIR`, `VSINSTALLDIR` or `INCLUDE` set)
    /// that builds for the host, else Visual Studio's tools for the host.
    fn search() -> Result<Toolset, &'static str> {
        let arch = target_arch();
        let path = match env::var_os("PATH") {
            Some(path) => path,
            None => OsString::new(),
        };
        let mut on_path = None;
        for dir in env::split_paths(&path) {
            if dir.join("cl.exe").is_file() {
                on_path = Some(dir);
                break;
            }
        }
        let in_prompt = env::var_os("VCINSTALLDIR").is_some()
            || env::var_os("VSINSTALLDIR").is_some()
            || env::var_os("INCLUDE").is_some();
        let why = match on_path {
            Some(bin) if in_prompt => match prompt_arch(&bin) {
                Some((theirs, known_by)) if theirs != arch => joined(&[
                    &bin.join("cl.exe").to_string_lossy(),
                    " on the PATH builds for ",
                    &theirs,
                    " (",
                    known_by,
                    "), not for this host's ",
                    &arch,
                ]),
                _ => {
                    return Ok(Toolset {
                        bin,
                        include: OsString::new(),
                        lib: OsString::new(),
                        path: OsString::new(),
                        origin: "the developer prompt's, on the PATH",
                    })
                }
            },
            Some(bin) => joined(&[
                &bin.join("cl.exe").to_string_lossy(),
                " is on the PATH outside a developer prompt (VCINSTALLDIR, VSINSTALLDIR and INCLUDE are not set)",
            ]),
            None => "there is no cl.exe on the PATH",
        };
        // The prompt's own Visual Studio comes first: the user chose it. Its
        // trailing `\` goes, as vswhere.exe names it without.
        let mut own = None;
        match env::var_os("VSINSTALLDIR") {
            Some(dir) if !dir.is_empty() => own = Some(Path::new(&dir).components().as_path().to_path_buf()),
            _ => {
                if let Some(vc) = env::var_os("VCINSTALLDIR") {
                    if let Some(parent) = Path::new(&vc).parent() {
                        own = Some(parent.to_path_buf());
                    }
                }
            }
        }
        visual_studio(own, &arch, why)
    }

    /// The tool by its full path, in the toolset's environment.
    pub fn tool(&self, exe: &str) -> Tool {
        Tool {
            wrapper: None,
            program: in_dir(&self.bin, exe),
            args: "",
            env: self.env(),
            origin: self.origin,
        }
    }

    /// Names and values in turn, as `Tool` holds them.
    fn env(&self) -> Vec<OsString> {
        let mut env = Vec::new();
        if !self.path.is_empty() {
            env.push(OsString::from("INCLUDE"));
            env.push(self.include.clone());
            env.push(OsString::from("LIB"));
            env.push(self.lib.clone());
            env.push(OsString::from("PATH"));
            env.push(self.path.clone());
        }
        env
    }
}

/// `exe` of the MSVC toolset, which is found on first use; `wanted` names
/// the tool in the message when there is none.
pub fn found(toolset: &mut Option<Toolset>, wanted: &str, exe: &str) -> Tool {
    if let Some(toolset) = toolset {
        return toolset.tool(exe);
    }
    let found = Toolset::find(wanted);
    let tool = found.tool(exe);
    *toolset = Some(found);
    tool
}

/// clang-cl from CXX runs in the environment of the toolset found for the
/// host, as with cc, and that toolset serves AR; where none is found, it
/// runs in the process's own.
pub fn lend_environment(compiler: &mut Tool, toolset: &mut Option<Toolset>) {
    let name = program_name(compiler.program);
    let mut cl_mode = has(name, "clang-cl");
    let mut at = 0;
    while let Some(arg) = next_word(compiler.args, &mut at, true) {
        cl_mode = cl_mode || (has(name, "clang") && arg == "--driver-mode=cl");
    }
    if !cl_mode {
        return;
    }
    if let Ok(found) = Toolset::search() {
        compiler.env = found.env();
        *toolset = Some(found);
    }
}

/// What a developer prompt's `cl.exe` builds for, and how that is known:
/// the prompt's `VSCMD_ARG_TGT_ARCH`, else the folder, as Visual Studio
/// names them (`x64`, `Hostx64\x86`, `amd64_x86`); `None` when neither says.
fn prompt_arch(bin: &Path) -> Option<(String, &'static str)> {
    if let Ok(arch) = env::var("VSCMD_ARG_TGT_ARCH") {
        if !arch.trim().is_empty() {
            return Some((
                arch.trim().to_ascii_lowercase(),
                joined(&["VSCMD_ARG_TGT_ARCH=", quoted(&arch)]),
            ));
        }
    }
    let folder = bin.file_name()?.to_str()?;
    // The part after the last `_`: `amd64_x86` builds for x86.
    let bytes = folder.as_bytes();
    let mut last = bytes.len();
    while last > 0 && bytes[last - 1] != b'_' {
        last -= 1;
    }
    let arch = match folder[last..].to_ascii_lowercase().as_str() {
        "x64" | "amd64" => "x64",
        "x86" => "x86",
        "arm64" => "arm64",
        "arm" => "arm",
        _ => return None,
    };
    Some((String::from(arch), joined(&["by its folder, ", folder])))
}

/// An architecture as the prompts' names spell it: `ARM64`, `x64`.
fn upper(arch: &str) -> String {
    if arch.starts_with("arm") {
        arch.to_ascii_uppercase()
    } else {
        String::from(arch)
    }
}

/// The prompt that sets up tools running on `machine` for `target`, with
/// the `vcvarsall.bat` argument that does the same.
fn prompt_for(machine: &str, target: &str) -> &'static str {
    if machine == target {
        joined(&[
            &upper(target),
            " Native Tools Command Prompt for VS (`vcvarsall.bat ",
            target,
            "`)",
        ])
    } else {
        joined(&[
            &upper(machine),
            "_",
            &upper(target),
            " Cross Tools Command Prompt for VS (`vcvarsall.bat ",
            machine,
            "_",
            target,
            "`)",
        ])
    }
}

/// The tools for the host in `own`, then in each Visual Studio that
/// vswhere.exe reports with the C++ tools for `arch`, newest first, with the
/// newest SDK; else `why`, with why each was passed over.
fn visual_studio(own: Option<PathBuf>, arch: &str, why: &str) -> Result<Toolset, &'static str> {
    let program_files = match env::var_os("ProgramFiles(x86)") {
        Some(dir) => PathBuf::from(dir),
        None => match env::var_os("ProgramFiles") {
            Some(dir) => PathBuf::from(dir),
            None => PathBuf::from(r"C:\Program Files (x86)"),
        },
    };
    let mut origin = "found through vswhere.exe";
    let mut installs = Vec::new();
    if let Some(own) = own {
        origin = "of the developer prompt's Visual Studio";
        installs.push(own);
    }
    let mut why = joined(&[why, " (as in a Developer Command Prompt)"]);
    if let Err(e) = instances(&program_files, arch, &mut installs) {
        note(&mut why, e);
    }
    for install in &installs {
        match tools_in(install, arch) {
            Ok((msvc, bin, host)) => match with_sdk(&program_files, &msvc, bin, host, arch, origin) {
                Ok(toolset) => return Ok(toolset),
                Err(e) => {
                    note(&mut why, e);
                    break;
                }
            },
            Err(e) => note(&mut why, e),
        }
        origin = "found through vswhere.exe";
    }
    Err(why)
}

/// Adds `reason` to `why`, once: the prompt's own Visual Studio may be
/// reported by vswhere.exe too.
fn note(why: &mut &'static str, reason: &str) {
    if !has(why, reason) {
        *why = joined(&[why, ", and ", reason]);
    }
}

/// `program` run with `args`: whether it succeeded and its standard output,
/// or why it could not be run.
fn output(program: &Path, args: &[&str]) -> Result<(bool, &'static str), &'static str> {
    let mut cmd = Command::new(program);
    cmd.args(args);
    let done = ran(cmd)?;
    Ok((done.success, done.stdout))
}

/// Adds what vswhere.exe reports to `installs`, after those already there,
/// newest first by the tools version each defaults to: vswhere lists them
/// in no set order.
fn instances(program_files: &Path, arch: &str, installs: &mut Vec<PathBuf>) -> Result<(), &'static str> {
    let vswhere = program_files
        .join("Microsoft Visual Studio")
        .join("Installer")
        .join("vswhere.exe");
    let component = joined(&[
        "Microsoft.VisualStudio.Component.VC.Tools.",
        if arch == "arm64" { "ARM64" } else { "x86.x64" },
    ]);
    let args = [
        "-products",
        "*",
        "-requires",
        component,
        "-property",
        "installationPath",
    ];
    let (success, stdout) = match output(&vswhere, &args) {
        Ok(ran) => ran,
        Err(e) => return Err(joined(&[&vswhere.to_string_lossy(), " could not be run (", e, ")"])),
    };
    let first = installs.len();
    let mut reported = false;
    let mut versions = Vec::new();
    let mut at = 0;
    while let Some(line) = next_line(stdout, &mut at) {
        if line.trim().is_empty() {
            continue;
        }
        let install = PathBuf::from(line.trim());
        reported = true;
        let text = fs::read_to_string(default_version(&install)).unwrap_or_default();
        versions.push(version(text.trim()).unwrap_or(0));
        installs.push(install);
        let mut at = versions.len() - 1;
        while at > 0 && versions[at] > versions[at - 1] {
            versions.swap(at, at - 1);
            installs.swap(first + at, first + at - 1);
            at -= 1;
        }
    }
    if !success || !reported {
        return Err(joined(&[
            &vswhere.to_string_lossy(),
            " reports no Visual Studio with the C++ tools (",
            component,
            ")",
        ]));
    }
    Ok(())
}

fn default_version(install: &Path) -> PathBuf {
    install
        .join("VC")
        .join("Auxiliary")
        .join("Build")
        .join("Microsoft.VCToolsVersion.default.txt")
}

/// The folder of the tools that run on `host` and build for `target`.
fn host_bin(msvc: &Path, host: &str, target: &str) -> PathBuf {
    msvc.join("bin").join(joined(&["Host", host])).join(target)
}

/// The default tools version's folder in `install`, the folder of its
/// cl.exe for `arch` that runs on this machine, and the architecture that
/// runs on.
fn tools_in(install: &Path, arch: &str) -> Result<(PathBuf, PathBuf, &'static str), &'static str> {
    let default = default_version(install);
    let version = match fs::read_to_string(&default) {
        Ok(version) => version,
        Err(e) => {
            return Err(joined(&[
                &default.to_string_lossy(),
                " could not be read (",
                shown(&e),
                ")",
            ]))
        }
    };
    let msvc = install.join("VC").join("Tools").join("MSVC").join(version.trim());
    let mut missing = String::new();
    for host in tool_hosts() {
        let bin = host_bin(&msvc, host, arch);
        let cl = bin.join("cl.exe");
        if cl.is_file() {
            return Ok((msvc, bin, host));
        }
        if !missing.is_empty() {
            missing.push_str(" or ");
        }
        missing.push_str(&cl.to_string_lossy());
    }
    Err(joined(&[
        "Visual Studio at ",
        &install.to_string_lossy(),
        " has no ",
        &missing,
    ]))
}

/// The toolset of `bin` with the environment a developer prompt gives it:
/// `INCLUDE` and `LIB` of the tools and the newest SDK, and on the `PATH`,
/// after `bin`, the folder of the tools that build for `host`, whose DLLs
/// the tools for another architecture load.
fn with_sdk(
    program_files: &Path,
    msvc: &Path,
    bin: PathBuf,
    host: &str,
    arch: &str,
    origin: &'static str,
) -> Result<Toolset, &'static str> {
    let kits = kits_root(program_files);
    let sdk = match newest_sdk(&kits.join("Include")) {
        Some(sdk) => sdk,
        None => {
            return Err(joined(&[
                "there is no Windows 10 or 11 SDK under ",
                &kits.to_string_lossy(),
            ]))
        }
    };
    let mut sdk_lib = kits.join("Lib");
    if let Some(name) = sdk.file_name() {
        sdk_lib.push(name);
    }
    // INCLUDE and LIB are Windows lists, so `;` separates them on every
    // host: a build on another host is a simulation of this one.
    let mut include = OsString::from(msvc.join("include"));
    let mut lib = OsString::from(msvc.join("lib").join(arch));
    for &part in &["ucrt", "um", "shared"] {
        include.push(";");
        include.push(sdk.join(part));
        if part != "shared" {
            lib.push(";");
            lib.push(sdk_lib.join(part).join(arch));
        }
    }
    let separator = if cfg!(windows) { ";" } else { ":" };
    let mut path = OsString::from(&bin);
    if host != arch {
        path.push(separator);
        path.push(host_bin(msvc, host, host));
    }
    if let Some(rest) = env::var_os("PATH") {
        if !rest.is_empty() {
            path.push(separator);
            path.push(rest);
        }
    }
    Ok(Toolset {
        bin,
        include,
        lib,
        path,
        origin,
    })
}

/// The architectures whose tools run on this machine, as Visual Studio
/// names its `Host` folders, the machine's own first: an arm64 machine runs
/// x86 ones where Visual Studio has no native ones (VS 2019, the first
/// releases of VS 2022).
fn tool_hosts() -> &'static [&'static str] {
    // A 32-bit process on 64-bit Windows sees the machine's in the first.
    let arch = env::var("PROCESSOR_ARCHITEW6432")
        .or_else(|_| env::var("PROCESSOR_ARCHITECTURE"))
        .unwrap_or_default();
    match arch.to_ascii_uppercase().as_str() {
        "X86" => &["x86"],
        "ARM64" => &["arm64", "x86"],
        _ => &["x64"],
    }
}

/// The architecture the derive is built for, as Visual Studio names it.
fn target_arch() -> String {
    let arch = env::var("CARGO_CFG_TARGET_ARCH").unwrap_or_default();
    match arch.as_str() {
        "x86_64" => String::from("x64"),
        "aarch64" => String::from("arm64"),
        _ => arch,
    }
}

/// The Windows Kits root from the registry's 32-bit view, where the SDK
/// installer records it, else its default place.
fn kits_root(program_files: &Path) -> PathBuf {
    let key = r"HKLM\SOFTWARE\Microsoft\Windows Kits\Installed Roots";
    if let Ok((true, stdout)) = output(Path::new("reg"), &["query", key, "/v", "KitsRoot10", "/reg:32"]) {
        let mut at = 0;
        while let Some(line) = next_line(stdout, &mut at) {
            if let Some((name, value)) = line.trim().split_once("REG_SZ") {
                if name.trim() == "KitsRoot10" {
                    if !value.trim().is_empty() {
                        return PathBuf::from(value.trim());
                    }
                    break;
                }
            }
        }
    }
    program_files.join("Windows Kits").join("10")
}

/// The folder of the highest `10.x.y.z` version under `Include` that has
/// the C runtime's headers.
fn newest_sdk(include: &Path) -> Option<PathBuf> {
    let mut newest = (0, None);
    for entry in fs::read_dir(include).ok()? {
        let path = match entry {
            Ok(entry) => entry.path(),
            Err(_) => continue,
        };
        let v = match path.file_name() {
            Some(name) => match name.to_str() {
                Some(name) => version(name),
                None => None,
            },
            None => None,
        };
        match v {
            Some(v) if v >> 48 == 10 && v > newest.0 && path.join("ucrt").is_dir() => newest = (v, Some(path)),
            _ => {}
        }
    }
    newest.1
}

/// A version of at most four dotted numbers, as Visual Studio writes them,
/// as one number that orders them; `None` if it is not one. Each number is
/// what `u16` parses: digits, a `+` before them at most.
fn version(text: &str) -> Option<u64> {
    let mut value = 0;
    let mut shift = 64;
    let bytes = text.as_bytes();
    let mut at = 0;
    loop {
        if shift == 0 {
            return None;
        }
        shift -= 16;
        if at < bytes.len() && bytes[at] == b'+' {
            at += 1;
        }
        let mut number: u64 = 0;
        let mut digits = 0;
        while at < bytes.len() && bytes[at] != b'.' {
            if !bytes[at].is_ascii_digit() {
                return None;
            }
            number = number * 10 + u64::from(bytes[at] - b'0');
            if number > 0xffff {
                return None;
            }
            digits += 1;
            at += 1;
        }
        if digits == 0 {
            return None;
        }
        value |= number << shift;
        if at == bytes.len() {
            return Some(value);
        }
        at += 1;
    }
}
