#![inner]
//! Inner doc.
#[a::b::c(d = "e")]
#[path::to(any [tokens] {here})]
pub(self) enum V<> {
    #[cfg(any())] #[tandril(name = "c")] C,
}
