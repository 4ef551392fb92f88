//! How each compiler family spells the flags the build gives, and which
//! it gives: the profile's defaults and what the code needs to be correct.

use crate::lookup::crt_static;
use crate::text::has;
use crate::tool::Family;
use std::ffi::OsString;

pub fn arg(args: &mut Vec<OsString>, arg: &str) {
    args.push(OsString::from(arg));
}

/// How a family spells what the build gives it, and which compilers of
/// it build the core, for messages.
pub struct Spelling {
    pub std17: &'static str,
    pub include: &'static str,
    pub define: &'static str,
    pub compile_only: &'static str,
    pub object_suffix: &'static str,
    pub library_prefix: &'static str,
    pub library_suffix: &'static str,
    pub compilers: &'static str,
}

const GNU: Spelling = Spelling {
    std17: "-std=c++17",
    include: "-I",
    define: "-D",
    compile_only: "-c",
    object_suffix: ".o",
    library_prefix: "lib",
    library_suffix: ".a",
    compilers: "g++ 8 or later, clang++ 7 or later",
};

const MSVC: Spelling = Spelling {
    std17: "/std:c++17",
    include: "/I",
    define: "/D",
    compile_only: "/c",
    object_suffix: ".obj",
    library_prefix: "",
    library_suffix: ".lib",
    compilers: "Visual Studio 2017 15.7 or later, or clang-cl 7 or later",
};

impl Family {
    /// GCC and Clang spell them alike.
    pub fn spelling(&self) -> &'static Spelling {
        if matches!(self, Family::Msvc) {
            &MSVC
        } else {
            &GNU
        }
    }

    /// What CRATE_CC_NO_DEFAULTS drops: the profile's optimisation and debug
    /// information as cc gives them, the banner and symbol visibility
    /// (rustc exports only the derive's declarations anyway).
    /// Clang on Android gets `-DANDROID`, as cc gives it for code that
    /// does not test the compiler's own `__ANDROID__`.
    pub fn defaults(&self, args: &mut Vec<OsString>, host: &str, opt_level: &str, debug: bool) {
        if matches!(self, Family::Msvc) {
            arg(args, "/nologo");
            arg(
                args,
                match opt_level {
                    "0" => "/Od",
                    "1" | "s" | "z" => "/O1",
                    // cl.exe has no /O3.
                    _ => "/O2",
                },
            );
            if debug {
                arg(args, "/Z7");
            }
            return;
        }
        arg(
            args,
            match opt_level {
                "1" => "-O1",
                "2" => "-O2",
                "3" => "-O3",
                "z" if matches!(self, Family::Clang) => "-Oz",
                // GCC before 12 has no -Oz.
                "s" | "z" => "-Os",
                _ => "-O0",
            },
        );
        if matches!(self, Family::Clang) && has(host, "android") {
            arg(args, "-DANDROID");
        }
        if debug {
            arg(args, "-g");
            arg(args, "-fno-omit-frame-pointer");
        }
        arg(args, "-fvisibility=hidden");
        arg(args, "-fvisibility-inlines-hidden");
    }

    /// What the core needs to be correct: position-independent code for a
    /// shared library; on MSVC exceptions, UTF-8 sources and the C runtime
    /// Rust links (`/MD`, or `/MT` with `crt-static`).
    pub fn required(&self, args: &mut Vec<OsString>, host: &str) {
        if matches!(self, Family::Msvc) {
            let crt_static = crt_static();
            arg(args, "/EHsc");
            arg(args, "/utf-8");
            arg(args, if crt_static { "/MT" } else { "/MD" });
        } else if !has(host, "windows") {
            arg(args, "-fPIC");
        }
    }
}
