//! The Rust side of `core/abi/tandril.h`'s call: the output record, the
//! extern block, and the core's output owned until it is released (the
//! token records are `records.rs`).

use crate::records::RawToken;
use std::marker::PhantomData;
use std::os::raw::{c_int, c_void};

const STATUS_OK: c_int = 0;

/// What an expansion gives back, as `core/abi/tandril.h` lays it out (and
/// asserts there).
#[repr(C)]
struct RawOutput {
    tokens: *const RawToken,
    token_count: usize,
    message: *const u8,
    message_len: usize,
    owner: *mut c_void,
}

// Pointers and sizes alternating, the owner last: the header's layout.
const _: () = assert!(std::mem::size_of::<RawOutput>() == 5 * std::mem::size_of::<usize>());

extern "C" {
    fn tandril_expand(tokens: *const RawToken, count: usize, span_count: u32, out: *mut RawOutput) -> c_int;
    fn tandril_release(out: *mut RawOutput);
}

/// The core's answer to one expansion, released when dropped: on every way
/// out, a panic's unwinding included. It borrows the input records, whose
/// texts the core reads, so it cannot outlive them.
pub(crate) struct Output<'input> {
    raw: RawOutput,
    ok: bool,
    input: PhantomData<&'input [RawToken]>,
}

impl<'input> Output<'input> {
    /// Expands the input records, whose span indices are below `span_count`.
    /// The texts the records point at must live as long as the records.
    pub(crate) fn expand(records: &'input [RawToken], span_count: u32) -> Output<'input> {
        let mut out = Output {
            raw: RawOutput {
                tokens: std::ptr::null(),
                token_count: 0,
                message: std::ptr::null(),
                message_len: 0,
                owner: std::ptr::null_mut(),
            },
            ok: false,
            input: PhantomData,
        };
        // SAFETY: `records` is valid for the call, and the texts it points at
        // outlive `out` (see above); `out.raw` is released by `drop` alone.
        let status = unsafe { tandril_expand(records.as_ptr(), records.len(), span_count, &mut out.raw) };
        out.ok = status == STATUS_OK;
        out
    }

    /// The output's records, once their count and address hold up (a count
    /// without records, or more than the address space holds, is refused);
    /// or the core's message when it failed.
    pub(crate) fn records(&self) -> Result<&[RawToken], String> {
        if !self.ok {
            return Err(self.message());
        }
        let out = &self.raw;
        if out.token_count == 0 {
            return Ok(&[]);
        }
        if out.tokens.is_null() {
            return Err("tandril: the core returned a malformed output: token records missing".to_string());
        }
        let fits = out
            .token_count
            .checked_mul(std::mem::size_of::<RawToken>())
            .map_or(false, |bytes| bytes <= isize::MAX as usize);
        if !fits {
            return Err(
                "tandril: the core returned a malformed output: more token records than memory holds".to_string(),
            );
        }
        // SAFETY: the core owns `token_count` records at `tokens` until release.
        Ok(unsafe { std::slice::from_raw_parts(out.tokens, out.token_count) })
    }

    fn message(&self) -> String {
        let out = &self.raw;
        if out.message.is_null() || out.message_len == 0 {
            return "tandril: the core failed without a message".to_string();
        }
        if out.message_len > isize::MAX as usize {
            return "tandril: the core failed with a message longer than memory".to_string();
        }
        // SAFETY: the core owns `message_len` bytes at `message` until release.
        let bytes = unsafe { std::slice::from_raw_parts(out.message, out.message_len) };
        match std::str::from_utf8(bytes) {
            Ok(text) => text.to_string(),
            Err(_) => "tandril: the core failed with a message that is not UTF-8".to_string(),
        }
    }
}

impl Drop for Output<'_> {
    fn drop(&mut self) {
        // SAFETY: filled by tandril_expand (or zeroed, which is fine) and
        // released once, here.
        unsafe { tandril_release(&mut self.raw) };
    }
}
