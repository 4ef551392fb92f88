// Identifiers written decomposed reach the derive in NFC, as rustc hands them
// over: `Display`, `FromStr` and `variants()` see `Ångström` composed.
#[derive(Tandril)]
enum Unit {
    Ångström,
    r#Café,
}
