// What rustc cannot parse it refuses, even where `cfg` removes it: the
// item is not expanded, and the status is 2; the others still are.
#[derive(Tandril)]
enum Unparsable {
    #[cfg(any())]
    B = ,
    C,
}

#[derive(Tandril)]
enum Fine { D }
