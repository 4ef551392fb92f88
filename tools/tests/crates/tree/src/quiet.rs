// No derive here: no `file` line in the token dump.
pub fn f() {}
