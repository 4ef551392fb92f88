// A variant or field that `cfg` removes is taken as rustc's parser reads
// it, commas inside generic arguments and closure parameters included: each
// enum here keeps `C` alone (or `A` and `C`), and no remains of the removed
// one reach the derive.
use std::collections::HashMap;

#[derive(Tandril)]
enum Turbofish {
    #[cfg(any())]
    B = f::<u8, u16>(),
    C,
}

#[derive(Tandril)]
enum TupleField { A(#[cfg(any())] ::std::collections::HashMap<u8, u16>), C }

#[derive(Tandril)]
enum Closure {
    #[cfg(any())]
    B = |a, b| a,
    C,
}

#[derive(Tandril)]
enum NamedField {
    A { #[cfg(any())] map: HashMap<u8, u16> },
    #[cfg(any())]
    B { x: Vec<(u8, u16)>, y: Result<u8, u16> } = <T as Tr<u8, u16>>::N,
    C,
    #[cfg(any())]
    D = async |a, b| a,
}

pub fn f(#[cfg(any())] a: HashMap<u8, u16>, b: u8) -> u8 {
    #[derive(Tandril)]
    enum InBody { Z }
    b
}
