//! tandril-expand as cargo builds it: the C++ tool, which build.rs compiles,
//! handed the command line; its status is the program's.
use std::ffi::CString;
use std::os::raw::{c_char, c_int};
use std::os::unix::ffi::OsStringExt;

extern "C" {
    fn tandril_expand_main(argc: c_int, argv: *mut *mut c_char) -> c_int;
}

fn main() {
    // An argument of the command line holds no NUL, as it came as a C string.
    let args: Vec<CString> = std::env::args_os()
        .map(|arg| CString::new(arg.into_vec()).unwrap_or_default())
        .collect();
    let mut argv: Vec<*mut c_char> = args.iter().map(|arg| arg.as_ptr() as *mut c_char).collect();
    argv.push(std::ptr::null_mut());
    let argc = c_int::try_from(args.len()).unwrap_or(c_int::MAX);
    // SAFETY: argv holds argc C strings that outlive the call, then a null,
    // as a C `main` is given them; the tool does not write to them.
    let status = unsafe { tandril_expand_main(argc, argv.as_mut_ptr()) };
    // Exits through the C library, which flushes the tool's standard output.
    std::process::exit(status);
}
