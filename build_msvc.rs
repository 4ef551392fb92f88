//! The MSVC host's `cl.exe` and `lib.exe`, for what neither CXX nor AR
//! names: the developer prompt's, on the PATH, when it builds for this
//! host's architecture; else the newest Visual Studio that `vswhere.exe`
//! reports, with the newest Windows SDK. Compiled only on Windows, or on any
//! host with `--cfg tandril_msvc_anywhere` for the simulation in
//! tests/build_script.rs.

use super::{fail, Tool};
use std::env;
use std::ffi::OsString;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;

/// The folder of `cl.exe` and `lib.exe`, and the `INCLUDE` to give them
/// when it is not the environment's own.
pub struct Toolset {
    bin: PathBuf,
    include: Option<OsString>,
    origin: &'static str,
}

impl Toolset {
    /// In the order a Windows developer expects: `cl.exe` on the `PATH` with
    /// the `INCLUDE` of a developer prompt, if that prompt builds for the
    /// host, else Visual Studio through `vswhere.exe`. `wanted` names the
    /// tool asked for, in the message when there is none.
    pub fn find(wanted: &str) -> Toolset {
        let arch = target_arch();
        let on_path = env::split_paths(&env::var_os("PATH").unwrap_or_default()).find(|d| d.join("cl.exe").is_file());
        let prompt = match on_path {
            Some(bin) if env::var_os("INCLUDE").is_some() => match prompt_arch(&bin) {
                Some((theirs, known_by)) if theirs != arch => format!(
                    "{} on the PATH builds for {theirs} ({known_by}), not for this host's {arch}",
                    bin.join("cl.exe").display()
                ),
                _ => {
                    return Toolset {
                        bin,
                        include: None,
                        origin: "the developer prompt's, on the PATH",
                    }
                }
            },
            Some(bin) => format!(
                "{} is on the PATH, but INCLUDE is not set",
                bin.join("cl.exe").display()
            ),
            None => "there is no cl.exe on the PATH".into(),
        };
        let program_files = env::var_os("ProgramFiles(x86)")
            .or_else(|| env::var_os("ProgramFiles"))
            .map_or_else(|| PathBuf::from(r"C:\Program Files (x86)"), PathBuf::from);
        match visual_studio(&program_files, &arch) {
            Ok(toolset) => toolset,
            Err(why) => fail(format_args!(
                "tandril builds its C++ core with Visual Studio's C++ tools on this host, and found no {wanted}: \
                 {prompt} (as in a Developer Command Prompt), and {why}. Build from the {}, install the Desktop \
                 development with C++ workload of Visual Studio or its Build Tools, or set CXX and AR to a \
                 compiler and an archiver that take cl.exe's and lib.exe's options (such as clang-cl and llvm-lib)",
                prompt_for(&host_arch(), &arch)
            )),
        }
    }

    /// The tool by its full path, with the process environment plus
    /// `INCLUDE` and `PATH` led by the tools' folder for their DLLs.
    pub fn tool(&self, exe: &str) -> Tool {
        let mut env = Vec::new();
        if let Some(include) = &self.include {
            env.push(OsString::from("INCLUDE"));
            env.push(include.clone());
            let mut dirs = vec![self.bin.clone()];
            dirs.extend(env::split_paths(&env::var_os("PATH").unwrap_or_default()));
            if let Ok(joined) = env::join_paths(dirs) {
                env.push(OsString::from("PATH"));
                env.push(joined);
            }
        }
        Tool {
            wrapper: None,
            program: self.bin.join(exe),
            args: Vec::new(),
            env,
            origin: self.origin.to_string(),
        }
    }
}

/// What a developer prompt's `cl.exe` builds for, and how that is known:
/// the prompt's `VSCMD_ARG_TGT_ARCH`, else the folder, as Visual Studio
/// names them (`x64`, `Hostx64\x86`, `amd64_x86`); `None` when neither says.
fn prompt_arch(bin: &Path) -> Option<(String, String)> {
    if let Some(arch) = env::var("VSCMD_ARG_TGT_ARCH").ok().filter(|a| !a.trim().is_empty()) {
        return Some((arch.trim().to_ascii_lowercase(), format!("VSCMD_ARG_TGT_ARCH={arch:?}")));
    }
    let folder = bin.file_name()?.to_str()?;
    let arch = match folder.rsplit('_').next()?.to_ascii_lowercase().as_str() {
        "x64" | "amd64" => "x64",
        "x86" => "x86",
        "arm64" => "arm64",
        "arm" => "arm",
        _ => return None,
    };
    Some((arch.to_string(), format!("by its folder, {folder}")))
}

/// The prompt that sets up tools running on `machine` for `target`, with
/// the `vcvarsall.bat` argument that does the same.
fn prompt_for(machine: &str, target: &str) -> String {
    let upper = |arch: &str| {
        if arch.starts_with("arm") {
            arch.to_ascii_uppercase()
        } else {
            arch.to_string()
        }
    };
    if machine == target {
        format!(
            "{} Native Tools Command Prompt for VS (`vcvarsall.bat {target}`)",
            upper(target)
        )
    } else {
        format!(
            "{}_{} Cross Tools Command Prompt for VS (`vcvarsall.bat {machine}_{target}`)",
            upper(machine),
            upper(target)
        )
    }
}

fn visual_studio(program_files: &Path, arch: &str) -> Result<Toolset, String> {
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
    let version = fs::read_to_string(&default).map_err(|e| format!("{} could not be read ({e})", default.display()))?;
    let msvc = vc.join("Tools").join("MSVC").join(version.trim());
    let bin = msvc.join("bin").join(format!("Host{}", host_arch())).join(arch);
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
    Ok(Toolset {
        bin,
        include: Some(include),
        origin: "found through vswhere.exe",
    })
}

/// The machine's architecture, as Visual Studio names its `Host` folders.
fn host_arch() -> String {
    // A 32-bit process on 64-bit Windows sees the machine's in the first.
    let arch = env::var("PROCESSOR_ARCHITEW6432").or_else(|_| env::var("PROCESSOR_ARCHITECTURE"));
    match arch.unwrap_or_default().to_ascii_uppercase().as_str() {
        "X86" => "x86",
        "ARM64" => "arm64",
        _ => "x64",
    }
    .to_string()
}

/// The architecture the derive is built for, as Visual Studio names it.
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
