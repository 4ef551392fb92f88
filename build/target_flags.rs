//! cc 1.0.73's flags that make the compiler build for the host, in its
//! order: GCC's machine flags, Clang's `--target`.

// They come after CXX's own arguments, so that `g++ -m32` or
// `clang++ --target=...` still builds for the host. iOS's flags, which need
// its SDK, are not given: a derive cannot run there.

use crate::flags::arg;
use crate::lookup::crt_static;
use crate::text::{has, joined};
use crate::tool::{program_name, Family};
use std::ffi::OsString;
use std::path::Path;

pub fn target_flags(args: &mut Vec<OsString>, family: &Family, host: &str, program: &Path) {
    match family {
        Family::Gnu => gnu(args, host, crt_static()),
        Family::Clang => {
            if let Some(flag) = clang(host, program_name(program)) {
                arg(args, flag);
            }
        }
        Family::Msvc => {}
    }
}

/// The architecture as Apple's compilers name it.
fn darwin_arch(host: &str) -> Option<&'static str> {
    if has(host, "x86_64") {
        Some("x86_64")
    } else if has(host, "arm64e") {
        Some("arm64e")
    } else if has(host, "aarch64") {
        Some("arm64")
    } else if has(host, "i686") {
        Some("i386")
    } else if has(host, "powerpc") {
        Some("ppc")
    } else {
        None
    }
}

/// Clang's target; none for the NDK's `<triple>-clang`, which gives it.
pub fn clang(host: &str, program: &str) -> Option<&'static str> {
    if has(host, "android") && has(program, "android") {
        return None;
    }
    let (first, rest) = if has(host, "darwin") {
        (darwin_arch(host)?, "-apple-darwin")
    } else if has(host, "macabi") {
        (darwin_arch(host)?, "-apple-ios13.0-macabi")
    } else if host.starts_with("riscv64gc-") {
        ("riscv64", &host[9..])
    } else if host.starts_with("riscv32gc-") {
        ("riscv32", &host[9..])
    } else if has(host, "uefi") {
        if has(host, "x86_64") {
            ("x86_64", "-unknown-windows-gnu")
        } else if has(host, "i686") {
            ("i686", "-unknown-windows-gnu")
        } else if has(host, "aarch64") {
            ("aarch64", "-unknown-windows-gnu")
        } else {
            return None;
        }
    } else {
        ("", host)
    };
    Some(joined(&["--target=", first, rest]))
}

/// One of cc's conditions on the triple and the flags it gives GCC when
/// it holds: every column that is not empty must.
struct Rule {
    starts: &'static str,
    is: &'static str,
    has: &'static str,
    also: &'static str,
    lacks: &'static str,
    ends: &'static str,
    ends_not: &'static str,
    flags: &'static [&'static str],
}

const ANY: Rule = Rule {
    starts: "",
    is: "",
    has: "",
    also: "",
    lacks: "",
    ends: "",
    ends_not: "",
    flags: &[],
};

/// cc's rules before its `-static`, in its order. An `else` of cc's is a
/// `lacks` here where a triple could hold both.
const MACHINE: &[Rule] = &[
    Rule {
        has: "i686",
        flags: &["-m32"],
        ..ANY
    },
    Rule {
        has: "i586",
        flags: &["-m32"],
        ..ANY
    },
    Rule {
        is: "x86_64-unknown-linux-gnux32",
        flags: &["-mx32"],
        ..ANY
    },
    Rule {
        has: "x86_64",
        lacks: "gnux32",
        flags: &["-m64"],
        ..ANY
    },
    Rule {
        has: "powerpc64",
        flags: &["-m64"],
        ..ANY
    },
    Rule {
        has: "darwin",
        also: "x86_64",
        flags: &["-arch", "x86_64"],
        ..ANY
    },
    Rule {
        has: "darwin",
        also: "arm64e",
        flags: &["-arch", "arm64e"],
        ..ANY
    },
    Rule {
        has: "darwin",
        also: "aarch64",
        flags: &["-arch", "arm64"],
        ..ANY
    },
    Rule {
        has: "darwin",
        also: "i686",
        flags: &["-arch", "i386"],
        ..ANY
    },
    Rule {
        has: "darwin",
        also: "powerpc",
        flags: &["-arch", "ppc"],
        ..ANY
    },
    Rule {
        has: "-kmc-solid_",
        flags: &["-finput-charset=utf-8"],
        ..ANY
    },
];

/// cc's rules after its `-static`, in its order.
const ARM: &[Rule] = &[
    Rule {
        starts: "armv7",
        has: "-linux-",
        flags: &["-march=armv7-a"],
        ..ANY
    },
    Rule {
        starts: "armv7",
        has: "-linux-",
        ends: "eabihf",
        flags: &["-mfpu=vfpv3-d16"],
        ..ANY
    },
    Rule {
        starts: "armv7",
        has: "-kmc-solid_",
        flags: &["-march=armv7-a"],
        ..ANY
    },
    Rule {
        starts: "armv7",
        has: "-kmc-solid_",
        ends: "eabihf",
        flags: &["-mfpu=vfpv3-d16"],
        ..ANY
    },
    Rule {
        starts: "thumbv7",
        has: "-linux-",
        flags: &["-march=armv7-a"],
        ..ANY
    },
    Rule {
        starts: "thumbv7",
        has: "-linux-",
        ends: "eabihf",
        flags: &["-mfpu=vfpv3-d16"],
        ..ANY
    },
    Rule {
        has: "-androideabi",
        also: "v7",
        flags: &["-mthumb"],
        ..ANY
    },
    Rule {
        has: "-androideabi",
        also: "v7",
        lacks: "neon",
        flags: &["-mfpu=vfpv3-d16"],
        ..ANY
    },
    Rule {
        has: "-androideabi",
        also: "v7",
        flags: &["-mfloat-abi=softfp"],
        ..ANY
    },
    Rule {
        has: "neon",
        flags: &["-mfpu=neon-vfpv4"],
        ..ANY
    },
    Rule {
        starts: "armv4t-unknown-linux-",
        flags: &["-march=armv4t", "-marm", "-mfloat-abi=soft"],
        ..ANY
    },
    Rule {
        starts: "armv5te-unknown-linux-",
        flags: &["-march=armv5te", "-marm", "-mfloat-abi=soft"],
        ..ANY
    },
    Rule {
        starts: "arm-unknown-linux-",
        flags: &["-march=armv6", "-marm"],
        ..ANY
    },
    Rule {
        starts: "arm-unknown-linux-",
        ends: "hf",
        flags: &["-mfpu=vfp"],
        ..ANY
    },
    Rule {
        starts: "arm-unknown-linux-",
        ends_not: "hf",
        flags: &["-mfloat-abi=soft"],
        ..ANY
    },
    Rule {
        starts: "arm-frc-",
        flags: &[
            "-march=armv7-a",
            "-mcpu=cortex-a9",
            "-mfpu=vfpv3",
            "-mfloat-abi=softfp",
            "-marm",
        ],
        ..ANY
    },
    Rule {
        starts: "i586-unknown-linux-",
        flags: &["-march=pentium"],
        ..ANY
    },
    Rule {
        starts: "i686-unknown-linux-",
        flags: &["-march=i686"],
        ..ANY
    },
    Rule {
        is: "i686-unknown-linux-musl",
        flags: &["-Wl,-melf_i386"],
        ..ANY
    },
    Rule {
        is: "i586-unknown-linux-musl",
        flags: &["-Wl,-melf_i386"],
        ..ANY
    },
    Rule {
        starts: "thumb",
        flags: &["-mthumb"],
        ..ANY
    },
    Rule {
        starts: "thumb",
        ends: "eabihf",
        flags: &["-mfloat-abi=hard"],
        ..ANY
    },
    Rule {
        starts: "thumbv6m",
        flags: &["-march=armv6s-m"],
        ..ANY
    },
    Rule {
        starts: "thumbv7em",
        flags: &["-march=armv7e-m"],
        ..ANY
    },
    Rule {
        starts: "thumbv7em",
        ends: "eabihf",
        flags: &["-mfpu=fpv4-sp-d16"],
        ..ANY
    },
    Rule {
        starts: "thumbv7m",
        flags: &["-march=armv7-m"],
        ..ANY
    },
    Rule {
        starts: "thumbv8m.base",
        flags: &["-march=armv8-m.base"],
        ..ANY
    },
    Rule {
        starts: "thumbv8m.main",
        flags: &["-march=armv8-m.main"],
        ..ANY
    },
    Rule {
        starts: "thumbv8m.main",
        ends: "eabihf",
        flags: &["-mfpu=fpv5-sp-d16"],
        ..ANY
    },
    Rule {
        starts: "armebv7r",
        flags: &["-mbig-endian", "-marm", "-march=armv7-r"],
        ..ANY
    },
    Rule {
        starts: "armv7r",
        flags: &["-mlittle-endian", "-marm", "-march=armv7-r"],
        ..ANY
    },
    Rule {
        starts: "armebv7r",
        ends: "eabihf",
        flags: &["-mfloat-abi=hard", "-mfpu=vfpv3-d16"],
        ..ANY
    },
    Rule {
        starts: "armv7r",
        ends: "eabihf",
        flags: &["-mfloat-abi=hard", "-mfpu=vfpv3-d16"],
        ..ANY
    },
    Rule {
        starts: "armebv7r",
        ends_not: "eabihf",
        flags: &["-mfloat-abi=soft"],
        ..ANY
    },
    Rule {
        starts: "armv7r",
        ends_not: "eabihf",
        flags: &["-mfloat-abi=soft"],
        ..ANY
    },
    Rule {
        starts: "armv7a",
        flags: &["-march=armv7-a"],
        ..ANY
    },
    Rule {
        starts: "armv7a",
        ends: "eabihf",
        flags: &["-mfpu=vfpv3-d16"],
        ..ANY
    },
];

/// GCC's flags, each where cc gives it: the rules, `-static` between, and
/// RISC-V's, which take the triple's ISA, last.
pub fn gnu(args: &mut Vec<OsString>, host: &str, crt_static: bool) {
    given(args, host, MACHINE);
    if crt_static {
        arg(args, "-static");
    }
    given(args, host, ARM);
    if host.starts_with("riscv32") || host.starts_with("riscv64") {
        riscv(args, host);
    }
}

/// The flags of each of `rules` that holds for `host`.
fn given(args: &mut Vec<OsString>, host: &str, rules: &[Rule]) {
    for rule in rules {
        let holds = host.starts_with(rule.starts)
            && (rule.is.is_empty() || host == rule.is)
            && has(host, rule.has)
            && has(host, rule.also)
            && (rule.lacks.is_empty() || !has(host, rule.lacks))
            && host.ends_with(rule.ends)
            && (rule.ends_not.is_empty() || !host.ends_with(rule.ends_not));
        if holds {
            for flag in rule.flags {
                arg(args, flag);
            }
        }
    }
}

/// RISC-V's ISA and ABI: Linux and the BSDs have the `gc` ISA with
/// hardware floats; elsewhere the triple's own ISA, soft floats.
fn riscv(args: &mut Vec<OsString>, host: &str) {
    let mut end = 0;
    let bytes = host.as_bytes();
    while end < bytes.len() && bytes[end] != b'-' {
        end += 1;
    }
    let isa = &host[5..end];
    let wide = isa.starts_with("64");
    let (march, mabi) = if wide && (has(host, "linux") || has(host, "freebsd") || has(host, "openbsd")) {
        ("-march=rv64gc", "-mabi=lp64d")
    } else if !wide && has(host, "linux") {
        ("-march=rv32gc", "-mabi=ilp32d")
    } else {
        (
            joined(&["-march=rv", isa]),
            if wide { "-mabi=lp64" } else { "-mabi=ilp32" },
        )
    };
    arg(args, march);
    arg(args, mabi);
    arg(args, "-mcmodel=medany");
}
