// A derive named twice is expanded twice, as rustc runs it twice (and then
// fails on the impls that conflict); each input is what rustc hands it.
#[derive(Tandril)]
#[derive(Debug, Tandril, Tandril)]
enum Twice {
    A,
}
