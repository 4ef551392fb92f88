//! tandril-expand as cargo builds it: the C++ tool, which build.rs compiles,
//! is the program's `main`, as in CMake's build. No Rust runtime is set up
//! around it, so it starts and handles signals (a closed pipe ends it) as
//! that build does.
#![no_main]

use std::os::raw::{c_char, c_int};

extern "C" {
    fn tandril_expand_main(argc: c_int, argv: *mut *mut c_char) -> c_int;
}

/// The C runtime's entry, which the C library calls as it calls any `main`:
/// nothing else calls it, so its pointer is always the runtime's own.
#[no_mangle]
#[allow(clippy::not_unsafe_ptr_arg_deref)]
pub extern "C" fn main(argc: c_int, argv: *mut *mut c_char) -> c_int {
    // SAFETY: the C runtime's own argc and argv, passed on as they came.
    unsafe { tandril_expand_main(argc, argv) }
}
