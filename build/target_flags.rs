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

/// GCC's flags, each where cc gives it.
pub fn gnu(args: &mut Vec<OsString>, host: &str, crt_static: bool) {
    if has(host, "i686") || has(host, "i586") {
        arg(args, "-m32");
    } else if host == "x86_64-unknown-linux-gnux32" {
        arg(args, "-mx32");
    } else if has(host, "x86_64") || has(host, "powerpc64") {
        arg(args, "-m64");
    }
    if has(host, "darwin") {
        if let Some(apple) = darwin_arch(host) {
            arg(args, "-arch");
            arg(args, apple);
        }
    }
    if has(host, "-kmc-solid_") {
        arg(args, "-finput-charset=utf-8");
    }
    if crt_static {
        arg(args, "-static");
    }
    let hf = host.ends_with("eabihf");
    if (host.starts_with("armv7") || host.starts_with("thumbv7")) && (has(host, "-linux-") || has(host, "-kmc-solid_"))
    {
        arg(args, "-march=armv7-a");
        if hf {
            arg(args, "-mfpu=vfpv3-d16");
        }
    }
    if has(host, "-androideabi") && has(host, "v7") {
        arg(args, "-mthumb");
        if !has(host, "neon") {
            arg(args, "-mfpu=vfpv3-d16");
        }
        arg(args, "-mfloat-abi=softfp");
    }
    if has(host, "neon") {
        arg(args, "-mfpu=neon-vfpv4");
    }
    if host.starts_with("armv4t-unknown-linux-") {
        arm(args, "-march=armv4t", "-mfloat-abi=soft");
    }
    if host.starts_with("armv5te-unknown-linux-") {
        arm(args, "-march=armv5te", "-mfloat-abi=soft");
    }
    if host.starts_with("arm-unknown-linux-") {
        arm(
            args,
            "-march=armv6",
            if host.ends_with("hf") {
                "-mfpu=vfp"
            } else {
                "-mfloat-abi=soft"
            },
        );
    }
    if host.starts_with("arm-frc-") {
        for flag in &[
            "-march=armv7-a",
            "-mcpu=cortex-a9",
            "-mfpu=vfpv3",
            "-mfloat-abi=softfp",
            "-marm",
        ] {
            arg(args, flag);
        }
    }
    if host.starts_with("i586-unknown-linux-") {
        arg(args, "-march=pentium");
    }
    if host.starts_with("i686-unknown-linux-") {
        arg(args, "-march=i686");
    }
    if host == "i686-unknown-linux-musl" || host == "i586-unknown-linux-musl" {
        arg(args, "-Wl,-melf_i386");
    }
    if host.starts_with("thumb") {
        arg(args, "-mthumb");
        if hf {
            arg(args, "-mfloat-abi=hard");
        }
    }
    thumb(args, host, hf);
    if host.starts_with("armebv7r") || host.starts_with("armv7r") {
        arg(
            args,
            if host.starts_with("armeb") {
                "-mbig-endian"
            } else {
                "-mlittle-endian"
            },
        );
        arg(args, "-marm");
        arg(args, "-march=armv7-r");
        if hf {
            arg(args, "-mfloat-abi=hard");
            arg(args, "-mfpu=vfpv3-d16");
        } else {
            arg(args, "-mfloat-abi=soft");
        }
    }
    if host.starts_with("armv7a") {
        arg(args, "-march=armv7-a");
        if hf {
            arg(args, "-mfpu=vfpv3-d16");
        }
    }
    if host.starts_with("riscv32") || host.starts_with("riscv64") {
        riscv(args, host);
    }
}

/// `march`, ARM mode, then `float`.
fn arm(args: &mut Vec<OsString>, march: &str, float: &str) {
    arg(args, march);
    arg(args, "-marm");
    arg(args, float);
}

/// The Cortex-M profiles, by the triple's first word.
fn thumb(args: &mut Vec<OsString>, host: &str, hf: bool) {
    let (march, fpu) = if host.starts_with("thumbv6m") {
        ("-march=armv6s-m", "")
    } else if host.starts_with("thumbv7em") {
        ("-march=armv7e-m", "-mfpu=fpv4-sp-d16")
    } else if host.starts_with("thumbv7m") {
        ("-march=armv7-m", "")
    } else if host.starts_with("thumbv8m.base") {
        ("-march=armv8-m.base", "")
    } else if host.starts_with("thumbv8m.main") {
        ("-march=armv8-m.main", "-mfpu=fpv5-sp-d16")
    } else {
        return;
    };
    arg(args, march);
    if hf && !fpu.is_empty() {
        arg(args, fpu);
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
