// --cfg-file reads options as `rustc --print cfg` prints them (cfg_file.cfg),
// and adds the options of --cfg (cfg_file.args).
#[derive(Tandril)]
enum Platform {
    #[cfg(all(unix, target_os = "linux"))]
    Linux,
    #[cfg(target_os = "macos")]
    Mac,
    #[cfg(target_feature = "sse2")]
    Sse2,
    #[cfg(feature = "extra")]
    Extra,
}
