// What rustc hands the derive after configuration, run with
// --cfg feature="std" --cfg fast (cfg.args): a variant or field whose
// `cfg` does not hold is gone with its comma, one that holds keeps its
// `#[cfg]`; the item's own `cfg` attributes are gone; `cfg_attr` becomes
// its attributes, one `#[...]` each, nested ones too; a derive that
// `cfg_attr` brings in derives.
#[derive(Tandril)]
#[cfg(all(feature = "std", not(feature = "alloc")))]
#[cfg_attr(fast, doc = "fast", cfg_attr(any(slow, fast), tandril(rename_all = "snake_case")))]
#[cfg_attr(slow, tandril(rename_all = "UPPERCASE"))]
enum Mode {
    #[cfg(any())]
    Never,
    Always,
    #[cfg(fast)]
    Fast { #[cfg(slow)] unused: u8 },
    #[cfg_attr(feature = "std", tandril(name = "std-only"))]
    WithStd(#[cfg(not(fast))] u8),
    #[cfg(slow)]
    Slow
}

#[cfg_attr(all(), derive(Debug, Tandril), derive(Clone))]
#[derive(Copy)]
enum FromCfgAttr { One }

#[cfg_attr(slow, derive(Tandril))]
enum NotDerived { Two }

#[cfg(slow)]
#[derive(Tandril)]
enum Removed { Three }

#[cfg(true)]
mod kept {
    #[derive(Tandril)]
    pub enum InKeptModule { Four }
}

mod gone {
    #![cfg(false)]
    #[derive(Tandril)]
    pub enum InGoneModule { Five }
}

fn body() {
    #[cfg(slow)]
    {
        #[derive(Tandril)]
        enum InRemovedBlock { Six }
    }
    #[cfg(slow)]
    let _x = {
        #[derive(Tandril)]
        enum InRemovedStatement { Seven }
    };
    #[cfg(fast)]
    {
        #[derive(Tandril)]
        enum InKeptBlock { Eight }
    }
}

fn arms(x: u8) {
    match x {
        #[cfg(slow)]
        0 => {}
        #[cfg(slow)]
        1 => (),
        _ => {
            #[derive(Tandril)]
            enum AfterRemovedArms { Nine }
        }
    }
}
