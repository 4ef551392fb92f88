//! The build script, compiled by the same rustc as this suite and run with
//! the environment cargo gives it, against stand-in tools that record their
//! arguments and environment and write their outputs. The MSVC cases
//! simulate an MSVC host on this one: a fake Visual Studio tree with
//! `vswhere.exe`, `cl.exe` and `lib.exe`, a fake Windows Kits tree and a
//! `reg` on the PATH, all shell scripts. The MSVC code is compiled in with
//! `--cfg tandril_msvc_anywhere`, as it is on Windows without it. The Unix
//! cases run the script against stand-in compilers, archivers and compiler
//! caches for a table of the variables users set; one case compiles the core
//! for real through the MSVC path with clang in cl mode, and one builds a
//! user crate through cargo with such variables set.
#![cfg(unix)]

mod support;

use std::cell::RefCell;
use std::collections::BTreeMap;
use std::ffi::OsString;
use std::fs;
use std::os::unix::fs::PermissionsExt;
use std::path::{Path, PathBuf};
use std::process::{Command, Output};
use std::sync::Mutex;

const MANIFEST_DIR: &str = env!("CARGO_MANIFEST_DIR");
const VC_VERSION: &str = "14.38.33130";

/// The build script as cargo builds it, once for this test binary.
fn build_script() -> PathBuf {
    static SCRIPT: Mutex<Option<PathBuf>> = Mutex::new(None);
    let mut script = SCRIPT.lock().unwrap_or_else(|e| e.into_inner());
    let exe = script.get_or_insert_with(|| {
        let exe = support::scratch("build-script").join("build-script-build");
        let out = support::rustc()
            .args([
                "--edition",
                "2021",
                "--crate-type",
                "bin",
                "--crate-name",
                "build_script_build",
            ])
            .args(["--cfg", "tandril_msvc_anywhere", "-D", "warnings"])
            .arg(Path::new(MANIFEST_DIR).join("build").join("main.rs"))
            .arg("-o")
            .arg(&exe)
            .output()
            .expect("run rustc");
        assert!(
            out.status.success(),
            "compiling the build script failed:\n{}",
            support::stderr(&out)
        );
        exe
    });
    exe.clone()
}

/// A host of stand-ins under a scratch folder: `log/` receives what the
/// tools record, `out/` is OUT_DIR, `sys/` is on the PATH with `reg`.
struct Host {
    dir: PathBuf,
    env: BTreeMap<String, OsString>,
    path: Vec<PathBuf>,
    /// Every stand-in made, by id.
    made: RefCell<BTreeMap<String, PathBuf>>,
}

/// What one run of the build script left.
struct Run {
    output: Output,
    host: PathBuf,
}

impl Host {
    fn new(name: &str) -> Host {
        let dir = support::scratch(&format!("build-script-{name}"));
        for sub in ["log", "out", "sys", "pf"] {
            fs::create_dir_all(dir.join(sub)).expect("host folder");
        }
        let mut env = BTreeMap::new();
        for (key, value) in [
            ("CARGO_CFG_TARGET_ENV", "msvc"),
            ("CARGO_CFG_TARGET_ARCH", "x86_64"),
            ("CARGO_CFG_TARGET_FEATURE", "fxsr,sse,sse2"),
            ("TARGET", "x86_64-pc-windows-msvc"),
            ("PROCESSOR_ARCHITECTURE", "AMD64"),
        ] {
            env.insert(key.to_string(), value.into());
        }
        env.insert("OUT_DIR".into(), dir.join("out").into());
        env.insert("CARGO_MANIFEST_DIR".into(), MANIFEST_DIR.into());
        env.insert("ProgramFiles(x86)".into(), dir.join("pf").into());
        let path = vec![dir.join("sys")];
        Host {
            dir,
            env,
            path,
            made: RefCell::default(),
        }
    }

    fn set(&mut self, key: &str, value: impl Into<OsString>) -> &mut Host {
        self.env.insert(key.into(), value.into());
        self
    }

    fn unset(&mut self, key: &str) -> &mut Host {
        self.env.remove(key);
        self
    }

    fn pf(&self) -> PathBuf {
        self.dir.join("pf")
    }

    /// A shell script at `path` that records its arguments one a line in
    /// `log/ID.args`, the variables of cc's environment for the tools
    /// (INCLUDE, LIB, PATH, SDKROOT, IPHONEOS_DEPLOYMENT_TARGET,
    /// ZERO_AR_DATE) in `log/ID.env`, then runs `body`.
    fn tool(&self, path: &Path, id: &str, body: &str) {
        fs::create_dir_all(path.parent().expect("tool folder")).expect("tool folder");
        self.made.borrow_mut().insert(id.to_string(), path.to_path_buf());
        let log = self.dir.join("log").join(id);
        let script = format!(
            "#!/bin/sh\nlog='{log}'\n: > \"$log.args\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$log.args\"; done\n\
             printf 'INCLUDE=%s\\nLIB=%s\\nPATH=%s\\n' \"${{INCLUDE-(unset)}}\" \"${{LIB-(unset)}}\" \"$PATH\" > \"$log.env\"\n\
             printf 'SDKROOT=%s\\nIPHONEOS_DEPLOYMENT_TARGET=%s\\nZERO_AR_DATE=%s\\n' \"${{SDKROOT-(unset)}}\" \
             \"${{IPHONEOS_DEPLOYMENT_TARGET-(unset)}}\" \"${{ZERO_AR_DATE-(unset)}}\" >> \"$log.env\"\n\
             {body}\n",
            log = log.display()
        );
        fs::write(path, script).expect("write tool");
        fs::set_permissions(path, fs::Permissions::from_mode(0o755)).expect("make tool executable");
    }

    /// A compiler that writes the object `/Fo` names.
    fn cl(&self, path: &Path, id: &str) {
        self.tool(
            path,
            id,
            "for a in \"$@\"; do case \"$a\" in /Fo*) printf 'COFF\\n' > \"${a#/Fo}\";; esac; done",
        );
    }

    /// An archiver that writes the library `/OUT:` names.
    fn lib(&self, path: &Path, id: &str) {
        self.tool(
            path,
            id,
            "for a in \"$@\"; do case \"$a\" in /OUT:*) printf '!<arch>\\n' > \"${a#/OUT:}\";; esac; done",
        );
    }

    fn install(&self) -> PathBuf {
        self.pf()
            .join("Microsoft Visual Studio")
            .join("2022")
            .join("BuildTools")
    }

    fn bin(&self, host: &str, target: &str) -> PathBuf {
        self.install()
            .join("VC/Tools/MSVC")
            .join(VC_VERSION)
            .join("bin")
            .join(host)
            .join(target)
    }

    /// Build Tools 2022 with its tools for four host and target pairs, a
    /// newer tools folder that is not the default, and the vswhere.exe that
    /// reports it.
    fn visual_studio(&mut self) -> &mut Host {
        let pairs = [
            ("Hostx64", "x64"),
            ("Hostx64", "x86"),
            ("Hostx64", "arm64"),
            ("Hostarm64", "arm64"),
        ];
        let install = self.instance("2022/BuildTools", VC_VERSION, "", &pairs);
        self.vswhere(&[install.as_path()]);
        let newer = install.join("VC/Tools/MSVC/14.40.33807/bin/Hostx64/x64");
        self.cl(&newer.join("cl.exe"), "cl-not-the-default");
        self.lib(&newer.join("lib.exe"), "lib-not-the-default");
        self
    }

    /// A Visual Studio under `Microsoft Visual Studio/NAME` whose default
    /// tools version is `version`, with cl.exe and lib.exe for these host
    /// and target pairs, their ids led by `id`: `cl-IDHostx64-x86`.
    fn instance(&self, name: &str, version: &str, id: &str, pairs: &[(&str, &str)]) -> PathBuf {
        let install = self.pf().join("Microsoft Visual Studio").join(name);
        let build = install.join("VC/Auxiliary/Build");
        fs::create_dir_all(&build).expect("VC folder");
        fs::write(
            build.join("Microsoft.VCToolsVersion.default.txt"),
            format!("{version}\r\n"),
        )
        .expect("version");
        let msvc = install.join("VC/Tools/MSVC").join(version);
        fs::create_dir_all(msvc.join("include")).expect("VC include");
        for (host, target) in pairs {
            let bin = msvc.join("bin").join(host).join(target);
            self.cl(&bin.join("cl.exe"), &format!("cl-{id}{host}-{target}"));
            self.lib(&bin.join("lib.exe"), &format!("lib-{id}{host}-{target}"));
        }
        install
    }

    /// The vswhere.exe that reports these installs in this order, with
    /// Windows line ends.
    fn vswhere(&self, installs: &[&Path]) {
        let mut body = String::new();
        for install in installs {
            body.push_str(&format!("printf '%s\\r\\n' '{}'\n", install.display()));
        }
        self.tool(
            &self.pf().join("Microsoft Visual Studio/Installer/vswhere.exe"),
            "vswhere",
            &body,
        );
    }

    /// A Windows Kits root holding SDKs of these versions, each with the C
    /// runtime's headers, plus a folder that is no version.
    fn kits(&self, root: &Path, versions: &[&str]) {
        fs::create_dir_all(root.join("Include/wdf")).expect("kits folder");
        for version in versions {
            for part in ["ucrt", "um", "shared", "winrt"] {
                fs::create_dir_all(root.join("Include").join(version).join(part)).expect("SDK folder");
            }
        }
    }

    /// The Kits in their default place: by number 10.0.22621.0 is the
    /// newest with headers; 10.0.9600.0 sorts higher as text, and
    /// 10.0.99999.0 has no `ucrt`.
    fn default_kits(&mut self) -> &mut Host {
        let root = self.pf().join("Windows Kits/10");
        self.kits(&root, &["10.0.19041.0", "10.0.22621.0", "10.0.9600.0"]);
        fs::create_dir_all(root.join("Include/10.0.99999.0/um")).expect("SDK folder");
        self
    }

    /// `reg` answers the Kits root query with a root of its own.
    fn registry(&mut self) -> &mut Host {
        let root = self.dir.join("registered kits");
        self.kits(&root, &["10.0.20348.0"]);
        let answer = format!(
            "printf '\\r\\nHKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Microsoft\\\\Windows Kits\\\\Installed Roots\\r\\n    \
             KitsRoot10    REG_SZ    %s\\r\\n\\r\\n' '{}/'",
            root.display()
        );
        self.tool(&self.dir.join("sys/reg"), "reg", &answer);
        self
    }

    /// `reg` finds no such key.
    fn no_registry(&mut self) -> &mut Host {
        let body = "echo 'ERROR: The system was unable to find the specified registry key or value.' >&2; exit 1";
        self.tool(&self.dir.join("sys/reg"), "reg", body);
        self
    }

    /// A developer prompt's folder of cl.exe and lib.exe, put on the PATH.
    fn prompt(&mut self) -> &mut Host {
        let bin = self.dir.join("prompt");
        self.cl(&bin.join("cl.exe"), "cl-prompt");
        self.lib(&bin.join("lib.exe"), "lib-prompt");
        self.path.push(bin);
        self
    }

    fn run(&self) -> Run {
        let mut cmd = Command::new(build_script());
        // Not the package: the script must find everything from its
        // environment, and what it writes lands under this host if not in
        // OUT_DIR.
        cmd.current_dir(&self.dir).env_clear().envs(&self.env);
        cmd.env("PATH", std::env::join_paths(&self.path).expect("PATH"));
        let output = cmd.output().expect("run the build script");
        Run {
            output,
            host: self.dir.clone(),
        }
    }
}

impl Run {
    fn ran(&self, id: &str) -> bool {
        self.host.join("log").join(format!("{id}.args")).exists()
    }

    fn args(&self, id: &str) -> Vec<String> {
        let file = self.host.join("log").join(format!("{id}.args"));
        let text = fs::read_to_string(&file).unwrap_or_else(|e| panic!("{id} did not run ({e})"));
        text.lines().map(String::from).collect()
    }

    fn env(&self, id: &str, var: &str) -> String {
        let text = fs::read_to_string(self.host.join("log").join(format!("{id}.env"))).expect("tool env");
        let prefix = format!("{var}=");
        text.lines()
            .find_map(|l| l.strip_prefix(&prefix))
            .expect("recorded variable")
            .to_string()
    }

    fn out(&self, name: &str) -> String {
        self.host.join("out").join(name).display().to_string()
    }

    fn stdout(&self) -> String {
        support::stdout(&self.output)
    }

    fn stderr(&self) -> String {
        support::stderr(&self.output)
    }

    fn succeeded(&self) -> bool {
        self.output.status.success()
    }

    /// The C++ library the script links, if any, with its kind unless it
    /// is `dylib`.
    fn stdlib(&self) -> Option<String> {
        let stdout = self.stdout();
        let mut links = stdout
            .lines()
            .filter_map(|l| l.strip_prefix("cargo:rustc-link-lib="))
            .filter(|l| *l != "static=tandril_core")
            .map(|l| l.strip_prefix("dylib=").unwrap_or(l));
        let first = links.next().map(String::from);
        assert_eq!(links.next(), None, "more than one C++ library linked");
        first
    }

    /// Whether the script asked cargo to watch the variable `name`.
    fn watches(&self, name: &str) -> bool {
        self.stdout()
            .lines()
            .any(|l| l == format!("cargo:rerun-if-env-changed={name}"))
    }
}

/// What the build script gives cl.exe by default before the flags the core
/// needs: the ones CRATE_CC_NO_DEFAULTS drops.
const CL_DEFAULTS: &[&str] = &["/nologo", "/Od"];

/// The arguments the build script gives the compiler, after any of CXX's
/// own, in cc's order: `defaults`, `crt`, `user` (CXXFLAGS) and `defines`
/// are the ones that vary. The sources are named relative to the package,
/// where the compiler runs.
fn cl_args(run: &Run, defaults: &[&str], crt: &str, user: &[&str], defines: &[&str]) -> Vec<String> {
    let mut args: Vec<String> = defaults.iter().map(|s| s.to_string()).collect();
    args.extend(["/EHsc", "/utf-8", crt].map(String::from));
    args.extend(user.iter().map(|s| s.to_string()));
    args.extend(["/std:c++17", "/I", "core"].map(String::from));
    args.extend(defines.iter().map(|s| s.to_string()));
    args.push("/c".into());
    args.push("core/core.cc".into());
    args.push(format!("/Fo{}", run.out("tandril_core.obj")));
    args
}

/// Every file under `dir`, except the tools' logs and OUT_DIR.
fn files(dir: &Path, skip: &[PathBuf], into: &mut Vec<PathBuf>) {
    for entry in fs::read_dir(dir).expect("read folder") {
        let path = entry.expect("folder entry").path();
        if skip.contains(&path) {
            continue;
        }
        if path.is_dir() {
            files(&path, skip, into);
        }
        into.push(path);
    }
    into.sort();
}

#[test]
fn the_compiler_is_found_in_the_order_a_windows_developer_expects() {
    /// The Windows Kits root and the SDK version a found toolset's
    /// environment names.
    type Kits = fn(&Host) -> (PathBuf, &'static str);
    struct Case {
        name: &'static str,
        setup: fn(&mut Host),
        cl: &'static str,
        lib: &'static str,
        /// The toolset whose INCLUDE, LIB and PATH both tools must get, by
        /// the id of its cl.exe, and its SDK; None for the environment's own.
        found: Option<(&'static str, Kits)>,
        /// CXX's own arguments, ahead of the build script's.
        cxx_args: &'static [&'static str],
    }
    fn registered(h: &Host) -> (PathBuf, &'static str) {
        (h.dir.join("registered kits/"), "10.0.20348.0")
    }
    fn default_place(h: &Host) -> (PathBuf, &'static str) {
        (h.pf().join("Windows Kits/10"), "10.0.22621.0")
    }
    /// Visual Studio 2019, older than the default 2022 by its tools version.
    fn vs2019(h: &Host, pairs: &[(&str, &str)]) -> PathBuf {
        h.instance("2019/Community", "14.29.30133", "2019-", pairs)
    }
    /// A developer prompt for x86 on this x64 machine, of Visual Studio 2019.
    fn x86_prompt_of_2019(h: &mut Host) -> PathBuf {
        h.visual_studio().default_kits().no_registry();
        let own = vs2019(h, &[("Hostx64", "x64"), ("Hostx64", "x86")]);
        h.path.push(own.join("VC/Tools/MSVC/14.29.30133/bin/Hostx64/x86"));
        h.set("INCLUDE", "C:\\VC\\include").set("VSCMD_ARG_TGT_ARCH", "x86");
        own
    }
    let cases = [
        Case {
            name: "cxx-and-ar",
            setup: |h| {
                h.visual_studio()
                    .default_kits()
                    .prompt()
                    .set("INCLUDE", "C:\\prompt\\include");
                let (cl, lib) = (h.dir.join("own/clang-cl.exe"), h.dir.join("own/llvm-lib.exe"));
                h.cl(&cl, "cl-own");
                h.lib(&lib, "lib-own");
                h.set("CXX", format!("{} --driver-arg", cl.display())).set("AR", lib);
            },
            cl: "cl-own",
            lib: "lib-own",
            found: None,
            cxx_args: &["--driver-arg"],
        },
        Case {
            name: "clang-cl-in-the-found-toolsets-environment",
            setup: |h| {
                h.visual_studio().default_kits().no_registry();
                let cl = h.dir.join("own/clang-cl.exe");
                h.cl(&cl, "cl-own");
                h.set("CXX", cl);
            },
            cl: "cl-own",
            lib: "lib-Hostx64-x64",
            found: Some(("cl-Hostx64-x64", default_place)),
            cxx_args: &[],
        },
        Case {
            name: "clang-in-cl-mode-in-the-found-toolsets-environment",
            setup: |h| {
                h.visual_studio().default_kits().no_registry();
                let cl = h.dir.join("own/clang");
                h.cl(&cl, "cl-own");
                h.set("CXX", format!("{} --driver-mode=cl", cl.display()));
            },
            cl: "cl-own",
            lib: "lib-Hostx64-x64",
            found: Some(("cl-Hostx64-x64", default_place)),
            cxx_args: &["--driver-mode=cl"],
        },
        Case {
            name: "developer-prompt",
            setup: |h| {
                h.visual_studio()
                    .default_kits()
                    .prompt()
                    .set("INCLUDE", "C:\\VC\\include;C:\\Kits\\ucrt");
            },
            cl: "cl-prompt",
            lib: "lib-prompt",
            found: None,
            cxx_args: &[],
        },
        Case {
            name: "prompt-known-by-vcinstalldir",
            setup: |h| {
                h.visual_studio().default_kits().prompt();
                h.set("VCINSTALLDIR", "C:\\VS\\VC\\");
            },
            cl: "cl-prompt",
            lib: "lib-prompt",
            found: None,
            cxx_args: &[],
        },
        Case {
            name: "prompt-known-by-vsinstalldir",
            setup: |h| {
                h.visual_studio().default_kits().prompt();
                h.set("VSINSTALLDIR", "C:\\VS\\");
            },
            cl: "cl-prompt",
            lib: "lib-prompt",
            found: None,
            cxx_args: &[],
        },
        Case {
            name: "prompt-cl-without-include",
            setup: |h| {
                h.visual_studio().registry().prompt();
            },
            cl: "cl-Hostx64-x64",
            lib: "lib-Hostx64-x64",
            found: Some(("cl-Hostx64-x64", registered)),
            cxx_args: &[],
        },
        Case {
            name: "vswhere-and-registry",
            setup: |h| {
                h.visual_studio().default_kits().registry();
            },
            cl: "cl-Hostx64-x64",
            lib: "lib-Hostx64-x64",
            found: Some(("cl-Hostx64-x64", registered)),
            cxx_args: &[],
        },
        Case {
            name: "vswhere-and-default-kits",
            setup: |h| {
                h.visual_studio().default_kits().no_registry();
            },
            cl: "cl-Hostx64-x64",
            lib: "lib-Hostx64-x64",
            found: Some(("cl-Hostx64-x64", default_place)),
            cxx_args: &[],
        },
        Case {
            name: "arm64-host",
            setup: |h| {
                h.visual_studio().default_kits().no_registry();
                h.set("PROCESSOR_ARCHITECTURE", "ARM64")
                    .set("CARGO_CFG_TARGET_ARCH", "aarch64");
            },
            cl: "cl-Hostarm64-arm64",
            lib: "lib-Hostarm64-arm64",
            found: Some(("cl-Hostarm64-arm64", default_place)),
            cxx_args: &[],
        },
        Case {
            // VS 2019 and the first VS 2022 releases have no arm64-hosted
            // tools: the x86-hosted ones run under emulation.
            name: "arm64-host-with-x86-hosted-tools",
            setup: |h| {
                h.default_kits().no_registry();
                let vs = vs2019(h, &[("Hostx64", "arm64"), ("Hostx86", "arm64"), ("Hostx86", "x86")]);
                h.vswhere(&[vs.as_path()]);
                h.set("PROCESSOR_ARCHITECTURE", "ARM64")
                    .set("CARGO_CFG_TARGET_ARCH", "aarch64");
            },
            cl: "cl-2019-Hostx86-arm64",
            lib: "lib-2019-Hostx86-arm64",
            found: Some(("cl-2019-Hostx86-arm64", default_place)),
            cxx_args: &[],
        },
        Case {
            name: "x86-build-script-on-x64",
            setup: |h| {
                h.visual_studio()
                    .default_kits()
                    .no_registry()
                    .set("CARGO_CFG_TARGET_ARCH", "x86");
                h.set("PROCESSOR_ARCHITECTURE", "x86")
                    .set("PROCESSOR_ARCHITEW6432", "AMD64");
            },
            cl: "cl-Hostx64-x86",
            lib: "lib-Hostx64-x86",
            found: Some(("cl-Hostx64-x86", default_place)),
            cxx_args: &[],
        },
        Case {
            name: "newest-instance-first",
            setup: |h| {
                h.visual_studio().default_kits().no_registry();
                let older = vs2019(h, &[("Hostx64", "x64")]);
                h.vswhere(&[older.as_path(), h.install().as_path()]);
            },
            cl: "cl-Hostx64-x64",
            lib: "lib-Hostx64-x64",
            found: Some(("cl-Hostx64-x64", default_place)),
            cxx_args: &[],
        },
        Case {
            // A tools version that is no version sorts last.
            name: "every-instance-until-one-has-the-tools",
            setup: |h| {
                h.visual_studio().default_kits().no_registry();
                let older = vs2019(h, &[("Hostx86", "x86")]);
                let odd = h.instance("2017/Odd", "latest", "odd-", &[("Hostx86", "x86")]);
                h.vswhere(&[odd.as_path(), h.install().as_path(), older.as_path()]);
                h.set("PROCESSOR_ARCHITECTURE", "x86")
                    .set("CARGO_CFG_TARGET_ARCH", "x86");
            },
            cl: "cl-2019-Hostx86-x86",
            lib: "lib-2019-Hostx86-x86",
            found: Some(("cl-2019-Hostx86-x86", default_place)),
            cxx_args: &[],
        },
        Case {
            // The Developer Command Prompt builds for x86 unless told otherwise.
            name: "x86-prompt-passed-over",
            setup: |h| {
                h.visual_studio().default_kits().no_registry().prompt();
                h.set("INCLUDE", "C:\\VC\\include").set("VSCMD_ARG_TGT_ARCH", "x86");
            },
            cl: "cl-Hostx64-x64",
            lib: "lib-Hostx64-x64",
            found: Some(("cl-Hostx64-x64", default_place)),
            cxx_args: &[],
        },
        Case {
            name: "prompt-for-another-arch-its-own-visual-studio-first",
            setup: |h| {
                let own = x86_prompt_of_2019(h);
                h.set("VSINSTALLDIR", format!("{}/", own.display()));
            },
            cl: "cl-2019-Hostx64-x64",
            lib: "lib-2019-Hostx64-x64",
            found: Some(("cl-2019-Hostx64-x64", default_place)),
            cxx_args: &[],
        },
        Case {
            name: "prompt-for-another-arch-its-own-visual-studio-by-vcinstalldir",
            setup: |h| {
                let own = x86_prompt_of_2019(h);
                h.set("VCINSTALLDIR", format!("{}/VC/", own.display()));
            },
            cl: "cl-2019-Hostx64-x64",
            lib: "lib-2019-Hostx64-x64",
            found: Some(("cl-2019-Hostx64-x64", default_place)),
            cxx_args: &[],
        },
        Case {
            name: "prompt-of-the-host-arch",
            setup: |h| {
                h.visual_studio().default_kits().no_registry().prompt();
                h.set("INCLUDE", "C:\\VC\\include").set("VSCMD_ARG_TGT_ARCH", "x64");
            },
            cl: "cl-prompt",
            lib: "lib-prompt",
            found: None,
            cxx_args: &[],
        },
        Case {
            // Without VSCMD_ARG_TGT_ARCH the folder tells: Hostx64\x86.
            name: "cl-folder-of-another-arch-passed-over",
            setup: |h| {
                h.visual_studio().default_kits().no_registry();
                let x86 = h.bin("Hostx64", "x86");
                h.path.push(x86);
                h.set("INCLUDE", "C:\\VC\\include");
            },
            cl: "cl-Hostx64-x64",
            lib: "lib-Hostx64-x64",
            found: Some(("cl-Hostx64-x64", default_place)),
            cxx_args: &[],
        },
    ];
    for case in &cases {
        let mut host = Host::new(case.name);
        (case.setup)(&mut host);
        let mut before = Vec::new();
        let skip = [host.dir.join("log"), host.dir.join("out")];
        files(&host.dir, &skip, &mut before);
        let run = host.run();
        let name = case.name;
        assert!(run.succeeded(), "{name}: the build script failed:\n{}", run.stderr());

        let mut expected = case.cxx_args.iter().map(|s| s.to_string()).collect::<Vec<_>>();
        expected.extend(cl_args(&run, CL_DEFAULTS, "/MD", &[], &[]));
        assert_eq!(run.args(case.cl), expected, "{name}: arguments of {}", case.cl);
        let lib_args = [
            "/nologo".into(),
            format!("/OUT:{}", run.out("tandril_core.lib")),
            run.out("tandril_core.obj"),
        ];
        assert_eq!(run.args(case.lib), lib_args, "{name}: arguments of {}", case.lib);
        for other in host.made.borrow().keys() {
            let tool = other.starts_with("cl-") || other.starts_with("lib-");
            assert!(
                !tool || other == case.cl || other == case.lib || !run.ran(other),
                "{name}: {other} ran too"
            );
        }

        let path = std::env::join_paths(&host.path)
            .expect("PATH")
            .into_string()
            .expect("PATH");
        let environment = |var: &str| {
            host.env
                .get(var)
                .map_or("(unset)".into(), |i| i.to_string_lossy().into_owned())
        };
        match case.found {
            None => {
                assert!(
                    !run.ran("vswhere"),
                    "{name}: vswhere.exe ran though a compiler was at hand"
                );
                for var in ["INCLUDE", "LIB", "PATH"] {
                    let expected = if var == "PATH" { path.clone() } else { environment(var) };
                    for tool in [case.cl, case.lib] {
                        assert_eq!(
                            run.env(tool, var),
                            expected,
                            "{name}: {var} of {tool} must be the environment's"
                        );
                    }
                }
            }
            Some((toolset, kits)) => {
                let arm64 = environment("CARGO_CFG_TARGET_ARCH") == "aarch64";
                let vswhere = format!(
                    "-products * -requires Microsoft.VisualStudio.Component.VC.Tools.{} -property installationPath",
                    if arm64 { "ARM64" } else { "x86.x64" }
                );
                assert_eq!(run.args("vswhere").join(" "), vswhere, "{name}: vswhere.exe arguments");
                let key = r"HKLM\SOFTWARE\Microsoft\Windows Kits\Installed Roots";
                let reg = ["query", key, "/v", "KitsRoot10", "/reg:32"];
                assert_eq!(run.args("reg"), reg, "{name}: reg arguments");
                // MSVC/<version>/bin/Host<host>/<target>/cl.exe
                let bin = host.made.borrow()[toolset].parent().expect("bin").to_path_buf();
                let folder = |dir: &Path| dir.file_name().and_then(|n| n.to_str()).expect("folder").to_string();
                let (target, tools_host) = (folder(&bin), folder(bin.parent().expect("host")));
                let msvc = bin.ancestors().nth(3).expect("tools folder");
                let (kits, sdk) = kits(&host);
                let sdk_dir = |kind: &str, part: &str| kits.join(kind).join(sdk).join(part).display().to_string();
                let include = [
                    msvc.join("include").display().to_string(),
                    sdk_dir("Include", "ucrt"),
                    sdk_dir("Include", "um"),
                    sdk_dir("Include", "shared"),
                ]
                .join(";");
                let lib = [
                    msvc.join("lib").join(&target).display().to_string(),
                    sdk_dir("Lib", &format!("ucrt/{target}")),
                    sdk_dir("Lib", &format!("um/{target}")),
                ]
                .join(";");
                // A toolset for another target also has its host's own folder
                // on the PATH, for the DLLs its tools load.
                let mut dirs = vec![bin.clone()];
                let own = &tools_host["Host".len()..];
                if own != target {
                    dirs.push(msvc.join("bin").join(&tools_host).join(own));
                }
                let dirs = std::env::join_paths(dirs).expect("PATH").into_string().expect("PATH");
                for tool in [case.cl, case.lib] {
                    assert_eq!(run.env(tool, "INCLUDE"), include, "{name}: INCLUDE given to {tool}");
                    assert_eq!(run.env(tool, "LIB"), lib, "{name}: LIB given to {tool}");
                    assert_eq!(
                        run.env(tool, "PATH"),
                        format!("{dirs}:{path}"),
                        "{name}: PATH given to {tool}"
                    );
                }
            }
        }

        let out = host.dir.join("out");
        let lines = format!(
            "cargo:rustc-link-search=native={}\ncargo:rustc-link-lib=static=tandril_core\n",
            out.display()
        );
        assert!(run.stdout().contains(&lines), "{name}: cargo lines:\n{}", run.stdout());
        for var in ["INCLUDE", "VSCMD_ARG_TGT_ARCH", "VCINSTALLDIR", "VSINSTALLDIR"] {
            assert!(run.watches(var), "{name}: {var} not watched");
        }
        let mut made: Vec<String> = fs::read_dir(&out)
            .expect("OUT_DIR")
            .map(|e| e.expect("entry").file_name().into_string().expect("name"))
            .collect();
        made.sort();
        assert_eq!(made, ["tandril_core.lib", "tandril_core.obj"], "{name}: OUT_DIR");
        let mut after = Vec::new();
        files(&host.dir, &skip, &mut after);
        assert_eq!(after, before, "{name}: the build script wrote outside OUT_DIR");
    }
}

#[test]
fn the_flags_follow_the_profile_the_c_runtime_and_cxxflags() {
    /// Variables set; the flags CRATE_CC_NO_DEFAULTS drops, the runtime
    /// flag and CXXFLAGS, which come before `/std:c++17`; the C++ library
    /// linked.
    struct Case {
        name: &'static str,
        vars: &'static [(&'static str, &'static str)],
        defaults: &'static [&'static str],
        crt: &'static str,
        extra: &'static [&'static str],
        stdlib: Option<&'static str>,
    }
    let case = |name, vars, defaults, crt, extra, stdlib| Case {
        name,
        vars,
        defaults,
        crt,
        extra,
        stdlib,
    };
    let cases = [
        case("dynamic-crt", &[], CL_DEFAULTS, "/MD", &[], None),
        case(
            "static-crt",
            &[("CARGO_CFG_TARGET_FEATURE", "crt-static,fxsr,sse,sse2")],
            CL_DEFAULTS,
            "/MT",
            &[],
            None,
        ),
        // cl.exe has no -O3 and no -Os: cc's equivalents.
        case(
            "opt-level-1",
            &[("OPT_LEVEL", "1")],
            &["/nologo", "/O1"],
            "/MD",
            &[],
            None,
        ),
        case(
            "opt-level-s",
            &[("OPT_LEVEL", "s")],
            &["/nologo", "/O1"],
            "/MD",
            &[],
            None,
        ),
        case(
            "opt-level-z",
            &[("OPT_LEVEL", "z")],
            &["/nologo", "/O1"],
            "/MD",
            &[],
            None,
        ),
        case(
            "opt-level-2",
            &[("OPT_LEVEL", "2")],
            &["/nologo", "/O2"],
            "/MD",
            &[],
            None,
        ),
        case(
            "opt-level-3-debug",
            &[("OPT_LEVEL", "3"), ("DEBUG", "true")],
            &["/nologo", "/O2", "/Z7"],
            "/MD",
            &[],
            None,
        ),
        case(
            "no-defaults",
            &[("CRATE_CC_NO_DEFAULTS", "1"), ("OPT_LEVEL", "3")],
            &[],
            "/MD",
            &[],
            None,
        ),
        case(
            "fault-injection-and-cxxflags",
            &[("CARGO_CFG_TANDRIL_FAULT_INJECTION", ""), ("CXXFLAGS", " /O2  /W4 ")],
            CL_DEFAULTS,
            "/MD",
            &["/O2", "/W4"],
            None,
        ),
        case(
            "host-cxxflags-before-cxxflags",
            &[("HOST_CXXFLAGS", "/W4"), ("CXXFLAGS", "/WX")],
            CL_DEFAULTS,
            "/MD",
            &["/W4"],
            None,
        ),
        case(
            "cxxstdlib",
            &[("CXXSTDLIB", "c++")],
            CL_DEFAULTS,
            "/MD",
            &[],
            Some("c++"),
        ),
    ];
    for Case {
        name,
        vars,
        defaults,
        crt,
        extra,
        stdlib,
    } in cases
    {
        let mut host = Host::new(name);
        host.visual_studio().default_kits().no_registry();
        for (key, value) in vars {
            host.set(key, value);
        }
        let run = host.run();
        assert!(run.succeeded(), "{name}: the build script failed:\n{}", run.stderr());
        let fault = vars.iter().any(|v| v.0 == "CARGO_CFG_TANDRIL_FAULT_INJECTION");
        let defines: &[&str] = if fault { &["/DTANDRIL_FAULT_INJECTION"] } else { &[] };
        assert_eq!(
            run.args("cl-Hostx64-x64"),
            cl_args(&run, defaults, crt, extra, defines),
            "{name}: compiler arguments"
        );
        assert_eq!(run.stdlib().as_deref(), stdlib, "{name}: C++ standard library linked");
    }
}

#[test]
fn a_missing_or_failing_toolset_gets_a_message_that_says_what_to_do() {
    const INSTALL: &str = "Build from the x64 Native Tools Command Prompt for VS (`vcvarsall.bat x64`), install the \
                           Desktop development with C++ workload of Visual Studio or its Build Tools, or set CXX and AR";
    type Case = (&'static str, fn(&mut Host), &'static [&'static str]);
    let cases: &[Case] = &[
        (
            "nothing-installed",
            |h| {
                h.no_registry();
            },
            &[
                "found no compiler (CXX is not set): there is no cl.exe on the PATH (as in a Developer Command Prompt)",
                "Installer/vswhere.exe could not be run",
                INSTALL,
            ],
        ),
        (
            "vswhere-finds-nothing",
            |h| {
                h.prompt().unset("INCLUDE");
                h.tool(&h.pf().join("Microsoft Visual Studio/Installer/vswhere.exe"), "vswhere", "exit 0");
            },
            &[
                "/prompt/cl.exe is on the PATH outside a developer prompt (VCINSTALLDIR, VSINSTALLDIR and INCLUDE are \
                 not set)",
                "vswhere.exe reports no Visual Studio with the C++ tools",
                INSTALL,
            ],
        ),
        (
            "no-sdk",
            |h| {
                h.visual_studio().no_registry();
            },
            &["there is no Windows 10 or 11 SDK under", "/pf/Windows Kits/10", INSTALL],
        ),
        (
            "cxx-without-ar",
            |h| {
                h.no_registry();
                let cl = h.dir.join("own/clang-cl.exe");
                h.cl(&cl, "cl-own");
                h.set("CXX", cl);
            },
            &["found no archiver (AR is not set)", INSTALL],
        ),
        (
            "compiler-without-cpp17",
            |h| {
                let cl = h.dir.join("old/cl.exe");
                let body = "echo 'core.cc'; echo 'core.cc(6): fatal error C1189: #error:  tandril-needs-cpp17: the core is C++17'; exit 2";
                h.tool(&cl, "cl-old", body);
                h.set("CXX", cl).set("AR", "lib.exe");
            },
            &[
                "/old/cl.exe` (from CXX=",
                "/old/cl.exe\") does not accept C++17; set CXX to one (Visual Studio 2017 15.7 or later, or clang-cl 7 or later)",
                "core.cc(6): fatal error C1189",
            ],
        ),
        (
            "x86-prompt-without-visual-studio",
            |h| {
                h.no_registry().prompt().set("INCLUDE", "C:\\VC\\include");
                h.set("VSCMD_ARG_TGT_ARCH", "x86");
            },
            &[
                "/prompt/cl.exe on the PATH builds for x86 (VSCMD_ARG_TGT_ARCH=\"x86\"), not for this host's x64",
                INSTALL,
            ],
        ),
        (
            "nonsense-prompt-arch",
            |h| {
                h.no_registry().prompt().set("INCLUDE", "C:\\VC\\include");
                h.set("VSCMD_ARG_TGT_ARCH", "  itanium ");
            },
            &["builds for itanium (VSCMD_ARG_TGT_ARCH=\"  itanium \"), not for this host's x64"],
        ),
        (
            "x86-build-script-with-an-x64-prompt",
            |h| {
                let x64 = h.bin("Hostx64", "x64");
                h.cl(&x64.join("cl.exe"), "cl-x64");
                h.no_registry().set("INCLUDE", "C:\\VC\\include");
                h.path.push(x64);
                h.set("CARGO_CFG_TARGET_ARCH", "x86")
                    .set("PROCESSOR_ARCHITECTURE", "x86")
                    .set("PROCESSOR_ARCHITEW6432", "AMD64");
            },
            &[
                "/Hostx64/x64/cl.exe on the PATH builds for x64 (by its folder, x64), not for this host's x86",
                "Build from the x64_x86 Cross Tools Command Prompt for VS (`vcvarsall.bat x64_x86`)",
            ],
        ),
        (
            // Each Visual Studio passed over is named once, the prompt's own
            // first, though vswhere.exe reports it too.
            "no-instance-has-the-tools-for-an-arm64-host",
            |h| {
                let own = h.instance("2019/Community", "14.29.30133", "2019-", &[("Hostx64", "x64")]);
                let empty = h.pf().join("Microsoft Visual Studio/2017/Empty");
                fs::create_dir_all(&empty).expect("install");
                h.vswhere(&[own.as_path(), empty.as_path()]);
                h.set("VSINSTALLDIR", format!("{}/", own.display()));
                h.set("PROCESSOR_ARCHITECTURE", "ARM64")
                    .set("CARGO_CFG_TARGET_ARCH", "aarch64");
            },
            &[
                "found no compiler (CXX is not set): there is no cl.exe on the PATH (as in a Developer Command Prompt), \
                 and Visual Studio at ",
                "/2019/Community has no ",
                "/2019/Community/VC/Tools/MSVC/14.29.30133/bin/Hostarm64/arm64/cl.exe or ",
                "/2019/Community/VC/Tools/MSVC/14.29.30133/bin/Hostx86/arm64/cl.exe, and /",
                "/2017/Empty/VC/Auxiliary/Build/Microsoft.VCToolsVersion.default.txt could not be read",
                "Build from the ARM64 Native Tools Command Prompt for VS (`vcvarsall.bat arm64`)",
            ],
        ),
        (
            "empty-cxx",
            |h| {
                h.set("CXX", "");
            },
            &["found no compiler (CXX is not set)"],
        ),
        (
            "ar-of-spaces",
            |h| {
                let cl = h.dir.join("own/clang-cl.exe");
                h.cl(&cl, "cl-own");
                h.set("CXX", cl).set("AR", "   ");
            },
            &["AR=\"   \" names no program; unset it, or set it to an archiver"],
        ),
    ];
    for &(name, setup, fragments) in cases {
        let mut host = Host::new(name);
        setup(&mut host);
        let run = host.run();
        assert_eq!(
            run.output.status.code(),
            Some(1),
            "{name}: exit status; stderr:\n{}",
            run.stderr()
        );
        let stderr = run.stderr();
        assert_eq!(
            stderr.lines().filter(|l| l.starts_with("error: ")).count(),
            1,
            "{name}: one message:\n{stderr}"
        );
        // Once each: a message names every place it passed over once.
        for fragment in fragments {
            assert_eq!(
                stderr.matches(fragment).count(),
                1,
                "{name}: the message has {fragment:?} other than once:\n{stderr}"
            );
        }
        assert!(
            !run.stdout().contains("rustc-link"),
            "{name}: link lines after a failure"
        );
        // A failed build script runs again anyway: the message stands alone.
        assert!(
            !run.stdout().contains("rerun-if"),
            "{name}: rerun lines after a failure:\n{}",
            run.stdout()
        );
    }
}

/// The stand-ins of a Unix host, by the ids their logs carry: compilers,
/// compiler caches and a target compiler on the PATH, and a compiler under
/// a folder with a space.
const UNIX_COMPILERS: [&str; 7] = ["c++", "g++", "clang++", "target-g++", "spaced", "ccache", "sccache"];
const HOST: &str = "x86_64-unknown-linux-gnu";

impl Host {
    /// A Linux host whose `sys/` holds the stand-ins: each compiler writes
    /// the object `-o` names, each archiver the library; the caches run the
    /// rest of their command line; the target compiler fails as one would.
    fn unix(name: &str) -> Host {
        let mut host = Host::new(name);
        host.set("CARGO_CFG_TARGET_ENV", "gnu").set("TARGET", HOST);
        let compiler = "while [ $# -gt 0 ]; do [ \"$1\" = -o ] && : > \"$2\"; shift; done";
        let sys = host.dir.join("sys");
        for name in ["c++", "g++", "clang++"] {
            host.tool(&sys.join(name), name, compiler);
        }
        host.tool(&host.dir.join("my tools/g++"), "spaced", compiler);
        // Cross compilers: one writes an aarch64 ELF header, one refuses the
        // host's -m64 as aarch64 g++ does; both name their machine.
        let dump = "[ \"$1\" = -dumpmachine ] && { echo aarch64-linux-gnu; exit 0; }";
        host.tool(
            &sys.join("target-g++"),
            "target-g++",
            &format!(
                "{dump}\nwhile [ $# -gt 0 ]; do [ \"$1\" = -o ] && printf                  '\\177ELF\\002\\001\\001\\000\\000\\000\\000\\000\\000\\000\\000\\000\\001\\000\\267\\000' > \"$2\"; shift; done"
            ),
        );
        host.tool(
            &sys.join("arm-g++"),
            "arm-g++",
            &format!(
                "{dump}\necho \"arm-g++: error: unrecognized command-line option \u{2018}-m64\u{2019}\" >&2; exit 1"
            ),
        );
        host.tool(
            &sys.join("c-g++"),
            "c-g++",
            "echo \"cc1: warning: command-line option '-std=c++17' is valid for C++/ObjC++ but not for C\" >&2; \
             echo 'core.cc:1:1: error: unknown type name' >&2; exit 1",
        );
        host.tool(
            &sys.join("broken-g++"),
            "broken-g++",
            "for a; do case $a in -f*) echo \"g++: error: unrecognized option '$a'\" >&2;; esac; done; exit 1",
        );
        for name in ["ccache", "sccache"] {
            host.tool(&sys.join(name), name, "exec \"$@\"");
        }
        host.tool(&sys.join("killed-g++"), "killed-g++", "kill -9 $$");
        // Builds for the host unless told -m32 or --target=i686..., as
        // x86_64 g++ or clang++ does.
        let elf32 = "printf '\\177ELF\\001\\001\\001\\000\\000\\000\\000\\000\\000\\000\\000\\000\\001\\000\\003\\000'";
        host.tool(
            &sys.join("multi-g++"),
            "multi-g++",
            &format!(
                "[ \"$1\" = -dumpmachine ] && {{ echo x86_64-linux-gnu; exit 0; }}\nm32=\nfor a; do case $a in -m32|--target=i686*) \
                 m32=1;; esac; done\nwhile [ $# -gt 0 ]; do [ \"$1\" = -o ] && {{ if [ -n \"$m32\" ]; then {elf32} > \"$2\"; \
                 else : > \"$2\"; fi; }}; shift; done"
            ),
        );
        host.tool(
            &sys.join("broken-ar"),
            "broken-ar",
            "echo 'ar: read-only file system' >&2; exit 1",
        );
        for name in ["ar", "llvm-ar", "gar"] {
            host.tool(&sys.join(name), name, "printf '!<arch>\\n' > \"$2\"");
        }
        host
    }
}

/// The flags the build script gives by default before `-fPIC`: the ones
/// CRATE_CC_NO_DEFAULTS drops.
const GNU_DEFAULTS: &[&str] = &["-O0", "-fvisibility=hidden", "-fvisibility-inlines-hidden"];

#[test]
fn other_hosts_read_the_variables_as_cc_does() {
    /// Variables set (`{dir}` is the host's folder); the stand-ins that run,
    /// a compiler cache first; the compiler's arguments from CXX, the flags
    /// CRATE_CC_NO_DEFAULTS drops and those that come after `-I core`; the
    /// archiver, and the C++ library linked.
    /// `target` is the target flags after the defaults, when not the
    /// host's (`-m64`, `--target=<host>` for clang); `warning` what
    /// `cargo:warning` says, if anything. `{not-utf-8}` in a value is the
    /// byte 0xFF.
    struct Case {
        name: &'static str,
        vars: &'static [(&'static str, &'static str)],
        ran: &'static [&'static str],
        lead: &'static [&'static str],
        defaults: &'static [&'static str],
        target: &'static [&'static str],
        user: &'static [&'static str],
        ar: &'static str,
        stdlib: Option<&'static str>,
        warning: &'static str,
    }
    const fn case(name: &'static str, vars: &'static [(&'static str, &'static str)]) -> Case {
        Case {
            name,
            vars,
            ran: &["c++"],
            lead: &[],
            defaults: GNU_DEFAULTS,
            target: &[],
            user: &[],
            ar: "ar",
            stdlib: Some("stdc++"),
            warning: "",
        }
    }
    const fn opt(name: &'static str, vars: &'static [(&'static str, &'static str)], level: &'static str) -> Case {
        Case {
            defaults: match level.as_bytes() {
                b"-g" => &[
                    "-O0",
                    "-g",
                    "-fno-omit-frame-pointer",
                    "-fvisibility=hidden",
                    "-fvisibility-inlines-hidden",
                ],
                b"-O1" => &["-O1", "-fvisibility=hidden", "-fvisibility-inlines-hidden"],
                b"-O2" => &["-O2", "-fvisibility=hidden", "-fvisibility-inlines-hidden"],
                b"-O3" => &["-O3", "-fvisibility=hidden", "-fvisibility-inlines-hidden"],
                b"-Os" => &["-Os", "-fvisibility=hidden", "-fvisibility-inlines-hidden"],
                _ => &["-Oz", "-fvisibility=hidden", "-fvisibility-inlines-hidden"],
            },
            ..case(name, vars)
        }
    }
    let cases = [
        case("defaults", &[]),
        Case {
            ran: &["g++"],
            ..case("cross-setup", &[("CXX", "target-g++"), ("HOST_CXX", "g++")])
        },
        Case {
            ran: &["clang++"],
            ..case(
                "triple-first",
                &[
                    ("CXX_x86_64-unknown-linux-gnu", "clang++"),
                    ("CXX_x86_64_unknown_linux_gnu", "g++"),
                    ("HOST_CXX", "target-g++"),
                    ("CXX", "target-g++"),
                ],
            )
        },
        Case {
            ran: &["clang++"],
            ..case(
                "underscored-triple-before-host",
                &[("CXX_x86_64_unknown_linux_gnu", "clang++"), ("HOST_CXX", "target-g++")],
            )
        },
        Case {
            user: &["-DA", "-DB"],
            ..case(
                "flags-by-triple",
                &[
                    ("CXXFLAGS_x86_64-unknown-linux-gnu", " -DA  -DB "),
                    ("CXXFLAGS_x86_64_unknown_linux_gnu", "-DU"),
                    ("HOST_CXXFLAGS", "-DH"),
                    ("CXXFLAGS", "-DP"),
                ],
            )
        },
        Case {
            user: &["-O2", "-g"],
            ..case(
                "host-flags-before-plain",
                &[("HOST_CXXFLAGS", "-O2 -g"), ("CXXFLAGS", "-DP")],
            )
        },
        Case {
            user: &["-std=c++14", "-std=gnu++17"],
            ..case("a-later-standard-wins", &[("CXXFLAGS", "-std=c++14 -std=gnu++17")])
        },
        // The core's own -std=c++17 comes after the user's flags, as a cc
        // crate's own flags do, so an older standard there does no harm.
        Case {
            user: &["-O2", "-std=c++14"],
            ..case("cxxflags-cpp14", &[("CXXFLAGS", "-O2 -std=c++14")])
        },
        Case {
            user: &["-ansi"],
            ..case("host-cxxflags-ansi", &[("HOST_CXXFLAGS", "-ansi"), ("CXXFLAGS", "-DP")])
        },
        Case {
            ar: "llvm-ar",
            ..case(
                "archiver-by-triple",
                &[
                    ("AR_x86_64_unknown_linux_gnu", "llvm-ar"),
                    ("HOST_AR", "no-such-ar"),
                    ("AR", "no-such-ar"),
                ],
            )
        },
        Case {
            ar: "llvm-ar",
            ..case("host-archiver", &[("HOST_AR", "llvm-ar"), ("AR", "no-such-ar")])
        },
        Case {
            stdlib: Some("c++"),
            ..case(
                "stdlib-by-triple",
                &[("CXXSTDLIB_x86_64-unknown-linux-gnu", "c++"), ("CXXSTDLIB", "stdc++")],
            )
        },
        Case {
            stdlib: None,
            ..case(
                "empty-host-stdlib-links-none",
                &[("HOST_CXXSTDLIB", ""), ("CXXSTDLIB", "c++")],
            )
        },
        Case {
            ran: &["spaced"],
            ..case("a-path-with-a-space", &[("CXX", "{dir}/my tools/g++")])
        },
        Case {
            ran: &["g++"],
            lead: &["-m64", "-pipe"],
            ..case("program-and-arguments", &[("CXX", "g++ -m64 -pipe")])
        },
        Case {
            ran: &["ccache", "clang++"],
            lead: &["-m64"],
            ..case(
                "cache-in-cxx",
                &[("CXX", "ccache clang++ -m64"), ("RUSTC_WRAPPER", "sccache")],
            )
        },
        Case {
            ran: &["sccache", "c++"],
            ..case("rustc-wrapper", &[("RUSTC_WRAPPER", "{dir}/sys/sccache")])
        },
        Case {
            ran: &["sccache", "g++"],
            ..case("rustc-wrapper-and-cxx", &[("RUSTC_WRAPPER", "sccache"), ("CXX", "g++")])
        },
        case("rustc-wrapper-not-a-cache", &[("RUSTC_WRAPPER", "{dir}/sys/ccache")]),
        // cc takes a CXX that names a file as it is, without RUSTC_WRAPPER.
        Case {
            ran: &["spaced"],
            ..case(
                "rustc-wrapper-and-a-path",
                &[("RUSTC_WRAPPER", "sccache"), ("CXX", "{dir}/my tools/g++")],
            )
        },
        // cc's target flag comes after CXX's own, so the objects are the
        // host's whatever CXX asks.
        Case {
            ran: &["g++"],
            lead: &["-m32"],
            ..case("m32-in-cxx", &[("CXX", "g++ -m32")])
        },
        Case {
            ran: &["clang++"],
            lead: &["--target=aarch64-linux-gnu"],
            ..case("clang-target-in-cxx", &[("CXX", "clang++ --target=aarch64-linux-gnu")])
        },
        Case {
            target: &["-m32", "-march=i686"],
            ..case("i686-host", &[("TARGET", "i686-unknown-linux-gnu")])
        },
        Case {
            target: &["-march=armv7-a", "-mfpu=vfpv3-d16"],
            ..case("armv7-host", &[("TARGET", "armv7-unknown-linux-gnueabihf")])
        },
        Case {
            ran: &["clang++"],
            target: &["--target=riscv64-unknown-linux-gnu"],
            ..case(
                "clang-on-riscv64gc",
                &[("TARGET", "riscv64gc-unknown-linux-gnu"), ("CXX", "clang++")],
            )
        },
        Case {
            ran: &["g++"],
            ar: "gar",
            ..case("illumos", &[("TARGET", "x86_64-unknown-illumos")])
        },
        // Passed over as cc passes them over: a CXX without a word gives
        // the default compiler, a value that is not UTF-8 the next name.
        Case {
            warning: "CXX_x86_64_unknown_linux_gnu=\"\" names no program and is passed over",
            ..case(
                "empty-cxx-by-triple",
                &[("CXX_x86_64_unknown_linux_gnu", ""), ("CXX", "g++")],
            )
        },
        Case {
            warning: "HOST_CXX=\" \\t \" names no program and is passed over",
            ..case("blank-host-cxx", &[("HOST_CXX", " \t "), ("CXX", "g++")])
        },
        Case {
            warning: "CXX=\"\" names no program and is passed over",
            ..case("empty-cxx", &[("CXX", "")])
        },
        // cc splits CXX at Unicode blanks: one alone is no program either.
        Case {
            warning: "HOST_CXX=\"\\u{a0}\" names no program and is passed over",
            ..case("no-break-space-host-cxx", &[("HOST_CXX", "\u{a0}"), ("CXX", "g++")])
        },
        Case {
            warning: "CXX=\"\\u{b}\" names no program and is passed over",
            ..case("vertical-tab-cxx", &[("CXX", "\u{b}")])
        },
        Case {
            ran: &["g++"],
            warning: "HOST_CXX=\"g\\xFFg\" is not valid UTF-8 and is passed over",
            ..case("host-cxx-not-utf-8", &[("HOST_CXX", "g{not-utf-8}g"), ("CXX", "g++")])
        },
        // cc splits flags at ASCII whitespace only: not at a vertical tab
        // nor a no-break space.
        Case {
            user: &["-DA\u{b}-DB", "-DC\u{a0}-DD", "-DE"],
            ..case(
                "flags-split-at-ascii-blanks",
                &[("CXXFLAGS", "-DA\u{b}-DB\t-DC\u{a0}-DD\n-DE")],
            )
        },
        Case {
            stdlib: Some("static=stdc++"),
            ..case("stdlib-static", &[("CXXSTDLIB", "static=stdc++")])
        },
        // Link modifiers are passed on to cargo, as cc passes them.
        Case {
            stdlib: Some("dylib:+verbatim=libstdc++.so.6"),
            ..case("stdlib-verbatim", &[("CXXSTDLIB", "dylib:+verbatim=libstdc++.so.6")])
        },
        Case {
            stdlib: Some("static:+whole-archive,-bundle=stdc++"),
            ..case(
                "stdlib-modifiers",
                &[("CXXSTDLIB", "static:+whole-archive,-bundle=stdc++")],
            )
        },
        Case {
            stdlib: Some("stdc++"),
            ..case("stdlib-dylib-with-blanks", &[("HOST_CXXSTDLIB", " dylib=stdc++ ")])
        },
        Case {
            stdlib: Some("c++"),
            ..case("stdlib-with-blanks", &[("CXXSTDLIB", "\tc++ ")])
        },
        opt("opt-level-1", &[("OPT_LEVEL", "1")], "-O1"),
        opt("opt-level-2", &[("OPT_LEVEL", "2")], "-O2"),
        opt("opt-level-3", &[("OPT_LEVEL", "3"), ("DEBUG", "false")], "-O3"),
        opt("opt-level-s", &[("OPT_LEVEL", "s")], "-Os"),
        // GCC before 12 has no -Oz; cc gives it -Os.
        opt("opt-level-z-gcc", &[("OPT_LEVEL", "z")], "-Os"),
        Case {
            ran: &["clang++"],
            ..opt("opt-level-z-clang", &[("OPT_LEVEL", "z"), ("CXX", "clang++")], "-Oz")
        },
        opt("debug", &[("OPT_LEVEL", "0"), ("DEBUG", "true")], "-g"),
        Case {
            defaults: &[],
            ..case(
                "no-defaults",
                &[("CRATE_CC_NO_DEFAULTS", ""), ("OPT_LEVEL", "3"), ("DEBUG", "true")],
            )
        },
        Case {
            user: &["-DX"],
            ..case(
                "fault-injection",
                &[("CARGO_CFG_TANDRIL_FAULT_INJECTION", ""), ("CXXFLAGS", "-DX")],
            )
        },
    ];
    let core = Path::new(MANIFEST_DIR).join("core");
    for case in &cases {
        let name = case.name;
        let mut host = Host::unix(name);
        let dir = host.dir.display().to_string();
        for (key, value) in case.vars {
            use std::os::unix::ffi::OsStringExt;
            let value = value.replace("{dir}", &dir).replace("{not-utf-8}", "\u{0}");
            let bytes = value.bytes().map(|b| if b == 0 { 0xff } else { b }).collect();
            host.set(key, OsString::from_vec(bytes));
        }
        let run = host.run();
        assert!(run.succeeded(), "{name}: the build script failed:\n{}", run.stderr());
        let triple = case.vars.iter().find(|v| v.0 == "TARGET").map_or(HOST, |v| v.1);
        let warnings: Vec<String> = run
            .stdout()
            .lines()
            .filter_map(|l| l.strip_prefix("cargo:warning="))
            .map(String::from)
            .collect();
        if case.warning.is_empty() {
            assert!(warnings.is_empty(), "{name}: warnings {warnings:?}");
        } else {
            assert!(
                warnings.len() == 1 && warnings[0].contains(case.warning),
                "{name}: warnings {warnings:?}, not one with {:?}",
                case.warning
            );
        }

        let object = run.out("tandril_core.o");
        let mut expected: Vec<String> = case.lead.iter().map(|s| s.to_string()).collect();
        expected.extend(case.defaults.iter().map(|s| s.to_string()));
        let clang = case.ran.last() == Some(&"clang++");
        if !case.target.is_empty() {
            expected.extend(case.target.iter().map(|s| s.to_string()));
        } else if !case.defaults.is_empty() {
            expected.push(if clang {
                format!("--target={triple}")
            } else {
                "-m64".into()
            });
        }
        expected.push("-fPIC".into());
        expected.extend(case.user.iter().map(|s| s.to_string()));
        expected.extend(["-std=c++17".into(), "-I".into(), core.display().to_string()]);
        if case.vars.iter().any(|v| v.0 == "CARGO_CFG_TANDRIL_FAULT_INJECTION") {
            expected.push("-DTANDRIL_FAULT_INJECTION".into());
        }
        expected.extend([
            "-c".into(),
            core.join("core.cc").display().to_string(),
            "-o".into(),
            object.clone(),
        ]);
        let compiler = case.ran.last().expect("a compiler");
        assert_eq!(run.args(compiler), expected, "{name}: arguments of {compiler}");
        if let [cache, _] = case.ran {
            let through = run.args(cache);
            assert!(
                through[0].ends_with(compiler.trim_start_matches("spaced")),
                "{name}: {cache} runs {through:?}"
            );
            assert_eq!(through[1..], expected[..], "{name}: arguments through {cache}");
        }
        for other in UNIX_COMPILERS {
            assert!(case.ran.contains(&other) || !run.ran(other), "{name}: {other} ran too");
        }
        assert_eq!(
            run.args(case.ar),
            ["crs".to_string(), run.out("libtandril_core.a"), object],
            "{name}: arguments of {}",
            case.ar
        );
        assert_eq!(
            run.stdlib().as_deref(),
            case.stdlib,
            "{name}: C++ standard library linked"
        );
        for var in ["CXX", "CXXFLAGS", "AR", "CXXSTDLIB"] {
            for watched in [
                format!("{var}_{triple}"),
                format!("{var}_{}", triple.replace('-', "_")),
                format!("HOST_{var}"),
                var.to_string(),
            ] {
                assert!(run.watches(&watched), "{name}: {watched} is not watched");
            }
        }
        for watched in ["RUSTC_WRAPPER", "CRATE_CC_NO_DEFAULTS"] {
            assert!(run.watches(watched), "{name}: {watched} is not watched");
        }
        assert!(!run.watches("INCLUDE"), "{name}: INCLUDE is watched on MSVC only");
    }
}

#[test]
fn hosts_not_here_get_ccs_environment_and_tools() {
    /// Variables set; stand-ins on the PATH besides the host's own (each
    /// a compiler, unless its name ends in `ar` or is `xcrun`, which prints
    /// `{dir}/MacOSX.sdk`); the compiler and archiver that run, flags the
    /// compiler must and must not get, what the compiler's environment
    /// holds (`(unset)` for nothing) and whether xcrun runs.
    struct Case {
        name: &'static str,
        vars: &'static [(&'static str, &'static str)],
        tools: &'static [&'static str],
        cxx: &'static str,
        ar: &'static str,
        given: &'static [&'static str],
        not_given: &'static [&'static str],
        sdkroot: &'static str,
        iphoneos: &'static str,
        xcrun: bool,
    }
    const MAC: &[(&str, &str)] = &[
        ("TARGET", "aarch64-apple-darwin"),
        ("IPHONEOS_DEPLOYMENT_TARGET", "14.0"),
    ];
    const fn case(name: &'static str, vars: &'static [(&'static str, &'static str)]) -> Case {
        Case {
            name,
            vars,
            tools: &["xcrun"],
            cxx: "c++",
            ar: "ar",
            given: &[],
            not_given: &["-DANDROID"],
            sdkroot: "(unset)",
            iphoneos: "(unset)",
            xcrun: false,
        }
    }
    let cases = [
        // Inside an Xcode build for iOS: the macOS SDK from xcrun.
        Case {
            sdkroot: "{dir}/MacOSX.sdk",
            xcrun: true,
            ..case(
                "macos-in-an-ios-build",
                &[
                    ("TARGET", "aarch64-apple-darwin"),
                    ("SDKROOT", "/Xcode/iPhoneOS17.0.sdk"),
                    ("IPHONEOS_DEPLOYMENT_TARGET", "14.0"),
                ],
            )
        },
        Case {
            sdkroot: "/Xcode/MacOSX14.0.sdk",
            ..case(
                "macos-sdk-kept",
                &[("TARGET", "x86_64-apple-darwin"), ("SDKROOT", "/Xcode/MacOSX14.0.sdk")],
            )
        },
        case("macos-without-sdkroot", MAC),
        // Elsewhere the environment is the build's own.
        Case {
            sdkroot: "/Xcode/iPhoneOS17.0.sdk",
            iphoneos: "14.0",
            ..case(
                "linux-leaves-them",
                &[
                    ("SDKROOT", "/Xcode/iPhoneOS17.0.sdk"),
                    ("IPHONEOS_DEPLOYMENT_TARGET", "14.0"),
                ],
            )
        },
        // Android: the NDK's clang first, with -DANDROID and no --target,
        // which its name gives; the triple's archiver.
        Case {
            tools: &[
                "aarch64-linux-android21-clang",
                "aarch64-linux-android-g++",
                "aarch64-linux-android-ar",
            ],
            cxx: "aarch64-linux-android21-clang",
            ar: "aarch64-linux-android-ar",
            given: &["-DANDROID"],
            not_given: &["--target=aarch64-linux-android"],
            ..case("android-ndk-clang", &[("TARGET", "aarch64-linux-android")])
        },
        Case {
            tools: &[
                "arm-linux-androideabi-g++",
                "arm-linux-androideabi-clang++",
                "arm-linux-androideabi-ar",
            ],
            cxx: "arm-linux-androideabi-g++",
            ar: "arm-linux-androideabi-ar",
            given: &["-march=armv7-a", "-mthumb", "-mfloat-abi=softfp"],
            not_given: &["-DANDROID"],
            ..case("android-armv7-gnu", &[("TARGET", "armv7-linux-androideabi")])
        },
        Case {
            tools: &["i686-linux-android-clang++", "i686-linux-android-ar"],
            cxx: "i686-linux-android-clang++",
            ar: "i686-linux-android-ar",
            given: &["-DANDROID"],
            not_given: &["--target=i686-linux-android"],
            ..case("android-clang-by-triple", &[("TARGET", "i686-linux-android")])
        },
        // CXX and AR still come first.
        Case {
            tools: &["aarch64-linux-android21-clang", "aarch64-linux-android-ar"],
            cxx: "g++",
            ..case(
                "android-with-cxx-and-ar",
                &[("TARGET", "aarch64-linux-android"), ("CXX", "g++"), ("AR", "ar")],
            )
        },
    ];
    for case in &cases {
        let name = case.name;
        let mut host = Host::unix(name);
        let dir = host.dir.display().to_string();
        let bin = host.dir.join("bin");
        let compiler = "while [ $# -gt 0 ]; do [ \"$1\" = -o ] && : > \"$2\"; shift; done";
        for tool in case.tools {
            let body = match *tool {
                "xcrun" => format!("echo '{dir}/MacOSX.sdk'"),
                t if t.ends_with("-ar") => "printf '!<arch>\\n' > \"$2\"".to_string(),
                _ => compiler.to_string(),
            };
            host.tool(&bin.join(tool), tool, &body);
        }
        host.path.push(bin);
        for (key, value) in case.vars {
            host.set(key, *value);
        }
        let run = host.run();
        assert!(run.succeeded(), "{name}: the build script failed:\n{}", run.stderr());
        let args = run.args(case.cxx);
        for flag in case.given {
            assert!(args.iter().any(|a| a == flag), "{name}: {flag} not in {args:?}");
        }
        for flag in case.not_given {
            assert!(!args.iter().any(|a| a == flag), "{name}: {flag} in {args:?}");
        }
        let sdkroot = case.sdkroot.replace("{dir}", &dir);
        assert_eq!(run.env(case.cxx, "SDKROOT"), sdkroot, "{name}: the compiler's SDKROOT");
        assert_eq!(
            run.env(case.cxx, "IPHONEOS_DEPLOYMENT_TARGET"),
            case.iphoneos,
            "{name}: the compiler's IPHONEOS_DEPLOYMENT_TARGET"
        );
        assert_eq!(run.ran("xcrun"), case.xcrun, "{name}: whether xcrun ran");
        if case.xcrun {
            assert_eq!(
                run.args("xcrun"),
                ["--show-sdk-path", "--sdk", "macosx"],
                "{name}: xcrun"
            );
        }
        assert_eq!(
            run.env(case.ar, "ZERO_AR_DATE"),
            "1",
            "{name}: the archiver's ZERO_AR_DATE"
        );
        assert_eq!(
            run.env(case.ar, "SDKROOT"),
            case.vars.iter().find(|v| v.0 == "SDKROOT").map_or("(unset)", |v| v.1),
            "{name}: the archiver's SDKROOT"
        );
        for other in ["c++", "g++", "ar"] {
            assert!(
                other == case.cxx || other == case.ar || !run.ran(other),
                "{name}: {other} ran too"
            );
        }
    }

    // An SDK that xcrun cannot find stops the build, naming both.
    let mut host = Host::unix("macos-without-xcrun");
    host.set("TARGET", "x86_64-apple-darwin")
        .set("SDKROOT", "/Xcode/iPhoneOS17.0.sdk");
    let run = host.run();
    assert!(!run.succeeded(), "macos-without-xcrun: the build succeeded");
    assert!(
        run.stderr().contains(
            "error: SDKROOT=\"/Xcode/iPhoneOS17.0.sdk\" is not a macOS SDK, which this host's build needs, and \
             `xcrun --show-sdk-path --sdk macosx` found none (No such file or directory (os error 2)); install the \
             Xcode command line tools, or unset SDKROOT for the build"
        ),
        "macos-without-xcrun: {}",
        run.stderr()
    );
}

#[test]
fn nonsense_in_a_variable_gets_a_message_naming_it() {
    type Case = (
        &'static str,
        &'static [(&'static str, &'static str)],
        &'static [&'static str],
    );
    // A relative path is taken from the package's folder, as cargo runs
    // build scripts there.
    let cases: &[Case] = &[
        (
            "missing-compiler",
            &[("HOST_CXX", "no-such-c++")],
            &[
            "`no-such-c++` (from HOST_CXX=\"no-such-c++\") could not be run (No such file or directory",
            "install one (g++ 8 or later, clang++ 7 or later) or set CXX to one",
        ],
        ),
        (
            "relative-compiler",
            &[("CXX", "tools/g++ -m64")],
            &[concat!("`", env!("CARGO_MANIFEST_DIR"), "/tools/g++` (from CXX=\"tools/g++ -m64\") could not be run")],
        ),
        (
            "a-folder",
            &[("CXX", "..")],
            &["(from CXX=\"..\") could not be run (Permission denied"],
        ),
        (
            "missing-cache",
            &[("RUSTC_WRAPPER", "/nowhere/sccache")],
            &[
            "the compiler cache `/nowhere/sccache` in `/nowhere/sccache c++` (the default compiler, as CXX is not \
             set, through RUSTC_WRAPPER=\"/nowhere/sccache\") could not be run",
        ],
        ),
        (
            "failing-compiler",
            &[("CXX", "broken-g++"), ("CXXFLAGS", "-fbogus")],
            &[
            "compiling the C++ core with `broken-g++` (from CXX=\"broken-g++\"), with CXXFLAGS=\"-fbogus\" failed \
             (exit status: 1):",
            "g++: error: unrecognized option '-fbogus'",
        ],
        ),
        // A compiler for another machine: its object's header, or its
        // refusal of the host's flag, names the variable to set instead.
        (
            "target-compiler",
            &[("CXX", "target-g++")],
            &["error: `target-g++` (from CXX=\"target-g++\") builds 64-bit objects for aarch64-linux-gnu, not for \
               this host, x86_64-unknown-linux-gnu, where the derive runs and links its objects; set HOST_CXX=... or \
               CXX_x86_64_unknown_linux_gnu=... to a C++17 compiler for this host, such as HOST_CXX=c++"],
        ),
        (
            "target-compiler-by-host-name",
            &[("HOST_CXX", "target-g++"), ("CXX", "g++")],
            &["`target-g++` (from HOST_CXX=\"target-g++\") builds 64-bit objects for aarch64-linux-gnu, not for this host, \
               x86_64-unknown-linux-gnu, where the derive runs and links its objects; set HOST_CXX=... to a C++17 \
               compiler for this host, such as HOST_CXX=c++"],
        ),
        (
            "target-flag-refused",
            &[("CXX_x86_64-unknown-linux-gnu", "arm-g++")],
            &["`arm-g++` (from CXX_x86_64-unknown-linux-gnu=\"arm-g++\") builds for aarch64-linux-gnu (it refuses \
               `-m64`, the flag for this host), not for this host, x86_64-unknown-linux-gnu, where the derive runs \
               and links its objects; set CXX_x86_64-unknown-linux-gnu=... to a C++17 compiler"],
        ),
        // Compiling C++ as C mentions -std=c++17 without refusing it.
        (
            "cxx-compiling-c",
            &[("CXX", "c-g++ -x c")],
            &["compiling the C++ core with `c-g++` (from CXX=\"c-g++ -x c\") failed (exit status: 1):\ncc1: warning"],
        ),
        // How the compiler ended, as cc says it.
        (
            "killed-compiler",
            &[("CXX", "killed-g++")],
            &["compiling the C++ core with `killed-g++` (from CXX=\"killed-g++\") failed (signal: 9"],
        ),
        // What cannot be run is the cache, not the compiler behind it.
        (
            "missing-cache-in-cxx",
            &[("CXX", "/nowhere/ccache g++")],
            &["the compiler cache `/nowhere/ccache` in `/nowhere/ccache g++` (from CXX=\"/nowhere/ccache g++\") could \
               not be run (No such file or directory (os error 2)); install it, or leave it out"],
        ),
        // Flags that choose another machine are named, not the compiler.
        (
            "cxxflags-choose-32-bit",
            &[("CXX", "multi-g++"), ("CXXFLAGS", "-O2 -m32")],
            &["`multi-g++` (from CXX=\"multi-g++\") builds 32-bit objects for x86_64-linux-gnu with `-m32` from \
               CXXFLAGS=\"-O2 -m32\", not for this host, x86_64-unknown-linux-gnu, where the derive runs and links \
               its objects; remove it from CXXFLAGS, or set HOST_CXXFLAGS, which is read first, to the flags for \
               builds on this host\n"],
        ),
        (
            "host-cxxflags-choose-a-target",
            &[("CXX", "multi-g++"), ("HOST_CXXFLAGS", "--target=i686-linux-gnu")],
            &["`multi-g++` (from CXX=\"multi-g++\") builds 32-bit objects for x86_64-linux-gnu with \
               `--target=i686-linux-gnu` from HOST_CXXFLAGS=\"--target=i686-linux-gnu\", not for this host, \
               x86_64-unknown-linux-gnu, where the derive runs and links its objects; remove it from HOST_CXXFLAGS\n"],
        ),
        (
            "empty-ar",
            &[("AR", "")],
            &["AR=\"\" names no program; unset it, or set it to an archiver"],
        ),
        (
            "missing-ar",
            &[("HOST_AR", "no-such-ar")],
            &["`no-such-ar` (from HOST_AR=\"no-such-ar\") could not archive the core: it could not be run (No such file"],
        ),
        (
            "failing-ar",
            &[("AR", "broken-ar")],
            &["`broken-ar` (from AR=\"broken-ar\") could not archive the core: exit status: 1:\nar: read-only file system"],
        ),
        (
            "stdlib-with-a-space",
            &[("CXXSTDLIB", "std c++")],
            &["CXXSTDLIB=\"std c++\" is not the name of a library: set it to one, such as stdc++ or c++"],
        ),
        (
            "blank-stdlib",
            &[("HOST_CXXSTDLIB", "  ")],
            &["HOST_CXXSTDLIB=\"  \" is not the name of a library"],
        ),
        (
            "stdlib-of-an-unknown-kind",
            &[("CXXSTDLIB", "whole=stdc++")],
            &["CXXSTDLIB=\"whole=stdc++\" is not the name of a library: set it to one, such as stdc++ or c++, with \
               a kind and link modifiers before it if need be (static=stdc++, dylib:+verbatim=libstdc++.so.6), or \
               to nothing to link none"],
        ),
        (
            "stdlib-modifier-without-a-sign",
            &[("CXXSTDLIB", "dylib:verbatim=libstdc++.so.6")],
            &["CXXSTDLIB=\"dylib:verbatim=libstdc++.so.6\" is not the name of a library"],
        ),
        (
            "opt-level",
            &[("OPT_LEVEL", "fast")],
            &["OPT_LEVEL=\"fast\" is none of the levels cargo gives (0, 1, 2, 3, s, z)"],
        ),
        (
            "debug",
            &[("DEBUG", "")],
            &["DEBUG=\"\" is neither of the values cargo gives (true, false)"],
        ),
    ];
    for &(name, vars, fragments) in cases {
        let mut host = Host::unix(name);
        for (key, value) in vars {
            host.set(key, value);
        }
        let run = host.run();
        let stderr = run.stderr();
        assert_eq!(
            run.output.status.code(),
            Some(1),
            "{name}: exit status; stderr:\n{stderr}"
        );
        assert_eq!(
            stderr.lines().filter(|l| l.starts_with("error: ")).count(),
            1,
            "{name}: one message:\n{stderr}"
        );
        assert!(
            !stderr.contains("panicked"),
            "{name}: the build script panicked:\n{stderr}"
        );
        for fragment in fragments {
            assert!(
                stderr.contains(fragment),
                "{name}: the message lacks {fragment:?}:\n{stderr}"
            );
        }
        assert!(
            !run.stdout().contains("rustc-link"),
            "{name}: link lines after a failure"
        );
        // A failed build script runs again anyway: the message stands alone.
        assert!(
            !run.stdout().contains("rerun-if"),
            "{name}: rerun lines after a failure:\n{}",
            run.stdout()
        );
    }
}

/// A user crate built and run through cargo against this package, with the
/// variables a cross or customised setup sets: the core is built by the
/// host's compiler, whatever CXX names for the target; by a compiler under a
/// folder with a space; and at the level of the build-override profile.
#[test]
fn a_user_crate_builds_through_cargo_as_the_variables_say() {
    let dir = support::scratch("build-script-cargo");
    let log = dir.join("log");
    fs::create_dir_all(&log).expect("log folder");
    let spaced = dir.join("my tools/g++");
    let target = dir.join("bin/aarch64-linux-gnu-g++");
    for (path, body) in [
        (
            &spaced,
            format!(
                "printf '%s\\n' \"$@\" > '{}/spaced.args'\nexec g++ \"$@\"",
                log.display()
            ),
        ),
        (
            &target,
            format!(
                ": > '{}/target.ran'\necho 'not for this host' >&2; exit 1",
                log.display()
            ),
        ),
    ] {
        fs::create_dir_all(path.parent().expect("folder")).expect("tool folder");
        fs::write(path, format!("#!/bin/sh\n{body}\n")).expect("write tool");
        fs::set_permissions(path, fs::Permissions::from_mode(0o755)).expect("make tool executable");
    }
    let user = dir.join("user");
    fs::create_dir_all(user.join("src")).expect("user crate");
    let main = "use tandril::Tandril;\n#[derive(Tandril)]\nenum Roast { Light, #[tandril(alias = \"french\")] Dark }\n\
                fn main() { let r: Roast = \"FRENCH\".parse().unwrap(); println!(\"{r} {:?}\", Roast::variants()); }\n";
    fs::write(user.join("src/main.rs"), main).expect("main.rs");

    let spaced_cxx = spaced.display().to_string();
    /// A name, the variables set and the build-override profile.
    type Case<'a> = (&'a str, Vec<(&'a str, String)>, &'a str);
    let mut cases: Vec<Case> = vec![
        (
            "cross",
            vec![("CXX", target.display().to_string()), ("HOST_CXX", "g++".into())],
            "",
        ),
        ("spaced", vec![("CXX", spaced_cxx.clone())], ""),
        (
            "opt-level-3",
            vec![("CXX", spaced_cxx)],
            "[profile.dev.build-override]\nopt-level = 3\n",
        ),
        // The core's -std=c++17 comes after the user's flags, as with cc.
        (
            "older-standard-in-cxxflags",
            vec![("CXXFLAGS", "-std=c++14 -ansi".into())],
            "",
        ),
    ];
    // BUILDING.md's example of an archiver with arguments, with the real one.
    if on_path(&["llvm-ar"]).is_some() {
        cases.push((
            "archiver-with-arguments",
            vec![("AR", "llvm-ar --format=gnu".into())],
            "",
        ));
    }
    for (name, vars, profile) in cases {
        let manifest = format!(
            "[package]\nname = \"user\"\nversion = \"0.0.0\"\nedition = \"2021\"\n\n[dependencies]\n\
             tandril = {{ path = {MANIFEST_DIR:?} }}\n\n{profile}\n[workspace]\n"
        );
        fs::write(user.join("Cargo.toml"), manifest).expect("Cargo.toml");
        let _ = fs::remove_file(log.join("spaced.args"));
        let mut cargo = Command::new(std::env::var_os("CARGO").unwrap_or_else(|| "cargo".into()));
        cargo.args(["run", "--offline", "--quiet", "-j", "2", "--manifest-path"]);
        cargo
            .arg(user.join("Cargo.toml"))
            .arg("--target-dir")
            .arg(dir.join("target"));
        // Only this case's settings: none of the caller's.
        for (key, _) in std::env::vars_os() {
            let key = key.to_string_lossy().into_owned();
            let prefixes = [
                "CXX",
                "AR",
                "HOST_",
                "CRATE_CC",
                "CARGO_PROFILE",
                "CARGO_BUILD",
                "CARGO_TARGET",
            ];
            if prefixes.iter().any(|p| key.starts_with(p)) || key.contains("RUSTFLAGS") || key == "RUSTC_WRAPPER" {
                cargo.env_remove(key);
            }
        }
        cargo.envs(vars);
        let out = cargo.output().expect("run cargo");
        assert!(
            out.status.success(),
            "{name}: the build failed:\n{}",
            support::stderr(&out)
        );
        assert_eq!(
            support::stdout(&out),
            "Dark [\"Light\", \"Dark\", \"french\"]\n",
            "{name}: output"
        );
        assert!(
            !log.join("target.ran").exists(),
            "{name}: the target's compiler built the core"
        );
        if matches!(name, "spaced" | "opt-level-3") {
            let args = fs::read_to_string(log.join("spaced.args")).expect("the spaced compiler ran");
            let level = if profile.is_empty() { "-O0" } else { "-O3" };
            assert!(
                args.lines().any(|a| a == level),
                "{name}: the core is not built at {level}:\n{args}"
            );
        }
    }
}

/// The first of these programs on the PATH.
fn on_path(names: &[&str]) -> Option<PathBuf> {
    let path = std::env::var_os("PATH")?;
    std::env::split_paths(&path).find_map(|dir| names.iter().map(|n| dir.join(n)).find(|p| p.is_file()))
}

/// The core compiled for real through the MSVC path, by clang in cl mode
/// with this system's C++ headers (there are no MSVC ones here) and archived
/// by llvm-lib: the objects are COFF and export the ABI. Skipped, saying so,
/// where clang or llvm-lib is missing.
#[test]
fn clang_in_cl_mode_compiles_the_core_through_the_build_script() {
    let (Some(clang), Some(llvm_lib)) = (
        on_path(&["clang", "clang-14", "clang-15", "clang-16"]),
        on_path(&["llvm-lib", "llvm-lib-14", "llvm-lib-15", "llvm-lib-16"]),
    ) else {
        eprintln!("skipped: clang or llvm-lib is not on the PATH");
        return;
    };
    // The C++ library's header folders, as the system's C++ compiler lists them.
    let listing = Command::new("c++")
        .args(["-x", "c++", "-E", "-v", "/dev/null"])
        .output()
        .expect("run c++");
    let listing = support::stderr(&listing);
    let headers: Vec<&str> = listing
        .lines()
        .skip_while(|l| !l.starts_with("#include <...>"))
        .skip(1)
        .take_while(|l| l.starts_with(' '))
        .map(str::trim)
        .collect();
    assert!(!headers.is_empty(), "no header folders in:\n{listing}");
    let mut flags = String::from("-Wno-#warnings /WX");
    for dir in &headers {
        flags.push_str(" -imsvc ");
        flags.push_str(dir);
    }

    for (name, features) in [("clang-cl-md", "fxsr,sse,sse2"), ("clang-cl-mt", "crt-static,fxsr")] {
        let mut host = Host::new(name);
        host.no_registry();
        host.set("CXX", format!("{} --driver-mode=cl", clang.display()))
            .set("AR", &llvm_lib);
        host.set("CXXFLAGS", &flags).set("CARGO_CFG_TARGET_FEATURE", features);
        let run = host.run();
        assert!(run.succeeded(), "{name}: the build script failed:\n{}", run.stderr());
        let object = fs::read(run.out("tandril_core.obj")).expect("object");
        assert_eq!(object[..2], [0x64, 0x86], "{name}: not an x64 COFF object");
        let lib = fs::read(run.out("tandril_core.lib")).expect("library");
        assert!(lib.starts_with(b"!<arch>\n"), "{name}: not an archive");
        for symbol in ["tandril_expand", "tandril_release"] {
            assert!(
                lib.windows(symbol.len()).any(|w| w == symbol.as_bytes()),
                "{name}: {symbol} not in the library"
            );
        }
        let runtime: &[u8] = if features.contains("crt-static") {
            b"libcmt"
        } else {
            b"msvcrt"
        };
        assert!(
            object.windows(runtime.len()).any(|w| w.eq_ignore_ascii_case(runtime)),
            "{name}: C runtime not named"
        );
    }
}

/// With a slot free on cargo's jobserver the core compiles as its two
/// halves at once; without one, or when a half fails, core.cc compiles
/// alone. The slot taken, and only one, is back afterwards.
#[test]
fn the_core_compiles_in_halves_while_the_jobserver_has_a_slot() {
    use std::io::{Read, Write};
    use std::os::unix::fs::OpenOptionsExt;
    const O_NONBLOCK: i32 = 0o4000;
    const HALVES: &[&str] = &["derive_abi_unit.cc", "syntax_unit.cc"];
    /// Slots free; the half whose compile fails, if any; what CARGO_MAKEFLAGS
    /// names (`fifo:` the fifo or `plain`, a file; or two descriptors); the
    /// sources compiled, sorted.
    type Case = (
        &'static str,
        usize,
        Option<&'static str>,
        &'static str,
        &'static [&'static str],
    );
    let cases: [Case; 6] = [
        ("one-free", 1, None, "fifo:fifo", HALVES),
        ("three-free", 3, None, "fifo:fifo", HALVES),
        ("none-free", 0, None, "fifo:fifo", &["core.cc"]),
        ("not-a-pipe", 0, None, "fifo:plain", &["core.cc"]),
        // Standard output and error: two pipes, not one jobserver.
        ("two-pipes", 0, None, "1,2", &["core.cc"]),
        (
            "a-half-fails",
            2,
            Some("syntax_unit.cc"),
            "fifo:fifo",
            &["core.cc", "derive_abi_unit.cc", "syntax_unit.cc"],
        ),
    ];
    for (name, slots, failing, pipe, sources) in cases {
        let mut host = Host::unix(&format!("jobs-{name}"));
        let log = host.dir.join("log/compiled");
        let fail = match failing {
            Some(half) => format!("case \"$src\" in */{half}) exit 1;; esac"),
            None => String::new(),
        };
        // Appends each source a line: the halves run at once.
        let compiler = format!(
            "while [ $# -gt 0 ]; do case $1 in -c) src=$2;; -o) obj=$2;; esac; shift; done\n\
             echo \"$src\" >> '{}'\n{fail}\n: > \"$obj\"",
            log.display()
        );
        host.tool(&host.dir.join("sys/c++"), "c++", &compiler);
        let fifo = host.dir.join("fifo");
        let status = Command::new("mkfifo").arg(&fifo).status().expect("run mkfifo");
        assert!(status.success(), "mkfifo");
        fs::write(host.dir.join("plain"), "++").expect("plain file");
        // Held open for the run: a fifo keeps its bytes only while open.
        let mut jobserver = fs::OpenOptions::new()
            .read(true)
            .write(true)
            .custom_flags(O_NONBLOCK)
            .open(&fifo)
            .expect("open the fifo");
        jobserver.write_all(&b"abc"[..slots]).expect("slots");
        let auth = match pipe.strip_prefix("fifo:") {
            Some(file) => format!("fifo:{}", host.dir.join(file).display()),
            None => pipe.to_string(),
        };
        host.set(
            "CARGO_MAKEFLAGS",
            format!("-j --jobserver-fds=8,9 --jobserver-auth={auth}"),
        );
        let run = host.run();
        assert!(run.succeeded(), "{name}: the build script failed:\n{}", run.stderr());

        let text = fs::read_to_string(&log).expect("the compiler ran");
        let mut compiled: Vec<String> = text
            .lines()
            .map(|l| Path::new(l).file_name().expect("source").to_string_lossy().into_owned())
            .collect();
        compiled.sort_unstable();
        assert_eq!(compiled, sources, "{name}: sources compiled");
        let mut archived = vec!["crs".to_string(), run.out("libtandril_core.a")];
        if sources == HALVES {
            archived.extend([run.out("tandril_syntax.o"), run.out("tandril_derive.o")]);
        } else {
            archived.push(run.out("tandril_core.o"));
        }
        assert_eq!(run.args("ar"), archived, "{name}: archived");
        let mut back = Vec::new();
        let mut byte = [0u8];
        while let Ok(1) = jobserver.read(&mut byte) {
            back.push(byte[0]);
        }
        back.sort_unstable();
        assert_eq!(back, &b"abc"[..slots], "{name}: slots given back");
        assert_eq!(
            fs::read_to_string(host.dir.join("plain")).expect("plain"),
            "++",
            "{name}: plain file"
        );
    }
}

/// The build script's own unit tables (build/tests.rs: cc's target flags
/// for every triple, its lookup order, CXXSTDLIB, splitting, real object
/// headers), compiled as cargo cannot: a build script has no test target.
#[test]
fn the_build_scripts_unit_tables_hold() {
    let exe = support::scratch("build-script-unit").join("build-script-tests");
    let out = support::rustc()
        .args(["--edition", "2021", "--test", "--crate-name", "build_script_build"])
        .args(["--cfg", "tandril_msvc_anywhere", "-D", "warnings"])
        .arg(Path::new(MANIFEST_DIR).join("build").join("main.rs"))
        .arg("-o")
        .arg(&exe)
        .output()
        .expect("run rustc");
    assert!(
        out.status.success(),
        "compiling the build script's tests failed:\n{}",
        support::stderr(&out)
    );
    let run = Command::new(&exe).env_clear().output().expect("run the unit tests");
    assert!(
        run.status.success() && support::stdout(&run).contains("test result: ok."),
        "the build script's unit tests:\n{}\n{}",
        support::stdout(&run),
        support::stderr(&run)
    );
}
