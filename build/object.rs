//! The object's header read after the compile, so that a compiler or flags
//! for another machine are named rather than left to the linker.

use crate::lookup::{names, Setting};
use crate::split::next_word;
use crate::text::{fail, joined};
use crate::tool::{ran, Tool};
use std::env;
use std::path::Path;

/// What a compile is checked against, and what the message names.
pub struct ForHost<'a> {
    pub compiler: &'a Tool,
    pub cxx: &'a Option<Setting>,
    pub flags: &'a Option<Setting>,
    pub host: &'a str,
    pub root: &'a Path,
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

/// How `obj` (the first 1024 bytes of an object) differs from `own` (those
/// of the build script, which cargo builds for the host): none when it is
/// for the same machine, else the words for what it is built as. Another
/// ELF class, byte order or machine, another Mach-O CPU type, another COFF
/// machine than the script's own PE header names. What is no object this
/// reads (LLVM bitcode from -flto, a stand-in's empty file) passes.
pub fn other_machine(own: &[u8], obj: &[u8]) -> Option<&'static str> {
    let elf = obj.starts_with(b"\x7fELF");
    let same = if elf {
        own[..6] == obj[..6] && own[18..20] == obj[18..20]
    } else if obj[1..].starts_with(b"\xfa\xed\xfe") || obj.starts_with(b"\xfe\xed\xfa") {
        own[..8] == obj[..8]
    } else if own.starts_with(b"MZ") && !obj.starts_with(b"BC") && !obj.starts_with(b"\xde\xc0\x17\x0b") {
        // A COFF object too big for the plain header starts with 0,
        // 0xffff and has its machine at 6.
        let at = if obj.starts_with(b"\0\0\xff\xff") { 6 } else { 0 };
        let pe = usize::from(own[0x3c]) | usize::from(own[0x3d]) << 8;
        pe > 1000 || own[pe + 4] == obj[at] && own[pe + 5] == obj[at + 1]
    } else {
        true
    };
    if same {
        return None;
    }
    // -dumpmachine does not follow -m32: the class says it.
    Some(match (elf, obj[4]) {
        (true, 1) => "32-bit objects for ",
        (true, _) => "64-bit objects for ",
        _ => "objects for ",
    })
}

/// The flags of `CXXFLAGS` that choose a machine, and so may choose
/// another than the host's: they come after cc's target flags.
const MACHINE_FLAGS: &[&str] = &["-m16", "-m31", "-m32", "-m64", "-mx32", "-arch", "-target", "--target"];

/// The first flag of `flags` that chooses a machine.
pub fn machine_flag(flags: &str) -> Option<&str> {
    let mut at = 0;
    while let Some(flag) = next_word(flags, &mut at, false) {
        for machine in MACHINE_FLAGS {
            let rest = match flag.strip_prefix(*machine) {
                Some(rest) => rest,
                None => continue,
            };
            if rest.is_empty() || rest.as_bytes()[0] == b'=' {
                return Some(flag);
            }
        }
    }
    None
}

impl ForHost<'_> {
    /// Stops the build when `object` is for another machine than this
    /// build script (see `other_machine`).
    pub fn check(&self, object: &Path) {
        let own = match env::current_exe() {
            Ok(exe) => head(&exe),
            Err(_) => return,
        };
        if let Some(bits) = other_machine(&own, &head(object)) {
            self.stop("", bits);
        }
    }

    /// The machine the compiler says it builds for (`-dumpmachine`, which
    /// GCC and Clang know), else "another machine".
    fn dumped_machine(&self) -> &'static str {
        let mut dump = self.compiler.command(self.root, &[]);
        dump.arg("-dumpmachine");
        if let Ok(dumped) = ran(dump) {
            if dumped.success {
                if let Some(word) = next_word(dumped.stdout, &mut 0, false) {
                    return word;
                }
            }
        }
        "another machine"
    }

    /// The message for a compiler that builds for another machine, or
    /// refuses `flag`, the target flag for the host, naming the machine if
    /// the compiler can. When the user's flags choose a machine, they are
    /// the cause.
    pub fn stop(&self, flag: &str, bits: &str) -> ! {
        let host = self.host;
        let machine = self.dumped_machine();
        let (refuses, closes) = if flag.is_empty() {
            ("", "")
        } else {
            (" (it refuses `", "`, the flag for this host)")
        };
        // The flags when they choose the machine; else a per-target or
        // HOST_ name is the one to fix, and for CXX itself the names read
        // before it, the per-target one in the form a shell can export.
        let mut fix = "";
        if let Some(setting) = self.flags {
            if let Some(chosen) = machine_flag(setting.value) {
                fix = joined(&[
                    " with `",
                    chosen,
                    "` from ",
                    setting.shown(),
                    ", not for this host, ",
                    host,
                    ", where the derive runs and links its objects; remove it from ",
                    setting.name,
                    if setting.name == "CXXFLAGS" {
                        ", or set HOST_CXXFLAGS, which is read first, to the flags for builds on this host"
                    } else {
                        ""
                    },
                ]);
            }
        }
        if fix.is_empty() {
            let (first, or) = match self.cxx {
                Some(setting) if setting.name != "CXX" => (setting.name, ""),
                _ => ("HOST_CXX", joined(&[" or ", names("CXX", host)[1], "=..."])),
            };
            fix = joined(&[
                ", not for this host, ",
                host,
                ", where the derive runs and links its objects; set ",
                first,
                "=...",
                or,
                " to a C++17 compiler for this host, such as ",
                first,
                "=c++ (cc-based crates read it before CXX as well)",
            ]);
        }
        fail(&[
            self.compiler.shown(),
            " builds ",
            bits,
            machine,
            refuses,
            flag,
            closes,
            fix,
        ])
    }
}
