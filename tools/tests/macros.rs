// Macro invocations are passed over whole. Only the first that holds a
// `mod` or a derive of Tandril is named on standard error, with the count
// of the others; invocations of ordinary items are not.
use tandril::Tandril;

macro_rules! cfg_rt {
    ($($item:item)*) => { $(#[cfg(feature = "rt")] $item)* };
}

macro_rules! module {
    ($name:ident) => { mod $name; };
}

cfg_rt! {
    pub mod runtime;
}

thread_local! {
    static DEPTH: u8 = 0;
}

module!(hidden);

cfg_rt! {
    #[derive(Debug, Clone)]
    struct Plain;
}

#[derive(Tandril)]
enum Seen {
    A,
}

fn main() {
    println!("{}", Seen::A);
}
