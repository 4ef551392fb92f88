//! Compiles the C++ core into a static library with the system's C++
//! compiler. The sources are found by walking `core/`, so a new file needs no
//! change here.

use std::env;
use std::ffi::OsString;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;
use std::thread;

const SOURCE_DIRS: [&str; 3] = ["core/syntax", "core/derive", "core/abi"];

fn main() {
    let root = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let out = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"));
    for var in ["CXX", "CXXFLAGS", "CXXSTDLIB", "AR"] {
        println!("cargo:rerun-if-env-changed={var}");
    }
    let cxx = compiler_command();
    // -O0: every user pays the cold build, while only enums of thousands of
    // variants notice the core's speed (see bench/README.md). CXXFLAGS come
    // after these flags, so `CXXFLAGS=-O2` still wins.
    let mut flags: Vec<String> = vec![
        "-std=c++17".into(),
        "-O0".into(),
        "-fPIC".into(),
        "-fvisibility=hidden".into(),
        "-fvisibility-inlines-hidden".into(),
        "-I".into(),
        root.join("core").display().to_string(),
    ];
    if env::var_os("CARGO_FEATURE_FAULT_INJECTION").is_some() {
        flags.push("-DTANDRIL_FAULT_INJECTION".into());
    }
    if let Ok(extra) = env::var("CXXFLAGS") {
        flags.extend(extra.split_whitespace().map(String::from));
    }

    let mut sources = Vec::new();
    for dir in SOURCE_DIRS {
        let dir = root.join(dir);
        println!("cargo:rerun-if-changed={}", dir.display());
        sources.extend(find_sources(&dir));
    }
    sources.sort();
    check_compiler(&cxx, &out);

    let jobs: usize = env::var("NUM_JOBS")
        .ok()
        .and_then(|j| j.parse().ok())
        .unwrap_or(1)
        .max(1);
    let objects = compile_all(&cxx, &flags, &sources, &out, jobs);

    let lib = out.join("libtandril_core.a");
    let _ = fs::remove_file(&lib);
    let ar = env::var_os("AR").unwrap_or_else(|| OsString::from("ar"));
    let status = Command::new(&ar).arg("crs").arg(&lib).args(&objects).status();
    match status {
        Ok(s) if s.success() => {}
        other => fail(&format!(
            "`{}` could not archive the core: {:?}",
            Path::new(&ar).display(),
            other
        )),
    }
    println!("cargo:rustc-link-search=native={}", out.display());
    println!("cargo:rustc-link-lib=static=tandril_core");
    if let Some(stdlib) = cxx_stdlib() {
        println!("cargo:rustc-link-lib=dylib={stdlib}");
    }
}

/// `CXX` as a program and its leading arguments, so that `CXX="ccache g++"`
/// works as it does for make.
struct Compiler {
    program: OsString,
    args: Vec<OsString>,
}

impl Compiler {
    fn command(&self) -> Command {
        let mut cmd = Command::new(&self.program);
        cmd.args(&self.args);
        cmd
    }
}

fn compiler_command() -> Compiler {
    let value = env::var_os("CXX").unwrap_or_default();
    let text = value.to_string_lossy();
    let mut words = text.split_whitespace().map(OsString::from);
    match words.next() {
        Some(program) => Compiler {
            program,
            args: words.collect(),
        },
        None => Compiler {
            program: OsString::from("c++"),
            args: Vec::new(),
        },
    }
}

fn find_sources(dir: &Path) -> Vec<PathBuf> {
    let entries = fs::read_dir(dir).unwrap_or_else(|e| fail(&format!("cannot read {}: {e}", dir.display())));
    entries
        .filter_map(|e| e.ok().map(|e| e.path()))
        .filter(|p| p.extension().map_or(false, |x| x == "cc"))
        .collect()
}

/// Fails early, and plainly, when the compiler is missing or is not C++17.
fn check_compiler(cxx: &Compiler, out: &Path) {
    let probe = out.join("tandril_probe.cc");
    fs::write(
        &probe,
        "#if __cplusplus < 201703L\n#error C++17 required\n#endif\nint tandril_probe;\n",
    )
    .unwrap_or_else(|e| fail(&format!("cannot write {}: {e}", probe.display())));
    let result = cxx.command().args(["-std=c++17", "-fsyntax-only"]).arg(&probe).output();
    let name = Path::new(&cxx.program).display().to_string();
    match result {
        Err(e) => fail(&format!(
            "tandril needs a C++17 compiler to build its core, and `{name}` could not be run ({e}); \
             install one (g++ 8 or later, clang++ 7 or later) or point CXX at it"
        )),
        Ok(o) if !o.status.success() => fail(&format!(
            "tandril needs a C++17 compiler to build its core, and `{name}` does not accept C++17; \
             point CXX at one (g++ 8 or later, clang++ 7 or later):\n{}",
            String::from_utf8_lossy(&o.stderr)
        )),
        Ok(_) => {}
    }
}

/// Compiles the core as a few translation units, one per job, each holding
/// whole source files: the standard headers, which cost more to parse than
/// the core's own code, are then read once per job instead of once per file.
fn compile_all(cxx: &Compiler, flags: &[String], sources: &[PathBuf], out: &Path, jobs: usize) -> Vec<PathBuf> {
    let units = jobs.min(sources.len()).max(1);
    // Deal the files out largest first, each to the lightest unit so far.
    let mut by_size: Vec<(u64, &PathBuf)> = sources
        .iter()
        .map(|src| (fs::metadata(src).map(|m| m.len()).unwrap_or(0), src))
        .collect();
    by_size.sort_by(|a, b| b.0.cmp(&a.0).then_with(|| a.1.cmp(b.1)));
    let mut groups: Vec<(u64, Vec<&PathBuf>)> = vec![(0, Vec::new()); units];
    for (size, src) in by_size {
        let lightest = groups.iter_mut().min_by_key(|g| g.0).expect("one unit at least");
        lightest.0 += size;
        lightest.1.push(src);
    }
    let mut work = Vec::new();
    for (k, (_, group)) in groups.iter_mut().enumerate() {
        group.sort();
        let unit = out.join(format!("tandril_core_{k}.cc"));
        let text: String = group
            .iter()
            .map(|src| format!("#include \"{}\"\n", src.display().to_string().replace('\\', "/")))
            .collect();
        // Rewriting an unchanged unit would only make the compiler run again.
        if fs::read_to_string(&unit).ok().as_deref() != Some(text.as_str()) {
            fs::write(&unit, text).unwrap_or_else(|e| fail(&format!("cannot write {}: {e}", unit.display())));
        }
        work.push((unit.clone(), unit.with_extension("o")));
    }
    thread::scope(|scope| {
        for (unit, obj) in &work {
            scope.spawn(move || compile_one(cxx, flags, unit, obj));
        }
    });
    work.into_iter().map(|(_, obj)| obj).collect()
}

fn compile_one(cxx: &Compiler, flags: &[String], src: &Path, obj: &Path) {
    let output = cxx.command().args(flags).arg("-c").arg(src).arg("-o").arg(obj).output();
    match output {
        Ok(o) if o.status.success() => {}
        Ok(o) => fail(&format!(
            "compiling {} failed:\n{}",
            src.display(),
            String::from_utf8_lossy(&o.stderr)
        )),
        Err(e) => fail(&format!("cannot run the C++ compiler on {}: {e}", src.display())),
    }
}

/// The C++ standard library to link: `CXXSTDLIB` if set (empty for none),
/// else the platform's own.
fn cxx_stdlib() -> Option<String> {
    if let Ok(lib) = env::var("CXXSTDLIB") {
        return if lib.is_empty() { None } else { Some(lib) };
    }
    let target = env::var("TARGET").unwrap_or_default();
    if target.contains("apple") || target.contains("freebsd") || target.contains("openbsd") || target.contains("netbsd")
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
