//! A job slot borrowed from the jobserver that cargo hands a build script
//! (`CARGO_MAKEFLAGS`), so that the core compiles as two processes when the
//! build has a slot to spare and as one when it has none (`-j1`, or a build
//! busy with other crates). A slot is only taken when free at once, never
//! waited for, and goes back when the compiles are done.
//!
//! Linux only: the jobserver's pipe is opened again through `/proc/self/fd`,
//! non-blocking, which std can do without unsafe code and without touching
//! the blocking mode of the descriptor cargo shares.

use std::fs::File;

// Never made where `borrow_slot` always says none.
#[cfg_attr(not(target_os = "linux"), allow(dead_code))]
pub struct Slot {
    token: [u8; 1],
    pipe: File,
}

impl Drop for Slot {
    fn drop(&mut self) {
        // A slot not given back is lost to the whole build. One byte into a
        // pipe is written whole or not at all.
        use std::io::Write;
        let _ = self.pipe.write(&self.token);
    }
}

/// A slot if one is free now; none without a jobserver.
#[cfg(target_os = "linux")]
pub fn borrow_slot() -> Option<Slot> {
    use std::io::Read;
    // Where O_NONBLOCK is the generic 0o4000 (not on MIPS or SPARC).
    if !cfg!(any(
        target_arch = "x86_64",
        target_arch = "x86",
        target_arch = "aarch64",
        target_arch = "arm",
        target_arch = "riscv64",
        target_arch = "powerpc64",
        target_arch = "s390x",
        target_arch = "loongarch64"
    )) {
        return None;
    }
    let (read_path, write_path) = match crate::lookup::var_text("CARGO_MAKEFLAGS") {
        Ok(Some(flags)) => pipe_paths(flags)?,
        _ => return None,
    };
    // Both ends, checked to be one pipe, before the slot is taken: stale
    // flags may name descriptors that are something else by now.
    let (mut reader, read_end) = open_pipe(read_path, false)?;
    let (writer, write_end) = open_pipe(write_path, true)?;
    if read_end != write_end {
        return None;
    }
    let mut token = [0u8];
    match reader.read(&mut token) {
        Ok(1) => Some(Slot { token, pipe: writer }),
        _ => None,
    }
}

#[cfg(not(target_os = "linux"))]
pub fn borrow_slot() -> Option<Slot> {
    None
}

/// The pipe's two ends, to read and to write: `R,W` descriptors, or a
/// `fifo:PATH`. The last `--jobserver-auth` counts, as make reads it;
/// `--jobserver-fds` is its older name. Plain loops and no `format!`, as in the
/// rest of the script: every user compiles this.
#[cfg(target_os = "linux")]
fn pipe_paths(flags: &'static str) -> Option<(&'static str, &'static str)> {
    let mut auth = "";
    let mut older = "";
    let bytes = flags.as_bytes();
    let mut start = 0;
    while start <= bytes.len() {
        let mut end = start;
        while end < bytes.len() && bytes[end] != b' ' {
            end += 1;
        }
        let word = &flags[start..end];
        start = end + 1;
        if let Some(value) = word.strip_prefix("--jobserver-auth=") {
            auth = value;
        } else if let Some(value) = word.strip_prefix("--jobserver-fds=") {
            older = value;
        }
    }
    if auth.is_empty() {
        auth = older;
    }
    if let Some(path) = auth.strip_prefix("fifo:") {
        if path.is_empty() {
            return None;
        }
        return Some((path, path));
    }
    // Two descriptor numbers and a comma.
    let digits = auth.as_bytes();
    let mut comma = 0;
    let mut i = 0;
    while i < digits.len() {
        if digits[i] == b',' && comma == 0 && i > 0 {
            comma = i;
        } else if !digits[i].is_ascii_digit() {
            return None;
        }
        i += 1;
    }
    if comma == 0 || comma + 1 == auth.len() {
        return None;
    }
    Some((
        crate::text::joined(&["/proc/self/fd/", &auth[..comma]]),
        crate::text::joined(&["/proc/self/fd/", &auth[comma + 1..]]),
    ))
}

/// Opens a pipe end non-blocking, with the device and inode that tell
/// whether two ends are one pipe; anything that is not a pipe is refused.
#[cfg(target_os = "linux")]
fn open_pipe(path: &str, write: bool) -> Option<(File, (u64, u64))> {
    use std::os::unix::fs::{FileTypeExt, MetadataExt, OpenOptionsExt};
    // O_NONBLOCK on the architectures `borrow_slot` allows.
    const O_NONBLOCK: i32 = 0o4000;
    let file = match std::fs::OpenOptions::new()
        .read(!write)
        .write(write)
        .custom_flags(O_NONBLOCK)
        .open(path)
    {
        Ok(file) => file,
        Err(_) => return None,
    };
    match file.metadata() {
        Ok(meta) if meta.file_type().is_fifo() => Some((file, (meta.dev(), meta.ino()))),
        _ => None,
    }
}
