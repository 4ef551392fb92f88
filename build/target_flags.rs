//! cc's flags that make the compiler build for the host: GCC's machine
//! flags, Clang's `--target`.

use crate::flags::arg;
use crate::lookup::crt_static;
use crate::split::next_word;
use crate::text::{has, starts};
use crate::tool::{program_name, Family};
use std::ffi::OsString;
use std::path::Path;

/// cc's flags that make GCC build for a host, in cc's order: each rule's
/// flags are given when all its tests hold (`^` the triple starts with,
/// `$` ends with, `=` is, `~` contains; `!` before one negates it). Left
/// out, as they cannot run a derive: cc's flags for iOS, bare metal and
/// kmc-solid.
const GNU_TARGET_FLAGS: &[(&str, &str)] = &[
    ("~i686", "-m32"),
    ("~i586", "-m32"),
    ("=x86_64-unknown-linux-gnux32", "-mx32"),
    ("~x86_64 !=x86_64-unknown-linux-gnux32", "-m64"),
    ("~powerpc64", "-m64"),
    ("~darwin ~x86_64", "-arch x86_64"),
    ("~darwin ~arm64e", "-arch arm64e"),
    ("~darwin ~aarch64", "-arch arm64"),
    ("~darwin ~i686", "-arch i386"),
    ("~darwin ~powerpc !~x86_64 !~i686", "-arch ppc"),
    ("^armv7 ~-linux-", "-march=armv7-a"),
    ("^armv7 ~-linux- $eabihf", "-mfpu=vfpv3-d16"),
    ("^thumbv7 ~-linux-", "-march=armv7-a"),
    ("^thumbv7 ~-linux- $eabihf", "-mfpu=vfpv3-d16"),
    ("~-androideabi ~v7", "-mthumb"),
    ("~-androideabi ~v7 !~neon", "-mfpu=vfpv3-d16"),
    ("~-androideabi ~v7", "-mfloat-abi=softfp"),
    ("~neon", "-mfpu=neon-vfpv4"),
    ("^armv4t-unknown-linux-", "-march=armv4t -marm -mfloat-abi=soft"),
    ("^armv5te-unknown-linux-", "-march=armv5te -marm -mfloat-abi=soft"),
    ("^arm-unknown-linux-", "-march=armv6 -marm"),
    ("^arm-unknown-linux- $hf", "-mfpu=vfp"),
    ("^arm-unknown-linux- !$hf", "-mfloat-abi=soft"),
    ("^i586-unknown-linux-", "-march=pentium"),
    ("^i686-unknown-linux-", "-march=i686"),
    ("=i686-unknown-linux-musl", "-Wl,-melf_i386"),
    ("=i586-unknown-linux-musl", "-Wl,-melf_i386"),
    ("^thumb", "-mthumb"),
    ("^thumb $eabihf", "-mfloat-abi=hard"),
    ("^riscv64 ~linux", "-march=rv64gc -mabi=lp64d"),
    ("^riscv64 ~freebsd", "-march=rv64gc -mabi=lp64d"),
    ("^riscv64 ~openbsd", "-march=rv64gc -mabi=lp64d"),
    ("^riscv32 ~linux", "-march=rv32gc -mabi=ilp32d"),
    ("^riscv64gc- !~linux !~freebsd !~openbsd", "-march=rv64gc -mabi=lp64"),
    ("^riscv", "-mcmodel=medany"),
];

/// Whether every test of a `GNU_TARGET_FLAGS` rule holds for `host`.
fn holds(host: &str, tests: &str) -> bool {
    let mut at = 0;
    while let Some(test) = next_word(tests, &mut at, false) {
        let wanted = test.as_bytes()[0] != b'!';
        let test = if wanted { test } else { &test[1..] };
        let part = &test[1..];
        let found = match test.as_bytes()[0] {
            b'^' => part.len() <= host.len() && starts(host.as_bytes(), 0, part.as_bytes()),
            b'$' => part.len() <= host.len() && starts(host.as_bytes(), host.len() - part.len(), part.as_bytes()),
            b'=' => host == part,
            _ => has(host, part),
        };
        if found != wanted {
            return false;
        }
    }
    true
}

/// cc's flags that make the compiler build for `host`, after CXX's own
/// arguments, so that `g++ -m32` or `clang++ --target=...` still builds
/// for the host.
pub fn target_flags(args: &mut Vec<OsString>, family: Family, host: &str, program: &Path) {
    if family != Family::Clang {
        for (tests, flags) in GNU_TARGET_FLAGS {
            if holds(host, tests) {
                let mut at = 0;
                while let Some(flag) = next_word(flags, &mut at, false) {
                    arg(args, flag);
                }
            }
        }
        if crt_static() {
            arg(args, "-static");
        }
        return;
    }
    // The NDK's `<triple>-clang++` gives the target itself.
    if has(program_name(program), "android") && has(host, "android") {
        return;
    }
    // cc names Apple's architectures as Apple's compilers do, and RISC-V's
    // without the `gc` that only Rust's triples carry.
    const RENAMED: &[&str] = &[
        "aarch64-apple-darwin",
        "arm64-apple-darwin",
        "x86_64h-apple-darwin",
        "x86_64-apple-darwin",
        "i686-apple-darwin",
        "i386-apple-darwin",
        "powerpc-apple-darwin",
        "ppc-apple-darwin",
        "riscv64gc-",
        "riscv64-",
        "riscv32gc-",
        "riscv32-",
    ];
    let mut flag = String::from("--target=");
    let mut rest = host;
    let mut i = 0;
    while i < RENAMED.len() {
        if let Some(after) = host.strip_prefix(RENAMED[i]) {
            flag.push_str(RENAMED[i + 1]);
            rest = after;
        }
        i += 2;
    }
    flag.push_str(rest);
    arg(args, &flag);
}
