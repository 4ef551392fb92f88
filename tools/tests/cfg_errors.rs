// Predicates that do not parse are errors at their place; the rest of the
// file is still expanded, what they stand on kept as rustc keeps it; status 2.
#[cfg(a, b)]
enum TwoPredicates {}

#[cfg(a = 1)]
enum NotAString {}

#[cfg(a::b)]
enum APath {}

#[cfg(version("1.0"))]
enum UnknownPredicate {}

#[cfg(not())]
enum EmptyNot {}

#[cfg_attr(a)]
enum NoAttributes {}

#[derive(Tandril)]
enum StillExpanded {
    #[cfg(any(a b))]
    MissingComma,
    Kept,
}
