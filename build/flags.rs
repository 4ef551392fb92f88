//! How each compiler family spells the flags the build gives, and which
//! it gives: the profile's defaults and what the code needs to be correct.

use crate::lookup::{crt_static, Setting};
use crate::split::next_word;
use crate::text::{fail, has, is_one_of};
use crate::tool::Family;
use std::ffi::OsString;

pub fn arg(args: &mut Vec<OsString>, arg: &str) {
    args.push(OsString::from(arg));
}

impl Family {
    pub fn std17(self) -> &'static str {
        if self == Family::Msvc {
            "/std:c++17"
        } else {
            "-std=c++17"
        }
    }

    pub fn include(self) -> &'static str {
        if self == Family::Msvc {
            "/I"
        } else {
            "-I"
        }
    }

    pub fn define(self) -> &'static str {
        if self == Family::Msvc {
            "/D"
        } else {
            "-D"
        }
    }

    pub fn compile_only(self) -> &'static str {
        if self == Family::Msvc {
            "/c"
        } else {
            "-c"
        }
    }

    /// The object's file name ending, and the library's name around `name`.
    pub fn object_suffix(self) -> &'static str {
        if self == Family::Msvc {
            ".obj"
        } else {
            ".o"
        }
    }

    pub fn library(self) -> (&'static str, &'static str) {
        if self == Family::Msvc {
            ("", ".lib")
        } else {
            ("lib", ".a")
        }
    }

    /// The compilers that build the core, for messages.
    pub fn compilers(self) -> &'static str {
        if self == Family::Msvc {
            "Visual Studio 2017 15.7 or later, or clang-cl 7 or later"
        } else {
            "g++ 8 or later, clang++ 7 or later"
        }
    }

    /// What CRATE_CC_NO_DEFAULTS drops: the profile's optimisation and debug
    /// information as cc gives them, the banner and symbol visibility
    /// (rustc exports only the derive's declarations anyway).
    pub fn defaults(self, args: &mut Vec<OsString>, opt_level: &str, debug: bool) {
        if self == Family::Msvc {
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
                "z" if self == Family::Clang => "-Oz",
                // GCC before 12 has no -Oz.
                "s" | "z" => "-Os",
                _ => "-O0",
            },
        );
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
    pub fn required(self, args: &mut Vec<OsString>, host: &str) {
        if self == Family::Msvc {
            let crt_static = crt_static();
            arg(args, "/EHsc");
            arg(args, "/utf-8");
            arg(args, if crt_static { "/MT" } else { "/MD" });
        } else if !has(host, "windows") {
            arg(args, "-fPIC");
        }
    }
}

/// Stops the build when the last flag of `setting` that picks a language
/// standard picks one before C++17 (`-ansi` is C++98): it comes after the
/// build's own.
pub fn check_standard(setting: &Setting, family: Family) {
    const OLDER: &[&str] = &[
        "c++98", "c++03", "c++0x", "c++11", "c++1y", "c++14", "gnu++98", "gnu++03", "gnu++0x", "gnu++11", "gnu++1y",
        "gnu++14",
    ];
    const PREFIXES: &[&str] = &["-std=", "--std=", "/std:", "-std:"];
    let mut last = ("", "");
    let mut at = 0;
    while let Some(flag) = next_word(setting.value, &mut at, false) {
        if flag == "-ansi" {
            last = (flag, "c++98");
        }
        for prefix in PREFIXES {
            if let Some(standard) = flag.strip_prefix(*prefix) {
                last = (flag, standard);
            }
        }
    }
    if !is_one_of(last.1, OLDER) {
        return;
    }
    let hint = if setting.name == "CXXFLAGS" {
        ", or set HOST_CXXFLAGS, which is read first, to the flags for builds on this host"
    } else {
        ""
    };
    fail(&[
        "tandril's core is C++17, and ",
        setting.shown(),
        " turns C++17 off with `",
        last.0,
        "`, which comes after the build's `",
        family.std17(),
        "`; remove it",
        hint,
    ]);
}
