// With neither --cfg nor --cfg-file, and no rustc to ask (RUSTC names no
// program, cfg_default.env), `cfg` is evaluated with no option set, and that
// is said once on standard error, however many predicates there are.
#[derive(Tandril)]
enum Target {
    #[cfg(unix)]
    Unix,
    #[cfg(not(unix))]
    NotUnix,
    #[cfg(debug_assertions)]
    Debug,
}
