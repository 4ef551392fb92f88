// --whole-file: the file as written, each expansion after its item, and
// nothing left that names the derive.
use tandril::Tandril;

/// Other derives stay, in their order.
#[derive(Debug, Tandril, Clone)]
#[derive(PartialEq)]
pub enum Level {
    Low, // a comment stays
    #[tandril(alias = "mid")]
    Medium,
    #[doc = "kept"] #[tandril(name = "top")] High,
}

#[derive(tandril::Tandril)]
enum Alone {
    #[cfg_attr(all(), tandril(alias = "one"), doc = " kept")]
    One,
    #[cfg_attr(all(), tandril(alias = "two"))]
    Two,
}

#[cfg_attr(all(), derive(Tandril, Copy, Clone))]
enum InCfgAttr {
    X,
}

#[cfg_attr(all(), derive(Tandril), derive(Debug))]
#[cfg_attr(any(), derive(Tandril))]
enum OnlyInCfgAttr {
    Y,
}

#[derive(Clone, Tandril)]
enum Last {
    #[cfg_attr(all(), cfg_attr(all(), tandril(alias = "nested")))]
    L,
}

fn main() {
    #[derive(Tandril)] enum Local { Z } let _ = Local::variants();
    println!("{:?} {:?} {:?}", Level::variants(), Alone::descriptions(), InCfgAttr::X.to_string());
    println!("{:?} {:?}", "y".parse::<OnlyInCfgAttr>(), Last::variants());
}

// A module of the crate's name is the file's own: what it imports stays.
mod local {
    mod tandril {
        pub struct Helper;
    }
    #[allow(unused_imports)]
    use tandril::Helper;
}
