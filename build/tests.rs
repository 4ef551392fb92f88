//! The build script's pure logic held to tables from cc 1.0.73 and to real
//! object headers; tests/build_script.rs compiles it with `--test`.

use crate::lookup::names;
use crate::object::{machine_flag, other_machine};
use crate::split::next_word;
use crate::stdlib::{default_stdlib, link_lib};
use crate::target_flags::{clang, gnu};
use crate::tool::Family;
use std::path::Path;

fn words(args: &[std::ffi::OsString]) -> String {
    let words: Vec<&str> = args.iter().map(|a| a.to_str().expect("text")).collect();
    words.join(" ")
}

/// `scripts/cc_target_flags.sh` wrote the table from cc itself, for every
/// triple rustc knows; where cc fails (iOS, whose flags need xcrun and its
/// SDK) the build gives none of iOS's flags, as no derive runs there.
#[test]
fn target_flags_are_ccs_for_every_triple() {
    let table = include_str!("cc_target_flags.txt");
    let mut rows = 0;
    for line in table.lines().filter(|l| !l.starts_with('#')) {
        let columns: Vec<&str> = line.split('\t').collect();
        let [triple, for_gcc, for_clang] = columns[..] else {
            panic!("a row of three columns: {line:?}")
        };
        if for_gcc == "error" {
            assert!(triple.contains("apple-ios"), "cc fails for {triple}");
            continue;
        }
        let mut args = Vec::new();
        gnu(&mut args, triple, false);
        let expected = if for_gcc == "-" { "" } else { for_gcc };
        assert_eq!(words(&args), expected, "{triple}: g++'s target flags");
        let expected = if for_clang == "-" { None } else { Some(for_clang) };
        assert_eq!(clang(triple, "clang++"), expected, "{triple}: clang++'s target flags");
        rows += 1;
    }
    assert!(rows > 300, "the table has {rows} rows");
}

#[test]
fn crt_static_and_the_ndk_clang_are_placed_as_cc_places_them() {
    let cases = [
        ("x86_64-unknown-linux-musl", "-m64 -static"),
        (
            "armv7-unknown-linux-musleabihf",
            "-static -march=armv7-a -mfpu=vfpv3-d16",
        ),
        ("x86_64-apple-darwin", "-m64 -arch x86_64 -static"),
    ];
    for (triple, expected) in cases {
        let mut args = Vec::new();
        gnu(&mut args, triple, true);
        assert_eq!(words(&args), expected, "{triple} with crt-static");
    }
    // The NDK's compilers give the target themselves; other names need it.
    let cases = [
        ("aarch64-linux-android", "aarch64-linux-android21-clang", None),
        ("armv7-linux-androideabi", "arm-linux-androideabi-clang++", None),
        (
            "aarch64-linux-android",
            "clang++",
            Some("--target=aarch64-linux-android"),
        ),
        (
            "x86_64-unknown-linux-gnu",
            "x86_64-linux-android-clang++",
            Some("--target=x86_64-unknown-linux-gnu"),
        ),
    ];
    for (triple, program, expected) in cases {
        assert_eq!(clang(triple, program), expected, "{triple} with {program}");
    }
}

/// cc's `get_var`: the triple, the triple with underscores, `HOST_` (a
/// build for the host), then the bare name.
#[test]
fn variables_are_read_in_ccs_order() {
    let cases = [
        (
            "CXX",
            "x86_64-unknown-linux-gnu",
            [
                "CXX_x86_64-unknown-linux-gnu",
                "CXX_x86_64_unknown_linux_gnu",
                "HOST_CXX",
                "CXX",
            ],
        ),
        (
            "CXXSTDLIB",
            "aarch64-apple-darwin",
            [
                "CXXSTDLIB_aarch64-apple-darwin",
                "CXXSTDLIB_aarch64_apple_darwin",
                "HOST_CXXSTDLIB",
                "CXXSTDLIB",
            ],
        ),
        (
            "AR",
            "thumbv7neon-linux-androideabi",
            [
                "AR_thumbv7neon-linux-androideabi",
                "AR_thumbv7neon_linux_androideabi",
                "HOST_AR",
                "AR",
            ],
        ),
        (
            "CXXFLAGS",
            "wasm32-wasip1",
            [
                "CXXFLAGS_wasm32-wasip1",
                "CXXFLAGS_wasm32_wasip1",
                "HOST_CXXFLAGS",
                "CXXFLAGS",
            ],
        ),
    ];
    for (var, host, expected) in cases {
        assert_eq!(names(var, host), expected, "{var} on {host}");
    }
}

/// cc passes `CXXSTDLIB` to cargo as `rustc-link-lib` (a bare name is a
/// `dylib`); its default by host is `get_cpp_link_stdlib`'s.
#[test]
fn the_cxx_library_is_read_as_cargo_takes_it() {
    let cases: &[(&str, Result<Option<&str>, ()>)] = &[
        ("", Ok(None)),
        ("stdc++", Ok(Some("dylib=stdc++"))),
        ("  c++\t", Ok(Some("dylib=c++"))),
        ("static=stdc++", Ok(Some("static=stdc++"))),
        ("framework=c++", Ok(Some("framework=c++"))),
        (
            "dylib:+verbatim=libstdc++.so.6",
            Ok(Some("dylib:+verbatim=libstdc++.so.6")),
        ),
        (
            "static:+whole-archive,-bundle=stdc++",
            Ok(Some("static:+whole-archive,-bundle=stdc++")),
        ),
        ("c++_shared", Ok(Some("dylib=c++_shared"))),
        (" ", Err(())),
        ("std c++", Err(())),
        ("whole=stdc++", Err(())),
        ("static=", Err(())),
        ("=stdc++", Err(())),
        ("dylib:=stdc++", Err(())),
        ("dylib:verbatim=stdc++", Err(())),
        ("dylib:+=stdc++", Err(())),
        ("dylib:+verbatim,=stdc++", Err(())),
        ("dylib:+Verbatim=stdc++", Err(())),
        ("dylib=std/c++", Err(())),
        ("dylib=a=b", Err(())),
    ];
    for (value, expected) in cases {
        assert_eq!(link_lib(value), *expected, "CXXSTDLIB={value:?}");
    }
    let hosts = [
        ("x86_64-unknown-linux-gnu", Some("dylib=stdc++")),
        ("x86_64-pc-windows-gnu", Some("dylib=stdc++")),
        ("x86_64-pc-windows-msvc", None),
        ("aarch64-apple-darwin", Some("dylib=c++")),
        ("x86_64-unknown-freebsd", Some("dylib=c++")),
        ("x86_64-unknown-openbsd", Some("dylib=c++")),
        ("x86_64-unknown-netbsd", Some("dylib=stdc++")),
        ("aarch64-linux-android", Some("dylib=c++_shared")),
        ("x86_64-unknown-illumos", Some("dylib=stdc++")),
    ];
    for (host, expected) in hosts {
        assert_eq!(default_stdlib(host), expected, "on {host}");
    }
}

/// cc splits flags with `split_ascii_whitespace` and `CXX` and `AR` with
/// `split_whitespace`: every character either takes, alone and between
/// words, against the standard library itself.
#[test]
fn words_are_split_as_cc_splits_them() {
    let mut texts = vec![String::new(), "g++".to_string(), "  ccache  g++ -m64 ".to_string()];
    for c in (0..=0x10ffff).filter_map(char::from_u32) {
        if c.is_whitespace() || c.is_ascii_whitespace() {
            texts.push(c.to_string());
            texts.push(format!("a{c}b{c}{c}c"));
        }
    }
    texts.push("\u{85}x\u{a0}".to_string());
    texts.push("é\u{3000}ß".to_string());
    for text in &texts {
        for unicode in [false, true] {
            let mut ours = Vec::new();
            let mut at = 0;
            while let Some(word) = next_word(text, &mut at, unicode) {
                ours.push(word);
            }
            let std: Vec<&str> = if unicode {
                text.split_whitespace().collect()
            } else {
                text.split_ascii_whitespace().collect()
            };
            assert_eq!(ours, std, "{text:?} split with unicode {unicode}");
        }
    }
}

/// The first bytes of real files: objects that clang 14 and GCC wrote, and
/// PE executables that lld-link wrote, as a build script's own on Windows.
const ELF_X86_64: &[u8] = b"\x7f\x45\x4c\x46\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x3e\x00";
const ELF_X86_64_SHARED: &[u8] = b"\x7f\x45\x4c\x46\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x03\x00\x3e\x00";
const ELF_I386: &[u8] = b"\x7f\x45\x4c\x46\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x03\x00";
const ELF_AARCH64: &[u8] = b"\x7f\x45\x4c\x46\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\xb7\x00";
const ELF_PPC64: &[u8] = b"\x7f\x45\x4c\x46\x02\x02\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x15";
const BITCODE: &[u8] = b"\x42\x43\xc0\xde\x35\x14\x00\x00";
const MACHO_X86_64: &[u8] = b"\xcf\xfa\xed\xfe\x07\x00\x00\x01";
const MACHO_ARM64: &[u8] = b"\xcf\xfa\xed\xfe\x0c\x00\x00\x01";
const COFF_X86_64: &[u8] = b"\x64\x86\x06\x00\x07\xb5\x3a\x6b";
const COFF_I386: &[u8] = b"\x4c\x01\x04\x00\x07\xb5\x3a\x6b";
const COFF_ARM64: &[u8] = b"\x64\xaa\x06\x00\x07\xb5\x3a\x6b";
/// An object too big for COFF's plain header, as `/bigobj` writes it: 0,
/// 0xffff, version 2, then the machine.
const BIGOBJ_X86_64: &[u8] = b"\x00\x00\xff\xff\x02\x00\x64\x86";
const BIGOBJ_ARM64: &[u8] = b"\x00\x00\xff\xff\x02\x00\x64\xaa";
const PE_X86_64: &[u8] =
    b"\x4d\x5a\x78\x00\x01\x00\x00\x00\x04\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\
      \x40\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\
      \x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x78\x00\x00\x00\x0e\x1f\xba\x0e\x00\xb4\x09\xcd\
      \x21\xb8\x01\x4c\xcd\x21\x54\x68\x69\x73\x20\x70\x72\x6f\x67\x72\x61\x6d\x20\x63\x61\x6e\x6e\x6f\
      \x74\x20\x62\x65\x20\x72\x75\x6e\x20\x69\x6e\x20\x44\x4f\x53\x20\x6d\x6f\x64\x65\x2e\x24\x00\x00\
      \x50\x45\x00\x00\x64\x86\x03\x00";
const PE_ARM64: &[u8] =
    b"\x4d\x5a\x78\x00\x01\x00\x00\x00\x04\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\
      \x40\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\
      \x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x78\x00\x00\x00\x0e\x1f\xba\x0e\x00\xb4\x09\xcd\
      \x21\xb8\x01\x4c\xcd\x21\x54\x68\x69\x73\x20\x70\x72\x6f\x67\x72\x61\x6d\x20\x63\x61\x6e\x6e\x6f\
      \x74\x20\x62\x65\x20\x72\x75\x6e\x20\x69\x6e\x20\x44\x4f\x53\x20\x6d\x6f\x64\x65\x2e\x24\x00\x00\
      \x50\x45\x00\x00\x64\xaa\x02\x00";

/// `bytes` as the check reads a file: its first 1024, zeros after.
fn head(bytes: &[u8]) -> [u8; 1024] {
    let mut head = [0u8; 1024];
    head[..bytes.len()].copy_from_slice(bytes);
    head
}

#[test]
fn objects_for_another_machine_are_told_by_their_headers() {
    // The build script's own header (a Mach-O object and executable start
    // alike: magic and CPU type), an object's, and what the check says.
    let cases: &[(&str, &[u8], &[u8], Option<&str>)] = &[
        ("elf-same", ELF_X86_64_SHARED, ELF_X86_64, None),
        ("elf-32-bit", ELF_X86_64_SHARED, ELF_I386, Some("32-bit objects for ")),
        (
            "elf-other-machine",
            ELF_X86_64_SHARED,
            ELF_AARCH64,
            Some("64-bit objects for "),
        ),
        (
            "elf-other-byte-order",
            ELF_X86_64_SHARED,
            ELF_PPC64,
            Some("64-bit objects for "),
        ),
        ("elf-lto-bitcode", ELF_X86_64_SHARED, BITCODE, None),
        ("elf-empty", ELF_X86_64_SHARED, b"", None),
        ("macho-same", MACHO_ARM64, MACHO_ARM64, None),
        ("macho-other-cpu", MACHO_ARM64, MACHO_X86_64, Some("objects for ")),
        ("macho-from-elf", ELF_X86_64_SHARED, MACHO_X86_64, Some("objects for ")),
        ("coff-same", PE_X86_64, COFF_X86_64, None),
        ("coff-32-bit", PE_X86_64, COFF_I386, Some("objects for ")),
        ("coff-arm64", PE_ARM64, COFF_ARM64, None),
        ("coff-x64-on-arm64", PE_ARM64, COFF_X86_64, Some("objects for ")),
        ("bigobj-same", PE_X86_64, BIGOBJ_X86_64, None),
        ("bigobj-other", PE_X86_64, BIGOBJ_ARM64, Some("objects for ")),
        ("coff-lto-bitcode", PE_X86_64, BITCODE, None),
        ("coff-elf", PE_X86_64, ELF_X86_64, Some("64-bit objects for ")),
    ];
    for (name, own, object, expected) in cases {
        assert_eq!(other_machine(&head(own), &head(object)), *expected, "{name}");
    }
}

#[test]
fn flags_that_choose_a_machine_are_found() {
    let cases = [
        ("-O2 -m32", Some("-m32")),
        ("-m64", Some("-m64")),
        ("-mx32 -m32", Some("-mx32")),
        ("--target=i686-linux-gnu", Some("--target=i686-linux-gnu")),
        ("-target aarch64-linux-gnu", Some("-target")),
        ("-arch arm64", Some("-arch")),
        ("-march=native -mtune=generic", None),
        ("-m32bit -marm", None),
        ("", None),
    ];
    for (flags, expected) in cases {
        assert_eq!(machine_flag(flags), expected, "{flags:?}");
    }
}

/// cc's `ToolFamily` as this build tells it: MSVC by the target, Clang by
/// the program's name.
#[test]
fn the_family_follows_the_target_and_the_name() {
    let cases = [
        (false, "c++", Family::Gnu),
        (false, "/usr/bin/g++-12", Family::Gnu),
        (false, "clang++", Family::Clang),
        (false, "/opt/llvm/bin/clang++-14", Family::Clang),
        (false, "aarch64-linux-android21-clang", Family::Clang),
        (false, "/opt/clang/bin/g++", Family::Gnu),
        (true, "cl.exe", Family::Msvc),
        (true, "clang-cl", Family::Msvc),
    ];
    for (msvc, program, expected) in cases {
        let family = Family::of(msvc, Path::new(program));
        let same = matches!(
            (&family, &expected),
            (Family::Gnu, Family::Gnu) | (Family::Clang, Family::Clang) | (Family::Msvc, Family::Msvc)
        );
        assert!(same, "{program}");
    }
}
